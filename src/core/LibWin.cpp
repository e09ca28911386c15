/*
 * Acts on the controls of an entry window by their kind, and moves through name lists held in
 * memory tables. The clearing routines share clearOne but treat an error differently:
 * ClearControls reports it and stops, ClearLockControls ignores it and still locks, and
 * ClearValues lets it reach the caller. The fill routines and SeekPrdByName work through the
 * table's current row, which they move for the caller; the seek also keeps s_seekPos between
 * calls. The status routines find the main window as the top-level window of the one given.
 */
#include "core/LibWin.h"
#include "core/LibWinValues.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

using namespace ui;

namespace {

// Divides the controls between EnterTabKeyPress and EnterTabKeyDown: each control passes this test
// in just one of them, so one Enter cannot queue two Tabs.
bool isDatePicker(const QWidget* w)
{
    return qobject_cast<const QDateTimeEdit*>(w) != nullptr;
}

// The clearing shared by ClearControls and ClearLockControls. Grids and
// labels only when `all`.
void clearOne(QWidget* c, bool all)
{
    // The first matching kind wins, and the test of `all` further down ends the chain for partial
    // clearing, so a kind that ClearValues must also empty has to be placed before it.
    if (auto* dp = qobject_cast<DatePicker*>(c)) {
        dp->setDate(QDate::currentDate());
    } else if (auto* de = qobject_cast<QDateTimeEdit*>(c)) {
        de->setDate(QDate::currentDate());
    } else if (auto* le = qobject_cast<QLineEdit*>(c)) {
        le->clear();
    } else if (auto* te = qobject_cast<QTextEdit*>(c)) {
        te->clear();
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(c)) {
        pe->clear();
    } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
        // The entries themselves stay in the list. An editable box can hold text that matches no
        // entry, so its text is emptied as well.
        cb->setCurrentIndex(-1);
        if (cb->isEditable())
            cb->setEditText(QString());
    } else if (auto* lw = qobject_cast<QListWidget*>(c)) {
        lw->setCurrentRow(-1);
        lw->clearSelection();
    } else if (auto* rb = qobject_cast<QRadioButton*>(c)) {
        // Qt does not let the checked button of an auto-exclusive group be unchecked, so the
        // setting is lifted for the change and then put back as it was.
        const bool excl = rb->autoExclusive();
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(excl);
    } else if (auto* ck = qobject_cast<QCheckBox*>(c)) {
        ck->setCheckState(Qt::Unchecked);
    } else if (!all) {
        return;
    } else if (auto* fg = qobject_cast<FlexGrid*>(c)) {
        // Going down to one row first drops the old lines; setting 2 directly would keep the
        // contents of the first line under the heading.
        fg->setRows(1);
        fg->setRows(2);
    } else if (auto* lb = qobject_cast<QLabel*>(c)) {
        // Other labels are captions and must keep their text.
        if (Tag(lb) == QLatin1String("val"))
            lb->clear();
    }
}

void fillNames(QComboBox* cbo, db::Table& rs, const QString& column)
{
    const int col = rs.indexOf(column);
    // The row advances with each entry, so repeated calls page through the table: 25 rows from row
    // 0 give 10, 10 and 5 entries, and a further call adds none. A Null name still takes an entry.
    for (int n = 0; n < 10 && rs.current >= 0 && rs.current < rs.size(); ++n, ++rs.current) {
        const QVariant v = col >= 0 ? rs.rows.at(rs.current).value(col) : QVariant();
        cbo->addItem(v.isNull() ? QString() : v.toString());
    }
}

// There is one position for the whole program, not one for each table, so a caller that changes to
// another list needs ResetSeekPrdByName first.
int s_seekPos = -1;  // row of the product found last; -1 before the first find

}  // namespace

void SelAllText(QWidget* box)
{
    if (auto* le = qobject_cast<QLineEdit*>(box))
        le->selectAll();
    else if (auto* cb = qobject_cast<QComboBox*>(box); cb && cb->lineEdit())
        cb->lineEdit()->selectAll();
    else if (auto* sb = qobject_cast<QAbstractSpinBox*>(box))
        sb->selectAll();
}

