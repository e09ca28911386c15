#include "engine/StockPass.h"

#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "platform/db/FastRows.h"
#include "platform/db/FigureSum.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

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

// "yyyy-MM", as the month rows keep it.
QString monthText(const QDate& d)
{
    return QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
}

QDate monthStart(const QDate& d) { return QDate(d.year(), d.month(), 1); }

// The day of "yyyy-MM-dd" read digit by digit; an invalid date for other text.
QDate isoDay(QByteArrayView t)
{
    auto number = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return QDate();
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

// Each document kind's weight in the balance (+1, -1, or 0 for a kind in both
// lists or neither) and whether it is in each kind list, looked up by kind.
class KindTable {
public:
    explicit KindTable(const QList<KindList>& lists) : m_lists(int(lists.size()))
    {
        // A kind below 0 counts nowhere.
        for (int k : QSet<int>(StockKinds::BalanceReceipts().begin(), StockKinds::BalanceReceipts().end()))
            if (k >= 0)
                at(k).balance += 1;
        for (int k : QSet<int>(StockKinds::BalanceIssues().begin(), StockKinds::BalanceIssues().end()))
            if (k >= 0)
                at(k).balance -= 1;
        for (int i = 0; i < lists.size(); ++i)
            for (int k : lists.at(i))
                if (k >= 0) {
                    at(k).in[i] = 1;
                    at(k).any = true;
                }
    }
    int balance(qint64 kind) const { return kind >= 0 && kind < qint64(m_kinds.size()) ? m_kinds[kind].balance : 0; }
    bool in(int list, qint64 kind) const { return kind >= 0 && kind < qint64(m_kinds.size()) && m_kinds[kind].in[list]; }
    bool inAny(qint64 kind) const { return kind >= 0 && kind < qint64(m_kinds.size()) && m_kinds[kind].any; }

private:
    struct Kind {
        int balance = 0;
        std::vector<char> in;
        bool any = false;
    };
    Kind& at(int kind)
    {
        if (kind >= int(m_kinds.size()))
            m_kinds.resize(kind + 1, Kind{0, std::vector<char>(m_lists, 0), false});
        return m_kinds[kind];
    }
    int m_lists;
    std::vector<Kind> m_kinds;
};

// A row's quantity read once as a figure for every sum it goes into (the
// balance, signed, and each kind list's sum).
class RowFigure {
public:
    explicit RowFigure(double qty) : m_qty(qty), m_exact(db::FigureNanos(qty, &m_nanos)) {}
    void addTo(db::FigureSum& sum, int sign = 1) const
    {
        if (sign == 0)
            return;
        if (m_exact)
            sum.addNanos(sign > 0 ? m_nanos : -m_nanos);
        else
            sum.add(sign * m_qty);
    }

private:
    double m_qty;
    __int128 m_nanos = 0;
    bool m_exact;
};

// A product's figures as they are read: exact sums of the rows' figures,
// given out as StockFigures when the pass ends.
struct FigureSums {
    db::FigureSum op, cl;
    QVector<db::FigureSum> sums;
};

// The figures of each row's product for rows that come product by
// product: one look-up for each run of rows of one product.
template <typename At>
class ProductRows {
public:
    explicit ProductRows(At& at) : m_at(at) {}
    FigureSums* of(qint64 prd)
    {
        if (!m_started || prd != m_current) {
            m_started = true;
            m_current = prd;
            m_figures = m_at(prd);
        }
        return m_figures;
    }

private:
    At& m_at;
    bool m_started = false;
    qint64 m_current = 0;
    FigureSums* m_figures = nullptr;
};

// Each product's opening balance (before `from`) and closing balance (up to
// and including `to`), both from the year's first day, added into the
// figures that `at` gives (nullptr: a product not wanted): the opening
// stock counts in both; a month that lies whole before a bound counts its
// month row (StkMonth, already signed as the balance counts it); a month
// that a bound cuts counts its day rows up to the bound, found through the
// products' month rows of that month, each by its key, instead of through
// every day row of the year. Each part is its own statement read in its
// key order, so no part's rows are sorted to be grouped.
template <typename At>
void readBalances(const db::ConnPtr& year, const StockPassRequest& r, At at)
{
    const db::ConnPtr& cn = RequireConn(year);
    const QDate y = r.yearStart, from = std::max(r.from, r.yearStart), upTo = r.to.addDays(1);
    // The months that a bound cuts, read by day.
    QList<QDate> cut;
    for (const QDate& bound : {y, from, upTo})
        if (bound.day() != 1 && bound >= y && bound <= upTo && !cut.contains(monthStart(bound)))
            cut << monthStart(bound);
    {
        QVariantList p{r.newId, r.oldId};
        const QString sql =
            QStringLiteral("SELECT PrdId, Qty FROM OpStk WHERE NewId = ? AND OldId = ?") + productCond(QStringLiteral("PrdId"), r, p);
        db::RowReader rs(cn, sql, p);
        while (rs.next())
            if (FigureSums* f = at(rs.int64(0))) {
                const RowFigure q(rs.real(1));
                q.addTo(f->op);
                q.addTo(f->cl);
            }
    }
    if (y >= upTo)
        return;
    {
        // Whole months: the opening counts those before the month of `from`
        // (that month itself is either whole after it or cut), none when
        // `from` lies in the year's first month.
        QVariantList p;
        QString opening = QStringLiteral("0");
        if (monthText(from) > monthText(y)) {
            opening = QStringLiteral("figsum(CASE WHEN Month < ? THEN Qty ELSE 0 END)");
            p << monthText(from);
        }
        p << r.newId << r.oldId << monthText(y) << monthText(upTo);
        QString sql = QStringLiteral("SELECT PrdId, %1, figsum(Qty) FROM StkMonth "
                                     "WHERE NewId = ? AND OldId = ? AND Month >= ? AND Month < ? AND Lines <> 0")
                          .arg(opening);
        if (!cut.isEmpty()) {
            QStringList cutText;
            for (const QDate& m : cut)
                cutText << monthText(m);
            sql += QStringLiteral(" AND Month NOT IN (%1)").arg(BindList(cutText, p));
        }
        sql += productCond(QStringLiteral("PrdId"), r, p) + QStringLiteral(" GROUP BY PrdId");
        db::RowReader rs(cn, sql, p);
        while (rs.next())
            if (FigureSums* f = at(rs.int64(0))) {
                f->op.add(rs.real(1));
                f->cl.add(rs.real(2));
            }
    }
    const KindTable kinds({});
    for (const QDate& m : cut) {
        const QDate lo = std::max(m, y), hi = std::min(m.addMonths(1), upTo);
        if (lo >= hi)
            continue;
        QVariantList p{from.toString(Qt::ISODate)};
        QString sql = QStringLiteral("SELECT s.PrdId, CASE WHEN s.DocDate < ? THEN 1 ELSE 0 END, s.DocId, s.Qty "
                                     "FROM StkMonth m CROSS JOIN StkSum s WHERE m.NewId = ? AND m.OldId = ? AND m.Month = ? "
                                     "AND m.Lines <> 0");
        p << r.newId << r.oldId << monthText(m);
        sql += productCond(QStringLiteral("m.PrdId"), r, p);
        sql += QStringLiteral(" AND s.PrdId = m.PrdId AND s.NewId = ? AND s.OldId = ? AND s.DocDate >= ? AND s.DocDate < ? "
                              "AND s.Lines <> 0");
        p << r.newId << r.oldId << lo.toString(Qt::ISODate) << hi.toString(Qt::ISODate);
        db::RowReader rs(cn, sql, p);
        ProductRows<At> rows(at);
        // Each day row's quantity as the balance counts it, its kind looked up in a table.
        while (rs.next()) {
            FigureSums* f = rows.of(rs.int64(0));
            if (!f)
                continue;
            const int sign = kinds.balance(rs.int64(2));
            if (sign == 0)
                continue;
            const RowFigure q(rs.real(3));
            if (rs.int64(1) != 0)
                q.addTo(f->op, sign);
            q.addTo(f->cl, sign);
        }
    }
}

// " AND <column> IN (...)" for one chunk of products, or nothing for every product.
QString chunkCond(const QString& column, const QList<qint64>& chunk, QVariantList& p)
{
    return chunk.isEmpty() ? QString() : QStringLiteral(" AND ") + column + QStringLiteral(" IN (") + BindList(chunk, p) + QLatin1Char(')');
}

}  // namespace

