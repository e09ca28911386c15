/*
 * Brings the stock notes, stock entries, opening stock, quotations and orders of a source year
 * into the current year. A step first settles which columns both sides have, loads maps that turn
 * source master keys into current ones by name, and reads the source rows. It then passes over
 * what the current year holds already and writes the rest under new keys. Source keys serve to
 * find child rows, while written rows take the current ones, so a parent is written before its
 * children. The steps open no transaction themselves: RunDocStep wraps a step in one, and the
 * exceptions thrown on the way decide whether the step counts as skipped or failed.
 */
#include "merge/DocSteps.h"

#include "core/DocKinds.h"
#include "merge/DocCopy.h"
#include "records/DocWriter.h"
#include "platform/db/Keys.h"
#include "records/LinkModel.h"
#include "records/LinkQty.h"
#include "records/NoteKinds.h"
#include "records/NoteStore.h"
#include "records/PaperCheck.h"

#include <QSet>

#include <climits>

namespace merge {

namespace detail {

// The masters side of a run: source masters into current masters.
Run MastersOf(const DocRun& r)
{
    // The source's OldId is not set here or in YearOf; YearFilter and ImpOpStk take it from the
    // DocRun itself. Apart from the two databases and the kind, both sides of a run carry the same
    // company and year keys.
    Run m;
    m.src = r.srcMst;
    m.dst = r.mst;
    m.kind = schema::DbKind::Mst;
    m.srcNewId = r.srcNewId;
    m.newId = r.newId;
    m.oldId = r.oldId;
    return m;
}

// The year side of a run: source year into current year.
Run YearOf(const DocRun& r)
{
    Run y;
    y.src = r.srcYear;
    y.dst = r.year;
    y.kind = schema::DbKind::Year;
    y.srcNewId = r.srcNewId;
    y.newId = r.newId;
    y.oldId = r.oldId;
    return y;
}

// The columns of the list that the current table has (a column the program's
// schema lacks is not copied); the source must have each of them.
QStringList Columns(const Run& y, const QString& table, const QStringList& wanted)
{
    // Names are compared in lower case, so a difference in case between the program's spelling and
    // the table's does not drop a column. The result keeps the spelling and order of the wanted
    // list, which Present relies on later when it compares names exactly.
    QSet<QString> have;
    for (const QString& c : y.dst->columnsOf(table))
        have << c.toLower();
    QStringList out;
    for (const QString& c : wanted)
        if (have.contains(c.toLower()))
            out << c;
    // The check comes after the narrowing, so the source is asked just for columns that have a
    // place to go. With A, B and C wanted and a current table of A and C, a source without B still
    // passes, but one without C throws.
    RequireSource(y, table, out);
    return out;
}

// The query and the walk through its result both run inside FromSource, so a failure halfway
// through the rows is also reported as the source's. The rows are held in memory when this
// returns, and callers can run further queries while they loop over them.
QList<SrcRow> Rows(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    return FromSource(cn, [&] {
        QList<SrcRow> rows;
        for (db::Recordset rs = cn->query(sql, params); rs.next();) {
            SrcRow r;
            // Column names become lower case here because Stored and Num look them up that way. A
            // lookup in the case of the select list would find nothing.
            for (int i = 0; i < rs.columnCount(); ++i)
                r.insert(rs.columnName(i).toLower(), rs.value(i));
            rows << r;
        }
        return rows;
    });
}

// A column that is not in the row gives an invalid QVariant, which is turned into one holding
// nullptr so that the value bound later is a null. The column still appears in the row that is
// written.
QVariant Stored(const SrcRow& r, const QString& column)
{
    const QVariant v = r.value(column.toLower());
    return v.isValid() ? v : QVariant::fromValue(nullptr);
}

// Null, absent and non-numeric values all come out as 0, so sums over charges and discounts need
// no test of their own. Where a null must stay a null in the written row, Stored is used instead.
double Num(const SrcRow& r, const QString& column)
{
    const QVariant v = r.value(column.toLower());
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

// Text cut to the current column's declared width: a server refuses a longer
// text, and a file keeps the same result.
QString CutText(const SrcRow& r, const QString& table, const QString& column)
{
    // The width comes from the program's year schema and not from the source, so the same source
    // text gives the same result on each run. NoteSource::take depends on this when it compares
    // prefixes.
    return Cut(Text(r, column), ColumnWidth(schema::DbKind::Year, table, column));
}

// Copies the listed columns: numbers and dates as stored, text cut to width
// (an empty source value gives empty text).
void CopyInto(Row& row, const SrcRow& src, const QString& table, const QStringList& stored, const QStringList& text)
{
    // The stored lists also hold columns whose value can arrive as text, such as SttsId, which the
    // queries compare with a quoted '2'. Such a value is cut like the text columns. Numbers, and
    // the nullptr that Stored gives for an absent value, are not of type QString and pass
    // unchanged.
    for (const QString& c : stored) {
        const QVariant v = Stored(src, c);
        row.insert(c, v.typeId() == QMetaType::QString ? QVariant(CutText(src, table, c)) : v);
    }
    for (const QString& c : text)
        row.insert(c, CutText(src, table, c));
}

// The documents the current year holds: kind, prefix as compared, number.
QString DocKey(qint64 docId, const QString& prefix, double docNo)
{
    // Kind 2, prefix " dc " and number 15 give "2|DC|15". Seventeen significant digits are enough
    // to tell two different doubles apart, so unequal numbers do not fall on one key, while a
    // whole number still prints without decimals.
    return QStringLiteral("%1|%2|%3").arg(docId).arg(NameKey(prefix)).arg(docNo, 0, 'g', 17);
}

// Three kinds give "?, ?, ?". Zero gives an empty text and so an empty "in ()", which is why
// ImpDCGRN and ImpStkAdj return before building a query when they are given no kinds.
QString Placeholders(int n)
{
    QStringList q;
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QStringLiteral(", "));
}

// Goes together with Placeholders: the same list must feed both, so that the count of question
// marks and the count of bound values agree.
QVariantList Values(const QList<int>& kinds)
{
    QVariantList v;
    for (int k : kinds)
        v << k;
    return v;
}

// Columns copied without translation. Keys of masters that are matched by name stand in kSpMapped
// instead, because a source key copied as it is would point at another master here. SttsId is in
// the list, so a note keeps its own status in its header.
const QStringList kSpStored = {
    "DocId",       "SttsId",     "DocNo",       "DocDate",  "DueDays",   "DCDate",     "PODate",      "DispDocDate",
    "BillDate",    "DiscRate",   "DiscVal",     "STaxRate", "STaxVal",   "SurRate",    "SurVal",      "TOTRate",
    "TOTVal",      "AddOthRate", "AddOthVal",   "LessOthRate", "LessOthVal", "RoundUp", "AmtRct",      "IssDate",
    "RemvDate",    "File1Id",    "LRDate",      "FreightVal", "LinkId",   "DCGRN",      "PackChrgRate", "PackChrgVal",
    "ExcRate",     "ExcVal",     "ETRate",      "ETVal",    "TransIns",  "OctrRate",   "OctrVal",     "AORate2",
    "AOVal2",      "LORate2",    "LOVal2",      "Ext1",     "Ext2",      "Ext3"};
const QStringList kSpText = {"DocPref", "DCNo",     "PONo",    "DispThrough", "DispDocNo", "Destination",
                             "TermsDelevary", "BillNo", "STaxType", "IssTime", "RemvTime", "DocRmk", "VehNo",
                             "LRNo",    "FreightType", "TPTName", "UpStk", "IdMark1", "IdMark2"};
// These columns are selected from the source, but CopyInto never sees them: NoteSource::fill
// inserts each after re-mapping it. A column added here needs such an insert as well, or it is
// read and then dropped.
const QStringList kSpMapped = {"GdnId", "CostId", "SManId", "Act1Id", "Act2Id", "CNTId", "CustId", "NatRmvId", "CatId"};
// Qty and Qty3 must stay in this list, since NoteCopyRules::movedQty names one of them. The line
// query reads listed columns only, and Num gives 0 for a column that was not read, so a missing
// one would post a quantity of 0.
const QStringList kDetStored = {"Qty",  "RetlCode", "Rate", "MRPRate", "Disc1Rate", "Disc1Val", "Disc2Rate",
                                "Disc2Val", "ExRate", "ExPUnit", "Qty1", "Qty2",   "Qty3",     "Qty4",
                                "ArtNo", "STax1Rate", "STax1Val", "EDRate", "EDVal"};
const QStringList kDetText = {"RgEntNo", "RgPgNo", "PrdExt3", "PrdExt4", "PrdExt5", "DRemark"};

// The source documents of the kinds dated inside the current year.
QString YearFilter(const DocRun& run, const QList<int>& kinds, QVariantList& params)
{
    // The values are assigned, not appended, so whatever the caller had in params is gone. Their
    // order follows the question marks: company, year, kinds, first day, last day. Two kinds make
    // six values. A caller that adds a condition with a value of its own must append both after
    // this call. The dates are the current year's, both ends included, while the company and year
    // keys are the source's.
    params = {run.srcNewId, run.srcOldId};
    params << Values(kinds);
    params << run.frDt << run.toDt;
    return QStringLiteral("NewId = ? and OldId = ? and DocId in (%1) and DocDate >= ? and DocDate <= ?")
        .arg(Placeholders(int(kinds.size())));
}

// What the current year holds already of the kinds in `table` (SP, SF1 or
// SPOrd): kind, prefix as compared, number.
QSet<QString> HeldDocs(const DocRun& run, const QString& table, const QString& prefixColumn, const QList<int>& kinds)
{
    // There is no date condition, unlike in YearFilter: a number used anywhere under the current
    // company and year counts as held. The prefix column is a parameter because SF1 calls it
    // DocPrefix where SP and SPOrd have DocPref.
    QSet<QString> held;
    QVariantList p{run.newId, run.oldId};
    p << Values(kinds);
    for (auto rs = run.year->query(QStringLiteral("select DocId, %1, DocNo from %2 where NewId = ? and OldId = ? and DocId in (%3)")
                                       .arg(prefixColumn, table, Placeholders(int(kinds.size()))),
                                   p);
         rs.next();)
        held << DocKey(qint64(rs.value(0).toDouble()), rs.value(1).toString(), rs.value(2).toDouble());
    return held;
}

// The range is tested before the cast to int, because a key beyond INT_MAX would otherwise turn
// into a different kind and bring back that kind's name. Such a kind, 0, a negative one and one
// without a name are given as "kind" and the number.
QString KindText(qint64 kind, KindWords words)
{
    const QString name = words == KindWords::MenuName && kind > 0 && kind <= INT_MAX ? DocKindName(int(kind)) : QString();
    return name.isEmpty() ? QStringLiteral("kind %1").arg(kind) : name;
}

// The lines are counted in a subquery and not by a join, so a document without lines is still
// reported, with "0 lines". The conditions from YearFilter carry no table prefix; that works
// because h is the single table of the outer query and the subquery has a scope of its own.
QStringList LinkedLeftBehind(const DocRun& run, const QString& table, const QString& key, const QString& lineTable,
                             const QList<int>& kinds, KindWords words)
{
    QVariantList params;
    const QString where = YearFilter(run, kinds, params);
    QStringList out;
    for (const SrcRow& r : Rows(run.srcYear,
                                QStringLiteral("select h.DocId, h.DocPref, h.DocNo, (select count(*) from %3 l where l.%2 = h.%2) "
                                               "as LineCount from %1 h where %4 and h.SttsId = '2' order by h.%2")
                                    .arg(table, key, lineTable, where),
                                params)) {
        const qint64 lines = Long(r, QStringLiteral("LineCount"));
        // Just a count of exactly 1 takes the singular: "1 line", but "0 lines" and "2 lines". The
        // number is put together by DocNumber from the trimmed prefix, and the kind is worded as
        // the caller asks.
        out << QStringLiteral("Left behind (made from a link): %1 (%2), %3 %4")
                   .arg(docs::links::DocNumber(Text(r, QStringLiteral("DocPref")).trimmed(), Num(r, QStringLiteral("DocNo"))),
                        KindText(Long(r, QStringLiteral("DocId")), words))
                   .arg(lines)
                   .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    }
    return out;
}

// The space belongs to the prefix, so a document without one reads "order 12 (kind 1)" with a
// single space. The number is printed in fixed form with no decimals, because the default format
// would show 1234567 as 1.23457e+06.
QString DocName(const QString& noun, qint64 kind, const QString& prefix, double docNo, KindWords words)
{
    const QString pref = prefix.trimmed();
    return QStringLiteral("%1 %2%3 (%4)")
        .arg(noun, pref.isEmpty() ? QString() : pref + QLatin1Char(' '), QString::number(docNo, 'f', 0), KindText(kind, words));
}

// Two causes are told apart. A key that the source's own masters do not hold has no name to show,
// so the key itself is given; otherwise the name is shown, which is what the user needs in order
// to add or merge the master.
QString SkippedRow(const QString& what, const QString& master, const RefMap& map, qint64 srcKey, const QString& figure)
{
    if (!map.hasSource(srcKey))
        return QStringLiteral("%1 skipped: the %2 with the key %3 (%4) is in neither the source's nor the current masters")
            .arg(what, master)
            .arg(srcKey)
            .arg(figure);
    return QStringLiteral("%1 skipped: the %2 \"%3\" (%4) is not in the current masters")
        .arg(what, master, map.sourceName(srcKey).trimmed(), figure);
}

// The comparison is exact in case. That holds up because both lists come from the same literals:
// Columns returns the wanted names in their original spelling.
QStringList Present(const QStringList& list, const QStringList& have)
{
    QStringList out;
    for (const QString& c : list)
        if (have.contains(c))
            out << c;
    return out;
}

// Loads the maps, headers, held documents and linked list in one go; lines and field values are
// read later, note by note, in fill. The run is kept by reference and must outlive this object.
// The held set is a picture of the current year taken before the step writes, and take keeps it up
// to date from then on.
NoteSource::NoteSource(const DocRun& run, const QList<int>& kinds)
    : m_run(run), m_maps(MastersOf(run)), m_groups(run.mst)
{
    const Run y = YearOf(run);
    // SPId is read although it is never copied: fill needs it to find the lines and field values
    // of a note in the source.
    const QStringList spCols = Columns(y, QStringLiteral("SP"),
                                       QStringList{"SPId", "NewId", "OldId"} + kSpStored + kSpText + kSpMapped);
    m_detCols = Columns(y, QStringLiteral("SPDet"),
                        QStringList{"SPDetId", "SPId", "PrdId", "UnitId", "PackId"} + kDetStored + kDetText);
    // Called for its check alone, and the result is dropped. The query in fill names these columns
    // directly, so a source without them should end the step here, before a note has been written.
    Columns(y, QStringLiteral("SpFldDet"), {"SpFldDetId", "SPId", "SpFldDocType", "SPFldId", "SpFldVal"});
    // Splits the columns that were found back into their groups. Without this, CopyInto would put
    // columns into the row that the current table does not have, and the insert would fail on
    // them.
    m_spStored = Present(kSpStored, spCols);
    m_spText = Present(kSpText, spCols);
    m_detStored = Present(kDetStored, m_detCols);
    m_detText = Present(kDetText, m_detCols);
    QVariantList params;
    const QString where = YearFilter(run, kinds, params);
    // In SQL a null compared with '2' is neither equal nor unequal, so a plain "<>" would drop
    // notes whose SttsId is null, and they would be missing from the linked list too. With
    // coalesce, a note dated in the year falls either here or into the linked list, never into
    // both.
    m_notes = Rows(run.srcYear,
                   QStringLiteral("select %1 from SP where %2 and coalesce(SttsId, '') <> '2' order by SPId")
                       .arg(spCols.join(QStringLiteral(", ")), where),
                   params);
    // What the current year holds already: kind, prefix (as stored), number.
    m_held = HeldDocs(run, QStringLiteral("SP"), QStringLiteral("DocPref"), kinds);
    // Taken with the same kinds and dates as the notes above, so the two lists together account
    // for the source's notes of the year.
    m_linked = LinkedLeftBehind(run, QStringLiteral("SP"), QStringLiteral("SPId"), QStringLiteral("SPDet"), kinds,
                                KindWords::MenuName);
}

// Marks the note as held while testing it, so it must be asked once for each note. If the source
// has two notes with the same kind, prefix and number, the first in key order wins, even when that
// one is later refused by the paper check.
bool NoteSource::take(const SrcRow& s)
{
    // The prefix is cut before the comparison because the current year can hold only the cut form.
    // If the column took five characters, "ABCDEFG" would be stored as "ABCDE", and a second run
    // comparing the full text would copy the note again.
    const QString key = DocKey(Long(s, QStringLiteral("DocId")), CutText(s, QStringLiteral("SP"), QStringLiteral("DocPref")),
                               Num(s, QStringLiteral("DocNo")));
    if (m_held.contains(key))
        return false;
    m_held << key;
    return true;
}

// Kind, prefix and number are filled in first: they name the note in the message if a master
// cannot be matched, and fill reads the kind from n when it decides about the second account.
CopiedNote NoteSource::copy(const SrcRow& s, const NoteCopyRules& rules)
{
    CopiedNote n;
    n.docId = Long(s, QStringLiteral("DocId"));
    n.pref = CutText(s, QStringLiteral("SP"), QStringLiteral("DocPref"));
    n.docNo = Num(s, QStringLiteral("DocNo"));
    ForDocument(DocName(QStringLiteral("document"), n.docId, n.pref, n.docNo), [&] { fill(n, s, rules); });
    return n;
}

// Builds the note in memory and writes nothing. Ref throws at the first master that cannot be
// matched, so a caller gets either a complete note or none. The lines follow the header because
// their values add to n.amount together with the header's charges.
void NoteSource::fill(CopiedNote& n, const SrcRow& s, const NoteCopyRules& rules)
{
    const qint64 srcSpId = Long(s, QStringLiteral("SPId"));

    docs::Document& d = n.doc;
    Row& sp = d.sp;
    CopyInto(sp, s, QStringLiteral("SP"), m_spStored, m_spText);
    // Company, year, location and user are those of the run, not of the source row. They are set
    // after CopyInto, so they would win even if one of these columns were added to the copied
    // lists.
    sp.insert(QStringLiteral("NewId"), m_run.newId);
    sp.insert(QStringLiteral("OldId"), m_run.oldId);
    sp.insert(QStringLiteral("LocId"), m_run.locId);
    sp.insert(QStringLiteral("UserId"), m_run.userId);
    const qint64 gdn = Ref(m_maps.gdn, s, "GdnId", "godown");
    n.cost = Ref(m_maps.cost, s, "CostId", "cost centre");
    const qint64 sman = Ref(m_maps.act, s, "SManId", "salesman");
    n.act1 = Ref(m_maps.act, s, "Act1Id", "party");
    // The group is looked up with the key already re-mapped, since Groups asks the current
    // masters. The source's group is not read at all; an account that has moved to another group
    // takes its present one.
    n.grp1 = m_groups.of(n.act1);
    // The second account as a save writes it: a process note's output
    // product, else the fixed sales account, which no master lists; a source
    // key that names an account of the source's masters is re-mapped by name.
    const qint64 srcAct2 = Long(s, QStringLiteral("Act2Id"));
    // The process note is tested first because its Act2Id is a product key, which can equal the
    // key of some unrelated account. For other notes, a key of 7 that has no name among the
    // source's accounts gives the fixed account and its fixed group, while a 7 named "Cash" there
    // gives the current key of "Cash" and that account's own group. A key of 0 takes the last
    // branch.
    qint64 act2 = 0, grp2 = 0;
    if (const notes::NoteKind* kind = notes::NoteKindOf(int(n.docId)); kind && kind->hasBom) {
        act2 = Ref(m_maps.prd, s, "Act2Id", "output product");
        grp2 = notes::kSecondAccountGroup;
    } else if (srcAct2 != 0 && m_maps.act.sourceName(srcAct2).trimmed().isEmpty()) {
        act2 = notes::kSecondAccount;
        grp2 = notes::kSecondAccountGroup;
    } else {
        act2 = Ref(m_maps.act, s, "Act2Id", "second account");
        grp2 = m_groups.of(act2);
    }
    sp.insert(QStringLiteral("GdnId"), gdn);
    sp.insert(QStringLiteral("CostId"), n.cost);
    sp.insert(QStringLiteral("SManId"), sman);
    sp.insert(QStringLiteral("Act1Id"), n.act1);
    sp.insert(QStringLiteral("Grp1Id"), n.grp1);
    sp.insert(QStringLiteral("Act2Id"), act2);
    sp.insert(QStringLiteral("Grp2Id"), grp2);
    sp.insert(QStringLiteral("CNTId"), Ref(m_maps.act, s, "CNTId", "consignee"));
    sp.insert(QStringLiteral("CustId"), Ref(m_maps.act, s, "CustId", "customer"));
    sp.insert(QStringLiteral("NatRmvId"), Ref(m_maps.natRmv, s, "NatRmvId", "nature of removal"));
    sp.insert(QStringLiteral("CatId"), Ref(m_maps.cat, s, "CatId", "consignee category"));

    // The posting header repeats the salesman, godown and cost centre of the note, from the same
    // re-mapped variables, so the two cannot disagree. SttsId differs on purpose of source: here
    // it is the run's value, while the note's header keeps the one it had.
    d.sf1 = {{QStringLiteral("SManId"), sman},
             {QStringLiteral("LinkId"), Stored(s, QStringLiteral("LinkId"))},
             {QStringLiteral("SttsId"), m_run.sttsId},
             {QStringLiteral("GdnId"), gdn},
             {QStringLiteral("CostId"), n.cost},
             {QStringLiteral("SF1Ext"), QString()}};

    // SPDetId settles the order of lines that share a SrNo, which makes the order repeatable. The
    // lines are then numbered anew from 1, so source numbers 1, 3, 3 become 1, 2, 3.
    const QList<SrcRow> lines = Rows(m_run.srcYear,
                                     QStringLiteral("select %1 from SPDet where SPId = ? order by SrNo, SPDetId")
                                         .arg(m_detCols.join(QStringLiteral(", "))),
                                     {srcSpId});
    for (int i = 0; i < lines.size(); ++i) {
        const SrcRow& l = lines.at(i);
        docs::DocLine line;
        CopyInto(line.det, l, QStringLiteral("SPDet"), m_detStored, m_detText);
        const qint64 prd = Ref(m_maps.prd, l, "PrdId", "product of a line");
        line.det.insert(QStringLiteral("SrNo"), i + 1);
        line.det.insert(QStringLiteral("PrdId"), prd);
        line.det.insert(QStringLiteral("UnitId"), Ref(m_maps.unit, l, "UnitId", "unit of a line"));
        line.det.insert(QStringLiteral("PackId"), Ref(m_maps.pack, l, "PackId", "packing method of a line"));
        line.det.insert(QStringLiteral("SPDetExt"), QString());
        // Only the posting and the offer take the moved quantity; the line keeps all its
        // quantities as they were. A receipt line with Qty 10 and Qty3 8 puts 8 into the store and
        // offers 8, while the amount below is still reckoned on 10.
        const double moved = Num(l, rules.movedQty);
        line.post = {{QStringLiteral("Qty"), moved}, {QStringLiteral("SF2Ext"), QString()}};
        d.lines << line;
        // Discounts and tax enter as values, not as rates. Quantity 10 at rate 50 with a first
        // discount of 20, no second one and a tax of 48 adds 500 - 20 - 0 + 48 = 528.
        n.amount += Num(l, QStringLiteral("Qty")) * Num(l, QStringLiteral("Rate")) - Num(l, QStringLiteral("Disc1Val")) -
                    Num(l, QStringLiteral("Disc2Val")) + Num(l, QStringLiteral("STax1Val"));
        // The offer line has the same SrNo as the note's line, so the two can be matched later. It
        // is gathered here but written by WriteNoteOffers, because the keys of the note do not
        // exist yet.
        docs::links::LinkLine o;
        o.prdId = prd;
        o.qty = moved;
        o.rate = Num(l, QStringLiteral("Rate"));
        o.ext = CutText(l, QStringLiteral("SPDet"), QStringLiteral("DRemark"));
        o.srNo = i + 1;
        n.offerLines << docs::links::LineRow(o, QStringLiteral("LnkNew2Ext"));
    }
    // Charges of the header are added once for the whole note, after its lines. Carrying on from
    // lines worth 528, a PackChrgVal of 30 and a DiscVal of 8 leave 550. The sum goes to the
    // offers as docAmt; the note's own columns are not changed by it.
    for (const char* c : {"PackChrgVal", "ExcVal", "ETVal", "STaxVal", "SurVal", "TOTVal", "AddOthVal", "TransIns", "AOVal2"})
        n.amount += Num(s, QLatin1String(c));
    for (const char* c : {"DiscVal", "LessOthVal", "LOVal2"})
        n.amount -= Num(s, QLatin1String(c));

    // SpFldDet keeps the values of notes and of orders under the same SPId column, told apart by
    // SpFldDocType: '1' here, '2' in ImpOrders. Without that condition, note 7 would also pick up
    // the values of order 7.
    for (const SrcRow& f : Rows(m_run.srcYear,
                                QStringLiteral("select SPFldId, SpFldVal from SpFldDet where SpFldDocType = '1' "
                                               "and SPId = ? order by SpFldDetId"),
                                {srcSpId}))
        d.fields << docs::FieldValue{Ref(m_maps.field, f, "SPFldId", "extra field"),
                                     CutText(f, QStringLiteral("SpFldDet"), QStringLiteral("SpFldVal"))};
}

// Must run after the writer has written the note, since the offer takes spId and sf1Id from the
// document and these are known only then. Company, account and group are the re-mapped ones, so an
// offer never carries a source key.
void WriteNoteOffers(const DocRun& run, docs::DocWriter& w, const CopiedNote& n, const QDate& today)
{
    docs::links::LinkHead h;
    h.newId = int(run.newId);
    h.oldId = int(run.oldId);
    h.trnId = n.doc.spId;
    h.docId = int(n.docId);
    h.docPref = n.pref;
    h.docNo = n.docNo;
    h.docDate = db::fromIsoDate(n.doc.sp.value(QStringLiteral("DocDate")));
    h.grpId = n.grp1;
    h.actId = n.act1;
    h.docAmt = n.amount;
    h.userId = int(run.userId);
    // The head is filled once and only the definition changes from one offer to the next. Two
    // definitions for the kind give two offers with the same lines; none gives no offer. Both date
    // arguments are the day of the run and not the date of the note.
    for (qint64 def : docs::links::OfferDefinitions(run.mst, int(run.newId), int(n.docId))) {
        h.agQDefId = def;
        w.writeOffer(docs::links::OfferRow(h, n.doc.sf1Id, today, today), n.offerLines);
    }
}

}  // namespace detail

using namespace detail;

namespace {

// A document whose figures its printed pages have no room for is not
// copied: it is named in `skipped` with the words its save would show.
bool fitsPaper(const DocRun& run, const QString& name, const QList<docs::PaperLine>& lines, QStringList* skipped)
{
    // The answer decides whether the caller may write, so the test has to come before the write.
    // With no list to report to, the document is still left out, only without a message.
    const std::optional<docs::PaperRefusal> bad = docs::PaperRefusalOf(lines, run.mst);
    if (!bad)
        return true;
    if (skipped)
        *skipped << QStringLiteral("The %1 is left out: %2").arg(name, bad->text);
    return false;
}

}  // namespace

// The code is trimmed and put in upper case on both sides, so " gdn" finds "GDN ". A code that no
// definition has gives an empty list, which ImpDCGRN and ImpStkAdj take as nothing to do.
QList<int> KindsOfType(const db::ConnPtr& datSet, const QString& typeCode)
{
    QList<int> kinds;
    for (auto rs = datSet->query(QStringLiteral("select DocId from DocIdDef where upper(trim(DocType)) = ? and "
                                                "(MdlId = 2 or MdlId = 6 or MdlId = 19) and ERPDocType = '1' "
                                                "order by DocIdDefId"),
                                 {typeCode.trimmed().toUpper()});
         rs.next();)
        kinds << int(rs.value(0).toDouble());
    return kinds;
}

// Returns how many notes were written, not how many were read. Notes already held, and those whose
// figures do not fit the paper, pass without being counted. A master that cannot be matched throws
// out of the loop, and the notes written before it are undone by the transaction of RunDocStep.
int ImpDCGRN(DocRun& run, const QList<int>& kinds, bool receipt, QStringList* linked, QStringList* skipped)
{
    if (kinds.isEmpty())
        return 0;
    NoteSource source(run, kinds);
    // The linked notes are reported even when no other note is found to copy, because the list is
    // ready as soon as the source has been read.
    if (linked)
        *linked << source.linked();
    NoteCopyRules rules;
    // A receipt moves its accepted quantity into the store, as its save does.
    rules.movedQty = receipt ? QStringLiteral("Qty3") : QStringLiteral("Qty");
    docs::DocWriter w(run.year);
    // Taken once before the loop, so all offers of a run bear the same day even when it passes
    // midnight.
    const QDate today = QDate::currentDate();
    int count = 0, done = 0;
    for (const SrcRow& s : source.notes()) {
        // The test for held notes comes before the copy, so a note that is already here is not
        // re-mapped. A repeated run therefore does not stop at a master that only such a note
        // refers to.
        if (source.take(s)) {
            CopiedNote n = source.copy(s, rules);
            QList<docs::PaperLine> lines;
            // The paper check works on the copied line and on the quantity column that the posting
            // uses, so a receipt is measured by Qty3. Looping through as_const keeps Qt from
            // making a deep copy of a shared list.
            for (const docs::DocLine& l : std::as_const(n.doc.lines))
                lines << docs::NotePaperLine(l.det, rules.movedQty);
            if (fitsPaper(run, DocName(QStringLiteral("document"), n.docId, n.pref, n.docNo), lines, skipped)) {
                // The order matters: write gives the note its keys, and the offers refer to them.
                w.write(n.doc);
                WriteNoteOffers(run, w, n, today);
                ++count;
            }
        }
        // Counts the notes passed over as well, so the bar reaches its end. With five notes of
        // which two are held, three are written but the progress still runs to 5 of 5.
        if (run.progress)
            run.progress(++done, int(source.notes().size()));
    }
    return count;
}

// Copies entries that live in SF1 and SF2 and have no SP header. The course is that of ImpDCGRN,
// but the entries are built here directly, make no offers, and are not sorted by whether they came
// from a link.
int ImpStkAdj(DocRun& run, const QList<int>& kinds, QStringList* skipped)
{
    if (kinds.isEmpty())
        return 0;
    const Run y = YearOf(run);
    const Run m = MastersOf(run);
    const QStringList headCols = Columns(y, QStringLiteral("SF1"),
                                         {"SF1Id", "NewId", "OldId", "DocId", "SManId", "DocNo", "DocDate", "LinkId",
                                          "DocPrefix", "PartyId", "GdnId", "CostId"});
    // PGdnId, BasQty and BasRate may be missing from the current table; the line loop asks this
    // list before using them.
    const QStringList lineCols = Columns(y, QStringLiteral("SF2"),
                                         {"SF2Id", "SF1Id", "SrNo", "PrdId", "UnitId", "Qty", "Rate", "BasQty", "BasRate",
                                          "PGdnId"});
    RefMap gdn, cost, act, prd, unit;
    gdn.load(m, QStringLiteral("GdnMst"), QStringLiteral("GdnId"), QStringLiteral("GdnName"), true);
    cost.load(m, QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), true);
    act.load(m, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), true);
    prd.load(m, QStringLiteral("PrdMst"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), true);
    unit.load(m, QStringLiteral("UnitMst"), QStringLiteral("UnitId"), QStringLiteral("UnitName"), false);

    QVariantList params;
    const QString where = YearFilter(run, kinds, params);
    const QList<SrcRow> heads = Rows(run.srcYear,
                                     QStringLiteral("select %1 from SF1 where %2 order by SF1Id")
                                         .arg(headCols.join(QStringLiteral(", ")), where),
                                     params);
    QSet<QString> held = HeldDocs(run, QStringLiteral("SF1"), QStringLiteral("DocPrefix"), kinds);

    docs::DocWriter w(run.year);
    int count = 0, done = 0;
    for (const SrcRow& s : heads) {
        const qint64 docId = Long(s, QStringLiteral("DocId"));
        const QString pref = CutText(s, QStringLiteral("SF1"), QStringLiteral("DocPrefix"));
        const double docNo = Num(s, QStringLiteral("DocNo"));
        const QString key = DocKey(docId, pref, docNo);
        if (!held.contains(key)) {
            // Marked before the copy, so a second source entry with the same kind, prefix and
            // number is passed over in this same run, also when the first one is then refused by
            // the paper check.
            held << key;
            // Declared outside the lambda because the paper check and the write below need the
            // filled document. Only the part that can meet an unmatched master runs under
            // ForDocument.
            docs::Document d;
            ForDocument(DocName(QStringLiteral("entry"), docId, pref, docNo), [&] {
                // With header off, the row in d.sp is not a note of its own. It still has to be
                // filled, as it carries the company, kind, date, number and party of the entry to
                // the writer.
                d.header = false;
                d.sp = {{QStringLiteral("NewId"), run.newId},   {QStringLiteral("OldId"), run.oldId},
                        {QStringLiteral("LocId"), run.locId},   {QStringLiteral("UserId"), run.userId},
                        {QStringLiteral("DocId"), docId},       {QStringLiteral("DocDate"), Stored(s, QStringLiteral("DocDate"))},
                        {QStringLiteral("DocPref"), pref},      {QStringLiteral("DocNo"), Stored(s, QStringLiteral("DocNo"))},
                        {QStringLiteral("Act1Id"), Ref(act, s, "PartyId", "party")}};
                // The salesman is kept as the source has it.
                d.sf1 = {{QStringLiteral("SManId"), Stored(s, QStringLiteral("SManId"))},
                         {QStringLiteral("LinkId"), Stored(s, QStringLiteral("LinkId"))},
                         {QStringLiteral("SttsId"), run.sttsId},
                         {QStringLiteral("GdnId"), Ref(gdn, s, "GdnId", "godown")},
                         {QStringLiteral("CostId"), Ref(cost, s, "CostId", "cost centre")},
                         {QStringLiteral("SF1Ext"), QString()}};
                const QList<SrcRow> lines = Rows(run.srcYear,
                                                 QStringLiteral("select %1 from SF2 where SF1Id = ? order by SrNo, SF2Id")
                                                     .arg(lineCols.join(QStringLiteral(", "))),
                                                 {Long(s, QStringLiteral("SF1Id"))});
                for (int i = 0; i < lines.size(); ++i) {
                    const SrcRow& l = lines.at(i);
                    docs::DocLine line;
                    line.det = {{QStringLiteral("SrNo"), i + 1},
                                {QStringLiteral("PrdId"), Ref(prd, l, "PrdId", "product of a line")},
                                {QStringLiteral("UnitId"), Ref(unit, l, "UnitId", "unit of a line")},
                                {QStringLiteral("Qty"), Stored(l, QStringLiteral("Qty"))},
                                {QStringLiteral("Rate"), Stored(l, QStringLiteral("Rate"))}};
                    line.post = {{QStringLiteral("SF2Ext"), QString()}};
                    // A base quantity or rate is added only when the current table has the column;
                    // otherwise the posted row would name a column that does not exist. The godown
                    // of the line below follows the same rule, but as a master key it is re-mapped
                    // by name.
                    for (const char* c : {"BasQty", "BasRate"})
                        if (lineCols.contains(QLatin1String(c)))
                            line.post.insert(QLatin1String(c), Stored(l, QLatin1String(c)));
                    if (lineCols.contains(QStringLiteral("PGdnId")))
                        line.post.insert(QStringLiteral("PGdnId"), Ref(gdn, l, "PGdnId", "godown of a line"));
                    d.lines << line;
                }
            });
            // Built from the copied lines, so the product is the current key, which is what a
            // look-up in the current masters needs. The quantity serves both as the figure of the
            // line and as the one to be totalled; a null counts as 0.
            QList<docs::PaperLine> paperLines;
            for (const docs::DocLine& l : std::as_const(d.lines)) {
                const double q = l.det.value(QStringLiteral("Qty")).toDouble();
                paperLines << docs::PaperLine{l.det.value(QStringLiteral("PrdId")).toLongLong(), {q}, {},
                                              l.det.value(QStringLiteral("Rate")).toDouble(), {q}};
            }
            if (fitsPaper(run, DocName(QStringLiteral("entry"), docId, pref, docNo), paperLines, skipped)) {
                w.write(d);
                ++count;
            }
        }
        if (run.progress)
            run.progress(++done, int(heads.size()));
    }
    return count;
}

