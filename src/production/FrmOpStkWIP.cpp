/*
 * Shows and edits opening stock, the store's own or, in mode 2, that of one party, with a stored
 * row on each filled grid line. Show clears the window, loads the products of the chosen group,
 * reads their opening rows into the grid and keeps a copy of them in m_shown. Save builds lines
 * back from the grid cells, checks them against the paper and hands them over with the deleted
 * keys and that copy, by which rows saved elsewhere meanwhile are noticed. Show therefore has to
 * come before Save, and a finished save empties the grid again. While the fate of an earlier save
 * is unknown, Show, Search, Save and Print refuse to act.
 */
#include "production/FrmOpStkWIP.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QtyDecimals.h"
#include "core/SettingsGate.h"
#include "documents/DocWindowBase.h"
#include "documents/SaveFate.h"
#include "documents/PaperChecks.h"
#include "records/FrmOpStkWIPDoc.h"
#include "production/FrmShortStkGrid.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowWays.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"
#include "production/ShownVersion.h"
#include "records/NoteDoc.h"
#include "records/PdnRecords.h"

#include <QHash>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace C = stkgrid;

namespace {
constexpr int kTw = 15;
const char* const kPartyTypes = "('ASST','LIAB','EMPY','PRTY','CASH')";
}  // namespace

// A constructor can not return a failure, so an unreadable setting or list is recorded in
// m_loadFailed. The controls are built first, because FormLoad fills and clears them.
FrmOpStkWIP::FrmOpStkWIP(int decide, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmOpStkWIP"));
    setWindowTitle(QStringLiteral("Opening Stock"));
    setAttribute(Qt::WA_DeleteOnClose);
    build();
    // The duplicate check's setting is read before anything else: a window
    // that can not read it is not opened.
    if (!ReadWindowSettings(objectName(), [] { ReadDupCheck(); })) {
        m_loadFailed = true;
        return;
    }
    // Has to be set before FormLoad, which reads the party list in every mode but 1.
    m_decide = decide;
    if (!FormLoad())
        m_loadFailed = true;
}

// The switch is the seventh character of NewRes1, as mid() counts from 0: "0000001" gives 1.
// IsDupProduct takes 0 as no check. A failed read is thrown on to the caller, so it is not
// mistaken for 0.
int FrmOpStkWIP::ReadDupCheck()
{
    return int(Val(notes::SettingText(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId})
                       .mid(6, 1)));
}

