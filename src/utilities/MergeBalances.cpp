/*
 * Brings opening balances and vouchers of a source company year into the current one. An import
 * reads its source rows, passes over what the current year already holds, translates accounts and
 * cost centres through RefMap, and adds the rows through Writer, which gives them new keys. Where
 * an account keeps bills, Bills books the amount as an open bill in the same pass. The three
 * voucher imports share CopyVouchers and differ in kind and document codes. A run is complete once
 * the writers' finish has been called, after the last row.
 */
#include "utilities/MergeBalances.h"

#include "merge/DocCopy.h"
#include "platform/db/SqlName.h"
#include "utilities/BillWise.h"

#include <QSet>

namespace merge {

namespace {

using namespace detail;

// "t.a, t.b" of the columns.
QString Qualified(const QString& table, const QStringList& columns)
{
    // For "File1" with File1Id and DocNo the result is "File1.File1Id, File1.DocNo". The joins
    // below need the table name, because File1, File2 and the others have columns of the same
    // name.
    QStringList out;
    for (const QString& c : columns)
        out << table + QLatin1Char('.') + c;
    return out.join(QStringLiteral(", "));
}

// The rows of a source table grouped by a key column.
QHash<qint64, QList<SrcRow>> GroupBy(const QList<SrcRow>& rows, const QString& column)
{
    // Rows keep the order of the query inside their group, so the "order by" of the callers
    // decides the order in which lines and sub-lines are written.
    QHash<qint64, QList<SrcRow>> out;
    for (const SrcRow& r : rows)
        out[Long(r, column)] << r;
    return out;
}

// The current company's accounts: group and whether the group keeps bills.
class Accounts {
public:
    // Reads all accounts of the company once, so the copy loops can look them up without further
    // queries. The left join keeps accounts whose group is not found; their group type is empty,
    // which is not in the list, so they count as keeping bills.
    explicit Accounts(const db::ConnPtr& mst, qint64 newId)
    {
        // Bills are kept on every account whose group is none of these.
        static const QSet<QString> noBills = {"CASH", "BANK", "INCO", "EXPN", "SALE", "PURC"};
        for (auto rs = mst->query(QStringLiteral("select ActMst.ActId, ActMst.ActGrpId, ActGrpMst.ActGrpType from ActMst "
                                                 "left join ActGrpMst on ActGrpMst.ActGrpId = ActMst.ActGrpId "
                                                 "where ActMst.NewId = ? order by ActMst.ActId"),
                                  {newId});
             rs.next();) {
            const qint64 id = qint64(rs.value(0).toDouble());
            // Should an account come back more than once, its first row decides the group and the
            // others are ignored.
            if (m_group.contains(id))
                continue;
            m_group.insert(id, qint64(rs.value(1).toDouble()));
            if (noBills.contains(rs.value(2).toString().trimmed().toUpper()))
                m_noBills.insert(id);
        }
    }
    // Returns 0 for an account that was not read.
    qint64 group(qint64 actId) const { return m_group.value(actId, 0); }
    // The set holds the exceptions, so an id that was not read at all answers true; callers pass
    // ids already mapped to the current masters.
    bool keepsBills(qint64 actId) const { return !m_noBills.contains(actId); }

private:
    QHash<qint64, qint64> m_group;
    // Accounts whose group type is one of the six in noBills.
    QSet<qint64> m_noBills;
};

// Books amounts as open bills on account through the bill-wise service, as
// its window does with "Accept Total Amount On Account" ticked. Amounts that
// one document puts on one account with one effect are booked as one bill of
// their sum (the service keeps one own bill a document, account and effect).
class Bills {
public:
    // Keeps a reference to the run, which must outlive this object. The list may be null, and
    // refusals are then not recorded.
    Bills(const DocRun& run, QStringList* refused) : m_run(run), m_refused(refused) {}

    // A new document: the sums start again.
    void document() { m_sums.clear(); }