// Works by product and not by document number: a product that has opening stock here already keeps
// what it has. A product that is missing from the current masters costs one row and a message,
// while a missing godown, cost centre or unit ends the step.
int ImpOpStk(DocRun& run, QStringList* skipped)
{
    // Only a source year that begins inside the current year brings its opening stock.
    if (!run.srcFrDt.isValid() || run.srcFrDt < run.frDt || run.srcFrDt > run.toDt)
        return 0;
    const Run y = YearOf(run);
    const Run m = MastersOf(run);
    const QStringList text = {"Rmk", "PrdExt1", "PrdExt2", "PrdExt3", "PrdExt4", "PrdExt5"};
    const QStringList cols = Columns(y, QStringLiteral("OpStk"),
                                     QStringList{"OpStkId", "NewId", "OldId", "DocId", "PrdId", "UnitId", "GdnId", "CostId",
                                                 "Qty", "Rate", "BasQty", "BasRate", "RefId"} +
                                         text);
    // The godown and cost centre are matched by name in the whole table.
    RefMap gdn, cost, prd, unit;
    gdn.load(m, QStringLiteral("GdnMst"), QStringLiteral("GdnId"), QStringLiteral("GdnName"), false);
    cost.load(m, QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), false);
    prd.load(m, QStringLiteral("PrdMst"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), true);
    unit.load(m, QStringLiteral("UnitMst"), QStringLiteral("UnitId"), QStringLiteral("UnitName"), false);

    // trim lets a RefId padded with blanks still match '1'. The order by key decides which row is
    // taken when a product has several.
    const QList<SrcRow> rows = Rows(run.srcYear,
                                    QStringLiteral("select %1 from OpStk where NewId = ? and OldId = ? and DocId = 85 and "
                                                   "trim(RefId) = '1' order by OpStkId")
                                        .arg(cols.join(QStringLiteral(", "))),
                                    {run.srcNewId, run.srcOldId});
    // The products that have an opening stock row in the current year already.
    QSet<qint64> held;
    // This has no condition on DocId or RefId, unlike the query on the source: an opening stock
    // row of whatever sort keeps the product out.
    for (auto rs = run.year->query(QStringLiteral("select PrdId from OpStk where NewId = ? and OldId = ?"),
                                   {run.newId, run.oldId});
         rs.next();)
        held << qint64(rs.value(0).toDouble());
    // Numbering goes on from the highest SrNo of the whole table, not just of this company and
    // year. If that is 40, the first new row gets 41. On an empty table max returns one row
    // holding null, so the count stays 0 and starts at 1.
    qint64 srNo = 0;
    {
        auto rs = run.year->query(QStringLiteral("select max(SrNo) from OpStk"));
        if (rs.next() && !rs.value(0).isNull())
            srNo = qint64(rs.value(0).toDouble());
    }

    docs::DocWriter w(run.year);
    int count = 0, done = 0;
    for (const SrcRow& s : rows) {
        // A row whose product the current masters lack is left out (it
        // would be stock of no product) and named; its other masters must match.
        const qint64 product = prd.map(Long(s, QStringLiteral("PrdId")));
        // map is used here because it answers with 0 or less when there is no match, where Ref
        // would throw and end the step. The quantity is printed with up to 15 significant digits,
        // so 12.5 reads "quantity 12.5".
        if (product <= 0 && skipped)
            *skipped << SkippedRow(QStringLiteral("Opening stock"), QStringLiteral("product"), prd, Long(s, QStringLiteral("PrdId")),
                                   QStringLiteral("quantity %1").arg(Num(s, QStringLiteral("Qty")), 0, 'g', 15));
        const QString name = prd.sourceName(Long(s, QStringLiteral("PrdId"))).trimmed();
        // Made even for a row without a product, but looked at only after the test for a product
        // below has passed.
        const docs::PaperLine figures{product, {Num(s, QStringLiteral("Qty"))}, {}, Num(s, QStringLiteral("Rate")),
                                      {Num(s, QStringLiteral("Qty"))}};
        // The order of the tests matters: a product that is held is never given to the paper
        // check, so it does not turn up in the list of rows left out on account of its figures.
        if (product > 0 && !held.contains(product) &&
            fitsPaper(run, QStringLiteral("opening stock of the product \"%1\"").arg(name), {figures}, skipped)) {
            // From here on, further source rows of this product are passed over, so one run adds
            // one row for a product, the one with the lowest OpStkId.
            held << product;
            Row r{{QStringLiteral("NewId"), run.newId},
                  {QStringLiteral("OldId"), run.oldId},
                  {QStringLiteral("LocId"), run.locId},
                  {QStringLiteral("UserId"), run.userId},
                  {QStringLiteral("DocId"), Stored(s, QStringLiteral("DocId"))},
                  {QStringLiteral("SrNo"), ++srNo},
                  {QStringLiteral("PrdId"), product},
                  {QStringLiteral("RefId"), QStringLiteral("1")}};
            // Just the look-ups that can throw Unmatched are wrapped, so that the message names
            // the product whose stock was being copied.
            ForDocument(QStringLiteral("the opening stock of the product \"%1\"").arg(name), [&] {
                r.insert(QStringLiteral("GdnId"), Ref(gdn, s, "GdnId", "godown"));
                r.insert(QStringLiteral("CostId"), Ref(cost, s, "CostId", "cost centre"));
                r.insert(QStringLiteral("UnitId"), Ref(unit, s, "UnitId", "unit"));
            });
            for (const char* c : {"Qty", "Rate", "BasQty", "BasRate"})
                r.insert(QLatin1String(c), Stored(s, QLatin1String(c)));
            // The text columns are optional: one that the current table lacks was dropped by
            // Columns and must not be named in the insert.
            for (const QString& c : text)
                if (cols.contains(c))
                    r.insert(c, CutText(s, QStringLiteral("OpStk"), c));
            w.addRow(QStringLiteral("OpStk"), QStringLiteral("OpStkId"), r);
            ++count;
        }
        if (run.progress)
            run.progress(++done, int(rows.size()));
    }
    return count;
}

