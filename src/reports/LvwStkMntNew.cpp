/*
 * Turns the choices of the stock-ledger selection window into two report windows, a list of
 * products with their job-work figures and a detail of the receipts behind one product's
 * consumption. Party, period and products come from the opener; ReadJobWorkFigures asks the
 * inventory engine for the figures, and both windows format them through JobWorkFigure. Each
 * window fills itself on its first show event, so its opener or its properties must be set before
 * it is shown. Bills that cannot be converted do not stop a fill: their receipts are gathered as
 * text lines and shown in one message after the rows are in place.
 */
#include "reports/LvwStkMntNew.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/WindowRegistry.h"
#include "core/mdlTextPrint.h"
#include "engine/PartyStock.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ServerWaitNotice.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressPace.h"
#include "engine/BillInForce.h"
#include "reports/RptStkLdg.h"
#include "reports/mdlQVWLvwPrnt.h"
#include "reports/rptMR.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace ui;

namespace {

QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd-MMM-yyyy")); }

// Shows the error and returns, so the caller's loop or clean-up carries on. Only a db::DbError has
// a number of its own; other exceptions are shown with number 0 and their what() text.
void populatingError(const std::exception& e)
{
    int number = 0;
    QString text = QString::fromUtf8(e.what());
    if (const auto* d = dynamic_cast<const db::DbError*>(&e)) {
        number = d->number();
        text = d->description();
    }
    MsgBox(QStringLiteral("Populating ") + QString::number(number) + QLatin1Char(' ') + text, vbInformation,
           QStringLiteral("Information Message"));
}

// One line for each receipt left out because its bill has an output quantity of 0.
void addRefusals(const QList<RefusedReceipt>& left, QStringList& refused)
{
    for (const RefusedReceipt& r : left) {
        const QString output =
            GetFldVal(G.cnMst, QStringLiteral("SELECT PrdName FROM PrdMst WHERE PrdId = ?"), {r.outputId}).toString();
        const QString text = bom::RefusalText(r.billNo, output, QStringLiteral("receipt ") + r.docNo);
        // The text names the bill, the output product and the receipt but not the material. One
        // receipt refused under several materials therefore gives the same text again, and this
        // test keeps it to a single line when FillList passes one list through all its products.
        if (!refused.contains(text))
            refused << text;
    }
}

QLabel* boldLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The two buttons exclude each other because they share the group box as parent. Text mode starts
// checked, so the callers need to ask only whether optWinMode is checked.
QGroupBox* printMode(QWidget* parent, QRadioButton*& text, QRadioButton*& win)
{
    auto* g = new QGroupBox(QStringLiteral("Print Mode"), parent);
    g->setObjectName(QStringLiteral("fraPrintMode"));
    text = new QRadioButton(QStringLiteral("Text Mode (A4)"), g);
    text->setObjectName(QStringLiteral("optText"));
    win = new QRadioButton(QStringLiteral("Window Mode"), g);
    win->setObjectName(QStringLiteral("optWinMode"));
    text->setChecked(true);
    auto* h = new QHBoxLayout(g);
    h->addWidget(text);
    h->addWidget(win);
    return g;
}

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// ======================================================================
// Shared
// ======================================================================

void ShowReportChild(QWidget* w)
{
    MDIInv* m = MainWindow();
    if (!m) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return;
    }
    // Taken before the window goes into its frame, because addSubWindow may lay it out at another
    // size.
    const QSize designed = w->size();
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = m->mdiArea()->addSubWindow(w);
    // The frame gets the designed size plus its own borders. With a design of 719 by 458 and a
    // frame 8 wider and 30 taller than its content, it becomes 727 by 488; expandedTo stops a
    // negative difference from shrinking it.
    sub->resize(designed + (sub->size() - w->size()).expandedTo(QSize(0, 0)));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the window itself also removes its frame.
    QObject::connect(w, &QObject::destroyed, sub, [sub] { sub->close(); });
    sub->show();
    w->show();
    m->mdiArea()->setActiveSubWindow(sub);
}

