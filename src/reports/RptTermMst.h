// The user list of the current company (captioned "User Master Report" by the
// user master window). It reads the company's users file and never a password.
#pragma once

#include "reports/RptMstList.h"

class RptTermMst : public RptMstList {
    Q_OBJECT
public:
    explicit RptTermMst(QWidget* parent = nullptr);
    HandOver ReportHandOver() override;
};
