#include "engine/Stock.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "platform/db/FigureSum.h"
#include "platform/ui/MsgBox.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

// ======================================================================
// Kind lists of the store balance and of the movement classes. The lists
// differ on purpose: REC lacks 223, 225 and 229 of the balance's receipts,
// ISS lacks 210, 222, 224 and 228 of its issues; 142 is in REC, SRT and SAL.
// ======================================================================
namespace {

const KindList kBalanceReceipts = {1,   3,   6,   8,   9,   11,  13,  52,  78,  80,  83,  86,  88,  90,
                                   92,  94,  96,  101, 103, 107, 109, 111, 113, 115, 117, 119, 121, 123,
                                   125, 126, 127, 132, 134, 142, 150, 151, 153, 166, 167, 168, 169, 170,
                                   172, 177, 180, 182, 197, 199, 200, 202, 223, 225, 229};
const KindList kBalanceIssues = {2,   4,   5,   7,   10,  12,  14,  53,  72,  73,  79,  81,  82,  87,  89,  91,  93,
                                 95,  97,  100, 102, 104, 105, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 128,
                                 129, 130, 131, 133, 135, 141, 146, 148, 149, 152, 156, 157, 158, 159, 161, 162, 163,
                                 164, 165, 171, 173, 178, 179, 181, 186, 196, 201, 209, 210, 222, 224, 228};

struct MovementClassDef {
    const char* name;
    KindList kinds;
};

const QList<MovementClassDef>& movementClasses()
{
    static const QList<MovementClassDef> classes = {
        {"REC", {1,   3,   6,   8,   9,   11,  13,  52,  78,  80,  83,  86,  88,  90,  92,  94,  96,
                 101, 103, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 126, 127, 132, 134, 142,
                 150, 151, 153, 166, 167, 168, 169, 170, 172, 177, 180, 182, 197, 199, 200, 202}},
        {"ISS", {2,   4,   5,   7,   10,  12,  14,  53,  72,  73,  79,  81,  82,  87,  89,  91,  93,  95,  97,  100, 102,
                 104, 105, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 128, 129, 130, 131, 133, 135, 141, 146,
                 148, 149, 152, 156, 157, 158, 159, 161, 162, 163, 164, 165, 171, 173, 178, 179, 181, 186, 196, 201, 209}},
        {"PRT", {12, 81, 91, 97}},
        {"SRT", {11, 80, 90, 96, 142}},
        {"SAL", {2, 5, 7, 14, 87, 93, 108, 110, 112, 114, 116, 118, 120, 122, 124, 135, 141, 142, 146, 148, 162, 163, 165,
                 186, 210, 224, 228}},
        {"PUR", {1, 6, 8, 13, 86, 92, 107, 109, 111, 113, 115, 117, 119, 121, 123, 134, 150, 151, 170, 225}},
        {"DC", {4, 10, 79, 89, 95, 128, 129, 130, 131, 133, 149, 152, 156, 157, 158, 159, 171, 173, 178}},
        {"GRN", {3, 9, 78, 88, 94, 125, 126, 127, 132, 166, 167, 168, 169, 172, 177, 199}},
    };
    return classes;
}

// The classes of GetStkQtyByDocType used when no type code applies.
const KindList kDocTypePdn = {180, 182};
const KindList kDocTypeExc = {52, 83, 101, 103};
const KindList kDocTypeSht = {53, 82, 100, 102};

const KindList kNone;

// Type codes of a list such as "'MRNS', 'PURC'": quotes and blanks removed,
// upper case, empty entries left out.
QStringList typeCodes(const QString& list)
{
    QStringList out;
    for (const QString& c : ParseQuotedList(list))
        out << c.toUpper();
    return out;
}

}  // namespace

