#include "utilities/WTRateUtil.h"

#include "core/Context.h"
#include "engine/WTRate.h"

#include <QHash>
#include <QSet>

namespace wtrate {

const QList<DocBox>& DocBoxes()
{
    static const QList<DocBox> boxes{
        {"Buying requision", {5}, "2"},
        {"Purchase Voucher", {170}, "1"},
        {"(GRN) Goods Received Note", {172, 169, 125, 167, 126, 127, 168, 166, 177}, "1"},
        {"Sales Order", {1}, "2"},
        {"Sales Invoice", {161, 165}, "1"},
        {"(GDN) Goods Gispatch Note", {157, 130, 152, 159, 173, 156, 131, 158, 128, 178}, "1"},
        {"Purchase Order", {2}, "2"},
        {"Purchase Order Shedule", {2}, "3"},
        {"Receipt From Production", {180, 182}, "1"},
        {"Issue To Production", {181, 179}, "1"},
        {"Sales Order Schedule", {1}, "3"},
    };
    return boxes;
}

namespace {

qint64 rowOf(const db::ConnPtr& cn, int docId, const char* erpType)
{
    auto rs = cn->query(QStringLiteral("select WTRateDocSetId from WTRateDocSet where DocId = ? and trim(ERPDocType) = ? "
                                       "order by WTRateDocSetId"),
                        {docId, QLatin1String(erpType)});
    return rs.next() ? rs.lng(QStringLiteral("WTRateDocSetId")) : 0;
}

}  // namespace

QList<bool> LoadWTDocSet(const db::ConnPtr& cnSet)
{
    QList<bool> out;
    for (const DocBox& b : DocBoxes()) {
        bool ticked = false;
        for (int k : b.kinds)
            ticked = rowOf(cnSet, k, b.erpType) > 0;
        out << ticked;
    }
    return out;
}

void SaveWTDocSet(const db::ConnPtr& cnSet, int newId, const QList<bool>& ticked)
{
    db::Transaction tr(cnSet);
    const QList<DocBox>& boxes = DocBoxes();
    for (int i = 0; i < boxes.size(); ++i) {
        const DocBox& b = boxes.at(i);
        for (int k : b.kinds) {
            if (i < ticked.size() && ticked.at(i)) {
                if (rowOf(cnSet, k, b.erpType) > 0)
                    continue;
                auto rs = cnSet->query(QStringLiteral("select coalesce(max(WTRateDocSetId), 0) + 1 from WTRateDocSet"));
                rs.next();
                const qint64 key = rs.value(0).toLongLong();
                rs = db::Recordset();
                cnSet->exec(QStringLiteral("insert into WTRateDocSet (WTRateDocSetId, NewId, DocId, ERPDocType) values (?,?,?,?)"),
                            {key, newId, k, QLatin1String(b.erpType)});
            } else {
                cnSet->exec(QStringLiteral("delete from WTRateDocSet where DocId = ? and trim(ERPDocType) = ?"),
                            {k, QLatin1String(b.erpType)});
            }
        }
    }
    tr.commit();
}

RecalcResult RecalcWTRates(const db::ConnPtr& cnYear, const db::ConnPtr& cnDatSet, int newId, int oldId,
                           const Progress& progress)
{
    RecalcResult r;
    // The daily rate keeps the working company's rows.
    if (newId != G.intNewId)
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("The rates are recalculated for the working company only"));
    {
        auto rs = cnYear->query(QStringLiteral("select count(*) from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                                               "where SF1.NewId = ? and SF1.OldId = ?"),
                                {newId, oldId});
        rs.next();
        r.lines = rs.value(0).toLongLong();
    }
    if (r.lines == 0)
        return r;

    // The direction of every kind, read once: receipts (mode 1) and issues (2).
    QHash<int, int> modeOf;
    for (auto rs = cnDatSet->query(QStringLiteral("select DocId, DocStkType from DocIdDef")); rs.next();) {
        const QString t = rs.str(QStringLiteral("DocStkType")).trimmed().toUpper();
        if (t == QLatin1String("IN"))
            modeOf.insert(int(rs.lng(QStringLiteral("DocId"))), 1);
        else if (t == QLatin1String("OUT"))
            modeOf.insert(int(rs.lng(QStringLiteral("DocId"))), 2);
    }

    // Every product with a line or a row, in product order.
    QList<qint64> products;
    {
        QSet<qint64> seen;
        for (auto rs = cnYear->query(QStringLiteral("select distinct SF2.PrdId from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                                                    "where SF1.NewId = ? and SF1.OldId = ? union "
                                                    "select distinct PrdId from WTRate where NewId = ? order by 1"),
                                     {newId, oldId, newId});
             rs.next();) {
            const qint64 p = rs.value(0).toLongLong();
            if (!seen.contains(p)) {
                seen.insert(p);
                products << p;
            }
        }
    }

    qint64 done = 0;
    for (qint64 prd : products) {
        const db::Table lines = cnYear->fetchAll(
            QStringLiteral("select SF1.DocDate, SF1.DocId, SF2.Qty from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                           "where SF2.PrdId = ? and SF1.NewId = ? and SF1.OldId = ? "
                           "order by SF1.DocDate, SF1.SF1Id, SF2.SF2Id"),
            {prd, newId, oldId});
        QList<RateLine> moves;
        moves.reserve(lines.size());
        for (int i = 0; i < lines.size(); ++i)
            moves.append({db::fromIsoDate(lines.value(i, QStringLiteral("DocDate"))),
                          modeOf.value(int(lines.value(i, QStringLiteral("DocId")).toLongLong()), 0),
                          lines.value(i, QStringLiteral("Qty")).toDouble()});
        try {
            db::Transaction tr(cnYear);
            cnYear->exec(QStringLiteral("delete from WTRate where NewId = ? and PrdId = ?"), {newId, prd});
            // The rows the daily rate leaves after every line in turn, worked
            // out day by day and written once each.
            WriteDailyRows(cnYear, prd, ReplayDailyRates(cnYear, prd, moves));
            tr.commit();
            done += lines.size();
        } catch (const db::DbError& e) {
            r.failedPrdId = prd;
            r.error = e;
            return r;
        }
        ++r.products;
        if (progress)
            progress(done, r.lines);
    }
    return r;
}

}  // namespace wtrate