// Opening, dispatched and consumed are three separate engine reads for the same product, party and
// period, and the balance is derived from them: 100 held, 50 sent and 120 consumed leave 30.
// Refused receipts are collected only when the caller passes a list; otherwise the engine gets a
// null pointer and they go unnamed here.
JobWorkFigures ReadJobWorkFigures(qint64 prdId, qint64 partyId, const QDate& from, const QDate& to, QStringList* refused)
{
    JobWorkFigures f;
    f.opening = GetPrtyWIPOpBal(prdId, partyId, from, to, G.cnYear, G.cnMst);
    f.dispatched = GetPrtyIssQty(prdId, partyId, from, to, G.cnYear);
    QList<RefusedReceipt> left;
    f.consumed = PrtyBOMConsumption(prdId, partyId, from, to, G.cnYear, G.cnMst, refused ? &left : nullptr);
    if (refused)
        addRefusals(left, *refused);
    f.balance = f.opening + f.dispatched - f.consumed;   // unknown when one of them is
    return f;
}

// An unknown figure becomes an empty cell, so that it cannot be mistaken for a real zero.
QString JobWorkFigure(double v) { return StockKnown(v) ? FormatDec(v, 0) : QString(); }

QList<qint64> SplitPrdIds(const QString& text)
{
    QList<qint64> out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = piece.trimmed().toLongLong(&ok);
        // Both tests are needed: "7x" fails the conversion, while "0" and "-3" convert but are not
        // ids. From "7x,-3,0,15" only 15 is left. Order and duplicates are kept as given.
        if (ok && id > 0)
            out << id;
    }
    return out;
}

// ======================================================================
// LvwStkMntNew
// ======================================================================

LvwStkMntNew::LvwStkMntNew(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LvwStkMntNew"));
    // A report only reads: a wait for the server over it says so.
    ui::MarkReadingWindow(this);
    setWindowTitle(QStringLiteral("Material Reconsilation Report"));
    installKeyPreview(this);
    // These are integer divisions: 10 / 15 gives 0, so the window starts at the corner, and the
    // size below comes to 719 by 458.
    move(10 / 15, 10 / 15);
    resize(10785 / 15, 6870 / 15);
    lblHdng = boldLabel(this, "lblHdng");
    lvwLedger = new ListView(this);
    lvwLedger->setObjectName(QStringLiteral("lvwLedger"));
    lvwLedger->addColumn(QStringLiteral("Product Name"), 3500, Qt::AlignLeft);
    lvwLedger->addColumn(QStringLiteral("Opening Stock"), 1700, Qt::AlignRight);
    lvwLedger->addColumn(QStringLiteral("Dispatched"), 1600, Qt::AlignRight);
    lvwLedger->addColumn(QStringLiteral("Consumed"), 1600, Qt::AlignRight);
    lvwLedger->addColumn(QStringLiteral("Balance"), 1700, Qt::AlignRight);
    // Zero width hides the column, yet it must stay the sixth: OpenDetail reads the product id
    // from column 5, and FillList builds its rows in this same order.
    lvwLedger->addColumn(QStringLiteral("PrdId"), 0, Qt::AlignLeft);
    auto* mode = printMode(this, optText, optWinMode);
    cmdOk = button(this, QStringLiteral("&Print"), "cmdOk");
    cmdClose = button(this, QStringLiteral("C&lose"), "cmdClose");

    auto* v = new QVBoxLayout(this);
    v->addWidget(lblHdng);
    v->addWidget(lvwLedger, 1);
    auto* b = new QHBoxLayout;
    b->addWidget(mode);
    b->addStretch();
    b->addWidget(cmdOk);
    b->addWidget(cmdClose);
    v->addLayout(b);

    connect(cmdOk, &QPushButton::clicked, this, &LvwStkMntNew::cmdOkClick);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(lvwLedger, &QTreeWidget::itemDoubleClicked, this, [this] { OpenDetail(); });
    // Any key that arrives with a character code opens the detail; keys with code 0 are left
    // alone.
    connect(events(lvwLedger), &ControlEvents::keyPress, this, [this](int& ascii) {
        if (ascii > 0)
            OpenDetail();
    });
}