// Runs a step as a whole or not at all. There are three ends: it succeeds and its count is given;
// the source lacks a table or column, which is noted as skipped and is no failure; or it fails and
// the file concerned is named. count must point to a number, since it is set without a test,
// whereas line and the progress callback may be empty.
Outcome RunDocStep(DocRun& run, const QString& name, const std::function<int(DocRun&)>& step, int* count,
                   const std::function<void(const QString&)>& line)
{
    Outcome out;
    *count = 0;
    // Reports 0 of 0 before the step has read its rows, when the total is not known yet.
    if (run.progress)
        run.progress(0, 0);
    try {
        // The transaction lives inside the try block, so an exception destroys it uncommitted
        // before a handler runs. The count is handed out only after the commit; a step that wrote
        // 30 documents and then failed reports 0.
        db::Transaction tr(run.year);
        const int n = step(run);
        tr.commit();
        *count = n;
    } catch (const SourceLacks& lack) {
        if (line)
            line(QStringLiteral("%1 skipped: the source lacks %2").arg(name, lack.what));
        // out.ok is not touched here, so the line about a failure at the end is not added to the
        // one already given.
        out.skipped.append({name, lack});
    } catch (const Unmatched& u) {
        // Rolled back: the master is to be merged or added first.
        out.ok = false;
        out.failedStep = name;
        out.error = u.text();
        // A key the source does not hold is the source's fault; a name the
        // current masters lack is theirs.
        out.file = u.missingKey != 0 && run.srcMst ? run.srcMst->path() : run.mst->path();
    } catch (const SourceFailed& e) {
        // The step's transaction is rolled back by now.
        out.ok = false;
        out.failedStep = name;
        out.error = e.error.description();
        out.file = e.file;
    } catch (const db::DbError& e) {
        // Reads through Rows arrive as SourceFailed and are dealt with above. An error that comes
        // here is put down to the current year's file.
        out.ok = false;
        out.failedStep = name;
        out.error = e.description();
        out.file = run.year->path();
    }
    if (!out.ok && line)
        line(QStringLiteral("%1 failed and was undone: %2").arg(name, out.error));
    return out;
}

