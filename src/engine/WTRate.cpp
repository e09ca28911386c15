/*
 * Keeps a daily rate per product in WTRate and works out a moving average through the work table
 * WTRateTmp. The daily rate has two paths that share NextDayRate: UpdWTRateIn changes one stored
 * day as a document is saved, while ReadRateSources, ReplayDailyRates and WriteDailyRows, in that
 * order, read a range of products, recompute their days in memory and store them. UpdateDailyRates
 * turns a document's old and new lines into net changes for the first path. GetWTAvgRate stands
 * apart: it collects movements under a run id, replays them by date and remembers that id so the
 * next call can clear its rows.
 */
#include "engine/WTRate.h"

#include <QMap>

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "engine/Rates.h"
#include "platform/db/FastRows.h"
#include "platform/db/FigureSum.h"
#include "engine/Stock.h"
#include "platform/ui/MsgBox.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace {

// The id of the last moving-average run that was committed, 0 before the first. It is shared by
// the whole process: GetWTAvgRate deletes the rows under it at its next call, so they can be read
// until then.
qint64 s_lastRunId = 0;

void reportUpdateError(const std::exception& e)
{
    LibNotice(QStringLiteral("(Updating rates) "), e, ui::vbInformation, QStringLiteral("Informative message"));
}

// Direction and written type of an order line under the chosen order types:
// the first type character of the list that has a rule for the line's kind.
bool orderRule(int orderKind, const QString& typeList, QString& inOut, QString& erpType)
{
    // The list is the chosen types joined by commas, and a comma matches no rule. Its order
    // decides: with "3,2" an order of kind 2 is written as type 3, while kind 5, which has no rule
    // under 3, falls through to type 2.
    for (const QChar c : typeList) {
        if (c == QLatin1Char('2') && (orderKind == 1 || orderKind == 5 || orderKind == 2)) {
            inOut = orderKind == 1 ? QStringLiteral("Out") : QStringLiteral("IN");
            erpType = QStringLiteral("2");
            return true;
        }
        if (c == QLatin1Char('3') && (orderKind == 1 || orderKind == 2)) {
            inOut = orderKind == 1 ? QStringLiteral("Out") : QStringLiteral("IN");
            erpType = QStringLiteral("3");
            return true;
        }
        if (c == QLatin1Char('4') && orderKind == 195) {
            inOut = QStringLiteral("IN");
            erpType = QStringLiteral("4");
            return true;
        }
    }
    return false;
}

QString inList(const QList<int>& kinds, QVariantList& params)
{
    // Adds one question mark per kind and appends the kinds to params, so it has to be called
    // before the values that stand later in the statement are added. An empty list gives an empty
    // text, which is why the callers check for kinds first.
    QStringList marks;
    for (int k : kinds) {
        marks << QStringLiteral("?");
        params << k;
    }
    return marks.join(QLatin1Char(','));
}

}  // namespace

// ------------------------------------------------------------ daily rate

DayRate NextDayRate(const DayRate& day, int mode, double qty, const DayRateInputs& in)
{
    // Works on a copy and touches no database, so the stored update and the replay in memory
    // follow the same rules. Modes 1 and 2 book a receipt and an issue; modes 3 and 4 take a
    // quantity back and leave the rate as it stands.
    DayRate out = day;
    switch (mode) {
    case 1: {
        // The stock before the day at the previous rate, and every receipt
        // of the day at the newest order's landed rate.
        const double oq = in.openQty, rq = in.dayReceipts;
        out.balQty = db::FigureTotal({out.balQty, qty});
        // The rate comes from the day's totals, not from qty, which only moves the balance. With
        // 100 in stock at 10 and 50 received at an order rate of 13 it is (1000 + 650) / 150 = 11.
        // When stock and receipts add up to 0 there is nothing to divide by and the rate becomes
        // 0.
        out.rate = (oq + rq) != 0 ? (oq * in.prevRate + rq * in.orderRate) / (oq + rq) : 0.0;
        break;
    }
    case 2:
        // An issue does not change the value of a unit, so the day takes over the rate of the day
        // before it.
        out.rate = in.prevRate;
        out.balQty = db::FigureTotal({out.balQty, -qty});
        break;
    case 3:
        out.balQty = db::FigureTotal({out.balQty, -qty});
        break;
    case 4:
        out.balQty = db::FigureTotal({out.balQty, qty});
        break;
    default:
        break;
    }
    return out;
}