void LvwStkMntNew::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_loaded) {
        // Show events come again whenever the window is hidden and shown, and the list must not be
        // recomputed each time. The flag is set before the fill so that a show event arriving
        // during it cannot start a second one.
        m_loaded = true;
        FillList();
    }
}

void LvwStkMntNew::FillList()
{
    lvwLedger->clearRows();
    // m_parent is a QPointer, so an opener that has been destroyed reads as null here, as does one
    // of another class. The list then stays empty and no message appears.
    auto* sel = qobject_cast<RptStkLdgTreeSel*>(m_parent.data());
    if (!sel)
        return;
    const QDate from = sel->DTPFrDt->value(), to = sel->DTPToDt->value();
    const qint64 party = Tag(sel->cmbParty).toLongLong();
    lblHdng->setText(QStringLiteral(" Material Reconsilation Report Process Out of ") + sel->cmbParty->text() +
                     QStringLiteral(". ") + dmy(from) + QStringLiteral(" To ") + dmy(to));
    setTag(lvwLedger, lblHdng->text());
    const QList<qint64> products = sel->CheckedProducts();
    // The progress bar belongs to the opener, not to this window, which is why it is reset and
    // hidden again after the loop.
    QProgressBar* bar = sel->PrgBar1;
    bar->setMinimum(0);
    bar->setMaximum(int(products.size()));
    bar->setValue(0);
    bar->show();
    QList<QStringList> rows;
    QStringList refused;
    const auto step = PacedBar(bar, true);
    int done = 0;
    for (qint64 prd : products) {
        // The try block covers one product: a failure is reported, that product gets no row, and
        // the loop goes on with the next. A product missing from the masters is no failure; it
        // gets a row with an empty name.
        try {
            auto rs = G.cnMst->query(QStringLiteral("SELECT PrdName FROM PrdMst WHERE PrdId = ?"), {prd});
            const QString name = rs.next() ? rs.str(QStringLiteral("PrdName")) : QString();
            // The figures are for the reconciliation mode of the opener only.
            JobWorkFigures f;
            // In other modes the figures keep the zeros of their defaults.
            if (sel->intDecide() == 1)
                f = ReadJobWorkFigures(prd, party, from, to, &refused);
            rows << QStringList{name, JobWorkFigure(f.opening), JobWorkFigure(f.dispatched), JobWorkFigure(f.consumed),
                                JobWorkFigure(f.balance), QString::number(prd)};
        } catch (const std::exception& e) {
            populatingError(e);
        }
        // Stands outside the try block so that failed products count as done too and the bar still
        // reaches its maximum.
        step(++done, int(products.size()));
    }
    lvwLedger->addRows(rows);
    bar->setValue(0);
    bar->hide();
    if (!refused.isEmpty())
        MsgBox(refused.join(QLatin1Char('\n')), vbExclamation, QStringLiteral("Information Message"));
}

// Gives the new window a single product, so its position reads "1 of 1." and its Previous and Next
// buttons only report the end of the list. The window has no parent here; ShowReportChild places
// it and makes it delete itself on closing.
QWidget* LvwStkMntNew::OpenDetail()
{
    const int row = lvwLedger->selectedRow();
    if (row < 0)
        return nullptr;
    auto* det = new LvwStkMntNewDet;
    det->setPrdIdList({lvwLedger->text(row, 5).toLongLong()});
    // These values must be in place before ShowReportChild, because showing the window runs its
    // Load, which reads them at once.
    if (auto* sel = qobject_cast<RptStkLdgTreeSel*>(m_parent.data())) {
        det->lngAct1Id = Tag(sel->cmbParty).toLongLong();
        det->dtFr = sel->DTPFrDt->value();
        det->dtTo = sel->DTPToDt->value();
        det->intDecide = sel->intDecide();
    }
    det->frmParent = this;
    ShowReportChild(det);
    return det;
}

void LvwStkMntNew::cmdOkClick() { PrintLvw(lvwLedger, optWinMode->isChecked() ? 1 : 0, 0); }