// Gives, by the name of a step, the year tables and then the masters it uses. An unknown name
// gives empty lists and no error, so the names must be spelt as the callers spell them.
StepTables TablesOf(const QString& step)
{
    // The masters a note refers to (NoteMaps).
    static const QStringList noteMasters = {"GdnMst", "CostMst", "ActMst", "NatRmvMst", "CngeeCat",
                                            "PrdMst", "UnitMst", "PackMst", "SpFldMst"};
    // Built once, on the first call. For the steps written here the first list holds what is read
    // from the source year; tables that are only written, such as LnkNew1, are not in it. A step
    // that starts reading another source table needs its entry extended. Quotations list all the
    // note masters because NoteMaps loads them all.
    static const QHash<QString, StepTables> tables = {
        {QStringLiteral("ImpDCGRN"), {{"SP", "SPDet", "SpFldDet"}, noteMasters}},
        {QStringLiteral("ImpSalePur"), {{"SP", "SPDet", "SpFldDet"}, noteMasters}},
        {QStringLiteral("ImpStkAdj"), {{"SF1", "SF2"}, {"GdnMst", "CostMst", "ActMst", "PrdMst", "UnitMst"}}},
        {QStringLiteral("ImpOpStk"), {{"OpStk"}, {"GdnMst", "CostMst", "PrdMst", "UnitMst"}}},
        {QStringLiteral("ImpQuotation"), {{"SP", "SPDet", "SpTerm"}, noteMasters + QStringList{"TermMst"}}},
        {QStringLiteral("ImpOrders"),
         {{"SPOrd", "SPOrdDet", "SPOrdTerm", "SpFldDet", "SPOrdSch", "SpOrdSchD", "PrdSch"}, noteMasters + QStringList{"TermMst"}}},
        {QStringLiteral("ImpOpBal"), {{"OpBal"}, {"ActMst", "CostMst"}}},
        {QStringLiteral("ImpCashDep"), {{"File1", "File2", "File4", "MdlsDefM"}, {"ActMst", "CostMst"}}},
        {QStringLiteral("ImpCashWd"), {{"File1", "File2", "MdlsDefM"}, {"ActMst", "CostMst"}}},
        {QStringLiteral("ImpVouchers"), {{"File1", "File2", "File3", "MdlsDefM"}, {"ActMst", "CostMst"}}},
    };
    return tables.value(step);
}

}  // namespace merge