void FrmOpStkWIP::build()
{
    ui::installKeyPreview(this);
    // Integer division gives 791 by 485 pixels. The places below are worked out from width() and
    // height(), so the size has to be set before them.
    resize(11875 / kTw, 7275 / kTw);
    auto label = [this](const QString& text, const char* name, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, 22);
        return l;
    };
    auto combo = [this](const char* name, int x, int y, int w) {
        auto* c = docwin::MakeCombo(this, name);
        c->setGeometry(x, y, w, 22);
        return c;
    };
    auto button = [this](const char* name, const QString& caption, int x, int y, int w) {
        auto* b = docwin::MakeButton(this, name, caption);
        b->setGeometry(x, y, w, 26);
        return b;
    };
    const int W = width();
    lblParty = label(QStringLiteral("Party "), "lblParty", 8, 8, 120);
    TxtParty = new QLineEdit(this);
    TxtParty->setObjectName(QStringLiteral("TxtParty"));
    TxtParty->setGeometry(130, 8, 100, 22);
    CboParty = combo("CboParty", 236, 8, 340);
    label(QStringLiteral("Product Main Group"), "lblMnGrp", 8, 36, 120);
    cboMnGrp = combo("cboMnGrp", 130, 36, 200);
    label(QStringLiteral("Product Sub Group"), "lblSubGrp", 342, 36, 124);
    cboSubGrp = combo("cboSubGrp", 470, 36, 220);
    cmdShow = button("cmdShow", QStringLiteral("S&how"), 700, 34, 80);
    Fg = new ui::FlexGrid(this);
    Fg->setObjectName(QStringLiteral("Fg"));
    // With a height of 485 the grid is 343 high and ends at 409; the totals start at 413 and the
    // buttons at 447.
    Fg->setGeometry(8, 66, W - 16, height() - 66 - 76);
    const int ty = height() - 72;
    label(QStringLiteral("Total Qty :"), "lblTot", W - 330, ty, 70);
    lblTotQty = label(QString(), "lblTotQty", W - 256, ty, 110);
    LblTotAmt = label(QString(), "LblTotAmt", W - 140, ty, 130);
    for (QLabel* l : {lblTotQty, LblTotAmt}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
    }
    ui::setTag(lblTotQty, QStringLiteral("val"));
    const int by = height() - 38;
    CmdSave = button("CmdSave", QStringLiteral("&Save"), 8, by, 74);
    CmdClose = button("CmdClose", QStringLiteral("C&lose"), 88, by, 74);
    CmdPrint = button("CmdPrint", QStringLiteral("&Print"), 168, by, 74);
    CboSrchPrd = combo("CboSrchPrd", 260, by + 2, 250);
    CmdSearch = button("CmdSearch", QStringLiteral("Sea&rch"), 516, by, 74);
    pg = new QProgressBar(this);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setGeometry(600, by + 4, W - 608, 18);
    pg->setTextVisible(false);
    pic = label(QString(), "pic", 8, ty, 300);
    pic->setFrameShape(QFrame::Panel);
    pic->setFrameShadow(QFrame::Sunken);
    // These three get no place here. They are the editors handed to the StkGrid below, which works
    // with them on the grid's cells.
    txtGrid = new QLineEdit(this);
    txtGrid->setObjectName(QStringLiteral("txtGrid"));
    cmbPrd = new ui::ComboBox(this);
    cmbPrd->setObjectName(QStringLiteral("cmbPrd"));
    CmbUnit = new ui::ComboBox(this);
    CmbUnit->setObjectName(QStringLiteral("CmbUnit"));

    // Tab follows this list, not the order of creation. The loop links each control to the one
    // before it, so all of them must exist by now.
    const QList<QWidget*> order = {TxtParty, CboParty, cboMnGrp, cboSubGrp, cmdShow,  Fg,     CmdSave,
                                   CmdClose, CmdPrint, CboSrchPrd, CmdSearch, txtGrid, cmbPrd, CmbUnit};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    C::Options o;
    o.opening = true;
    o.rateKind = 1;
    o.formatRate = false;
    o.rateDate = [] { return QDate::currentDate(); };
    // True refuses the product for that row, which is also what IsDupProduct returns when it finds
    // a duplicate.
    o.refuseProduct = [this](qint64 prdId, int row) { return IsDupProduct(prdId, row); };
    // Only a line that is already stored has a key above 0 and must be deleted by the next save. A
    // line typed since the Show has none and simply goes with its row.
    o.removing = [this](int row) {
        const qint64 key = qint64(Val(Fg->textMatrix(row, C::Key)));
        if (key > 0)
            arrDelBookmarks << key;
    };
    o.changed = [this] { CalcTotals(); };
    // Made after the grid, the editors and the options it is given. ClearForm and CalcTotals use
    // m_grid, so neither may run before this point.
    m_grid = new C::StkGrid(Fg, txtGrid, cmbPrd, CmbUnit, o, this);

    // Party, groups and search list.
    ui::setDiscardApostrophe(TxtParty);
    ui::setDiscardApostrophe(CboParty);
    ui::setDiscardApostrophe(CboSrchPrd);
    connect(ui::events(TxtParty), &ui::ControlEvents::gotFocus, TxtParty, [this] { SelAllText(TxtParty); });
    // The validators return true for an acceptable entry, while cancel means that the focus stays
    // in the field, hence the negation here and below.
    connect(ui::events(TxtParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyCode(); });
    connect(ui::events(CboParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyName(); });
    // Leaves cancel alone: choosing a main group refills the sub groups but never holds the focus.
    connect(ui::events(cboMnGrp), &ui::ControlEvents::validate, this, [this](bool&) { FillSubGrpCombo(); });
    // Any text enables the button while it is being typed. The product itself is looked up only
    // when the field is left, and the search goes by the id found then.
    connect(CboSrchPrd, &QComboBox::editTextChanged, this,
            [this](const QString& text) { CmdSearch->setEnabled(!text.isEmpty()); });
    connect(ui::events(CboSrchPrd), &ui::ControlEvents::validate, this,
            [this](bool& cancel) { cancel = !ValidateSearchText(); });

    // Pressing Close does not validate the field being left, so an unknown party or product name
    // can not keep the user in the window.
    ui::setCausesValidation(CmdClose, false);
    connect(cmdShow, &QPushButton::clicked, this, &FrmOpStkWIP::CmdShowClick);
    connect(CmdSave, &QPushButton::clicked, this, &FrmOpStkWIP::CmdSaveClick);
    connect(CmdPrint, &QPushButton::clicked, this, &FrmOpStkWIP::CmdPrintClick);
    connect(CmdClose, &QPushButton::clicked, this, &FrmOpStkWIP::CmdCloseClick);
    connect(CmdSearch, &QPushButton::clicked, this, &FrmOpStkWIP::CmdSearchClick);
    // Escape and the close box ask as Close does.
    ui::setCloseButton(this, CmdClose);
}

