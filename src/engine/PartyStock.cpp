/*
 * Quantities held by parties and on the production floor are summed from document lines, with each
 * routine's kind list deciding whether a line counts as received or issued. Balances add an
 * opening table to receipts less issues, while the by-kind routines return one side for a period.
 * Job work goes further: receipts of finished products are turned into consumed input through the
 * bill in force on each line's date, and the open balance is opening plus issues less that
 * consumption. Most of the context (working company, year start, location) comes from the shared
 * G. Where a figure cannot be had, the job-work sums return kStockUnknown, which must be tested
 * with StockKnown before any arithmetic.
 */
#include "engine/PartyStock.h"

#include "engine/BillInForce.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "platform/db/FigureSum.h"

#include <QHash>
#include <QSet>

using namespace engine_detail;

// ======================================================================
// Kind lists of the party and job-work routines, each routine its own.
// The issue list of GetPrtyIssQty names 128, 130 and 131 twice and takes
// 209 and 210, which the party balance does not; the balance takes 14,
// which the issue sum does not.
// ======================================================================
namespace {

const KindList kPrtyBalRec = {1,   3,   6,   8,   9,   11,  13,  52,  78,  80,  83,  86,  88,  90,  92,  94,  96,
                              101, 103, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 126, 127, 132, 134, 142,
                              150, 151, 153, 166, 167, 168, 169, 170, 172, 177, 180, 182, 197, 200, 202};
const KindList kPrtyBalIss = {2,   4,   5,   7,   10,  12,  14,  53,  72,  73,  79,  81,  82,  87,  89,  91,
                              93,  95,  97,  100, 102, 104, 105, 106, 108, 110, 112, 114, 116, 118, 120, 122,
                              124, 128, 129, 130, 131, 133, 135, 141, 146, 148, 149, 152, 156, 157, 158, 159,
                              161, 162, 163, 164, 165, 171, 173, 178, 179, 181, 186, 196, 201};
// Lacks 200 and 202, which kPrtyBalRec takes, so a receipt of those kinds changes the party
// balance without appearing in the by-kind figure. The issue list below lacks 201 in the same way.
const KindList kPrtyKindRec = {1,   3,   6,   8,   9,   11,  13,  52,  78,  80,  83,  86,  88,  90,  92,  94,
                               96,  101, 103, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 126, 127, 132,
                               134, 142, 150, 151, 153, 166, 167, 168, 169, 170, 172, 177, 180, 182, 197};
const KindList kPrtyKindIss = {2,   4,   5,   7,   10,  12,  14,  53,  72,  73,  79,  81,  82,  87,  89,
                               91,  93,  95,  97,  100, 102, 104, 105, 106, 108, 110, 112, 114, 116, 118,
                               120, 122, 124, 128, 129, 130, 131, 133, 135, 141, 146, 148, 149, 152, 156,
                               157, 158, 159, 161, 162, 163, 164, 165, 171, 173, 178, 179, 181, 186, 196};
// Narrower than kPrtyKindRec by 153, 182 and 197; its issue list is narrower than kPrtyKindIss by
// 162, 163, 165, 186 and 196. A kind added to one pair does not reach the other.
const KindList kPrtyKind2Rec = {1,   3,   6,   8,   9,   11,  13,  52,  78,  80,  83,  86,  88,  90,  92,
                                94,  96,  101, 103, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 126,
                                127, 132, 134, 142, 150, 151, 166, 167, 168, 169, 170, 172, 177, 180};
const KindList kPrtyKind2Iss = {2,   4,   5,   7,   10,  12,  14,  53,  72,  73,  79,  81,  82,  87,  89,
                                91,  93,  95,  97,  100, 102, 104, 105, 106, 108, 110, 112, 114, 116, 118,
                                120, 122, 124, 128, 129, 130, 131, 133, 135, 141, 146, 148, 149, 152, 156,
                                157, 158, 159, 161, 164, 171, 173, 178, 179, 181};
// The store and floor lists mirror each other: 179 and 181 leave the store and arrive on the
// floor, 180 goes the other way. A change to one pair needs the matching change in the other.
const KindList kPdnStoreRec = {180};
const KindList kPdnStoreIss = {179, 181};
const KindList kFloorRec = {179, 181};
const KindList kFloorIss = {180};
// The repeated kinds do no harm, because an IN test asks for membership and counts a line once.
// Kind 129 is absent here, though kPrtyBalIss takes it.
const KindList kJobIssues = {2,   4,   5,   7,   10,  12,  53,  72,  73,  79,  81,  82,  87,  89,  91,  93,  95,
                             97,  100, 102, 104, 105, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 128, 130,
                             131, 133, 135, 141, 146, 148, 149, 128, 130, 131, 152, 156, 157, 158, 159, 161, 162,
                             163, 164, 165, 171, 173, 178, 179, 181, 186, 196, 201, 209, 210};
// Differs from kPrtyBalRec: 142, 182 and 202 are left out and 199 is added. Only these kinds can
// consume input.
const KindList kJobReceipts = {1,   3,   6,   8,   9,   11,  13,  52,  78,  80,  83,  86,  88,  90,  92,  94,
                               96,  101, 103, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 126, 127, 132,
                               134, 150, 151, 153, 166, 167, 168, 169, 170, 172, 177, 180, 197, 199, 200};
// Receipt notes whose accepted quantity (Qty3) is what the party delivered.
const KindList kAcceptedQtyKinds = {125, 126, 170, 172, 199};
constexpr int kJobOpeningKind = 219;

}  // namespace