QHash<qint64, StockFigures> ReadStockFigures(const db::ConnPtr& year, const StockPassRequest& r)
{
    QHash<qint64, FigureSums> read;
    const QSet<qint64> wanted(r.products.begin(), r.products.end());
    const bool filterAfter = r.products.size() > kBoundProducts;
    auto figuresOf = [&](qint64 prd) -> FigureSums* {
        if (filterAfter && !wanted.contains(prd))
            return nullptr;
        FigureSums& f = read[prd];
        if (f.sums.size() != r.sums.size())
            f.sums = QVector<db::FigureSum>(r.sums.size());
        return &f;
    };
    // Every balance and sum is the exact sum of its rows' figures.
    auto figures = [&] {
        QHash<qint64, StockFigures> out;
        out.reserve(read.size());
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            StockFigures& f = out[it.key()];
            f.op = it->op.value();
            f.cl = it->cl.value();
            f.sums.resize(it->sums.size());
            for (qsizetype i = 0; i < it->sums.size(); ++i)
                f.sums[i] = it->sums.at(i).value();
        }
        return out;
    };

    // The balances: the opening stock, a row per whole month and the day
    // rows of the months that a bound cuts, so the cost follows the months
    // and one month's days, not the year's postings.
    readBalances(year, r, figuresOf);

    // The sums of the kind lists over the period from the day rows of the
    // period alone. Each kind's weights come from a small table joined by
    // kind (one look-up a row instead of a kind-list test a figure); a kind
    // in none of the lists adds nothing.
    bool lists = false;
    for (const KindList& k : r.sums)
        lists = lists || !k.isEmpty();
    const QDate first = std::max(r.from, r.yearStart), upTo = r.to.addDays(1);
    if (!lists || first >= upTo)
        return figures();
    if (year->readsRowsInProcess()) {
        // Rows read in this process come in the summary's key order, product
        // by product, and are summed here by each kind's lists: one look-up in
        // a table by kind a row, no join and no grouping.
        const KindTable kinds(r.sums);
        QVariantList p{r.newId, r.oldId, first.toString(Qt::ISODate), upTo.toString(Qt::ISODate)};
        const QString sql = QStringLiteral("SELECT PrdId, DocId, Qty FROM StkSum WHERE NewId = ? AND OldId = ? AND DocDate >= ? "
                                           "AND DocDate < ? AND Lines <> 0") +
                            productCond(QStringLiteral("PrdId"), r, p);
        db::RowReader rs(year, sql, p);
        ProductRows<decltype(figuresOf)> rows(figuresOf);
        while (rs.next()) {
            FigureSums* f = rows.of(rs.int64(0));
            if (!f)
                continue;
            const qint64 kind = rs.int64(1);
            if (!kinds.inAny(kind))
                continue;
            const RowFigure qty(rs.real(2));
            for (int i = 0; i < r.sums.size(); ++i)
                if (kinds.in(i, kind))
                    qty.addTo(f->sums[i]);
        }
        return figures();
    }
    QVariantList p;
    const QString kinds = kindWeights(r.sums, p);
    QStringList sums;
    for (int i = 0; i < r.sums.size(); ++i)
        sums << (r.sums.at(i).isEmpty() ? QStringLiteral("0") : QStringLiteral("figsum(s.Qty * K.W%1)").arg(i));
    p << r.newId << r.oldId << first.toString(Qt::ISODate) << upTo.toString(Qt::ISODate);
    // A row whose lines are all gone names a product without postings.
    const QString sql = QStringLiteral("%1 SELECT s.PrdId, %2 FROM StkSum s JOIN K ON K.DocId = s.DocId "
                                       "WHERE s.NewId = ? AND s.OldId = ? AND s.DocDate >= ? AND s.DocDate < ? AND s.Lines <> 0%3 "
                                       "GROUP BY s.PrdId")
                            .arg(kinds, sums.join(QStringLiteral(", ")), productCond(QStringLiteral("s.PrdId"), r, p));
    auto rs = RequireConn(year)->query(sql, p);
    while (rs.next()) {
        FigureSums* f = figuresOf(rs.value(0).toLongLong());
        if (!f)
            continue;
        for (int i = 0; i < r.sums.size(); ++i)
            f->sums[i].add(num(rs.value(1 + i)));
    }
    return figures();
}