namespace StockKinds {

const KindList& BalanceReceipts() { return kBalanceReceipts; }
const KindList& BalanceIssues() { return kBalanceIssues; }

QStringList MovementClasses()
{
    QStringList out;
    for (const auto& c : movementClasses())
        out << QString::fromLatin1(c.name);
    return out;
}

const KindList& MovementClass(const QString& cls)
{
    for (const auto& c : movementClasses())
        if (cls == QLatin1String(c.name))
            return c.kinds;
    return kNone;
}

const KindList& DocTypeClass(const QString& cls)
{
    if (cls == QLatin1String("PDN"))
        return kDocTypePdn;
    if (cls == QLatin1String("EXC"))
        return kDocTypeExc;
    if (cls == QLatin1String("SHT"))
        return kDocTypeSht;
    return kNone;
}

KindList KindsOfTypeCodes(const db::ConnPtr& datSet, const QString& typeList)
{
    // Each code a bound value.
    KindList kinds;
    const QStringList codes = typeCodes(typeList);
    if (codes.isEmpty())
        return kinds;
    QStringList marks;
    QVariantList params;
    for (const QString& c : codes) {
        marks << QStringLiteral("?");
        params << c;
    }
    auto rs = engine_detail::Query(datSet,
                                   QStringLiteral("SELECT DocId FROM DocIdDef WHERE upper(trim(DocType)) IN (%1) ORDER BY DocId")
                                       .arg(marks.join(QLatin1Char(','))),
                                   params);
    while (rs.next())
        kinds << int(rs.lng(QStringLiteral("DocId")));
    return kinds;
}

QString InClause(const QString& column, const KindList& kinds)
{
    QStringList ids;
    for (int k : kinds)
        ids << QString::number(k);
    return column + QStringLiteral(" IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

const OneWay& BalanceOneWay()
{
    static const OneWay sides = [] {
        const QSet<int> in(kBalanceReceipts.begin(), kBalanceReceipts.end()), out(kBalanceIssues.begin(), kBalanceIssues.end());
        OneWay s;
        for (int k : kBalanceReceipts)
            if (!out.contains(k))
                s.receipts << k;
        for (int k : kBalanceIssues)
            if (!in.contains(k))
                s.issues << k;
        std::sort(s.receipts.begin(), s.receipts.end());
        std::sort(s.issues.begin(), s.issues.end());
        return s;
    }();
    return sides;
}

int BalanceDirection(int kind)
{
    static const std::vector<signed char> table = [] {
        const OneWay& w = BalanceOneWay();
        int top = 0;
        for (int k : w.receipts + w.issues)
            top = std::max(top, k);
        std::vector<signed char> t(std::size_t(top) + 1, 0);
        for (int k : w.receipts)
            t[std::size_t(k)] = 1;
        for (int k : w.issues)
            t[std::size_t(k)] = -1;
        return t;
    }();
    return kind >= 0 && std::size_t(kind) < table.size() ? table[std::size_t(kind)] : 0;
}

QString BalanceSignedQty(const QString& kindColumn, const QString& qty)
{
    const OneWay& w = BalanceOneWay();
    return QStringLiteral("CASE WHEN %1 THEN %3 WHEN %2 THEN -%3 ELSE 0 END")
        .arg(InClause(kindColumn, w.receipts), InClause(kindColumn, w.issues), qty);
}

QString BalanceMoves(const QString& kindColumn)
{
    const OneWay& w = BalanceOneWay();
    return InClause(kindColumn, w.receipts + w.issues);
}

}  // namespace StockKinds

// ======================================================================
// Shared helpers
// ======================================================================
namespace engine_detail {

db::Recordset Query(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    return RequireConn(cn)->query(sql, params);
}

double SumOf(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    auto rs = Query(cn, sql, params);
    if (!rs.next())
        return 0;
    return Val(rs.value(0));
}

void ReportStep(const QString& tag, const std::exception& e)
{
    LibNotice(tag, e, ui::vbInformation, QStringLiteral("Information message"));
}

}  // namespace engine_detail

using namespace engine_detail;

namespace {

enum class Side { Opening, Closing, Invalid };

Side sideOf(const QString& which)
{
    if (which.compare(QLatin1String("OP"), Qt::CaseInsensitive) == 0)
        return Side::Opening;
    if (which.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0)
        return Side::Closing;
    return Side::Invalid;
}

db::DbError badWhich(const QString& which)
{
    return db::DbError(db::ErrorKind::Misuse, 0,
                       QStringLiteral("Opening or closing stock was asked as \"%1\" (OP or CL expected)").arg(which));
}

// What a balance selects by: one product, or a group column of the stock
// tables (which the stock tables do not have; such a query fails and is
// reported).
struct BalanceTarget {
    QString opStkCond;    // condition on OpStk
    QString postingCond;  // condition on the posting lines
    QString tag;          // the report's tag
};

const BalanceTarget& productTarget()
{
    static const BalanceTarget t{QStringLiteral("PrdId = ?"), QStringLiteral("SF2.PrdId = ?"),
                                 QStringLiteral("(Get open/close stock) ")};
    return t;
}
const BalanceTarget& groupTarget()
{
    static const BalanceTarget t{QStringLiteral("PrdGrpId = ?"), QStringLiteral("PrdGrpId = ?"),
                                 QStringLiteral("(Get product sub group Op Stk) ")};
    return t;
}
const BalanceTarget& mainGroupTarget()
{
    static const BalanceTarget t{QStringLiteral("PrdGrpMnId = ?"), QStringLiteral("PrdGrpMnId = ?"),
                                 QStringLiteral("(Get prod main Grp Op Stk) ")};
    return t;
}

// Receipts less issues of the balance in one pass over the product's own
// posting lines, read from SF2's product index, each with its header by key.
// Where the CROSS JOIN fixes that order, the join says it. A planner that
// does not take that hint plans a prepared statement for dates it does not
// know yet and takes their range to be narrow, so it would hash the year's
// headers instead: there each header is looked up in a sub-query (covered by
// SF1_Cover), which fixes the plan.
QString balanceMovementSql(const BalanceTarget& t, bool correlated)
{
    const QString receipts = StockKinds::InClause(QStringLiteral("SF1.DocId"), kBalanceReceipts),
                  issues = StockKinds::InClause(QStringLiteral("SF1.DocId"), kBalanceIssues);
    if (correlated)
        return QStringLiteral("SELECT figsum(SF2.Qty * (SELECT CASE WHEN %1 THEN 1 ELSE 0 END - CASE WHEN %2 THEN 1 ELSE 0 END "
                              "FROM SF1 WHERE SF1.SF1Id = SF2.SF1Id "
                              "AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ?)) AS Qty "
                              "FROM SF2 WHERE %3")
            .arg(receipts, issues, t.postingCond);
    return QStringLiteral("SELECT figsum(CASE WHEN %1 THEN SF2.Qty ELSE 0 END - CASE WHEN %2 THEN SF2.Qty ELSE 0 END) AS Qty "
                          "FROM SF2 CROSS JOIN SF1 "
                          "WHERE SF1.SF1Id = SF2.SF1Id "
                          "AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? AND %3")
        .arg(receipts, issues, t.postingCond);
}

// A summary row's quantity as the balance counts it: + for a receipt, - for
// an issue. The kind is looked up in a text of one letter per kind ("R"
// receipt, "I" issue, "0" neither): a kind list would be built into a
// temporary index at every run of the statement, which costs more than the
// few day rows a balance reads.
const QString& summarySignedQty()
{
    static const QString text = [] {
        const StockKinds::OneWay& w = StockKinds::BalanceOneWay();
        int top = 0;
        for (int k : w.receipts + w.issues)
            top = std::max(top, k);
        QString letters(top, QLatin1Char('0'));
        for (int k : w.receipts)
            if (k >= 1)
                letters[k - 1] = QLatin1Char('R');
        for (int k : w.issues)
            if (k >= 1)
                letters[k - 1] = QLatin1Char('I');
        return QStringLiteral("CASE WHEN DocId < 1 THEN 0 ELSE CASE substr('%1', DocId, 1) WHEN 'R' THEN Qty WHEN 'I' THEN -Qty "
                              "ELSE 0 END END")
            .arg(letters);
    }();
    return text;
}

// The days from `from` up to (not including) `upTo` as a balance reads them:
// the whole months between from the month rows (StkMonth), the days after
// the last whole month from the day rows (StkSum), and, only when `from` is
// not the first of a month, the days before the first whole month too.
struct Span {
    QString monthFrom, monthTo;   // whole months: Month >= monthFrom AND Month < monthTo
    QDate tailFrom, tailTo;       // days after the last whole month (all days when there is none)
    bool head = false;            // days before the first whole month
    QDate headFrom, headTo;
};

// "yyyy-MM", as the month rows keep it.
QString monthText(const QDate& d)
{
    return QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
}

Span spanOf(const QDate& from, const QDate& upTo)
{
    Span s;
    const QDate firstWhole = from.day() == 1 ? from : QDate(from.year(), from.month(), 1).addMonths(1);
    const QDate lastStart = QDate(upTo.year(), upTo.month(), 1);
    if (firstWhole < lastStart) {
        s.monthFrom = monthText(firstWhole);
        s.monthTo = monthText(lastStart);
        s.tailFrom = lastStart;
        s.tailTo = upTo;
        s.head = from < firstWhole;
        s.headFrom = from;
        s.headTo = firstWhole;
    } else {
        // No whole month: every day from the day rows, no month row.
        s.monthFrom = s.monthTo = QStringLiteral("0000-00");
        s.tailFrom = from;
        s.tailTo = upTo;
    }
    return s;
}

// Receipts less issues of products from the summary over a span: month rows
// and the day rows of the end (and of the start, with `head`). `which` is the
// products' condition, repeated in each part. Each part and their total are
// exact sums of figures.
QString spanMovementSql(const QString& which, bool head)
{
    const QString days = QStringLiteral("coalesce((SELECT figsum(%2) FROM StkSum WHERE %1 AND NewId = ? AND OldId = ? "
                                        "AND DocDate >= ? AND DocDate < ?), 0)")
                             .arg(which, summarySignedQty());
    const QString months = QStringLiteral("coalesce((SELECT figsum(Qty) FROM StkMonth WHERE %1 AND NewId = ? AND OldId = ? "
                                          "AND Month >= ? AND Month < ?), 0)")
                               .arg(which);
    const QString tail = QStringLiteral("figadd(%1, %2)").arg(months, days);
    return head ? QStringLiteral("figadd(%1, %2)").arg(tail, days) : tail;
}

// The parameters of spanMovementSql for one product.
QVariantList spanParams(qint64 id, int newId, int oldId, const Span& s)
{
    QVariantList p{id, newId, oldId, s.monthFrom, s.monthTo, id, newId, oldId, s.tailFrom, s.tailTo};
    if (s.head)
        p += QVariantList{id, newId, oldId, s.headFrom, s.headTo};
    return p;
}

// Receipts less issues of one product from the stock summary, which the
// document writer keeps with the postings: a row a month and the days of the
// months cut, instead of every posting line with its header.
const QString& summaryMovementSql(bool head)
{
    static const QString sql[2] = {
        QStringLiteral("SELECT ") + spanMovementSql(QStringLiteral("PrdId = ?"), false) + QStringLiteral(" AS Qty"),
        QStringLiteral("SELECT ") + spanMovementSql(QStringLiteral("PrdId = ?"), true) + QStringLiteral(" AS Qty")};
    return sql[head ? 1 : 0];
}

// The same with the opening stock beside it, in one statement.
const QString& summaryBalanceSql(bool head)
{
    static const QString op = QStringLiteral("SELECT (SELECT figsum(Qty) FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?) AS Op, ");
    static const QString sql[2] = {op + spanMovementSql(QStringLiteral("PrdId = ?"), false) + QStringLiteral(" AS Qty"),
                                   op + spanMovementSql(QStringLiteral("PrdId = ?"), true) + QStringLiteral(" AS Qty")};
    return sql[head ? 1 : 0];
}

double balance(const BalanceTarget& t, const QDate& frDate, const QDate& toDate, qint64 id, const db::ConnPtr& conn,
               const QString& which, int newId, int oldId, bool report = true)
{
    const Side side = sideOf(which);
    auto opSql = [&t] { return QStringLiteral("SELECT figsum(Qty) FROM OpStk WHERE %1 AND NewId = ? AND OldId = ?").arg(t.opStkCond); };

    // The year's first day: the opening stock alone.
    if (side == Side::Opening && frDate == G.dtFrDt && report) {
        const QVariant v = GetFldVal(conn, opSql(), {id, G.intNewId, G.intOldId});
        return IsEmptyValue(v) ? kStockUnknown : Val(v);
    }

    // One product: opening stock and the summary's movement in one statement.
    if (&t == &productTarget() && side != Side::Invalid) {
        // Whole days: "before FrDate" or "before the day after ToDate".
        const QDate upTo = side == Side::Opening ? frDate : toDate.addDays(1);
        const Span span = spanOf(G.dtFrDt, upTo);
        try {
            auto rs = Query(conn, summaryBalanceSql(span.head), QVariantList{id, newId, oldId} + spanParams(id, G.intNewId, G.intOldId, span));
            return rs.next() ? db::FigureTotal({Val(rs.value(0)), Val(rs.value(1))}) : 0.0;
        } catch (const std::exception&) {
            if (!report)
                throw;
            // Step by step below, so that each failing step is reported.
        }
    }

    bool known = true;
    double opening = 0, movement = 0;
    try {
        opening = SumOf(conn, opSql(), {id, newId, oldId});
    } catch (const std::exception& e) {
        if (!report)
            throw;
        ReportStep(t.tag, e);
        known = false;
    }
    try {
        if (side == Side::Invalid)
            throw badWhich(which);
        // Whole days: "before FrDate" or "before the day after ToDate".
        const QDate upTo = side == Side::Opening ? frDate : toDate.addDays(1);
        if (&t == &productTarget()) {
            const Span span = spanOf(G.dtFrDt, upTo);
            auto rs = Query(conn, summaryMovementSql(span.head), spanParams(id, G.intNewId, G.intOldId, span));
            if (rs.next())
                movement = Val(rs.value(0));
        } else {
            static QHash<std::pair<const BalanceTarget*, bool>, QString> sqlCache;
            const auto key = std::make_pair(&t, conn && !conn->crossJoinFixesOrder());
            auto it = sqlCache.find(key);
            if (it == sqlCache.end())
                it = sqlCache.insert(key, balanceMovementSql(t, key.second));
            auto rs = Query(conn, *it, {G.dtFrDt, upTo, G.intNewId, G.intOldId, id});
            if (rs.next())
                movement = Val(rs.value(0));
        }
    } catch (const std::exception& e) {
        if (!report)
            throw;
        ReportStep(t.tag, e);
        known = false;
    }
    if (!known)
        return kStockUnknown;
    return db::FigureTotal({opening, movement});
}

QString classSql(const QString& cls, const QString& targetCond)
{
    const KindList& kinds = StockKinds::MovementClass(cls);
    // One product: from the stock summary, parameters in the same order.
    if (targetCond == QLatin1String("SF2.PrdId = ?"))
        return QStringLiteral("SELECT figsum(Qty) AS Qty1 FROM StkSum WHERE PrdId = ? "
                              "AND DocDate >= ? AND DocDate < ? AND NewId = ? AND OldId = ? AND %1")
            .arg(StockKinds::InClause(QStringLiteral("DocId"), kinds));
    return QStringLiteral("SELECT figsum(SF2.Qty) AS Qty1 FROM SF2 CROSS JOIN SF1 "
                          "WHERE %1 AND SF1.SF1Id = SF2.SF1Id "
                          "AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? AND %2")
        .arg(targetCond, StockKinds::InClause(QStringLiteral("SF1.DocId"), kinds));
}

db::DbError badClass(const QString& kind)
{
    return db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("Unknown class of document kinds \"%1\"").arg(kind));
}

double classQty(const QDate& frDate, const QDate& toDate, qint64 id, const db::ConnPtr& conn, const QString& kind,
                int newId, int oldId, const QString& targetCond)
{
    const QString cls = kind.toUpper();
    if (StockKinds::MovementClass(cls).isEmpty())
        throw badClass(kind);
    static QHash<QString, QString> cache;
    const QString key = cls + QLatin1Char('|') + targetCond;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, classSql(cls, targetCond));
    return SumOf(conn, *it, {id, frDate, toDate.addDays(1), newId, oldId});
}

}  // namespace

