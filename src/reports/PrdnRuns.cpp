#include "reports/PrdnRuns.h"
#include "reports/WorkRuns.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/PartyStock.h"
#include "engine/StockPass.h"
#include "platform/db/FastRows.h"
#include "platform/db/Server.h"
#include "engine/BillInForce.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <optional>
#include <cmath>
#include <type_traits>
#include <vector>

using namespace docs::links;

namespace {

QString iso(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// The common "yyyy-MM-dd..." of `n` characters read digit by digit (many
// rows of a run go through here): false when the text is not of that form
// or, in bytes, has a character past ASCII where the form is decided.
template <class Ch>
bool isoDigits(const Ch* s, qsizetype n, QDate* out)
{
    if (n < 10 || s[4] != Ch('-') || s[7] != Ch('-'))
        return false;
    if (n > 10) {
        const char32_t c = char32_t(std::make_unsigned_t<Ch>(s[10]));
        if (c >= U'0' && c <= U'9')
            return false;
        if (c >= 0x80 && (sizeof(Ch) == 1 || QChar::isDigit(c)))
            return false;
    }
    auto digits = [s](int from, int count) {
        int x = 0;
        for (int i = from; i < from + count; ++i) {
            const char32_t c = char32_t(std::make_unsigned_t<Ch>(s[i]));
            if (c < U'0' || c > U'9')
                return -1;
            x = x * 10 + int(c - U'0');
        }
        return x;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return false;
    *out = QDate(y, m, d);   // invalid when the day does not exist, as Qt's reading gives
    return true;
}

QDate dayOf(const QString& s)
{
    QDate d;
    if (isoDigits(reinterpret_cast<const char16_t*>(s.utf16()), s.size(), &d))
        return d;
    return QDate::fromString(s.left(10), Qt::ISODate);
}

QDate dayOf(const QVariant& v)
{
    return dayOf(v.toString());
}

// A day's text as read in UTF-8, without a QString when of the common form.
QDate dayOf(QByteArrayView t)
{
    QDate d;
    if (isoDigits(t.data(), t.size(), &d))
        return d;
    return dayOf(QString::fromUtf8(t));
}

// Extra field 8 of each product (its weight), read as a number.
QHash<qint64, double> weightsOf(const db::ConnPtr& mst, const QSet<qint64>& prds)
{
    QHash<qint64, double> out;
    const auto values = ReadByIds(mst, QStringLiteral("select PrdId, PrdFldVal from PrdDetFld where PrdFldId = 8 and PrdId in (%1) "
                                                      "order by PrdId, PrdDetFldId"),
                                  prds);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out.insert(it.key(), Val(it.value()));
    return out;
}

// Closing store stock at `day` of each product of `prds`, or of every
// product when `prds` is null.
QHash<qint64, double> closingOf(const db::ConnPtr& year, int newId, int oldId, const QDate& yearStart, const QDate& day,
                                const QSet<qint64>* prds)
{
    QHash<qint64, double> out;
    if (prds && prds->isEmpty())
        return out;
    StockPassRequest r;
    r.newId = newId;
    r.oldId = oldId;
    r.yearStart = yearStart;
    // Only the closing is read: a period from the year's start costs no opening.
    r.from = yearStart;
    r.to = day;
    if (prds)
        r.products = QList<qint64>(prds->cbegin(), prds->cend());
    const QHash<qint64, StockFigures> figures = ReadStockFigures(year, r);
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        out.insert(it.key(), it.value().cl);
    return out;
}

// "Bill of materials BOMS/3 of Gear has an output quantity of 0: <what> are
// left out." for a bill that cannot convert; `what` is plural.
QString zeroOutputText(const bom::Bill& bill, const QHash<qint64, QString>& names, const QString& what)
{
    return QStringLiteral("Bill of materials %1 of %2 has an output quantity of 0: %3 are left out.")
        .arg(bill.NumberText(), names.value(bill.outputId).trimmed(), what);
}

}  // namespace

// ============================================================ material requirement

MtrlPendingResult FillMtrlPending(const MtrlRqmtOptions& o, qint32 runId, const LinkRunConnections& cn,
                                  const RunProgress& progress, QStringList* failed)
{
    MtrlPendingResult res;
    OfferFilter f;
    f.agQDefId = o.agQDefId;
    f.newId = o.newId;
    f.offerDates = DateWindow::Between(o.from, o.to);
    QList<OfferQtys> offers = ReadLinkQtys(cn.year, cn.oldId, cn.others, f, DateWindow::UpTo(o.to), ReadOptions(), failed);
    // Orders and order schedules only.
    offers.erase(std::remove_if(offers.begin(), offers.end(),
                                [](const OfferQtys& b) { return b.docType != QLatin1String("2") && b.docType != QLatin1String("3"); }),
                 offers.end());

    QSet<qint64> prds, parties;
    for (const OfferQtys& b : offers) {
        if (b.header.found)
            parties.insert(b.header.partyId);
        for (const ProductQty& q : b.products)
            if (q.pending() > 0)
                prds.insert(q.prdId);
    }
    const auto weight = weightsOf(cn.mst, prds);
    // Every product's stock in the one pass the listed products need anyway
    // (the explosion of Ok takes the components' figures from it).
    res.closing.day = o.to;
    res.closing.qty = closingOf(cn.year, o.newId, cn.oldId, o.yearStart, o.to, nullptr);
    const QHash<qint64, double>& stock = res.closing.qty;
    const auto party = NamesByIds(cn.mst, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), parties);

    db::RunWrite t(cn.work, runId, {{QStringLiteral("TrnTmp"), QStringLiteral("TmpId")}, {QStringLiteral("TrnDetTmp"), QStringLiteral("TmpId")}});
    workruns::RunKeys trnKeys(t, cn.work, QStringLiteral("TrnTmp"), QStringLiteral("TrnId"));
    workruns::RunKeys detKeys(t, cn.work, QStringLiteral("TrnDetTmp"), QStringLiteral("TrnDetTmpId"));
    db::InsertBatch heads(cn.work, QStringLiteral("TrnTmp"),
                          {QStringLiteral("TrnId"), QStringLiteral("TmpId"), QStringLiteral("IdMark1"), QStringLiteral("IdMark2"),
                           QStringLiteral("ActId"), QStringLiteral("OrdNo"), QStringLiteral("DocDate"), QStringLiteral("LnkNew1Id")});
    db::InsertBatch lines(cn.work, QStringLiteral("TrnDetTmp"),
                          {QStringLiteral("TrnDetTmpId"), QStringLiteral("TrnId"), QStringLiteral("TmpId"), QStringLiteral("PrdId"),
                           QStringLiteral("Qty"), QStringLiteral("Weight"), QStringLiteral("Rate"), QStringLiteral("Stock")});
    const QVariant none = QVariant::fromValue(nullptr);
    int step = 0;
    for (const OfferQtys& b : offers) {
        const BaseHeader& h = b.header;
        const qint64 trnId = trnKeys.next();
        heads.add({trnId, runId, h.found ? QVariant(h.idMark1) : none, h.found ? QVariant(h.idMark2) : none,
                   h.found ? QVariant(h.partyId) : none, BaseNumber(b), iso(b.docDate), b.lnkNew1Id});
        ++res.offers;
        int pendingLines = 0;
        for (const ProductQty& q : b.products) {
            const double pending = q.pending();
            if (pending <= 0)
                continue;
            lines.add({detKeys.next(), trnId, runId, q.prdId, pending, weight.value(q.prdId), q.rate, stock.value(q.prdId)});
            ++pendingLines;
        }
        res.lines += pendingLines;
        if (pendingLines > 0)
            res.orders << PendingOrder{trnId, BaseNumber(b), b.docDate, h.found ? party.value(h.partyId) : QString()};
        if (progress)
            progress(++step, int(offers.size()));
    }
    heads.flush();
    lines.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("TrnTmp"), QStringLiteral("TrnDetTmp")}, res.offers + res.lines);
    return res;
}