namespace {

// A receipt's inputs of the day beside the previous rate: the stock before
// the day, the day's receipts (the calling document's included: it is saved
// already) and the newest order's landed rate.
void readReceiptInputs(const db::ConnPtr& cn, const QDate& date, qint64 prdId, DayRateInputs& in)
{
    try {
        in.openQty = OpeningStockOrThrow(date, prdId, cn);
    } catch (const db::DbError& e) {
        // Keep the kind (a lost session stays one) but not the statement text.
        throw db::DbError(e.kind(), e.number(), QStringLiteral("The stock of the product before the day could not be read."));
    }
    // The same date as start and end limits the sum to this one day.
    in.dayReceipts = GetStkQtyByKind(date, date, prdId, cn, QStringLiteral("REC"), G.intNewId, G.intOldId);
    in.orderRate = GetLastPORate(prdId, date);
}

}  // namespace

RateOrdersRead RateOrdersStatement(const db::ConnPtr& cn, int newId, int oldId, qint64 firstPrd, qint64 lastPrd)
{
    // The order lines of the range by SPOrdDet's product index, each order
    // by its key, so that the read costs the range's lines whatever the year
    // holds. SQLite plans the join so; a server hashed the year's orders for
    // every group (a sequential scan of SPOrd), and is told by a lateral
    // sub-query that it cannot pull up.
    static const QString serverOrders = QStringLiteral(
        "select SPOrdDet.PrdId, O.SPOrdId, O.DocDate, SPOrdDet.Rate, SPOrdDet.EDRate, "
        "O.ETRate, O.PackChrgRate, O.LessOthRate, O.STaxRate "
        "from SPOrdDet cross join lateral (select SPOrd.SPOrdId, SPOrd.DocDate, SPOrd.ETRate, SPOrd.PackChrgRate, "
        "SPOrd.LessOthRate, SPOrd.STaxRate from SPOrd where SPOrd.SPOrdId = SPOrdDet.SPOrdId "
        "and SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrd.DocId in (2, 5) and SPOrd.DocDate is not null offset 0) as O "
        "where SPOrdDet.PrdId >= ? and SPOrdDet.PrdId <= ? "
        "order by SPOrdDet.PrdId, O.DocDate, O.SPOrdId, SPOrdDet.SPOrdDetId");
    // Both statements return the same nine columns in the same order, because ReadRateSources
    // reads them by position. Their question marks differ in order: here company and year come
    // first, since the sub-query stands before the product range in the text.
    if (!cn->crossJoinFixesOrder())
        return {serverOrders, {newId, oldId, firstPrd, lastPrd}};
    return JoinedRateOrders(newId, oldId, firstPrd, lastPrd);
}

RateOrdersRead JoinedRateOrders(int newId, int oldId, qint64 firstPrd, qint64 lastPrd)
{
    // The sort is part of the contract: it puts the lines of one product in one order next to each
    // other, the first line first, and the orders of a product in date order. ReadRateSources and
    // ReplayDailyRates both rely on it.
    static const QString joined = QStringLiteral(
        "select SPOrdDet.PrdId, SPOrd.SPOrdId, SPOrd.DocDate, SPOrdDet.Rate, SPOrdDet.EDRate, "
        "SPOrd.ETRate, SPOrd.PackChrgRate, SPOrd.LessOthRate, SPOrd.STaxRate "
        "from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
        "where SPOrdDet.PrdId >= ? and SPOrdDet.PrdId <= ? and SPOrd.NewId = ? and SPOrd.OldId = ? "
        "and SPOrd.DocId in (2, 5) and SPOrd.DocDate is not null "
        "order by SPOrdDet.PrdId, SPOrd.DocDate, SPOrd.SPOrdId, SPOrdDet.SPOrdDetId");
    return {joined, {firstPrd, lastPrd, newId, oldId}};
}

