/*
 * Keeps stock postings as SF1 heads with SF2 lines and no SP header, numbered within a series of
 * company, year, kind and prefix. Read hands out a version with the posting; Save and Delete
 * compare it with the stored one inside their transaction and stop if it has moved on. Save writes
 * through DocWriter, while Delete removes the stock effect and the rows itself.
 */
#include "records/FrmShortStkDoc.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/StockSum.h"
#include "records/DocWriter.h"

#include <QLocale>

#include <cmath>

namespace stkadj {

namespace {

const db::ConnPtr& year() { return RequireConn(G.cnYear); }

// The series condition of a kind and prefix in the current company and year.
const char* const kSeries = "NewId = ? and OldId = ? and DocId = ? and upper(trim(DocPrefix)) = upper(trim(?))";

// max() over an empty series still yields one row, holding null, so that case goes through Val and
// not the 0 branch.
double maxNo(const db::ConnPtr& cn, int docId, const QString& prefix)
{
    auto rs = cn->query(QStringLiteral("select max(DocNo) from SF1 where ") + QLatin1String(kSeries),
                        {G.intNewId, G.intOldId, docId, prefix});
    return rs.next() ? Val(rs.value(0)) : 0;
}

}  // namespace

QString LatestPrefix(int docId)
{
    // The latest document date wins and the higher key breaks a tie, so a backdated document saved
    // last does not change the answer.
    auto rs = year()->query(QStringLiteral("select DocPrefix from SF1 where NewId = ? and OldId = ? and DocId = ? "
                                           "order by DocDate desc, SF1Id desc limit 1"),
                            {G.intNewId, G.intOldId, docId});
    return rs.next() ? rs.str(QStringLiteral("DocPrefix")) : QString();
}

// With 12.5 as the highest number, floor gives 12 and the result is 13. Gaps are not filled, and
// nothing is reserved: Save checks the number again.
double NextNo(int docId, const QString& prefix) { return std::floor(maxNo(year(), docId, prefix)) + 1; }

// The prefix matches whatever its case or outer spaces. If several documents share the number, the
// lowest key is returned; 0 means none.
qint64 FindNo(int docId, const QString& prefix, double docNo)
{
    auto rs = year()->query(QStringLiteral("select SF1Id from SF1 where ") + QLatin1String(kSeries) +
                                QStringLiteral(" and DocNo = ? order by SF1Id limit 1"),
                            {G.intNewId, G.intOldId, docId, prefix, docNo});
    return rs.next() ? rs.lng(QStringLiteral("SF1Id")) : 0;
}

std::optional<Saved> Read(qint64 sf1Id, int docId)
{
    // An id of another kind, company or year counts as not found. A null Ver reads as 0, as in
    // CurrentVersion, so the two can be compared.
    auto head = year()->query(QStringLiteral("select SF1Id, DocPrefix, DocNo, DocDate, coalesce(Ver, 0) as V from SF1 "
                                             "where SF1Id = ? and "
                                             "NewId = ? and OldId = ? and DocId = ?"),
                              {sf1Id, G.intNewId, G.intOldId, docId});
    if (!head.next())
        return std::nullopt;
    Saved s;
    s.sf1Id = sf1Id;
    s.prefix = head.str(QStringLiteral("DocPrefix"));
    s.docNo = head.num(QStringLiteral("DocNo"));
    s.date = head.date(QStringLiteral("DocDate"));
    s.version = head.lng(QStringLiteral("V"));
    // SF2Id settles the order of lines that share a SrNo.
    for (auto rs = year()->query(QStringLiteral("select SrNo, PrdId, Qty, UnitId, Rate from SF2 where SF1Id = ? "
                                                "order by SrNo, SF2Id"),
                                 {sf1Id});
         rs.next();)
        s.lines.append({int(rs.lng(QStringLiteral("SrNo"))), rs.lng(QStringLiteral("PrdId")), rs.num(QStringLiteral("Qty")),
                        rs.lng(QStringLiteral("UnitId")), rs.num(QStringLiteral("Rate"))});
    return s;
}

QList<SeriesEntry> ReadSeries(int docId, const QString& prefix, bool byPrefix)
{
    QString sql = QStringLiteral("select SF1Id, DocNo from SF1 where NewId = ? and OldId = ? and DocId = ?");
    QVariantList params{G.intNewId, G.intOldId, docId};
    // Condition and parameter are added together to keep placeholders and values in step; without
    // them the list covers every prefix of the kind.
    if (byPrefix) {
        sql += QStringLiteral(" and upper(trim(DocPrefix)) = upper(trim(?))");
        params << prefix;
    }
    sql += QStringLiteral(" order by SF1Id");
    QList<SeriesEntry> out;
    for (auto rs = year()->query(sql, params); rs.next();)
        out.append({rs.lng(QStringLiteral("SF1Id")), rs.num(QStringLiteral("DocNo"))});
    return out;
}

SaveResult Save(Draft& draft)
{
    const db::ConnPtr& cn = year();
    // Opened before the version and number checks, so that they and the writes belong to one
    // transaction.
    db::Transaction tr(cn);
    docs::Document doc;
    doc.header = false;
    doc.storePosting = true;
    qint64 version = 0;
    // CurrentVersion queries the same year connection and so reads inside the open transaction.
    // The number check below is for new documents only.
    if (draft.sf1Id > 0) {
        // Rolled back by the transaction's end.
        const std::optional<qint64> now = CurrentVersion(draft.sf1Id);
        if (!now)
            return SaveResult::Gone;
        // Each save raises Ver by one: a draft read at 3 is stale once someone else's save has
        // made it 4.
        if (*now != draft.version)
            return SaveResult::Stale;
        version = *now;
        // A key set here makes the writer rewrite that posting; left at 0, a new one is added.
        doc.sf1Id = draft.sf1Id;
    } else {
        // A number taken by another document meanwhile moves on to the next free one.
        auto rs = cn->query(QStringLiteral("select 1 from SF1 where ") + QLatin1String(kSeries) + QStringLiteral(" and DocNo = ?"),
                            {G.intNewId, G.intOldId, draft.docId, draft.prefix, draft.docNo});
        // If 15 is taken and 17 is the highest, the draft gets 18. The caller's draft itself
        // changes, and keeps the new number even if the write then fails.
        if (rs.next())
            draft.docNo = std::floor(maxNo(cn, draft.docId, draft.prefix)) + 1;
    }
    // No SP row comes of this; the writer takes SF1 columns from it. The prefix therefore goes in
    // under DocPref, while the SF1 queries here use DocPrefix.
    doc.sp = {{QStringLiteral("NewId"), G.intNewId},          {QStringLiteral("OldId"), G.intOldId},
              {QStringLiteral("LocId"), G.intLocId},          {QStringLiteral("DocId"), draft.docId},
              {QStringLiteral("DocDate"), draft.date},        {QStringLiteral("UserId"), G.intUserId},
              {QStringLiteral("DocPref"), draft.prefix},      {QStringLiteral("DocNo"), draft.docNo}};
    // A new document starts at Ver 1, as version is still 0; one stored at 4 becomes 5.
    doc.sf1 = {{QStringLiteral("GdnId"), 0},   {QStringLiteral("SManId"), 0}, {QStringLiteral("PartyId"), 0},
               {QStringLiteral("SttsId"), QStringLiteral("0")}, {QStringLiteral("LinkId"), 0},
               {QStringLiteral("CostId"), 0},  {QStringLiteral("SF1Ext"), QStringLiteral(" ")},
               {QStringLiteral("Ver"), version + 1}};
    for (const Line& l : draft.lines) {
        docs::DocLine line;
        // Feeds the SF2 row, since without a header no SPDet row is written.
        line.det = {{QStringLiteral("SrNo"), l.srNo},     {QStringLiteral("PrdId"), l.prdId},
                    {QStringLiteral("Qty"), l.qty},       {QStringLiteral("UnitId"), l.unitId},
                    {QStringLiteral("Rate"), l.rate}};
        line.post = {{QStringLiteral("SF2Ext"), QStringLiteral(" ")}, {QStringLiteral("BatchSize"), 0}};
        doc.lines.append(line);
    }
    // Fills doc.sf1Id, which both outcomes of the commit below need. An error thrown here leaves
    // before the commit, and the transaction's end rolls back.
    docs::DocWriter(cn).write(doc);
    try {
        tr.commit();
    } catch (const db::DbError& e) {
        // Sent, its answer never came: the draft stays as it was (a save
        // again stores it anew), with the id the document has should it
        // have been kept.
        if (e.number() != db::DbError::kNoAnswerAtCommit)
            throw;
        draft.unanswered = e;
        draft.unansweredId = doc.sf1Id;
        return SaveResult::Unanswered;
    }
    // Moved on only after the commit, so the same draft can be saved again: it then rewrites this
    // posting, and its version matches the stored one.
    draft.sf1Id = doc.sf1Id;
    draft.version = version + 1;
    return SaveResult::Saved;
}

SaveResult Delete(qint64 sf1Id, qint64 version)
{
    const db::ConnPtr& cn = year();
    db::Transaction tr(cn);
    const std::optional<qint64> now = CurrentVersion(sf1Id);
    if (!now)
        return SaveResult::Gone;
    if (*now != version)
        return SaveResult::Stale;
    // Runs while the SF1 and SF2 rows still exist; then the lines go before their head.
    stocksum::removePosting(cn, sf1Id);
    cn->exec(QStringLiteral("delete from SF2 where SF1Id = ?"), {sf1Id});
    cn->exec(QStringLiteral("delete from SF1 where SF1Id = ?"), {sf1Id});
    tr.commit();
    return SaveResult::Saved;
}

// No value means the row is gone, while 0 is a valid version of a row whose Ver is null or 0.
// Looks up by key alone, without company, year or kind.
std::optional<qint64> CurrentVersion(qint64 sf1Id)
{
    auto rs = year()->query(QStringLiteral("select coalesce(Ver, 0) from SF1 where SF1Id = ?"), {sf1Id});
    if (!rs.next())
        return std::nullopt;
    return rs.value(0).toLongLong();
}

// The C locale keeps the text free of group separators whatever the user's settings, and 'f' with
// no decimals avoids an exponent: 1234567 gives "1234567".
QString NoText(double docNo) { return QLocale::c().toString(docNo, 'f', 0); }

}  // namespace stkadj