namespace {

struct Requirement {
    qint64 lineId = 0;   // TrnDetTmpId
    qint64 prdId = 0;
    double qty = 0;
    double rate = 0;
};

// Depth-first explosion of one pending line: every component of the bill in
// force, then each component's own bill, to the last level. A component that
// stands on its own path, or a path deeper than kMaxBillDepth, is cut there
// and reported.
class Exploder {
public:
    Exploder(bom::BillsInForce& bills, const QDate& asOn, const QHash<qint64, QString>& names, QStringList& problems)
        : m_bills(bills), m_asOn(asOn), m_names(names), m_problems(problems)
    {
    }

    void explode(qint64 lineId, qint64 prdId, double qty, QList<Requirement>& out)
    {
        QList<qint64> path{prdId};
        walk(lineId, prdId, qty, path, out);
    }

private:
    void walk(qint64 lineId, qint64 prdId, double qty, QList<qint64>& path, QList<Requirement>& out)
    {
        const bom::Bill* bill = m_bills.Of(prdId, m_asOn);
        if (!bill || bill->inputs.isEmpty())
            return;
        if (bill->opQty == 0) {
            note(zeroOutputText(*bill, m_names, QStringLiteral("its components")));
            return;
        }
        QList<QPair<qint64, double>> below;
        for (const bom::BillInput& in : bill->inputs) {
            if (path.contains(in.prdId)) {
                note(QStringLiteral("%1 is a component of itself (bill %2): its explosion stops there.")
                         .arg(nameOf(in.prdId), bill->NumberText()));
                continue;
            }
            const double need = qty * in.qty / bill->opQty;
            out << Requirement{lineId, in.prdId, need, in.rate};
            below << qMakePair(in.prdId, need);
        }
        if (path.size() >= kMaxBillDepth) {
            if (!below.isEmpty())
                note(QStringLiteral("The bills under %1 go deeper than %2 levels: the explosion stops there.")
                         .arg(nameOf(prdId))
                         .arg(kMaxBillDepth));
            return;
        }
        for (const auto& [component, need] : below) {
            path << component;
            walk(lineId, component, need, path, out);
            path.removeLast();
        }
    }

    QString nameOf(qint64 prdId) const { return m_names.value(prdId, QString::number(prdId)); }
    void note(const QString& text)
    {
        if (!m_problems.contains(text))
            m_problems << text;
    }

    bom::BillsInForce& m_bills;
    QDate m_asOn;
    const QHash<qint64, QString>& m_names;
    QStringList& m_problems;
};

}  // namespace