QHash<qint64, RateSources> ReadRateSources(const db::ConnPtr& cn, int newId, int oldId, qint64 firstPrd, qint64 lastPrd)
{
    // A product gets an entry only through an opening row or an order; one with neither is missing
    // from the answer.
    QHash<qint64, RateSources> out;
    {
        // The opening stock as the balance sums it, the rate of the first row.
        QHash<qint64, db::FigureSum> opening;
        db::RowReader rs(cn,
                         QStringLiteral("select PrdId, Qty, Rate from OpStk where PrdId >= ? and PrdId <= ? and NewId = ? and OldId = ? "
                                        "order by PrdId, OpStkId"),
                         {firstPrd, lastPrd, newId, oldId});
        while (rs.next()) {
            const qint64 prd = rs.int64(0);
            auto it = opening.find(prd);
            if (it == opening.end()) {
                it = opening.insert(prd, {});
                // Set only when the product is first met. The rows come by OpStkId, so the lowest
                // one gives the rate, while the quantities of all rows are summed.
                out[prd].openingRate = rs.real(2);
            }
            // A null quantity is left out of the sum, but its row can still have given the opening
            // rate.
            if (!rs.isNull(1))
                it->add(rs.real(1));
        }
        for (auto it = opening.cbegin(); it != opening.cend(); ++it)
            out[it.key()].openingQty = it->value();
    }
    // The orders of kinds 2 and 5 (GetLastPORate's), each with the landed
    // rate of the product's first line in it.
    const RateOrdersRead orders = RateOrdersStatement(cn, newId, oldId, firstPrd, lastPrd);
    db::RowReader rs(cn, orders.sql, orders.values);
    qint64 seenPrd = 0, seenOrder = 0;
    bool any = false;
    while (rs.next()) {
        const qint64 prd = rs.int64(0), order = rs.int64(1);
        // Equal neighbours are enough to find repeated lines, because the statement sorts by
        // product, date and order. The flag keeps the starting zeros from being taken for a line
        // already seen.
        if (any && prd == seenPrd && order == seenOrder)
            continue;   // a later line of the product in the same order
        any = true;
        seenPrd = prd;
        seenOrder = order;
        out[prd].orders.append({db::fromIsoDate(rs.text(2)),
                                LandedRateByPercent(rs.real(3), rs.real(4), rs.real(5), rs.real(6), rs.real(7), rs.real(8))});
    }
    return out;
}

