// The stock ledger dialogs, all captioned "Stock Ledger Report" (the party
// ledger "Party Wise Stock Ledger Report"):
//   RptStkLdgTreeSel   products ticked in the product tree (main group,
//                      group, product) or picked with "Advance ..."; in its
//                      second mode (intDecide 1) the entry to the material
//                      reconciliation of goods sent for process, whose
//                      viewers it opens when they are built;
//   RptStkLdgrTreePrd  products ticked in the product tree;
//   RptStkLdgrTree     products of the ticked groups;
//   RptStockLedger     one product chosen by code, name or search;
//   RptStkLdgParty     one party's postings, of all its products or one.
// Ok fills a ledger run of StkLdgr (StkLdgRun) and shows it in the viewer
// LVWStkLdg or hands it to the template; closing deletes the run. The tree
// dialogs and the party ledger make one run per opening (Ok is disabled
// after it); the product ledger replaces its run at every Ok.
#pragma once

#include "reports/RptStkFrame.h"
#include "reports/StkLdgRun.h"

#include <functional>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ui {
class ComboBox;
}

// Modal windows the ledger dialogs open (the viewer, the product
// searches): tests may look at them while they are open.
void SetLedgerModalHook(std::function<void(QDialog*)> hook);

// The tree dialogs.
class RptStkLdgTreeBase : public RptStkFrame {
    Q_OBJECT
public:
    enum class Kind { TreeSel, TreePrd, Tree };
    explicit RptStkLdgTreeBase(Kind kind, QWidget* parent = nullptr);

    void TreeNodeCheck(const QString& key) override;
    // The checks before a run: dates inside the year, start not after end.
    bool LedgerValidateInput();
    void RunReport() override;
    // The product ids of the ticked product nodes, in the tree's order.
    QList<qint64> CheckedProducts() const;
    qint32 lSLID() const { return runId(); }

    QRadioButton *optScreen = nullptr, *optPrinter = nullptr, *optFile = nullptr;
    QProgressBar* PrgBar1 = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The ledger of this dialog's choice.
    virtual StkLdgOptions LedgerOptions() const;

protected:
    // Mode 1 of RptStkLdgTreeSel: opens the reconciliation instead of a run.
    virtual bool RunOtherMode() { return false; }
    Kind m_kind;

private:
    void fillProducts();
    void handOver();
    bool m_inCheck = false;
};

class RptStkLdgTreeSel : public RptStkLdgTreeBase {
    Q_OBJECT
    Q_PROPERTY(int intDecide READ intDecide WRITE setIntDecide)
public:
    explicit RptStkLdgTreeSel(int mode = 0, QWidget* parent = nullptr);

    int intDecide() const { return m_decide; }
    // 0 ledger, 1 material reconciliation; the destination frame shows in mode 0 only.
    void setIntDecide(int mode);
    void TreeNodeCheck(const QString& key) override;
    void CmdAdvClick();
    bool cmbPartyValidate();

    ui::ComboBox* cmbParty = nullptr;
    QPushButton* CmdAdv = nullptr;
    QGroupBox* fraRptOpt = nullptr;
    QRadioButton *optDet = nullptr, *otpSummery = nullptr;
    QString strAdvPrdIds;
    bool blnTreeSel = false;
    StkLdgOptions LedgerOptions() const override;

protected:
    bool RunOtherMode() override;

private:
    int m_decide = 0;
};

class RptStkLdgrTreePrd : public RptStkLdgTreeBase {
    Q_OBJECT
public:
    explicit RptStkLdgrTreePrd(QWidget* parent = nullptr) : RptStkLdgTreeBase(Kind::TreePrd, parent) {}
};

class RptStkLdgrTree : public RptStkLdgTreeBase {
    Q_OBJECT
public:
    explicit RptStkLdgrTree(QWidget* parent = nullptr) : RptStkLdgTreeBase(Kind::Tree, parent) {}
};

// The one-product and party ledgers: a product chosen by code, by name or
// by the product search.
class RptStockLedger : public RptDlgFrame {
    Q_OBJECT
public:
    explicit RptStockLedger(QWidget* parent = nullptr);

    bool txtPrdIdValidate();
    bool CboProductValidate();
    void cmdAdvSrchPrdClick();
    virtual bool LedgerValidateInput();
    void RunReport() override;
    qint64 ChosenProduct() const;
    virtual StkLdgOptions LedgerOptions() const;

    QLineEdit* txtPrdId = nullptr;
    ui::ComboBox* CboProduct = nullptr;
    QPushButton* cmdAdvSrchPrd = nullptr;
    QGroupBox* fraDest = nullptr;
    QRadioButton *optScreen = nullptr, *optPrinter = nullptr, *optFile = nullptr;
    QProgressBar* PrgBar1 = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    // Builds the controls; the party ledger puts its own above the product.
    RptStockLedger(bool party, QWidget* parent);
    virtual QString TemplateName() const { return QStringLiteral("RptStkLdgr.rpt"); }
    QVBoxLayout* m_top = nullptr;
    bool m_party = false;

private:
    void build();
    std::pair<qint64, QString> findProduct(const QString& by, const QString& typed, const QString& other);
};

class RptStkLdgParty : public RptStockLedger {
    Q_OBJECT
public:
    explicit RptStkLdgParty(QWidget* parent = nullptr);

    bool TxtPartyValidate();
    bool cmbPartyValidate();
    bool LedgerValidateInput() override;
    // "(Generating report) " + description, number, source.
    void RunError(const QString& description, int number, const QString& source) override;

    QLineEdit* TxtParty = nullptr;
    ui::ComboBox* cmbParty = nullptr;
    QRadioButton* OptPrd[2] = {};
    StkLdgOptions LedgerOptions() const override;

protected:
    QString TemplateName() const override { return QStringLiteral("RptStkLdgrPrty.rpt"); }

private:
    bool allowedParty(qint64 actId) const;
};

// Registers the ledger dialogs by class name.
void RegisterLedgerWindows();