// ======================================================================
// Balances
// ======================================================================

std::pair<QString, QVariantList> engine_detail::BalanceStatement(qint64 prdId, const QDate& from, const QDate& upTo)
{
    const Span span = spanOf(from, upTo);
    return {summaryBalanceSql(span.head), QVariantList{prdId, G.intNewId, G.intOldId} + spanParams(prdId, G.intNewId, G.intOldId, span)};
}

double GetOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn, const QString& Which,
                  int NewId, int OldId)
{
    return balance(productTarget(), FrDate, ToDate, PrdId, Conn, Which, NewId, OldId);
}

double ClosingStockOrThrow(const QDate& date, qint64 PrdId, const db::ConnPtr& Conn)
{
    return balance(productTarget(), date, date, PrdId, Conn, QStringLiteral("Cl"), G.intNewId, G.intOldId, false);
}

QHash<qint64, double> ClosingStocksOrThrow(const QDate& date, const QList<qint64>& PrdIds, const db::ConnPtr& Conn)
{
    QHash<qint64, double> out;
    QList<qint64> ids;
    for (qint64 id : PrdIds)
        if (!out.contains(id)) {
            out.insert(id, 0.0);
            ids << id;
        }
    if (ids.isEmpty())
        return out;
    QVariantList list;
    const QString in = QStringLiteral("PrdId IN (%1)").arg(BindList(ids, list));
    const QString& signedQty = summarySignedQty();
    const Span s = spanOf(G.dtFrDt, date.addDays(1));
    // Each product's opening, months and end days as rows, summed by product.
    const QString days = QStringLiteral(" UNION ALL SELECT PrdId, %2 AS Q FROM StkSum WHERE %1 AND NewId = ? AND OldId = ? "
                                        "AND DocDate >= ? AND DocDate < ?")
                             .arg(in, signedQty);
    const QString sql =
        QStringLiteral("SELECT PrdId, figsum(Q) FROM ("
                       "SELECT PrdId, Qty AS Q FROM OpStk WHERE %1 AND NewId = ? AND OldId = ? "
                       "UNION ALL SELECT PrdId, Qty AS Q FROM StkMonth WHERE %1 AND NewId = ? AND OldId = ? AND Month >= ? AND Month < ?")
            .arg(in) +
        days + (s.head ? days : QString()) + QStringLiteral(") AS Parts GROUP BY PrdId");
    const QVariantList company{G.intNewId, G.intOldId};
    QVariantList params = list + company;
    params += list + company + QVariantList{s.monthFrom, s.monthTo};
    params += list + company + QVariantList{s.tailFrom, s.tailTo};
    if (s.head)
        params += list + company + QVariantList{s.headFrom, s.headTo};
    auto rs = RequireConn(Conn)->query(sql, params);
    while (rs.next())
        out.insert(rs.value(0).toLongLong(), Val(rs.value(1)));
    return out;
}

