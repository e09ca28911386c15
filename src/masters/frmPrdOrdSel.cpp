/*
 * Joins a party's offers, their lines, the product names and the pending quantities in memory and
 * lists what is still open. PopListView does the reading and appends the rows; ticks then live
 * only in the list until syncSelection copies them into the hidden ArrSelPrd grid, which happens
 * when the list is validated, on Select All and on Done. Done lets the asking window read that
 * grid through ShowGrid before discard drops the dialog. m_nextSelRow, the grid's next free row,
 * has to move together with the grid's row count.
 */
#include "masters/frmPrdOrdSel.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "masters/LibWIPStk.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

// A QPointer turns null when the dialog is destroyed in another way, such as with its parent, so
// Instance then creates a new one.
QPointer<frmPrdOrdSel> frmPrdOrdSel::s_instance;

namespace {

// Selection table columns.
enum SelCol { sPrdId, sBalQty, sRate, sLnkNew2Id, sLnkNew1Id, sFlag, sPOSrNo, sDocQty, sSpDetId, sCols };

// The bar keeps pairs apart that would otherwise join alike: 1 and 23 give 1|23, while 12 and 3
// give 12|3.
QString selKey(const QString& lnkNew2Id, const QString& lnkNew1Id) { return lnkNew2Id + QLatin1Char('|') + lnkNew1Id; }

}  // namespace

frmPrdOrdSel* frmPrdOrdSel::Instance(QWidget* parent)
{
    if (!s_instance)
        s_instance = new frmPrdOrdSel(parent);
    return s_instance;
}

frmPrdOrdSel* frmPrdOrdSel::Current() { return s_instance; }

