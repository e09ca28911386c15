/*
 * Finds products in four ways and hands the choice back through G. Each search (pattern,
 * attributes, extra fields, source) builds a statement with its parameters and passes it to
 * fillList, which replaces the rows and makes the first one current in m_curId. Ids resolved
 * during validation are kept in the tags of the input boxes, and the later queries read them from
 * there. The constructor must set m_cn and run SetupGrid before FillSrchCombos, which queries the
 * one and writes rows into the grid prepared by the other. Ok returns m_curId, plus the ticked ids
 * in multiple choice.
 */
#include "masters/frmSrchPrdAll.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/PrdSearch.h"
#include "masters/frmSrchPrd.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kValidation = QStringLiteral("Validation Message");
// Pasted into the "in" clause both when the source combo is filled and when a typed source is
// checked, so the two accept the same group types.
const QString kPartyTypes = QStringLiteral("('ASST', 'LIAB', 'EMPY', 'PRTY', 'CASH')");

// Shared by the catch blocks here; it only shows the error, and the caller then carries on with
// what it has.
void report(const db::DbError& e)
{
    LibNotice(QStringLiteral("(frmSrchPrdAll) "), e, ui::vbExclamation, QStringLiteral("Information message"));
}

}  // namespace

// The multi flag decides on the check boxes, the extended selection, the Select All box and which
// connection is used. The public constructor passes false, and frmSrchMultiPrd passes true.
frmSrchPrdAll::frmSrchPrdAll(QWidget* parent, bool multi) : LookupDialog(parent), m_multi(multi)
{
    setObjectName(QStringLiteral("frmSrchPrdAll"));
    setWindowTitle(QStringLiteral("Search Product"));
    setAttribute(Qt::WA_DeleteOnClose);
    placeTwips(0, 1100, 11910, 7005);

    optPrdSel0 = new QRadioButton(QStringLiteral("Product &Name"), this);
    optPrdSel0->setObjectName(QStringLiteral("optPrdSel0"));
    optPrdSel1 = new QRadioButton(QStringLiteral("Product &Code"), this);
    optPrdSel1->setObjectName(QStringLiteral("optPrdSel1"));
    // Both buttons start unchecked with both text boxes usable, so exclusion is done by the click
    // handlers below. Each sets its own button again because a click on a checked button would
    // otherwise clear it.
    optPrdSel0->setAutoExclusive(false);
    optPrdSel1->setAutoExclusive(false);
    txtPrdName = new QLineEdit(this);
    txtPrdName->setObjectName(QStringLiteral("txtPrdName"));
    TxtPrdCode = new QLineEdit(this);
    TxtPrdCode->setObjectName(QStringLiteral("TxtPrdCode"));
    lvwPrd = new ui::ListView(this);
    lvwPrd->setObjectName(QStringLiteral("lvwPrd"));
    lvwPrd->addColumn(QStringLiteral("Product Code"), 1200);
    lvwPrd->addColumn(QStringLiteral("Product Name"), 4000);
    // Hidden by its zero width; the handlers below read the product id from it as column 2.
    lvwPrd->addColumn(QStringLiteral("Product Id "), 0);
    lvwPrd->setCheckBoxes(m_multi);
    if (m_multi)
        lvwPrd->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui::setTag(lvwPrd, QString::fromLatin1(ui::kNoEnter));
    SortAscendingOnHeaderClick(lvwPrd);
    FitHeadings(lvwPrd);

    fr1 = new QGroupBox(QStringLiteral("Product Parts"), this);
    fr1->setObjectName(QStringLiteral("fr1"));
    auto* g1 = new QGridLayout(fr1);
    // These captions are defaults: FillSrchCombos overwrites them when the company has a
    // PrdCaption row. Arrays count from 0 but object names and database columns from 1, so
    // cmbPrd[2] is "cmbPrd3" and belongs to PrdId3.
    const QStringList designCaptions = {"Unit", "Type", "Min Level", "Record", "Max Level"};
    for (int i = 0; i < 5; ++i) {
        lbl[i] = new QLabel(designCaptions.at(i), fr1);
        lbl[i]->setObjectName(QStringLiteral("lbl%1").arg(i + 1));
        cmbPrd[i] = new ui::ComboBox(fr1);
        cmbPrd[i]->setObjectName(QStringLiteral("cmbPrd%1").arg(i + 1));
        ui::setDiscardApostrophe(cmbPrd[i]);
        g1->addWidget(lbl[i], i, 0);
        g1->addWidget(cmbPrd[i], i, 1);
    }
    cmdShow1 = new QPushButton(QStringLiteral("Show"), fr1);
    cmdShow1->setObjectName(QStringLiteral("cmdShow1"));
    g1->addWidget(cmdShow1, 5, 1, Qt::AlignRight);
    g1->setColumnStretch(1, 1);

    fr2 = new QGroupBox(QStringLiteral("Extra Filelds"), this);
    fr2->setObjectName(QStringLiteral("fr2"));
    Fg = new ui::FlexGrid(fr2);
    Fg->setObjectName(QStringLiteral("Fg"));
    // Not added to the layout below, since it serves as the editor for a grid cell and is opened
    // by ShowGridEditor.
    txtGrid = new QLineEdit(fr2);
    txtGrid->setObjectName(QStringLiteral("txtGrid"));
    cmdShow2 = new QPushButton(QStringLiteral("Show"), fr2);
    cmdShow2->setObjectName(QStringLiteral("cmdShow2"));
    auto* v2 = new QVBoxLayout(fr2);
    v2->addWidget(Fg, 1);
    v2->addWidget(cmdShow2, 0, Qt::AlignRight);

    fr3 = new QGroupBox(QStringLiteral("Product Source"), this);
    fr3->setObjectName(QStringLiteral("fr3"));
    txtPrdSrc = new QLineEdit(fr3);
    txtPrdSrc->setObjectName(QStringLiteral("txtPrdSrc"));
    ui::setDiscardApostrophe(txtPrdSrc);
    cmbPrdSrc = new ui::ComboBox(fr3);
    cmbPrdSrc->setObjectName(QStringLiteral("cmbPrdSrc"));
    ui::setDiscardApostrophe(cmbPrdSrc);
    auto* h3 = new QHBoxLayout(fr3);
    h3->addWidget(txtPrdSrc, 1);
    h3->addWidget(cmbPrdSrc, 3);

    Label1 = new QLabel(PrdSearchHelpText(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    // ChSelAll stays null in single choice, so code that uses it has to test the pointer first.
    if (m_multi) {
        ChSelAll = new QCheckBox(QStringLiteral("&Select All"), this);
        ChSelAll->setObjectName(QStringLiteral("ChSelAll"));
    }
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (auto* b : {cmdOk, cmdCancel, cmdShow1, cmdShow2})
        b->setAutoDefault(false);
    ui::setCausesValidation(cmdCancel, false);
    setCancelButton(cmdCancel);

    // Left: the patterns, the result list and the help; right: the other
    // searches and the buttons.
    auto* left = new QGridLayout;
    left->addWidget(optPrdSel0, 0, 0);
    left->addWidget(txtPrdName, 0, 1);
    left->addWidget(optPrdSel1, 1, 0);
    left->addWidget(TxtPrdCode, 1, 1);
    left->addWidget(lvwPrd, 2, 0, 1, 2);
    left->addWidget(Label1, 3, 0, 1, 2);
    left->setRowStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    if (ChSelAll)
        buttons->addWidget(ChSelAll);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* right = new QVBoxLayout;
    right->addWidget(fr1);
    right->addWidget(fr2, 1);
    right->addWidget(fr3);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    g1->setVerticalSpacing(2);

    lvwPrd->setEnabled(false);
    cmdOk->setEnabled(false);

    connect(optPrdSel0, &QRadioButton::clicked, this, [this] {
        optPrdSel0->setChecked(true);
        optPrdSel1->setChecked(false);
        txtPrdName->setEnabled(true);
        TxtPrdCode->setEnabled(false);
    });
    connect(optPrdSel1, &QRadioButton::clicked, this, [this] {
        optPrdSel1->setChecked(true);
        optPrdSel0->setChecked(false);
        txtPrdName->setEnabled(false);
        TxtPrdCode->setEnabled(true);
    });
    AttachPrdPatternRules(txtPrdName);
    AttachPrdPatternRules(TxtPrdCode);
    connect(ui::events(txtPrdName), &ui::ControlEvents::validate, this,
            [this](bool& cancel) { patternSearch(txtPrdName, QStringLiteral("PrdName"), cancel); });
    connect(ui::events(TxtPrdCode), &ui::ControlEvents::validate, this,
            [this](bool& cancel) { patternSearch(TxtPrdCode, QStringLiteral("PrdCode"), cancel); });
    for (int i = 0; i < 5; ++i)
        connect(ui::events(cmbPrd[i]), &ui::ControlEvents::validate, this, [this, i](bool& cancel) { attrValidate(i, cancel); });
    connect(cmdShow1, &QPushButton::clicked, this, [this] { showAttributes(); });
    connect(cmdShow2, &QPushButton::clicked, this, [this] { showExtraFields(); });
    connect(ui::events(txtPrdSrc), &ui::ControlEvents::gotFocus, this, [this] { txtPrdSrc->selectAll(); });
    connect(ui::events(txtPrdSrc), &ui::ControlEvents::validate, this, [this](bool& cancel) { sourceValidate(true, cancel); });
    connect(ui::events(cmbPrdSrc), &ui::ControlEvents::validate, this, [this](bool& cancel) { sourceValidate(false, cancel); });
    // Emptying the source name also drops the code and the account id held in the tag, so that no
    // id outlives the name it was found by.
    connect(cmbPrdSrc, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (t.isEmpty()) {
            txtPrdSrc->clear();
            ui::setTag(txtPrdSrc, QString());
        }
    });

    // Ok hands back m_curId and not the selection, so clicks and the keys that move through the
    // list must both keep it up to date.
    connect(lvwPrd, &QTreeWidget::itemClicked, this, [this] {
        if (lvwPrd->selectedRow() >= 0)
            m_curId = qint32(Val(lvwPrd->text(lvwPrd->selectedRow(), 2)));
    });
    // In Windows virtual-key numbering 33 to 40 are Page Up, Page Down, End, Home and the four
    // arrows. Key-up is used because the selection has moved by then.
    OnKeyUp(lvwPrd, [this](int code) {
        if (code >= 33 && code <= 40 && lvwPrd->selectedRow() >= 0)
            m_curId = qint32(Val(lvwPrd->text(lvwPrd->selectedRow(), 2)));
    });
    connect(lvwPrd, &QTreeWidget::itemDoubleClicked, this, [this] { pickSelected(); });
    connect(ui::events(lvwPrd), &ui::ControlEvents::keyPress, this, [this](int& key) {
        if (key == 13) {
            key = 0;
            pickSelected();
        }
    });
    if (ChSelAll)
        connect(ChSelAll, &QCheckBox::clicked, this, [this] {
            for (int r = 0; r < lvwPrd->rows(); ++r)
                lvwPrd->setChecked(r, ChSelAll->isChecked());
        });
    connect(cmdOk, &QPushButton::clicked, this, [this] { okClick(); });
    // Cancel clears the results in G, so ids from an earlier search are not taken for a new
    // choice. Here it ends in reject, unlike the Cancel of frmSrchPrd.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (m_multi)
            G.strSelPrdIds.clear();
        G.lngSelPrdId = 0;
        reject();
    });

    // Multiple choice opens a connection of its own, while single choice shares G.cnMst. If the
    // open fails, m_cn stays unassigned and FillSrchCombos returns at once, leaving the combos and
    // the grid without data.
    if (m_multi) {
        try {
            m_cn = schema::openDb(G.strMstDb, schema::DbKind::Mst);
        } catch (const db::DbError& e) {
            report(e);
        }
    } else {
        m_cn = G.cnMst;
    }
    SetupGrid();
    FillSrchCombos();
    // Until an attribute box is checked the button is usable (it lists every product).
}

