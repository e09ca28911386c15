// The demo's stock: bills of materials, opening stock of the store, of the
// job workers and of the production floor, a year of documents of every
// stock kind with their store, party and floor postings, and quarterly
// physical counts.
#include "admin/Demo.h"

#include "records/DocWriter.h"
#include "admin/DemoRules.h"

#include <QHash>
#include <QRandomGenerator>

#include <cmath>

namespace admin {

namespace {

enum class Pool { Bought, Raw, Made, Finished, Any };
enum class Party { None, Customer, Vendor, JobWorker };

struct KindMix {
    int docId;
    bool in;      // adds to store stock
    bool hasSP;   // a document header in SP (adjustments have only SF1)
    bool floor;   // production: also a shop-floor posting in PSF1/PSF2
    int weight;
    Party party;
    Pool pool;
    const char* prefix;
};

// Every stock kind of the system, with how often it occurs, whose it is and
// which products it moves.
const QList<KindMix>& kindMix()
{
    static const QList<KindMix> mix = {
        {125, true, true, false, 24, Party::Vendor, Pool::Bought, "GRN"},
        {128, false, true, false, 20, Party::Customer, Pool::Finished, "DC"},
        {130, false, true, false, 5, Party::JobWorker, Pool::Raw, "JW"},
        {172, true, true, false, 5, Party::JobWorker, Pool::Made, "JR"},
        {126, true, true, false, 2, Party::JobWorker, Pool::Raw, "PR"},
        {173, false, true, false, 1, Party::JobWorker, Pool::Made, "PRD"},
        {158, false, true, false, 2, Party::Customer, Pool::Any, "RDC"},
        {167, true, true, false, 2, Party::Customer, Pool::Any, "LR"},
        {159, false, true, false, 1, Party::Customer, Pool::Any, "LD"},
        {157, false, true, false, 1, Party::Customer, Pool::Finished, "CH"},
        {131, false, true, false, 1, Party::Customer, Pool::Bought, "RS"},
        {127, true, true, false, 1, Party::Vendor, Pool::Bought, "RSR"},
        {168, true, true, false, 2, Party::Customer, Pool::Finished, "SR"},
        {166, true, true, false, 1, Party::Vendor, Pool::Bought, "VR"},
        {169, true, true, false, 1, Party::Vendor, Pool::Bought, "NM"},
        {199, true, true, false, 1, Party::Customer, Pool::Finished, "RJR"},
        {156, false, true, false, 1, Party::Vendor, Pool::Bought, "RJ"},
        {152, false, true, false, 1, Party::Vendor, Pool::Raw, "LRJ"},
        {209, false, true, false, 4, Party::None, Pool::Bought, "ISD"},
        {179, false, true, true, 6, Party::None, Pool::Raw, "IP"},
        {180, true, true, true, 6, Party::None, Pool::Made, "RP"},
        {181, false, true, true, 2, Party::None, Pool::Raw, "IPB"},
        {182, true, true, true, 2, Party::None, Pool::Finished, "RPB"},
        {82, false, false, false, 1, Party::None, Pool::Any, "SH"},
        {83, true, false, false, 1, Party::None, Pool::Any, "EX"},
    };
    return mix;
}

constexpr int kPhysCountKind = 198;

}  // namespace

void DemoStock(DemoContext& dc)
{
    QRandomGenerator rng(dc.options.seed + 7);
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    const int products = dc.result->products;
    const QDate from = dc.result->from;
    auto& y = dc.year;

    QList<int> customers, vendors;
    {
        auto rs = dc.mst->query(QStringLiteral("select ActId, ActGrpId from ActMst where ActId > 30 order by ActId"));
        while (rs.next())
            (rs.lng(QStringLiteral("ActGrpId")) == 4 ? customers : vendors) << int(rs.lng(QStringLiteral("ActId")));
    }
    // The vendors that do job work: the machining works, the job works and the foundry.
    QList<int> jobWorkers;
    {
        auto rs = dc.mst->query(QStringLiteral("select ActId from ActMst where ActGrpId = 5 and (ActName like '%Job%' or "
                                               "ActName like '%Machining%' or ActName like '%Foundry%') order by ActId"));
        while (rs.next())
            jobWorkers << int(rs.lng(QStringLiteral("ActId")));
        if (jobWorkers.isEmpty())
            jobWorkers = vendors;
    }

    // Product pools by class: raw material, other bought goods, semi-finished
    // (made, also by job workers) and finished goods.
    QHash<int, QList<int>> pool;
    {
        auto rs = dc.mst->query(QStringLiteral("select PrdId, Prdtype, PrdGrpMn.PrdGrpMnName from PrdMst "
                                               "join PrdGrpMst on PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId "
                                               "join PrdGrpMn on PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId "
                                               "where PrdMst.NewId = ? order by PrdId"),
                                {newId});
        while (rs.next()) {
            const int prd = int(rs.lng(QStringLiteral("PrdId")));
            const int type = int(rs.lng(QStringLiteral("Prdtype")));
            const QString mainGroup = rs.str(QStringLiteral("PrdGrpMnName"));
            if (type == 2)
                pool[int(Pool::Made)] << prd;
            else if (type == 3)
                pool[int(Pool::Finished)] << prd;
            else if (mainGroup == QLatin1String("Raw Material"))
                pool[int(Pool::Raw)] << prd;
            else
                pool[int(Pool::Bought)] << prd;
            pool[int(Pool::Any)] << prd;
        }
    }
    for (Pool p : {Pool::Bought, Pool::Raw, Pool::Made, Pool::Finished})
        if (pool.value(int(p)).isEmpty())
            pool[int(p)] = pool.value(int(Pool::Any));
    auto pick = [&](Pool p) {
        const auto& l = pool[int(p)];
        return l.at(rng.bounded(int(l.size())));
    };

    // Bills of materials: a semi-finished product from raw material, a
    // finished product from semi-finished parts and bought-out goods.
    struct BillInput {
        int prd;
        double qty, rate;
    };
    struct Bill {
        qint64 id;
        int output;
        double opQty;
        QList<BillInput> inputs;
    };
    QList<Bill> bills;
    {
        db::Transaction tr(dc.mst);
        qint64 bom1 = 0, bom2 = 0;
        auto addBill = [&](int output, Pool inputs, Pool extra) {
            ++bom1;
            const double batch = rng.bounded(4) == 0 ? 10 : 1;
            dc.mst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, OPUnitId, "
                                        "BOM1Ext2) values (?,?,0,'BOM',?,?,?,?,1,'1')"),
                         {bom1, newId, bom1, from, output, batch});
            const int n = 2 + rng.bounded(3);
            Bill bill{bom1, output, batch, {}};
            for (int i = 1; i <= n; ++i) {
                const BillInput in{pick(i == n ? extra : inputs), batch * (1 + rng.bounded(4)) / 2.0,
                                   double(rng.bounded(20, 800))};
                dc.mst->exec(QStringLiteral("insert into BOM2 (BOM2Id, BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) "
                                            "values (?,?,?,?,?,1,?)"),
                             {++bom2, bom1, i, in.prd, in.qty, in.rate});
                bill.inputs << in;
            }
            bills << bill;
        };
        for (int p : pool.value(int(Pool::Made)))
            addBill(p, Pool::Raw, Pool::Raw);
        for (int p : pool.value(int(Pool::Finished)))
            addBill(p, Pool::Made, Pool::Bought);
        tr.commit();
    }

    db::Transaction tr(y);
    // Store balances as the year goes, so that issues stay within stock.
    QList<double> stock(products + 1, 0.0);

    // Opening stock of every product; the job workers hold some raw
    // material; the production floor holds some work in progress.
    for (int p = 1; p <= products; ++p) {
        const double qty = double(rng.bounded(50, 500));
        stock[p] = qty;
        y->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate, TaxType, TaxRate) "
                               "values (?,?,?,85,?,?,?,'0',0)"),
                {p, newId, oldId, p, qty, double(rng.bounded(20, 2000))});
    }
    {
        qint64 id = 0;
        for (int w : jobWorkers)
            for (int k = 0; k < 5; ++k)
                y->exec(QStringLiteral("insert into OpStkPrty (OpStkPrtyId, PrdId, ActId, NewId, OldId, Qty) values (?,?,?,?,?,?)"),
                        {++id, pick(Pool::Raw), w, newId, oldId, double(rng.bounded(10, 120))});
        id = 0;
        for (int p : pool.value(int(Pool::Raw)))
            if (rng.bounded(4) == 0)
                y->exec(QStringLiteral("insert into OpStkPdn (OpStkPdnId, PrdId, NewId, OldId, Qty) values (?,?,?,?,?)"),
                        {++id, p, newId, oldId, double(rng.bounded(5, 60))});
    }

    const auto& mix = kindMix();
    int totalWeight = 0;
    for (const auto& k : mix)
        totalWeight += k.weight;

    const int docs = qMax(0, dc.options.scale);
    const int days = int(from.daysTo(dc.result->to)) + 1;
    QHash<int, int> nextNo;
    docs::DocWriter writer(y);
    const DemoSaveRules rules(dc.mst, newId);
    qint64 lines = 0, physId = 0;
    int prevLines = 0;
    int nextQuarter = 1;
    auto countQuarter = [&](const QDate& day) {
        // Counted at the end of a quarter: every twentieth product, found a
        // little short now and then.
        for (int p = 1 + nextQuarter % 20; p <= products; p += 20) {
            const double counted = qMax(0.0, stock[p] - (rng.bounded(5) == 0 ? double(rng.bounded(1, 4)) : 0.0));
            y->exec(QStringLiteral("insert into PhysStk (PhysStkId, PrdId, DocId, DocDate, NewId, OldId, Qty) values (?,?,?,?,?,?,?)"),
                    {++physId, p, kPhysCountKind, day, newId, oldId, counted});
        }
    };
    for (int d = 1; d <= docs; ++d) {
        // The first documents take every kind once; then the kinds come by weight.
        const KindMix* k = &mix.first();
        if (d <= mix.size()) {
            k = &mix.at(d - 1);
        } else {
            int w = rng.bounded(totalWeight);
            for (const auto& m : mix) {
                if (w < m.weight) {
                    k = &m;
                    break;
                }
                w -= m.weight;
            }
        }
        // Documents spread over the year in date order.
        const QDate date = from.addDays(qint64(d - 1) * days / qMax(1, docs));
        while (nextQuarter <= 3 && date > from.addMonths(3 * nextQuarter).addDays(-1)) {
            countQuarter(from.addMonths(3 * nextQuarter).addDays(-1));
            ++nextQuarter;
        }
        const QString pref = QString::fromLatin1(k->prefix);
        const int no = ++nextNo[k->docId];
        int party = 0;
        switch (k->party) {
        case Party::Customer: party = customers.at(rng.bounded(int(customers.size()))); break;
        case Party::Vendor: party = vendors.at(rng.bounded(int(vendors.size()))); break;
        case Party::JobWorker: party = jobWorkers.at(rng.bounded(int(jobWorkers.size()))); break;
        case Party::None: break;
        }
        // Twenty lines a document on average: each odd document's count is
        // made up to forty by the next one.
        const int nLines = d % 2 == 1 ? 1 + rng.bounded(39) : 40 - prevLines;
        prevLines = nLines;
        docs::Document doc;
        doc.header = k->hasSP;
        doc.floorPosting = k->floor;
        doc.sp = {{QStringLiteral("NewId"), newId},
                  {QStringLiteral("OldId"), oldId},
                  {QStringLiteral("LocId"), 0},
                  {QStringLiteral("DocId"), k->docId},
                  {QStringLiteral("DocPref"), pref},
                  {QStringLiteral("DocNo"), no},
                  {QStringLiteral("DocDate"), date},
                  {QStringLiteral("Act1Id"), party},
                  {QStringLiteral("SttsId"), k->docId >= 179 && k->docId <= 182 ? QString() : QStringLiteral("1")},
                  {QStringLiteral("UserId"), -1}};
        // The process documents and the production by bill of materials are
        // made from a bill: its header carries the bill, its output and the
        // quantity; the lines are the bill's inputs for that quantity (the
        // receipt by bill: the output). An issue whose inputs the store
        // lacks takes ordinary lines instead.
        const bool byBill = k->docId == 130 || k->docId == 172 || k->docId == 181 || k->docId == 182;
        if (byBill && !bills.isEmpty()) {
            const Bill& b = bills.at(rng.bounded(int(bills.size())));
            const double batches = 1 + rng.bounded(3);
            const double outQty = b.opQty * batches;
            bool available = k->in;
            if (!available) {
                available = true;
                for (const BillInput& in : b.inputs)
                    available = available && stock[in.prd] >= in.qty * batches;
            }
            if (available) {
                doc.sp.insert(QStringLiteral("File1Id"), b.id);
                doc.sp.insert(QStringLiteral("Act2Id"), b.output);
                doc.sp.insert(QStringLiteral("AmtRct"), outQty);
                if (k->docId >= 181)
                    doc.sp.insert(QStringLiteral("TOTVal"), batches);
                QList<BillInput> billLines = b.inputs;
                if (k->docId == 182)
                    billLines = {{b.output, outQty, 0}};
                for (const BillInput& perBill : std::as_const(billLines)) {
                    BillInput in = perBill;
                    if (k->docId != 182)
                        in.qty *= batches;
                    // A note stores the quantity with the product's decimals.
                    if (k->docId == 130 || k->docId == 172)
                        in.qty = rules.qty(in.prd, in.qty);
                    stock[in.prd] += k->in ? in.qty : -in.qty;
                    docs::DocLine line{{{QStringLiteral("PrdId"), in.prd},
                                        {QStringLiteral("Qty"), in.qty},
                                        {QStringLiteral("Qty3"), in.qty},
                                        {QStringLiteral("UnitId"), 1},
                                        {QStringLiteral("Rate"), in.rate}},
                                       DemoSaveRules::posting(k->docId, in.qty),
                                       {}};
                    if (k->in) {
                        line.det.insert(QStringLiteral("Qty1"), in.qty);
                        line.det.insert(QStringLiteral("Qty2"), 0);
                    }
                    if (k->docId == 130)
                        line.det.insert(QStringLiteral("Qty4"), perBill.qty);
                    if (k->docId >= 181) {
                        // As the production window writes a line by bill: the
                        // quantity produced, none rejected, and the bill
                        // line's input per batch (the receipt's one line: 0).
                        line.det.insert(QStringLiteral("Qty1"), outQty);
                        line.det.insert(QStringLiteral("Qty2"), 0);
                        line.det.insert(QStringLiteral("Qty3"), 0);
                        line.det.insert(QStringLiteral("Qty4"), k->docId == 182 ? 0.0 : perBill.qty);
                    }
                    doc.lines.append(line);
                    ++lines;
                }
                writer.write(doc);
                continue;
            }
        }
        for (int l = 1; l <= nLines; ++l) {
            int prd = pick(k->pool);
            double qty;
            if (k->in) {
                qty = double(rng.bounded(5, 80));
                stock[prd] += qty;
            } else {
                // Take what the store has; look for another product when it has little.
                for (int tries = 0; tries < 3 && stock[prd] < 5; ++tries)
                    prd = pick(k->pool);
                qty = qMax(1.0, qMin(double(rng.bounded(1, 40)), std::floor(stock[prd] / 2)));
                stock[prd] -= qty;
            }
            // A dispatch that keeps no rate (returnable, on loan, ...): none,
            // as its window saves it.
            const double rate = DemoSaveRules::rate(k->docId, double(rng.bounded(20, 2000)));
            // A receipt note accepts less than it received now and then.
            const double accepted = k->in && k->hasSP && rng.bounded(10) == 0 ? qty - double(rng.bounded(1, 5)) : qty;
            const double moved = DemoSaveRules::movesAccepted(k->docId) ? qMax(0.0, accepted) : qty;
            if (k->in)
                stock[prd] += moved - qty;
            doc.lines.append({{{QStringLiteral("PrdId"), prd},
                               {QStringLiteral("Qty"), qty},
                               {QStringLiteral("Qty3"), qMax(0.0, accepted)},
                               {QStringLiteral("UnitId"), 1},
                               {QStringLiteral("Rate"), rate}},
                              DemoSaveRules::posting(k->docId, moved),
                              {}});
            // Received and rejected: what the receipt windows show beside the accepted quantity.
            if (k->in) {
                doc.lines.last().det.insert(QStringLiteral("Qty1"), qty);
                doc.lines.last().det.insert(QStringLiteral("Qty2"), qty - qMax(0.0, accepted));
            }
            ++lines;
        }
        writer.write(doc);
    }
    if (docs > 0)
        while (nextQuarter <= 4) {
            countQuarter(from.addMonths(3 * nextQuarter).addDays(-1));
            ++nextQuarter;
        }
    tr.commit();
    dc.result->documents = docs;
    dc.result->postingLines = lines;
}

}  // namespace admin
