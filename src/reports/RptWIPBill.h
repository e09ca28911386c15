// The document print dialog "Report View": prints one saved document
// (G.lngPrnTrnId, of the kind G.intRptDocId) through the window print format
// the working company chose for the kind, to the screen, a printer or a file.
// Entry windows show it modally (core/DocPrint's PrintDocument). It writes
// no table; Ok may be pressed any number of times.
#pragma once

#include "reports/RptDlgFrame.h"

class RptWIPBill : public RptDlgFrame {
    Q_OBJECT
public:
    explicit RptWIPBill(QWidget* parent = nullptr);

    void RunReport() override;

public slots:
    // A preview still open when the dialog closes goes on as a window of
    // the dialog's owner.
    void done(int r) override;
};