void frmSrchPrdAll::showEvent(QShowEvent* e)
{
    LookupDialog::showEvent(e);
    QTimer::singleShot(0, txtPrdName, [this] { txtPrdName->setFocus(Qt::OtherFocusReason); });
}

// Lays out five columns: 0 serial number, 1 field name, 2 value, 3 PrdFldId and 4 the validation
// code. Only column 2 is typed into; 3 and 4 have zero width and carry data for showExtraFields
// and the key handlers.
void frmSrchPrdAll::SetupGrid()
{
    // A negative width in arg pads on the right, so the headings become 44 and 50 characters long.
    Fg->setFormatString(QStringLiteral("Sr.|<%1|<%2|PrdFldId|FldValid")
                            .arg(QStringLiteral("Extra Field"), -44)
                            .arg(QStringLiteral("value"), -50));
    Fg->setFixedRows(1);
    Fg->setFixedCols(1);
    // Just the heading row remains; FillSrchCombos adds the field rows from row 1 on.
    Fg->setRows(1);
    Fg->setColWidth(3, 0);
    Fg->setColWidth(4, 0);
    if (m_multi)
        ui::setTag(Fg, QString::fromLatin1(ui::kNoEnter));
    ui::prepareCellEditor(txtGrid);
    Fg->setRowHeightMin(txtGrid->sizeHint().height());
    connect(Fg, &ui::FlexGrid::keyPress, this, [this](int& key) { gridKeyPress(key); });
    connect(ui::events(txtGrid), &ui::ControlEvents::keyPress, this, [this](int& key) { editorKeyPress(key); });
    connect(ui::events(txtGrid), &ui::ControlEvents::lostFocus, this, [this] { closeEditor(); });
}