ExplosionResult FillRequirement(const MtrlRqmtOptions& o, qint32 runId, const QList<qint64>& orders, const LinkRunConnections& cn,
                                const RunProgress& progress, const ClosingStock* closing)
{
    ExplosionResult res;
    // The pending lines of the chosen orders, in the order of the list.
    struct Line {
        qint64 id, prdId;
        double qty;
    };
    QList<Line> pending;
    {
        QHash<qint64, QList<Line>> byOrder;
        auto rs = cn.work->query(QStringLiteral("select TrnDetTmpId, TrnId, PrdId, Qty from TrnDetTmp where TmpId = ? "
                                                "order by TrnDetTmpId"),
                                 {runId});
        while (rs.next())
            byOrder[rs.lng(QStringLiteral("TrnId"))] << Line{rs.lng(QStringLiteral("TrnDetTmpId")), rs.lng(QStringLiteral("PrdId")),
                                                            rs.num(QStringLiteral("Qty"))};
        for (qint64 order : orders)
            pending += byOrder.value(order);
    }
    const QHash<qint64, QString> names = [&] {
        QHash<qint64, QString> all;
        auto rs = cn.mst->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ?"), {o.newId});
        while (rs.next())
            all.insert(rs.lng(QStringLiteral("PrdId")), rs.str(QStringLiteral("PrdName")));
        return all;
    }();

    bom::BillsInForce bills(cn.mst, o.newId);
    bills.LoadAll();   // the explosion asks for many outputs
    Exploder exploder(bills, o.to, names, res.problems);
    QList<Requirement> rows;
    int step = 0;
    for (const Line& l : pending) {
        exploder.explode(l.id, l.prdId, l.qty, rows);
        ++res.lines;
        if (progress)
            progress(++step, int(pending.size()));
    }
    QSet<qint64> components;
    for (const Requirement& r : rows)
        components.insert(r.prdId);
    const auto weight = weightsOf(cn.mst, components);
    const QHash<qint64, double> stock = closing && closing->day == o.to
                                            ? closing->qty
                                            : closingOf(cn.year, o.newId, cn.oldId, o.yearStart, o.to, &components);

    const QList<db::RunTable> tables{{QStringLiteral("TrnDet2"), QStringLiteral("TmpId")}};
    db::deleteRunRows(cn.work, runId, tables);
    db::RunWrite t(cn.work, runId, tables);
    workruns::RunKeys ids(t, cn.work, QStringLiteral("TrnDet2"), QStringLiteral("TrnDet2Id"));
    db::InsertBatch out(cn.work, QStringLiteral("TrnDet2"),
                        {QStringLiteral("TrnDet2Id"), QStringLiteral("TmpId"), QStringLiteral("TrnDetTmpId"), QStringLiteral("PrdId"),
                         QStringLiteral("Qty"), QStringLiteral("Weight"), QStringLiteral("Rate"), QStringLiteral("Stock")});
    for (const Requirement& r : rows)
        out.add({ids.next(), runId, r.lineId, r.prdId, r.qty, weight.value(r.prdId), r.rate, stock.value(r.prdId)});
    out.flush();
    t.commit();
    res.rows = int(rows.size());
    db::refreshRunStatistics(cn.work, {QStringLiteral("TrnDet2")}, res.rows);
    return res;
}

// ================================================================ production

namespace {

// What a production run reads, by place: each document's day and number made
// once for its lines, each product met once (its name and opening are looked
// up once, not for every row).
struct PrdnRead {
    struct Doc {
        QString day;      // as written: the day read, in ISO form
        QString number;   // prefix and number
    };
    struct Line {
        int doc = 0, prd = 0;
        double qty = 0, rate = 0;
    };
    QList<Doc> docs;
    QList<qint64> prdIds;          // by place
    QHash<qint64, int> prdAt;      // product -> place

    int place(qint64 prd)
    {
        auto it = prdAt.constFind(prd);
        if (it == prdAt.cend()) {
            it = prdAt.insert(prd, int(prdIds.size()));
            prdIds << prd;
        }
        return *it;
    }
};

// The issues made for one product: those written by one of its bills (the
// document names the bill), and the automatic issues tied to a document of
// it (a receipt, or the sale whose receipt it is), line by line: an issue
// line is made for the product of the tying document's line of its number.
// The lines of the other issues are left out and added up by product.
struct MadeFor {
    QSet<qint64> bills;                  // the product's bills (BOM1Id)
    QSet<std::pair<qint64, int>> tied;   // (issue SPId, line number) tied to a line of the product
    QHash<qint64, std::pair<int, double>> leftOut;   // by product: lines and quantity