namespace PartyKinds {
// The lists are handed out by reference, so code outside works from the very lists the sums here
// use and cannot drift from them.
const KindList& BalanceReceipts() { return kPrtyBalRec; }
const KindList& BalanceIssues() { return kPrtyBalIss; }
const KindList& ByKindReceipts() { return kPrtyKindRec; }
const KindList& ByKindIssues() { return kPrtyKindIss; }
const KindList& ByKind2Receipts() { return kPrtyKind2Rec; }
const KindList& ByKind2Issues() { return kPrtyKind2Iss; }
const KindList& PdnStoreReceipts() { return kPdnStoreRec; }
const KindList& PdnStoreIssues() { return kPdnStoreIss; }
const KindList& FloorReceipts() { return kFloorRec; }
const KindList& FloorIssues() { return kFloorIss; }
const KindList& JobIssues() { return kJobIssues; }
const KindList& JobReceipts() { return kJobReceipts; }
const KindList& AcceptedQtyKinds() { return kAcceptedQtyKinds; }
int JobOpeningKind() { return kJobOpeningKind; }
}  // namespace PartyKinds

namespace {

// Tied to the alias SF1, so it fits only statements that join that header table; the PSF1 and SP
// queries build their own clause.
QString in(const KindList& kinds) { return StockKinds::InClause(QStringLiteral("SF1.DocId"), kinds); }

// Builds the error without throwing it; the caller writes the throw.
db::DbError misuse(const QString& text) { return db::DbError(db::ErrorKind::Misuse, 0, text); }

}  // namespace

// ======================================================================
// Party balance and quantities
// ======================================================================

double GetPrtyOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                      const QString& Which, int NewId, int OldId, qint64 PartyId)
{
    // Case does not matter but blanks do: "op" is accepted and " OP" is refused. The check comes
    // before any database access.
    const QString w = Which.toUpper();
    const bool opening = w == QLatin1String("OP");
    if (!opening && w != QLatin1String("CL"))
        throw misuse(QStringLiteral("Opening or closing stock was asked as \"%1\" (OP or CL expected)").arg(Which));

    // On the year's first day nothing can have moved yet, so the opening table alone answers. Here
    // an empty result is reported as kStockUnknown, which the general path below does not do.
    if (opening && FrDate == G.dtFrDt) {
        const QVariant v = GetFldVal(Conn,
                                     QStringLiteral("SELECT figsum(Qty) FROM OpStkPrty WHERE PrdId = ? AND NewId = ? AND "
                                                    "OldId = ? AND ActId = ?"),
                                     {PrdId, G.intNewId, G.intOldId, PartyId});
        return IsEmptyValue(v) ? kStockUnknown : Val(v);
    }
    // The opening is read for the NewId and OldId passed in, whereas the movements below use the
    // working company and year from G.
    const double op = SumOf(Conn,
                            QStringLiteral("SELECT figsum(Qty) FROM OpStkPrty WHERE PrdId = ? AND NewId = ? AND OldId = ? "
                                           "AND ActId = ?"),
                            {PrdId, NewId, OldId, PartyId});
    // Both sides come from one pass: a CASE without ELSE yields null for lines of the other kinds,
    // which the sum leaves out. The SF1Id equality is what ties lines to their headers; without it
    // the CROSS JOIN would pair every line with every header. The text is built once, as the kind
    // lists never change.
    static const QString sql =
        QStringLiteral("SELECT figsum(CASE WHEN %1 THEN SF2.Qty END) AS Qty1, figsum(CASE WHEN %2 THEN SF2.Qty END) AS Qty2 "
                       "FROM SF2 CROSS JOIN SF1 WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id "
                       "AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.PartyId = ? AND SF1.NewId = ? AND SF1.OldId = ?")
            .arg(in(kPrtyBalRec), in(kPrtyBalIss));
    // An opening stops before FrDate, a closing takes in the whole of ToDate: an opening for 10
    // May tests DocDate before 10 May, a closing for 31 May tests before 1 June. FrDate plays no
    // part in a closing.
    const QDate upTo = opening ? FrDate : ToDate.addDays(1);
    auto rs = Query(Conn, sql, {PrdId, G.dtFrDt, upTo, PartyId, G.intNewId, G.intOldId});
    double rec = 0, iss = 0;
    if (rs.next()) {
        rec = Val(rs.value(0));
        iss = Val(rs.value(1));
    }
    // An opening of 50 with 20 received and 30 issued gives 40.
    return db::FigureTotal({op, rec, -iss});
}

namespace {

// Expects cls in capitals already, as both callers pass it. The kind lists come from the caller,
// so one statement serves both by-kind routines, and anything but REC or ISS throws before the
// query.
double partyKindQty(const QDate& frDate, const QDate& toDate, qint64 prdId, const db::ConnPtr& conn, const QString& cls,
                    qint64 partyId, int newId, int oldId, const KindList& rec, const KindList& iss)
{
    const KindList* kinds = cls == QLatin1String("REC") ? &rec : cls == QLatin1String("ISS") ? &iss : nullptr;
    if (!kinds)
        throw misuse(QStringLiteral("Unknown class of document kinds \"%1\" (REC or ISS expected)").arg(cls));
    const QString sql = QStringLiteral("SELECT figsum(SF2.Qty) AS Qty1 FROM SF2 CROSS JOIN SF1 "
                                       "WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id AND SF1.PartyId = ? "
                                       "AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? AND %1")
                            .arg(in(*kinds));
    return SumOf(conn, sql, {prdId, partyId, frDate, toDate.addDays(1), newId, oldId});
}

// Works for any header and line pair that follows the naming used here: the key is the header's
// name plus "Id" and stands in both tables, as in SF1.SF1Id = SF2.SF1Id and PSF1.PSF1Id =
// PSF2.PSF1Id. There is no party condition, so the sum covers all parties.
double productionQty(const QString& head, const QString& lines, const QDate& frDate, const QDate& toDate, qint64 prdId,
                     const db::ConnPtr& conn, const QString& kind, int newId, int oldId, const KindList& rec,
                     const KindList& iss)
{
    // The comparison uses the trimmed capitals, while the error message quotes the text as it was
    // given.
    const QString cls = kind.trimmed().toUpper();
    const KindList* kinds = cls == QLatin1String("REC") ? &rec : cls == QLatin1String("ISS") ? &iss : nullptr;
    if (!kinds)
        throw misuse(QStringLiteral("Unknown class of document kinds \"%1\" (REC or ISS expected)").arg(kind));
    // head and lines are the program's own table names.
    const QString sql = QStringLiteral("SELECT figsum(%2.Qty) AS Qty1 FROM %2 CROSS JOIN %1 "
                                       "WHERE %2.PrdId = ? AND %1.%1Id = %2.%1Id "
                                       "AND %1.DocDate >= ? AND %1.DocDate < ? AND %1.NewId = ? AND %1.OldId = ? AND %3")
                            .arg(head, lines, StockKinds::InClause(head + QStringLiteral(".DocId"), *kinds));
    return SumOf(conn, sql, {prdId, frDate, toDate.addDays(1), newId, oldId});
}

}  // namespace

double GetPrtyStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                           const QString& Kind, qint64 PartyId, int NewId, int OldId)
{
    // The class is not trimmed here, so "rec" works but "rec " throws; GetPrtyStkQtyByKind2
    // accepts both.
    return partyKindQty(FrDate, ToDate, PrdId, Conn, Kind.toUpper(), PartyId, NewId, OldId, kPrtyKindRec, kPrtyKindIss);
}

double GetPrtyStkQtyByKind2(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                            const QString& Kind, int NewId, int OldId, qint64 PartyId)
{
    return partyKindQty(FrDate, ToDate, PrdId, Conn, Kind.trimmed().toUpper(), PartyId, NewId, OldId, kPrtyKind2Rec,
                        kPrtyKind2Iss);
}

double GetPdnStkQty(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn, const QString& Kind,
                    int NewId, int OldId)
{
    // The store side reads the general stock tables, so kinds 179 to 181 are picked out of all
    // their documents by the kind list.
    return productionQty(QStringLiteral("SF1"), QStringLiteral("SF2"), FrDate, ToDate, PrdId, Conn, Kind, NewId, OldId,
                         kPdnStoreRec, kPdnStoreIss);
}

double GetPdnFloorQty(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                      const QString& Kind, int NewId, int OldId)
{
    // The floor has tables of its own and the opposite lists: a document of kind 179 counts as REC
    // here and as ISS in GetPdnStkQty.
    return productionQty(QStringLiteral("PSF1"), QStringLiteral("PSF2"), FrDate, ToDate, PrdId, Conn, Kind, NewId, OldId,
                         kFloorRec, kFloorIss);
}

double GetPdnFloorOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                          const QString& Which, int NewId, int OldId)
{
    // Unlike GetPrtyOpClStk there is no shortcut for the year's first day, so an opening for that
    // day still adds any floor postings dated earlier.
    const QString w = Which.toUpper();
    const bool opening = w == QLatin1String("OP");
    if (!opening && w != QLatin1String("CL"))
        throw misuse(QStringLiteral("Opening or closing stock was asked as \"%1\" (OP or CL expected)").arg(Which));
    const double op = SumOf(Conn, QStringLiteral("SELECT figsum(Qty) FROM OpStkPdn WHERE PrdId = ? AND NewId = ? AND OldId = ?"),
                            {PrdId, NewId, OldId});
    // No lower bound: every floor posting of the year database before (or up to) the date.
    static const QString sql =
        QStringLiteral("SELECT figsum(CASE WHEN %1 THEN PSF2.Qty END) AS Qty1, figsum(CASE WHEN %2 THEN PSF2.Qty END) AS Qty2 "
                       "FROM PSF2 CROSS JOIN PSF1 WHERE PSF2.PrdId = ? AND PSF1.PSF1Id = PSF2.PSF1Id "
                       "AND PSF1.DocDate < ? AND PSF1.NewId = ? AND PSF1.OldId = ?")
            .arg(StockKinds::InClause(QStringLiteral("PSF1.DocId"), kFloorRec),
                 StockKinds::InClause(QStringLiteral("PSF1.DocId"), kFloorIss));
    // As with the party balance, an opening excludes FrDate and a closing includes ToDate. The
    // company and year of the postings are those in G, while the opening quantity above used the
    // arguments.
    auto rs = Query(Conn, sql, {PrdId, opening ? FrDate : ToDate.addDays(1), G.intNewId, G.intOldId});
    double in = 0, out = 0;
    if (rs.next()) {
        in = Val(rs.value(0));
        out = Val(rs.value(1));
    }
    return db::FigureTotal({op, in, -out});
}

// ======================================================================
// Job work
// ======================================================================