void FrmOpStkWIP::report(const std::exception& e)
{
    LibNotice(QStringLiteral("(Opening stock) "), e, ui::vbCritical, QStringLiteral("Information message"));
}

void FrmOpStkWIP::status(const QString& text) { pic->setText(text); }

bool FrmOpStkWIP::FormLoad()
{
    // A window whose lists can not be read would open on empty ones: it is
    // not opened (one message; the details go to the log).
    const bool read = ReadWindowSettings(
        objectName(),
        [this] {
            CmbUnit->clear();
            cboMnGrp->clear();
            CboParty->clear();
            docwin::FillUnits(CmbUnit);
            const auto& mst = RequireConn(G.cnMst);
            for (auto rs = mst->query(QStringLiteral("select PrdGrpMnId, PrdGrpMnName from PrdGrpMn where NewId = ? "
                                                     "order by PrdGrpMnName"),
                                      {G.intNewId});
                 rs.next();)
                cboMnGrp->addItem(rs.str(QStringLiteral("PrdGrpMnName")), rs.lng(QStringLiteral("PrdGrpMnId")));
            // Mode 1 has no use for a party, so the list is not read and can not make the window
            // fail to open.
            if (m_decide != 1)
                docwin::FillParties(CboParty, kPartyTypes);
        },
        ListsUnreadableText());
    if (!read)
        return false;
    ClearForm();
    return true;
}

// Mode 2 works on one party's stock and shows the party controls; any other mode hides them and
// drops the party chosen so far.
void FrmOpStkWIP::setIntDecide(int mode)
{
    m_decide = mode;
    const bool party = mode == 2;
    for (QWidget* w : {static_cast<QWidget*>(TxtParty), static_cast<QWidget*>(CboParty), static_cast<QWidget*>(lblParty)})
        w->setVisible(party);
    if (!party) {
        TxtParty->clear();
        ui::setTag(TxtParty, QStringLiteral("0"));
        CboParty->setListIndex(-1);
    }
}

// The chosen party is kept as an id in the tag of TxtParty, not taken from the visible text. 0
// means no party, and outside mode 2 the result is 0 whatever the tag holds.
qint64 FrmOpStkWIP::partyId() const { return m_decide == 2 ? qint64(Val(ui::Tag(TxtParty))) : 0; }

// Puts the window into the state before a Show: empty grid, nothing to save. The group and party
// choices stay, since Show calls this first and then reads them.
void FrmOpStkWIP::ClearForm()
{
    CmdClose->setEnabled(true);
    CmdPrint->setEnabled(true);
    CmdSave->setEnabled(false);
    m_grid->setup();
    // The deleted keys and m_shown describe the rows that were in the grid and must go with them;
    // otherwise the next save would delete or compare rows of an earlier Show.
    arrDelBookmarks.clear();
    m_shown.reset();
    CalcTotals();
}

// ---- selection ------------------------------------------------------------------

void FrmOpStkWIP::FillSubGrpCombo()
{
    if (cboMnGrp->listIndex() < 0 || cboMnGrp->text().trimmed().isEmpty())
        return;
    // A main group without groups leaves the group list empty, so that Show
    // never takes another main group's group.
    cboSubGrp->clear();
    try {
        for (auto rs = RequireConn(G.cnMst)->query(QStringLiteral("select PrdGrpId, PrdGrpName from PrdGrpMst where "
                                                                  "PrdGrpMnId = ? order by PrdGrpName"),
                                                   {cboMnGrp->itemId()});
             rs.next();)
            cboSubGrp->addItem(rs.str(QStringLiteral("PrdGrpName")), rs.lng(QStringLiteral("PrdGrpId")));
    } catch (const std::exception& e) {
        report(e);
    }
    // Runs after a failed read too. With no sub group selected, LoadProducts goes by the main
    // group.
    cboSubGrp->setListIndex(-1);
}

