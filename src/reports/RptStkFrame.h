// The frame of the stock report dialogs: the product-group tree with check
// boxes (main groups "M<id>", groups "S<id>"), "Select All", the product
// source (supplier), the quantity comparison, Start and End dates, the
// destination (Screen: the dialog's viewer; Print Preview; File), the
// progress bar and status line, and the run error box "(Printing) ...".
// Built on RptDlgFrame (pickers, keys, runs in the work database).
#pragma once

#include "reports/RptDlgFrame.h"

#include <QDate>

#include <functional>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QRadioButton;

namespace ui {
class ComboBox;
class TreeView;
}

// "Calculate Value By": the rates a stock value can be taken at, the first
// `count` of them (at most five) as buttons OptVal0.. in a box named FrVal.
QGroupBox* ValueByBox(QWidget* parent, QRadioButton** opt, int count = 5);

class RptStkFrame : public RptDlgFrame {
    Q_OBJECT
public:
    struct StkOptions {
        QString runTable, runIdColumn;   // the run table and its id column
        int width = 0, height = 0, left = 0, top = 0;   // twips
    };
    explicit RptStkFrame(QWidget* parent = nullptr);

    // Builds the controls, fills the lists and the tree (window opening).
    void SetUpStkFrame(const StkOptions& o);
    void FillSelLists();
    void FillGroupTree();
    virtual void TreeNodeCheck(const QString& key);
    void SelectAllClick();

    // The checked group ids (nodes "S<id>"; main groups count only through them).
    QList<qint64> CheckedGroups() const { return CheckedIds(QLatin1Char('S')); }
    // The ids of the checked nodes whose keys begin with the letter, in the tree's order.
    QList<qint64> CheckedIds(QChar letter) const;
    // The chosen source's ActId; 0: all sources.
    qint64 SourceId() const;
    // Products picked with "Advance ..." (ids from the multiple product
    // search): appended to the picked list, or, as the first pick, they
    // replace the tree's choice (every node unchecked).
    void AddPickedProducts(const QString& ids, QString& picked, bool& treeSel);
    // Error box of a run (Guard): "(Printing) " + RunErrorText.
    void RunError(const QString& description, int number, const QString& source) override;

    // Hands the movement run `runId` of the classes to the template:
    // the run's rows (and the chosen source's products), the data files, the
    // period and source formulas, then the run of the template. `destination`
    // sets where the output goes.
    void PrintClassesRun(const QString& templateName, qint32 runId, const QDate& from, const QDate& to, qint64 source,
                         const std::function<void()>& destination);
    // The closing stock choices optStk0..: zero, non-zero and all selected
    // products; with the filter a fourth, "Filter Quantity", which alone
    // enables the comparison and the quantity (reset to 0 by the others).
    QGroupBox* ClosingStockBox(QRadioButton** opt, bool filter);
    // Where the dialog's own options go (right of the tree).
    QVBoxLayout* optionsArea() const { return m_options; }

    ui::TreeView* TvwPrd = nullptr;
    QCheckBox* chSel = nullptr;
    ui::ComboBox* cmbSource = nullptr;
    ui::ComboBox* CboComp = nullptr;
    QLineEdit* TxtQty = nullptr;
    QGroupBox* fraDest = nullptr;
    QRadioButton* OptDest0 = nullptr;   // "&Screen"
    QRadioButton* OptDest1 = nullptr;   // "&Print Preview"
    QRadioButton* OptDest2 = nullptr;   // "&File"
    QProgressBar* PrgBar = nullptr;
    QLabel* Picture1 = nullptr;

private:
    bool sourceValidate();
    QVBoxLayout* m_options = nullptr;
    bool m_passingChecks = false;
};