double OpeningStockOrThrow(const QDate& date, qint64 PrdId, const db::ConnPtr& Conn)
{
    return balance(productTarget(), date, date, PrdId, Conn, QStringLiteral("OP"), G.intNewId, G.intOldId, false);
}

double GetGrpOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpId, const db::ConnPtr& Conn,
                     const QString& Which, int NewId, int OldId)
{
    return balance(groupTarget(), FrDate, ToDate, PrdGrpId, Conn, Which, NewId, OldId);
}

double GetMainGrpOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpMnId, const db::ConnPtr& Conn,
                         const QString& Which, int NewId, int OldId)
{
    return balance(mainGroupTarget(), FrDate, ToDate, PrdGrpMnId, Conn, Which, NewId, OldId);
}

// ======================================================================
// Movements
// ======================================================================

double GetStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                       const QString& Kind, int NewId, int OldId)
{
    return classQty(FrDate, ToDate, PrdId, Conn, Kind, NewId, OldId, QStringLiteral("SF2.PrdId = ?"));
}

double GetStkQtyByDocType(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                          const QString& Kind, int NewId, int OldId, const QString& DocTypeList)
{
    QVariantList kinds;
    for (int k : StockKinds::KindsOfTypeCodes(G.cnDatSet, DocTypeList))
        kinds << k;
    if (kinds.isEmpty()) {
        for (int k : StockKinds::DocTypeClass(Kind))
            kinds << k;
        if (kinds.isEmpty())
            return 0;
    }
    QStringList marks;
    for (int i = 0; i < kinds.size(); ++i)
        marks << QStringLiteral("?");
    QVariantList params{PrdId, FrDate, ToDate.addDays(1), NewId, OldId};
    params += kinds;
    return SumOf(Conn,
                 QStringLiteral("SELECT figsum(Qty) AS Qty1 FROM StkSum "
                                "WHERE PrdId = ? AND DocDate >= ? AND DocDate < ? AND NewId = ? AND OldId = ? "
                                "AND DocId IN (%1)")
                     .arg(marks.join(QLatin1Char(','))),
                 params);
}