// ======================================================================
// LvwStkMntNewDet
// ======================================================================

LvwStkMntNewDet::LvwStkMntNewDet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LvwStkMntNewDet"));
    ui::MarkReadingWindow(this);
    setWindowTitle(QStringLiteral("Material Reconsilation Detail Report"));
    installKeyPreview(this);
    move(10 / 15, 10 / 15);
    resize(11785 / 15, 6945 / 15);
    lblHdng = boldLabel(this, "lblHdng");
    // Puts a caption in column col and its sunken value label in col + 1, so the calls below must
    // advance col by 2. The value pointer is taken by reference because the label is created here
    // and stored in the caller's member.
    auto figure = [this](const char* caption, const char* name, QLabel*& value, QGridLayout* g, int col) {
        auto* l = new QLabel(QLatin1String(caption), this);
        value = new QLabel(this);
        value->setObjectName(QLatin1String(name));
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(90);
        g->addWidget(l, 0, col);
        g->addWidget(value, 0, col + 1);
    };
    auto* figs = new QGridLayout;
    figure("Products", "labPrd", labPrd, figs, 0);
    labPrd->setAlignment(Qt::AlignCenter);
    figure("Opening", "labOpen", labOpen, figs, 2);
    figure("Dispatched", "labDisp", labDisp, figs, 4);
    figure("Consume", "labConsume", labConsume, figs, 6);
    figure("Balance", "labBal", labBal, figs, 8);
    Label1 = boldLabel(this, "Label1");
    Label1->setText(QStringLiteral("Consumption Details"));
    lvwRecounsil = new ListView(this);
    lvwRecounsil->setObjectName(QStringLiteral("lvwRecounsil"));
    lvwRecounsil->addColumn(QStringLiteral("Date"), 1400, Qt::AlignLeft);   // room for "dd-MMM-yyyy"
    lvwRecounsil->addColumn(QStringLiteral("Doc No"), 1000, Qt::AlignLeft);
    lvwRecounsil->addColumn(QStringLiteral("Received Products"), 3500, Qt::AlignLeft);
    lvwRecounsil->addColumn(QStringLiteral("Qty"), 1500, Qt::AlignRight);
    lvwRecounsil->addColumn(QStringLiteral("Unit"), 1600, Qt::AlignLeft);
    lvwRecounsil->addColumn(QStringLiteral("Consumed Qty"), 2000, Qt::AlignRight);
    Pg = new QProgressBar(this);
    Pg->setObjectName(QStringLiteral("Pg"));
    Pg->setTextVisible(false);
    Pg->hide();
    auto* mode = printMode(this, optText, optWinMode);
    cmdPre = button(this, QStringLiteral("P&revious"), "cmdPre");
    cmdNext = button(this, QStringLiteral("&Next"), "cmdNext");
    cmdOk = button(this, QStringLiteral("&Print"), "cmdOk");
    cmdClose = button(this, QStringLiteral("C&lose"), "cmdClose");

    auto* v = new QVBoxLayout(this);
    v->addWidget(lblHdng);
    v->addLayout(figs);
    v->addWidget(Label1);
    v->addWidget(lvwRecounsil, 1);
    v->addWidget(Pg);
    auto* b = new QHBoxLayout;
    b->addWidget(mode);
    b->addStretch();
    for (QPushButton* p : {cmdPre, cmdNext, cmdOk, cmdClose})
        b->addWidget(p);
    v->addLayout(b);

    connect(cmdPre, &QPushButton::clicked, this, &LvwStkMntNewDet::cmdPreClick);
    connect(cmdNext, &QPushButton::clicked, this, &LvwStkMntNewDet::cmdNextClick);
    connect(cmdOk, &QPushButton::clicked, this, &LvwStkMntNewDet::cmdOkClick);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

// Keeps the text exactly as given for the property's getter and the parsed ids beside it. Neither
// this setter nor setPrdIdList reloads the window; a change made after it was shown needs a call
// to Load.
void LvwStkMntNewDet::setStrTPrdIds(const QString& ids)
{
    m_ids = ids;
    m_products = SplitPrdIds(ids);
}

