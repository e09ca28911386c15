// What the document steps of the merge share: reading the source, copying
// columns, re-mapping masters by name and telling which documents the current
// year holds already. Internal to src/merge.
#pragma once

#include "merge/DocSteps.h"
#include "records/DocWriter.h"

#include <QDate>

#include <QSet>

namespace merge::detail {

using docs::Row;

// The masters side of a run (source masters into current masters) and the
// year side (source year into current year).
Run MastersOf(const DocRun& r);
Run YearOf(const DocRun& r);

// The columns of the list that the current table has (a column the program's
// schema lacks is not copied); throws SourceLacks when the source lacks one.
QStringList Columns(const Run& y, const QString& table, const QStringList& wanted);
// The rows of a query on the source (a failure is SourceFailed), column names in lower case.
QList<SrcRow> Rows(const db::ConnPtr& cn, const QString& sql, const QVariantList& params);
// A source value as stored (null when absent) and as a number (0 when absent).
QVariant Stored(const SrcRow& r, const QString& column);
double Num(const SrcRow& r, const QString& column);
// Text cut to the current year column's declared width.
QString CutText(const SrcRow& r, const QString& table, const QString& column);
// Copies the listed columns: numbers and dates as stored, text cut to width.
void CopyInto(Row& row, const SrcRow& src, const QString& table, const QStringList& stored, const QStringList& text);
// A document as the skip test compares it: kind, prefix trimmed in upper case, number.
QString DocKey(qint64 docId, const QString& prefix, double docNo);
QString Placeholders(int n);
QVariantList Values(const QList<int>& kinds);
// "NewId = ? and OldId = ? and DocId in (...) and DocDate within the current year".
QString YearFilter(const DocRun& run, const QList<int>& kinds, QVariantList& params);
// The DocKeys of what the current year holds of the kinds in `table`.
QSet<QString> HeldDocs(const DocRun& run, const QString& table, const QString& prefixColumn, const QList<int>& kinds);

// The current key of the master that a column of a source row names (see
// RefMap::need); `role` is what the document calls it.
inline qint64 Ref(const RefMap& map, const SrcRow& row, const char* column, const char* role)
{
    return map.need(Long(row, QLatin1String(column)), QLatin1String(role));
}

// How a message gives a document kind: by the name the Entries menu gives
// it ("GRN - Process Return"), or "kind 2" where no entry item makes it.
// Orders and vouchers are numbered apart from the stock documents: their
// kinds are always given by number (`Number`).
enum class KindWords { MenuName, Number };
QString KindText(qint64 kind, KindWords words = KindWords::MenuName);

// The source documents of the kinds in `table` (SP or SPOrd, key column
// `key`, lines in `lineTable`) dated inside the current year and made from a
// link (SttsId "2"), which the steps leave behind: a log line each naming
// its number, kind and count of lines, in key order.
QStringList LinkedLeftBehind(const DocRun& run, const QString& table, const QString& key, const QString& lineTable,
                             const QList<int>& kinds, KindWords words);

// How a message names a source document: "document DC 1 (GDN - Sales)",
// "order SO 1 (kind 1)".
QString DocName(const QString& noun, qint64 kind, const QString& prefix, double docNo,
                KindWords words = KindWords::MenuName);
// Runs the copy of one source document or row: a reference met in it that the
// current masters cannot match is told what it was met in.
template <class F>
void ForDocument(const QString& name, F&& copy)
{
    try {
        copy();
    } catch (Unmatched& u) {
        if (u.document.isEmpty())
            u.document = name;
        throw;
    }
}

// The log line of an opening row left out because the current masters lack
// the master it is of: `what` the row ("Opening stock"), `master` its kind
// ("product"), `figure` what identifies it beside the name ("quantity 5").
QString SkippedRow(const QString& what, const QString& master, const RefMap& map, qint64 srcKey, const QString& figure);

// The columns of `list` that `have` holds, in the order of `list`.
QStringList Present(const QStringList& list, const QStringList& have);

// The header and line columns of a note: stored, text, re-mapped.
extern const QStringList kSpStored, kSpText, kSpMapped, kDetStored, kDetText;

// The masters a note refers to, each re-mapped by name.
struct NoteMaps {
    RefMap gdn, cost, act, natRmv, cat, prd, unit, pack, field;
    explicit NoteMaps(const Run& m)
    {
        gdn.load(m, QStringLiteral("GdnMst"), QStringLiteral("GdnId"), QStringLiteral("GdnName"), true);
        cost.load(m, QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), true);
        act.load(m, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), true);
        natRmv.load(m, QStringLiteral("NatRmvMst"), QStringLiteral("NatRmvId"), QStringLiteral("NatOfRmv"), false);
        cat.load(m, QStringLiteral("CngeeCat"), QStringLiteral("CatId"), QStringLiteral("Category"), false);
        prd.load(m, QStringLiteral("PrdMst"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), true);
        unit.load(m, QStringLiteral("UnitMst"), QStringLiteral("UnitId"), QStringLiteral("UnitName"), false);
        pack.load(m, QStringLiteral("PackMst"), QStringLiteral("TypeId"), QStringLiteral("PackType"), false);
        field.loadBy(m, QStringLiteral("SpFldMst"), QStringLiteral("SPFldId"), QStringLiteral("SpFldName"),
                     QStringLiteral("SpFldNewId"));
    }
};

