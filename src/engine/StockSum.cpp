#include "engine/StockSum.h"

#include "engine/Stock.h"

namespace stocksum {

namespace {

// The posting lines summed per product, company, year, day and kind; a line
// whose header lacks one of them can count in no balance and is left out.
// %1: a further condition, %2: the sign of the sums.
const char* kGrouped =
    "SELECT SF2.PrdId AS PrdId, SF1.NewId AS NewId, SF1.OldId AS OldId, SF1.DocDate AS DocDate, SF1.DocId AS DocId, "
    "%2coalesce(figsum(SF2.Qty), 0) AS Qty, %2count(*) AS Lines "
    "FROM SF2 JOIN SF1 ON SF1.SF1Id = SF2.SF1Id "
    "WHERE %1 SF2.PrdId IS NOT NULL AND SF1.NewId IS NOT NULL AND SF1.OldId IS NOT NULL "
    "AND SF1.DocDate IS NOT NULL AND SF1.DocId IS NOT NULL "
    "GROUP BY SF2.PrdId, SF1.NewId, SF1.OldId, SF1.DocDate, SF1.DocId";

// The posting lines of the kinds that move the store balance, signed as the
// balance counts them and summed per product, company, year and month.
// %1: a further condition, %2: the sign of the sums.
QString groupedMonths()
{
    return QStringLiteral(
               "SELECT SF2.PrdId AS PrdId, SF1.NewId AS NewId, SF1.OldId AS OldId, substr(SF1.DocDate, 1, 7) AS Month, "
               "%2coalesce(figsum(%1), 0) AS Qty, %2count(*) AS Lines "
               "FROM SF2 JOIN SF1 ON SF1.SF1Id = SF2.SF1Id "
               "WHERE %3 SF2.PrdId IS NOT NULL AND SF1.NewId IS NOT NULL AND SF1.OldId IS NOT NULL "
               "AND SF1.DocDate IS NOT NULL AND %4 "
               "GROUP BY SF2.PrdId, SF1.NewId, SF1.OldId, substr(SF1.DocDate, 1, 7)")
        .arg(StockKinds::BalanceSignedQty(QStringLiteral("SF1.DocId"), QStringLiteral("SF2.Qty")), QStringLiteral("%1"),
             QStringLiteral("%2"), StockKinds::BalanceMoves(QStringLiteral("SF1.DocId")));
}

QString monthsOf(const QString& where, const QString& sign) { return groupedMonths().arg(sign, where); }

// The statements that add (or take away) one posting: its day-and-kind rows,
// then its month rows.
const QStringList& applySql(bool add)
{
    // A row's quantity stays the exact sum of its lines' figures (figadd),
    // so a row whose last line goes holds exactly 0.
    static const QString head = QStringLiteral("INSERT INTO StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines) ");
    static const QString tail = QStringLiteral(
        " ON CONFLICT (PrdId, NewId, OldId, DocDate, DocId) DO UPDATE SET "
        "Qty = CASE WHEN StkSum.Lines + excluded.Lines = 0 THEN 0 ELSE figadd(StkSum.Qty, excluded.Qty) END, "
        "Lines = StkSum.Lines + excluded.Lines");
    static const QString monthHead = QStringLiteral("INSERT INTO StkMonth (PrdId, NewId, OldId, Month, Qty, Lines) ");
    static const QString monthTail = QStringLiteral(
        " ON CONFLICT (PrdId, NewId, OldId, Month) DO UPDATE SET "
        "Qty = CASE WHEN StkMonth.Lines + excluded.Lines = 0 THEN 0 ELSE figadd(StkMonth.Qty, excluded.Qty) END, "
        "Lines = StkMonth.Lines + excluded.Lines");
    static const QString one = QStringLiteral("SF2.SF1Id = ? AND");
    static const QStringList plus{head + QString::fromLatin1(kGrouped).arg(one, QString()) + tail,
                                  monthHead + monthsOf(one, QString()) + monthTail};
    static const QStringList minus{head + QString::fromLatin1(kGrouped).arg(one, QStringLiteral("-")) + tail,
                                   monthHead + monthsOf(one, QStringLiteral("-")) + monthTail};
    return add ? plus : minus;
}

void apply(const db::ConnPtr& cn, qint64 sf1Id, bool add)
{
    if (!cn || cn->transactionDepth() == 0)
        throw db::DbError(db::ErrorKind::Misuse, 0,
                          QStringLiteral("The stock summary is written inside the caller's transaction"));
    if (sf1Id == 0)
        return;
    // The day rows and the month rows both read the posting only: one round
    // trip where the back end can take them together.
    cn->execTogether(applySql(add), {{sf1Id}, {sf1Id}});
}

}  // namespace

void addPosting(const db::ConnPtr& cn, qint64 sf1Id) { apply(cn, sf1Id, true); }
void removePosting(const db::ConnPtr& cn, qint64 sf1Id) { apply(cn, sf1Id, false); }

CheckResult check(const db::ConnPtr& cn)
{
    CheckResult r;
    {
        auto rs = cn->query(QStringLiteral("SELECT count(*), coalesce(sum(Lines), 0) FROM StkSum WHERE Lines <> 0"), {});
        if (rs.next()) {
            r.rows = rs.value(0).toLongLong();
            r.postingLines = rs.value(1).toLongLong();
        }
    }
    // The summary less the postings' own sums: every key whose lines or
    // quantity do not cancel differs. Both are exact sums of figures, in
    // whatever order they were added, so any remainder is a difference.
    const QString sql = QStringLiteral(
        "SELECT PrdId, NewId, OldId, DocDate, DocId, figsum(Qty) AS Diff, sum(Lines) AS LineDiff "
        "FROM (SELECT PrdId, NewId, OldId, DocDate, DocId, Qty, Lines FROM StkSum WHERE Lines <> 0 "
        "UNION ALL %1) AS Sums "
        "GROUP BY PrdId, NewId, OldId, DocDate, DocId "
        "HAVING sum(Lines) <> 0 OR figsum(Qty) <> 0 "
        "ORDER BY PrdId, NewId, OldId, DocDate, DocId")
                            .arg(QString::fromLatin1(kGrouped).arg(QString(), QStringLiteral("-")));
    auto rs = cn->query(sql, {});
    while (rs.next()) {
        ++r.differences;
        if (r.samples.size() < 10)
            r.samples << QStringLiteral("product %1, company %2, year %3, %4, kind %5: summary off by %6 in %7 lines")
                             .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(),
                                  rs.value(3).toString(), rs.value(4).toString(), rs.value(5).toString(),
                                  rs.value(6).toString());
    }
    rs = db::Recordset();
    // The months the same way.
    const QString months = QStringLiteral(
        "SELECT PrdId, NewId, OldId, Month, figsum(Qty) AS Diff, sum(Lines) AS LineDiff "
        "FROM (SELECT PrdId, NewId, OldId, Month, Qty, Lines FROM StkMonth WHERE Lines <> 0 "
        "UNION ALL %1) AS Sums "
        "GROUP BY PrdId, NewId, OldId, Month "
        "HAVING sum(Lines) <> 0 OR figsum(Qty) <> 0 "
        "ORDER BY PrdId, NewId, OldId, Month")
                               .arg(monthsOf(QString(), QStringLiteral("-")));
    rs = cn->query(months, {});
    while (rs.next()) {
        ++r.differences;
        if (r.samples.size() < 10)
            r.samples << QStringLiteral("product %1, company %2, year %3, month %4: months off by %5 in %6 lines")
                             .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(),
                                  rs.value(3).toString(), rs.value(4).toString(), rs.value(5).toString());
    }
    return r;
}

void rebuild(const db::ConnPtr& cn)
{
    db::Transaction tr(cn);
    cn->exec(QStringLiteral("DELETE FROM StkSum"), {});
    cn->exec(QStringLiteral("INSERT INTO StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines) ") +
                 QString::fromLatin1(kGrouped).arg(QString(), QString()),
             {});
    cn->exec(QStringLiteral("DELETE FROM StkMonth"), {});
    cn->exec(QStringLiteral("INSERT INTO StkMonth (PrdId, NewId, OldId, Month, Qty, Lines) ") + monthsOf(QString(), QString()),
             {});
    tr.commit();
}

}  // namespace stocksum