    // Call document() before the first booking of a new document, or the sums of the one before
    // are carried on. Two bookings of 100.00 and 50.00 on one account with one effect save a bill
    // of 100.00 and then the same bill again at 150.00, the running sum and not the second amount.
    void book(qint64 actId, const QString& effect, int kind, const QString& pref, double docNo, const QDate& date,
              qint64 file1Id, double amount, const QString& what)
    {
        billwise::BillDoc d;
        d.mst = m_run.mst;
        d.year = m_run.year;
        d.newId = int(m_run.newId);
        d.oldId = int(m_run.oldId);
        d.locId = int(m_run.locId);
        d.actId = actId;
        // Whatever is not "1" after trimming, an empty effect included, becomes "2". The bills
        // this amount could settle have the opposite effect, which the next line sets.
        d.ownEffect = effect.trimmed() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("2");
        d.billEffect = d.ownEffect == QLatin1String("1") ? QStringLiteral("2") : QStringLiteral("1");
        d.docId = kind;
        d.docPref = pref;
        d.docNo = qint64(docNo);
        d.docDate = date;
        // The bill falls due on the day of the import, whatever the date of the document.
        d.dueDate = QDate::currentDate();
        d.file1Id = file1Id;
        billwise::Paise amt = billwise::ToPaise(amount);
        // Zero and negative amounts stay out of the running sum and go on to the service as they
        // are.
        if (amt > 0) {
            const QString key = QString::number(actId) + QLatin1Char('|') + d.ownEffect;
            amt += m_sums.value(key, 0);
            // The effect is part of the key, so a debit and a credit on the same account in one
            // voucher, such as "42|1" and "42|2", are summed apart.
            m_sums.insert(key, amt);
        }
        d.amount = amt;
        billwise::BillState s;
        // The state is built by hand as for a new document with no bills listed: total and
        // previous both hold the sum, and the whole of it is put on account.
        s.newDocument = true;
        s.total = amt;
        s.previous = amt;
        billwise::SetOnAccount(s, true);
        // A refusal is a returned value, not an exception: it is noted with the document's name
        // and the copying goes on, so a row can be copied without its bill.
        if (auto refusal = billwise::Save(d, s); refusal && m_refused)
            *m_refused << QStringLiteral("%1: bill of %2 on account %3 not booked: %4")
                              .arg(what, billwise::PaiseText(amt))
                              .arg(actId)
                              .arg(refusal->text);
    }

private:
    const DocRun& m_run;
    QStringList* m_refused;
    // Running sums of the current document, by account and effect.
    QHash<QString, billwise::Paise> m_sums;
};

// One batch writer a table, its keys from one counter.
struct Writer {
    // The key column is put in front of the given columns, so callers name just the others. add
    // relies on this when it puts the new key before the values.
    Writer(const Run& y, const QString& table, const QString& key, const QStringList& columns)
        : keys(y, table, key), batch(y.dst, table, QStringList{key} + columns)
    {
    }
    // The values must follow the constructor's column order, without the key. The new key is
    // returned so that dependent rows can refer to it.
    qint64 add(QVariantList values)
    {
        const qint64 id = keys.next();
        values.prepend(id);
        batch.add(std::move(values));
        return id;
    }
    // Has to be called once after the last add: it flushes the batch first and records the key
    // counter after that.
    void finish()
    {
        batch.flush();
        keys.record();
    }
    KeyCounter keys;
    db::InsertBatch batch;
};

// The kind decides which tables take part besides File1 and File2: Voucher adds File3, CashDeposit
// adds File4, and CashWithdrawal adds neither. The two cash kinds book no bills.
enum class VoucherKind { CashDeposit, CashWithdrawal, Voucher };

// Copies the vouchers of the given codes dated inside the current year and returns how many were
// written; those passed over are not counted. All source rows are read before the loop, and a
// voucher's new File1Id and File2Id are passed down to the rows that hang on it.
int CopyVouchers(DocRun& run, VoucherKind kind, const QStringList& codes, QStringList* refused)
{
    // With no codes the "in (...)" of the queries below would be left empty, which is not valid
    // SQL.
    if (codes.isEmpty())
        return 0;
    const Run y = YearOf(run);
    const Run m = MastersOf(run);
    const QStringList headCols =
        Columns(y, QStringLiteral("File1"),
                {"File1Id", "NewId", "OldId", "DocId", "DocPref", "DocNo", "DocDate", "DocTime", "SManId", "ActId",
                 "ActEffect", "DocAmt", "DocRmk", "ChqNo", "ChqDate", "DrawnBank", "LnId", "LinkId", "CostId"});
    const QStringList lineCols = Columns(y, QStringLiteral("File2"),
                                         {"File2Id", "File1Id", "ActId", "ActEffect", "Amt", "DocRmk", "ChqNo", "ChqDate",
                                          "DrawnBank", "ACostId"});
    // Left empty for the cash kinds. An empty list is the sign further down that the table is
    // neither read nor written; noteCols works the same way.
    const QStringList partCols =
        kind == VoucherKind::Voucher
            ? Columns(y, QStringLiteral("File3"),
                      {"File3Id", "File1Id", "File2Id", "PersId", "ActEffect", "Amt", "ChqNo", "ChqDate", "DrawnBank"})
            : QStringList();
    const QStringList noteCols = kind == VoucherKind::CashDeposit
                                     ? Columns(y, QStringLiteral("File4"), {"File4Id", "File1Id", "Note", "Nos"})
                                     : QStringList();
    RequireSource(y, QStringLiteral("MdlsDefM"), {"MdlDefMId", "MdlId", "EngnId", "EngnFrTrnId"});

    RefMap act, cost, anyCost;
    act.load(m, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), true);
    cost.load(m, QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), true);
    anyCost.load(m, QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), false);
    const Accounts accounts(run.mst, run.newId);

    // The source vouchers of the kinds dated inside the current year.
    QVariantList params{run.srcNewId, run.srcOldId};
    for (const QString& c : codes)
        params << c;
    // The values must stand in the order of the question marks in the condition: the two ids, the
    // codes, then the two dates. Two codes make six values. The condition and these values are
    // shared by the queries for heads, lines, parts and notes, so a change to one must be made to
    // the other.
    params << run.frDt << run.toDt;
    const QString where = QStringLiteral("File1.NewId = ? and File1.OldId = ? and trim(File1.DocId) in (%1) and "
                                         "File1.DocDate >= ? and File1.DocDate <= ?")
                              .arg(Placeholders(int(codes.size())));
    const QList<SrcRow> heads = Rows(run.srcYear,
                                     QStringLiteral("select %1 from File1 where %2 order by File1.File1Id")
                                         .arg(Qualified(QStringLiteral("File1"), headCols), where),
                                     params);
    // Their lines, parts and notes, each read in one query.
    const auto lines = GroupBy(Rows(run.srcYear,
                                    QStringLiteral("select %1 from File2 join File1 on File1.File1Id = File2.File1Id where %2 "
                                                   "order by File2.File1Id, File2.File2Id")
                                        .arg(Qualified(QStringLiteral("File2"), lineCols), where),
                                    params),
                               QStringLiteral("File1Id"));
    QHash<qint64, QList<SrcRow>> parts, notes;
    // Grouped by the source line, not by the voucher, because the loop looks sub-lines up for one
    // line at a time.
    if (!partCols.isEmpty())
        parts = GroupBy(Rows(run.srcYear,
                             QStringLiteral("select %1 from File3 join File1 on File1.File1Id = File3.File1Id where %2 "
                                            "order by File3.File2Id, File3.File3Id")
                                 .arg(Qualified(QStringLiteral("File3"), partCols), where),
                             params),
                        QStringLiteral("File2Id"));
    // Notes belong to the voucher as a whole and are therefore grouped by File1Id.
    if (!noteCols.isEmpty())
        notes = GroupBy(Rows(run.srcYear,
                             QStringLiteral("select %1 from File4 join File1 on File1.File1Id = File4.File1Id where %2 "
                                            "order by File4.File1Id, File4.File4Id")
                                 .arg(Qualified(QStringLiteral("File4"), noteCols), where),
                             params),
                        QStringLiteral("File1Id"));
    // Vouchers that a document of another module posted: merged with that document.
    QSet<qint64> posted;
    // These are File1Id values of the source year, compared with srcId in the loop.
    for (const SrcRow& r : Rows(run.srcYear, QStringLiteral("select EngnFrTrnId from MdlsDefM where (MdlId = 2 or MdlId = 6) and "
                                                            "EngnId = 1"),
                                {}))
        posted << Long(r, QStringLiteral("EngnFrTrnId"));
    // The vouchers the current year holds: kind, prefix as compared, number.
    auto docKey = [](const QString& code, const QString& pref, double no) {
        // Seventeen digits are enough to tell any two different doubles apart, so two numbers give
        // the same text just when they are equal. Code "15" and number 120 give "15|", the
        // compared prefix, then "|120".
        return code.trimmed() + QLatin1Char('|') + NameKey(pref) + QLatin1Char('|') + QString::number(no, 'g', 17);
    };
    // Starts with the current year's vouchers and grows in the loop by those copied.
    QSet<QString> held;
    {
        QVariantList p{run.newId, run.oldId};
        for (const QString& c : codes)
            p << c;
        for (auto rs = run.year->query(QStringLiteral("select DocId, DocPref, DocNo from File1 where NewId = ? and OldId = ? "
                                                      "and trim(DocId) in (%1)")
                                           .arg(Placeholders(int(codes.size()))),
                                       p);
             rs.next();)
            held << docKey(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toDouble());
    }

    const QString sttsId = run.sttsId;
    Writer w1(y, QStringLiteral("File1"), QStringLiteral("File1Id"),
              {"DocId", "NewId", "OldId", "DocPref", "DocNo", "DocDate", "DocTime", "SManId", "SttsId", "LocId", "ActId",
               "GrpId", "ActEffect", "DocAmt", "DocRmk", "ChqNo", "ChqDate", "DrawnBank", "LnId", "LinkId", "UserId",
               "File1Ext", "CostId"});
    Writer w2(y, QStringLiteral("File2"), QStringLiteral("File2Id"),
              {"File1Id", "ActId", "GrpId", "ActEffect", "Amt", "DocRmk", "ChqNo", "ChqDate", "DrawnBank", "File2Ext",
               "ACostId"});
    std::unique_ptr<Writer> w3, w4;
    // The line loop uses w3 without testing it: parts is filled under this same condition, so when
    // w3 is null there are no sub-lines to add.
    if (!partCols.isEmpty())
        w3 = std::make_unique<Writer>(y, QStringLiteral("File3"), QStringLiteral("File3Id"),
                                      QStringList{"File1Id", "File2Id", "PersId", "ActEffect", "Amt", "ChqNo", "ChqDate",
                                                  "DrawnBank", "File3Ext"});
    if (!noteCols.isEmpty())
        w4 = std::make_unique<Writer>(y, QStringLiteral("File4"), QStringLiteral("File4Id"),
                                      QStringList{"File1Id", "Note", "Nos"});
    Bills bills(run, refused);
    const bool cash = kind != VoucherKind::Voucher;

    int count = 0, done = 0;
    for (const SrcRow& s : heads) {
        const qint64 srcId = Long(s, QStringLiteral("File1Id"));
        const QString code = Text(s, QStringLiteral("DocId")).trimmed();
        const QString pref = CutText(s, QStringLiteral("File1"), QStringLiteral("DocPref"));
        const double docNo = Num(s, QStringLiteral("DocNo"));
        const QString key = docKey(code, pref, docNo);
        if (!posted.contains(srcId) && !held.contains(key)) {
            // Entered at once, so a second source voucher with the same code, prefix and number is
            // passed over as well, and the one with the lower File1Id is kept.
            held << key;
            ForDocument(DocName(QStringLiteral("voucher"), code.toInt(), pref, docNo, KindWords::Number), [&] {
                const qint64 actId = Ref(act, s, "ActId", "account");
                const QDate date = db::fromIsoDate(Stored(s, QStringLiteral("DocDate")));
                const QString what = QStringLiteral("voucher %1 %2%3").arg(code, pref.trimmed()).arg(docNo, 0, 'f', 0);
                // The values follow w1's column list exactly, File1Id left out. The group comes
                // from the current company's masters by the mapped account, not from the source
                // row, whose group id belongs to other masters.
                const qint64 file1Id = w1.add(
                    {code, run.newId, run.oldId, pref, Stored(s, QStringLiteral("DocNo")), Stored(s, QStringLiteral("DocDate")),
                     CutText(s, QStringLiteral("File1"), QStringLiteral("DocTime")), Stored(s, QStringLiteral("SManId")), sttsId,
                     run.locId, actId, accounts.group(actId), CutText(s, QStringLiteral("File1"), QStringLiteral("ActEffect")),
                     Stored(s, QStringLiteral("DocAmt")), CutText(s, QStringLiteral("File1"), QStringLiteral("DocRmk")),
                     CutText(s, QStringLiteral("File1"), QStringLiteral("ChqNo")), Stored(s, QStringLiteral("ChqDate")),
                     cash ? 0 : Ref(act, s, "DrawnBank", "bank"), Stored(s, QStringLiteral("LnId")),
                     Stored(s, QStringLiteral("LinkId")), run.userId, QString(),
                     Ref(cost, s, "CostId", "cost centre")});
                ++count;
                // Cleared here so that the head and the lines of this voucher are summed together,
                // but not with the voucher before.
                bills.document();
                const int docId = code.toInt();
                // The head's account is booked with the full document amount; the accounts of the
                // lines follow in the loop below with their own effect and amount.
                if (!cash && accounts.keepsBills(actId))
                    bills.book(actId, Text(s, QStringLiteral("ActEffect")), docId, pref, docNo, date, file1Id,
                               Num(s, QStringLiteral("DocAmt")), what);

                for (const SrcRow& l : lines.value(srcId)) {
                    // Cash vouchers take the fixed account 1, and below the fixed group 2 and cost
                    // centre 0, instead of mapping what the source line holds.
                    const qint64 lineAct = cash ? 1 : Ref(act, l, "ActId", "account of a line");
                    const qint64 file2Id = w2.add({file1Id, lineAct, cash ? 2 : accounts.group(lineAct),
                                                   CutText(l, QStringLiteral("File2"), QStringLiteral("ActEffect")),
                                                   Stored(l, QStringLiteral("Amt")),
                                                   CutText(l, QStringLiteral("File2"), QStringLiteral("DocRmk")),
                                                   CutText(l, QStringLiteral("File2"), QStringLiteral("ChqNo")),
                                                   Stored(l, QStringLiteral("ChqDate")),
                                                   Ref(act, l, "DrawnBank", "bank of a line"), QString(),
                                                   cash ? 0 : Ref(anyCost, l, "ACostId", "cost centre of a line")});
                    // Nothing below applies to cash: it books no bills and has no sub-lines.
                    if (cash)
                        continue;
                    if (accounts.keepsBills(lineAct))
                        bills.book(lineAct, Text(l, QStringLiteral("ActEffect")), docId, pref, docNo, date, file1Id,
                                   Num(l, QStringLiteral("Amt")), what);
                    // Looked up by the source's File2Id but written with the new file2Id; mixing
                    // the two would hang the sub-lines on the wrong line.
                    for (const SrcRow& p : parts.value(Long(l, QStringLiteral("File2Id"))))
                        w3->add({file1Id, file2Id, Ref(act, p, "PersId", "account of a sub-line"),
                                 CutText(p, QStringLiteral("File3"), QStringLiteral("ActEffect")), Stored(p, QStringLiteral("Amt")),
                                 CutText(p, QStringLiteral("File3"), QStringLiteral("ChqNo")), Stored(p, QStringLiteral("ChqDate")),
                                 Ref(act, p, "DrawnBank", "bank of a sub-line"), QString()});
                }
                if (w4)
                    for (const SrcRow& n : notes.value(srcId))
                        w4->add({file1Id, Stored(n, QStringLiteral("Note")), Stored(n, QStringLiteral("Nos"))});
            });
        }
        // Stands outside the test above, so vouchers passed over count too and the progress
        // reaches the full number.
        if (run.progress)
            run.progress(++done, int(heads.size()));
    }
    // The heads are finished first and the dependent tables after them, so rows are not left
    // waiting behind those that refer to them.
    w1.finish();
    w2.finish();
    if (w3)
        w3->finish();
    if (w4)
        w4->finish();
    return count;
}

}  // namespace