QVariantList LvwStkMntNewDet::prdIdList() const
{
    QVariantList out;
    for (qint64 id : m_products)
        out << id;
    return out;
}

// Replaces both forms of the list so that they stay in step, whichever property is set last. The
// ids 12, 0 and 15 give the products 12 and 15 and the text "12,15,"; values that are not positive
// ids are dropped from both.
void LvwStkMntNewDet::setPrdIdList(const QVariantList& ids)
{
    m_products.clear();
    m_ids.clear();
    for (const QVariant& v : ids)
        if (const qint64 id = v.toLongLong(); id > 0) {
            m_products << id;
            m_ids += QString::number(id) + QLatin1Char(',');
        }
}

void LvwStkMntNewDet::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_loaded) {
        m_loaded = true;
        Load();
    }
}

void LvwStkMntNewDet::Load()
{
    // Set here as well as in showEvent, so that a direct call before the window is shown is not
    // repeated by its first show event.
    m_loaded = true;
    for (QLabel* l : {labOpen, labDisp, labConsume, labBal})
        l->setText(FormatDec(0, 0));
    m_party = GetFldVal(G.cnMst, QStringLiteral("SELECT ActName FROM ActMst WHERE ActId = ?"), {lngAct1Id}).toString();
    lblHdng->setText(QStringLiteral("Material Reconsilation Detail Report Process Out of ") + m_party + QStringLiteral(". ") +
                     dmy(dtFr) + QStringLiteral(" To ") + dmy(dtTo));
    Pg->hide();
    m_pos = 0;
    // Shows "1 of 3." for three products and "0 of 0." for none, while m_pos itself counts from 0.
    labPrd->setText(QStringLiteral("%1 of %2.").arg(m_products.isEmpty() ? 0 : 1).arg(m_products.size()));
    ShowPrdDet();
}

// Redraws everything for the product at m_pos: first the figures, then the receipts behind the
// consumption. Load and the two step buttons set m_pos and labPrd before they call it.
void LvwStkMntNewDet::ShowPrdDet()
{
    Pg->setValue(0);
    Pg->show();
    lvwRecounsil->clearRows();
    // Reached with an empty product list. The figures keep the zeros that Load wrote, and the bar
    // shown just above has to be hidden again.
    if (m_pos < 0 || m_pos >= m_products.size()) {
        Pg->hide();
        return;
    }
    const qint64 prd = m_products.at(m_pos);
    JobWorkFigures f;
    // No refusal list is passed, because the read of the receipt lines below collects the refusals
    // itself and they would otherwise be gathered twice.
    if (intDecide == 1)
        f = ReadJobWorkFigures(prd, lngAct1Id, dtFr, dtTo);
    f.balance = f.opening + f.dispatched - f.consumed;
    labOpen->setText(JobWorkFigure(f.opening));
    labDisp->setText(JobWorkFigure(f.dispatched));
    labConsume->setText(JobWorkFigure(f.consumed));
    labBal->setText(JobWorkFigure(f.balance));
    QStringList refused;
    try {
        const QString name =
            GetFldVal(G.cnMst, QStringLiteral("SELECT PrdName FROM PrdMst WHERE PrdId = ?"), {prd}).toString();
        Label1->setText(QStringLiteral("Consumption Details of ") + name + QLatin1Char('.'));
        // The lines that make up the consumption figure, so that they add up to it.
        QList<RefusedReceipt> left;
        const QList<ConsumingReceipt> lines =
            PrtyBOMConsumingReceipts(prd, lngAct1Id, dtFr, dtTo, G.cnYear, G.cnMst, &left);
        addRefusals(left, refused);
        Pg->setMaximum(int(lines.size()));
        QHash<qint64, QString> names, units;
        // Reads a name from the masters the first time its id turns up and answers from the cache
        // afterwards, which spares a query per line when products repeat. A name that is not found
        // is cached as empty too. Products and units need separate caches because their ids may
        // coincide.
        auto nameOf = [&](QHash<qint64, QString>& cache, const QString& sql, qint64 id) {
            auto it = cache.find(id);
            if (it == cache.end())
                it = cache.insert(id, GetFldVal(G.cnMst, sql, {id}).toString());
            return *it;
        };
        QList<QStringList> rows;
        const auto step = PacedBar(Pg);
        int done = 0;
        for (const ConsumingReceipt& l : lines) {
            rows << QStringList{dmy(l.date), l.docNo,
                                nameOf(names, QStringLiteral("SELECT PrdName FROM PrdMst WHERE PrdId = ?"), l.outputId),
                                FormatDec(l.received, 0),
                                nameOf(units, QStringLiteral("SELECT UnitName FROM UnitMst WHERE UnitId = ?"), l.unitId),
                                FormatDec(l.consumed, 0)};
            step(++done, int(lines.size()));
        }
        // Rows are added only after the whole loop has succeeded. An error on the way leaves the
        // list empty instead of showing part of the receipts under the full consumption figure.
        lvwRecounsil->addRows(rows);
    } catch (const std::exception& e) {
        populatingError(e);
    }
    Pg->hide();
    if (!refused.isEmpty())
        MsgBox(refused.join(QLatin1Char('\n')), vbExclamation, QStringLiteral("Information Message"));
}

