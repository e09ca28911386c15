#include "core/LibFun02.h"
#include "reports/StkMntRun.h"

#include "engine/Rates.h"
#include "engine/Stock.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

// Document kinds of the rates.
const char* kFurtherReceiptKinds = "3,9,78,88,94,125,126,127,132,166,167,168,169,172,177,199";
const char* kSalesKinds = "2,5,7,14,87,93,108,110,112,114,116,118,120,122,124,135,141,146,148,161,165";

// The kinds whose DocIdDef type code is in the list; empty when none.
QList<int> kindsOfTypes(const db::ConnPtr& datSet, const QString& list)
{
    const KindList k = StockKinds::KindsOfTypeCodes(datSet, list);
    return QList<int>(k.begin(), k.end());
}

// "SF1.DocId IN (?,?)" with the kinds appended to params; a never-true
// condition (a truth value on both back ends) for no kind.
QString kindCase(const QList<int>& kinds, QVariantList& params)
{
    if (kinds.isEmpty())
        return QStringLiteral("1 = 0");
    QStringList marks;
    for (int k : kinds) {
        marks << QStringLiteral("?");
        params << k;
    }
    return QStringLiteral("SF1.DocId IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QList<int> toList(const KindList& k) { return QList<int>(k.begin(), k.end()); }

struct Figures {
    double op = 0, cl = 0, rct = 0, isu = 0, pdn = 0, sal = 0, exc = 0, sht = 0;
};

}  // namespace

QString DefaultStkInTypes() { return QStringLiteral("'MRNS','PURC','SLRT','EXST','RPRD'"); }
QString DefaultStkOutTypes() { return QStringLiteral("'DLCH','SALE','PRRT','SHST','IPRD','ISSU'"); }

bool FilterClosing(const StkMntOptions& o, double closing)
{
    switch (o.closing) {
    case 0: return closing <= 0;
    case 1: return closing > 0;
    case 2: return true;
    case 3:
        switch (o.compare) {
        case 0: return closing == o.qty;
        case 1: return closing < o.qty;
        case 2: return closing > o.qty;
        default: return false;
        }
    default: return false;
    }
}

bool FilterMovement(const StkMntOptions& o, double moved)
{
    switch (o.movement) {
    case 1: return moved > 0;
    case 2: return moved <= 0;
    default: return true;
    }
}

int FillStkMnt(const StkMntOptions& o, qint32 runId, const StkMntConnections& cn,
               const std::function<void(int, int)>& progress)
{
    if (o.groupIds.isEmpty())
        return 0;

    // The products of the checked groups (of the supplier), with their group
    // names, unit and, for the simple report, the first attribute field.
    QStringList groupMarks;
    QVariantList params;
    qint64 locationField = 0;
    if (o.simple && cn.mst->tableExists(QStringLiteral("PrdFld"))) {
        auto rs = cn.mst->query(QStringLiteral("SELECT PrdFldId FROM PrdFld WHERE NewId = ? ORDER BY PrdFldId"), {o.newId});
        if (rs.next())
            locationField = rs.lng(QStringLiteral("PrdFldId"));
    }
    params << locationField << o.newId;
    for (qint64 g : o.groupIds) {
        groupMarks << QStringLiteral("?");
        params << g;
    }
    QString sql = QStringLiteral(
        "SELECT PrdMst.PrdId, PrdMst.PrdName, PrdMst.PrdCode, PrdGrpMst.PrdGrpName, PrdGrpMn.PrdGrpMnName, "
        "UnitMst.UnitSName, (SELECT PrdFldVal FROM PrdDetFld WHERE PrdDetFld.PrdId = PrdMst.PrdId AND PrdFldId = ? "
        "ORDER BY PrdDetFldId LIMIT 1) AS Location "
        "FROM PrdMst LEFT JOIN PrdGrpMst ON PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId "
        "LEFT JOIN PrdGrpMn ON PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId "
        "LEFT JOIN UnitMst ON UnitMst.UnitId = PrdMst.PrdUnit1Id "
        "WHERE PrdMst.NewId = ? AND PrdMst.PrdGrpId IN (%1)")
                      .arg(groupMarks.join(QLatin1Char(',')));
    if (o.sourceId > 0) {
        // A product listed twice for the supplier is read once.
        sql += QStringLiteral(" AND PrdMst.PrdId IN (SELECT PrdId FROM PrdSource WHERE ActId = ?)");
        params << o.sourceId;
    }
    const db::Table products = cn.mst->fetchAll(sql, params);

    // Every figure of every product in one pass over the year's postings.
    const QString from = o.from.toString(Qt::ISODate);
    const QString upTo = o.to.addDays(1).toString(Qt::ISODate);
    QVariantList p;
    auto inPeriod = [&](const QString& kindCond) {
        p << from;
        return QStringLiteral("sum(CASE WHEN SF1.DocDate >= ? AND %1 THEN SF2.Qty END)").arg(kindCond);
    };
    QStringList cols;
    {
        QVariantList kp;
        const QString rec = kindCase(toList(StockKinds::BalanceReceipts()), kp);
        const QString iss = kindCase(toList(StockKinds::BalanceIssues()), kp);
        // Balance movements before the start date and up to the end date.
        p << from;
        p += kp.mid(0, StockKinds::BalanceReceipts().size());
        cols << QStringLiteral("sum(CASE WHEN SF1.DocDate < ? AND %1 THEN SF2.Qty END)").arg(rec);
        p << from;
        p += kp.mid(StockKinds::BalanceReceipts().size());
        cols << QStringLiteral("sum(CASE WHEN SF1.DocDate < ? AND %1 THEN SF2.Qty END)").arg(iss);
        p += kp.mid(0, StockKinds::BalanceReceipts().size());
        cols << QStringLiteral("sum(CASE WHEN %1 THEN SF2.Qty END)").arg(rec);
        p += kp.mid(StockKinds::BalanceReceipts().size());
        cols << QStringLiteral("sum(CASE WHEN %1 THEN SF2.Qty END)").arg(iss);
    }
    auto periodCol = [&](const QList<int>& kinds) {
        QVariantList kp;
        const QString c = kindCase(kinds, kp);
        const QString s = inPeriod(c);
        p += kp;
        cols << s;
    };
    const QList<int> inKinds = o.inTypes.trimmed().isEmpty() ? QList<int>() : kindsOfTypes(cn.datSet, o.inTypes);
    const QList<int> outKinds = o.outTypes.trimmed().isEmpty() ? QList<int>() : kindsOfTypes(cn.datSet, o.outTypes);
    periodCol(inKinds);
    periodCol(outKinds);
    periodCol(toList(StockKinds::DocTypeClass(QStringLiteral("PDN"))));
    periodCol(o.salesQty ? kindsOfTypes(cn.datSet, QStringLiteral("'SALE'")) : QList<int>());
    periodCol(o.excessShortage ? toList(StockKinds::DocTypeClass(QStringLiteral("EXC"))) : QList<int>());
    periodCol(o.excessShortage ? toList(StockKinds::DocTypeClass(QStringLiteral("SHT"))) : QList<int>());
    p << o.yearStart.toString(Qt::ISODate) << upTo << o.newId << o.oldId;
    QHash<qint64, Figures> figures;
    {
        auto rs = cn.year->query(QStringLiteral("SELECT SF2.PrdId, %1 FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id "
                                                "WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? "
                                                "GROUP BY SF2.PrdId")
                                     .arg(cols.join(QStringLiteral(", "))),
                                 p);
        while (rs.next()) {
            Figures& f = figures[rs.value(0).toLongLong()];
            const double opRec = rs.value(1).toDouble(), opIss = rs.value(2).toDouble(), clRec = rs.value(3).toDouble(), clIss = rs.value(4).toDouble();
            f.op = opRec - opIss;
            f.cl = clRec - clIss;
            f.rct = rs.value(5).toDouble();
            f.isu = rs.value(6).toDouble();
            f.pdn = rs.value(7).toDouble();
            f.sal = rs.value(8).toDouble();
            f.exc = rs.value(9).toDouble();
            f.sht = rs.value(10).toDouble();
        }
        auto op = cn.year->query(QStringLiteral("SELECT PrdId, sum(Qty) FROM OpStk WHERE NewId = ? AND OldId = ? GROUP BY PrdId"),
                                 {o.newId, o.oldId});
        while (op.next()) {
            Figures& f = figures[op.value(0).toLongLong()];
            const double q = op.value(1).toDouble();
            f.op += q;
            f.cl += q;
        }
    }

    db::Transaction t(cn.work);
    // The rows go to the work database in batches: on a server a round trip
    // carries many rows instead of one.
    db::InsertBatch rows(cn.work, QStringLiteral("StkMnt"),
                         {QStringLiteral("StkId"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), QStringLiteral("PrdCode"),
                          QStringLiteral("PrdSubGrp"), QStringLiteral("PrdMnGrp"), QStringLiteral("Location"), QStringLiteral("OpQty"),
                          QStringLiteral("PrdnQty"), QStringLiteral("RctQty"), QStringLiteral("IsuQty"), QStringLiteral("ClStk"),
                          QStringLiteral("Rate"), QStringLiteral("DocId"), QStringLiteral("MdlId"), QStringLiteral("Unit"),
                          QStringLiteral("SalQty"), QStringLiteral("SalRate"), QStringLiteral("ExcQty"), QStringLiteral("ShrtQty")});
    const int max = products.size();
    int written = 0;
    for (int i = 0; i < max; ++i) {
        const QVariantList& r = products.rows.at(i);
        const qint64 prd = r.at(0).toLongLong();
        const Figures f = figures.value(prd);
        const bool keep = FilterClosing(o, f.cl) && FilterMovement(o, f.rct + f.isu);
        if (keep) {
            double rate = 0, salRate = 0;
            if (o.withValue) {
                switch (o.valueBy) {
                case 0:
                    rate = GetValRate(cn.year, o.to, prd, QLatin1String(kPurchaseKinds), QStringLiteral("Tns"), QStringLiteral("Pur"));
                    if (rate == 0)
                        rate = GetValRate(cn.year, o.to, prd, QLatin1String(kFurtherReceiptKinds), QStringLiteral("Tns"),
                                          QStringLiteral("Pur"));
                    break;
                case 1:
                    rate = GetValRate(cn.year, o.to, prd, QLatin1String(kSalesKinds), QStringLiteral("Tns"), QStringLiteral("Sal"));
                    break;
                case 2:
                    rate = GetValRate(cn.mst, o.to, prd, QString(), QStringLiteral("Mst"), QStringLiteral("Pur"));
                    break;
                case 3:
                    rate = GetValRate(cn.mst, o.to, prd, QString(), QStringLiteral("Mst"), QStringLiteral("Sal"));
                    break;
                default:
                    rate = GetRevRate(cn.year, o.to, prd, QLatin1String(kPurchaseKinds), 0);
                    break;
                }
                if (rate == 0) {
                    auto rs = cn.year->query(QStringLiteral("SELECT Rate FROM OpStk WHERE DocId IN (84, 85, 98, 99) AND NewId = ? "
                                                            "AND OldId = ? AND PrdId = ? ORDER BY OpStkId LIMIT 1"),
                                             {o.newId, o.oldId, prd});
                    if (rs.next())
                        rate = rs.value(0).toDouble();
                }
            }
            if (o.salesQty)
                salRate = GetValRate(cn.year, o.to, prd, QLatin1String(kSalesKinds), QStringLiteral("Tns"), QStringLiteral("Sal"));
            rows.add({runId, prd, r.at(1).toString().trimmed().toUpper(), r.at(2).toString().trimmed(),
                      r.at(3).toString().trimmed().toUpper(), r.at(4).toString().trimmed().toUpper(),
                      o.simple ? r.at(6).toString() : QString(), f.op, f.pdn, f.rct, f.isu, f.cl, rate, 0, 0,
                      r.at(5).toString(), o.salesQty ? f.sal : 0.0, salRate, o.excessShortage ? f.exc : 0.0,
                      o.excessShortage ? f.sht : 0.0});
            ++written;
        }
        if (progress)
            progress(i + 1, max);
    }
    rows.flush();
    t.commit();
    return written;
}
