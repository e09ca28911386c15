// The print dialog of the stock adjustment entries: the shortage (82) or
// excess (83) document last shown or saved in its window (the window's
// lngTemp), or every opening-stock row of the year (85). The kind comes in
// G.intRptDocId; the dialog reads no database itself.
#pragma once

#include "reports/RptDlgFrame.h"

class RptStock : public RptDlgFrame {
    Q_OBJECT
public:
    explicit RptStock(QWidget* parent = nullptr);

    HandOver ReportHandOver() override;
    // The document of the opening window of the kind (its lngTemp); 0 when
    // that window is not open.
    qint64 documentToPrint() const;

public slots:
    void done(int r) override;

protected:
    bool event(QEvent* e) override;

private:
    int m_kind = 0;
};
