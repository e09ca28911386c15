/*
 * Provides the shared part of the stock report dialogs: a checkable tree of product groups, a
 * supplier box, a quantity filter, the destination choice and the final hand-over to the report
 * engine. SetUpStkFrame creates the controls and has to run before the other members that use
 * them. Checks in the tree are read back as ids through CheckedIds, and the supplier's id is kept
 * in the Tag of cmbSource. The flag m_passingChecks is raised while code fills or checks the tree,
 * so that those changes aren't taken for the user's.
 */
#include "reports/RptStkFrame.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ui;

// The caller's array must have room for as many buttons as are asked for. A count above 5 is cut
// to the five captions, and the entries beyond them aren't written. No button is checked here, and
// the caller has to place the box in a layout.
QGroupBox* ValueByBox(QWidget* parent, QRadioButton** opt, int count)
{
    static const char* const captions[] = {"Last Purchase Rate", "Last Sales Rate", "As Per Master Purchase Rate",
                                           "As Per Master Sales Rate", "Last Revised Purchase Rate"};
    auto* box = new QGroupBox(QStringLiteral("Calculate Value By"), parent);
    box->setObjectName(QStringLiteral("FrVal"));
    auto* v = new QVBoxLayout(box);
    for (int i = 0; i < std::min(count, 5); ++i) {
        opt[i] = new QRadioButton(QString::fromLatin1(captions[i]), box);
        opt[i]->setObjectName(QStringLiteral("OptVal%1").arg(i));
        v->addWidget(opt[i]);
    }
    return box;
}

RptStkFrame::RptStkFrame(QWidget* parent) : RptDlgFrame(parent) {}

// Fills three entries of opt, or four with the filter. With the filter, CboComp and TxtQty are
// placed inside the box, so SetUpStkFrame must already have created them.
QGroupBox* RptStkFrame::ClosingStockBox(QRadioButton** opt, bool filter)
{
    static const char* const captions[] = {"Show Products with &Zero Closing Stock", "Show &Non - Zero Closing Stock Products",
                                           "Show &All Selected Produtcs", "Filter Quantity"};
    auto* box = new QGroupBox(this);
    auto* g = new QGridLayout(box);
    const int count = filter ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        opt[i] = new QRadioButton(QString::fromLatin1(captions[i]), box);
        opt[i]->setObjectName(QStringLiteral("optStk%1").arg(i));
        g->addWidget(opt[i], i, 0, 1, 2);
        if (filter)
            connect(opt[i], &QRadioButton::clicked, this, [this, i] {
                const bool byQuantity = i == 3;
                CboComp->setEnabled(byQuantity);
                TxtQty->setEnabled(byQuantity);
                if (!byQuantity)
                    TxtQty->setText(QStringLiteral("0"));
            });
    }
    if (filter) {
        g->addWidget(CboComp, 4, 0);
        g->addWidget(TxtQty, 4, 1);
    }
    return box;
}