    MadeFor(const PrdnRunConnections& cn, qint64 prdId)
    {
        for (auto rs = cn.mst->query(QStringLiteral("select BOM1Id from BOM1 where NewId = ? and OPPrdId = ?"), {cn.newId, prdId});
             rs.next();)
            bills.insert(rs.value(0).toLongLong());
        for (auto rs = cn.year->query(QStringLiteral("select s.DstId, r.SrNo from SPDet r join System s on s.ScrType = '1' and "
                                                     "s.ScrId = r.SPId where r.PrdId = ? and s.DstType = '1' and "
                                                     "s.DstDocId in (179, 181)"),
                                      {prdId});
             rs.next();)
            tied.insert({rs.value(0).toLongLong(), int(rs.value(1).toLongLong())});
    }
    bool has(qint64 spId, int srNo, qint64 bill) const { return tied.contains({spId, srNo}) || (bill > 0 && bills.contains(bill)); }
};

// The production lines of the kinds within the period, in date and document
// order; `qty` is the SQL of the quantity taken from a line (`h` the header,
// `d` the line). `prds`, when given, keeps the lines of those products alone;
// `madeFor`, when given, only those made for its product.
std::vector<PrdnRead::Line> productionLines(PrdnRead& read, const PrdnRunConnections& cn, const QString& kinds, const QString& qty,
                                            const PrdnOptions& o, const QList<qint64>* prds = nullptr,
                                            MadeFor* madeFor = nullptr)
{
    std::vector<PrdnRead::Line> out;
    if (prds && prds->isEmpty())
        return out;
    QString sql = QStringLiteral("select h.DocDate, h.DocPref, h.DocNo, d.PrdId, %1 as LineQty, d.Rate%3 from SP h "
                                 "join SPDet d on d.SPId = h.SPId where h.DocId in (%2) and h.DocDate >= ? and h.DocDate < ?")
                      .arg(qty, kinds, madeFor ? QStringLiteral(", h.SPId, d.SrNo, h.File1Id") : QString());
    QVariantList p{iso(o.from), iso(o.to.addDays(1))};
    if (o.partyId > 0) {
        sql += QStringLiteral(" and h.Act1Id = ?");
        p << o.partyId;
    }
    if (prds) {
        sql += QStringLiteral(" and d.PrdId in (%1)").arg(QStringList(prds->size(), QStringLiteral("?")).join(QLatin1Char(',')));
        for (qint64 id : *prds)
            p << id;
    }
    sql += QStringLiteral(" order by h.DocDate, h.SPId, d.SPDetId");
    // Typed reads by column: a year's run reads some hundred thousand lines.
    // The lines of one document share its date and number, read as bytes and
    // compared with the line before.
    db::RowReader rs(cn.year, sql, p);
    QByteArray lastDate, lastPref;
    QString day;
    double lastNo = 0;
    int doc = -1;
    qint64 lastPrd = 0;
    int prd = -1;
    while (rs.next()) {
        if (madeFor && !madeFor->has(rs.int64(6), int(rs.int64(7)), rs.int64(8))) {
            auto& [lines, sum] = madeFor->leftOut[rs.int64(3)];
            ++lines;
            sum += rs.real(4);
            continue;
        }
        const QByteArrayView date = rs.utf8(0);
        const bool newDay = doc < 0 || date != QByteArrayView(lastDate);
        if (newDay) {
            lastDate = date.toByteArray();
            day = iso(dayOf(date));
        }
        const QByteArrayView pref = rs.utf8(1);
        const double no = rs.real(2);
        if (newDay || no != lastNo || pref != QByteArrayView(lastPref)) {
            lastPref = pref.toByteArray();
            lastNo = no;
            read.docs << PrdnRead::Doc{day, DocNumber(QString::fromUtf8(pref), no)};
            doc = int(read.docs.size()) - 1;
        }
        const qint64 id = rs.int64(3);
        if (prd < 0 || id != lastPrd) {
            lastPrd = id;
            prd = read.place(id);
        }
        out.push_back({doc, prd, rs.real(4), rs.real(5)});
    }
    return out;
}

// Each product's party opening balance at `o.from`, as GetPrtyOpClStk gives
// it for "Op": from the year's first day the party's opening rows alone,
// later those and the party's receipts less issues before `from`. Up to 500
// products are bound into one statement, which reads their postings through
// the product index; more read the party's postings before `from` once,
// through the dates, grouped by product.
QHash<qint64, double> partyOpenings(const PrdnOptions& o, const PrdnRunConnections& cn, const QSet<qint64>& prds)
{
    QHash<qint64, double> out;
    if (prds.isEmpty())
        return out;
    const bool first = o.from == G.dtFrDt;
    const bool few = prds.size() <= 500;
    QVariantList ids;
    QString marks;
    if (few) {
        QStringList m;
        for (qint64 id : prds) {
            m << QStringLiteral("?");
            ids << id;
        }
        marks = m.join(QLatin1Char(','));
    }
    // " AND column IN (...)" for a few products, else nothing.
    auto in = [&](const QString& column) { return few ? QStringLiteral(" AND ") + column + QStringLiteral(" IN (") + marks + QLatin1Char(')') : QString(); };
    QString sql = QStringLiteral("SELECT PrdId, Qty AS Q FROM OpStkPrty WHERE NewId = ? AND OldId = ? AND ActId = ?") + in(QStringLiteral("PrdId"));
    QVariantList p{first ? G.intNewId : cn.newId, first ? G.intOldId : cn.oldId, o.partyId};
    p += ids;
    if (!first) {
        sql += QStringLiteral(" UNION ALL SELECT SF2.PrdId, (CASE WHEN %1 THEN SF2.Qty ELSE 0 END) - (CASE WHEN %2 THEN SF2.Qty ELSE 0 END) "
                              "FROM %3 WHERE SF1.SF1Id = SF2.SF1Id AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.PartyId = ? "
                              "AND SF1.NewId = ? AND SF1.OldId = ?")
                   .arg(StockKinds::InClause(QStringLiteral("SF1.DocId"), PartyKinds::BalanceReceipts()),
                        StockKinds::InClause(QStringLiteral("SF1.DocId"), PartyKinds::BalanceIssues()),
                        few ? QStringLiteral("SF2 CROSS JOIN SF1") : QStringLiteral("SF1 CROSS JOIN SF2")) +
               in(QStringLiteral("SF2.PrdId"));
        p << G.dtFrDt << o.from << o.partyId << G.intNewId << G.intOldId;
        p += ids;
    }
    auto rs = cn.year->query(QStringLiteral("SELECT PrdId, figsum(Q) FROM (%1) AS t GROUP BY PrdId").arg(sql), p);
    while (rs.next()) {
        const qint64 prd = rs.value(0).toLongLong();
        if (few || prds.contains(prd))
            out.insert(prd, Val(rs.value(1)));
    }
    return out;
}

}  // namespace

