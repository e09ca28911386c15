/*
 * Saves, reads back and deletes production receipts and issues, direct or by bill of materials, in
 * the year file. SavePdnDoc first checks figures and reads bills without a lock, then opens one
 * transaction in which it compares the version, settles the number, reads the settings again and
 * writes the document, a receipt's shop floor consumption and its automatic issue. Stock and month
 * limits are tested after the writing, on the rows as they then stand, so a return before the
 * commit has to undo everything. ReadPdnIds finds the rows a document owns through the register
 * and the System ties, for the next save and for DeletePdnDoc.
 */
#include "records/PdnDoc.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/QtyDecimals.h"
#include "platform/db/FigureSum.h"
#include "engine/Stock.h"
#include "engine/WTRate.h"
#include "records/NoteDoc.h"
#include "records/NoteStore.h"
#include "records/PaperCheck.h"

#include <QMap>

#include <cmath>

namespace pdn {

namespace {

using docs::Row;

db::ConnPtr year() { return RequireConn(G.cnYear); }
db::ConnPtr masters() { return RequireConn(G.cnMst); }

// Gives 0 when no row is found, so callers can use the answer both as an id and as a yes or no.
qint64 readId(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    auto rs = cn->query(sql, params);
    return rs.next() ? rs.lng(rs.columnName(0)) : 0;
}

// The register row of a document for an engine and the posting it names.
std::pair<qint64, qint64> registerOf(qint64 spId, int engine)
{
    // ReadPdnIds also comes here with the id of an automatic issue that may not exist, so an id of
    // 0 has to answer with no rows instead of a query.
    if (spId <= 0)
        return {0, 0};
    auto rs = year()->query(QStringLiteral("select MdlDefMId, EngnFrTrnId from MdlsDefM where MdlId = 19 and EngnId = ? "
                                           "and MdlFrTrnId = ? order by MdlDefMId limit 1"),
                            {engine, spId});
    if (!rs.next())
        return {0, 0};
    return {rs.lng(QStringLiteral("MdlDefMId")), rs.lng(QStringLiteral("EngnFrTrnId"))};
}

}  // namespace

namespace {

// The largest number plus one of the prefix in the kind (trimmed, any case).
double nextNumber(int docId, const QString& prefix)
{
    // max() over no rows still returns one row, holding null, so an unused prefix starts at 1.
    // Gaps are not filled: with 4 and 7 taken the next number is 8.
    auto rs = year()->query(QStringLiteral("select max(DocNo) as M from SP where NewId = ? and OldId = ? and DocId = ? "
                                           "and upper(trim(DocPref)) = upper(trim(?))"),
                            {G.intNewId, G.intOldId, docId, prefix});
    return (rs.next() && !rs.isNull(QStringLiteral("M")) ? rs.num(QStringLiteral("M")) : 0) + 1;
}

}  // namespace

QString DocNumberText(double no)
{
    return QString::number(qint64(std::llround(no)));
}

PdnIds ReadPdnIds(qint64 spId, int docId)
{
    PdnIds ids;
    ids.spId = spId;
    // The same document can have one register row per engine, so the store posting and the shop
    // floor posting are looked up separately.
    std::tie(ids.mdlStore, ids.sf1Id) = registerOf(spId, docs::DocWriter::kEngineStore);
    std::tie(ids.mdlFloor, ids.psf1Id) = registerOf(spId, docs::DocWriter::kEngineFloor);
    // A receipt is the source of its tie and its automatic issue is the destination, with the kind
    // just below its own (182 to 181). The issue's postings can be looked up only once autoSpId is
    // known, hence the order here.
    if (IsReceiptKind(docId)) {
        auto rs = year()->query(QStringLiteral("select SystemId, DstId from System where ScrType = '1' and ScrId = ? and "
                                               "ScrDocId = ? and DstType = '1' and DstDocId = ? order by SystemId limit 1"),
                                {spId, docId, docId - 1});
        if (rs.next()) {
            ids.systemId = rs.lng(QStringLiteral("SystemId"));
            ids.autoSpId = rs.lng(QStringLiteral("DstId"));
        }
        std::tie(ids.autoMdlStore, ids.autoSf1Id) = registerOf(ids.autoSpId, docs::DocWriter::kEngineStore);
        std::tie(ids.autoMdlFloor, ids.autoPsf1Id) = registerOf(ids.autoSpId, docs::DocWriter::kEngineFloor);
    } else if (docId == kBomIssue) {
        // The tie that makes this issue the automatic issue of a receipt.
        ids.systemId = readId(year(),
                              QStringLiteral("select SystemId from System where ScrType = '1' and DstId = ? and "
                                             "ScrDocId = ? and DstType = '1' and DstDocId = ? order by SystemId limit 1"),
                              {spId, kBomReceipt, kBomIssue});
    }
    return ids;
}

// Expands a bill level by level into one flat list in which a product made from its own bill
// appears as well as that bill's inputs. On a cycle the lines come back empty and cycleProduct
// names the product, so callers must test cycleProduct before using the lines.
Explosion ExplodeBom(qint64 bom1Id, double batchSize)
{
    Explosion out;
    // Bills and names are read once per product.
    QHash<qint64, std::optional<Bill>> billOf;
    QHash<qint64, QString> nameOf;
    auto name = [&nameOf](qint64 prd) {
        auto it = nameOf.constFind(prd);
        if (it == nameOf.constEnd()) {
            auto rs = masters()->query(QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prd});
            it = nameOf.insert(prd, rs.next() ? rs.str(QStringLiteral("PrdName")) : QString());
        }
        return it.value();
    };
    // One product still to be expanded. Entries and out.lines are appended together, so index i
    // means the same product in both; the level lookup below depends on that.
    struct Entry {
        qint64 prdId;
        double whole;
        int parent;  // index of the entry it came from; -1 the chosen bill
    };
    QList<Entry> entries;
    const qint64 root = readId(masters(), QStringLiteral("select OPPrdId from BOM1 where BOM1Id = ?"), {bom1Id});
    std::optional<Bill> first = ReadBill(bom1Id);
    // The pass at -1 handles the chosen bill, and each later pass handles an entry that an earlier
    // one appended. The list grows while it is walked, so its size must be read again on each
    // turn, and entries may be reached by index only, since an append can move them.
    for (int i = -1; i < int(entries.size()); ++i) {
        const Bill* bill = nullptr;
        qint64 output = root;
        if (i < 0) {
            bill = first ? &*first : nullptr;
        } else {
            output = entries.at(i).prdId;
            auto it = billOf.find(output);
            if (it == billOf.end()) {
                // The newest bill by date is taken, the higher id deciding between equal dates,
                // and a bill without inputs is passed over. Finding no bill is remembered too, so
                // a bought product used in many places is asked about once.
                const qint64 id = readId(masters(),
                                         QStringLiteral("select BOM1Id from BOM1 where NewId = ? and LocId = ? and OPPrdId = ? "
                                                        "and exists (select 1 from BOM2 where BOM2.BOM1Id = BOM1.BOM1Id) "
                                                        "order by DocDate desc, BOM1Id desc limit 1"),
                                         {G.intNewId, G.intLocId, output});
                it = billOf.insert(output, id > 0 ? ReadBill(id) : std::nullopt);
            }
            // The pointer reaches into billOf and is good only until the next insert there, which
            // cannot come before the next pass of the loop.
            bill = it.value() ? &*it.value() : nullptr;
        }
        if (!bill)
            continue;
        const QString remark = (QStringLiteral("BOM: ") + bill->prefix + DocNumberText(bill->docNo) +
                                QStringLiteral(",") + name(output) + QStringLiteral("(") +
                                QString::number(bill->opQty, 'g', 15) + QStringLiteral(")"))
                                   .left(50);
        const double times = i < 0 ? batchSize : entries.at(i).whole;
        for (const Bill::Input& in : bill->inputs) {
            // A product that is its own ancestor on this branch would expand without end.
            bool cycle = in.prdId == root;
            // Only the branch from this entry up to the root is searched, so the same product may
            // appear on two different branches without counting as a cycle.
            for (int a = i; !cycle && a >= 0; a = entries.at(a).parent)
                cycle = entries.at(a).prdId == in.prdId;
            if (cycle) {
                out.lines.clear();
                out.cycleProduct = name(in.prdId);
                return out;
            }
            // The line keeps the exact quantity while the next level multiplies by the whole
            // number. With a batch size of 5 and an input of 0.5 the line says 2.5 and the entry
            // holds 2, because nearbyint under the default rounding mode takes a half to the even
            // number.
            const double qty = times * in.qty;
            const int level = i < 0 ? 1 : out.lines.at(i).level + 1;
            entries.append({in.prdId, std::nearbyint(qty), i});
            out.lines.append({in.prdId, in.unitId, qty, in.rate, remark, level});
        }
    }
    return out;
}

