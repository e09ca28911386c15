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

// "CASE WHEN <cond> AND kinds THEN 1 ELSE 0 END": a header's weight for one
// kind list; cond may be empty. An empty list: "IN (NULL)" never holds.
QString weightOf(const QString& cond, const KindList& kinds, QVariantList& params)
{
    const QString k = QStringLiteral("DocId IN (") + BindList(kinds, params) + QLatin1Char(')');
    return QStringLiteral("CASE WHEN %1%2 THEN 1 ELSE 0 END").arg(cond.isEmpty() ? QString() : cond + QStringLiteral(" AND "), k);
}

// The balance's weight of a header: +1 for its receipts, -1 for its issues.
QString balanceWeight(const QString& cond, QVariantList& params)
{
    // In two statements: the parameters follow the text's order.
    const QString in = weightOf(cond, StockKinds::BalanceReceipts(), params);
    return in + QStringLiteral(" - ") + weightOf(cond, StockKinds::BalanceIssues(), params);
}

// The year's headers of the request with their weights w0, w1, ... (and the
// day, with `day`), as a materialized list: every kind and date test runs
// once per document header, and the posting lines only multiply. `weights`
// are SQL expressions over SF1's columns.
QString headersOf(const QStringList& weights, bool day, const StockPassRequest& r, QVariantList& params)
{
    QStringList cols{QStringLiteral("SF1Id")};
    if (day)
        cols << QStringLiteral("substr(DocDate, 1, 10) AS Day");
    for (int i = 0; i < weights.size(); ++i)
        cols << QStringLiteral("%1 AS w%2").arg(weights.at(i)).arg(i);
    params << r.yearStart.toString(Qt::ISODate) << r.to.addDays(1).toString(Qt::ISODate) << r.newId << r.oldId;
    return QStringLiteral("WITH H AS MATERIALIZED (SELECT %1 FROM SF1 "
                          "WHERE DocDate >= ? AND DocDate < ? AND NewId = ? AND OldId = ?) ")
        .arg(cols.join(QStringLiteral(", ")));
}

// "sum(SF2.Qty * H.w<i>)" for each weight.
QStringList weightedSums(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("sum(SF2.Qty * H.w%1)").arg(i);
    return out;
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
    QStringList weights;
    const QString from = r.from.toString(Qt::ISODate);
    // Before the period: the balance's weight when the header is dated before it.
    p << from;
    weights << QStringLiteral("CASE WHEN DocDate < ? THEN %1 ELSE 0 END").arg(balanceWeight(QString(), p));
    weights << balanceWeight(QString(), p);
    for (const KindList& k : r.sums) {
        p << from;
        weights << weightOf(QStringLiteral("DocDate >= ?"), k, p);
    }
    // From the stock summary, which the writer keeps per product, day and
    // kind with the postings: no header to join, the rows already in product
    // order, and the weights tested once per product, day and kind.
    QStringList sums;
    for (const QString& w : std::as_const(weights))
        sums << QStringLiteral("sum(Qty * (%1))").arg(w);
    p << r.newId << r.oldId << r.yearStart.toString(Qt::ISODate) << r.to.addDays(1).toString(Qt::ISODate);
    // A row whose lines are all gone names a product without postings.
    const QString sql = QStringLiteral("SELECT PrdId, %1 FROM StkSum WHERE NewId = ? AND OldId = ? AND DocDate >= ? "
                                       "AND DocDate < ? AND Lines <> 0%2 GROUP BY PrdId")
                            .arg(sums.join(QStringLiteral(", ")), productCond(QStringLiteral("PrdId"), r, p));
    {
        auto rs = RequireConn(year)->query(sql, p);
        while (rs.next()) {
            StockFigures* f = figuresOf(rs.value(0).toLongLong());
            if (!f)
                continue;
            f->op = num(rs.value(1));
            f->cl = num(rs.value(2));
            for (int i = 0; i < r.sums.size(); ++i)
                f->sums[i] = num(rs.value(3 + i));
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
    QStringList weights;
    weights << balanceWeight(QString(), p);
    for (const KindList& k : r.sums)
        weights << weightOf(QString(), k, p);
    // The period's headers only; the day is the date part of DocDate, so a
    // date stored with a time of day falls on its day.
    StockPassRequest period = r;
    period.yearStart = r.from;
    const QString with = headersOf(weights, true, period, p);
    const QString sql = with
                        + QStringLiteral("SELECT SF2.PrdId, H.Day, %1 FROM H JOIN SF2 ON SF2.SF1Id = H.SF1Id WHERE 1 = 1%2 "
                                         "GROUP BY SF2.PrdId, H.Day ORDER BY SF2.PrdId, H.Day")
                              .arg(weightedSums(weights.size()).join(QStringLiteral(", ")),
                                   productCond(QStringLiteral("SF2.PrdId"), r, p));
    QList<StockDay> out;
    auto rs = RequireConn(year)->query(sql, p);
    while (rs.next()) {
        const qint64 prd = rs.value(0).toLongLong();
        if (filterAfter && !wanted.contains(prd))
            continue;
        StockDay d;
        d.prdId = prd;
        d.day = QDate::fromString(rs.value(1).toString(), Qt::ISODate);
        d.balanceMove = num(rs.value(2));
        d.sums.resize(r.sums.size());
        for (int i = 0; i < r.sums.size(); ++i)
            d.sums[i] = num(rs.value(3 + i));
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