QList<DailyRow> ReplayDailyRates(const RateSources& src, const QList<RateLine>& lines, const QDate& yearStart)
{
    // Built once, at the first call, and kept as a set because it is asked for each line.
    static const QSet<int> receiptKinds = [] {
        const KindList& k = StockKinds::MovementClass(QStringLiteral("REC"));
        return QSet<int>(k.begin(), k.end());
    }();
    QList<DailyRow> rows;
    db::FigureSum stock;   // the stock before the day of the line at hand
    stock.add(src.openingQty);
    qsizetype order = -1;  // the newest order not after that day
    // Each round handles one day, in three steps: sum the day's receipts, move on to the newest
    // order, then replay the lines. The lines must come sorted by date, because a day is a run of
    // neighbours with the same date; a date that came back later would start a second row.
    for (qsizetype first = 0; first < lines.size();) {
        const QDate day = lines.at(first).date;
        qsizetype end = first;
        db::FigureSum receipts;
        // The receipts of the whole day are needed before its first line is priced, so this loop
        // runs ahead of the replay. It also finds where the day ends.
        while (end < lines.size() && lines.at(end).date == day) {
            if (receiptKinds.contains(lines.at(end).kind))
                receipts.add(lines.at(end).qty);
            ++end;
        }
        // The index only moves forward, since days and orders both rise by date. An order dated on
        // the day itself counts, and of several on that date the last one wins.
        while (order + 1 < src.orders.size() && src.orders.at(order + 1).first <= day)
            ++order;
        DayRateInputs in;
        // The previous rate of a day is that of the product's latest day
        // before it, its opening-stock rate before the first.
        in.prevRate = rows.isEmpty() ? src.openingRate : rows.last().rate;
        // Copied before the day's lines are replayed. The loop below adds those lines to stock,
        // but the rate formula must see the stock as it was before the day.
        in.openQty = stock.value();
        in.dayReceipts = receipts.value();
        in.orderRate = order >= 0 ? src.orders.at(order).second : 0.0;
        bool started = false;
        for (qsizetype i = first; i < end; ++i) {
            const RateLine& l = lines.at(i);
            // Lines of other modes make no row and change no rate, though they can still move the
            // stock below. A day with only such lines leaves no daily row.
            if (l.mode == 1 || l.mode == 2) {
                if (!started) {
                    rows.append({day, 0, 0});
                    started = true;
                }
                DailyRow& row = rows.last();
                // Take an opening of 100 at 10 and a first day with a counted receipt of 50 at an
                // order rate of 13: its row becomes balance 50, rate 11. An issue of 30 on the
                // next day starts from rate 11 and a stock of 150, and gives balance -30, rate 11.
                // The balance is thus the day's net movement, not the stock.
                const DayRate next = NextDayRate({row.balQty, row.rate}, l.mode, l.qty, in);
                row.balQty = next.balQty;
                row.rate = next.rate;
            }
            // Only movements dated in the year change the running stock, because the opening
            // quantity already stands for what came before it.
            if (day.isValid() && day >= yearStart) {
                const int sign = StockKinds::BalanceDirection(l.kind);
                if (sign > 0)
                    stock.add(l.qty);
                else if (sign < 0)
                    stock.subtract(l.qty);
            }
        }
        first = end;
    }
    return rows;
}

// Inserts only: rows already stored for the same product and day are left as they are. It opens no
// transaction of its own, so whether the rows stand or fall together with other work is up to the
// caller.
void WriteDailyRows(const db::ConnPtr& cn, const QList<std::pair<qint64, QList<DailyRow>>>& products)
{
    qint64 count = 0;
    for (const auto& p : products)
        count += p.second.size();
    if (count == 0)
        return;
    auto rs = cn->query(QStringLiteral("select coalesce(max(WTRId), 0) from WTRate"));
    rs.next();
    // The highest key in use; the rows get the numbers that follow it. With 40 stored and 3 rows
    // to write they become 41, 42 and 43.
    qint64 key = rs.value(0).toLongLong();
    rs = db::Recordset();
    // Checks the last key of the whole set before anything is written. The keys rise one by one,
    // so if the last one fits, the ones before it fit too.
    RequireKey(double(key + count), QStringLiteral("WTRate"));
    // A server takes a batch in one COPY: a group's rows in one or two.
    db::RowWriter w(cn, QStringLiteral("WTRate"),
                    {QStringLiteral("WTRId"), QStringLiteral("NewId"), QStringLiteral("WTDate"), QStringLiteral("PrdId"),
                     QStringLiteral("BalQty"), QStringLiteral("WTRate")},
                    10000);
    for (const auto& [prdId, rows] : products)
        for (const DailyRow& r : rows) {
            // The values go in by position and must follow the column list given to the writer.
            w.add(++key).add(qint64(G.intNewId)).add(db::toIsoDate(r.date)).add(prdId).add(r.balQty).add(r.rate);
            w.endRow();
        }
    w.flush();
}

