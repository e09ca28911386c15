// The demo's bills for the valuation rates: purchase bills (kind 1, from the
// purchase module: header and lines, the goods came in on the receipt notes)
// and sales bills (kind 2) with rates, discounts and taxes, a few lines of
// the purchase kind 147, and maximum stock levels that differ by product.
#include "admin/Demo.h"

#include <QHash>
#include <QRandomGenerator>

#include <cmath>

namespace admin {

namespace {

double money(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

void DemoValuation(DemoContext& dc)
{
    const int products = dc.result->products;
    const int newId = dc.result->newId, oldId = dc.result->oldId;
    // Maximum levels from 100 to 475 so that the stock position shows
    // excesses beside the deficits below the common minimum.
    {
        db::Transaction tr(dc.mst);
        for (int p = 1; p <= products; ++p)
            dc.mst->exec(QStringLiteral("update PrdMst set PrdMaxLevel = ? where PrdId = ? and NewId = ?"),
                         {double(100 + (p * 37) % 16 * 25), p, newId});
        tr.commit();
    }
    if (dc.options.scale <= 0 || products == 0)
        return;

    QRandomGenerator rng(dc.options.seed + 37);
    const QDate from = dc.result->from;
    QList<int> customers, vendors;
    {
        auto rs = dc.mst->query(QStringLiteral("select ActId, ActGrpId from ActMst where ActId > 30 order by ActId"));
        while (rs.next())
            (rs.lng(QStringLiteral("ActGrpId")) == 4 ? customers : vendors) << int(rs.lng(QStringLiteral("ActId")));
    }
    if (customers.isEmpty() || vendors.isEmpty())
        return;
    QHash<int, double> openingRate;
    {
        auto rs = dc.year->query(QStringLiteral("select PrdId, Rate from OpStk where NewId = ? and OldId = ? order by OpStkId"),
                                 {newId, oldId});
        while (rs.next())
            if (!openingRate.contains(int(rs.lng(QStringLiteral("PrdId")))))
                openingRate.insert(int(rs.lng(QStringLiteral("PrdId"))), rs.num(QStringLiteral("Rate")));
    }

    db::Transaction tr(dc.year);
    qint64 spId = 0, detId = 0;
    {
        auto rs = dc.year->query(QStringLiteral("select coalesce(max(SPId), 0) from SP"));
        rs.next();
        spId = rs.value(0).toLongLong();
        auto rd = dc.year->query(QStringLiteral("select coalesce(max(SPDetId), 0) from SPDet"));
        rd.next();
        detId = rd.value(0).toLongLong();
    }
    // One bill per month and party, its lines the products that fall to it.
    struct Bill {
        int kind, month, party;
        QList<int> prds;
    };
    QList<Bill> bills;
    auto addLine = [&](int kind, int month, int party, int prd) {
        for (Bill& b : bills)
            if (b.kind == kind && b.month == month && b.party == party) {
                b.prds << prd;
                return;
            }
        bills.append({kind, month, party, {prd}});
    };
    for (int p = 1; p <= products; ++p) {
        if (p % 4 != 0)
            addLine(1, p % 12, vendors.at(p % vendors.size()), p);
        if (p % 5 == 0)
            addLine(1, (p + 6) % 12, vendors.at((p / 5) % vendors.size()), p);   // a later bill at another rate
        if (p % 3 == 0)
            addLine(2, (p + 3) % 12, customers.at(p % customers.size()), p);
        if (p % 8 == 4)
            addLine(147, (p + 1) % 12, vendors.at(p % vendors.size()), p);
    }
    int no[3] = {0, 0, 0};
    for (const Bill& b : bills) {
        const int k = b.kind == 1 ? 0 : b.kind == 2 ? 1 : 2;
        const QDate date = from.addMonths(b.month).addDays(9 + rng.bounded(10));
        const double tax = b.kind == 147 ? 0 : (rng.bounded(2) ? 12.5 : 4);
        dc.year->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId, "
                                     "DiscRate, STaxRate) values (?,?,?,?,?,?,?,?,'1',?,?)"),
                      {++spId, newId, oldId, b.kind, b.kind == 1 ? QStringLiteral("PB/") : b.kind == 2 ? QStringLiteral("SB/") : QStringLiteral("IP/"),
                       ++no[k], date.toString(Qt::ISODate), b.party, b.kind == 2 ? 2.0 : 0.0, tax});
        int sr = 0;
        for (int p : b.prds) {
            const double base = openingRate.value(p, 100);
            const double rate = money(b.kind == 2 ? base * 1.35 : base * (1.02 + rng.bounded(15) / 100.0));
            const double qty = double(rng.bounded(5, 120));
            dc.year->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Rate, Disc1Val) values (?,?,?,?,?,?,?)"),
                          {++detId, spId, ++sr, p, qty, rate, b.kind == 1 && p % 7 == 0 ? money(qty * rate * 0.05) : 0.0});
        }
    }
    tr.commit();
}

}  // namespace admin