void EnterTabKeyPress(QWidget* active, int keyAscii)
{
    // The code expected is the character code 13, not Qt::Key_Return, so a caller holding a Qt key
    // has to translate it.
    if (keyAscii != 13 || !active || isDatePicker(active))
        return;
    if (Tag(active) == QLatin1String(kNoEnter))
        return;
    sendTab(active);
}

void EnterTabKeyDown(QWidget* active, int keyCode)
{
    if (keyCode != 13 || !active || !isDatePicker(active))
        return;
    if (Tag(active) == QLatin1String(kNoEnter))
        return;
    sendTab(active);
}

void ClearControls(QWidget* window)
{
    for (QWidget* c : windowControls(window)) {
        try {
            clearOne(c, true);
        } catch (const std::exception& e) {
            ControlSetErrorBox(QStringLiteral("Quorvel Libraty Procedure 01/03 Error"), 0,
                               QString::fromUtf8(e.what()));
            return;
        }
    }
}

void ClearLockControls(QWidget* window)
{
    const QList<QWidget*> controls = windowControls(window);
    for (QWidget* c : controls) {
        try {
            clearOne(c, false);
        } catch (...) {
        }
    }
    // Locking is a second pass, so a control whose clearing failed is disabled all the same.
    for (QWidget* c : controls) {
        // Containers stay enabled: a window enables single controls again
        // afterwards, which a disabled container would keep locked.
        if (qobject_cast<QLabel*>(c) || isLineOrShape(c) || isContainer(c))
            continue;
        c->setEnabled(false);
    }
}

void ClearValues(QWidget* window)
{
    for (QWidget* c : windowControls(window))
        clearOne(c, false);
}

void ShowStatus(QWidget* window, const QString& text)
{
    if (auto* main = qobject_cast<MDIInv*>(StatusWindowOf(window)))
        main->SetPanel(MDIInv::kSavePanel, text);
}

QWidget* StatusWindowOf(QWidget* window)
{
    // An MDI child's top-level window is the main window, whereas a dialog is its own top-level
    // window and so gives null.
    return window ? qobject_cast<MDIInv*>(window->window()) : nullptr;
}

bool ProgramClosing(const QWidget* window)
{
    const auto* main = window ? qobject_cast<const MDIInv*>(window->window()) : nullptr;
    // ClosingAll is true only while the main window's closeEvent goes through its child windows,
    // not once a child has refused and the program stays open.
    return main && main->ClosingAll();
}

void EnableControls(QWidget* window)
{
    for (QWidget* c : windowControls(window)) {
        if (isLineOrShape(c))
            continue;
        try {
            c->setEnabled(true);
        } catch (const std::exception& e) {
            ControlSetErrorBox(QStringLiteral("Quorvel Libraty Procedure 01/02 Error"), 0,
                               QString::fromUtf8(e.what()));
            return;
        }
    }
}

void SetCboSel(QComboBox* cbo, qint64 id, const QString& text)
{
    if (!cbo)
        return;
    // A text that is not blank decides alone; the id is not tried when the text is unknown.
    const QString want = text.trimmed().toUpper();
    if (!want.isEmpty()) {
        for (int i = 0; i < cbo->count(); ++i) {
            // The selection moves along with the search, so slots on the box's index change can
            // run for entries that are merely passed. With an unknown text the last entry is left
            // selected in a list-only box.
            cbo->setCurrentIndex(i);
            if (cbo->itemText(i).trimmed().toUpper() == want)
                return;
        }
        if (cbo->isEditable()) {
            cbo->setCurrentIndex(-1);
            cbo->setEditText(text);
        } else {
            // A list-only box cannot take a text of its own.
            LibNotice(QStringLiteral("(Util-01/04) "), QStringLiteral("'Text' property is read-only"), 383,
                      QStringLiteral("SetCboSel"), vbInformation, QStringLiteral("Informative message"));
        }
        return;
    }
    if (id < 0) {
        cbo->setCurrentIndex(-1);
        if (cbo->isEditable())
            cbo->setEditText(QString());
        return;
    }
    for (int i = 0; i < cbo->count(); ++i) {
        const QVariant d = cbo->itemData(i);
        // An entry without data would convert to 0 and so match id 0, hence the validity test.
        if (d.isValid() && d.toLongLong() == id) {
            cbo->setCurrentIndex(i);
            return;
        }
    }
}