// Adds the tree and options to the selection area first, then lets SetUpFrame build the common
// controls, and last inserts the destination rows into the finished layout. m_options stays
// available for further option boxes.
void RptStkFrame::SetUpStkFrame(const StkOptions& so)
{
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    TvwPrd = new TreeView(this);
    TvwPrd->setObjectName(QStringLiteral("TvwPrd"));
    TvwPrd->setCheckBoxes(true);
    TvwPrd->setHeaderHidden(true);
    chSel = new QCheckBox(QStringLiteral("Select All"), this);
    chSel->setObjectName(QStringLiteral("chSel"));
    left->addWidget(TvwPrd, 1);
    left->addWidget(chSel);
    m_options = new QVBoxLayout;
    auto* src = new QHBoxLayout;
    auto* lblSource = new QLabel(QStringLiteral("Product Source "), this);
    cmbSource = new ComboBox(this);
    cmbSource->setObjectName(QStringLiteral("cmbSource"));
    lblSource->setBuddy(cmbSource);
    setDiscardApostrophe(cmbSource);
    src->addWidget(lblSource);
    src->addWidget(cmbSource, 1);
    m_options->addLayout(src);
    CboComp = new ComboBox(this);
    CboComp->setObjectName(QStringLiteral("CboComp"));
    CboComp->setEditable(false);
    TxtQty = new QLineEdit(this);
    TxtQty->setObjectName(QStringLiteral("TxtQty"));
    row->addLayout(left, 1);
    row->addLayout(m_options, 1);
    selectionArea()->addLayout(row);

    FrameOptions o;
    o.dateFormat = QStringLiteral("dd/MM/yyyy");
    o.frDateName = QStringLiteral("dtpStartDate");
    o.toDateName = QStringLiteral("dtpEndDate");
    o.frDateLabel = QStringLiteral("Start Date :");
    o.toDateLabel = QStringLiteral("End Date :");
    // The frame's own output group is switched off because this dialog builds its own Destination
    // box below.
    o.hasOutput = false;
    o.closeCaption = QStringLiteral("C&lose");
    o.checkForm = FitIntoYear;
    o.width = so.width;
    o.height = so.height;
    o.left = so.left;
    o.top = so.top;
    o.runTables = {so.runTable};
    o.runIdColumn = so.runIdColumn;
    SetUpFrame(o);

    // Destination, progress and status line above the buttons.
    auto* v = static_cast<QVBoxLayout*>(layout());
    fraDest = new QGroupBox(QStringLiteral("Destination"), this);
    fraDest->setObjectName(QStringLiteral("fraDest"));
    auto* d = new QHBoxLayout(fraDest);
    OptDest0 = new QRadioButton(QStringLiteral("&Screen"), fraDest);
    OptDest0->setObjectName(QStringLiteral("OptDest0"));
    OptDest1 = new QRadioButton(QStringLiteral("&Print Preview"), fraDest);
    OptDest1->setObjectName(QStringLiteral("OptDest1"));
    OptDest2 = new QRadioButton(QStringLiteral("&File"), fraDest);
    OptDest2->setObjectName(QStringLiteral("OptDest2"));
    for (QRadioButton* b : {OptDest0, OptDest1, OptDest2})
        d->addWidget(b);
    // The file output asks for its name, as the other reports do.
    txtFileName = new QLineEdit(fraDest);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    d->addWidget(txtFileName, 1);
    OptDest0->setChecked(true);
    PrgBar = new QProgressBar(this);
    PrgBar->setObjectName(QStringLiteral("PrgBar"));
    PrgBar->setVisible(false);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::StyledPanel);
    // This relies on the dialog's layout being a QVBoxLayout with the buttons as its last item.
    // With four items, the three widgets go in at 3, 4 and 5 and the buttons move to 6.
    const int at = v->count() - 1;   // before the buttons
    v->insertWidget(at, fraDest);
    v->insertWidget(at + 1, PrgBar);
    v->insertWidget(at + 2, Picture1);

    // itemChanged also fires when code sets a check, so without the flag each check passed on to a
    // group would call TreeNodeCheck again.
    connect(TvwPrd, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!m_passingChecks)
            TreeNodeCheck(TreeView::keyOf(item));
    });
    connect(chSel, &QCheckBox::clicked, this, [this] { SelectAllClick(); });
    connect(events(cmbSource), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !sourceValidate(); });
    connect(events(TxtQty), &ControlEvents::gotFocus, this, [this] { SelAllText(TxtQty); });
    // Setting the key to 0 discards it. Digits, backspace (8) and Enter (13) get through, so a
    // sign or decimal point can't be typed.
    connect(events(TxtQty), &ControlEvents::keyPress, this, [](int& k) {
        if (!((k >= '0' && k <= '9') || k == 8 || k == 13))
            k = 0;
    });
    FillSelLists();
    FillGroupTree();
}