frmPrdOrdSel::frmPrdOrdSel(QWidget* parent) : LookupDialog(parent)
{
    setObjectName(QStringLiteral("frmPrdOrdSel"));
    setWindowTitle(QStringLiteral("Product Selection"));
    placeTwips(0, 0, 11750, 7100);

    lblCust = new QLabel(QStringLiteral("Customer Name"), this);
    lblCust->setObjectName(QStringLiteral("lblCust"));
    lblCustName = new QLabel(this);
    lblCustName->setObjectName(QStringLiteral("lblCustName"));
    QFont bold = lblCustName->font();
    bold.setBold(true);
    lblCustName->setFont(bold);
    LvwLnkNew2 = new ui::ListView(this);
    LvwLnkNew2->setObjectName(QStringLiteral("LvwLnkNew2"));
    LvwLnkNew2->setCheckBoxes(true);
    // The order has to match enum Col, because PopListView fills rows by position and cells are
    // read back by enum. Columns given width 0 carry values for the code, not for the operator.
    const struct { const char* heading; int twips; Qt::Alignment align; } cols[] = {
        {"SrNo", 700, Qt::AlignLeft},         {"Product Code", 1500, Qt::AlignLeft}, {"Product Name", 3500, Qt::AlignLeft},
        {"Bal Qty", 1000, Qt::AlignRight},    {"Rate", 1000, Qt::AlignRight},        {"PrdId", 0, Qt::AlignLeft},
        {"LnkNew2Id", 0, Qt::AlignLeft},      {"LnkNew1Id", 0, Qt::AlignLeft},      {"POSrNo", 0, Qt::AlignLeft},
        {"DocQty", 1000, Qt::AlignRight},     {"DocDate", 1100, Qt::AlignLeft},      {"Doc No.", 1000, Qt::AlignLeft},
        {"TrnId", 0, Qt::AlignLeft},          {"SpDetId", 0, Qt::AlignLeft},
    };
    for (const auto& c : cols)
        LvwLnkNew2->addColumn(QString::fromLatin1(c.heading), c.twips, c.align);
    ui::setTag(LvwLnkNew2, QString::fromLatin1(ui::kNoEnter));
    FitHeadings(LvwLnkNew2);
    // The date column holds the whole date.
    LvwLnkNew2->setColumnWidth(cDocDate, qMax(LvwLnkNew2->columnWidth(cDocDate),
                                              LvwLnkNew2->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 8));

    pg = new QProgressBar(this);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setVisible(false);
    ChSelAll = new QCheckBox(QStringLiteral("Select All"), this);
    ChSelAll->setObjectName(QStringLiteral("ChSelAll"));
    CmdDone = new QPushButton(QStringLiteral("&Done"), this);
    CmdDone->setObjectName(QStringLiteral("CmdDone"));
    CmdReset = new QPushButton(QStringLiteral("&Reset"), this);
    CmdReset->setObjectName(QStringLiteral("CmdReset"));
    CmdClose = new QPushButton(QStringLiteral("&Close"), this);
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    for (auto* b : {CmdDone, CmdReset, CmdClose})
        b->setAutoDefault(false);
    ui::setCausesValidation(CmdClose, false);
    setCancelButton(CmdClose);

    ArrSelPrd = new ui::FlexGrid(this);
    ArrSelPrd->setObjectName(QStringLiteral("ArrSelPrd"));
    ArrSelPrd->setVisible(false);
    ArrSelPrd->setFixedCols(0);
    ArrSelPrd->setCols(sCols);
    // Row 0 stays free of data, which lets 0 mean not found in findSelRow and syncSelection.
    ArrSelPrd->setRows(1);

    auto* head = new QHBoxLayout;
    head->addWidget(lblCust);
    head->addWidget(lblCustName, 1);
    auto* foot = new QHBoxLayout;
    foot->addWidget(pg, 1);
    foot->addWidget(ChSelAll);
    foot->addWidget(CmdDone);
    foot->addWidget(CmdReset);
    foot->addWidget(CmdClose);
    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addWidget(LvwLnkNew2, 1);
    v->addLayout(foot);

    // The handler leaves the bool alone, so it records the ticks without holding the focus back.
    connect(ui::events(LvwLnkNew2), &ui::ControlEvents::validate, this, [this](bool&) { syncSelection(); });
    connect(ChSelAll, &QCheckBox::clicked, this, [this] {
        const int n = LvwLnkNew2->rows();
        pg->setMaximum(n);
        const bool on = ChSelAll->isChecked();
        for (int r = 0; r < n; ++r) {
            LvwLnkNew2->setChecked(r, on);
            pg->setValue(r + 1);
        }
        // One pass after the loop records all lines; clearing the box leaves rows already recorded
        // in the grid with flag 0.
        syncSelection();
    });
    connect(CmdReset, &QPushButton::clicked, this, [this] {
        // Reset forgets the recorded rows altogether, where unticking only sets their flag to 0.
        // The row count and m_nextSelRow go back together, so the next tick is recorded in row 1
        // again.
        ArrSelPrd->setRows(1);
        m_nextSelRow = 1;
        const int n = LvwLnkNew2->rows();
        pg->setMaximum(n);
        for (int r = 0; r < n; ++r) {
            LvwLnkNew2->setChecked(r, false);
            pg->setValue(r + 1);
        }
    });
    connect(CmdDone, &QPushButton::clicked, this, [this] { done_(); });
    connect(CmdClose, &QPushButton::clicked, this, [this] { discard(); });
}

