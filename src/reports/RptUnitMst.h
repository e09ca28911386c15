// The unit list through its template.
#pragma once

#include "reports/RptDlgFrame.h"

class RptUnitMst : public RptDlgFrame {
    Q_OBJECT
public:
    explicit RptUnitMst(QWidget* parent = nullptr);
    void RunReport() override;
};