double GetPhysStkQty(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                     const QString& Kind, int NewId, int OldId)
{
    // Only the counts of the one day ToDate; FrDate, Kind and the ids given are not read.
    return SumOf(Conn,
                 QStringLiteral("SELECT figsum(Qty) AS Qty1 FROM PhysStk WHERE PrdId = ? AND DocDate >= ? AND DocDate < ? "
                                "AND DocId = %1 AND NewId = ? AND OldId = ?")
                     .arg(kPhysCountKind),
                 {PrdId, ToDate, ToDate.addDays(1), G.intNewId, G.intOldId});
}

double GetGrpStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpId, const db::ConnPtr& Conn,
                          const QString& Kind, int NewId, int OldId)
{
    try {
        return classQty(FrDate, ToDate, PrdGrpId, Conn, Kind, NewId, OldId, QStringLiteral("PrdGrpId = ?"));
    } catch (const std::exception& e) {
        ReportStep(QStringLiteral("(Product main group Qty) "), e);
        return kStockUnknown;
    }
}

double GetMainGrpStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpMnId, const db::ConnPtr& Conn,
                              const QString& Kind, int NewId, int OldId)
{
    try {
        return classQty(FrDate, ToDate, PrdGrpMnId, Conn, Kind, NewId, OldId, QStringLiteral("PrdGrpMnId = ?"));
    } catch (const std::exception& e) {
        ReportStep(QStringLiteral("(Product main group Qty) "), e);
        return kStockUnknown;
    }
}