namespace merge {

namespace {

// Shorter than the list for notes. SttsId is left out because a quotation takes the status of the
// run, which ImpQuotation inserts itself.
const QStringList kQtnStored = {"DocId",   "DocNo",      "DocDate",   "DueDays",     "DCDate",     "PODate",   "DispDocDate",
                                "BillDate", "DiscRate",  "DiscVal",   "STaxRate",    "STaxVal",    "SurRate",  "SurVal",
                                "TOTRate", "TOTVal",     "AddOthRate", "AddOthVal",  "LessOthRate", "LessOthVal", "RoundUp",
                                "AmtRct",  "IssDate",    "RemvDate",  "File1Id",     "LRDate",     "FreightVal", "LinkId",
                                "DCGRN"};
const QStringList kQtnText = {"DocPref", "DCNo",    "PONo",   "DispThrough", "DispDocNo", "Destination", "TermsDelevary",
                              "BillNo",  "STaxType", "IssTime", "RemvTime",  "DocRmk",    "VehNo",       "LRNo",
                              "FreightType", "TPTName", "UpStk"};
const QStringList kQtnDetStored = {"Qty",      "RetlCode", "Rate", "MRPRate", "Disc1Rate", "Disc1Val", "Disc2Rate",
                                   "Disc2Val", "ExRate",   "ExPUnit", "Qty1",  "Qty2",      "Qty3",     "Qty4"};
const QStringList kQtnDetText = {"RgEntNo", "RgPgNo", "PrdExt3", "PrdExt4", "PrdExt5"};

}  // namespace

// Unlike the note step, this one makes no offers, checks no paper and does not set aside
// quotations made from a link. It also has its own loop, because the terms are written straight
// into SpTerm and godowns are matched by a wider rule.
int ImpQuotation(DocRun& run)
{
    // The loop below builds its keys and names with the literal 77, which has to stay the same as
    // this kind.
    const QList<int> kinds{77};
    const Run y = YearOf(run);
    const Run m = MastersOf(run);
    const QStringList spCols =
        Columns(y, QStringLiteral("SP"), QStringList{"SPId", "GdnId", "CostId", "SManId", "Act1Id", "Act2Id"} + kQtnStored + kQtnText);
    const QStringList detCols = Columns(y, QStringLiteral("SPDet"),
                                        QStringList{"SPDetId", "SPId", "PrdId", "UnitId", "PGdnId"} + kQtnDetStored + kQtnDetText);
    // Only the check is wanted: the loop names these columns of SpTerm itself, and a source
    // without them is to stop the step before it writes.
    Columns(y, QStringLiteral("SpTerm"), {"SPTermId", "SPId", "TermId", "TermVal"});
    const QStringList spStored = Present(kQtnStored, spCols), spText = Present(kQtnText, spCols);
    const QStringList detStored = Present(kQtnDetStored, detCols), detText = Present(kQtnDetText, detCols);

    NoteMaps maps(m);
    RefMap terms;
    terms.load(m, QStringLiteral("TermMst"), QStringLiteral("TermId"), QStringLiteral("TermName"), false);
    // The header's godown and cost centre are found by name in the current
    // company, else among those of the target's other companies; the lines'
    // godowns only in the current company.
    RefMap anyGdn, anyCost;
    anyGdn.load(m, QStringLiteral("GdnMst"), QStringLiteral("GdnId"), QStringLiteral("GdnName"), false);
    anyCost.load(m, QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), false);
    // If "Main" has key 3 in the current company and key 9 in another one, 3 is taken; if only 9
    // exists, 9 is taken. map gives no error when the first look-up fails, so the second one,
    // through Ref, is the one that throws when the name is nowhere.
    auto ownFirst = [](const RefMap& own, const RefMap& any, const SrcRow& s, const char* column, const char* role) {
        const qint64 k = own.map(Long(s, QLatin1String(column)));
        return k > 0 ? k : Ref(any, s, column, role);
    };
    Groups groups(run.mst);