PrdnResult FillPrdnRun(const PrdnOptions& o, qint32 runId, const PrdnRunConnections& cn, const RunProgress& progress,
                       const std::function<void(const QString&)>& stage)
{
    PrdnResult res;
    auto say = [&](const QString& s) {
        res.stage = s;
        if (stage)
            stage(s);
    };
    say(QStringLiteral("Processing Reciept"));
    // Each receipt's inputs by the bill in force at From: a second version
    // of a bill replaces the first, it never adds to it.
    bom::BillsInForce bills(cn.mst, cn.newId);
    bills.LoadAll();
    // One product chosen: its receipts, and the issues of the inputs of each
    // of its bills in force on some day of the period.
    QList<qint64> chosen, inputs;
    if (o.prdId > 0) {
        chosen << o.prdId;
        QSet<qint64> seen, billsSeen;
        for (QDate d = o.from; d.isValid() && d <= o.to; d = d.addDays(1)) {
            const bom::Bill* bill = bills.Of(o.prdId, d);
            if (!bill || billsSeen.contains(bill->bom1Id))
                continue;
            billsSeen.insert(bill->bom1Id);
            for (const bom::BillInput& in : bill->inputs)
                if (!seen.contains(in.prdId)) {
                    seen.insert(in.prdId);
                    inputs << in.prdId;
                }
        }
    }
    PrdnRead read;
    db::PageCacheScope yearCache(cn.year, 64);
    // A receipt shows what it put into stock: the accepted Qty3 of a receipt,
    // the line's Qty of a receipt by bill (whose Qty3 is 0).
    const std::vector<PrdnRead::Line> receipts =
        productionLines(read, cn, QStringLiteral("180, 182"), QStringLiteral("case when h.DocId = 182 then d.Qty else d.Qty3 end"), o,
                        o.prdId > 0 ? &chosen : nullptr);
    say(QStringLiteral("Processing Issue"));
    // One product chosen: of its inputs' issues only those made for it.
    std::optional<MadeFor> madeFor;
    if (o.prdId > 0)
        madeFor.emplace(cn, o.prdId);
    const std::vector<PrdnRead::Line> issues = productionLines(read, cn, QStringLiteral("179, 181"), QStringLiteral("d.Qty"), o,
                                                               o.prdId > 0 ? &inputs : nullptr, madeFor ? &*madeFor : nullptr);
    if (madeFor)
        for (qint64 in : std::as_const(inputs))
            if (const auto it = madeFor->leftOut.constFind(in); it != madeFor->leftOut.cend()) {
                read.place(in);   // its name is read with the others
                res.leftOut.append({in, QString(), it->first, it->second});
            }

    // Prdn2: an issue line a row (doc its document), and a row of its own
    // (doc -1) for an input that no issue line carries.
    struct Row2 {
        int doc = -1, prd = 0;
        double qty = 0, rate = 0, bomQty = 0;
        qint64 id1 = 0;   // 0: none
    };
    std::vector<Row2> rows2;
    rows2.reserve(issues.size());
    QList<int> firstRow(read.prdIds.size(), -1);   // by product place: its first Prdn2 row
    int step = 0;
    const int steps = int(issues.size() + receipts.size());
    for (const PrdnRead::Line& l : issues) {
        if (firstRow[l.prd] < 0)
            firstRow[l.prd] = int(rows2.size());
        rows2.push_back({l.doc, l.prd, l.qty, l.rate, 0, 0});
        if (progress)
            progress(++step, steps);
    }
    res.issues = int(rows2.size());
    // The party's openings of the issued products, by place.
    QList<double> opening(read.prdIds.size(), 0.0);
    {
        QSet<qint64> issued;
        for (int prd = 0; prd < firstRow.size(); ++prd)
            if (firstRow[prd] >= 0)
                issued.insert(read.prdIds[prd]);
        const QHash<qint64, double> byId = partyOpenings(o, cn, issued);
        for (auto it = byId.cbegin(); it != byId.cend(); ++it)
            if (const auto at = read.prdAt.constFind(it.key()); at != read.prdAt.cend())
                opening[*at] = it.value();
    }

    say(QStringLiteral("Processing BOM"));
    // The bill in force at From of each product received, asked once: its
    // inputs by place with their quantities.
    struct InForce {
        bool asked = false;
        int zero = -1;     // a bill with an output quantity of 0: its place in `zeroBills`
        double opQty = 0;
        QList<std::pair<int, double>> inputs;
    };
    std::vector<InForce> inForce;
    // Bills with an output quantity of 0, in the order met, with the
    // receipts whose inputs they leave out.
    QList<bom::Bill> zeroBills;
    QHash<qint64, int> leftOut;
    for (size_t r = 0; r < receipts.size(); ++r) {
        const PrdnRead::Line& l = receipts[r];
        if (size_t(l.prd) >= inForce.size())
            inForce.resize(read.prdIds.size());
        InForce& b = inForce[size_t(l.prd)];
        if (!b.asked) {
            b.asked = true;
            if (const bom::Bill* bill = bills.Of(read.prdIds[l.prd], o.from); bill && !bill->inputs.isEmpty()) {
                if (bill->opQty == 0) {
                    b.zero = int(zeroBills.size());
                    zeroBills << *bill;
                    leftOut.insert(bill->bom1Id, 0);
                } else {
                    b.opQty = bill->opQty;
                    for (const bom::BillInput& in : bill->inputs)
                        b.inputs.append({read.place(in.prdId), in.qty});
                }
            }
            if (firstRow.size() < read.prdIds.size())
                firstRow.resize(read.prdIds.size(), -1);
        }
        if (b.zero >= 0) {
            ++leftOut[zeroBills[b.zero].bom1Id];
        } else {
            const qint64 id1 = qint64(r) + 1;
            for (const auto& [input, qty] : std::as_const(b.inputs)) {
                int& at = firstRow[input];
                if (at < 0) {
                    at = int(rows2.size());
                    rows2.push_back({-1, input, 0, 0, 0, 0});
                    ++res.inputs;
                }
                rows2[size_t(at)].bomQty += l.qty * qty / b.opQty;
                rows2[size_t(at)].id1 = id1;
            }
        }
        if (progress)
            progress(++step, steps);
    }

    // Names by place, the products' table read once.
    QList<QString> names(read.prdIds.size());
    {
        db::RowReader rs(cn.mst, QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ?"), {cn.newId});
        while (rs.next())
            if (const auto at = read.prdAt.constFind(rs.int64(0)); at != read.prdAt.cend())
                names[*at] = rs.text(1);
    }
    for (PrdnResult::LeftOut& l : res.leftOut)
        l.name = names[read.prdAt.value(l.prdId)];
    for (const bom::Bill& bill : std::as_const(zeroBills)) {
        const int n = leftOut.value(bill.bom1Id);
        const int at = read.prdAt.value(bill.outputId, -1);
        res.problems << zeroOutputText(bill, {{bill.outputId, at >= 0 ? names[at] : QString()}},
                                       n == 1 ? QStringLiteral("the inputs of its receipt")
                                              : QStringLiteral("the inputs of its %1 receipts").arg(n));
    }

    // The rows go in at the end of both tables and of their run indexes:
    // SQLite's own page cache serves, and the process keeps its memory for
    // the year's pages above (and for a removal beside the run).
    const QString fromDay = iso(o.from), none = QStringLiteral(" ");
    db::RunWrite t(cn.work, runId, {{QStringLiteral("Prdn1"), QStringLiteral("ReportId")}, {QStringLiteral("Prdn2"), QStringLiteral("ReportId")}});
    workruns::RunKeys key1(t, cn.work, QStringLiteral("Prdn1"), QStringLiteral("Prdn1Id"));
    workruns::RunKeys key2(t, cn.work, QStringLiteral("Prdn2"), QStringLiteral("Prdn2Id"));
    {
        db::RowWriter out1(cn.work, QStringLiteral("Prdn1"),
                           {QStringLiteral("Prdn1Id"), QStringLiteral("ReportId"), QStringLiteral("DocDate"), QStringLiteral("DocNo"),
                            QStringLiteral("PrdId"), QStringLiteral("PrdName"), QStringLiteral("Qty"), QStringLiteral("Rate"),
                            QStringLiteral("Id1")});
        for (size_t r = 0; r < receipts.size(); ++r) {
            const PrdnRead::Line& l = receipts[r];
            const PrdnRead::Doc& d = read.docs[l.doc];
            out1.add(key1.next()).add(runId).add(d.day).add(d.number).add(read.prdIds[l.prd]).add(names[l.prd]).add(l.qty).add(l.rate);
            out1.add(qint64(r) + 1);
            out1.endRow();
        }
        out1.flush();
    }
    {
        db::RowWriter out2(cn.work, QStringLiteral("Prdn2"),
                           {QStringLiteral("Prdn2Id"), QStringLiteral("ReportId"), QStringLiteral("DocDate"), QStringLiteral("DocNo"),
                            QStringLiteral("PrdId"), QStringLiteral("PrdName"), QStringLiteral("OpStk"), QStringLiteral("RctQty"),
                            QStringLiteral("Qty"), QStringLiteral("Rate"), QStringLiteral("BOMQty"), QStringLiteral("Id1")});
        for (const Row2& r : rows2) {
            // The opening stands on issue rows; an input's own row has none.
            const double op = r.doc >= 0 ? opening[r.prd] : 0.0;
            out2.add(key2.next()).add(runId);
            if (r.doc >= 0)
                out2.add(read.docs[r.doc].day).add(read.docs[r.doc].number);
            else
                out2.add(fromDay).add(none);
            out2.add(read.prdIds[r.prd]).add(names[r.prd]).add(op).add(op).add(r.qty).add(r.rate).add(r.bomQty);
            if (r.id1 > 0)
                out2.add(r.id1);
            else
                out2.addNull();
            out2.endRow();
        }
        out2.flush();
    }
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("Prdn1"), QStringLiteral("Prdn2")}, qint64(receipts.size() + rows2.size()));
    res.receipts = int(receipts.size());
    res.stage.clear();
    return res;
}