void SetDTPDefDates(QWidget* window)
{
    const QDate d = GetDefDocDate();
    for (QWidget* c : windowControls(window)) {
        if (auto* de = qobject_cast<QDateTimeEdit*>(c)) {
            // Tested at the first picker and not before the loop, so a window without date pickers
            // shows no notice, and one with several shows it once.
            if (!d.isValid()) {
                LibNotice(QStringLiteral("(Util-01/03) "), QStringLiteral("Invalid date"), 380,
                          QStringLiteral("SetDTPDefDates"), vbInformation, QStringLiteral("Informative message"));
                return;
            }
            de->setDate(d);
        }
    }
}

QStringList RptWindowOptions()
{
    return {QStringLiteral("showCloseButton"),   QStringLiteral("showExportButton"),
            QStringLiteral("showGroupTree"),     QStringLiteral("showNavigation"),
            QStringLiteral("showPrintButton"),   QStringLiteral("showPrintSetupButton"),
            QStringLiteral("showProgress"),      QStringLiteral("showRefreshButton"),
            QStringLiteral("showSearchButton"),  QStringLiteral("showCancelButton"),
            QStringLiteral("showZoom")};
}

void SetRptWindow(QObject* report)
{
    if (!report)
        return;
    const QStringList opts = RptWindowOptions();
    auto set = [report](const QString& name, const QVariant& value) {
        const QByteArray n = name.toLatin1();
        // Qt's setProperty would quietly attach a dynamic property under a name the object does
        // not declare, so the declaration is checked first.
        if (report->metaObject()->indexOfProperty(n.constData()) < 0 || !report->setProperty(n.constData(), value))
            LibNotice(QStringLiteral("(01/21) "), QStringLiteral("Object doesn't support this property or method"),
                      438, name, vbInformation, QStringLiteral("Information message"));
    };
    for (int i = 0; i < opts.size(); ++i) {
        // With eleven options this is true at i = 10, so windowState follows the tenth option and
        // comes before showZoom.
        if (i == opts.size() - 1)
            set(QStringLiteral("windowState"), 2);
        set(opts.at(i), true);
    }
}

void FillCboActNames(QComboBox* cbo, db::Table& rs)
{
    fillNames(cbo, rs, QStringLiteral("ActName"));
}

void FillCboPrdNames(QComboBox* cbo, db::Table& rs)
{
    fillNames(cbo, rs, QStringLiteral("PrdName"));
}

void FillCboUnitNames(QComboBox* cbo, db::Table& rs)
{
    fillNames(cbo, rs, QStringLiteral("UnitsName"));
}

void ResetSeekPrdByName()
{
    s_seekPos = -1;
}

void SeekPrdByName(const QString& typed, db::Table& rs)
{
    const int col = rs.indexOf(QStringLiteral("PrdName"));
    auto nameAt = [&](int r) { return col >= 0 ? rs.rows.at(r).value(col).toString() : QString(); };
    auto findFrom = [&](int from) {
        // The starting row is included, so typing further letters can stay on the same product. A
        // current row of -1 starts at 0.
        for (int r = qMax(0, from); r < rs.size(); ++r)
            if (nameAt(r).startsWith(typed, Qt::CaseInsensitive))
                return r;
        return -1;
    };
    // The remembered row replaces whatever current row the caller left. If it lies beyond this
    // list, the error is shown and the search goes on from the caller's row.
    if (s_seekPos >= 0 && !rs.isEmpty()) {
        if (s_seekPos < rs.size()) {
            rs.current = s_seekPos;
        } else {
            // The remembered row belongs to a longer list searched before.
            LibErrorBox(QStringLiteral("(Open products) "), QStringLiteral("Quorvel internal error(OpnPrd)"), 3159,
                        QStringLiteral("Not a valid bookmark."));
        }
    }
    // Every name begins with an empty text, so this case is handled apart: it shows the first row
    // and leaves the remembered position alone.
    if (typed.isEmpty()) {
        if (!rs.isEmpty())
            rs.current = 0;
        return;
    }
    // With Apple, Bolt, Brass, Bolt M8, typing "B" finds row 1 and "Br" row 2. Going back to "Bo"
    // searches on from row 2 and finds row 3; row 1 would be reached only by the second search
    // from the top.
    int found = findFrom(rs.current);
    if (found < 0) {
        if (!rs.isEmpty())
            rs.current = 0;
        found = findFrom(0);
    }
    if (found >= 0) {
        rs.current = found;
        s_seekPos = found;
    } else if (!rs.isEmpty()) {
        // With no match anywhere the list returns to its first row, and the next search starts
        // there too.
        rs.current = 0;
        s_seekPos = 0;
    }
}