// The comparison list is filled first because it needs no database. Without a masters connection
// or the PrdSource table, the supplier list just stays empty. DISTINCT is needed because a
// supplier can occur in several PrdSource rows.
void RptStkFrame::FillSelLists()
{
    CboComp->clear();
    CboComp->addItem(QStringLiteral("Equal To"), 0);
    CboComp->addItem(QStringLiteral("Less Than"), 1);
    CboComp->addItem(QStringLiteral("Greater Than"), 2);
    CboComp->setListIndex(0);
    cmbSource->clear();
    if (!G.cnMst || !G.cnMst->tableExists(QStringLiteral("PrdSource")))
        return;
    Guard([this] {
        auto rs = G.cnMst->query(QStringLiteral("SELECT DISTINCT PrdSource.ActId, ActMst.ActName FROM PrdSource, ActMst "
                                                "WHERE ActMst.NewId = ? AND PrdSource.ActId = ActMst.ActId ORDER BY ActMst.ActName"),
                                 {G.intNewId});
        while (rs.next())
            cmbSource->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
    });
}

void RptStkFrame::FillGroupTree()
{
    TvwPrd->clearNodes();
    if (!G.cnMst)
        return;
    m_passingChecks = true;
    Guard([this] {
        const db::Table mains = G.cnMst->fetchAll(
            QStringLiteral("SELECT PrdGrpMnId, PrdGrpMnName FROM PrdGrpMn WHERE NewId = ? ORDER BY PrdGrpMnName"), {G.intNewId});
        for (const QVariantList& m : mains.rows) {
            // The letter keeps ids from the two tables apart: main group 12 is "M12" and group 12
            // is "S12". TreeNodeCheck and CheckedIds depend on this prefix.
            const QString mk = QStringLiteral("M") + QString::number(m.at(0).toLongLong());
            TvwPrd->addNode(QString(), mk, m.at(1).toString());
            auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpId, PrdGrpName FROM PrdGrpMst WHERE PrdGrpMnId = ? AND NewId = ? "
                                                    "ORDER BY PrdGrpName"),
                                     {m.at(0), G.intNewId});
            while (rs.next())
                TvwPrd->addNode(mk, QStringLiteral("S") + QString::number(rs.lng(QStringLiteral("PrdGrpId"))),
                                rs.str(QStringLiteral("PrdGrpName")));
        }
    });
    m_passingChecks = false;
}

// Checking "M3" sets the same state on all of its child groups, with their own change signals
// ignored meanwhile. Changing a single group leaves its main group as it was.
void RptStkFrame::TreeNodeCheck(const QString& key)
{
    // Only a main group passes its check on, to each of its groups.
    if (!key.startsWith(QLatin1Char('M')))
        return;
    QTreeWidgetItem* n = TvwPrd->node(key);
    if (!n)
        return;
    const bool on = TvwPrd->isChecked(key);
    m_passingChecks = true;
    for (int i = 0; i < n->childCount(); ++i)
        TvwPrd->setChecked(TreeView::keyOf(n->child(i)), on);
    m_passingChecks = false;
}

// Sets every node directly, main groups and groups alike, so nothing has to be passed down. A
// partly checked box says neither on nor off and changes nothing.
void RptStkFrame::SelectAllClick()
{
    if (chSel->checkState() == Qt::PartiallyChecked)
        return;
    const bool on = chSel->isChecked();
    m_passingChecks = true;
    QTreeWidgetItemIterator it(TvwPrd);
    for (; *it; ++it)
        TvwPrd->setChecked(TreeView::keyOf(*it), on);
    m_passingChecks = false;
}

// Returns the ids of the checked nodes of one level, in tree order: 'S' turns a checked "S45" into
// 45. The levels are independent, so a checked group counts even when its main group is unchecked.
QList<qint64> RptStkFrame::CheckedIds(QChar letter) const
{
    QList<qint64> out;
    QTreeWidgetItemIterator it(TvwPrd);
    for (; *it; ++it) {
        const QString k = TreeView::keyOf(*it);
        if (k.startsWith(letter) && TvwPrd->isChecked(k))
            out << k.mid(1).toLongLong();
    }
    return out;
}

// Collects product ids as one comma-separated text. The first ids picked replace the tree's
// selection, and later ones are only appended: "4,9" followed by "12" gives "4,9,12". Empty ids
// change nothing.
void RptStkFrame::AddPickedProducts(const QString& ids, QString& picked, bool& treeSel)
{
    if (ids.isEmpty())
        return;
    if (!picked.isEmpty()) {
        picked += QLatin1Char(',') + ids;
        return;
    }
    picked = ids;
    if (!ids.trimmed().isEmpty()) {
        chSel->setChecked(false);
        // setChecked doesn't fire the clicked signal that SelectAllClick is connected to, so it
        // has to be called here for the tree to be unchecked.
        SelectAllClick();
        treeSel = false;
    }
}