bool FrmOpStkWIP::ValidatePartyCode()
{
    const QString code = TxtParty->text();
    if (code.isEmpty())
        return true;
    const qint64 id = docwin::FindPartyByCode(code);
    // Returning false keeps the focus in the field until the code is known or emptied.
    if (id <= 0)
        return false;
    // The tag and the name are set from the same id, so the party shown is the one that partyId()
    // reports.
    ui::setTag(TxtParty, QString::number(id));
    CboParty->setText(docwin::PartyName(id));
    return true;
}

bool FrmOpStkWIP::ValidatePartyName()
{
    const QString name = CboParty->text();
    if (name.isEmpty()) {
        // An emptied name drops the code and the id as well, so Show asks for a party again
        // instead of using the last one.
        TxtParty->clear();
        ui::setTag(TxtParty, QString());
        blnNewParty = false;
        return true;
    }
    const qint64 id = docwin::PartyIdByName(name);
    if (id > 0) {
        // blnNewParty is left over from an earlier pass in which the name was unknown. Now that it
        // is found, the party is missing only from the list filled at opening, so it is added
        // there.
        if (blnNewParty)
            CboParty->addItem(name.toUpper(), id);
        blnNewParty = false;
        TxtParty->setText(docwin::PartyCode(id));
        ui::setTag(TxtParty, QString::number(id));
        return true;
    }
    // False even when the offer is taken: the focus stays on the name, and the next validation
    // looks it up again and picks up its id.
    blnNewParty = docwin::OfferNewParty(name, 4);
    return false;
}

// ---- Show -------------------------------------------------------------------------

bool FrmOpStkWIP::LoadProducts()
{
    status(QStringLiteral("Now loading products..."));
    cmbPrd->clear();
    strPrdIdList.clear();
    m_products.clear();
    QString sql;
    QVariantList params{G.intNewId};
    if (cboSubGrp->listIndex() >= 0 && !cboSubGrp->text().trimmed().isEmpty()) {
        sql = QStringLiteral("select p.PrdId, p.PrdName from PrdMst p where p.NewId = ? and p.PrdGrpId = ? order by p.PrdName");
        params << cboSubGrp->itemId();
    } else if (cboMnGrp->listIndex() >= 0 && !cboMnGrp->text().trimmed().isEmpty()) {
        sql = QStringLiteral("select p.PrdId, p.PrdName from PrdMst p join PrdGrpMst g on g.PrdGrpId = p.PrdGrpId "
                             "where p.NewId = ? and g.PrdGrpMnId = ? order by p.PrdName");
        params << cboMnGrp->itemId();
    } else {
        sql = QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? order by PrdName");
        // A marker for no product filter. In the other two cases the text becomes the comma
        // separated ids, which is empty when the group has no products.
        strPrdIdList = QStringLiteral("NOT");
    }
    db::Table t;
    try {
        t = RequireConn(G.cnMst)->fetchAll(sql, params);
    } catch (const std::exception& e) {
        report(e);
        return false;
    }
    pg->setMinimum(1);
    // The range starts at 1, so the maximum is held at 2 or more; with no product or a single one
    // the bar would otherwise have no range.
    pg->setMaximum(qMax(2, t.size()));
    QStringList ids;
    for (int i = 0; i < t.size(); ++i) {
        const qint64 id = qint64(Val(t.value(i, QStringLiteral("PrdId"))));
        ids << QString::number(id);
        // This set limits the rows that ShowOpStock reads when a group was chosen.
        m_products.insert(id);
        cmbPrd->addItem(Str(t.value(i, QStringLiteral("PrdName"))), id);
        pg->setValue(i + 1);
    }
    if (strPrdIdList != QLatin1String("NOT"))
        strPrdIdList = ids.join(QLatin1Char(','));
    return true;
}