namespace {

// Reads the invoice-style tables SP and SPDet, not the SF1 and SF2 that the party balance uses,
// and matches the party through Act1Id.
double issueQty(qint64 prdId, qint64 partyId, const QDate& frDate, const QDate& toDate, const db::ConnPtr& conn)
{
    static const QString sql = QStringLiteral("SELECT figsum(SPDet.Qty) FROM SPDet CROSS JOIN SP "
                                              "WHERE SPDet.PrdId = ? AND SP.SPId = SPDet.SPId AND SP.NewId = ? "
                                              "AND SP.OldId = ? AND %1 AND SP.Act1Id = ? AND SP.DocDate >= ? AND SP.DocDate < ?")
                                   .arg(StockKinds::InClause(QStringLiteral("SP.DocId"), kJobIssues));
    // The library's reader reports its own failure; the sum is then unknown.
    const QVariant v = GetFldVal(conn, sql, {prdId, G.intNewId, G.intOldId, partyId, frDate, toDate.addDays(1)});
    // An empty result turns into kStockUnknown rather than 0, so a caller that adds this figure up
    // has to test it first, as wipOpeningBalance does.
    return IsEmptyValue(v) ? kStockUnknown : Val(v);
}

// A whole number loses its decimal part: prefix "GR/" with 12.0 gives "GR/12", while 12.5 keeps
// its text. A null number leaves the prefix alone, trimmed.
QString receiptNoText(const QString& pref, const QVariant& no)
{
    const double n = no.toDouble();
    const QString noText = no.isNull() ? QString() : n == qint64(n) ? QString::number(qint64(n)) : no.toString();
    return (pref + noText).trimmed();
}

// The party's received lines of the period whose output's bill in force on
// the line's date uses the input, in date order, each with the input it
// consumed. `acceptedQty` counts the receipt notes by what was accepted.
QList<ConsumingReceipt> consumingReceipts(qint64 ipPrdId, qint64 partyId, const QDate& frDate, const QDate& toDate,
                                          const db::ConnPtr& conn, const db::ConnPtr& bomConn, bool acceptedQty,
                                          QList<RefusedReceipt>* refused)
{
    QList<ConsumingReceipt> out;
    const QString receipts = StockKinds::InClause(QStringLiteral("SP.DocId"), kJobReceipts);
    // The values stand in the order of the placeholders in both receipt queries below: company,
    // year, party, first day, day after the last. Adding a condition with a placeholder to one of
    // them means giving that query its own list.
    const QVariantList period{G.intNewId, G.intOldId, partyId, frDate, toDate.addDays(1)};
    // 1. The products received from the party.
    QSet<qint64> received;
    {
        auto rs = Query(conn,
                        QStringLiteral("SELECT DISTINCT SPDet.PrdId FROM SP, SPDet WHERE SP.SPId = SPDet.SPId "
                                       "AND SP.NewId = ? AND SP.OldId = ? AND SP.Act1Id = ? AND %1 "
                                       "AND SP.DocDate >= ? AND SP.DocDate < ?")
                            .arg(receipts),
                        period);
        while (rs.next())
            received.insert(rs.lng(QStringLiteral("PrdId")));
    }
    // With nothing received there is nothing to consume, and the bill database is not touched.
    if (received.isEmpty())
        return out;
    // 2. Is the input in a bill of one of those outputs at all?
    bool used = false;
    {
        // This is a coarse test over all bills, whatever their dates, that saves reading the lines
        // when the input is used in none of the outputs. Passing it proves nothing about a single
        // line; the bill in force decides that further down.
        auto rs = Query(bomConn,
                        QStringLiteral("SELECT DISTINCT BOM1.OPPrdId FROM BOM1, BOM2 WHERE BOM1.BOM1Id = BOM2.BOM1Id "
                                       "AND BOM2.IPPrdId = ?"),
                        {ipPrdId});
        // One shared output is enough, so the reading stops at the first.
        while (!used && rs.next())
            used = received.contains(rs.lng(QStringLiteral("OPPrdId")));
    }
    if (!used)
        return out;
    // 3. and 4. Each received line consumes by its output's bill in force
    // on the line's date; a bill with an output quantity of 0 defines none.
    bom::BillsInForce bills(bomConn, G.intNewId, G.intLocId);
    // The sort by date, document and line number, with SPDetId as the last key, gives the receipts
    // a fixed order from one call to the next.
    auto rs = Query(conn,
                    QStringLiteral("SELECT SP.DocId, SP.DocDate, SP.DocPref, SP.DocNo, SPDet.Qty, SPDet.Qty3, SPDet.PrdId, "
                                   "SPDet.UnitId FROM SP, SPDet WHERE SP.SPId = SPDet.SPId AND SP.NewId = ? AND SP.OldId = ? "
                                   "AND SP.Act1Id = ? AND %1 AND SP.DocDate >= ? AND SP.DocDate < ? "
                                   "ORDER BY SP.DocDate, SP.SPId, SPDet.SrNo, SPDet.SPDetId")
                        .arg(receipts),
                    period);
    while (rs.next()) {
        ConsumingReceipt r;
        r.kind = int(rs.lng(QStringLiteral("DocId")));
        r.date = rs.date(QStringLiteral("DocDate"));
        r.outputId = rs.lng(QStringLiteral("PrdId"));
        r.unitId = rs.lng(QStringLiteral("UnitId"));
        // A line of kind 125 with Qty 100 and Qty3 95 counts 95 when acceptedQty is set and 100
        // when it is not; a line of kind 1 counts its Qty either way.
        r.received = acceptedQty && kAcceptedQtyKinds.contains(r.kind) ? rs.num(QStringLiteral("Qty3"))
                                                                        : rs.num(QStringLiteral("Qty"));
        // The line's own date is passed, so two receipts of the same product can consume by
        // different bills when the bill changed between them.
        const bom::Converted c = bills.Consumption(r.outputId, ipPrdId, r.received, r.date);
        // Lines for which no consumption results are dropped silently, except those whose bill has
        // an output quantity of zero: these go to refused when the caller supplied a list. Entries
        // are appended and the list is not cleared, so it should arrive empty.
        if (c.result == bom::Conversion::Done) {
            r.docNo = receiptNoText(rs.str(QStringLiteral("DocPref")), rs.value(QStringLiteral("DocNo")));
            r.consumed = c.qty;
            out << r;
        } else if (c.result == bom::Conversion::ZeroOutput && refused) {
            *refused << RefusedReceipt{r.outputId, r.date,
                                       receiptNoText(rs.str(QStringLiteral("DocPref")), rs.value(QStringLiteral("DocNo"))),
                                       c.billNo};
        }
    }
    return out;
}

// Consumption of the input by what the party delivered in the period: the
// sum over its consuming lines.
double consumption(qint64 ipPrdId, qint64 partyId, const QDate& frDate, const QDate& toDate, const db::ConnPtr& conn,
                   const db::ConnPtr& bomConn, bool acceptedQty, const QString& tag, QList<RefusedReceipt>* refused = nullptr)
{
    // The try covers the whole walk, so a failure on a late line discards the partial sum instead
    // of returning too low a figure. Refused lines noted before the failure stay in the caller's
    // list.
    try {
        db::FigureSum total;
        for (const ConsumingReceipt& r :
             consumingReceipts(ipPrdId, partyId, frDate, toDate, conn, bomConn, acceptedQty, refused))
            total.add(r.consumed);
        return total.value();
    } catch (const std::exception& e) {
        // The tag opens the reported message and tells which public routine was running, as
        // several share this one.
        ReportStep(tag, e);
        return kStockUnknown;
    }
}

double wipOpeningBalance(qint64 prdId, qint64 partyId, const QDate& asOnDate, const db::ConnPtr& conn,
                         const db::ConnPtr& bomConn)
{
    // B: the party's opening documents up to and including the date.
    const QVariant b = GetFldVal(conn,
                                 QStringLiteral("SELECT figsum(SPDet.Qty) FROM SPDet CROSS JOIN SP WHERE SPDet.PrdId = ? "
                                                "AND SP.SPId = SPDet.SPId AND SP.NewId = ? AND SP.OldId = ? AND SP.DocId = %1 "
                                                "AND SP.Act1Id = ? AND SP.DocDate < ?")
                                     .arg(kJobOpeningKind),
                                 {prdId, G.intNewId, G.intOldId, partyId, asOnDate.addDays(1)});
    // Leaves before the two costlier sums, since the balance cannot be known without its first
    // part.
    if (IsEmptyValue(b))
        return kStockUnknown;
    // C and D: from the year's first day to the day before the date.
    const QDate dayBefore = asOnDate.addDays(-1);
    const double c = GetPrtyIssQty(prdId, partyId, G.dtFrDt, dayBefore, conn);
    const double d = GetPrtyBOMConsQty(prdId, partyId, G.dtFrDt, dayBefore, conn, bomConn);
    // kStockUnknown is a marker, not a quantity; letting it into the total would give a plausible
    // but meaningless balance.
    if (!StockKnown(c) || !StockKnown(d))
        return kStockUnknown;
    // The total is formatted with 0 decimals and read back, so the balance is a whole number: 10
    // opening, 25 issued and 8.4 consumed make 26.6 before this step. The parts are not rounded
    // beforehand.
    return Val(FormatDec(db::FigureTotal({Val(b), c, -d}), 0));
}

}  // namespace

