#include "engine/StockPass.h"

#include "core/LibFun01.h"
#include "core/LibFun02.h"

#include <QSet>
#include <QStringList>

namespace {

// A list of products short enough to go into the statement; a longer one is
// applied to the answer instead (a pass over the year reads it all anyway).
constexpr int kBoundProducts = 500;

// " AND SF2.PrdId IN (...)" for a short product list, else nothing.
QString productCond(const QString& column, const StockPassRequest& r, QVariantList& params)
{
    if (r.products.isEmpty() || r.products.size() > kBoundProducts)
        return QString();
    return QStringLiteral(" AND ") + column + QStringLiteral(" IN (") + BindList(r.products, params) + QLatin1Char(')');
}

// "sum(CASE WHEN <cond> AND kinds THEN SF2.Qty END)"; cond may be empty.
QString sumOf(const QString& cond, const KindList& kinds, QVariantList& params)
{
    // An empty list: "IN (NULL)" never holds.
    const QString k = QStringLiteral("SF1.DocId IN (") + BindList(kinds, params) + QLatin1Char(')');
    return QStringLiteral("sum(CASE WHEN %1%2 THEN SF2.Qty END)").arg(cond.isEmpty() ? QString() : cond + QStringLiteral(" AND "), k);
}

double num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

}  // namespace

QHash<qint64, StockFigures> ReadStockFigures(const db::ConnPtr& year, const StockPassRequest& r)
{
    QHash<qint64, StockFigures> out;
    const QSet<qint64> wanted(r.products.begin(), r.products.end());
    const bool filterAfter = r.products.size() > kBoundProducts;
    auto figuresOf = [&](qint64 prd) -> StockFigures* {
        if (filterAfter && !wanted.contains(prd))
            return nullptr;
        StockFigures& f = out[prd];
        if (f.sums.size() != r.sums.size())
            f.sums = QVector<double>(r.sums.size(), 0.0);
        return &f;
    };

    // Opening and closing movement of the balance, then the period's sums.
    QVariantList p;
    QStringList cols;
    const QString from = r.from.toString(Qt::ISODate);
    p << from;
    cols << sumOf(QStringLiteral("SF1.DocDate < ?"), StockKinds::BalanceReceipts(), p);
    p << from;
    cols << sumOf(QStringLiteral("SF1.DocDate < ?"), StockKinds::BalanceIssues(), p);
    cols << sumOf(QString(), StockKinds::BalanceReceipts(), p);
    cols << sumOf(QString(), StockKinds::BalanceIssues(), p);
    for (const KindList& k : r.sums) {
        p << from;
        cols << sumOf(QStringLiteral("SF1.DocDate >= ?"), k, p);
    }
    p << r.yearStart.toString(Qt::ISODate) << r.to.addDays(1).toString(Qt::ISODate) << r.newId << r.oldId;
    const QString sql = QStringLiteral("SELECT SF2.PrdId, %1 FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id "
                                       "WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ?%2 "
                                       "GROUP BY SF2.PrdId")
                            .arg(cols.join(QStringLiteral(", ")), productCond(QStringLiteral("SF2.PrdId"), r, p));
    {
        auto rs = RequireConn(year)->query(sql, p);
        while (rs.next()) {
            StockFigures* f = figuresOf(rs.value(0).toLongLong());
            if (!f)
                continue;
            f->op = num(rs.value(1)) - num(rs.value(2));
            f->cl = num(rs.value(3)) - num(rs.value(4));
            for (int i = 0; i < r.sums.size(); ++i)
                f->sums[i] = num(rs.value(5 + i));
        }
    }
    // The opening stock counts whatever its kind, as in the balance.
    QVariantList op{r.newId, r.oldId};
    const QString opSql = QStringLiteral("SELECT PrdId, sum(Qty) FROM OpStk WHERE NewId = ? AND OldId = ?%1 GROUP BY PrdId")
                              .arg(productCond(QStringLiteral("PrdId"), r, op));
    auto rs = RequireConn(year)->query(opSql, op);
    while (rs.next()) {
        StockFigures* f = figuresOf(rs.value(0).toLongLong());
        if (!f)
            continue;
        const double q = num(rs.value(1));
        f->op += q;
        f->cl += q;
    }
    return out;
}

QList<StockDay> ReadStockDays(const db::ConnPtr& year, const StockPassRequest& r)
{
    const QSet<qint64> wanted(r.products.begin(), r.products.end());
    const bool filterAfter = r.products.size() > kBoundProducts;
    QVariantList p;
    QStringList cols;
    cols << sumOf(QString(), StockKinds::BalanceReceipts(), p);
    cols << sumOf(QString(), StockKinds::BalanceIssues(), p);
    for (const KindList& k : r.sums)
        cols << sumOf(QString(), k, p);
    p << r.from.toString(Qt::ISODate) << r.to.addDays(1).toString(Qt::ISODate) << r.newId << r.oldId;
    // The day is the date part of DocDate, so a date stored with a time of
    // day falls on its day.
    const QString sql = QStringLiteral("SELECT SF2.PrdId, substr(SF1.DocDate, 1, 10) AS Day, %1 "
                                       "FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id "
                                       "WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ?%2 "
                                       "GROUP BY SF2.PrdId, substr(SF1.DocDate, 1, 10) ORDER BY SF2.PrdId, Day")
                            .arg(cols.join(QStringLiteral(", ")), productCond(QStringLiteral("SF2.PrdId"), r, p));
    QList<StockDay> out;
    auto rs = RequireConn(year)->query(sql, p);
    while (rs.next()) {
        const qint64 prd = rs.value(0).toLongLong();
        if (filterAfter && !wanted.contains(prd))
            continue;
        StockDay d;
        d.prdId = prd;
        d.day = QDate::fromString(rs.value(1).toString(), Qt::ISODate);
        d.balanceMove = num(rs.value(2)) - num(rs.value(3));
        d.sums.resize(r.sums.size());
        for (int i = 0; i < r.sums.size(); ++i)
            d.sums[i] = num(rs.value(4 + i));
        out << d;
    }
    return out;
}

QHash<qint64, double> ReadPhysCounts(const db::ConnPtr& year, int newId, int oldId, const QDate& day)
{
    QHash<qint64, double> out;
    auto rs = RequireConn(year)->query(QStringLiteral("SELECT PrdId, sum(Qty) FROM PhysStk WHERE DocDate >= ? AND DocDate < ? "
                                                      "AND DocId = ? AND NewId = ? AND OldId = ? GROUP BY PrdId"),
                                       {day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate), kPhysCountKind, newId,
                                        oldId});
    while (rs.next())
        out.insert(rs.value(0).toLongLong(), num(rs.value(1)));
    return out;
}