void FrmOpStkWIP::ShowOpStock()
{
    // A chosen group without products has nothing to show. The window stays as ClearForm left it,
    // with Save disabled.
    if (strPrdIdList.isEmpty())
        return;
    status(QStringLiteral("Displaying op stock..."));
    QList<opstk::Line> rows;
    QHash<qint64, std::pair<QString, QString>> names;
    QHash<qint64, int> decimals;
    QHash<qint64, QString> units;
    const bool all = strPrdIdList == QLatin1String("NOT");
    // No set at all means rows of every product, which is different from an empty set. The same
    // value goes into m_shown, so the save knows how far the Show reached.
    const std::optional<QSet<qint64>> products = all ? std::nullopt : std::optional<QSet<qint64>>(m_products);
    try {
        // Everything is read before the grid is touched, so a failed read leaves it cleared and
        // Save disabled, not half filled. The product and unit tables are read once into hashes
        // instead of once per line.
        rows = opstk::Read({m_decide == 2, partyId()}, products);
        const auto& mst = RequireConn(G.cnMst);
        for (auto rs = mst->query(QStringLiteral("select PrdId, PrdCode, PrdName, PrdExt1 from PrdMst where NewId = ?"),
                                  {G.intNewId});
             rs.next();) {
            const qint64 id = rs.lng(QStringLiteral("PrdId"));
            names.insert(id, {rs.str(QStringLiteral("PrdCode")), rs.str(QStringLiteral("PrdName"))});
            decimals.insert(id, PrdQtyDec(rs.str(QStringLiteral("PrdExt1"))));
        }
        for (auto rs = mst->query(QStringLiteral("select UnitId, UnitSName from UnitMst")); rs.next();)
            units.insert(rs.lng(QStringLiteral("UnitId")), rs.str(QStringLiteral("UnitSName")));
    } catch (const std::exception& e) {
        report(e);
        return;
    }
    // Row 0 is the heading. Three stored lines need 4 rows and fill rows 1 to 3.
    Fg->setRows(int(rows.size()) + 1);
    pg->setMinimum(1);
    pg->setMaximum(qMax(2, int(rows.size())));
    for (int i = 0; i < rows.size(); ++i) {
        const opstk::Line& l = rows.at(i);
        const int r = i + 1;
        pg->setValue(r);
        Fg->setTextMatrix(r, C::Sr, QString::number(r));
        Fg->setTextMatrix(r, C::Code, names.value(l.prdId).first);
        Fg->setTextMatrix(r, C::Name, names.value(l.prdId).second);
        // The quantity and rate as stored, so a save of unchanged lines keeps them.
        Fg->setTextMatrix(r, C::Qty, m_grid->qtyText(l.qty, decimals.value(l.prdId, 2)));
        Fg->setTextMatrix(r, C::Unit, units.value(l.unitId));
        Fg->setTextMatrix(r, C::Rate, docwin::FigureText(l.rate, 2));
        Fg->setTextMatrix(r, C::Amount, FormatDec(l.qty * l.rate, 0));
        Fg->setTextMatrix(r, C::PrdId, QString::number(l.prdId));
        Fg->setTextMatrix(r, C::UnitId, QString::number(l.unitId));
        // Save and the removing handler tell stored lines from new ones by this key, so it has to
        // stay with its line.
        Fg->setTextMatrix(r, C::Key, QString::number(l.key));
    }
    const int last = Fg->rows();
    // Adds one numbered, empty line for a new entry: after three stored lines it is row 4 and the
    // grid has 5 rows.
    Fg->setRows(last + 1);
    Fg->setTextMatrix(last, C::Sr, QString::number(last));
    // Kept as read, apart from later edits in the grid, for opstk::Save to compare with what is
    // stored by then.
    m_shown = opstk::Shown{rows, products};
    CalcTotals();
    FillSearchCombo();
    status(QStringLiteral("Display stock completed."));
    // Reached only when all rows are in the grid. A save from a partly read grid is ruled out this
    // way.
    CmdSave->setEnabled(true);
}

void FrmOpStkWIP::CmdShowClick()
{
    // Held at a save whose fate is not known yet: no action of the window
    // changes what it holds, however the action was reached.
    if (docwin::RefusedWhileFateUnknown(this, QStringLiteral("opening stock")))
        return;
    // Checked before ClearForm, so a missing party does not cost the user the lines now in the
    // grid.
    if (m_decide == 2 && partyId() <= 0) {
        ui::MsgBox(QStringLiteral("Select name of Party."), ui::vbInformation, QStringLiteral("Validation Message"));
        TxtParty->setFocus();
        return;
    }
    ClearForm();
    if (!LoadProducts())
        return;
    ShowOpStock();
    // Save takes the owner from the party fields, so they are locked while the grid holds this
    // party's rows; a change would store them under another party. A completed save unlocks them.
    if (m_decide == 2) {
        m_partyLocked = true;
        TxtParty->setEnabled(false);
        CboParty->setEnabled(false);
    }
}