double GetPrtyIssQty(qint64 PrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate, const db::ConnPtr& Conn)
{
    return issueQty(PrdId, PartyId, FrDate, ToDate, Conn);
}

double GetPrtyBOMConsQty(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate,
                         const db::ConnPtr& Conn, const db::ConnPtr& BOMConn)
{
    // Counts accepted quantities and passes no list for refused lines, so bills with a zero output
    // quantity leave no trace in the result.
    return consumption(IPPrdId, PartyId, FrDate, ToDate, Conn, BOMConn, true, QStringLiteral("(QAFUNWIP 01) "));
}

double PrtyBOMConsumption(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate,
                          const db::ConnPtr& Conn, const db::ConnPtr& BOMConn, QList<RefusedReceipt>* refused)
{
    // The same sum and tag as GetPrtyBOMConsQty, but the caller can learn which receipts could not
    // be converted and therefore are not in the total.
    return consumption(IPPrdId, PartyId, FrDate, ToDate, Conn, BOMConn, true, QStringLiteral("(QAFUNWIP 01) "), refused);
}

QList<ConsumingReceipt> PrtyBOMConsumingReceipts(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate,
                                                const QDate& ToDate, const db::ConnPtr& Conn,
                                                const db::ConnPtr& BOMConn, QList<RefusedReceipt>* refused)
{
    // Returns the single lines behind the sum. There is no try here, so a database error reaches
    // the caller as an exception instead of kStockUnknown.
    return consumingReceipts(IPPrdId, PartyId, FrDate, ToDate, Conn, BOMConn, true, refused);
}

