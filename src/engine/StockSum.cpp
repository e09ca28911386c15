#include "engine/StockSum.h"

namespace stocksum {

namespace {

// The posting lines summed per product, company, year, day and kind; a line
// whose header lacks one of them can count in no balance and is left out.
// %1: a further condition, %2: the sign of the sums.
const char* kGrouped =
    "SELECT SF2.PrdId AS PrdId, SF1.NewId AS NewId, SF1.OldId AS OldId, SF1.DocDate AS DocDate, SF1.DocId AS DocId, "
    "%2coalesce(sum(SF2.Qty), 0) AS Qty, %2count(*) AS Lines "
    "FROM SF2 JOIN SF1 ON SF1.SF1Id = SF2.SF1Id "
    "WHERE %1 SF2.PrdId IS NOT NULL AND SF1.NewId IS NOT NULL AND SF1.OldId IS NOT NULL "
    "AND SF1.DocDate IS NOT NULL AND SF1.DocId IS NOT NULL "
    "GROUP BY SF2.PrdId, SF1.NewId, SF1.OldId, SF1.DocDate, SF1.DocId";

const QString& applySql(bool add)
{
    // A row whose last line goes holds exactly 0, whatever the rounding of
    // the additions before.
    static const QString head = QStringLiteral("INSERT INTO StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines) ");
    static const QString tail = QStringLiteral(
        " ON CONFLICT (PrdId, NewId, OldId, DocDate, DocId) DO UPDATE SET "
        "Qty = CASE WHEN StkSum.Lines + excluded.Lines = 0 THEN 0 ELSE StkSum.Qty + excluded.Qty END, "
        "Lines = StkSum.Lines + excluded.Lines");
    static const QString plus = head + QString::fromLatin1(kGrouped).arg(QStringLiteral("SF2.SF1Id = ? AND"), QString()) + tail;
    static const QString minus =
        head + QString::fromLatin1(kGrouped).arg(QStringLiteral("SF2.SF1Id = ? AND"), QStringLiteral("-")) + tail;
    return add ? plus : minus;
}

void apply(const db::ConnPtr& cn, qint64 sf1Id, bool add)
{
    if (!cn || cn->transactionDepth() == 0)
        throw db::DbError(db::ErrorKind::Misuse, 0,
                          QStringLiteral("The stock summary is written inside the caller's transaction"));
    if (sf1Id == 0)
        return;
    cn->exec(applySql(add), {sf1Id});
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
    // quantity do not cancel differs. The quantities may differ in the last
    // bits (the order of the additions), so a tiny relative remainder passes.
    const QString sql = QStringLiteral(
        "SELECT PrdId, NewId, OldId, DocDate, DocId, sum(Qty) AS Diff, sum(Lines) AS LineDiff, max(abs(Qty)) AS Size "
        "FROM (SELECT PrdId, NewId, OldId, DocDate, DocId, Qty, Lines FROM StkSum WHERE Lines <> 0 "
        "UNION ALL %1) AS Sums "
        "GROUP BY PrdId, NewId, OldId, DocDate, DocId "
        "HAVING sum(Lines) <> 0 OR abs(sum(Qty)) > 0.000001 * (1 + max(abs(Qty))) "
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
    return r;
}

void rebuild(const db::ConnPtr& cn)
{
    db::Transaction tr(cn);
    cn->exec(QStringLiteral("DELETE FROM StkSum"), {});
    cn->exec(QStringLiteral("INSERT INTO StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines) ") +
                 QString::fromLatin1(kGrouped).arg(QString(), QString()),
             {});
    tr.commit();
}

}  // namespace stocksum