void LvwStkMntNewDet::cmdPreClick()
{
    if (m_pos <= 0) {
        MsgBox(QStringLiteral("This is first selected Product"), vbInformation, QStringLiteral("Information Message"));
        lvwRecounsil->setFocus();
        return;
    }
    --m_pos;
    labPrd->setText(QStringLiteral("%1 of %2.").arg(m_pos + 1).arg(m_products.size()));
    ShowPrdDet();
}

void LvwStkMntNewDet::cmdNextClick()
{
    // The size is signed, so an empty list compares position 0 with -1 and ends in the message
    // rather than stepping past the end.
    if (m_pos >= m_products.size() - 1) {
        MsgBox(QStringLiteral("This is Last selected Product"), vbInformation, QStringLiteral("Information Message"));
        lvwRecounsil->setFocus();
        return;
    }
    ++m_pos;
    labPrd->setText(QStringLiteral("%1 of %2.").arg(m_pos + 1).arg(m_products.size()));
    ShowPrdDet();
}

void LvwStkMntNewDet::cmdOkClick()
{
    // The figures are read back from the labels and the tag is rebuilt on each print, so the
    // heading belongs to the product on show and not to the one printed before it.
    QString opening = FormatDec(Val(labOpen->text()), 0), dispatched = FormatDec(Val(labDisp->text()), 0);
    QString consumed = FormatDec(Val(labConsume->text()), 0), balance = FormatDec(Val(labBal->text()), 0);
    const QString tag = QStringLiteral("Material Reconsilation Detail Report Process Out of ") + m_party +
                        QStringLiteral(". ") + dmy(dtFr) + QStringLiteral(" To ") + dmy(dtTo) +
                        AlignText(30, QStringLiteral("~Opening - ") + opening + QLatin1Char(' '), 0) +
                        AlignText(30, QStringLiteral(" Dspatched - ") + dispatched, 0) +
                        AlignText(30, QStringLiteral("~Consumed - ") + consumed + QLatin1Char(' '), 0) +
                        AlignText(30, QStringLiteral(" Balance - ") + balance, 0) + QLatin1Char('~') + Label1->text() +
                        QLatin1Char('~');
    setTag(lvwRecounsil, tag);
    PrintLvw(lvwRecounsil, optWinMode->isChecked() ? 1 : 0, 0);
}

// ======================================================================

void RegisterMatRecoWindows()
{
    // The factories ignore their argument map and create windows without a parent. Whoever opens
    // one has to set its properties by name before showing it.
    RegisterWindow(QStringLiteral("rptMR"), [](const QVariantMap&) { return new rptMR; });
    RegisterWindow(QStringLiteral("LvwStkMntNew"), [](const QVariantMap&) { return new LvwStkMntNew; });
    RegisterWindow(QStringLiteral("LvwStkMntNewDet"), [](const QVariantMap&) { return new LvwStkMntNewDet; });
}