// ---- grid helpers ------------------------------------------------------------------

bool FrmOpStkWIP::IsDupProduct(qint64 prdId, int row)
{
    int check = 0;
    try {
        check = ReadDupCheck();
    } catch (const std::exception& e) {
        // Not read: the product is not put into the line.
        report(e);
        return true;
    }
    if (check == 0)
        return false;
    // The line being edited is left out, so choosing its own product again is allowed. With
    // product 12 on row 2, choosing it on row 5 is refused, but on row 2 it is accepted.
    for (int r = 1; r < Fg->rows(); ++r)
        if (r != row && !Fg->textMatrix(r, C::PrdId).isEmpty() && qint64(Val(Fg->textMatrix(r, C::PrdId))) == prdId) {
            ui::MsgBox(QStringLiteral("This product is already selected!"), ui::vbInformation,
                       QStringLiteral("Validation message"));
            return true;
        }
    return false;
}

void FrmOpStkWIP::CalcTotals()
{
    lblTotQty->setText(QtyText(m_grid->sum(C::Qty), 2));
    LblTotAmt->setText(FormatDec(m_grid->sum(C::Amount), 0));
}

// Lists the products now in the grid, each once in the order of their first line: two lines of one
// product give a single entry.
void FrmOpStkWIP::FillSearchCombo()
{
    CboSrchPrd->clear();
    QSet<qint64> seen;
    for (int r = 1; r < Fg->rows(); ++r) {
        const qint64 id = qint64(Val(Fg->textMatrix(r, C::PrdId)));
        if (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            CboSrchPrd->addItem(Fg->textMatrix(r, C::Name), id);
        }
    }
    CboSrchPrd->setListIndex(-1);
    // Has to come last, because changes of the combo's text above run the handler that may enable
    // the button.
    CmdSearch->setEnabled(false);
}

bool FrmOpStkWIP::ValidateSearchText()
{
    const QString text = CboSrchPrd->text();
    if (text.isEmpty()) {
        ui::setTag(CboSrchPrd, QString());
        CmdSearch->setEnabled(false);
        return true;
    }
    // Stays 0 when the lookup throws, so the tag then names no product and a search does nothing.
    qint64 id = 0;
    try {
        id = docwin::PrdIdByName(text);
    } catch (const std::exception& e) {
        report(e);
    }
    ui::setTag(CboSrchPrd, QString::number(id));
    if (id > 0) {
        CmdSearch->setEnabled(true);
        return true;
    }
    ui::MsgBox(QStringLiteral("Product Name not found."), ui::vbInformation, QStringLiteral("message"));
    return false;
}

void FrmOpStkWIP::CmdSearchClick()
{
    if (docwin::RefusedWhileFateUnknown(this, QStringLiteral("opening stock")))
        return;
    const qint64 id = qint64(Val(ui::Tag(CboSrchPrd)));
    if (id <= 0)
        return;
    // Starts below the current row and wraps round, the current row coming last, so repeated
    // presses walk through all lines of the product. With matches on rows 2, 5 and 9 and the
    // cursor on 5, the next is 9, then 2.
    const int rows = Fg->rows(), cur = qMax(1, Fg->row());
    auto at = [&](int r) { return qint64(Val(Fg->textMatrix(r, C::PrdId))) == id; };
    int found = 0;
    for (int r = cur + 1; r < rows && !found; ++r)
        if (at(r))
            found = r;
    for (int r = 1; r <= cur && !found; ++r)
        if (at(r))
            found = r;
    if (!found)
        return;
    Fg->setRow(found);
    Fg->setFocus();
    // Leaves two lines visible above the match where there are that many; row 1 is the least, as
    // row 0 is the heading.
    Fg->setTopRow(qMax(1, found - 2));
}

// ---- save, print, close ----------------------------------------------------------------

