// The demo store's replenishment: once every stock document of the year is
// written (the bulk documents, the notes, the job work and the automatic
// production of every sale), each product's store balance is followed day by
// day, and where it would fall below its level the store receives stock on
// that day: bought goods and raw material on a receipt note from the
// product's supplier, semi-finished and finished goods on a receipt from
// production. Each receipt brings the balance back to the level and covers
// what the next thirty days take, in round tens.
//
// The level is the product's reorder level for what the automatic issues of
// the sales draw on (a sale typed into the demo finds its inputs in stock),
// and 0 for every other product (none ever stands below zero). Receipts
// come before the year's last notes, so those stay the latest of their kind.
// Receipts only add, so a receipt never takes another product below its level.
#include "admin/Demo.h"

#include "admin/DemoRules.h"
#include "engine/Stock.h"
#include "records/DocWriter.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace admin {

namespace {

constexpr int kReceiptNote = 125;
constexpr int kProductionReceipt = 180;
constexpr int kCoverDays = 30;
// The year's last notes stand on its last three days.
constexpr int kNoteDays = 3;

struct Product {
    bool made = false;     // semi-finished or finished: received from production
    double level = 0;      // the reorder level for an input of automatic issues
    qint64 supplier = 0;
    double rate = 0;       // the opening stock's rate
    double opening = 0;
};

}  // namespace