    QVariantList params;
    const QString where = YearFilter(run, kinds, params);
    const QList<SrcRow> docsIn = Rows(run.srcYear,
                                      QStringLiteral("select %1 from SP where %2 order by SPId").arg(spCols.join(QStringLiteral(", ")), where),
                                      params);
    QSet<QString> held = HeldDocs(run, QStringLiteral("SP"), QStringLiteral("DocPref"), kinds);

    docs::DocWriter w(run.year);
    int count = 0, done = 0;
    for (const SrcRow& s : docsIn) {
        const QString pref = CutText(s, QStringLiteral("SP"), QStringLiteral("DocPref"));
        const QString key = DocKey(77, pref, Num(s, QStringLiteral("DocNo")));
        if (!held.contains(key)) {
            // Entered before the copy, so that a second quotation of the same number in the source
            // is passed over.
            held << key;
            ForDocument(DocName(QStringLiteral("quotation"), 77, pref, Num(s, QStringLiteral("DocNo"))), [&] {
                const qint64 srcSpId = Long(s, QStringLiteral("SPId"));
                docs::Document d;
                d.storePosting = false;   // a quotation moves no stock
                Row& sp = d.sp;
                // Comes before the inserts below so that the values of the run and the re-mapped
                // keys have the last word over anything copied.
                CopyInto(sp, s, QStringLiteral("SP"), spStored, spText);
                const qint64 act1 = Ref(maps.act, s, "Act1Id", "party");
                const qint64 act2 = Ref(maps.act, s, "Act2Id", "second account");
                sp.insert(QStringLiteral("NewId"), run.newId);
                sp.insert(QStringLiteral("OldId"), run.oldId);
                sp.insert(QStringLiteral("LocId"), run.locId);
                sp.insert(QStringLiteral("UserId"), run.userId);
                sp.insert(QStringLiteral("SttsId"), run.sttsId);
                sp.insert(QStringLiteral("CNTId"), 0);
                sp.insert(QStringLiteral("SpExt"), QString());
                sp.insert(QStringLiteral("Act1Id"), act1);
                sp.insert(QStringLiteral("Grp1Id"), groups.of(act1));
                // The second account is simply matched by name and takes the group it has here.
                // The special cases of NoteSource::fill, for process notes and the fixed sales
                // account, do not apply to quotations.
                sp.insert(QStringLiteral("Act2Id"), act2);
                sp.insert(QStringLiteral("Grp2Id"), groups.of(act2));
                sp.insert(QStringLiteral("GdnId"), ownFirst(maps.gdn, anyGdn, s, "GdnId", "godown"));
                sp.insert(QStringLiteral("CostId"), ownFirst(maps.cost, anyCost, s, "CostId", "cost centre"));
                // The salesman is kept as the source has it.
                sp.insert(QStringLiteral("SManId"), Stored(s, QStringLiteral("SManId")));
                const QList<SrcRow> lines = Rows(run.srcYear,
                                                 QStringLiteral("select %1 from SPDet where SPId = ? order by SrNo, SPDetId")
                                                     .arg(detCols.join(QStringLiteral(", "))),
                                                 {srcSpId});
                for (int i = 0; i < lines.size(); ++i) {
                    const SrcRow& l = lines.at(i);
                    docs::DocLine line;
                    CopyInto(line.det, l, QStringLiteral("SPDet"), detStored, detText);
                    line.det.insert(QStringLiteral("SrNo"), i + 1);
                    line.det.insert(QStringLiteral("PrdId"), Ref(maps.prd, l, "PrdId", "product of a line"));
                    line.det.insert(QStringLiteral("UnitId"), Ref(maps.unit, l, "UnitId", "unit of a line"));
                    // Matched within the current company only, through maps.gdn, and not through
                    // ownFirst as the header's godown is.
                    line.det.insert(QStringLiteral("PGdnId"), Ref(maps.gdn, l, "PGdnId", "godown of a line"));
                    line.det.insert(QStringLiteral("SPDetExt"), QString());
                    d.lines << line;
                }
                // Must come before the terms, which need the spId that the write provides. A term
                // that cannot be matched therefore throws when the quotation is already in the
                // table, and the rollback in RunDocStep is what takes it out again.
                w.write(d);
                // The terms.
                for (const SrcRow& t : Rows(run.srcYear,
                                            QStringLiteral("select TermId, TermVal from SpTerm where SPId = ? order by SPTermId"),
                                            {srcSpId}))
                    run.year->exec(QStringLiteral("insert into SpTerm (SPTermId, SPId, TermId, TermVal) values (?, ?, ?, ?)"),
                                   {db::nextKey(run.year, QStringLiteral("SpTerm"), QStringLiteral("SPTermId")), d.spId,
                                    Ref(terms, t, "TermId", "term"),
                                    CutText(t, QStringLiteral("SpTerm"), QStringLiteral("TermVal"))});
            });
            ++count;
        }
        if (run.progress)
            run.progress(++done, int(docsIn.size()));
    }
    return count;
}

}  // namespace merge