QList<RateMove> SavedRateMoves(qint64 spId)
{
    return StoredRateMoves(year(), spId, true);
}

QString AutoIssueSetting()
{
    return notes::SettingText(G.cnSet, QStringLiteral("select Set1 from SysSet where NewId = ?"), {G.intNewId}).left(1);
}

QString MonthIssueControl()
{
    // The control is the 19th character of the setting. A shorter text gives an empty string,
    // which matches neither "1" nor "3" in SavePdnDoc, so the month is then not checked.
    return notes::SettingText(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId}).mid(18, 1);
}

// Returns the month's total when it is above the product's limit, else no value. The document
// exceptSpId is left out of the stored sum and its quantity comes in as qty instead, so a document
// already written is not counted twice.
std::optional<double> MonthBeyondLimit(const db::ConnPtr& cn, qint64 prdId, const QDate& date, qint64 exceptSpId,
                                       double qty)
{
    // The calendar month of the date, year and month: a year that starts
    // mid-month holds the same month number twice, a year apart.
    const QDate first(date.year(), date.month(), 1);
    // The upper bound is the first day of the next month, excluded: for 15 March the range runs
    // from 1 March up to but not including 1 April, whatever the length of the month.
    auto rs = cn->query(QStringLiteral("select figsum(SPDet.Qty) from SP join SPDet on SPDet.SPId = SP.SPId where SP.DocId = ? "
                                       "and SPDet.PrdId = ? and SP.DocDate >= ? and SP.DocDate < ? and SP.NewId = ? and "
                                       "SP.OldId = ? and SP.SPId <> ?"),
                        {kIssue, prdId, first, first.addMonths(1), G.intNewId, G.intOldId, exceptSpId});
    const double total = db::FigureTotal({rs.next() && !rs.isNull(rs.columnName(0)) ? rs.value(0).toDouble() : 0, qty});
    auto lim = masters()->query(QStringLiteral("select PrdMinLevel from PrdMst where PrdId = ?"), {prdId});
    // A product without a limit has the limit 0.
    const double limit = lim.next() && !lim.isNull(lim.columnName(0)) ? lim.value(0).toDouble() : 0;
    // The small allowance keeps rounding noise in the sum from counting as an excess: a total of
    // 10.0000000001 against a limit of 10 still passes.
    if (total > limit + 1e-9)
        return total;
    return std::nullopt;
}