// Loads the choices for all the searches of the current company. Each query has its own try block,
// so one that fails is reported and the others still fill their part.
void frmSrchPrdAll::FillSrchCombos()
{
    if (!m_cn)
        return;
    const QVariantList company{G.intNewId};
    try {
        auto rs = m_cn->query(QStringLiteral("Select ActId, ActName from ActMst, ActGrpMst where "
                                             "ActMst.ActGrpId = ActGrpMst.ActGrpId and ActGrpType in ") +
                                  kPartyTypes + QStringLiteral(" And ActMst.NewId = ? order by ActName"),
                              company);
        while (rs.next())
            cmbPrdSrc->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
    } catch (const db::DbError& e) {
        report(e);
    }
    try {
        auto rs = m_cn->query(QStringLiteral("Select * from PrdCaption where NewId = ? order by PrdCaptionId"), company);
        // Only the first caption row counts; without one the captions set in the constructor stay.
        if (rs.next())
            for (int i = 0; i < 5; ++i)
                lbl[i]->setText(rs.str(QStringLiteral("Cap%1").arg(i + 1)));
    } catch (const db::DbError& e) {
        report(e);
    }
    for (int i = 1; i <= 5; ++i) {
        try {
            // Each attribute has its own table, and arg replaces every %1 at once: for i = 3 this
            // reads PrdId3 and PrdName3 from PrdMst3 into cmbPrd[2].
            auto rs = m_cn->query(QStringLiteral("Select PrdId%1, PrdName%1 from PrdMst%1 where NewId = ? order by PrdName%1").arg(i),
                                  company);
            while (rs.next())
                cmbPrd[i - 1]->addItem(rs.str(QStringLiteral("PrdName%1").arg(i)), rs.lng(QStringLiteral("PrdId%1").arg(i)));
        } catch (const db::DbError& e) {
            report(e);
        }
    }
    try {
        auto rs = m_cn->query(QStringLiteral("Select PrdFldId, PrdFldName, PrdFldValId from PrdFld where NewId = ? order by PrdFldId"),
                              company);
        int n = 0;
        while (rs.next()) {
            ++n;
            Fg->setRows(n + 1);
            Fg->setTextMatrix(n, 0, QString::number(n));
            Fg->setTextMatrix(n, 1, rs.str(QStringLiteral("PrdFldName")));
            Fg->setTextMatrix(n, 3, Str(rs.value(QStringLiteral("PrdFldId"))));
            // Trimmed and upper-cased because the key handlers compare this code as exact text.
            Fg->setTextMatrix(n, 4, Str(rs.value(QStringLiteral("PrdFldValId"))).trimmed().toUpper());
        }
    } catch (const db::DbError& e) {
        report(e);
    }
}