void ApplyEntFrmDef(QWidget* window, int newId, int docId)
{
    // Each entry pairs a column of EntFrmDef with the controls it switches. A window need not have
    // all of them; names it lacks are passed over.
    static const QList<QPair<QString, QStringList>> kGroups = {
        {"DueDate", {"TxtDueDays", "DTPDueDate", "lblDueday", "LblDueDt"}},
        {"DocAct", {"txtActCode", "cmbActName", "LblDocAct"}},
        {"DCNo", {"txtDCNo", "dtpDCDate", "lblDCNo", "lblDCDt", "CmdDC", "txtTPT"}},
        {"GRNNo", {"TxtGRNNo", "DTPGRNDate", "lblGRNNo", "LblGrnDt", "CmdGRN"}},
        {"PONo", {"TxtOrderNo", "DTPOrderDate", "lblOrdNo", "lblOrdDt"}},
        {"SMan", {"lblSMan", "txtSMan", "cmbSMan"}},
        {"BillNo", {"txtBillNo", "DTPBillDate", "lblBillNo", "LblBillDt"}},
        {"DispDocNo", {"TxtDispDocNo", "DTPDispDocDate", "LblDispNo", "LblDispDt"}},
        {"DispThrough", {"TxtDispTrue", "LblDispThru"}},
        {"Destination", {"TxtDestination", "LblDest"}},
        {"TermsDelevary", {"TxtTermDelevary", "lblTerm"}},
        {"DiscVal", {"TxtDiscRate", "TxtDiscVal", "lblDisc"}},
        {"STaxVal", {"TxtSTaxRate", "TxtSTaxVal", "CboTax"}},
        {"SurVal", {"txtSurRate", "txtSurVal", "lblSur"}},
        {"TOTVal", {"txtTOTRate", "txtTOTVal", "lblTot"}},
        {"AddOthVal", {"TxtAORate", "TxtAOVal", "LblAO"}},
        {"LessOthVal", {"TxtLORate", "TxtLOVal", "LblLO"}},
        {"DocRmk", {"txtRmk", "lblRmk"}},
        {"LRNo", {"txtLRNo", "DTPLRDate", "lblLrNo", "lblLrDt"}},
        {"FreightVal", {"CmbFrieghtType", "TxtFrieghtValue", "LblFrType", "LblFrVal"}},
    };
    if (!window)
        return;
    // Control names are matched without regard to case, as the windows name them.
    QHash<QString, QWidget*> byName;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            byName.insert(w->objectName().toLower(), w);
    db::Table row;
    bool haveRow = false;
    try {
        // Without a settings connection haveRow stays false, which shows every field, just as a
        // missing row does.
        if (G.cnSet) {
            row = G.cnSet->fetchAll(QStringLiteral("Select * from EntFrmDef where NewId = ? And DocId = ?"),
                                    {newId, docId});
            haveRow = !row.isEmpty();
        }
    } catch (const std::exception&) {
        haveRow = false;  // as without a definition: every field shown
    }
    for (const auto& g : kGroups) {
        // Without a row this stands, and fields hidden earlier are shown again; with a row, a
        // group whose switch is missing or Null is not touched at all.
        bool show = true;
        if (haveRow) {
            // A file whose table lacks a switch leaves its fields as they are.
            if (row.indexOf(g.first) < 0)
                continue;
            const QVariant v = row.value(0, g.first);
            if (!v.isValid() || v.isNull())
                continue;  // an unreadable switch leaves its fields as they are
            // Any number but 0 shows the group: DiscVal = 0 hides TxtDiscRate, TxtDiscVal and
            // lblDisc together.
            show = Val(v) != 0;
        }
        for (const QString& name : g.second)
            if (QWidget* w = byName.value(name.toLower()))
                w->setVisible(show);
    }
}
