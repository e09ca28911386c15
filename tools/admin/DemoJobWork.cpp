// The demo's job work: material sent to a job worker for process, the goods
// it made of it received back, goods invoiced to it and returned rejected by
// it, and a receipt from production in house, all of one bill of materials,
// so that both material reconciliations show figures.
#include "admin/Demo.h"

#include "admin/DemoRules.h"
#include "records/DocWriter.h"

namespace admin {

void DemoJobWork(DemoContext& dc)
{
    if (dc.options.scale <= 0)
        return;
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    auto& mst = dc.mst;
    auto& y = dc.year;

    qint64 party = 0;
    for (auto rs = mst->query(QStringLiteral("select ActId from ActMst where NewId = ? and ActName = 'Laxmi Job Works'"), {newId});
         rs.next();)
        party = rs.lng(QStringLiteral("ActId"));
    // The first bill of the year's first day with an output quantity.
    qint64 bill = 0, output = 0, outputUnit = 0;
    double opQty = 0;
    for (auto rs = mst->query(QStringLiteral("select BOM1Id, OPPrdId, OpQty, OPUnitId from BOM1 where NewId = ? and OpQty > 0 "
                                             "and DocDate <= ? order by BOM1Id limit 1"),
                              {newId, db::toIsoDate(dc.result->from)});
         rs.next();) {
        bill = rs.lng(QStringLiteral("BOM1Id"));
        output = rs.lng(QStringLiteral("OPPrdId"));
        opQty = rs.num(QStringLiteral("OpQty"));
        outputUnit = rs.lng(QStringLiteral("OPUnitId"));
    }
    if (party == 0 || bill == 0)
        return;
    struct Input {
        qint64 prd, unit;
        double perOutput, rate;
    };
    QList<Input> inputs;
    for (auto rs = mst->query(QStringLiteral("select IPPrdId, IPQty, IPUnitId, Rate from BOM2 where BOM1Id = ? order by SrNo"),
                              {bill});
         rs.next();)
        inputs << Input{rs.lng(QStringLiteral("IPPrdId")), rs.lng(QStringLiteral("IPUnitId")),
                        rs.num(QStringLiteral("IPQty")) / opQty, rs.num(QStringLiteral("Rate"))};
    if (inputs.isEmpty())
        return;

    const QDate from = dc.result->from;
    db::Transaction tr(y);
    docs::DocWriter writer(y);
    const DemoSaveRules rules(mst, newId);
    int no = 0;
    auto write = [&](int kind, int day, qint64 act, const QList<std::tuple<qint64, double, double, qint64>>& lines,
                     bool receipt, double rejected = 0) {
        docs::Document doc;
        doc.sp = {{"NewId", newId}, {"OldId", oldId}, {"LocId", 0}, {"DocId", kind}, {"DocPref", "JW/"},
                  {"DocNo", ++no}, {"DocDate", from.addDays(day)}, {"Act1Id", act}, {"SttsId", "1"}, {"UpStk", "1"},
                  {"UserId", -1}, {"DocRmk", QStringLiteral("Demo job work")}};
        for (const auto& [prd, typed, rate, unit] : lines) {
            const double qty = rules.qty(prd, typed);
            docs::DocLine l;
            l.det = {{"PrdId", prd}, {"Qty", qty}, {"UnitId", unit}, {"Rate", rate}};
            double moved = qty;
            if (receipt) {
                moved = qty - rejected;
                l.det.insert(QStringLiteral("Qty1"), qty);
                l.det.insert(QStringLiteral("Qty2"), rejected);
                l.det.insert(QStringLiteral("Qty3"), moved);
            }
            l.post = DemoSaveRules::posting(kind, moved);
            if (!l.post.contains(QStringLiteral("UnitId")))
                l.post.insert(QStringLiteral("UnitId"), unit);
            doc.lines << l;
        }
        writer.write(doc);
        dc.result->postingLines += doc.lines.size();
    };
    // Sent for process: enough of every input for 10 of the output, and more.
    QList<std::tuple<qint64, double, double, qint64>> sent;
    for (const Input& in : inputs)
        sent << std::tuple{in.prd, in.perOutput * 15, in.rate == 0 ? 1.0 : in.rate, in.unit};
    write(130, 10, party, sent, false);
    // Received back from process: 10 of the output.
    write(172, 30, party, {{output, 10, 0.0, outputUnit}}, true);
    // Goods invoiced to the job worker and a rejected return from it.
    write(161, 40, party, {{output, 4, 250.0, outputUnit}}, false);
    write(165, 50, party, {{output, 2, 250.0, outputUnit}}, false);
    write(199, 55, party, {{output, 1, 0.0, outputUnit}}, true);
    // Made in house: a receipt from production with one piece rejected.
    write(180, 60, 0, {{output, 12, 0.0, outputUnit}}, true, 1);
    tr.commit();
}

}  // namespace admin