// Changes the stored row of one product and day in four steps: find it or create it, read the
// inputs the mode needs, apply NextDayRate, write the result back. Errors are thrown, not shown,
// so a caller that is saving a document can undo its own work as well.
void UpdWTRateIn(const db::ConnPtr& cn, const QDate& docDate, qint64 prdId, int mode, double qty)
{
    if (mode < 1 || mode > 4)
        return;
    db::Transaction tr(cn);

    qint64 wtrId = 0;
    double balQty = 0, rate = 0;
    {
        auto rs = cn->query(QStringLiteral("select WTRId, BalQty, WTRate from WTRate "
                                           "where NewId = ? and PrdId = ? and WTDate = ? order by WTRId limit 1"),
                            {G.intNewId, prdId, docDate});
        if (rs.next()) {
            wtrId = rs.lng(QStringLiteral("WTRId"));
            balQty = rs.num(QStringLiteral("BalQty"));
            rate = rs.num(QStringLiteral("WTRate"));
        }
    }
    // Modes 3 and 4 take back something booked earlier. Without a row for the day there is nothing
    // to take back, and creating one would leave a day with no movement behind it.
    if (wtrId == 0 && (mode == 3 || mode == 4)) {
        tr.rollback();
        return;
    }
    if (wtrId == 0) {
        // Read on the connection, not through GetNextId: a failure must reach
        // the caller, whose transaction may be open.
        auto rs = cn->query(QStringLiteral("select coalesce(max(WTRId), 0) + 1 from WTRate"));
        rs.next();
        wtrId = RequireKey(double(rs.value(0).toLongLong()), QStringLiteral("WTRate"));
        rs = db::Recordset();
        // The row starts with balance 0 and rate 0, matching balQty and rate above, so the update
        // at the end is the same for a new day and a stored one.
        cn->exec(QStringLiteral("insert into WTRate (WTRId, NewId, WTDate, PrdId, BalQty, WTRate) values (?,?,?,?,0,0)"),
                 {wtrId, G.intNewId, docDate, prdId});
    }

    DayRateInputs in;
    // Only a receipt or an issue sets a rate and needs these reads. The previous rate is that of
    // the latest earlier day on file, however long ago; with no earlier day it is the product's
    // opening rate.
    if (mode == 1 || mode == 2) {
        auto rs = cn->query(QStringLiteral("select WTRate from WTRate where NewId = ? and PrdId = ? and WTDate < ? "
                                           "order by WTDate desc, WTRId desc limit 1"),
                            {G.intNewId, prdId, docDate});
        if (rs.next())
            in.prevRate = rs.num(QStringLiteral("WTRate"));
        else
            in.prevRate = GetOpStkRate(prdId);
        rs = db::Recordset();
        // An issue uses the previous rate alone, so the reads of stock, receipts and orders are
        // made for receipts only.
        if (mode == 1)
            readReceiptInputs(cn, docDate, prdId, in);
    }
    const DayRate day = NextDayRate({balQty, rate}, mode, qty, in);
    cn->exec(QStringLiteral("update WTRate set BalQty = ?, WTRate = ? where WTRId = ?"), {day.balQty, day.rate, wtrId});
    tr.commit();
}

// The variant for callers that do not handle errors: it uses the global year connection, shows a
// failure as a notice and returns normally. The caller cannot tell from it whether the rate was
// updated. The last argument is ignored.
void UpdWTRate(const QDate& docDate, qint64 prdId, int mode, double qty, qint64)
{
    try {
        UpdWTRateIn(RequireConn(G.cnYear), docDate, prdId, mode, qty);
    } catch (const std::exception& e) {
        // The transaction has been rolled back: nothing of a failed update stays.
        reportUpdateError(e);
    }
}

