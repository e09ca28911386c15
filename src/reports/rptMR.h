// "Material Reconciliation": input materials against the finished goods
// made from them, through the bills of materials in force on the From date.
// Party mode: a job worker's stock of the materials against the goods
// invoiced to it (161, 165) and returned rejected (199); in-house mode: the
// store's stock against the receipts from production (180, 182), narrowed by
// output and input product groups. The run goes into MR1/MR2 (MRRun) under
// the frame's run id and to the templates RptMR1Sum/RptMR1 (party) or
// RptMR2Sum/RptMR2 (in-house); closing the window deletes its run.
#pragma once

#include "reports/MRRun.h"
#include "reports/RptDlgFrame.h"

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace ui {
class ComboBox;
}

class rptMR : public RptDlgFrame {
    Q_OBJECT
public:
    explicit rptMR(QWidget* parent = nullptr);

    void FillSelLists();
    // Refills the sub-group list of a main-group list ("All sub groups" first).
    void FillSubGroups(ui::ComboBox* mainGroup, ui::ComboBox* subGroup);
    void RunReport() override;
    // The run as options (mode, party, dates, the group and material filters);
    // `outputsChosen` tells whether an output group with products was chosen.
    MROptions RunOptions(bool* outputsChosen = nullptr) const;
    // The products of a main group / sub group choice; empty for "All main
    // groups" and for a group without products.
    QList<qint64> GroupProducts(const ui::ComboBox* mainGroup, const ui::ComboBox* subGroup) const;
    // The template of the chosen mode and report type ("\RptMR1Sum.rpt").
    QString TemplateName() const;
    // A failed build step: the frame's error box; a failed hand-over step:
    // "(Printing) " + description, number, source under "Information message".
    void RunError(const QString& description, int number, const QString& source) override;
    // The party by its code: the list shows the party whose account code
    // was typed (case and blanks ignored). False, after its message, for a
    // code of no listed party.
    bool TxtPartyValidate();
    // The typed name chooses the listed party of that name (case ignored);
    // a name of none leaves no party chosen, which the run refuses.
    void CboPartyValidate();

    QGroupBox *fraParties = nullptr, *fraRaw = nullptr, *fraOutGrp = nullptr, *fraInGrp = nullptr, *fraType = nullptr;
    QRadioButton *optSelPrty = nullptr, *optAllPrty = nullptr, *optInhouse = nullptr;
    ui::ComboBox* CboParty = nullptr;
    QLineEdit* TxtParty = nullptr;
    QRadioButton *optAllPrd = nullptr, *optSelPrd = nullptr;
    QLineEdit* TxtPrdCode = nullptr;
    ui::ComboBox* CboProduct = nullptr;
    ui::ComboBox *cmbMnGrp = nullptr, *cmbSubGrp = nullptr, *cmbMnGrpIn = nullptr, *cmbSubGrpIn = nullptr;
    QRadioButton *optDet = nullptr, *optSum = nullptr;
    QProgressBar* pg = nullptr;
    bool blnRowsFound = false;

private:
    void modeChanged();
    bool m_building = false;
};
