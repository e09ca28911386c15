/*
 * Turns the working context's company, year and connections into parameterised SELECTs, and their
 * rows into plain values the caller may keep. kindsIn builds the DocId condition shared by the
 * numbering and look-up queries, and rowOf copies whole rows for ReadNote. The settings routines
 * go through SettingText and cut single characters out of one stored text. Placeholders are
 * positional, so each parameter list is filled in the order in which its "?" marks appear in the
 * SQL.
 */
#include "records/NoteDoc.h"

#include "core/Context.h"
#include "core/LibFun01.h"

#include <QRegularExpression>

#include <cmath>

namespace notes {

namespace {

// "DocId IN (?,?,...)" with the kinds appended to the parameters.
QString kindsIn(const QList<int>& kinds, QVariantList& params)
{
    // The kinds go to the end of params, so the caller must already have added the values of
    // earlier marks and adds later ones afterwards. An empty list binds -1, which keeps the IN
    // list valid SQL and matches none of the kinds in NoteKinds.cpp.
    QStringList marks;
    for (int k : kinds) {
        marks << QStringLiteral("?");
        params << k;
    }
    if (marks.isEmpty()) {
        marks << QStringLiteral("?");
        params << -1;
    }
    return QStringLiteral("DocId IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Fld lowers the name it looks up, so the keys must be lowered here. When two columns share a
// name, the later one replaces the earlier.
QVariantMap rowOf(const db::Recordset& rs)
{
    QVariantMap m;
    for (int i = 0; i < rs.columnCount(); ++i)
        m.insert(rs.columnName(i).toLower(), rs.value(i));
    return m;
}

}  // namespace

std::optional<SavedNote> ReadNote(qint64 spId, int docId)
{
    const auto& cn = RequireConn(G.cnYear);
    SavedNote note;
    {
        QVariantList params = {spId, G.intNewId, G.intOldId};
        QString sql = QStringLiteral("select * from SP where SPId = ? and NewId = ? and OldId = ?");
        if (docId > 0) {
            sql += QStringLiteral(" and DocId = ?");
            params << docId;
        }
        auto rs = cn->query(sql, params);
        if (!rs.next())
            return std::nullopt;
        note.sp = rowOf(rs);
    }
    // SPDetId breaks ties, so lines sharing a SrNo come back in the same order on each read.
    auto rs = cn->query(QStringLiteral("select * from SPDet where SPId = ? order by SrNo, SPDetId"), {spId});
    while (rs.next())
        note.lines << rowOf(rs);
    if (note.lines.isEmpty())
        return std::nullopt;
    return note;
}

QString LatestPrefix(int docId)
{
    auto rs = RequireConn(G.cnYear)->query(
        QStringLiteral("select DocPref from SP where NewId = ? and OldId = ? and DocId = ? "
                       "order by DocDate desc, SPId desc limit 1"),
        {G.intNewId, G.intOldId, docId});
    return rs.next() ? Str(rs.value(0)) : QString();
}

double NextNoteNo(const QList<int>& kinds, const QString& prefix)
{
    QVariantList params = {G.intNewId, G.intOldId};
    const QString in = kindsIn(kinds, params);
    params << prefix;
    auto rs = RequireConn(G.cnYear)->query(
        QStringLiteral("select max(DocNo) from SP where NewId = ? and OldId = ? and ") + in +
            QStringLiteral(" and upper(trim(DocPref)) = upper(trim(?))"),
        params);
    // max() over no rows still returns one row holding Null, so the Null test is what yields 1 for
    // an unused prefix. A largest number of 12 gives 13, and so does 12.5, because the fraction is
    // dropped before adding.
    const QVariant v = rs.next() ? rs.value(0) : QVariant();
    return v.isNull() || !v.isValid() ? 1 : std::floor(v.toDouble()) + 1;
}

qint64 FindNoteNo(const QList<int>& kinds, const QString& prefix, double docNo, bool withLines)
{
    QVariantList params = {G.intNewId, G.intOldId};
    const QString in = kindsIn(kinds, params);
    params << prefix << docNo;
    QString sql = QStringLiteral("select SP.SPId from SP where NewId = ? and OldId = ? and ") + in +
                  QStringLiteral(" and upper(trim(DocPref)) = upper(trim(?)) and DocNo = ?");
    if (withLines)
        sql += QStringLiteral(" and exists (select 1 from SPDet where SPDet.SPId = SP.SPId)");
    // Should several documents share the number, the smallest SPId is returned.
    sql += QStringLiteral(" order by SP.SPId limit 1");
    auto rs = RequireConn(G.cnYear)->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

QList<SeriesEntry> ReadSeries(int docId, const QString& prefix, bool byPrefix)
{
    QVariantList params = {G.intNewId, G.intOldId, docId};
    QString sql = QStringLiteral("select SPId, DocNo from SP where NewId = ? and OldId = ? and DocId = ?");
    if (byPrefix) {
        sql += QStringLiteral(" and upper(trim(DocPref)) = upper(trim(?))");
        params << prefix;
    }
    // A header without lines cannot be shown, so it is no step of the series.
    sql += QStringLiteral(" and exists (select 1 from SPDet where SPDet.SPId = SP.SPId)"
                          " order by upper(trim(DocPref)), DocNo, SPId");
    QList<SeriesEntry> out;
    auto rs = RequireConn(G.cnYear)->query(sql, params);
    while (rs.next())
        out << SeriesEntry{rs.value(0).toLongLong(), rs.value(1).toDouble()};
    return out;
}

QList<int> KindsOfFilter(const QString& filter)
{
    QList<int> out;
    static const QRegularExpression re(QStringLiteral("DocId\\s*=\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    // Terms are collected in text order with repeats kept; a filter without such a term gives an
    // empty list.
    for (auto it = re.globalMatch(filter); it.hasNext();)
        out << it.next().captured(1).toInt();
    return out;
}

QString DocNoText(const QVariant& docNo)
{
    if (docNo.isNull() || !docNo.isValid() || Str(docNo).isEmpty())
        return QString();
    // Rounds to the nearest whole number, halves away from zero: 12.5 shows as "13".
    return QString::number(qint64(std::llround(Val(docNo))));
}

QString SettingText(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    auto rs = RequireConn(cn)->query(sql, params);
    if (!rs.next())
        return {};
    const QVariant v = rs.value(0);
    return v.isNull() ? QString() : v.toString();
}

QString ProductionMode()
{
    const QString set1 = SettingText(G.cnSet, QStringLiteral("select Set1 from SysSet where NewId = ?"), {G.intNewId});
    if (set1.isEmpty())
        return {};
    // "32" gives "3" and "31" gives "0"; a single character such as "3" has no second one and also
    // gives "0".
    return set1.mid(1, 1) == QLatin1String("2") ? set1.left(1) : QStringLiteral("0");
}

QString StockControlMode()
{
    // Positions count from 0, so 7 is the eighth character; a shorter text gives "".
    return SettingText(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId}).mid(7, 1);
}

QList<int> NumberSeriesKinds(int kind)
{
    const auto& set = RequireConn(G.cnSet);
    QList<int> kinds;
    bool member = false;
    for (auto rs = set->query(QStringLiteral("select GDNDocId from GDNSr where NewId = ? order by GDNSrId"), {G.intNewId});
         rs.next();) {
        const int k = int(rs.lng(QStringLiteral("GDNDocId")));
        // Membership is noted for each row, before repeats are dropped. Rows 128, 131, 128 give
        // {128, 131} for kind 131, while kind 126 gets {126}.
        member = member || k == kind;
        if (!kinds.contains(k))
            kinds << k;
    }
    return member ? kinds : QList<int>{kind};
}

}  // namespace notes