void FrmOpStkWIP::CmdSaveClick()
{
    // The button's state is asked as well, so that reaching this handler in another way does not
    // save before a Show has filled the grid.
    if (docwin::RefusedWhileFateUnknown(this, QStringLiteral("opening stock")) || !CmdSave->isEnabled() ||
        docwin::SaveRefusedWhileFateUnknown(this, QStringLiteral("opening stock")))
        return;
    // Closes any open cell editor before the lines are taken from the cells.
    m_grid->grid()->hideEditors();
    const opstk::Owner owner{m_decide == 2, partyId()};
    if (owner.party && owner.actId <= 0) {
        ui::MsgBox(QStringLiteral("Select name of Party."), ui::vbInformation, QStringLiteral("Validation Message"));
        return;
    }
    // The values follow the order of the members of opstk::Line: key, row, product, quantity,
    // unit, rate. A line added by hand has no key text and goes in with key 0.
    QList<opstk::Line> lines;
    for (int r : m_grid->lineRows())
        lines.append({qint64(Val(Fg->textMatrix(r, C::Key))), r, qint64(Val(Fg->textMatrix(r, C::PrdId))),
                      Val(Fg->textMatrix(r, C::Qty)), qint64(Val(Fg->textMatrix(r, C::UnitId))),
                      Val(Fg->textMatrix(r, C::Rate))});
    try {
        QList<docs::PaperLine> paperLines;
        QSet<qint64> onScreen;
        for (const opstk::Line& l : lines) {
            paperLines << docs::PaperLine{l.prdId, {l.qty}, {}, l.rate, {l.qty}};
            onScreen << l.key;
        }
        // The store's print totals every opening row of the year, those of
        // products not shown too.
        if (!owner.party)
            for (const opstk::Line& l : opstk::Read(owner))
                if (!onScreen.contains(l.key) && !arrDelBookmarks.contains(l.key)) {
                    docs::PaperLine p{l.prdId, {l.qty}, {}, l.rate, {l.qty}};
                    p.totalOnly = true;
                    paperLines << p;
                }
        // Stands before the save, so lines that do not fit the paper leave the stored rows
        // untouched and the grid as it is.
        if (!docwin::DocumentFitsPaper(paperLines, Fg))
            return;
        if (opstk::Save(owner, lines, arrDelBookmarks, m_shown).changed) {
            // Saved elsewhere since the Show: nothing written; the rows as they stand now.
            pdn::ReportStaleSave([this] { CmdShowClick(); });
            return;
        }
    } catch (const db::DbError& e) {
        if (e.number() == db::DbError::kNoAnswerAtCommit) {
            // Sent, its answer never came: held until the server tells;
            // kept, the rows are shown as they are stored now.
            QPointer<FrmOpStkWIP> self(this);
            // The window deletes itself when closed, and the answer may come after that, so the
            // callback holds a guarded pointer and does nothing once the window is gone.
            docwin::AwaitSaveFate(this, e.commitCheck(), e.description(),
                                  {QStringLiteral("opening stock"), QString(), QString(), [self] {
                                       if (self)
                                           self->CmdShowClick();
                                   }});
            return;
        }
        // Rolled back: the grid keeps every line for another try.
        docwin::ReportSaveError(e, 0, {QString(), QStringLiteral("\nPlease save again.")});
        return;
    }
    ui::MsgBox(QStringLiteral("Records Saved."), ui::vbInformation, QString());
    // The grid does not know the keys of lines just stored, and a second save would send them as
    // new again. Emptying it and disabling Save forces a fresh Show.
    ClearForm();
    // The rows of this party are gone from the grid, so another party may be chosen.
    if (m_partyLocked) {
        m_partyLocked = false;
        TxtParty->setEnabled(true);
        CboParty->setEnabled(true);
    }
}

void FrmOpStkWIP::CmdPrintClick()
{
    if (docwin::RefusedWhileFateUnknown(this, QStringLiteral("opening stock")))
        return;
    C::PrintStock(this, 85);
}

void FrmOpStkWIP::CmdCloseClick()
{
    // Comes before the question, because a window waiting for the fate of a save has its own way
    // of closing.
    if (docwin::CloseWhileFateUnknown(this))
        return;
    // The close() made here is not asked again, though the other ways out lead through this
    // button. It also frees the window, as WA_DeleteOnClose is set.
    if (docwin::ConfirmQuit())
        close();
}