void UpdateDailyRates(const db::ConnPtr& cn, bool receipt, const QList<RateMove>& before, const QList<RateMove>& after)
{
    // The change per day and product; the order of first appearance is kept.
    QList<std::pair<QDate, qint64>> keys;
    QMap<std::pair<QDate, qint64>, double> delta;
    // Nets the lines per day and product. A line changed from 10 to 12 on the same day gives one
    // change of +2; a document moved to another day gives +10 on the new day and -10 on the old
    // one.
    auto add = [&](const RateMove& m, double sign) {
        // Lines without a product have no daily rate to keep.
        if (m.prdId <= 0)
            return;
        const auto key = std::make_pair(m.date, m.prdId);
        if (!delta.contains(key))
            keys.append(key);
        delta[key] = db::FigureTotal({delta.value(key), sign * m.qty});
    };
    for (const RateMove& m : after)
        add(m, 1);
    for (const RateMove& m : before)
        add(m, -1);
    // A net change of 0 is still passed on as mode 1 or 2, so the day's rate is worked out again
    // even when its balance does not move. A negative change goes in as a positive quantity under
    // the mode that takes back.
    for (const auto& key : keys) {
        const double q = delta.value(key);
        if (q >= 0)
            UpdWTRateIn(cn, key.first, key.second, receipt ? 1 : 2, q);
        else
            UpdWTRateIn(cn, key.first, key.second, receipt ? 3 : 4, -q);
    }
}

QList<RateMove> StoredRateMoves(const db::ConnPtr& cn, qint64 spId, bool receipt)
{
    QList<RateMove> out;
    // A document not yet saved has no stored lines; the empty list makes UpdateDailyRates treat
    // its new lines as the full change.
    if (spId <= 0)
        return out;
    // Receipts count by Qty3, issues by Qty. The lines passed as the new state have to carry the
    // same column, or the net change would compare two different quantities.
    auto rs = cn->query(
        QStringLiteral("select SP.DocDate, SPDet.PrdId, SPDet.%1 as Moved from SP join SPDet on SP.SPId = SPDet.SPId where "
                       "SP.SPId = ? order by SPDet.SrNo, SPDet.SPDetId")
            .arg(receipt ? QStringLiteral("Qty3") : QStringLiteral("Qty")),
        {spId});
    while (rs.next())
        out.append({rs.date(QStringLiteral("DocDate")), rs.lng(QStringLiteral("PrdId")), rs.num(QStringLiteral("Moved"))});
    return out;
}

// ------------------------------------------------------ moving average

qint64 LastWTRateRunId() { return s_lastRunId; }

void AddWTRateTmp(const QDate& docDate, qint64 docId, const QString& erpDocType, qint64 prdId, double rate,
                  const QString& inOut, double inQty, double outQty, WTRateTmpRows& rows)
{
    // The sequence number goes up with each row and decides the order among rows of the same date
    // when the average is replayed. The values are bound in column order; the four Ext columns are
    // fixed in the statement.
    rows.cn->exec(QStringLiteral("insert into WTRateTmp (WTRateTmpId, SeqNo, DocDate, DocId, ERPDocType, InOut, PrdId, Rate, "
                                 "InQty, OutQty, Ext1, Ext2, Ext3, Ext4) values (?,?,?,?,?,?,?,?,?,?,0,0,'','')"),
                  {rows.runId, ++rows.added, docDate, docId, erpDocType, inOut, prdId, rate, inQty, outQty});
}

