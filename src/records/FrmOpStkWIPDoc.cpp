/*
 * Stores and reads opening-stock rows of either the store or one party. Read and Save both build
 * their SQL from the same four helpers, which choose the table, the key column, the row condition
 * and its parameters from the Owner. Save compares, rewrites, adds and deletes inside one
 * transaction, going through DocWriter for updates and inserts and straight to the connection for
 * deletes.
 */
#include "records/FrmOpStkWIPDoc.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "records/DocWriter.h"

namespace opstk {

namespace {

// Used both to find rows and to stamp added ones; if the two differed, Read would miss what Save
// had just added.
constexpr int kOpeningKind = 85;

QString table(const Owner& o) { return o.party ? QStringLiteral("OpStkPrty") : QStringLiteral("OpStk"); }
QString key(const Owner& o) { return o.party ? QStringLiteral("OpStkPrtyId") : QStringLiteral("OpStkId"); }

// The owner's rows: company, year, kind, RefId "1" and, for a party, its ActId.
QString ownerCondition(const Owner& o)
{
    // The kind is put into the text, so the placeholders left are NewId, OldId and, for a party,
    // ActId.
    return QStringLiteral("NewId = ? and OldId = ? and DocId = %1 and RefId = '1'").arg(kOpeningKind) +
           (o.party ? QStringLiteral(" and ActId = ?") : QString());
}

QVariantList ownerParams(const Owner& o)
{
    // Same order as the placeholders in ownerCondition; a caller with a key of its own puts it in
    // front.
    QVariantList p{G.intNewId, G.intOldId};
    if (o.party)
        p << o.actId;
    return p;
}

}  // namespace

QList<Line> Read(const Owner& owner, const std::optional<QSet<qint64>>& products)
{
    QList<Line> out;
    // The key order matters to Save, which compares this list with the shown rows position by
    // position.
    auto rs = RequireConn(G.cnYear)->query(QStringLiteral("select %1 as K, SrNo, PrdId, Qty, UnitId, Rate from %2 where ")
                                                   .arg(key(owner), table(owner)) +
                                               ownerCondition(owner) + QStringLiteral(" order by %1").arg(key(owner)),
                                           ownerParams(owner));
    while (rs.next()) {
        const qint64 prd = rs.lng(QStringLiteral("PrdId"));
        // An empty set lets no row through; only an absent one lets all through.
        if (products && !products->contains(prd))
            continue;
        out.append({rs.lng(QStringLiteral("K")), int(rs.lng(QStringLiteral("SrNo"))), prd, rs.num(QStringLiteral("Qty")),
                    rs.lng(QStringLiteral("UnitId")), rs.num(QStringLiteral("Rate"))});
    }
    return out;
}

SaveOutcome Save(const Owner& owner, const QList<Line>& lines, const QList<qint64>& removed, const std::optional<Shown>& shown)
{
    const db::ConnPtr& cn = RequireConn(G.cnYear);
    const QString t = table(owner), k = key(owner);
    db::Transaction tr(cn);
    SaveOutcome out;
    // The rows as they were shown, or nothing is written (rolled back by the
    // transaction's end).
    if (shown && Read(owner, shown->products) != shown->rows) {
        out.changed = true;
        return out;
    }
    docs::DocWriter w(cn);
    // updateRow goes by key alone, so this check is what keeps an update within the owner's rows.
    auto exists = [&](qint64 id) {
        QVariantList p{id};
        p << ownerParams(owner);
        auto rs = cn->query(QStringLiteral("select 1 from %1 where %2 = ? and ").arg(t, k) + ownerCondition(owner), p);
        return rs.next();
    };
    QList<qint64>& keys = out.keys;
    for (const Line& l : lines) {
        // Written on both paths, so an update also replaces Rmk and the PrdExt columns.
        const docs::Row values{{QStringLiteral("SrNo"), l.srNo},
                               {QStringLiteral("ActId"), owner.party ? owner.actId : 0},
                               {QStringLiteral("PrdId"), l.prdId},
                               {QStringLiteral("Qty"), l.qty},
                               {QStringLiteral("UnitId"), l.unitId},
                               {QStringLiteral("Rate"), l.rate},
                               {QStringLiteral("RefId"), QStringLiteral("1")},
                               {QStringLiteral("Rmk"), QString()},
                               {QStringLiteral("PrdExt1"), QString()},
                               {QStringLiteral("PrdExt2"), QString()},
                               {QStringLiteral("PrdExt3"), QString()},
                               {QStringLiteral("PrdExt4"), QString()},
                               {QStringLiteral("PrdExt5"), QString()},
                               {QStringLiteral("UserId"), G.intUserId}};
        if (l.key > 0 && exists(l.key)) {
            w.updateRow(t, k, l.key, values);
            keys << l.key;
            continue;
        }
        docs::Row row = values;
        row.insert(QStringLiteral("NewId"), G.intNewId);
        row.insert(QStringLiteral("OldId"), G.intOldId);
        row.insert(QStringLiteral("LocId"), G.intLocId);
        row.insert(QStringLiteral("GdnId"), 0);
        row.insert(QStringLiteral("DocId"), kOpeningKind);
        // With keys 7, 0 and a vanished 9, and 20 the largest stored, keys becomes 7, 21, 22.
        keys << w.addRow(t, k, row);
    }
    // Runs after the lines are written, so an id that is also among the lines would end up
    // deleted. An id already gone deletes nothing.
    for (qint64 id : removed) {
        QVariantList p{id};
        p << ownerParams(owner);
        cn->exec(QStringLiteral("delete from %1 where %2 = ? and ").arg(t, k) + ownerCondition(owner), p);
    }
    tr.commit();
    return out;
}

}  // namespace opstk