double GetPrtyWIPOpBal(qint64 PrdId, qint64 PartyId, const QDate& AsOnDate, const QVariant& Extra,
                       const db::ConnPtr& Conn, const db::ConnPtr& BOMConn)
{
    Q_UNUSED(Extra);
    // The bills may come from a different database than the documents, which is why two
    // connections are passed on.
    return wipOpeningBalance(PrdId, PartyId, AsOnDate, Conn, BOMConn);
}

double GetPrtyWIPOpBalMst(qint64 PrdId, qint64 PartyId, const QDate& AsOnDate, const db::ConnPtr& Conn)
{
    // Identical to GetPrtyWIPOpBal except that the bills are read from the company masters.
    return wipOpeningBalance(PrdId, PartyId, AsOnDate, Conn, G.cnMst);
}

double GetPrtyIssQtyAlt(qint64 PrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate, const db::ConnPtr& Conn)
{
    // Gives the same figure as GetPrtyIssQty for the same arguments, including kStockUnknown for
    // an empty result.
    return issueQty(PrdId, PartyId, FrDate, ToDate, Conn);
}

double GetPrtyBOMConsQtyAlt(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate,
                            const db::ConnPtr& Conn)
{
    // Differs from GetPrtyBOMConsQty in two ways: documents and bills are read over one
    // connection, so it must hold both, and receipt notes count their full Qty instead of the
    // accepted Qty3. The two can therefore disagree whenever part of a delivery was not accepted.
    return consumption(IPPrdId, PartyId, FrDate, ToDate, Conn, Conn, false, QStringLiteral("(QAFUNWIP 04) "));
}