double GetWTAvgRate(int newId, int oldId, qint64 prdId, const QDate& asOnDate, const db::ConnPtr& yearConn,
                    const db::ConnPtr& workConn, qint64 excludeId, int mode)
{
    RequireConn(yearConn);
    RequireConn(workConn);
    {
        // Committed on its own, so the old rows stay deleted even if the new run fails and is
        // rolled back.
        db::Transaction clear(workConn);
        workConn->exec(QStringLiteral("delete from WTRateTmp where WTRateTmpId = ?"), {s_lastRunId});
        clear.commit();
    }

    db::Transaction tr(workConn);
    WTRateTmpRows rows;
    rows.cn = workConn;
    rows.runId = RequireKey(GetNextId(workConn, QStringLiteral("Select Max(WTRateTmpId) From WTRateTmp")),
                            QStringLiteral("WTRateTmp"));

    // The running state of the average: quantity q, value v and average rate a. The opening row,
    // if there is one, sets the start; otherwise the three stay 0.
    double q = 0, v = 0, a = 0;
    {
        auto rs = yearConn->query(QStringLiteral("select Qty, Rate from OpStk where NewId = ? and OldId = ? and PrdId = ? "
                                                 "order by OpStkId limit 1"),
                                  {newId, oldId, prdId});
        if (rs.next()) {
            q = rs.num(QStringLiteral("Qty"));
            const double r = rs.num(QStringLiteral("Rate"));
            v = q * r;
            a = q != 0 ? v / q : r;  // an opening of 0 units still tells its rate
        }
    }

    // The chosen kinds: document kinds ("1") and order kinds with their types.
    QList<int> docKinds, orderKinds;
    QStringList orderTypes;
    // Without the settings connection no kinds are chosen, no movements are collected, and the
    // answer is the opening rate alone.
    if (G.cnSet) {
        auto rs = G.cnSet->query(QStringLiteral("select DocId, ERPDocType from WTRateDocSet where ERPDocType <> '' "
                                                "order by WTRateDocSetId"));
        while (rs.next()) {
            const QString t = rs.str(QStringLiteral("ERPDocType")).trimmed();
            if (t.isEmpty())
                continue;
            if (t == QLatin1String("1")) {
                docKinds << int(rs.lng(QStringLiteral("DocId")));
            } else {
                orderKinds << int(rs.lng(QStringLiteral("DocId")));
                orderTypes << t;
            }
        }
    }

    if (!docKinds.isEmpty()) {
        QHash<int, QString> direction;
        QVariantList params;
        // The kinds are bound first because their question marks come first in the statement;
        // year, company, product and date follow.
        const QString in = inList(docKinds, params);
        params << oldId << newId << prdId << asOnDate;
        QString sql = QStringLiteral("select SP.SPId, SP.DocId, SP.DocDate, SPDet.Qty, SPDet.Rate, SPDet.EDRate "
                                     "from SP join SPDet on SPDet.SPId = SP.SPId "
                                     "where SP.DocId in (%1) and SP.OldId = ? and SP.NewId = ? and SPDet.PrdId = ? "
                                     "and SP.DocDate <= ? ")
                          .arg(in);
        // Mode 1 leaves out one document, mode 2 below leaves out one order. With another mode
        // excludeId has no effect.
        if (mode == 1) {
            sql += QStringLiteral("and SP.SPId <> ? ");
            params << excludeId;
        }
        sql += QStringLiteral("order by SP.DocDate, SP.SPId, SPDet.SPDetId");
        auto rs = yearConn->query(sql, params);
        while (rs.next()) {
            const int kind = int(rs.lng(QStringLiteral("DocId")));
            // The direction of a kind is looked up once and kept for its later lines. A kind whose
            // answer is neither IN nor OUT adds no rows, and that answer is kept as well.
            auto it = direction.find(kind);
            if (it == direction.end())
                it = direction.insert(kind, Str(GetFldVal(G.cnDatSet,
                                                          QStringLiteral("Select DocStkType from DocIdDef where DocId = ? "
                                                                         "and ERPDocType not in ('2','3')"),
                                                          {kind}))
                                                .trimmed()
                                                .toUpper());
            const QDate date = rs.date(QStringLiteral("DocDate"));
            const double qty = rs.num(QStringLiteral("Qty"));
            const double rate = rs.num(QStringLiteral("Rate"));
            if (*it == QLatin1String("IN"))
                // The landed rate of a document line: its rate with its excise.
                AddWTRateTmp(date, kind, QStringLiteral("1"), prdId,
                             LandedRateByPercent(rate, rs.num(QStringLiteral("EDRate")), 0, 0, 0, 0),
                             QStringLiteral("IN"), qty, 0, rows);
            else if (*it == QLatin1String("OUT"))
                AddWTRateTmp(date, kind, QStringLiteral("1"), prdId, rate, QStringLiteral("Out"), 0, qty, rows);
        }
    }

    if (!orderKinds.isEmpty()) {
        const QString typeList = orderTypes.join(QLatin1Char(','));
        QVariantList params;
        const QString in = inList(orderKinds, params);
        params << oldId << newId << prdId << asOnDate;
        QString sql = QStringLiteral("select SPOrd.DocId, SPOrd.DocDate, SPOrd.ETRate, SPOrd.PackChrgRate, "
                                     "SPOrd.LessOthRate, SPOrd.STaxRate, SPOrdDet.Qty, SPOrdDet.Rate, SPOrdDet.EDRate "
                                     "from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
                                     "where SPOrd.DocId in (%1) and SPOrd.OldId = ? and SPOrd.NewId = ? "
                                     "and SPOrdDet.PrdId = ? and SPOrd.DocDate <= ? ")
                          .arg(in);
        if (mode == 2) {
            sql += QStringLiteral("and SPOrd.SPOrdId <> ? ");
            params << excludeId;
        }
        sql += QStringLiteral("order by SPOrd.DocDate, SPOrd.SPOrdId, SPOrdDet.SPOrdDetId");
        auto rs = yearConn->query(sql, params);
        while (rs.next()) {
            const int kind = int(rs.lng(QStringLiteral("DocId")));
            QString inOut, erpType;
            // An order kind without a rule for the chosen types adds no row.
            if (!orderRule(kind, typeList, inOut, erpType))
                continue;
            const double qty = rs.num(QStringLiteral("Qty"));
            const double landed = LandedRateByPercent(rs.num(QStringLiteral("Rate")), rs.num(QStringLiteral("EDRate")),
                                                      rs.num(QStringLiteral("ETRate")),
                                                      rs.num(QStringLiteral("PackChrgRate")),
                                                      rs.num(QStringLiteral("LessOthRate")),
                                                      rs.num(QStringLiteral("STaxRate")));
            const bool receipt = inOut == QLatin1String("IN");
            // Orders are added after all documents, so on the same date they have higher sequence
            // numbers and are replayed after them.
            AddWTRateTmp(rs.date(QStringLiteral("DocDate")), kind, erpType, prdId, landed, inOut, receipt ? qty : 0,
                         receipt ? 0 : qty, rows);
        }
    }

    {
        // Reads the run back sorted by date, which merges document and order movements that were
        // collected one group after the other.
        auto rs = workConn->query(QStringLiteral("select InOut, Rate, InQty, OutQty from WTRateTmp "
                                                 "where WTRateTmpId = ? and PrdId = ? and DocDate <= ? "
                                                 "order by DocDate, SeqNo"),
                                  {rows.runId, prdId, asOnDate});
        while (rs.next()) {
            const QString io = rs.str(QStringLiteral("InOut")).toUpper();
            if (io == QLatin1String("IN")) {
                const double inQty = rs.num(QStringLiteral("InQty"));
                const double n = q + inQty;
                // A receipt mixes its value into the stock: 100 at 10 plus 50 at 13 gives 1650 /
                // 150 = 11. When the new quantity is 0 the divisor 1 avoids a division by zero.
                a = (v + inQty * rs.num(QStringLiteral("Rate"))) / (n != 0 ? n : 1.0);
                v = n * a;
                q = n;
            } else if (io == QLatin1String("OUT")) {
                // An issue lowers the quantity and keeps the average: taking 30 from 150 at 11
                // leaves 120 and a value of 1320. The quantity may go below 0; the value follows
                // it with the same sign.
                q -= rs.num(QStringLiteral("OutQty"));
                v = q * a;
            }
        }
    }
    tr.commit();
    // Set only after the commit, so a failed run leaves the id of the last run that was stored.
    s_lastRunId = rows.runId;
    // The sign is dropped, so the answer is 0 or more, rounded to 2 decimals; the running figures
    // above are not rounded.
    return RoundDec(std::fabs(a), 2);
}