namespace {

// One LnkNew1 row. oldId tells which year file holds the base document, and trnId is matched with
// SPId there.
struct Offer {
    qint64 lnkNew1Id;
    qint16 oldId;
    int docId;
    QString docPref;
    QVariant docNo;
    QDate docDate;
    qint64 trnId;
};
struct OfferedLine {
    qint64 prdId, lnkNew2Id;
    QVariant srNo, qty;
    double rate;
};

// The party's offers under the definition up to the date, in date order.
QList<Offer> readOffers(const QVariantList& partyParams)
{
    QList<Offer> out;
    // Dates are compared as ISO text, whose alphabetical order is the date order. Cutting to ten
    // characters drops a time part, so a document stamped late on the last day still counts.
    auto rs = RequireConn(G.cnYear)->query(
        QStringLiteral("select LnkNew1Id, OldId, DocId, DocPref, DocNo, DocDate, TrnId from LnkNew1 "
                       "where AgQDefId = ? and NewId = ? and ActId = ? and substr(DocDate, 1, 10) <= ? "
                       "order by DocDate, LnkNew1Id"),
        partyParams);
    while (rs.next())
        out << Offer{rs.value(0).toLongLong(), qint16(rs.value(1).toInt()), rs.value(2).toInt(), rs.value(3).toString(),
                     rs.value(4), QDate::fromString(rs.value(5).toString().left(10), Qt::ISODate), rs.value(6).toLongLong()};
    return out;
}

// The offered line of each product of each offer: its first row by SrNo.
QHash<qint64, QList<OfferedLine>> readOfferedLines(const QVariantList& partyParams)
{
    QHash<qint64, QList<OfferedLine>> out;
    auto rs = G.cnYear->query(QStringLiteral("select n2.LnkNew1Id, n2.LnkNew2Id, n2.SrNo, n2.PrdId, n2.Qty, n2.Rate "
                                             "from LnkNew1 n join LnkNew2 n2 on n2.LnkNew1Id = n.LnkNew1Id "
                                             "where n.AgQDefId = ? and n.NewId = ? and n.ActId = ? "
                                             "and substr(n.DocDate, 1, 10) <= ? "
                                             "order by n2.LnkNew1Id, n2.PrdId, n2.SrNo, n2.LnkNew2Id"),
                              partyParams);
    // The sort puts rows of one offer and product next to each other, so comparing with the
    // previous row is enough. A product on SrNo 1 and 4 of an offer keeps the quantity and rate of
    // SrNo 1.
    qint64 lastOffer = -1, lastPrd = -1;
    while (rs.next()) {
        const qint64 offer = rs.value(0).toLongLong();
        const qint64 prd = rs.value(3).toLongLong();
        if (offer == lastOffer && prd == lastPrd)
            continue;
        lastOffer = offer;
        lastPrd = prd;
        out[offer].append(OfferedLine{prd, rs.value(1).toLongLong(), rs.value(2), rs.value(4), rs.value(5).toDouble()});
    }
    return out;
}

// The base documents' lines (TrnId, PrdId) -> SPDetId, read in the year file
// of the base documents: an offer carried from an earlier year names a
// document of that year.
QHash<QPair<qint64, qint64>, qint64> readBaseLines(const db::ConnPtr& cn, const QVariantList& params)
{
    QHash<QPair<qint64, qint64>, qint64> out;
    // min picks one line when a document lists a product twice: SPDetId 40 and 42 give 40. The
    // parameters are AgQDefId, NewId, ActId and OldId, in that order.
    auto rs = cn->query(QStringLiteral("select d.SPId, d.PrdId, min(d.SPDetId) from SP s join SPDet d on d.SPId = s.SPId "
                                       "where s.SPId in (select TrnId from LnkNew1 where AgQDefId = ? and NewId = ? "
                                       "and ActId = ? and OldId = ?) group by d.SPId, d.PrdId"),
                        params);
    while (rs.next())
        out.insert({rs.value(0).toLongLong(), rs.value(1).toLongLong()}, rs.value(2).toLongLong());
    return out;
}

}  // namespace

