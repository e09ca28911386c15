// The demo's opening stock as the opening-stock window keeps it: every
// store and job-worker row of the year gets kind 85, RefId "1", its line
// number, the product's first unit and a rate; and a few customers hold
// finished goods on loan at the start of the year.
#include "admin/Demo.h"

#include "records/DocWriter.h"

#include <QHash>
#include <QRandomGenerator>

namespace admin {

// Works in three passes inside one transaction on the year's database: the store rows, then the
// job workers' rows, then new loan rows. The loans must come last, because the second pass selects
// every OpStkPrty row of this NewId and OldId and would renumber them and overwrite their rates.
void DemoOpening(DemoContext& dc)
{
    // Seeded from the options, so the same seed over the same master data draws the same loans.
    QRandomGenerator rng(dc.options.seed + 85);
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    auto& y = dc.year;

    // A product missing from this map yields unit 0 through value(). The finished list follows
    // PrdId order, which keeps a drawn index pointing at the same product from run to run.
    QHash<qint64, qint64> unitOf;
    QList<qint64> finished;
    for (auto rs = dc.mst->query(QStringLiteral("select PrdId, PrdUnit1Id, Prdtype from PrdMst where NewId = ? order by PrdId"),
                                 {newId});
         rs.next();) {
        unitOf.insert(rs.lng(QStringLiteral("PrdId")), rs.lng(QStringLiteral("PrdUnit1Id")));
        if (rs.lng(QStringLiteral("Prdtype")) == 3)
            finished << rs.lng(QStringLiteral("PrdId"));
    }
    QList<qint64> customers;
    for (auto rs = dc.mst->query(QStringLiteral("select ActId from ActMst where NewId = ? and ActGrpId = 4 order by ActId"),
                                 {newId});
         rs.next();)
        customers << rs.lng(QStringLiteral("ActId"));

    db::Transaction tr(y);
    // The store: line numbers in key order.
    {
        // The rows are read in full before the first update, so the loop does not change a table
        // it is still reading.
        const db::Table rows = y->fetchAll(QStringLiteral("select OpStkId, PrdId from OpStk where NewId = ? and OldId = ? "
                                                          "order by OpStkId"),
                                           {newId, oldId});
        for (int i = 0; i < rows.size(); ++i)
            y->exec(QStringLiteral("update OpStk set DocId = 85, RefId = '1', SrNo = ?, UnitId = ?, ActId = 0, LocId = 0, "
                                   "GdnId = 0 where OpStkId = ?"),
                    {i + 1, unitOf.value(rows.value(i, QStringLiteral("PrdId")).toLongLong()),
                     rows.value(i, QStringLiteral("OpStkId"))});
    }
    // The job workers' rows: numbered per party, valued at the store's rate.
    {
        // The subquery takes the rate of the product's first store row by key. A product without a
        // store row gives null, and that null is what the update binds to Rate.
        const db::Table rows = y->fetchAll(QStringLiteral("select p.OpStkPrtyId, p.PrdId, p.ActId, "
                                                          "(select s.Rate from OpStk s where s.PrdId = p.PrdId and s.NewId = p.NewId "
                                                          "and s.OldId = p.OldId order by s.OpStkId limit 1) as Rate "
                                                          "from OpStkPrty p where p.NewId = ? and p.OldId = ? "
                                                          "order by p.ActId, p.OpStkPrtyId"),
                                           {newId, oldId});
        // An unseen party starts at 0 and is incremented before use, so rows of parties 40, 40 and
        // 52 get the numbers 1, 2 and 1.
        QHash<qint64, int> lineOf;
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 act = rows.value(i, QStringLiteral("ActId")).toLongLong();
            y->exec(QStringLiteral("update OpStkPrty set DocId = 85, RefId = '1', SrNo = ?, UnitId = ?, Rate = ?, LocId = 0, "
                                   "GdnId = 0 where OpStkPrtyId = ?"),
                    {++lineOf[act], unitOf.value(rows.value(i, QStringLiteral("PrdId")).toLongLong()),
                     rows.value(i, QStringLiteral("Rate")), rows.value(i, QStringLiteral("OpStkPrtyId"))});
        }
    }
    // Finished goods lying with the first customers (on loan, returnable).
    if (!finished.isEmpty()) {
        docs::DocWriter w(y);
        // With fewer than three customers the loop stops at the last one, and with none it adds
        // nothing.
        for (int c = 0; c < qMin(3, int(customers.size())); ++c)
            for (int line = 1; line <= 2; ++line) {
                // The draw needs a non-empty list, which the test above ensures. Both lines of a
                // customer may land on the same product.
                const qint64 prd = finished.at(rng.bounded(int(finished.size())));
                // The upper bound of a draw is excluded, so Qty runs from 2 to 11 and Rate from
                // 500 to 4999, both whole numbers. This rate is drawn independently of the
                // store's.
                w.addRow(QStringLiteral("OpStkPrty"), QStringLiteral("OpStkPrtyId"),
                         {{QStringLiteral("NewId"), newId},
                          {QStringLiteral("OldId"), oldId},
                          {QStringLiteral("LocId"), 0},
                          {QStringLiteral("GdnId"), 0},
                          {QStringLiteral("DocId"), 85},
                          {QStringLiteral("SrNo"), line},
                          {QStringLiteral("ActId"), customers.at(c)},
                          {QStringLiteral("PrdId"), prd},
                          {QStringLiteral("Qty"), double(rng.bounded(2, 12))},
                          {QStringLiteral("UnitId"), unitOf.value(prd)},
                          {QStringLiteral("Rate"), double(rng.bounded(500, 5000))},
                          {QStringLiteral("RefId"), QStringLiteral("1")},
                          {QStringLiteral("UserId"), 0}});
            }
    }
    tr.commit();
}

}  // namespace admin