// An empty Tag reads as 0, which PrintClassesRun takes as all suppliers.
qint64 RptStkFrame::SourceId() const { return Tag(cmbSource).toLongLong(); }

bool RptStkFrame::sourceValidate()
{
    const QString text = cmbSource->text().trimmed();
    if (text.isEmpty()) {
        setTag(cmbSource, QString());
        return true;
    }
    // The id stays 0 when the table is missing or no account matches, so both cases end in the
    // same message. Only accounts that occur in PrdSource are accepted.
    qint64 id = 0;
    QString stored;
    if (G.cnMst && G.cnMst->tableExists(QStringLiteral("PrdSource")))
        Guard([&] {
            auto rs = G.cnMst->query(QStringLiteral("SELECT ActId, ActName FROM ActMst WHERE NewId = ? AND upper(trim(ActName)) = ? "
                                                    "AND ActId IN (SELECT ActId FROM PrdSource)"),
                                     {G.intNewId, text.toUpper()});
            if (rs.next()) {
                id = rs.lng(QStringLiteral("ActId"));
                stored = rs.str(QStringLiteral("ActName"));
            }
        });
    if (id <= 0) {
        MsgBox(QStringLiteral("Product Source not found."), vbInformation, QStringLiteral("Validation Message"));
        return false;
    }
    setTag(cmbSource, QString::number(id));
    // The typed text is replaced by the stored spelling, because the report prints the text of
    // this box as the supplier's name.
    cmbSource->setText(stored);
    return true;
}

void RptStkFrame::RunError(const QString& description, int number, const QString& source)
{
    MsgBox(QStringLiteral("(Printing) ") + RunErrorText(description, number, source), vbInformation,
           QStringLiteral("Information message"));
}

// Prints the rows of one run, picked out by runId. With run 17 and supplier 5 the selection is
// "{StkMnt.StkId} = 17 And {PrdSource.ActId} = 5"; with supplier 0 the second condition is left
// out. The supplier's name is taken from cmbSource, so the source passed in must be the one the
// box shows.
void RptStkFrame::PrintClassesRun(const QString& templateName, qint32 runId, const QDate& from, const QDate& to, qint64 source,
                                  const std::function<void()>& destination)
{
    QString selection = QStringLiteral("{StkMnt.StkId} = ") + QString::number(runId);
    if (source > 0)
        selection += QStringLiteral(" And {PrdSource.ActId} = ") + QString::number(source);
    Guard([&] { Cr.setSelectionFormula(selection); });
    Guard([&] { Cr.setReportFileName(TemplatePath(templateName)); });
    Guard([&] { Cr.setWindowState(2); });
    Guard([&] { Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0); });
    Guard(destination);
    Guard([&] {
        // The position in the array is the engine's file number, so the order matters: number 3 is
        // the work file and the others are the masters file.
        const QString files[] = {G.strMstDb, G.strMstDb, G.strMstDb, G.strWorkDb, G.strMstDb};
        for (int i = 0; i < 5; ++i)
            Cr.setDataFiles(i, files[i]);
    });
    Guard([&] {
        const QString dmy = QStringLiteral("dd/MM/yyyy");
        Cr.setFormulas(0, QStringLiteral("DateValues = 'From date : ") + from.toString(dmy) + QStringLiteral("    To Date : ") +
                              to.toString(dmy) + QLatin1Char('\''));
        SetCompanyFormulas(5);
        Cr.setFormulas(6, QStringLiteral("PrdSource= 'Source of the Product/Supplier : ") +
                              (source > 0 ? cmbSource->text() : QStringLiteral("All")) + QLatin1Char('\''));
        // The supplier's id, for the template's supplier table.
        Cr.setFormulas(7, QStringLiteral("SourceId= ") + QString::number(source));
    });
    // This starts the report, so it has to come after the selection, template, destination, files
    // and formulas have been set.
    Guard([&] { Cr.setAction(1); });
}