void frmPrdOrdSel::PopListView(qint32 QVAgQDefId, qint16 QVNewId, qint16, const QDate& QVDate, QWidget* QVFormName)
{
    m_agQDefId = QVAgQDefId;
    m_form = QVFormName;
    const qint64 actId = qint64(Val(ui::Tag(lblCustName)));
    lblCustName->setText(Str(GetFldVal(G.cnMst, QStringLiteral("Select ActName from ActMst where ActId = ?"), {actId})));

    const QVariantList partyParams{QVAgQDefId, QVNewId, actId, QVDate.toString(Qt::ISODate)};
    QList<Offer> offers;
    QHash<qint64, QList<OfferedLine>> lines;
    QHash<qint64, QPair<QString, QString>> products;   // PrdId -> code, name
    // All three reads come before the list's rows are touched, so a database error leaves them
    // unchanged.
    try {
        offers = readOffers(partyParams);
        if (offers.isEmpty()) {
            ui::MsgBox(QStringLiteral("No record found."), ui::vbInformation, QStringLiteral("Validation Message"));
            ClearLockControls(this);
            CmdClose->setEnabled(true);
            return;
        }
        lines = readOfferedLines(partyParams);
        auto rs = RequireConn(G.cnMst)->query(QStringLiteral("select PrdId, PrdCode, PrdName from PrdMst where NewId = ?"),
                                              {G.intNewId});
        while (rs.next())
            products.insert(rs.value(0).toLongLong(), {rs.value(1).toString(), rs.value(2).toString()});
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(frmPrdOrdSel) "), e, ui::vbExclamation, QStringLiteral("Information message"));
        return;
    }
    pg->setVisible(true);
    pg->setMinimum(0);
    pg->setMaximum(int(offers.size()));
    pg->setValue(0);

    // Pending quantities: each year file of the company read once.
    CompanyYearFiles years = CompanyYearFiles::open(QVNewId, G.cnSys2 ? G.cnSys2 : G.cnSys);
    LnkPendingQtys pending;
    pending.load(years, QVAgQDefId, QVNewId, actId);
    QHash<qint16, QHash<QPair<qint64, qint64>, qint64>> spDetIds;   // by the base documents' year
    for (const auto& o : offers) {
        if (spDetIds.contains(o.oldId))
            continue;
        // The entry is made before the file is opened, so a year that can't be opened isn't tried
        // again for its next offer. Its lines can still be listed, with an empty SpDetId; a failed
        // read is noted and reported at the end.
        auto& map = spDetIds[o.oldId];
        if (const db::ConnPtr cn = years.connOf(o.oldId)) {
            try {
                map = readBaseLines(cn, {QVAgQDefId, QVNewId, actId, o.oldId});
            } catch (const db::DbError& e) {
                years.failed << QStringLiteral("SPDet: ") + e.description();
            }
        }
    }

    bool anyLines = false;
    // Numbering goes on from the rows present, as a call appends: after 5 rows the first new line
    // is 6.
    int index = LvwLnkNew2->rows();
    QList<QStringList> rows;
    // Rounding and formatting go through text; quantities and rates repeat, so each is done once.
    QHash<double, QPair<double, QString>> balances;   // pending -> rounded, as shown
    QHash<double, QString> rates;
    for (int i = 0; i < offers.size(); ++i) {
        const Offer& o = offers.at(i);
        pg->setValue(i + 1);
        const auto it = lines.constFind(o.lnkNew1Id);
        if (it == lines.constEnd())
            continue;
        anyLines = true;
        // The base document is identified by year, DocId, prefix, number and date; its rows are
        // fetched once and then asked for each product.
        const auto counted = pending.rowsOf({o.oldId, o.docId, o.docPref, o.docNo.toDouble(), o.docDate});
        const QString docDate = o.docDate.toString(QStringLiteral("dd/MM/yyyy"));
        const QString docNo = o.docPref + Str(o.docNo);
        const QString offerId = QString::number(o.lnkNew1Id);
        const QString trnId = QString::number(o.trnId);
        const auto& spDet = spDetIds[o.oldId];
        for (const OfferedLine& l : *it) {
            const double raw = counted.pending(l.prdId);
            auto bal = balances.constFind(raw);
            if (bal == balances.constEnd()) {
                // With the nine decimals a product may keep, so a whole
                // balance can be taken; what is below them is binary noise.
                const double r = RoundDec(raw, 9);
                bal = balances.insert(raw, {r, ShortestDecimal(r)});
            }
            // The test uses the rounded value: 0.0000000004 becomes 0 and the line is left out,
            // while 0.000000001 stays.
            if (!(bal->first > 0))
                continue;
            auto rate = rates.constFind(l.rate);
            if (rate == rates.constEnd())
                rate = rates.insert(l.rate, FormatDec(l.rate, 0));
            // An unknown product yields two empty strings, so its line is listed without code and
            // name.
            const auto prd = products.value(l.prdId);
            const auto sp = spDet.constFind({o.trnId, l.prdId});
            // The values follow enum Col. The number is raised only here, after the skips, so the
            // serials have no gaps.
            rows << QStringList{QString::number(++index), prd.first, prd.second, bal->second, *rate,
                                QString::number(l.prdId), QString::number(l.lnkNew2Id), offerId, Str(l.srNo), Str(l.qty),
                                docDate, docNo, trnId, sp == spDet.constEnd() ? QString() : QString::number(*sp)};
        }
    }
    const int first = LvwLnkNew2->rows();
    LvwLnkNew2->addRows(rows);
    if (ChSelAll->isChecked())
        for (int r = first; r < LvwLnkNew2->rows(); ++r)
            LvwLnkNew2->setChecked(r, true);
    LvwLnkNew2->setEnabled(anyLines);
    // Lines recorded in the selection table keep their tick.
    if (m_nextSelRow > 1) {
        // Runs after the Select All step, so a recorded flag wins: a line recorded with 0 ends
        // unticked. A line not yet recorded keeps the tick it has.
        for (int r = 0; r < LvwLnkNew2->rows(); ++r) {
            LvwLnkNew2->setText(r, cSrNo, QString::number(r + 1));
            const int s = findSelRow(LvwLnkNew2->text(r, cLnkNew2Id), LvwLnkNew2->text(r, cLnkNew1Id));
            if (s > 0)
                LvwLnkNew2->setChecked(r, ArrSelPrd->textMatrix(s, sFlag) == QLatin1String("1"));
        }
    }
    ReportFailedYearFiles(years.failed);
}