// The account group of a current account (0 when there is none).
class Groups {
public:
    explicit Groups(const db::ConnPtr& mst) : m_mst(mst) {}
    qint64 of(qint64 actId)
    {
        if (actId <= 0)
            return 0;
        auto it = m_groups.constFind(actId);
        if (it != m_groups.constEnd())
            return *it;
        auto rs = m_mst->query(QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {actId});
        const qint64 g = rs.next() ? qint64(rs.value(0).toDouble()) : 0;
        m_groups.insert(actId, g);
        return g;
    }

private:
    db::ConnPtr m_mst;
    QHash<qint64, qint64> m_groups;
};

// How a note step copies a note.
struct NoteCopyRules {
    // The line column that the store posting and the offer take (a receipt
    // moves its accepted quantity, Qty3).
    QString movedQty = QStringLiteral("Qty");
};

// A source note made ready for the writer, with what its offers and
// voucher need.
struct CopiedNote {
    docs::Document doc;
    QList<Row> offerLines;
    double amount = 0;   // the lines' net values and the header's charges
    qint64 docId = 0, act1 = 0, grp1 = 0, cost = 0;
    QString pref;
    double docNo = 0;
};

// The source's notes of some kinds, as the note steps read them: the columns
// the current year has, the notes of the current year not made from a link
// in key order, and what the current year holds already.
class NoteSource {
public:
    NoteSource(const DocRun& run, const QList<int>& kinds);
    const QList<SrcRow>& notes() const { return m_notes; }
    // True the first time a note comes whose kind, prefix and number the
    // current year does not hold.
    bool take(const SrcRow& s);
    // The note with its posting header, lines, offer lines, field values and
    // amount, every master re-mapped by name (a master the source names and
    // the current masters lack throws Unmatched).
    CopiedNote copy(const SrcRow& s, const NoteCopyRules& rules);
    // The notes of the kinds made from a link, left behind (LinkedLeftBehind).
    const QStringList& linked() const { return m_linked; }

private:
    void fill(CopiedNote& n, const SrcRow& s, const NoteCopyRules& rules);

    const DocRun& m_run;
    QStringList m_detCols, m_spStored, m_spText, m_detStored, m_detText;
    NoteMaps m_maps;
    Groups m_groups;
    QList<SrcRow> m_notes;
    QSet<QString> m_held;
    QStringList m_linked;
};

// The offers of a written note under the current company's own link
// definitions (a note without a store posting offers with SF1Id 0).
void WriteNoteOffers(const DocRun& run, docs::DocWriter& w, const CopiedNote& n, const QDate& today);

}  // namespace merge::detail