// Looks at the ids attrValidate left in the tags. Once it has run, the button is on only while at
// least one attribute is resolved.
void frmSrchPrdAll::EnableAttrShow()
{
    bool any = false;
    for (auto* c : cmbPrd)
        if (Val(ui::Tag(c)) != 0)
            any = true;
    cmdShow1->setEnabled(any);
}

// The columns are read by position, so each statement must select code, name and id in that order,
// whatever the aliases. Clearing the list also loses its ticks, so Ok can only return products
// from the latest search.
void frmSrchPrdAll::fillList(const QString& sql, const QVariantList& params)
{
    // With sorting on, the tree would place new rows by its sort column and break the order asked
    // for in the statement.
    lvwPrd->setSortingEnabled(false);
    lvwPrd->clearRows();
    cmdOk->setEnabled(false);
    m_lastSql = sql;
    int added = 0;
    try {
        auto rs = RequireConn(m_cn)->query(sql, params);
        while (rs.next()) {
            lvwPrd->addRow({Str(rs.value(0)), Str(rs.value(1)), Str(rs.value(2))});
            ++added;
        }
    } catch (const db::DbError& e) {
        report(e);
    }
    if (added > 0) {
        lvwPrd->setSelectedRow(0);
        m_curId = qint32(Val(lvwPrd->text(0, 2)));
    } else {
        // Without this reset the id from the previous list would remain current.
        m_curId = 0;
    }
    cmdOk->setEnabled(added > 0);
    lvwPrd->setEnabled(added > 0);
    // A checked Select All applies to the new rows too, as they are added without ticks.
    if (ChSelAll && ChSelAll->isChecked())
        for (int r = 0; r < lvwPrd->rows(); ++r)
            lvwPrd->setChecked(r, true);
}

