/*
 * Copies the documents that a note source yields into the run's year, one at a time, and books
 * each copy with an accounts voucher. For each one, the document writer stores the copied
 * document, then its offers follow, then a File1 row, its single File2 row and a register row. The
 * steps build on each other: the File2 row and the register row carry the id that the File1 row
 * was given, and the register row also carries the document's spId, read after the write. A fixed
 * table, looked up by type code, decides which of the two voucher rows names the party and which
 * the fixed account.
 */
#include "merge/SaleSteps.h"

#include "merge/DocCopy.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"

namespace merge {

namespace {

using namespace detail;

// The register's engine file, as every save writes it.
const QString kEngineFile = QStringLiteral("FY042003.MDB");
// Goes into EngnId of the voucher's register row, next to the file name above.
constexpr int kEngineAccounts = 1;

// One side of a voucher: the party (of the copied header) or a fixed account.
struct Side {
    // When true, grpId and actId are not read and stand as 0; the party's own account and group
    // are put in instead.
    bool party;
    qint64 grpId, actId;   // the fixed account and its group
    const char* effect;    // "1" debit, "2" credit
};
// The head goes on the File1 row and the line on the File2 row. Both rows carry the same amount
// with opposite effects, so the voucher balances; a new entry must keep one "1" and one "2".
struct Sides {
    Side head, line;
};

// Who is debited and who credited, by the kind's type code.
bool SidesOf(const QString& typeCode, Sides* out)
{
    // For a SALE of 500 the File1 row debits the party 500 and the File2 row credits account 2 of
    // group 6 with 500. SLRT is the one entry whose head is the fixed account: File1 debits
    // account 2 and File2 credits the party.
    static const QHash<QString, Sides> sides = {
        {QStringLiteral("SALE"), {{true, 0, 0, "1"}, {false, 6, 2, "2"}}},
        {QStringLiteral("PURC"), {{true, 0, 0, "2"}, {false, 7, 3, "1"}}},
        {QStringLiteral("SLRT"), {{false, 6, 2, "1"}, {true, 0, 0, "2"}}},
        {QStringLiteral("PRRT"), {{true, 0, 0, "1"}, {false, 7, 3, "2"}}},
    };
    // Blanks around the code and its case do not matter, so " sale " finds SALE. An unknown code
    // returns false and leaves *out as it was.
    auto it = sides.constFind(typeCode.trimmed().toUpper());
    if (it == sides.constEnd())
        return false;
    *out = *it;
    return true;
}

void PutSide(Row& row, const Side& side, qint64 party, qint64 partyGrp)
{
    // The party and its group are handed in for both sides, but a fixed side ignores them.
    row.insert(QStringLiteral("GrpId"), side.party ? partyGrp : side.grpId);
    row.insert(QStringLiteral("ActId"), side.party ? party : side.actId);
    row.insert(QStringLiteral("ActEffect"), QLatin1String(side.effect));
}

}  // namespace

int ImpSalePur(DocRun& run, const QList<int>& kinds, const QString& typeCode, QStringList* linked)
{
    Sides sides;
    // The type is checked before the empty list of kinds, so a wrong code throws even when there
    // is nothing to copy.
    if (!SidesOf(typeCode, &sides))
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("'%1' is not a sales or purchase type").arg(typeCode));
    if (kinds.isEmpty())
        return 0;
    // The remark goes into both voucher tables, and each copy is cut to the width of its own
    // column. The widths are looked up once, as they hold for the whole run.
    const int rmkWidth1 = ColumnWidth(schema::DbKind::Year, QStringLiteral("File1"), QStringLiteral("DocRmk"));
    const int rmkWidth2 = ColumnWidth(schema::DbKind::Year, QStringLiteral("File2"), QStringLiteral("DocRmk"));
    NoteSource source(run, kinds);
    if (linked)
        *linked << source.linked();
    NoteCopyRules rules;
    docs::DocWriter w(run.year);
    // Taken once before the loop, so that a run that passes midnight still gives all its documents
    // the same cheque date and the same day for their offers.
    const QDate today = QDate::currentDate();
    const QString runDate = today.toString(Qt::ISODate);
    int count = 0, done = 0;
    for (const SrcRow& s : source.notes()) {
        // A row that is not taken is left out of the copy but still moves the progress on.
        if (source.take(s)) {
            CopiedNote n = source.copy(s, rules);
            docs::Document& d = n.doc;
            // Only a document that moves stock gets a store posting.
            d.storePosting = Text(s, QStringLiteral("UpStk")) == QLatin1String("1");
            // This and the store posting flag have to be set before the write below, which is
            // handed the document.
            d.sp.insert(QStringLiteral("SpExt"), QString());
            w.write(d);
            WriteNoteOffers(run, w, n, today);

            // The voucher that books the amount between the party and the
            // sales or purchase account.
            const QString rmk = Text(s, QStringLiteral("DocRmk"));
            // The number, date and remark come from the source row, while the prefix, document id,
            // amount and cost centre come from the copied note, since those belong to the current
            // company and year.
            Row v{{QStringLiteral("NewId"), run.newId},
                  {QStringLiteral("OldId"), run.oldId},
                  {QStringLiteral("SttsId"), run.sttsId},
                  {QStringLiteral("SManId"), 0},
                  {QStringLiteral("DocPref"), n.pref},
                  {QStringLiteral("DocNo"), Stored(s, QStringLiteral("DocNo"))},
                  {QStringLiteral("DocDate"), Stored(s, QStringLiteral("DocDate"))},
                  {QStringLiteral("DocId"), QString::number(n.docId)},
                  {QStringLiteral("DocTime"), QStringLiteral("00:00")},
                  {QStringLiteral("LocId"), run.locId},
                  {QStringLiteral("DocAmt"), n.amount},
                  {QStringLiteral("DocRmk"), Cut(rmk, rmkWidth1)},
                  {QStringLiteral("ChqNo"), QString()},
                  {QStringLiteral("ChqDate"), runDate},
                  {QStringLiteral("DrawnBank"), 0},
                  {QStringLiteral("LnId"), 0},
                  {QStringLiteral("LinkId"), 0},
                  {QStringLiteral("UserId"), run.userId},
                  {QStringLiteral("CostId"), n.cost}};
            PutSide(v, sides.head, n.act1, n.grp1);
            // The head row is written first because the File2 row and the register row both need
            // its new id.
            const qint64 file1Id = w.addRow(QStringLiteral("File1"), QStringLiteral("File1Id"), v);
            Row vl{{QStringLiteral("File1Id"), file1Id},
                   {QStringLiteral("Amt"), n.amount},
                   {QStringLiteral("DocRmk"), Cut(rmk, rmkWidth2)},
                   {QStringLiteral("ChqNo"), QString()},
                   {QStringLiteral("ChqDate"), runDate},
                   {QStringLiteral("DrawnBank"), 0}};
            PutSide(vl, sides.line, n.act1, n.grp1);
            w.addRow(QStringLiteral("File2"), QStringLiteral("File2Id"), vl);

            // The voucher's register row, beside the store posting's.
            const QVariant date = Stored(s, QStringLiteral("DocDate"));
            // Each register row covers a single document, so the from and to fields hold the same
            // date and the same ids.
            w.addRow(QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId"),
                     {{QStringLiteral("MdlId"), docs::DocWriter::kModuleId},
                      {QStringLiteral("MdlEntType"), QStringLiteral("1")},
                      {QStringLiteral("MdlFrDate"), date},
                      {QStringLiteral("MdlToDate"), date},
                      {QStringLiteral("MdlFrTrnId"), d.spId},
                      {QStringLiteral("MdlToTrnId"), d.spId},
                      {QStringLiteral("EngnId"), kEngineAccounts},
                      {QStringLiteral("EngnDat"), kEngineFile},
                      {QStringLiteral("EngnEntType"), QStringLiteral("1")},
                      {QStringLiteral("EngnFrTrnId"), file1Id},
                      {QStringLiteral("EngnToTrnId"), file1Id}});
            ++count;
        }
        // Counts rows looked at, not rows copied: of 10 rows with 3 not taken, the last call
        // reports 10 of 10 and the method returns 7.
        if (run.progress)
            run.progress(++done, int(source.notes().size()));
    }
    return count;
}

}  // namespace merge
