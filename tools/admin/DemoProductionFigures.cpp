// The figures of the production reports on the demo: batch numbers on the
// production documents, the bill each issue and receipt to production was
// made against (with the output quantity an issue was for) and the daily
// weighted-average rates of the year, worked out from the postings.
#include "admin/Demo.h"
#include "admin/LentContext.h"
#include "platform/db/Server.h"
#include "utilities/WTRateUtil.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <tuple>

namespace admin {

void DemoProductionFigures(DemoContext& dc)
{
    const int newId = dc.result->newId;
    // The bills: each output's newest bill, and for each input the first
    // bill that uses it, with the input's quantity per batch.
    struct BillUse {
        qint64 bom1Id = 0;
        double ipQty = 0, opQty = 0;
    };
    QHash<qint64, qint64> billOfOutput;
    QHash<qint64, BillUse> billOfInput;
    {
        auto rs = dc.mst->query(QStringLiteral("select b.BOM1Id, b.OPPrdId, b.OpQty, l.IPPrdId, l.IPQty from BOM1 b "
                                               "join BOM2 l on l.BOM1Id = b.BOM1Id where b.NewId = ? order by b.BOM1Id, l.SrNo"),
                                {newId});
        while (rs.next()) {
            const qint64 bom = rs.lng(QStringLiteral("BOM1Id"));
            billOfOutput.insert(rs.lng(QStringLiteral("OPPrdId")), bom);
            const qint64 input = rs.lng(QStringLiteral("IPPrdId"));
            if (!billOfInput.contains(input))
                billOfInput.insert(input, {bom, rs.num(QStringLiteral("IPQty")), rs.num(QStringLiteral("OpQty"))});
        }
    }

    // Issues (179) and receipts (180) made without a bill: the bill of their
    // first line's product; an issue line records the output it was for,
    // now and then a little off the bill (the variance). Every production
    // document gets a batch: its month and one of three lines of the shop.
    // The automatic documents of the sales stay as their sales' saves wrote
    // them. Values are worked out here and bound, the same on both back ends.
    struct Doc {
        qint64 spId = 0;
        int docId = 0;
        QString date;
        double amtRct = 0;
        bool hasBill = false;
        QList<std::tuple<qint64, qint64, double, double>> lines;   // SPDetId, PrdId, Qty, Qty1
    };
    QList<Doc> docs;
    QSet<qint64> automatic;
    for (auto rs = dc.year->query(QStringLiteral("select DstId from System where ScrDocId in (128, 209) and DstDocId in (179, 180)"));
         rs.next();)
        automatic.insert(rs.lng(QStringLiteral("DstId")));
    {
        auto rs = dc.year->query(QStringLiteral("select h.SPId, h.DocId, h.DocDate, h.AmtRct, h.File1Id, d.SPDetId, d.PrdId, d.Qty, d.Qty1 "
                                                "from SP h join SPDet d on d.SPId = h.SPId "
                                                "where h.NewId = ? and h.DocId in (179, 180, 181, 182) order by h.SPId, d.SPDetId"),
                                 {newId});
        while (rs.next()) {
            const qint64 sp = rs.lng(QStringLiteral("SPId"));
            if (automatic.contains(sp))
                continue;
            if (docs.isEmpty() || docs.last().spId != sp)
                docs << Doc{sp, int(rs.lng(QStringLiteral("DocId"))), rs.str(QStringLiteral("DocDate")).left(10),
                            rs.num(QStringLiteral("AmtRct")), rs.num(QStringLiteral("File1Id")) > 0, {}};
            docs.last().lines << std::make_tuple(rs.lng(QStringLiteral("SPDetId")), rs.lng(QStringLiteral("PrdId")),
                                                 rs.num(QStringLiteral("Qty")), rs.num(QStringLiteral("Qty1")));
        }
    }
    db::Transaction tr(dc.year);
    int n = 0;
    for (const Doc& d : std::as_const(docs)) {
        const QString batch = QStringLiteral("B%1%2-%3").arg(d.date.mid(2, 2), d.date.mid(5, 2)).arg(d.spId % 3 + 1);
        dc.year->exec(QStringLiteral("update SPDet set SPDetExt = ? where SPId = ? and coalesce(SPDetExt, '') = ''"), {batch, d.spId});
        if (d.docId == 181) {
            for (const auto& [detId, prd, qty, qty1] : d.lines)
                if (qty1 == 0)
                    dc.year->exec(QStringLiteral("update SPDet set Qty1 = ? where SPDetId = ?"), {d.amtRct, detId});
            continue;
        }
        if (d.hasBill || (d.docId != 179 && d.docId != 180))
            continue;
        const qint64 first = std::get<1>(d.lines.first());
        if (d.docId == 180) {
            if (const qint64 bom = billOfOutput.value(first))
                dc.year->exec(QStringLiteral("update SP set File1Id = ? where SPId = ?"), {bom, d.spId});
            continue;
        }
        const BillUse use = billOfInput.value(first);
        if (!use.bom1Id || use.ipQty == 0)
            continue;
        dc.year->exec(QStringLiteral("update SP set File1Id = ? where SPId = ?"), {use.bom1Id, d.spId});
        // The output the issue was for, from its first line; every line records it.
        const double drift = 1.0 + double(n++ % 5 - 2) / 100.0;   // -2 % to +2 %
        const double output = std::round(std::get<2>(d.lines.first()) * use.opQty / use.ipQty * drift * 100.0) / 100.0;
        dc.year->exec(QStringLiteral("update SPDet set Qty1 = ? where SPId = ?"), {output, d.spId});
    }
    tr.commit();

    // The daily weighted-average rates of the year, by the program's own
    // rule: the recalculation that the utility runs, over the postings the
    // demo has made. The year's statistics first, for the stock and order
    // reads it makes a day; one transaction (its products' own ones nest in
    // it), so that the demo is made quickly.
    const LentContext lent(dc);
    db::analyzeDatabase(dc.year);
    db::Transaction rt(dc.year);
    const wtrate::RecalcResult r = wtrate::RecalcWTRates(dc.year, dc.datSet, newId, dc.result->oldId);
    if (r.error)
        throw *r.error;
    rt.commit();
}

}  // namespace admin
