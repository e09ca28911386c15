// The production register by bill of materials: the issues to production
// (kind 181) or the receipts from production (kind 182) by bill within a date
// range, on screen, on the printer or into a ".Txt" file (a name without a
// folder in the output folder, rpt::OutputFolder). The menu item hands over
// the kind in G.intRptDocId.
#pragma once

#include "reports/RptDlgFrame.h"

class QLabel;

class RptIsuRecProdBom : public RptDlgFrame {
    Q_OBJECT
public:
    explicit RptIsuRecProdBom(QWidget* parent = nullptr);

    void RunReport() override;
    // The file a File run writes: the typed name and ".Txt", resolved as
    // rpt::CheckOutputFile resolves it.
    QString OutputFile() const;

    QLabel* lblFilename = nullptr;
};
