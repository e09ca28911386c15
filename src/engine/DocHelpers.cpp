/*
 * Answers questions about document kinds from three places: flag and series rows in database
 * tables, the kind definitions on cnDatSet, and a type code table built into the program. The
 * series look-ups return a piece of SQL text for the caller's own query, made from numbers alone.
 * The others return plain values, with false, 0 or an empty text for a kind that is not found.
 */
#include "engine/DocHelpers.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/Stock.h"

// ======================================================================
// Type codes of document kinds. A fixed table of its own, not DocIdDef's
// DocType: 152, 199 and 219 have no code here.
// ======================================================================
namespace DocTypeCodes {

// Built on the first call and shared from then on, so callers may keep the reference.
const QList<Entry>& Table()
{
    static const QList<Entry> table = {
        {"PURC", {1, 6, 8, 86, 92, 107, 109, 111, 113, 115, 117, 119, 121, 123, 134, 143, 150, 151, 170}},
        {"SALE", {2, 5, 7, 87, 93, 104, 105, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 135, 141, 146, 148, 165,
                  186, 228}},
        {"GRN", {3, 9, 78, 88, 94, 125, 126, 127, 132, 166, 167, 168, 169, 172, 177}},
        {"GDN", {4, 10, 79, 89, 95, 128, 129, 130, 131, 133, 149, 156, 157, 158, 159, 164, 171, 173, 178}},
        {"SLRT", {11, 80, 90, 96, 142}},
        {"PRRT", {12, 81, 91, 97}},
        {"IPRD", {179, 181}},
        {"RPRD", {180, 182}},
        {"RCPT", {15, 67}},
        {"PMNT", {16, 68}},
        {"EXST", {52, 83, 101, 103}},
        {"SHST", {53, 82, 100, 102}},
        {"CSDP", {62}},
        {"CSWT", {63}},
        {"JV", {64, 69, 138, 139}},
        {"DRNT", {65, 70}},
        {"CRNT", {66, 71}},
        {"GDM", {72, 73}},
        {"BILL", {75, 76}},
        {"QTN", {77}},
        {"OPST", {84, 85, 98, 99}},
        {"ISSUE", {209}},
    };
    return table;
}

}  // namespace DocTypeCodes

using namespace engine_detail;

bool IsDocValid(int NewId, const QString& DocType, int DocId)
{
    // Of several matching rows, the one with the smallest DocValidId decides.
    auto rs = Query(G.cnMst,
                    QStringLiteral("SELECT DocValid FROM DocValid WHERE NewId = ? AND DocType = ? AND DocId = ? "
                                   "ORDER BY DocValidId"),
                    {NewId, DocType, DocId});
    if (!rs.next())
        return false;
    // Only the first character counts: "1" and "10" are true, "01" and an empty flag are false.
    return rs.str(QStringLiteral("DocValid")).startsWith(QLatin1Char('1'));
}

namespace {

// "DocId = a or DocId = b" from the series rows; each kind is read as a
// number, so no text of the table reaches the caller's query.
QString seriesFilter(db::Recordset& rs)
{
    // The joined text has no brackets. A caller that adds it to other conditions with "and" must
    // bracket it, because "and" binds tighter than "or".
    QStringList parts;
    while (rs.next())
        parts << QStringLiteral("DocId = ") + QString::number(rs.lng(QStringLiteral("GDNDocId")));
    return parts.join(QStringLiteral(" or "));
}

}  // namespace

QString GetGDNSrFilter(int GDNDocId, const db::ConnPtr& Conn)
{
    // Membership is tested first, so a kind outside the series gets an empty text and not the
    // whole list.
    const QVariant v = GetFldVal(Conn, QStringLiteral("SELECT GDNDocId FROM GDNSr WHERE NewId = ? AND GDNDocId = ?"),
                                 {G.intNewId, GDNDocId});
    if (!(Val(v) > 0))
        return {};
    auto rs = Query(Conn, QStringLiteral("SELECT GDNDocId FROM GDNSr WHERE NewId = ? ORDER BY GDNSrId"), {G.intNewId});
    return seriesFilter(rs);
}

QString GetOtherGDNSrFilter(int GDNDocId, const db::ConnPtr& Conn)
{
    // There is no membership test here. With a series of 128 and 131, asking for 128 gives "DocId
    // = 131", but asking for 150 gives both.
    auto rs = Query(Conn, QStringLiteral("SELECT GDNDocId FROM GDNSr WHERE NewId = ? AND GDNDocId <> ? ORDER BY GDNSrId"),
                    {G.intNewId, GDNDocId});
    return seriesFilter(rs);
}

QString GetDocName(int DocId, const QString& ERPDocType)
{
    // Outer spaces are ignored on both sides of the type; the case of its letters is left as it
    // is.
    return Str(GetFldVal(G.cnDatSet, QStringLiteral("SELECT DocName FROM DocIdDef WHERE DocId = ? AND trim(ERPDocType) = ?"),
                         {DocId, ERPDocType.trimmed()}));
}

QString GetDocMdlName(int DocId, const QString& ERPDocType)
{
    return Str(GetFldVal(G.cnDatSet,
                         QStringLiteral("SELECT ERPMdlName FROM DocIdDef WHERE DocId = ? AND trim(ERPDocType) = ?"),
                         {DocId, ERPDocType.trimmed()}));
}

// The name is compared without regard to case or outer spaces, within one MdlId; ERPDocType plays
// no part, unlike in the two look-ups above.
int GetDocIdByName(const QString& DocName, int MdlId)
{
    // No kind of that name: 0, which is no kind.
    return int(Val(GetFldVal(G.cnDatSet,
                             QStringLiteral("SELECT DocId FROM DocIdDef WHERE MdlId = ? AND upper(trim(DocName)) = ?"),
                             {MdlId, DocName.trimmed().toUpper()})));
}

QString GetDocTypeCode(int DocId)
{
    // The first entry that holds the kind wins. Codes differ in length: 64 gives "JV" and 209
    // gives "ISSUE".
    for (const auto& e : DocTypeCodes::Table())
        if (e.kinds.contains(DocId))
            return QString::fromLatin1(e.code);
    return {};
}

QString GetOneFlag(const QVariant&, const QVariant&, const QVariant&) { return QStringLiteral("1"); }