// Returns the number of balances written. An account gets one balance at most: one already held in
// the current year stays as it is, and of several source rows the one with the lowest OpBalId is
// taken. skipped names balances without a matching account and refused the bills that were not
// booked; both may be null.
int ImpOpBal(DocRun& run, QStringList* refused, QStringList* skipped)
{
    // Only a source year that begins inside the current year brings its balances.
    if (!run.srcFrDt.isValid() || run.srcFrDt < run.frDt || run.srcFrDt > run.toDt)
        return 0;
    const Run y = YearOf(run);
    const Run m = MastersOf(run);
    const QStringList cols = Columns(y, QStringLiteral("OpBal"),
                                     {"OpBalId", "NewId", "OldId", "DocPref", "DocNo", "DocDate", "ActId", "OpAmt", "OpRmk",
                                      "CostId"});
    RefMap act, cost;
    act.load(m, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), true);
    cost.load(m, QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), false);
    const Accounts accounts(run.mst, run.newId);

    const QList<SrcRow> rows = Rows(run.srcYear,
                                    QStringLiteral("select %1 from OpBal where NewId = ? and OldId = ? order by OpBalId")
                                        .arg(cols.join(QStringLiteral(", "))),
                                    {run.srcNewId, run.srcOldId});
    // The accounts that have a balance in the current year already.
    QSet<qint64> held;
    for (auto rs = run.year->query(QStringLiteral("select ActId from OpBal where NewId = ? and OldId = ?"), {run.newId, run.oldId});
         rs.next();)
        held << qint64(rs.value(0).toDouble());

    Writer w(y, QStringLiteral("OpBal"), QStringLiteral("OpBalId"),
             {"NewId", "OldId", "SttsId", "LocId", "DocPref", "DocNo", "DocDate", "ActId", "OpAmt", "OpRmk", "UserId",
              "CostId", "OpExt"});
    Bills bills(run, refused);
    int count = 0, done = 0;
    for (const SrcRow& s : rows) {
        // A balance whose account the current masters lack is left out and
        // named; its cost centre, when it names one, must be found.
        const qint64 actId = act.map(Long(s, QStringLiteral("ActId")));
        // A result of 0 or less means the account has no counterpart in the current masters.
        if (actId <= 0 && skipped)
            *skipped << SkippedRow(QStringLiteral("Opening balance"), QStringLiteral("account"), act, Long(s, QStringLiteral("ActId")),
                                   QStringLiteral("amount %1").arg(Num(s, QStringLiteral("OpAmt")), 0, 'g', 15));
        // An account that already has a balance is passed over without an entry in skipped.
        if (actId > 0 && !held.contains(actId)) {
            held << actId;
            const double amount = Num(s, QStringLiteral("OpAmt"));
            qint64 costId = 0;
            // The cost centre is settled before the row is added, and the result leaves the lambda
            // through costId.
            ForDocument(QStringLiteral("the opening balance of the account \"%1\"")
                            .arg(act.sourceName(Long(s, QStringLiteral("ActId"))).trimmed()),
                        [&] { costId = Ref(cost, s, "CostId", "cost centre"); });
            w.add({run.newId, run.oldId, run.sttsId, run.locId, CutText(s, QStringLiteral("OpBal"), QStringLiteral("DocPref")),
                   Stored(s, QStringLiteral("DocNo")), Stored(s, QStringLiteral("DocDate")), actId, Stored(s, QStringLiteral("OpAmt")),
                   CutText(s, QStringLiteral("OpBal"), QStringLiteral("OpRmk")), run.userId, costId, QString()});
            // The balance is an open bill of the year's first day, unless the
            // account keeps no bills (account 13 never does).
            if (actId != 13 && accounts.keepsBills(actId)) {
                // A balance is a document of its own, so no sum is carried over from the account
                // before.
                bills.document();
                // The sign becomes the effect and the bill gets the bare amount: -250 is booked as
                // 250 with effect "2", while 0 and above take "1". With no voucher behind it, the
                // bill has kind -1, an empty prefix, and 0 for both number and File1Id. The OpBal
                // row itself keeps the signed amount.
                bills.book(actId, amount >= 0 ? QStringLiteral("1") : QStringLiteral("2"), -1, QString(), 0, run.frDt, 0,
                           qAbs(amount), QStringLiteral("opening balance of account %1").arg(actId));
            }
            ++count;
        }
        if (run.progress)
            run.progress(++done, int(rows.size()));
    }
    w.finish();
    return count;
}