QString PrdnLeftOutText(const PrdnResult& r)
{
    const QLocale figures(QLocale::English, QLocale::UnitedStates);
    QStringList parts;
    for (const PrdnResult::LeftOut& l : r.leftOut)
        parts << QStringLiteral("%1 %2 in %3 %4")
                     .arg(l.name, figures.toString(l.qty, 'f', 3))
                     .arg(l.lines)
                     .arg(l.lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    return QStringLiteral("Left out as issued for other products or for no product: ") +
           (parts.isEmpty() ? QStringLiteral("none.") : parts.join(QStringLiteral("; ")) + QLatin1Char('.'));
}

// ========================================================== production variance

int FillPrdVarRun(const PrdVarOptions& o, qint32 runId, const PrdnRunConnections& cn, const RunProgress& progress,
                  QStringList* problems)
{
    QString sql = QStringLiteral("select h.DocId, h.DocDate, h.File1Id, d.PrdId, d.Qty, d.Qty1, d.Qty2, d.SPDetExt from SP h "
                                 "join SPDet d on d.SPId = h.SPId where h.DocId in (180, 182, 181, 179)");
    QVariantList p;
    if (o.byBatch) {
        sql += QStringLiteral(" and upper(trim(d.SPDetExt)) = ?");
        p << o.batch.trimmed().toUpper();
    } else {
        // Whole calendar months.
        sql += QStringLiteral(" and h.DocDate >= ? and h.DocDate < ?");
        p << iso(QDate(o.from.year(), o.from.month(), 1)) << iso(QDate(o.to.year(), o.to.month(), 1).addMonths(1));
    }
    sql += QStringLiteral(" order by d.SPDetExt, h.DocDate, d.SPDetId");
    struct Line {
        int docId;
        QString date, batch;
        qint64 bom1Id, prdId;
        double qty, qty1, qty2;
    };
    QList<Line> lines;
    QSet<qint64> billIds;
    {
        auto rs = cn.year->query(sql, p);
        while (rs.next()) {
            const qint64 bom1Id = qint64(std::llround(rs.num(QStringLiteral("File1Id"))));
            lines << Line{int(rs.lng(QStringLiteral("DocId"))), iso(dayOf(rs.value(QStringLiteral("DocDate")))),
                          rs.str(QStringLiteral("SPDetExt")), bom1Id, rs.lng(QStringLiteral("PrdId")), rs.num(QStringLiteral("Qty")),
                          rs.num(QStringLiteral("Qty1")), rs.num(QStringLiteral("Qty2"))};
            if (bom1Id > 0)
                billIds.insert(bom1Id);
        }
    }
    if (lines.isEmpty())
        return 0;
    // The lines of the bills the documents name, in line order, one line per input.
    struct BillLine {
        qint64 opPrdId, ipPrdId;
        double ipQty, opQty;
    };
    QHash<qint64, QList<BillLine>> billLines;
    QHash<qint64, bom::Bill> zeroBills;   // bills with an output quantity of 0: their issue lines are left out
    {
        const QList<qint64> ids(billIds.cbegin(), billIds.cend());
        for (int i = 0; i < ids.size(); i += 500) {
            QStringList marks;
            QVariantList bp;
            for (int k = i; k < std::min<qsizetype>(ids.size(), i + 500); ++k) {
                marks << QStringLiteral("?");
                bp << ids.at(k);
            }
            auto rs = cn.mst->query(QStringLiteral("select b.BOM1Id, b.OPPrdId, b.OpQty, l.IPPrdId, l.IPQty, b.DocPref, b.DocNo from BOM1 b "
                                                   "join BOM2 l on l.BOM1Id = b.BOM1Id where b.BOM1Id in (%1) "
                                                   "order by b.BOM1Id, l.SrNo, l.BOM2Id")
                                        .arg(marks.join(QLatin1Char(','))),
                                    bp);
            while (rs.next()) {
                const qint64 id = rs.lng(QStringLiteral("BOM1Id"));
                const qint64 input = rs.lng(QStringLiteral("IPPrdId"));
                // An input written on several lines of the bill counts with
                // the sum of its lines, as in every other report.
                QList<BillLine>& bill = billLines[id];
                const auto same = std::find_if(bill.begin(), bill.end(), [input](const BillLine& b) { return b.ipPrdId == input; });
                if (same != bill.end())
                    same->ipQty += rs.num(QStringLiteral("IPQty"));
                else
                    bill << BillLine{rs.lng(QStringLiteral("OPPrdId")), input, rs.num(QStringLiteral("IPQty")),
                                     rs.num(QStringLiteral("OpQty"))};
                if (rs.num(QStringLiteral("OpQty")) == 0 && !zeroBills.contains(id)) {
                    bom::Bill b;
                    b.bom1Id = id;
                    b.outputId = rs.lng(QStringLiteral("OPPrdId"));
                    b.docPref = rs.str(QStringLiteral("DocPref"));
                    b.docNo = rs.num(QStringLiteral("DocNo"));
                    zeroBills.insert(id, b);
                }
            }
        }
    }
    QHash<qint64, QString> outputNames;
    for (const bom::Bill& b : std::as_const(zeroBills)) {
        auto rs = cn.mst->query(QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {b.outputId});
        outputNames.insert(b.outputId, rs.next() ? rs.str(QStringLiteral("PrdName")) : QString());
    }
    QSet<qint64> named;

    db::RunWrite t(cn.work, runId, {{QStringLiteral("TmpPrdVar"), QStringLiteral("TmpId")}});
    workruns::RunKeys key(t, cn.work, QStringLiteral("TmpPrdVar"), QStringLiteral("TmpPrdVarId"));
    db::InsertBatch out(cn.work, QStringLiteral("TmpPrdVar"),
                        {QStringLiteral("TmpPrdVarId"), QStringLiteral("TmpId"), QStringLiteral("Type"), QStringLiteral("DocDate"),
                         QStringLiteral("BatchNo"), QStringLiteral("OPPrdId"), QStringLiteral("QtyPrd"), QStringLiteral("QtyRej"),
                         QStringLiteral("NetQty"), QStringLiteral("RejPer"), QStringLiteral("IPPrdId"), QStringLiteral("QtyCon"),
                         QStringLiteral("QtyBom"), QStringLiteral("Variance")});
    int written = 0, step = 0;
    const auto nonZero = [](double v) { return v == 0 ? 1.0 : v; };
    for (const Line& l : lines) {
        if (progress)
            progress(++step, int(lines.size()));
        const QList<BillLine> bill = billLines.value(l.bom1Id);
        const bool receipt = l.docId == 180 || l.docId == 182;
        const auto match = std::find_if(bill.cbegin(), bill.cend(), [&](const BillLine& b) {
            return receipt ? b.opPrdId == l.prdId : b.ipPrdId == l.prdId;
        });
        if (match == bill.cend() || (receipt ? match->opPrdId : match->ipPrdId) == 0)
            continue;
        if (receipt) {
            out.add({key.next(), runId, 1, l.date, l.batch, match->opPrdId, l.qty1, l.qty2, l.qty1 - l.qty2, 100.0 * l.qty2 / nonZero(l.qty1),
                     0, 0, 0, 0});
        } else if (match->opQty == 0) {
            // The bill defines no consumption: the line is left out and the bill named once.
            if (problems && !named.contains(l.bom1Id)) {
                named.insert(l.bom1Id);
                *problems << zeroOutputText(zeroBills.value(l.bom1Id), outputNames, QStringLiteral("the issue lines under it"));
            }
            continue;
        } else {
            const double bom = nonZero(l.qty1) * match->ipQty / match->opQty;
            out.add({key.next(), runId, 2, l.date, l.batch, 0, 0, 0, 0, 0, match->ipPrdId, l.qty, bom, bom - l.qty});
        }
        ++written;
    }
    out.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("TmpPrdVar")}, written);
    return written;
}