int frmPrdOrdSel::findSelRow(const QString& lnkNew2Id, const QString& lnkNew1Id) const
{
    for (int s = 1; s < m_nextSelRow; ++s)
        if (ArrSelPrd->textMatrix(s, sLnkNew2Id) == lnkNew2Id && ArrSelPrd->textMatrix(s, sLnkNew1Id) == lnkNew1Id)
            return s;
    return 0;
}

void frmPrdOrdSel::appendSelRow(int line)
{
    const int s = m_nextSelRow++;
    ArrSelPrd->setRows(s + 1);
    // Source list column for each SelCol position; -1 marks the flag, which starts at 1 because
    // only ticked lines are appended.
    const int from[sCols] = {cPrdId, cBalQty, cRate, cLnkNew2Id, cLnkNew1Id, -1, cPOSrNo, cDocQty, cSpDetId};
    for (int c = 0; c < sCols; ++c)
        ArrSelPrd->setTextMatrix(s, c, from[c] < 0 ? QStringLiteral("1") : LvwLnkNew2->text(line, from[c]));
}

// Recorded rows are never removed here, only flagged, so their order lasts. With a sync after each
// step, ticking A, then B, then clearing A leaves A in row 1 with 0 and B in row 2 with 1; ticking
// A again turns row 1 back to 1.
void frmPrdOrdSel::syncSelection()
{
    // Rows of the selection table by their pair of ids, looked up once.
    QHash<QString, int> rows;
    for (int s = 1; s < m_nextSelRow; ++s)
        rows.insert(selKey(ArrSelPrd->textMatrix(s, sLnkNew2Id), ArrSelPrd->textMatrix(s, sLnkNew1Id)), s);
    for (int r = 0; r < LvwLnkNew2->rows(); ++r) {
        const bool ticked = LvwLnkNew2->isChecked(r);
        const QString key = selKey(LvwLnkNew2->text(r, cLnkNew2Id), LvwLnkNew2->text(r, cLnkNew1Id));
        const int s = rows.value(key);
        if (s > 0) {
            ArrSelPrd->setTextMatrix(s, sFlag, ticked ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (ticked) {
            // The map takes the row number before appendSelRow raises m_nextSelRow; a later line
            // with the same pair then updates this row.
            rows.insert(key, m_nextSelRow);
            appendSelRow(r);
        }
    }
}

void frmPrdOrdSel::done_()
{
    syncSelection();
    // The direct call returns only when ShowGrid has finished, so Current() still gives this
    // dialog while the grid is read. If the asking window is gone the call is skipped; if it has
    // no such method a warning is logged, and the dialog closes in both cases.
    if (m_form && !QMetaObject::invokeMethod(m_form, "ShowGrid", Qt::DirectConnection, Q_ARG(QProgressBar*, pg)))
        qWarning("frmPrdOrdSel: the window %s has no ShowGrid(QProgressBar*)", qPrintable(m_form->objectName()));
    discard();
}

void frmPrdOrdSel::discard()
{
    // deleteLater waits for the event loop, so the pointer is cleared now; otherwise Instance
    // could hand out a dialog about to vanish. The result is Accepted for Close too, so it doesn't
    // tell Done from Close.
    if (s_instance == this)
        s_instance = nullptr;
    done(QDialog::Accepted);
    hide();
    deleteLater();
}
