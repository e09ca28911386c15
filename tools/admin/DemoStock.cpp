#include "admin/Demo.h"

#include <QRandomGenerator>

namespace admin {

namespace {

struct KindMix {
    int docId;
    bool in;         // adds to store stock
    bool hasSP;      // a document header in SP (adjustments have only SF1)
    bool floor;      // production: also a shop-floor posting in PSF1/PSF2
    int weight;
    bool customer;   // party from the customers, else the vendors
};

}  // namespace

void DemoStock(DemoContext& dc)
{
    QRandomGenerator rng(dc.options.seed + 7);
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    const int products = dc.result->products;
    auto& y = dc.year;

    QList<int> customers, vendors;
    {
        auto rs = dc.mst->query(QStringLiteral("select ActId, ActGrpId from ActMst where ActId > 30 order by ActId"));
        while (rs.next())
            (rs.lng(QStringLiteral("ActGrpId")) == 4 ? customers : vendors) << int(rs.lng(QStringLiteral("ActId")));
    }

    const QList<KindMix> mix = {
        {125, true, true, false, 26, false},  {128, false, true, false, 22, true}, {130, false, true, false, 6, false},
        {172, true, true, false, 5, false},   {126, true, true, false, 3, false},  {158, false, true, false, 3, true},
        {168, true, true, false, 2, true},    {156, false, true, false, 2, false}, {209, false, true, false, 4, false},
        {179, false, true, true, 8, false},   {180, true, true, true, 7, false},   {157, false, true, false, 1, true},
        {159, false, true, false, 1, true},   {167, true, true, false, 1, false},  {131, false, true, false, 1, true},
        {127, true, true, false, 1, false},   {173, false, true, false, 1, false}, {166, true, true, false, 1, false},
        {82, false, false, false, 1, false},  {83, true, false, false, 1, false},
    };
    int totalWeight = 0;
    for (const auto& k : mix)
        totalWeight += k.weight;

    db::Transaction tr(y);
    // Opening stock of every product.
    for (int p = 1; p <= products; ++p)
        y->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate, TaxType, TaxRate) "
                               "values (?,?,?,85,?,?,?,'0',0)"),
                {p, newId, oldId, p, double(rng.bounded(50, 500)), double(rng.bounded(20, 2000))});

    const int docs = qMax(0, dc.options.scale);
    const int days = int(dc.result->from.daysTo(dc.result->to)) + 1;
    QHash<QString, int> nextNo;
    qint64 spDetId = 0, sf2Id = 0, psf2Id = 0, lines = 0;
    for (int d = 1; d <= docs; ++d) {
        int pick = rng.bounded(totalWeight);
        const KindMix* k = &mix.first();
        for (const auto& m : mix) {
            if (pick < m.weight) {
                k = &m;
                break;
            }
            pick -= m.weight;
        }
        // Documents spread over the year in date order.
        const QDate date = dc.result->from.addDays(qint64(d - 1) * days / qMax(1, docs));
        const QString pref = QStringLiteral("D%1").arg(k->docId);
        const int no = ++nextNo[pref];
        const int party = k->customer ? customers.at(rng.bounded(int(customers.size())))
                                      : vendors.at(rng.bounded(int(vendors.size())));
        const int nLines = 1 + rng.bounded(39);
        if (k->hasSP)
            y->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId, UserId) "
                                   "values (?,?,?,0,?,?,?,?,?,'1',-1)"),
                    {d, newId, oldId, k->docId, pref, no, date, party});
        y->exec(QStringLiteral("insert into SF1 (SF1Id, NewId, OldId, LocId, DocId, DocPrefix, DocNo, DocDate, PartyId) "
                               "values (?,?,?,0,?,?,?,?,?)"),
                {d, newId, oldId, k->docId, pref, no, date, party});
        if (k->floor)
            y->exec(QStringLiteral("insert into PSF1 (PSF1Id, NewId, OldId, LocId, DocId, DocPrefix, DocNo, DocDate, PartyId) "
                                   "values (?,?,?,0,?,?,?,?,0)"),
                    {d, newId, oldId, k->docId, pref, no, date});
        for (int l = 1; l <= nLines; ++l) {
            const int prd = 1 + rng.bounded(products);
            const double qty = double(rng.bounded(1, k->in ? 60 : 25));
            const double rate = double(rng.bounded(20, 2000));
            if (k->hasSP)
                y->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty3, UnitId, Rate) values (?,?,?,?,?,?,1,?)"),
                        {++spDetId, d, l, prd, qty, qty, rate});
            y->exec(QStringLiteral("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?,?,?,?,?)"), {++sf2Id, d, l, prd, qty});
            if (k->floor)
                y->exec(QStringLiteral("insert into PSF2 (PSF2Id, PSF1Id, SrNo, PrdId, Qty) values (?,?,?,?,?)"),
                        {++psf2Id, d, l, prd, qty});
            ++lines;
        }
    }
    tr.commit();
    dc.result->documents = docs;
    dc.result->postingLines = lines;
}

}  // namespace admin