// ================================================================ consumption

int FillConsRun(const ConsOptions& o, qint32 runId, const PrdnRunConnections& cn, const RunProgress& progress)
{
    QString sql = QStringLiteral("select h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty from SP h join SPDet d on d.SPId = h.SPId "
                                 "where h.NewId = ? and h.OldId = ? and h.DocId in (179, 130) and h.DocDate >= ? and h.DocDate < ?");
    QVariantList p{cn.newId, cn.oldId, iso(o.from), iso(o.to.addDays(1))};
    if (o.prdId > 0) {
        sql += QStringLiteral(" and d.PrdId = ?");
        p << o.prdId;
    }
    sql += QStringLiteral(" order by h.DocDate, h.SPId, d.SPDetId");

    // A line keeps its document's day and number by place (the lines of a
    // document, and of a day, share them) and its product by place too, so
    // that the rates are found without a look-up by key a line.
    struct Day {
        qint64 jd;      // QDate's order: an invalid day first
        QString text;   // as written: the day read, in ISO form
    };
    struct Line {
        int day, doc, prd;
        double qty;
    };
    std::vector<Day> days;
    QStringList numbers;
    std::vector<qint64> prdIds;             // by place
    QHash<qint64, int> prdAt;               // product -> place
    std::vector<Line> lines;
    {
        // Typed reads by column: the run reads every consumption line of the period.
        db::RowReader rs(cn.year, sql, p);
        QByteArray lastDate, lastPref;
        double lastNo = 0;
        qint64 lastPrd = 0;
        int prd = -1;
        while (rs.next()) {
            const QByteArrayView date = rs.utf8(0);
            if (days.empty() || date != QByteArrayView(lastDate)) {
                lastDate = date.toByteArray();
                const QDate d = dayOf(date);
                days.push_back({d.toJulianDay(), iso(d)});
            }
            const QByteArrayView pref = rs.utf8(1);
            const double no = rs.real(2);
            if (numbers.isEmpty() || no != lastNo || pref != QByteArrayView(lastPref)) {
                lastPref = pref.toByteArray();
                lastNo = no;
                numbers << DocNumber(QString::fromUtf8(pref), no);
            }
            const qint64 id = rs.int64(3);
            if (prd < 0 || id != lastPrd) {
                lastPrd = id;
                auto it = prdAt.constFind(id);
                if (it == prdAt.cend()) {
                    it = prdAt.insert(id, int(prdIds.size()));
                    prdIds.push_back(id);
                }
                prd = *it;
            }
            lines.push_back({int(days.size()) - 1, int(numbers.size()) - 1, prd, rs.real(4)});
        }
    }
    if (lines.empty())
        return 0;
    // Each product's daily rates up to the last day, in date order; of two
    // rows of one day the later one counts. All in one list, a product's
    // rows together.
    std::vector<std::pair<qint64, double>> rateList;       // day (as Day::jd) and rate
    std::vector<std::pair<int, int>> ratesOf(prdIds.size(), {0, 0});   // by place: first and count
    {
        const QString upTo = iso(o.to.addDays(1));
        for (size_t i = 0; i < prdIds.size(); i += 500) {
            QStringList marks;
            QVariantList rp{cn.newId, upTo};
            for (size_t k = i; k < std::min(prdIds.size(), i + 500); ++k) {
                marks << QStringLiteral("?");
                rp << prdIds[k];
            }
            db::RowReader rs(cn.year,
                             QStringLiteral("select PrdId, WTDate, WTRate from WTRate where NewId = ? and WTDate < ? "
                                            "and PrdId in (%1) order by PrdId, WTDate, WTRId")
                                 .arg(marks.join(QLatin1Char(','))),
                             rp);
            // The rows come by product: one look-up per product.
            qint64 current = 0;
            std::pair<int, int>* list = nullptr;
            while (rs.next()) {
                const qint64 prd = rs.int64(0);
                if (!list || prd != current) {
                    current = prd;
                    list = &ratesOf[size_t(prdAt.value(prd))];
                    list->first = int(rateList.size());
                }
                rateList.emplace_back(dayOf(rs.utf8(1)).toJulianDay(), rs.real(2));
                ++list->second;
            }
        }
    }
    auto rateOn = [&](const Line& l) {
        const auto* first = rateList.data() + ratesOf[size_t(l.prd)].first;
        const auto* last = first + ratesOf[size_t(l.prd)].second;
        const qint64 day = days[size_t(l.day)].jd;
        const auto* it = std::upper_bound(first, last, day, [](qint64 d, const std::pair<qint64, double>& r) { return d < r.first; });
        return it == first ? 0.0 : std::prev(it)->second;
    };

    db::PageCacheScope cache(cn.work, 64);
    db::RunWrite t(cn.work, runId, {{QStringLiteral("Cons"), QStringLiteral("ConsId")}});
    workruns::RunKeys key(t, cn.work, QStringLiteral("Cons"), QStringLiteral("ConsRowId"));
    {
        db::RowWriter out(cn.work, QStringLiteral("Cons"),
                          {QStringLiteral("ConsRowId"), QStringLiteral("ConsId"), QStringLiteral("Date"), QStringLiteral("number"),
                           QStringLiteral("PrdId"), QStringLiteral("Qty"), QStringLiteral("Rate")});
        int step = 0;
        for (const Line& l : lines) {
            out.add(key.next()).add(runId).add(days[size_t(l.day)].text).add(numbers.at(l.doc)).add(prdIds[size_t(l.prd)]).add(l.qty);
            out.add(rateOn(l));
            out.endRow();
            if (progress)
                progress(++step, int(lines.size()));
        }
        out.flush();
    }
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("Cons")}, lines.size());
    return int(lines.size());
}