namespace merge {

namespace {

// OrdIsOpen, DocAmt, DocNo and DocDate are not merely copied: ImpOrders reads them from the source
// row to decide on an offer and to fill its head, so they have to stay in the list that is
// selected.
const QStringList kOrdStored = {"DocId",      "SttsId",     "OrdType",  "OrdIsOpen", "DocNo",      "DocDate",   "EffDate",
                                "DiscRate",   "DiscVal",    "ETRate",   "ETVal",     "STaxRate",   "STaxVal",   "AddOthRate",
                                "AddOthVal",  "LessOthRate", "LessOthVal", "RoundUp", "DocAmt",     "LinkId",    "TransIns",
                                "PackChrgRate", "PackChrgVal", "ExcRate", "ExcVal",    "OctrRate",   "OctrVal",   "AORate2",
                                "AOVal2",     "LORate2",    "LOVal2",   "Ext1",      "Ext2",       "Ext3"};
const QStringList kOrdText = {"IdMark1", "IdMark2", "DocPref", "STaxType", "DocRmk"};
const QStringList kOrdDetStored = {"Qty",    "Rate",      "Disc1Rate", "Disc1Val", "Disc2Rate", "Disc2Val", "ExRate",
                                   "ExPUnit", "Qty1",     "STax1Rate", "STax1Val", "EDRate",    "EDVal",    "PrdAmt"};
const QStringList kOrdDetText = {"RgEntNo", "RgPgNo", "PrdExt3", "DRemark"};

// Inserts one row, every value bound.
void InsertRow(const db::ConnPtr& cn, const QString& table, const Row& row)
{
    // Names and values are gathered in one pass, so the nth question mark belongs to the nth
    // column whatever order the row keeps. Table and column names go into the statement as text
    // and must come from the program's own lists; values are always bound.
    QStringList cols;
    QVariantList vals;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        cols << it.key();
        vals << it.value();
    }
    cn->exec(QStringLiteral("insert into %1 (%2) values (%3)")
                 .arg(table, cols.join(QStringLiteral(", ")), Placeholders(int(cols.size()))),
             vals);
}

// One offer head (LnkNew1) per link definition whose base is the order kind.
QList<qint64> WriteOrderOffers(const DocRun& run, const QList<qint64>& defs, const Row& head)
{
    // Each definition gets a copy of the head with a key of its own. The keys are returned because
    // the offer lines hang on them; with no definitions the list is empty, and WriteOfferLine then
    // writes nothing.
    QList<qint64> heads;
    for (qint64 def : defs) {
        Row r = head;
        const qint64 id = db::nextKey(run.year, QStringLiteral("LnkNew1"), QStringLiteral("LnkNew1Id"));
        r.insert(QStringLiteral("LnkNew1Id"), id);
        r.insert(QStringLiteral("NewId"), run.newId);
        r.insert(QStringLiteral("OldId"), run.oldId);
        r.insert(QStringLiteral("AgQDefId"), def);
        r.insert(QStringLiteral("LocId"), run.locId);
        // An order has no store posting that the offer could refer to, so the key is 0.
        r.insert(QStringLiteral("SF1Id"), 0);
        r.insert(QStringLiteral("LnkNew1Ext"), QString());
        r.insert(QStringLiteral("Carried"), 0);
        InsertRow(run.year, QStringLiteral("LnkNew1"), r);
        heads << id;
    }
    return heads;
}

// Writes the line once under each head, so two definitions and three order lines make six rows.
// The amount is quantity times rate, 10 at 25 giving 250, with no discount or tax in it.
void WriteOfferLine(const DocRun& run, const QList<qint64>& heads, int srNo, qint64 prdId, double qty, double rate,
                    const QString& ext)
{
    // Cut to the width of the offer's own column, which need not be that of the remark it comes
    // from; callers therefore pass the text uncut.
    const QString cut = Cut(ext, ColumnWidth(schema::DbKind::Year, QStringLiteral("LnkNew2"), QStringLiteral("LnkNew2Ext")));
    for (qint64 h : heads)
        run.year->exec(QStringLiteral("insert into LnkNew2 (LnkNew2Id, LnkNew1Id, SrNo, PrdId, Qty, Rate, Amt, LnkNew2Ext) "
                                      "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {db::nextKey(run.year, QStringLiteral("LnkNew2"), QStringLiteral("LnkNew2Id")), h, srNo, prdId,
                        qty, rate, qty * rate, cut});
}

}  // namespace