void frmSrchPrdAll::patternSearch(QLineEdit* box, const QString& column, bool& cancel)
{
    // An empty box leaves the list alone; otherwise passing through it could replace rows found by
    // one of the other searches.
    if (box->text().isEmpty())
        return;
    const PrdPatternCond c = PrdPatternCondition(box->text(), column);
    if (!c.ok) {
        ShowPrdPatternRefusal();
        cancel = true;
        return;
    }
    QVariantList params{G.intNewId};
    params += c.params;
    fillList(QStringLiteral("Select PrdCode, PrdName, PrdId from PrdMst where NewId = ?") + c.where +
                 QStringLiteral(" order by %1, PrdId").arg(column),
             params);
}

// Resolves the text to an id by name, so typed and picked entries are treated alike. Both sides
// are trimmed and upper-cased: " kg " finds "Kg". The tag is written even when nothing is found,
// so a wrong name cannot leave the id of an earlier one behind.
void frmSrchPrdAll::attrValidate(int i, bool& cancel)
{
    ui::ComboBox* cbo = cmbPrd[i];
    const QString text = cbo->currentText();
    if (text.isEmpty()) {
        ui::setTag(cbo, QString());
    } else {
        const int n = i + 1;
        const double id = Val(GetFldVal(
            m_cn, QStringLiteral("Select PrdId%1 from PrdMst%1 where NewId = ? And upper(trim(PrdName%1)) = ?").arg(n),
            {G.intNewId, text.trimmed().toUpper()}));
        ui::setTag(cbo, Str(QVariant(id)));
        if (id == 0) {
            ui::MsgBox(lbl[i]->text() + QStringLiteral(" not found."), ui::vbInformation, kValidation);
            cancel = true;
        }
    }
    EnableAttrShow();
}