void DemoReplenish(DemoContext& dc)
{
    if (dc.options.scale <= 0)
        return;
    const int newId = dc.result->newId, oldId = dc.result->oldId;
    const QDate from = dc.result->from;
    const int days = int(from.daysTo(dc.result->to)) + 1;
    if (days <= kNoteDays)
        return;
    auto& y = dc.year;

    QHash<qint64, Product> products;
    QList<qint64> vendors;
    for (auto rs = dc.mst->query(QStringLiteral("select PrdId, Prdtype, PrdReord from PrdMst where NewId = ? order by PrdId"),
                                 {newId});
         rs.next();) {
        Product& p = products[rs.lng(QStringLiteral("PrdId"))];
        const qint64 type = rs.lng(QStringLiteral("Prdtype"));
        p.made = type == 2 || type == 3;
        p.level = std::max(0.0, rs.num(QStringLiteral("PrdReord")));
    }
    for (auto rs = dc.mst->query(QStringLiteral("select ActId from ActMst where NewId = ? and ActGrpId = 5 order by ActId"), {newId});
         rs.next();)
        vendors << rs.lng(QStringLiteral("ActId"));
    for (auto rs = dc.mst->query(QStringLiteral("select PrdId, ActId from PrdSource order by PrdSourceId")); rs.next();) {
        const auto it = products.find(rs.lng(QStringLiteral("PrdId")));
        if (it != products.end() && it->supplier == 0)
            it->supplier = rs.lng(QStringLiteral("ActId"));
    }
    if (vendors.isEmpty())
        return;
    for (auto rs = y->query(QStringLiteral("select PrdId, Qty, Rate from OpStk where NewId = ? and OldId = ? order by OpStkId"),
                            {newId, oldId});
         rs.next();) {
        const auto it = products.find(rs.lng(QStringLiteral("PrdId")));
        if (it == products.end())
            continue;
        if (it->opening == 0 && it->rate == 0)
            it->rate = rs.num(QStringLiteral("Rate"));
        it->opening += rs.num(QStringLiteral("Qty"));
    }
    // What the automatic issues of the sales draw on.
    QSet<qint64> drawn;
    for (auto rs = y->query(QStringLiteral("select distinct d.PrdId from SPDet d join System s on s.DstId = d.SPId "
                                           "where s.ScrDocId in (128, 209) and s.DstDocId = 179"));
         rs.next();)
        drawn.insert(rs.lng(QStringLiteral("PrdId")));

    // Each product's movement a day, as the store balance counts it, from
    // the stock summary that the writer keeps with the postings.
    QHash<qint64, std::vector<double>> moves;
    for (auto rs = y->query(QStringLiteral("select PrdId, DocDate, sum(%1) from StkSum where NewId = ? and OldId = ? and "
                                           "Lines <> 0 group by PrdId, DocDate")
                                .arg(StockKinds::BalanceSignedQty(QStringLiteral("DocId"), QStringLiteral("Qty"))),
                            {newId, oldId});
         rs.next();) {
        const qint64 day = from.daysTo(db::fromIsoDate(rs.value(1)));
        if (day < 0 || day >= days || !products.contains(rs.value(0).toLongLong()))
            continue;
        std::vector<double>& m = moves[rs.value(0).toLongLong()];
        m.resize(std::size_t(days), 0.0);
        m[std::size_t(day)] += rs.value(2).toDouble();
    }

    // The receipts: by day, kind and party, each with its products' quantities.
    const DemoSaveRules rules(dc.mst, newId);
    QMap<std::tuple<int, int, qint64>, QList<std::pair<qint64, double>>> receipts;
    const int lastDay = days - 1 - kNoteDays;
    auto balance = std::vector<double>(std::size_t(days));
    for (auto it = products.cbegin(); it != products.cend(); ++it) {
        const Product& p = it.value();
        const double level = drawn.contains(it.key()) ? p.level : 0.0;
        const std::vector<double> none(std::size_t(days), 0.0);
        const auto found = moves.constFind(it.key());
        const std::vector<double>& m = found == moves.cend() ? none : *found;
        double b = p.opening;
        for (int d = 0; d < days; ++d)
            balance[std::size_t(d)] = b += m[std::size_t(d)];
        double added = 0;
        for (int d = 0; d < days; ++d) {
            const double bal = balance[std::size_t(d)] + added;
            if (bal >= level - 1e-9)
                continue;
            // Back to the level, and what the next days take below this day's balance.
            double drop = 0;
            for (int k = d + 1; k < std::min(days, d + 1 + kCoverDays); ++k)
                drop = std::max(drop, balance[std::size_t(d)] - balance[std::size_t(k)]);
            const double qty = rules.qty(it.key(), std::ceil((level - bal + drop) / 10.0) * 10.0);
            added += qty;
            const int kind = p.made ? kProductionReceipt : kReceiptNote;
            const qint64 party = p.made ? 0 : (p.supplier ? p.supplier : vendors.first());
            receipts[{std::min(d, lastDay), kind, party}].append({it.key(), qty});
        }
    }
    if (receipts.isEmpty())
        return;

    db::Transaction tr(y);
    docs::DocWriter writer(y);
    QHash<int, int> numbers;
    for (auto it = receipts.cbegin(); it != receipts.cend(); ++it) {
        const auto& [day, kind, party] = it.key();
        QList<std::pair<qint64, double>> lines = it.value();
        std::sort(lines.begin(), lines.end());
        docs::Document doc;
        doc.floorPosting = kind == kProductionReceipt;
        doc.sp = {{QStringLiteral("NewId"), newId},
                  {QStringLiteral("OldId"), oldId},
                  {QStringLiteral("LocId"), 0},
                  {QStringLiteral("DocId"), kind},
                  {QStringLiteral("DocPref"), QStringLiteral("RO")},
                  {QStringLiteral("DocNo"), ++numbers[kind]},
                  {QStringLiteral("DocDate"), from.addDays(day)},
                  {QStringLiteral("Act1Id"), party},
                  {QStringLiteral("SttsId"), kind == kProductionReceipt ? QString() : QStringLiteral("1")},
                  {QStringLiteral("UserId"), -1}};
        for (const auto& [prd, qty] : lines) {
            docs::DocLine line{{{QStringLiteral("PrdId"), prd},
                                {QStringLiteral("Qty"), qty},
                                {QStringLiteral("Qty1"), qty},
                                {QStringLiteral("Qty2"), 0},
                                {QStringLiteral("Qty3"), qty},
                                {QStringLiteral("UnitId"), 1},
                                {QStringLiteral("Rate"), DemoSaveRules::rate(kind, products.value(prd).rate)}},
                               DemoSaveRules::posting(kind, qty),
                               {}};
            doc.lines.append(line);
        }
        writer.write(doc);
        dc.result->postingLines += doc.lines.size();
    }
    tr.commit();
}

}  // namespace admin