// Writes its rows directly and not through DocWriter. The order row comes first, then its offer
// heads, lines, terms and extra fields, then the schedules with their lines and product rows.
// Children need the new key of their parent, so this order has to be kept. Returns the number of
// orders written.
int ImpOrders(DocRun& run, int kind, QStringList* linked)
{
    const QList<int> kinds{kind};
    const Run y = YearOf(run);
    const Run m = MastersOf(run);
    const QStringList ordCols = Columns(y, QStringLiteral("SPOrd"),
                                        QStringList{"SPOrdId", "Act1Id", "SManId", "CNTId"} + kOrdStored + kOrdText);
    const QStringList detCols =
        Columns(y, QStringLiteral("SPOrdDet"), QStringList{"SPOrdDetId", "PrdId", "UnitId"} + kOrdDetStored + kOrdDetText);
    // These two calls are made for the check on the source alone; the queries for terms and extra
    // fields name their columns themselves.
    Columns(y, QStringLiteral("SPOrdTerm"), {"SPOrdTermId", "SPOrdId", "TermId", "TermVal"});
    Columns(y, QStringLiteral("SpFldDet"), {"SpFldDetId", "SPId", "SpFldDocType", "SPFldId", "SpFldVal"});
    const QStringList schCols = Columns(y, QStringLiteral("SPOrdSch"),
                                        {"SPOrdSchId", "DocId", "SchDate", "SchNo", "SchFrDt", "SchToDt", "SchPref", "SchRmk", "SchExt"});
    const QStringList schDCols = Columns(y, QStringLiteral("SpOrdSchD"),
                                         {"SpOrdSchDId", "DetPrdId", "PrdQty", "PrdRate", "SchType", "PrdDRmk", "PrdDExt"});
    const QStringList prdSchCols = Columns(y, QStringLiteral("PrdSch"),
                                           {"PrdSchId", "SchMonth", "SchFrDt", "SchToDt", "SchQty", "PrdSchRmk"});
    const QStringList ordStored = Present(kOrdStored, ordCols), ordText = Present(kOrdText, ordCols);
    const QStringList detStored = Present(kOrdDetStored, detCols), detText = Present(kOrdDetText, detCols);
    // Sorts the schedule columns into those taken as stored and those cut to width. The keys are
    // in neither group, so a source key cannot slip into a new row through CopyInto.
    const QStringList schStored = Present({"DocId", "SchDate", "SchNo", "SchFrDt", "SchToDt"}, schCols);
    const QStringList schText = Present({"SchPref", "SchRmk", "SchExt"}, schCols);
    const QStringList schDStored = Present({"PrdQty", "PrdRate"}, schDCols);
    const QStringList schDText = Present({"SchType", "PrdDRmk", "PrdDExt"}, schDCols);
    const QStringList prdSchStored = Present({"SchMonth", "SchFrDt", "SchToDt", "SchQty"}, prdSchCols);
    const QStringList prdSchText = Present({"PrdSchRmk"}, prdSchCols);

    NoteMaps maps(m);
    RefMap terms;
    terms.load(m, QStringLiteral("TermMst"), QStringLiteral("TermId"), QStringLiteral("TermName"), false);
    Groups groups(run.mst);

    // The link definitions whose base is an order of the kind.
    QList<qint64> defs;
    for (auto rs = run.mst->query(QStringLiteral("select AgQDefId from AgQDef where NewId = ? and DocType1 = '2' and "
                                                 "DocId1 = ? order by AgQDefId"),
                                  {run.newId, kind});
         rs.next();)
        defs << qint64(rs.value(0).toDouble());

    QVariantList params;
    // The added condition has no question mark, so the values from YearFilter still fit. coalesce
    // keeps orders whose SttsId is null, which a bare comparison would lose.
    const QString where = YearFilter(run, kinds, params) + QStringLiteral(" and coalesce(SttsId, '') <> '2'");
    const QList<SrcRow> ordersIn =
        Rows(run.srcYear, QStringLiteral("select %1 from SPOrd where %2 order by SPOrdId").arg(ordCols.join(QStringLiteral(", ")), where),
             params);
    QSet<QString> held = HeldDocs(run, QStringLiteral("SPOrd"), QStringLiteral("DocPref"), {kind});
    if (linked)
        *linked << LinkedLeftBehind(run, QStringLiteral("SPOrd"), QStringLiteral("SPOrdId"), QStringLiteral("SPOrdDet"), kinds,
                                    KindWords::Number);

    // Fixed once for the whole run, as ISO text; it is both the first and the last day on the
    // offers of open orders.
    const QString runDate = QDate::currentDate().toString(Qt::ISODate);
    int count = 0, done = 0;
    for (const SrcRow& s : ordersIn) {
        const QString pref = CutText(s, QStringLiteral("SPOrd"), QStringLiteral("DocPref"));
        const QString key = DocKey(Long(s, QStringLiteral("DocId")), pref, Num(s, QStringLiteral("DocNo")));
        if (!held.contains(key)) {
            held << key;
            const QString name =
                DocName(QStringLiteral("order"), Long(s, QStringLiteral("DocId")), pref, Num(s, QStringLiteral("DocNo")), KindWords::Number);
            ForDocument(name, [&] {
                const qint64 srcId = Long(s, QStringLiteral("SPOrdId"));
                // From here on two keys are in use: srcId finds the rows that belong to the order
                // in the source, and ordId goes into what is written. Mixing them up would tie the
                // lines to some other order.
                const qint64 ordId = db::nextKey(run.year, QStringLiteral("SPOrd"), QStringLiteral("SPOrdId"));
                const qint64 act = Ref(maps.act, s, "Act1Id", "party");
                const qint64 grp = groups.of(act);
                const qint64 docId = Long(s, QStringLiteral("DocId"));
                Row o;
                CopyInto(o, s, QStringLiteral("SPOrd"), ordStored, ordText);
                o.insert(QStringLiteral("SPOrdId"), ordId);
                o.insert(QStringLiteral("NewId"), run.newId);
                o.insert(QStringLiteral("OldId"), run.oldId);
                o.insert(QStringLiteral("LocId"), run.locId);
                o.insert(QStringLiteral("UserId"), run.userId);
                o.insert(QStringLiteral("Act1Id"), act);
                o.insert(QStringLiteral("GrpId"), grp);
                o.insert(QStringLiteral("SManId"), Ref(maps.act, s, "SManId", "salesman"));
                o.insert(QStringLiteral("CNTId"), Ref(maps.act, s, "CNTId", "consignee"));
                InsertRow(run.year, QStringLiteral("SPOrd"), o);
                // Counted before the children are written. If one of them fails, the exception
                // leaves the step and the count is lost with it, so no order is counted that does
                // not stay.
                ++count;

                // An open order offers its lines under each definition of its kind.
                QList<qint64> heads;
                // For an order that is not open, heads stays empty. The line loop needs no test
                // for this, since WriteOfferLine goes through the heads and finds none.
                if (Text(s, QStringLiteral("OrdIsOpen")).trimmed() == QLatin1String("2"))
                    heads = WriteOrderOffers(run, defs,
                                             {{QStringLiteral("DocType"), QStringLiteral("2")},
                                              {QStringLiteral("TrnId"), ordId},
                                              {QStringLiteral("DocId"), docId},
                                              {QStringLiteral("DocPref"), pref},
                                              {QStringLiteral("DocNo"), Stored(s, QStringLiteral("DocNo"))},
                                              {QStringLiteral("DocDate"), Stored(s, QStringLiteral("DocDate"))},
                                              {QStringLiteral("GrpId"), grp},
                                              {QStringLiteral("ActId"), act},
                                              {QStringLiteral("DocAmt"), Num(s, QStringLiteral("DocAmt"))},
                                              {QStringLiteral("UserId"), run.userId},
                                              {QStringLiteral("LnkNew1FrDt"), runDate},
                                              {QStringLiteral("LnkNew1ToDt"), runDate}});

                const QList<SrcRow> lines = Rows(run.srcYear,
                                                 QStringLiteral("select %1 from SPOrdDet where SPOrdId = ? order by SrNo, SPOrdDetId")
                                                     .arg(detCols.join(QStringLiteral(", "))),
                                                 {srcId});
                for (int i = 0; i < lines.size(); ++i) {
                    const SrcRow& l = lines.at(i);
                    const qint64 prd = Ref(maps.prd, l, "PrdId", "product of a line");
                    Row d;
                    CopyInto(d, l, QStringLiteral("SPOrdDet"), detStored, detText);
                    d.insert(QStringLiteral("SPOrdDetId"), db::nextKey(run.year, QStringLiteral("SPOrdDet"), QStringLiteral("SPOrdDetId")));
                    d.insert(QStringLiteral("SPOrdId"), ordId);
                    d.insert(QStringLiteral("SrNo"), i + 1);
                    d.insert(QStringLiteral("PrdId"), prd);
                    d.insert(QStringLiteral("UnitId"), Ref(maps.unit, l, "UnitId", "unit of a line"));
                    InsertRow(run.year, QStringLiteral("SPOrdDet"), d);
                    // Quantity and rate are read with Num and not from the copied row, so a null
                    // counts as 0 in the product and does not spoil the amount.
                    WriteOfferLine(run, heads, i + 1, prd, Num(l, QStringLiteral("Qty")), Num(l, QStringLiteral("Rate")),
                                   Text(l, QStringLiteral("DRemark")));
                }

                // Terms.
                for (const SrcRow& t : Rows(run.srcYear,
                                            QStringLiteral("select TermId, TermVal from SPOrdTerm where SPOrdId = ? order by SPOrdTermId"),
                                            {srcId}))
                    run.year->exec(QStringLiteral("insert into SPOrdTerm (SPOrdTermId, SPOrdId, TermId, TermVal) values (?, ?, ?, ?)"),
                                   {db::nextKey(run.year, QStringLiteral("SPOrdTerm"), QStringLiteral("SPOrdTermId")), ordId,
                                    Ref(terms, t, "TermId", "term"),
                                    CutText(t, QStringLiteral("SPOrdTerm"), QStringLiteral("TermVal"))});

                // Extra-field values of the order.
                for (const SrcRow& f : Rows(run.srcYear,
                                            QStringLiteral("select SPFldId, SpFldVal from SpFldDet where SpFldDocType = '2' "
                                                           "and SPId = ? order by SpFldDetId"),
                                            {srcId}))
                    run.year->exec(QStringLiteral("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) "
                                                  "values (?, ?, '2', ?, ?)"),
                                   {db::nextKey(run.year, QStringLiteral("SpFldDet"), QStringLiteral("SpFldDetId")), ordId,
                                    Ref(maps.field, f, "SPFldId", "extra field"),
                                    CutText(f, QStringLiteral("SpFldDet"), QStringLiteral("SpFldVal"))});

                // Delivery schedules: every schedule of the order, each offering
                // its lines whatever the order's own offer.
                const QList<SrcRow> schedules =
                    Rows(run.srcYear,
                         QStringLiteral("select %1 from SPOrdSch where SPOrdId = ? order by SPOrdSchId").arg(schCols.join(QStringLiteral(", "))),
                         {srcId});
                // The sub-progress counts from 0 and is given before the work on a schedule: three
                // schedules report 0, 1 and 2 of 3.
                for (int si = 0; si < schedules.size(); ++si) {
                    const SrcRow& sc = schedules.at(si);
                    if (run.subProgress)
                        run.subProgress(si, int(schedules.size()));
                    // Taken before any row is written because four places need it: the schedule
                    // itself, TrnId of its offers, its lines and their product rows.
                    const qint64 schId = db::nextKey(run.year, QStringLiteral("SPOrdSch"), QStringLiteral("SPOrdSchId"));
                    Row r;
                    CopyInto(r, sc, QStringLiteral("SPOrdSch"), schStored, schText);
                    r.insert(QStringLiteral("SPOrdSchId"), schId);
                    r.insert(QStringLiteral("SPOrdId"), ordId);
                    InsertRow(run.year, QStringLiteral("SPOrdSch"), r);
                    // Made under the same definitions as the order's offer but marked '3' in
                    // DocType, with the schedule's key as TrnId. It runs over the schedule's own
                    // dates and not the day of the run, and has an amount of 0 and an empty
                    // prefix. Whether the order is open plays no part.
                    const QList<qint64> schHeads =
                        WriteOrderOffers(run, defs,
                                         {{QStringLiteral("DocType"), QStringLiteral("3")},
                                          {QStringLiteral("TrnId"), schId},
                                          {QStringLiteral("DocId"), docId},
                                          {QStringLiteral("DocPref"), QString()},
                                          {QStringLiteral("DocNo"), Stored(sc, QStringLiteral("SchNo"))},
                                          {QStringLiteral("DocDate"), Stored(sc, QStringLiteral("SchDate"))},
                                          {QStringLiteral("GrpId"), grp},
                                          {QStringLiteral("ActId"), act},
                                          {QStringLiteral("DocAmt"), 0},
                                          {QStringLiteral("LnkNew1FrDt"), Stored(sc, QStringLiteral("SchFrDt"))},
                                          {QStringLiteral("LnkNew1ToDt"), Stored(sc, QStringLiteral("SchToDt"))}});
                    const QList<SrcRow> schLines =
                        Rows(run.srcYear,
                             QStringLiteral("select %1 from SpOrdSchD where SpOrdSchId = ? order by SrNo, SpOrdSchDId")
                                 .arg(schDCols.join(QStringLiteral(", "))),
                             {Long(sc, QStringLiteral("SPOrdSchId"))});
                    for (int li = 0; li < schLines.size(); ++li) {
                        const SrcRow& l = schLines.at(li);
                        const qint64 prd = Ref(maps.prd, l, "DetPrdId", "product of a schedule line");
                        // Kept in a variable because the product rows below refer to this line,
                        // and so does the row itself.
                        const qint64 lineId = db::nextKey(run.year, QStringLiteral("SpOrdSchD"), QStringLiteral("SpOrdSchDId"));
                        Row d;
                        CopyInto(d, l, QStringLiteral("SpOrdSchD"), schDStored, schDText);
                        d.insert(QStringLiteral("SpOrdSchDId"), lineId);
                        d.insert(QStringLiteral("SpOrdSchId"), schId);
                        d.insert(QStringLiteral("SrNo"), li + 1);
                        d.insert(QStringLiteral("DetPrdId"), prd);
                        InsertRow(run.year, QStringLiteral("SpOrdSchD"), d);
                        // Found by the key the line has in the source, then written with three new
                        // keys: line, schedule and product. The product is taken from the line and
                        // is not read from the source's PrdSch row, so the two always agree.
                        for (const SrcRow& p : Rows(run.srcYear,
                                                    QStringLiteral("select %1 from PrdSch where SPOrdSchDId = ? order by PrdSchId")
                                                        .arg(prdSchCols.join(QStringLiteral(", "))),
                                                    {Long(l, QStringLiteral("SpOrdSchDId"))})) {
                            Row q;
                            CopyInto(q, p, QStringLiteral("PrdSch"), prdSchStored, prdSchText);
                            q.insert(QStringLiteral("PrdSchId"), db::nextKey(run.year, QStringLiteral("PrdSch"), QStringLiteral("PrdSchId")));
                            q.insert(QStringLiteral("SPOrdSchDId"), lineId);
                            q.insert(QStringLiteral("SpOrdSchId"), schId);
                            q.insert(QStringLiteral("SchPrdId"), prd);
                            InsertRow(run.year, QStringLiteral("PrdSch"), q);
                        }
                        WriteOfferLine(run, schHeads, li + 1, prd, Num(l, QStringLiteral("PrdQty")), Num(l, QStringLiteral("PrdRate")),
                                       Text(l, QStringLiteral("PrdDRmk")));
                    }
                }
                // A position of -1 marks the end of the schedules. It is sent only when there were
                // some, so each start of the sub-progress has its end and an order without
                // schedules sends neither.
                if (run.subProgress && !schedules.isEmpty())
                    run.subProgress(-1, 0);
            });
        }
        // Moves on for orders that were held already as well, so the last call gives the full
        // number.
        if (run.progress)
            run.progress(++done, int(ordersIn.size()));
    }
    return count;
}

}  // namespace merge