// Lists products that match at least one resolved attribute, or every product of the company when
// there is none. With id 4 in the first box and 9 in the third, the condition becomes " And
// (PrdId1 = ? Or PrdId3 = ?)" and the parameters are the company id, 4 and 9.
void frmSrchPrdAll::showAttributes()
{
    QString cond;
    QVariantList params{G.intNewId};
    for (int i = 0; i < 5; ++i) {
        const double id = Val(ui::Tag(cmbPrd[i]));
        if (id > 0) {
            cond += QStringLiteral(" Or PrdId%1 = ?").arg(i + 1);
            params << id;
        }
    }
    if (!cond.isEmpty())
        cond = QStringLiteral(" And (") + cond.mid(4) + QLatin1Char(')');
    fillList(QStringLiteral("Select PrdCode, PrdName, PrdId from PrdMst where PrdMst.NewId = ?") + cond +
                 QStringLiteral(" order by PrdName, PrdId"),
             params);
}

// Works like showAttributes, with one pair of field id and value for each grid row that has a
// value. A row with field id 7 and value "Red" adds 7 and then "Red", in the order of its two
// placeholders. The join leaves out products that have no PrdDetFld record, even when no value is
// entered.
void frmSrchPrdAll::showExtraFields()
{
    QString cond;
    QVariantList params{G.intNewId};
    for (int r = 1; r < Fg->rows(); ++r) {
        const QString value = Fg->textMatrix(r, 2);
        if (value.isEmpty())
            continue;
        cond += QStringLiteral(" Or (PrdDetFld.PrdFldId = ? And PrdDetFld.PrdFldVal = ?)");
        params << Val(Fg->textMatrix(r, 3)) << value;
    }
    if (!cond.isEmpty())
        cond = QStringLiteral(" And (") + cond.mid(4) + QLatin1Char(')');
    fillList(QStringLiteral("Select PrdMst.PrdCode as PrdCode, PrdMst.PrdName as PrdName, PrdMst.PrdId as PPrdId "
                            "from PrdMst, PrdDetFld where PrdMst.NewId = ? And PrdMst.PrdId = PrdDetFld.PrdId") +
                 cond + QStringLiteral(" order by PrdName, PrdMst.PrdId"),
             params);
}

// Finds the account by code or by name, checks that its group type is in kPartyTypes, then fills
// both boxes from the record and lists its products. Whichever box was used, both end up with the
// stored spelling.
void frmSrchPrdAll::sourceValidate(bool byCode, bool& cancel)
{
    const QString text = byCode ? txtPrdSrc->text() : cmbPrdSrc->currentText();
    if (text.isEmpty())
        return;
    const QString notFound = byCode ? QStringLiteral("Source Code not found.") : QStringLiteral("Source Name not found.");
    const QString sql = byCode ? QStringLiteral("Select ActId from ActMst where upper(trim(ActUsrCode1)) = ? And NewId = ?")
                               : QStringLiteral("Select ActId from ActMst where upper(trim(ActName)) = ? And NewId = ?");
    // The text is bound before the company id here, following the order of the placeholders in
    // both statements.
    const double id = Val(GetFldVal(m_cn, sql, {text.trimmed().toUpper(), G.intNewId}));
    if (id == 0) {
        ui::MsgBox(notFound, ui::vbInformation, kValidation);
        return;
    }
    if (!RecExists(m_cn,
                   QStringLiteral("Select ActGrpMst.ActGrpId from ActMst, ActGrpMst where ActMst.ActGrpId = "
                                  "ActGrpMst.ActGrpId and ActId = ? and ActGrpType in ") + kPartyTypes,
                   {id})) {
        ui::MsgBox(notFound, ui::vbInformation, kValidation);
        cancel = true;
        return;
    }
    cmbPrdSrc->setText(Str(GetFldVal(m_cn, QStringLiteral("Select ActName from ActMst where ActId = ?"), {id})));
    txtPrdSrc->setText(Str(GetFldVal(m_cn, QStringLiteral("Select ActUsrCode1 from ActMst where ActId = ?"), {id})));
    // Set after the two texts, because an empty combo text clears this tag. ShowPrdBySource reads
    // the account id from it, so it must be in place before that call.
    ui::setTag(txtPrdSrc, Str(QVariant(id)));
    ShowPrdBySource();
}