QHash<qint64, ProductDays> ReadStockDays(const db::ConnPtr& year, const StockPassRequest& r)
{
    QHash<qint64, ProductDays> out;
    const QDate y = r.yearStart, first = std::max(r.from, r.yearStart), upTo = r.to.addDays(1);
    // Whole months from `lo` to the month of `first` come from the month
    // rows; the days of that month before `first` and of the period from the
    // day rows, in one read. A year that starts inside a month reads that
    // month's days before the first whole month by day too.
    const QDate lo = y.day() == 1 ? y : monthStart(y).addMonths(1);
    QDate dayStart = monthStart(first);
    if (dayStart < lo)
        dayStart = y;
    const bool months = lo < dayStart, cutFirst = y < lo && lo <= dayStart;

    // The products in key order, so many as a statement binds at a time.
    QList<QList<qint64>> chunks;
    if (r.products.isEmpty()) {
        chunks << QList<qint64>();
    } else {
        QList<qint64> ids = QSet<qint64>(r.products.begin(), r.products.end()).values();
        std::sort(ids.begin(), ids.end());
        for (qsizetype i = 0; i < ids.size(); i += kBoundProducts)
            chunks << ids.mid(i, kBoundProducts);
    }
    const KindTable kinds(r.sums);
    const QString prd = QStringLiteral("PrdId");
    // The period's days' texts, made once each.
    QVector<QString> dayTexts(std::max<qint64>(0, upTo.toJulianDay() - first.toJulianDay()));
    for (const QList<qint64>& chunk : std::as_const(chunks)) {
        // The opening: opening stock, whole months, and the cut first month's days.
        {
            QVariantList p{r.newId, r.oldId};
            QString sql = QStringLiteral("SELECT PrdId, figsum(Q) FROM (SELECT PrdId, Qty AS Q FROM OpStk WHERE NewId = ? AND OldId = ?") +
                          chunkCond(prd, chunk, p);
            if (months) {
                p << r.newId << r.oldId << monthText(lo) << monthText(dayStart);
                sql += QStringLiteral(" UNION ALL SELECT PrdId, Qty FROM StkMonth WHERE NewId = ? AND OldId = ? AND Month >= ? "
                                      "AND Month < ? AND Lines <> 0") +
                       chunkCond(prd, chunk, p);
            }
            if (cutFirst) {
                sql += QStringLiteral(" UNION ALL SELECT s.PrdId, ") + balanceCase(p) +
                       QStringLiteral(" FROM StkSum s WHERE s.NewId = ? AND s.OldId = ? AND s.DocDate >= ? AND s.DocDate < ? "
                                      "AND s.Lines <> 0");
                p << r.newId << r.oldId << y.toString(Qt::ISODate) << lo.toString(Qt::ISODate);
                sql += chunkCond(QStringLiteral("s.PrdId"), chunk, p);
            }
            sql += QStringLiteral(") AS t GROUP BY PrdId");
            db::RowReader rs(RequireConn(year), sql, p);
            while (rs.next())
                out[rs.int64(0)].op = rs.real(1);
        }
        // The day rows from dayStart to the end of the period, by product and
        // date as the summary's key keeps them.
        QVariantList p{r.newId, r.oldId, dayStart.toString(Qt::ISODate), upTo.toString(Qt::ISODate)};
        const QString sql = QStringLiteral("SELECT PrdId, DocDate, DocId, Qty FROM StkSum WHERE NewId = ? AND OldId = ? AND DocDate >= ? "
                                           "AND DocDate < ? AND Lines <> 0") +
                            chunkCond(prd, chunk, p) + QStringLiteral(" ORDER BY PrdId, DocDate");
        db::RowReader rs(RequireConn(year), sql, p);
        // Days are compared as the summary's text, read without a QString
        // a row; a day's text is made once for every product's rows of it.
        const QByteArray firstText = first.toString(Qt::ISODate).toLatin1();
        qint64 current = 0;
        ProductDays* pd = nullptr;
        QByteArray day;           // the day of the rows before
        bool before = false;      // that day lies before `first`
        bool newDay = true;
        const int lists = int(r.sums.size());
        // The product's opening and its day's figures summed exactly while
        // their rows come, and given out when the day or the product ends.
        db::FigureSum op, move;
        QVector<db::FigureSum> daySums(lists);
        bool dayOpen = false;
        auto closeDay = [&] {
            if (!dayOpen)
                return;
            dayOpen = false;
            pd->days.last().balanceMove = move.value();
            double* sums = pd->sums.data() + (pd->days.size() - 1) * lists;
            for (int i = 0; i < lists; ++i)
                sums[i] = daySums.at(i).value();
        };
        auto closeProduct = [&] {
            if (!pd)
                return;
            closeDay();
            pd->op = op.value();
        };
        while (rs.next()) {
            const qint64 id = rs.int64(0);
            if (!pd || id != current) {
                closeProduct();
                current = id;
                pd = &out[id];
                pd->lists = lists;
                op = db::FigureSum();
                op.add(pd->op);
                newDay = true;
            }
            const QByteArrayView text = rs.utf8(1);
            const QByteArrayView date = text.first(std::min<qsizetype>(10, text.size()));
            if (newDay || date != QByteArrayView(day)) {
                newDay = true;
                day.resize(date.size());   // keeps its room: no allocation a day
                std::memcpy(day.data(), date.data(), size_t(date.size()));
                before = QByteArrayView(day) < QByteArrayView(firstText);
            }
            const qint64 kind = rs.int64(2);
            const RowFigure qty(rs.real(3));
            if (before) {
                qty.addTo(op, kinds.balance(kind));
                newDay = false;
                continue;
            }
            if (newDay) {
                newDay = false;
                closeDay();
                StockDay d;
                d.day = isoDay(day);
                // Every product's rows of a day share its text.
                const qint64 at = d.day.isValid() ? d.day.toJulianDay() - first.toJulianDay() : -1;
                if (at >= 0 && at < dayTexts.size()) {
                    if (dayTexts.at(at).isNull())
                        dayTexts[at] = QString::fromLatin1(day);
                    d.text = dayTexts.at(at);
                } else {
                    d.text = QString::fromLatin1(day);
                }
                pd->days << d;
                pd->sums.resize(pd->sums.size() + lists, 0.0);
                move = db::FigureSum();
                for (db::FigureSum& f : daySums)
                    f = db::FigureSum();
                dayOpen = true;
            }
            qty.addTo(move, kinds.balance(kind));
            if (kinds.inAny(kind))
                for (int i = 0; i < lists; ++i)
                    if (kinds.in(i, kind))
                        qty.addTo(daySums[i]);
        }
        closeProduct();
    }
    return out;
}

QHash<qint64, double> ReadPhysCounts(const db::ConnPtr& year, int newId, int oldId, const QDate& day)
{
    QHash<qint64, double> out;
    auto rs = RequireConn(year)->query(QStringLiteral("SELECT PrdId, figsum(Qty) FROM PhysStk WHERE DocDate >= ? AND DocDate < ? "
                                                      "AND DocId = ? AND NewId = ? AND OldId = ? GROUP BY PrdId"),
                                       {day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate), kPhysCountKind, newId,
                                        oldId});
    while (rs.next())
        out.insert(rs.value(0).toLongLong(), num(rs.value(1)));
    return out;
}