int ImpCashDep(DocRun& run, QStringList* refused)
{
    return CopyVouchers(run, VoucherKind::CashDeposit, {QStringLiteral("62")}, refused);
}

int ImpCashWd(DocRun& run, QStringList* refused)
{
    return CopyVouchers(run, VoucherKind::CashWithdrawal, {QStringLiteral("63")}, refused);
}

// The codes come from the caller, for instance from VoucherCodes; an empty list copies nothing and
// returns 0.
int ImpVouchers(DocRun& run, const QStringList& codes, QStringList* refused)
{
    return CopyVouchers(run, VoucherKind::Voucher, codes, refused);
}

// Gives the document codes behind a check box name: "ChReceipt" gives 15 and 67. An unknown name
// gives an empty list, which ImpVouchers answers with 0 copied.
QStringList VoucherCodes(const QString& box)
{
    static const QHash<QString, QStringList> codes = {
        {QStringLiteral("ChCashDep"), {QStringLiteral("62")}},
        {QStringLiteral("ChCashWi"), {QStringLiteral("63")}},
        {QStringLiteral("ChReceipt"), {QStringLiteral("15"), QStringLiteral("67")}},
        {QStringLiteral("ChPayment"), {QStringLiteral("16"), QStringLiteral("68")}},
        {QStringLiteral("ChJV"), {QStringLiteral("64"), QStringLiteral("69")}},
        {QStringLiteral("ChDr"), {QStringLiteral("65"), QStringLiteral("70")}},
        {QStringLiteral("ChCr"), {QStringLiteral("66"), QStringLiteral("71")}},
    };
    return codes.value(box);
}

}  // namespace merge