void frmSrchPrdAll::ShowPrdBySource()
{
    fillList(QStringLiteral("Select PrdMst.PrdCode as PrdCode, PrdMst.PrdName as PrdName, PrdMst.PrdId as PPrdID "
                            "from PrdMst, PrdSource where PrdMst.NewId = ? And PrdMst.PrdId = PrdSource.PrdId "
                            "And PrdSource.ActId = ? order by PrdName, PrdMst.PrdId"),
             {G.intNewId, Val(ui::Tag(txtPrdSrc))});
}

// Enter moves on by posted keys and does not open the editor. Other keys open it only in the value
// column below the heading, and the code in column 4 decides how: 0 and 1 as text, 2 to 4 as
// numeric. With another code the cell cannot be typed into.
void frmSrchPrdAll::gridKeyPress(int& key)
{
    if (key == 13) {
        ui::postKey(Qt::Key_Right);
        if (Fg->col() == 2)
            ui::postKey(Qt::Key_Home);
        return;
    }
    if (Fg->col() != 2 || Fg->row() < 1)
        return;
    // 39 is the apostrophe, which editorKeyPress refuses as well.
    if (key == 39)
        return;
    const QString code = Fg->textMatrix(Fg->row(), 4);
    if (code == QLatin1String("0") || code == QLatin1String("1"))
        ShowGridEditor(key, false);
    else if (code == QLatin1String("2") || code == QLatin1String("3") || code == QLatin1String("4"))
        ShowGridEditor(key, true);
}

void frmSrchPrdAll::ShowGridEditor(int key, bool numeric)
{
    ui::openTextEditor(txtGrid, Fg, key, numeric, 43);
}

// Filters what is typed into the cell editor; setting key to 0 discards the character. Enter is
// what copies the text into the grid, since closeEditor itself stores nothing.
void frmSrchPrdAll::editorKeyPress(int& key)
{
    if (key == 39) {
        key = 0;
        return;
    }
    if (key == 13) {
        key = 0;
        Fg->setTextMatrix(Fg->row(), Fg->col(), txtGrid->text());
        txtGrid->clear();
        closeEditor();
        return;
    }
    const QString code = Fg->textMatrix(Fg->row(), 4);
    // Backspace, like Enter above, must return before the filters: its code 8 is below 43 and
    // would be dropped for validation code 4.
    if (key == 8)
        return;
    if ((code == QLatin1String("2") || code == QLatin1String("3")) && !ui::isNumericEditorKey(key))
        key = 0;
    else if (code == QLatin1String("4") && (key < 43 || key > 57))
        key = 0;
}

void frmSrchPrdAll::closeEditor()
{
    // Hiding the focused editor makes it lose the focus, and that event calls this method again;
    // the test ends the second call at once.
    if (!txtGrid->isVisible())
        return;
    txtGrid->hide();
    Fg->setFocus(Qt::OtherFocusReason);
}

// Used by Enter and double click. It takes the id from the selected row itself and does not rely
// on m_curId.
void frmSrchPrdAll::pickSelected()
{
    const int row = lvwPrd->selectedRow();
    if (row < 0)
        return;
    G.lngSelPrdId = qint32(Val(lvwPrd->text(row, 2)));
    accept();
}

// With rows 12, 9 and 7, of which 12 and 7 are ticked, G.strSelPrdIds becomes "12,7"; with no
// ticks it is empty. G.lngSelPrdId gets the current row's id whether or not that row is ticked.
void frmSrchPrdAll::okClick()
{
    if (m_multi) {
        QStringList ids;
        for (int r = 0; r < lvwPrd->rows(); ++r)
            if (lvwPrd->isChecked(r))
                ids << lvwPrd->text(r, 2);
        G.strSelPrdIds = ids.join(QLatin1Char(','));
    }
    G.lngSelPrdId = m_curId;
    accept();
}