QString BeyondMonthLimitText()
{
    return QStringLiteral("The quantity you are issueing is more than the minimum qty.");
}

QString BeyondMonthLimitQuestion()
{
    return BeyondMonthLimitText() + QStringLiteral(" Do you want to proceed?");
}

QString BeyondBalanceText(double balance)
{
    return QStringLiteral("The quantity you are issueing is more than balance Quantity ") + QtyText(balance, 2);
}

// The outcome must be read before the ids: a refusal for stock or for the month comes after the
// writing, so res then already carries ids of rows that are rolled back. Database errors other
// than an unanswered commit reach the caller as exceptions.
SaveResult SavePdnDoc(const PdnDoc& doc)
{
    SaveResult res;
    const bool receipt = IsReceiptKind(doc.docId);
    const bool byBill = IsBomKind(doc.docId);
    const int autoKind = doc.docId - 1;  // 180 -> 179, 182 -> 181
    const BomHead& bh = doc.bom;
    // A receipt by bill is one line: the bill's output product.
    QList<PdnLine> lines = doc.lines;
    if (doc.docId == kBomReceipt)
        lines = {PdnLine{1, bh.prdId, bh.unitId, bh.qty, bh.qtyRej, bh.qty, bh.rate, QStringLiteral("1"), 0}};
    // A receipt's rate keeps the two decimals its window shows, so that its
    // amount is the quantity times the rate stored.
    if (doc.docId == kReceipt)
        for (PdnLine& l : lines)
            l.rate = RoundDec(l.rate, 2);

    // The lambda hands back a copy of res, so the line, product, balance or month total that goes
    // with a refusal must be set before it is called.
    auto refuse = [&res](SaveResult::Outcome outcome, const QString& text, const QString& title) {
        res.outcome = outcome;
        res.refusal = text;
        res.title = title;
        return res;
    };
    const QString kVM = QStringLiteral("Validation Message");

    // What the printed document has room for: its lines' quantities (and
    // quantities per batch), rates and amounts, and their totals.
    {
        QList<docs::PaperLine> paperLines;
        // An issue passes 0 as its rejected quantity so that its lines have the same two totalled
        // columns as a receipt's. The quantity per batch is checked line by line but not totalled.
        for (const PdnLine& l : lines)
            paperLines << docs::PaperLine{l.prdId, {l.qty, receipt ? l.qtyRej : 0.0}, {l.perBill}, l.rate, {l.qty}};
        if (auto bad = docs::PaperRefusalOf(paperLines)) {
            res.line = bad->line;
            return refuse(SaveResult::Outcome::Refused, bad->text, QStringLiteral("Validation message"));
        }
    }

    // Reads that can refuse, before the transaction: the party's group and
    // the bills (a bill without an output quantity cannot scale its inputs,
    // a bill that contains itself cannot be exploded).
    const qint64 partyGroup = doc.partyId > 0
        ? readId(masters(), QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {doc.partyId})
        : 0;
    // Two choices of bill for the same produced product: consumed comes from NewestBill and drives
    // the shop floor consumption, while issued comes from NewestBillOnOrBefore with the document's
    // date and drives the automatic issue. A back-dated receipt can therefore use a different bill
    // in each.
    QMap<qint64, std::optional<Bill>> consumed, issued;
    Explosion explosion;
    if (receipt) {
        for (const PdnLine& l : lines)
            if (!consumed.contains(l.prdId))
                consumed.insert(l.prdId, NewestBill(l.prdId));
        // The output quantity is the divisor when the inputs are scaled further down, so zero must
        // be stopped here. A product without a bill passes and simply consumes nothing.
        for (const auto& b : consumed)
            if (b && !(b->opQty > 0))
                return refuse(SaveResult::Outcome::Refused, docs::NoOutputQuantityText(*b), kVM);
    }
    // The automatic issue's bills: read here when the setting asks for it
    // now, or under the lock when it came to ask for it meanwhile; its
    // refusal, when any, applies only when the issue is written.
    bool autoPrepared = false;
    QString autoRefusal;
    auto prepareAutoIssue = [&] {
        autoPrepared = true;
        if (byBill) {
            explosion = ExplodeBom(bh.bom1Id, bh.batchSize);
            if (!explosion.cycleProduct.isEmpty())
                autoRefusal = QStringLiteral("The product '%1' is an input of its own bill of materials. "
                                             "Please correct the bills before saving.")
                                  .arg(explosion.cycleProduct);
            return;
        }
        for (const PdnLine& l : lines)
            if (!issued.contains(l.prdId))
                issued.insert(l.prdId, NewestBillOnOrBefore(l.prdId, doc.date));
        for (const auto& b : issued)
            if (b && !(b->opQty > 0) && autoRefusal.isEmpty())
                autoRefusal = docs::NoOutputQuantityText(*b);
    };
    if (receipt && AutoIssueSetting() == QLatin1String("2"))
        prepareAutoIssue();

    const db::ConnPtr cn = year();
    db::Transaction tr(cn);
    docs::DocWriter w(cn);

    // ---- what another workstation can change, under the write lock
    qint64 version = 0;
    if (doc.spId > 0) {
        // A row stored without a version counts as version 0, the same as a document shown with
        // none. The number is taken from the row as well, so an edit cannot renumber a document.
        auto rs = cn->query(QStringLiteral("select coalesce(Ver, 0), DocNo from SP where SPId = ?"), {doc.spId});
        if (!rs.next()) {
            res.outcome = SaveResult::Outcome::Deleted;
            return res;  // rolled back by the transaction's end
        }
        version = rs.value(0).toLongLong();
        res.docNo = rs.value(1).toDouble();
        if (version != doc.version)
            return refuse(SaveResult::Outcome::Stale, docs::ChangedSinceShownText(), QStringLiteral("Informative message"));
    } else {
        res.docNo = doc.docNo;
        // A new document whose number was taken meanwhile is not refused but moved to the end of
        // its series: asked for 12 with 15 the highest, it becomes 16. The caller has to show
        // res.docNo, not the number it sent.
        if (readId(cn, QStringLiteral("select SPId from SP where NewId = ? and OldId = ? and DocId = ? and "
                                      "upper(trim(DocPref)) = upper(trim(?)) and DocNo = ? limit 1"),
                   {G.intNewId, G.intOldId, doc.docId, doc.prefix, doc.docNo}))
            res.docNo = nextNumber(doc.docId, doc.prefix);
    }
    // The company's settings as they stand now decide what is written.
    bool autoIssue = false;
    // Stays empty for a receipt, which turns off both stock modes further down.
    QString control;
    if (receipt) {
        res.autoIssueSetting = AutoIssueSetting();
        autoIssue = *res.autoIssueSetting == QLatin1String("2");
        // The setting may have been switched on since the first read, and then the bills are read
        // now. Switched off meanwhile, the prepared bills and any refusal found in them are
        // ignored.
        if (autoIssue && !autoPrepared)
            prepareAutoIssue();
        if (autoIssue && !autoRefusal.isEmpty())
            return refuse(SaveResult::Outcome::Refused, autoRefusal, kVM);
    } else {
        // Both issues, direct and by bill, are held to the stock; the month's
        // ceiling is the direct issue's alone. (A receipt's automatic issue
        // is written with the receipt, unchecked.)
        res.stockControl = control = notes::StockControlMode();
        if (doc.docId == kIssue)
            res.monthControl = MonthIssueControl();
    }
    // The lines as stored before, for the daily rates.
    const QList<RateMove> before = doc.dailyRates ? StoredRateMoves(cn, doc.spId, true) : QList<RateMove>{};

    docs::Document d;
    d.spId = doc.spId;
    // A receipt's shop floor rows are its inputs, not its own lines, so the writer is told not to
    // post them and they are built from the bills further down.
    d.floorPosting = !receipt;
    d.sp = docs::PdnHeaderRow(doc.date, doc.docId, doc.partyId, partyGroup, doc.narration);
    d.sp.insert(QStringLiteral("Ver"), version + 1);
    if (byBill) {
        // The head of a document by bill is kept in general SP columns: the output product in
        // Act2Id, the batch size in TOTVal, the quantity in AmtRct and the chosen bill in File1Id.
        // The automatic issue copies the same five columns, so a change here must be made there
        // too.
        d.sp.insert(QStringLiteral("Act2Id"), bh.prdId);
        d.sp.insert(QStringLiteral("TOTRate"), bh.rate);
        d.sp.insert(QStringLiteral("TOTVal"), bh.batchSize);
        d.sp.insert(QStringLiteral("AmtRct"), bh.qty);
        d.sp.insert(QStringLiteral("File1Id"), bh.bom1Id);
    }
    if (doc.spId == 0) {
        d.sp.insert(QStringLiteral("DocPref"), doc.prefix);
        d.sp.insert(QStringLiteral("DocNo"), res.docNo);
    }
    const QString batch20 = bh.batchNo.left(20);
    for (const PdnLine& l : lines) {
        docs::DocLine line;
        // An issue's accepted quantity is the quantity issued.
        const double ok = receipt ? l.qtyOk : l.qty;
        line.det = docs::PdnLineRow(l.srNo, l.prdId, l.qty, l.unitId, l.rate, l.remark, receipt ? l.qtyRej : 0, ok);
        // The store receives the accepted quantity only: a receipt line of 10 with 8 accepted
        // posts 8, while the document's own line keeps the 10.
        line.post = {{"Qty", ok}, {"SF2Ext", ""}};
        line.floor = {{"PSF2Ext", ""}};
        if (byBill) {
            // Qty1 to Qty3 are set again here for documents by bill: each line repeats the head's
            // produced and rejected quantities, and Qty4 holds the quantity per batch.
            line.det.insert(QStringLiteral("Qty1"), bh.qtyPrd);
            line.det.insert(QStringLiteral("Qty2"), bh.qtyRej);
            line.det.insert(QStringLiteral("Qty3"), 0);
            line.det.insert(QStringLiteral("Qty4"), l.perBill);
            line.det.insert(QStringLiteral("DRemark"), l.remark);
            line.det.insert(QStringLiteral("SPDetExt"), doc.docId == kBomReceipt ? (bh.batchNo + QStringLiteral(" ")).left(20)
                                                                                 : bh.batchNo);
        }
        if (doc.docId == kBomReceipt) {
            // This replaces the whole posting row set above, so a column added to the general one
            // has to be repeated here.
            line.post = {{"Qty", bh.qty}, {"SF2Ext", batch20}, {"BatchSize", bh.batchSize}};
        }
        d.lines.append(line);
    }
    d.fields = doc.fields;
    d.sf1 = {{"SF1Ext", ""}, {"SManId", 0}, {"GdnId", 0}, {"LinkId", 0}, {"CostId", 0}};
    d.psf1 = {{"PSF1Ext", ""}, {"SManId", 0}, {"GdnId", 0}, {"LinkId", 0}, {"CostId", 0}};
    if (byBill) {
        d.sf1.insert(QStringLiteral("PartyId"), 0);
        d.psf1.insert(QStringLiteral("PartyId"), 0);
    }
    w.write(d);
    res.spId = d.spId;

    if (receipt) {
        // The consumption of the inputs on the shop floor, by the newest bill
        // of each produced line: one PSF1 head while anything is consumed.
        QList<Row> floorLines;
        // Each input is scaled by the line's whole quantity, not the accepted one: a line of 20 on
        // a bill that makes 10 from 3 consumes 20 * 3 / 10 = 6.
        for (const PdnLine& l : lines) {
            const auto& bill = consumed.value(l.prdId);
            if (!bill)
                continue;
            for (const Bill::Input& in : bill->inputs)
                floorLines.append({{"SrNo", l.srNo}, {"PrdId", in.prdId}, {"Qty", l.qty * in.qty / bill->opQty},
                                   {"UnitId", in.unitId}, {"Rate", in.rate}, {"PSF2Ext", byBill ? batch20 : QString()}});
        }
        // On a re-save this finds the earlier posting. Its lines are deleted and written afresh,
        // while its head and register row are kept and updated, so their ids stay the same.
        auto [floorReg, psf1] = registerOf(d.spId, docs::DocWriter::kEngineFloor);
        if (psf1 > 0)
            cn->exec(QStringLiteral("delete from PSF2 where PSF1Id = ?"), {psf1});
        // Nothing is consumed any more, for instance after the bills were removed: the head and
        // its register row go as well, so no posting without lines is left behind.
        if (floorLines.isEmpty()) {
            if (psf1 > 0)
                cn->exec(QStringLiteral("delete from PSF1 where PSF1Id = ?"), {psf1});
            if (floorReg > 0)
                cn->exec(QStringLiteral("delete from MdlsDefM where MdlDefMId = ?"), {floorReg});
        } else {
            Row head{{"NewId", G.intNewId}, {"OldId", G.intOldId}, {"LocId", G.intLocId}, {"SManId", 0}, {"GdnId", 0},
                     {"DocId", doc.docId}, {"DocDate", doc.date}, {"PartyId", byBill ? 0 : doc.partyId}, {"SttsId", "1"},
                     {"LinkId", 0}, {"UserId", G.intUserId}, {"CostId", 0}, {"PSF1Ext", ""}};
            // The register may name a head that is gone. A new head is then added, and the
            // register row is pointed at it below.
            const bool exists = psf1 > 0 && readId(cn, QStringLiteral("select PSF1Id from PSF1 where PSF1Id = ?"), {psf1});
            if (exists) {
                w.updateRow(QStringLiteral("PSF1"), QStringLiteral("PSF1Id"), psf1, head);
            } else {
                // An edited document carries no prefix in d.sp, so the one from the caller is
                // used. An existing head keeps its stored prefix and number, since the update does
                // not name them.
                head.insert(QStringLiteral("DocPrefix"), d.sp.value(QStringLiteral("DocPref"), doc.prefix));
                head.insert(QStringLiteral("DocNo"), res.docNo);
                psf1 = w.addRow(QStringLiteral("PSF1"), QStringLiteral("PSF1Id"), head);
            }
            for (Row r : floorLines) {
                r.insert(QStringLiteral("PSF1Id"), psf1);
                w.addRow(QStringLiteral("PSF2"), QStringLiteral("PSF2Id"), r);
            }
            // MdlFrTrnId holds the document and EngnFrTrnId the posting, the two columns
            // registerOf searches and reads. Without this row the next save could not find the
            // consumption and would add a second one.
            Row reg{{"MdlId", docs::DocWriter::kModuleId}, {"MdlEntType", "1"}, {"MdlFrDate", doc.date},
                    {"MdlToDate", doc.date}, {"MdlFrTrnId", d.spId}, {"MdlToTrnId", d.spId},
                    {"EngnId", docs::DocWriter::kEngineFloor}, {"EngnDat", G.strEngnDat}, {"EngnEntType", "1"},
                    {"EngnFrTrnId", psf1}, {"EngnToTrnId", psf1}};
            if (floorReg > 0)
                w.updateRow(QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId"), floorReg, reg);
            else
                w.addRow(QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId"), reg);
        }

        if (autoIssue) {
            // The automatic issue of the inputs: prefix "Auto" in its own
            // series of the issue kind, rewritten in place on a re-save.
            const PdnIds ids = ReadPdnIds(d.spId, doc.docId);
            docs::Document a;
            a.floorPosting = true;
            if (byBill) {
                a.sp = docs::PdnHeaderRow(doc.date, autoKind, doc.partyId, partyGroup,
                                 QStringLiteral("This is automatic generated entry by 'Receipt from production-BOM' No. ") +
                                     doc.prefix + DocNumberText(res.docNo));
                for (const char* c : {"Act2Id", "TOTRate", "TOTVal", "AmtRct", "File1Id"})
                    a.sp.insert(QLatin1String(c), d.sp.value(QLatin1String(c)));
            } else {
                a.sp = docs::PdnHeaderRow(doc.date, autoKind, 0, 0, doc.narration);
            }
            auto autoRow = cn->query(QStringLiteral("select coalesce(Ver, 0) from SP where SPId = ?"), {ids.autoSpId});
            // A tie can point to an issue that no longer exists. The issue is then written as a
            // new one with the next "Auto" number, and the tie is moved to it further down.
            if (ids.autoSpId > 0 && autoRow.next()) {
                // Rewritten in place: a window that shows it sees a new version.
                a.spId = ids.autoSpId;
                a.sp.insert(QStringLiteral("Ver"), autoRow.value(0).toLongLong() + 1);
            } else {
                a.sp.insert(QStringLiteral("DocPref"), QStringLiteral("Auto"));
                a.sp.insert(QStringLiteral("DocNo"), nextNumber(autoKind, QStringLiteral("Auto")));
            }
            if (byBill) {
                // Every level of the explosion is issued, the intermediate products along with
                // their inputs, all under line number 1.
                for (const ExplodedLine& e : explosion.lines) {
                    docs::DocLine line;
                    line.det = docs::PdnLineRow(1, e.prdId, e.qty, e.unitId, e.rate, QStringLiteral("1"), 0, 0);
                    line.det.insert(QStringLiteral("DRemark"), e.remark);
                    line.det.insert(QStringLiteral("SPDetExt"), (bh.batchNo + QStringLiteral(" ")).left(20));
                    line.post = {{"SF2Ext", batch20}};
                    line.floor = {{"PSF2Ext", batch20}};
                    a.lines.append(line);
                }
            } else {
                for (const PdnLine& l : lines) {
                    const auto& bill = issued.value(l.prdId);
                    if (!bill)
                        continue;
                    for (const Bill::Input& in : bill->inputs) {
                        docs::DocLine line;
                        // Scaled in the same proportion as the shop floor consumption, but from
                        // the bill valid at the document's date.
                        line.det = docs::PdnLineRow(l.srNo, in.prdId, l.qty * in.qty / bill->opQty, in.unitId, in.rate, l.remark, 0, 0);
                        line.post = {{"SF2Ext", ""}};
                        line.floor = {{"PSF2Ext", ""}};
                        a.lines.append(line);
                    }
                }
            }
            a.sf1 = d.sf1;
            a.psf1 = d.psf1;
            a.sf1.insert(QStringLiteral("PartyId"), 0);
            a.psf1.insert(QStringLiteral("PartyId"), 0);
            w.write(a);
            res.autoSpId = a.spId;
            // An existing tie is updated in place, so a receipt keeps a single tie however often
            // it is saved. ReadPdnIds relies on it to find the automatic issue next time.
            if (ids.systemId > 0)
                w.updateRow(QStringLiteral("System"), QStringLiteral("SystemId"), ids.systemId,
                            {{"ScrType", "1"}, {"ScrId", d.spId}, {"ScrDocId", doc.docId}, {"DstType", "1"},
                             {"DstId", a.spId}, {"DstDocId", autoKind}, {"SysExt", " "}});
            else
                w.writeTie(d.spId, doc.docId, a.spId, autoKind);
        }
    }

    // ---- the stock, as this issue leaves it
    const bool refusing = control == QLatin1String("1"), asking = control == QLatin1String("2");
    if (refusing || asking) {
        QHash<qint64, db::FigureSum> total;  // what the issue takes, per product
        for (const PdnLine& l : lines)
            total[l.prdId].add(l.qty);
        // Read on the transaction's own connection, so the closing stock already has this issue
        // taken off, and on an edit the former quantities no longer count.
        const QHash<qint64, double> left = ClosingStocksOrThrow(doc.date, total.keys(), cn);
        for (int i = 0; i < lines.size(); ++i) {
            const qint64 prd = lines.at(i).prdId;
            if (!total.contains(prd))
                continue;
            // Taking the product out of the map tests it once, with the sum of all its lines, and
            // the refusal points at its first line.
            const double q = total.take(prd).value();
            // The balance at the date without this document, as the postings
            // hold it, never rounded: 2.559 is more than a stock of 2.555.
            const double bal = db::FigureTotal({left.value(prd), q});
            if (!QtyAbove(q, bal))
                continue;
            // The operator's consent holds as long as the balance has not fallen below the one
            // accepted: agreed at 10, the save passes at 10 or 11 but asks again at 8.
            if (asking && doc.acceptedStock.contains(prd) && !QtyAbove(doc.acceptedStock.value(prd), bal))
                continue;
            res.line = i;
            res.prdId = prd;
            res.balance = bal;
            return refuse(asking ? SaveResult::Outcome::AskStock : SaveResult::Outcome::Stock, BeyondBalanceText(bal),
                          QStringLiteral("Stock control message"));
        }
    }
    // ---- the month's issues of each product: the others' and this issue's
    // lines (already written under d.spId) counted once
    const QString month = res.monthControl.value_or(QString());
    // "1" asks the operator and "3" refuses outright; with another value the month's total is not
    // looked at.
    if (month == QLatin1String("1") || month == QLatin1String("3")) {
        const bool askingMonth = month == QLatin1String("1");
        QHash<qint64, db::FigureSum> total;
        for (const PdnLine& l : lines)
            total[l.prdId].add(l.qty);
        for (int i = 0; i < lines.size(); ++i) {
            const qint64 prd = lines.at(i).prdId;
            if (!total.contains(prd))
                continue;
            const std::optional<double> beyond = MonthBeyondLimit(cn, prd, doc.date, d.spId, total.take(prd).value());
            if (!beyond)
                continue;
            // Consent covers totals up to the one accepted: agreed at 120, a total of 125 caused
            // by another workstation's issue is asked about again.
            if (askingMonth && doc.acceptedMonth.contains(prd) && *beyond <= doc.acceptedMonth.value(prd) + 1e-9)
                continue;
            res.line = i;
            res.prdId = prd;
            res.monthTotal = *beyond;
            if (askingMonth)
                return refuse(SaveResult::Outcome::AskMonth, BeyondMonthLimitQuestion(),
                              QStringLiteral("Confirmation question"));
            return refuse(SaveResult::Outcome::Month, BeyondMonthLimitText(), QStringLiteral("Quantity control message"));
        }
    }
    if (doc.dailyRates) {
        QList<RateMove> after;
        // The quantities must be those posted to the store, so a receipt counts what was accepted,
        // as its posting row does.
        for (const PdnLine& l : lines)
            after.append({doc.date, l.prdId, receipt ? l.qtyOk : l.qty});
        UpdateDailyRates(cn, doc.docId == kReceipt, before, after);
    }
    // Matches the Ver written into the header above. It is set before the commit so that an
    // unanswered one still reports the version the document would have.
    res.version = version + 1;
    try {
        tr.commit();
    } catch (const db::DbError& e) {
        // Sent, its answer never came: the ids above are the document's
        // should it have been kept, and the caller finds out whether it was.
        if (e.number() != db::DbError::kNoAnswerAtCommit)
            throw;
        res.unanswered = e;
    }
    return res;
}

DeleteOutcome DeletePdnDoc(qint64 spId, int docId, qint64 version, bool dailyRates)
{
    const db::ConnPtr cn = year();
    // The link definitions are read before the transaction opens; whether a later document took
    // from this one is read inside it, where the answer can no longer change before the delete.
    const bool guarded = notes::LinkForbids(docId, true);
    db::Transaction tr(cn);
    // The document as it was shown, or nothing is deleted.
    const std::optional<qint64> now = notes::CurrentVersion(spId);
    if (!now)
        return DeleteOutcome::Gone;
    if (*now != version)
        return DeleteOutcome::Stale;
    if (guarded && notes::TakenByLater(spId))
        return DeleteOutcome::Forbidden;
    // Its rows and its automatic issue as they stand under the lock.
    const PdnIds ids = ReadPdnIds(spId, docId);
    // Read before the rows are erased, since the quantities to take out of the daily rates come
    // from them.
    const QList<RateMove> before = dailyRates ? StoredRateMoves(cn, spId, true) : QList<RateMove>{};
    docs::DocWriter w(cn);
    w.erase(ids.spId);
    w.erase(ids.autoSpId);
    // For an issue by bill this is the tie to its receipt. The receipt stays, and its next save
    // with the automatic issue switched on finds no tie and writes a new issue.
    if (ids.systemId > 0)
        cn->exec(QStringLiteral("delete from System where SystemId = ?"), {ids.systemId});
    // An empty list of new moves takes the document's former quantities out and puts nothing back.
    if (dailyRates)
        UpdateDailyRates(cn, docId == kReceipt, before, {});
    tr.commit();
    return DeleteOutcome::Deleted;
}

// Opens its own transaction, so the rates are committed apart from any document; SavePdnDoc and
// DeletePdnDoc move theirs inside the document's transaction instead.
void UpdatePdnRates(int docId, const QList<RateMove>& before, const QList<RateMove>& after)
{
    const db::ConnPtr cn = year();
    db::Transaction tr(cn);
    UpdateDailyRates(cn, docId == kReceipt, before, after);
    tr.commit();
}

// An early answer for the caller, read without a lock. It can be out of date by the time of the
// delete, so DeletePdnDoc asks the same again inside its transaction.
bool DeleteForbiddenByLink(qint64 spId, int docId)
{
    return notes::LinkForbids(docId, true) && notes::TakenByLater(spId);
}

}  // namespace pdn
