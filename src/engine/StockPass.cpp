#include "engine/StockPass.h"

#include "core/LibFun01.h"
#include "core/LibFun02.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>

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

// "WITH K (DocId, B, W0, W1, ...) AS (VALUES ...)": every kind of the
// balance's lists and of `lists` with its weights, B the balance's (+1 for a
// receipt, -1 for an issue, 0 for a kind in both, as the balance counts it)
// and Wi 1 when the kind is in lists[i]. Never empty: a row of no kind
// stands in when there are no kinds at all.
QString kindWeights(const QList<KindList>& lists, QVariantList& params)
{
    QMap<int, QVector<int>> weights;   // kind -> B, W0, W1, ...
    auto row = [&](int kind) -> QVector<int>& {
        QVector<int>& w = weights[kind];
        if (w.isEmpty())
            w = QVector<int>(1 + lists.size(), 0);
        return w;
    };
    for (int k : QSet<int>(StockKinds::BalanceReceipts().begin(), StockKinds::BalanceReceipts().end()))
        row(k)[0] += 1;
    for (int k : QSet<int>(StockKinds::BalanceIssues().begin(), StockKinds::BalanceIssues().end()))
        row(k)[0] -= 1;
    for (int i = 0; i < lists.size(); ++i)
        for (int k : lists.at(i))
            row(k)[1 + i] = 1;
    QStringList names{QStringLiteral("DocId"), QStringLiteral("B")};
    for (int i = 0; i < lists.size(); ++i)
        names << QStringLiteral("W%1").arg(i);
    // Typed places: a server cannot tell the type of a bare parameter in VALUES.
    const QString place = QStringLiteral("CAST(? AS INTEGER)");
    QStringList rows;
    for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
        QStringList cells{place};
        params << it.key();
        for (int w : it.value()) {
            cells << place;
            params << w;
        }
        rows << QLatin1Char('(') + cells.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (rows.isEmpty()) {
        QStringList cells{QStringLiteral("CAST(NULL AS INTEGER)")};
        for (int i = 0; i <= lists.size(); ++i)
            cells << QStringLiteral("0");
        rows << QLatin1Char('(') + cells.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QStringLiteral("WITH K (%1) AS (VALUES %2)").arg(names.join(QLatin1Char(',')), rows.join(QLatin1Char(',')));
}

// "CASE WHEN s.DocId IN (receipts) THEN s.Qty WHEN s.DocId IN (issues)
// THEN -s.Qty ELSE 0 END": a summary row's quantity as the balance counts it.
// A kind in both lists counts neither way.
QString balanceCase(QVariantList& params)
{
    const StockKinds::OneWay& w = StockKinds::BalanceOneWay();
    const QString a = BindList(w.receipts, params);
    const QString b = BindList(w.issues, params);
    return QStringLiteral("CASE WHEN s.DocId IN (%1) THEN s.Qty WHEN s.DocId IN (%2) THEN -s.Qty ELSE 0 END").arg(a, b);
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

    // From the stock summary, which the writer keeps per product, day and
    // kind with the postings: no header to join and the rows already in
    // product order.
    QVariantList p;
    QString sql;
    const QString from = r.from.toString(Qt::ISODate);
    const bool before = r.from > r.yearStart;   // nothing is before the year's first day
    bool lists = false;
    for (const KindList& k : r.sums)
        lists = lists || !k.isEmpty();
    if (!lists) {
        // The balance alone: each row's signed quantity from two kind-list
        // tests, cheaper than a look-up in a table of weights.
        // The parameters follow the text's order.
        QStringList sums;
        if (before) {
            p << from;
            sums << QStringLiteral("sum(CASE WHEN s.DocDate < ? THEN %1 ELSE 0 END)").arg(balanceCase(p));
        } else {
            sums << QStringLiteral("0");
        }
        sums << QStringLiteral("sum(%1)").arg(balanceCase(p));
        for (int i = 0; i < r.sums.size(); ++i)
            sums << QStringLiteral("0");
        sql = QStringLiteral("SELECT s.PrdId, %1 FROM StkSum s").arg(sums.join(QStringLiteral(", ")));
    } else {
        // Each kind's weights come from a small table joined by kind (one
        // look-up a row instead of two kind-list tests a figure): the
        // balance's B (+1 receipt, -1 issue) and W0, W1, ... for the lists.
        // A kind in none of the lists has no row there and adds nothing.
        const QString kinds = kindWeights(r.sums, p);
        QStringList sums;
        // Before the period, then the whole balance, then each list within the period.
        if (before) {
            sums << QStringLiteral("sum(CASE WHEN s.DocDate < ? THEN s.Qty * K.B ELSE 0 END)");
            p << from;
        } else {
            sums << QStringLiteral("0");
        }
        sums << QStringLiteral("sum(s.Qty * K.B)");
        for (int i = 0; i < r.sums.size(); ++i) {
            if (r.sums.at(i).isEmpty()) {
                sums << QStringLiteral("0");   // a list of no kinds sums nothing
            } else if (before) {
                sums << QStringLiteral("sum(CASE WHEN s.DocDate >= ? THEN s.Qty * K.W%1 ELSE 0 END)").arg(i);
                p << from;
            } else {
                sums << QStringLiteral("sum(s.Qty * K.W%1)").arg(i);
            }
        }
        sql = QStringLiteral("%1 SELECT s.PrdId, %2 FROM StkSum s LEFT JOIN K ON K.DocId = s.DocId")
                  .arg(kinds, sums.join(QStringLiteral(", ")));
    }
    p << r.newId << r.oldId << r.yearStart.toString(Qt::ISODate) << r.to.addDays(1).toString(Qt::ISODate);
    // A row whose lines are all gone names a product without postings.
    sql += QStringLiteral(" WHERE s.NewId = ? AND s.OldId = ? AND s.DocDate >= ? AND s.DocDate < ? AND s.Lines <> 0%1 "
                          "GROUP BY s.PrdId")
               .arg(productCond(QStringLiteral("s.PrdId"), r, p));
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
    // From the stock summary, with the kinds' weights as in ReadStockFigures.
    // The day is the date part of DocDate, so a date stored with a time of
    // day falls on its day.
    QVariantList p;
    const QString kinds = kindWeights(r.sums, p);
    QStringList sums{QStringLiteral("sum(s.Qty * K.B)")};
    for (int i = 0; i < r.sums.size(); ++i)
        sums << (r.sums.at(i).isEmpty() ? QStringLiteral("0") : QStringLiteral("sum(s.Qty * K.W%1)").arg(i));
    p << r.newId << r.oldId << r.from.toString(Qt::ISODate) << r.to.addDays(1).toString(Qt::ISODate);
    const QString sql = QStringLiteral("%1 SELECT s.PrdId, substr(s.DocDate, 1, 10) AS Day, %2 FROM StkSum s "
                                       "LEFT JOIN K ON K.DocId = s.DocId WHERE s.NewId = ? AND s.OldId = ? AND s.DocDate >= ? "
                                       "AND s.DocDate < ? AND s.Lines <> 0%3 GROUP BY s.PrdId, substr(s.DocDate, 1, 10) "
                                       "ORDER BY s.PrdId, Day")
                            .arg(kinds, sums.join(QStringLiteral(", ")), productCond(QStringLiteral("s.PrdId"), r, p));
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
