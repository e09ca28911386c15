#include "records/AutoProduction.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/QtyDecimals.h"
#include "platform/db/FigureSum.h"
#include "records/NoteDoc.h"
#include "records/NoteKinds.h"
#include "records/PaperCheck.h"
#include "records/PdnRecords.h"
#include "engine/Stock.h"
#include "engine/StockSum.h"
#include "platform/ui/MsgBox.h"

#include <QHash>

namespace notes {

namespace {

const QString kAutoPrefix = QStringLiteral("Auto");

// The System row that ties an automatic document of a kind to the dispatch.
struct Tie {
    qint64 systemId = 0;
    qint64 spId = 0;  // the automatic document
};
QList<Tie> tiesOf(const db::ConnPtr& cn, qint64 saleSpId, int saleKind, int dstKind)
{
    QList<Tie> out;
    if (saleSpId <= 0)
        return out;
    for (auto rs = cn->query(QStringLiteral("select SystemId, DstId from System where ScrType = '1' and ScrId = ? and "
                                            "ScrDocId = ? and DstType = '1' and DstDocId = ? order by SystemId"),
                             {saleSpId, saleKind, dstKind});
         rs.next();)
        out.append({rs.lng(QStringLiteral("SystemId")), rs.lng(QStringLiteral("DstId"))});
    return out;
}
Tie tieOf(const db::ConnPtr& cn, qint64 saleSpId, int saleKind, int dstKind)
{
    const QList<Tie> ties = tiesOf(cn, saleSpId, saleKind, dstKind);
    return ties.isEmpty() ? Tie{} : ties.first();
}

// The register row of a document's posting (store or shop floor) and the
// posting header that it names.
std::pair<qint64, qint64> registerOf(const db::ConnPtr& cn, qint64 spId, int engine)
{
    if (spId <= 0)
        return {0, 0};
    auto rs = cn->query(QStringLiteral("select MdlDefMId, EngnFrTrnId from MdlsDefM where MdlId = ? and EngnId = ? and "
                                       "MdlFrTrnId = ? order by MdlDefMId"),
                        {docs::DocWriter::kModuleId, engine, spId});
    if (!rs.next())
        return {0, 0};
    return {rs.lng(QStringLiteral("MdlDefMId")), rs.lng(QStringLiteral("EngnFrTrnId"))};
}

bool docExists(const db::ConnPtr& cn, qint64 spId)
{
    return cn->query(QStringLiteral("select 1 from SP where SPId = ?"), {spId}).next();
}

// An automatic document with its lines, both postings and their register rows.
void deleteDoc(const db::ConnPtr& cn, qint64 spId)
{
    const auto [storeReg, sf1] = registerOf(cn, spId, docs::DocWriter::kEngineStore);
    const auto [floorReg, psf1] = registerOf(cn, spId, docs::DocWriter::kEngineFloor);
    cn->exec(QStringLiteral("delete from SPDet where SPId = ?"), {spId});
    cn->exec(QStringLiteral("delete from SP where SPId = ?"), {spId});
    stocksum::removePosting(cn, sf1);
    cn->exec(QStringLiteral("delete from SF2 where SF1Id = ?"), {sf1});
    cn->exec(QStringLiteral("delete from SF1 where SF1Id = ?"), {sf1});
    cn->exec(QStringLiteral("delete from PSF2 where PSF1Id = ?"), {psf1});
    cn->exec(QStringLiteral("delete from PSF1 where PSF1Id = ?"), {psf1});
    cn->exec(QStringLiteral("delete from MdlsDefM where MdlDefMId = ?"), {storeReg});
    cn->exec(QStringLiteral("delete from MdlsDefM where MdlDefMId = ?"), {floorReg});
}

void deleteTied(const db::ConnPtr& cn, qint64 saleSpId, int saleKind, int dstKind)
{
    for (const Tie& t : tiesOf(cn, saleSpId, saleKind, dstKind)) {
        deleteDoc(cn, t.spId);
        cn->exec(QStringLiteral("delete from System where SystemId = ?"), {t.systemId});
    }
}

// +1 for a kind that takes from stock, -1 for one that adds, 0 otherwise.
int takes(int kind) { return -StockKinds::BalanceDirection(kind); }

// The closing stock of an input at the dispatch's date as the dispatch's
// transaction will see it when the input's first issue line is written: the
// dispatch's and its old automatic issue's saved postings go back in (the
// save replaces them), the dispatch's new lines go out.
double inputStock(const Sale& s, qint64 oldIssueSf1, qint64 prdId)
{
    const auto& y = RequireConn(G.cnYear);
    const double stock = GetOpClStk(s.date, s.date, prdId, y, QStringLiteral("Cl"), G.intNewId, G.intOldId);
    if (!StockKnown(stock))
        return stock;
    db::FigureSum bal;
    bal.add(stock);
    for (auto rs = y->query(QStringLiteral("select SF1.DocId, figsum(SF2.Qty) as Q from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id "
                                           "where SF1.SF1Id in (?, ?) and SF2.PrdId = ? and SF1.DocDate >= ? and "
                                           "SF1.DocDate < ? group by SF1.DocId"),
                            {s.sf1Id, oldIssueSf1, prdId, G.dtFrDt, s.date.addDays(1)});
         rs.next();)
        bal.add(takes(int(rs.lng(QStringLiteral("DocId")))) * rs.num(QStringLiteral("Q")));
    for (const SaleLine& l : s.lines)
        if (l.prdId == prdId)
            bal.subtract(takes(s.kind) * l.qty);
    return bal.value();
}

// Each issue line against the stock left after the lines before it; "1"
// refuses an issue above the stock, "2" asks. Equal passes.
bool checkInputStock(const AutoPlan& plan, qint64 oldIssueSf1, const QString& stkCtrl)
{
    const QString title = QStringLiteral("Stock control message");
    QHash<qint64, double> left;
    for (const docs::DocLine& line : plan.issueLines) {
        const qint64 prd = qint64(Val(line.det.value(QStringLiteral("PrdId"))));
        const double q = Val(line.det.value(QStringLiteral("Qty")));
        auto it = left.find(prd);
        if (it == left.end()) {
            const double bal = inputStock(plan.sale, oldIssueSf1, prd);
            if (!StockKnown(bal)) {
                ui::MsgBox(QStringLiteral("The stock of this product could not be read, so the quantity can not be checked."),
                           ui::vbInformation, title);
                return false;
            }
            it = left.insert(prd, bal);
        }
        const double stock = it.value();
        it.value() = db::FigureTotal({stock, -q});
        if (!QtyAbove(q, stock))
            continue;
        const QString name = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prd}));
        const QString text = QStringLiteral("The stock of raw material ") + name + QStringLiteral(" is ") +
                             QtyText(stock, 2) + QStringLiteral(" and you are trying to issue quantity is ") +
                             Str(QVariant(q)) + QStringLiteral(".\r");
        if (stkCtrl == QLatin1String("1")) {
            ui::MsgBox(text + QStringLiteral("Can not issue more than stock?"), ui::vbExclamation, title);
            return false;
        }
        if (ui::MsgBox(text + QStringLiteral("Do you want to issue more than stock?"), ui::vbQuestion | ui::vbYesNo, title) !=
            ui::vbYes)
            return false;
    }
    return true;
}

// The automatic issue's lines and totals against what its printed pages
// have room for; a refusal is shown in words, naming the dispatch's row
// whose bill scaled the line.
bool issueFitsPaper(const AutoPlan& plan)
{
    QList<docs::PaperLine> lines;
    for (const docs::DocLine& line : plan.issueLines) {
        const double q = Val(line.det.value(QStringLiteral("Qty")));
        lines << docs::PaperLine{qint64(Val(line.det.value(QStringLiteral("PrdId")))), {q}, {}, Val(line.det.value(QStringLiteral("Rate"))),
                                 {q}};
    }
    const std::optional<docs::PaperRefusal> bad = docs::PaperRefusalOf(lines);
    if (!bad)
        return true;
    QString text = QStringLiteral("The automatic issue to production");
    if (bad->line >= 0) {
        const docs::Row& det = plan.issueLines.at(bad->line).det;
        const QString name =
            Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {det.value(QStringLiteral("PrdId"))}));
        text += QStringLiteral(" of %1 for row %2").arg(name.trimmed()).arg(qint64(Val(det.value(QStringLiteral("SrNo")))));
    }
    ui::MsgBox(text + QStringLiteral(": ") + bad->words, ui::vbInformation, QStringLiteral("Validation message"));
    return false;
}

// Writes (or rewrites in place) the automatic document of a kind and its tie.
void writeAutoDoc(docs::DocWriter& w, const db::ConnPtr& cn, const AutoPlan& plan, qint64 dispatchSpId, int kind,
                  const QList<docs::DocLine>& lines)
{
    const Sale& s = plan.sale;
    const Tie tie = tieOf(cn, dispatchSpId, s.kind, kind);
    docs::Document a;
    a.floorPosting = true;
    a.sp = docs::PdnHeaderRow(s.date, kind, s.partyId, s.partyGroup, s.remark);
    if (kind != kAutoIssueKind) {
        a.sp.insert(QStringLiteral("Grp2Id"), 0);
        a.sp.insert(QStringLiteral("Act2Id"), 0);
    }
    if (tie.spId > 0) {
        a.spId = tie.spId;  // keeps its SPId, prefix and number
        // A production window that shows it sees a new version.
        auto rs = cn->query(QStringLiteral("select coalesce(Ver, 0) from SP where SPId = ?"), {tie.spId});
        if (rs.next())
            a.sp.insert(QStringLiteral("Ver"), rs.value(0).toLongLong() + 1);
    } else {
        a.sp.insert(QStringLiteral("DocPref"), kAutoPrefix);
        a.sp.insert(QStringLiteral("DocNo"), NextNoteNo({kind}, kAutoPrefix));
    }
    const QString stts = G.strSttsId.isEmpty() ? QStringLiteral("1") : G.strSttsId;
    a.sf1 = {{"SttsId", stts}, {"SManId", 0}, {"GdnId", 0}, {"LinkId", 0}, {"CostId", 0}, {"SF1Ext", ""}};
    a.psf1 = {{"SttsId", stts}, {"SManId", 0}, {"GdnId", 0}, {"LinkId", 0}, {"CostId", 0}, {"PSF1Ext", ""}};
    a.lines = lines;
    w.write(a);
    if (tie.systemId > 0)
        w.updateRow(QStringLiteral("System"), QStringLiteral("SystemId"), tie.systemId,
                    {{"ScrType", "1"}, {"ScrId", dispatchSpId}, {"ScrDocId", s.kind}, {"DstType", 1}, {"DstId", a.spId},
                     {"DstDocId", kind}, {"SysExt", " "}});
    else
        w.writeTie(dispatchSpId, s.kind, a.spId, kind);
}

}  // namespace

Sale SaleOf(const docs::Document& dispatch, int kind, qint64 savedSf1Id)
{
    Sale s;
    s.kind = kind;
    s.spId = dispatch.spId;
    s.sf1Id = dispatch.spId > 0 ? savedSf1Id : 0;
    const docs::Row& sp = dispatch.sp;
    s.date = sp.value(QStringLiteral("DocDate")).toDate();
    // An issue to a department names no party account.
    const notes::NoteKind* noteKind = notes::NoteKindOf(kind);
    if (!(noteKind && noteKind->departmentParty)) {
        s.partyId = qint64(Val(sp.value(QStringLiteral("Act1Id"))));
        s.partyGroup = qint64(Val(sp.value(QStringLiteral("Grp1Id"))));
    }
    s.remark = sp.value(QStringLiteral("DocRmk")).toString();
    for (const docs::DocLine& line : dispatch.lines) {
        const docs::Row& d = line.det;
        s.lines.append({int(Val(d.value(QStringLiteral("SrNo")))), qint64(Val(d.value(QStringLiteral("PrdId")))),
                        qint64(Val(d.value(QStringLiteral("UnitId")))), Val(d.value(QStringLiteral("Qty"))),
                        Val(d.value(QStringLiteral("Rate"))), d.value(QStringLiteral("PrdExt3")).toString()});
    }
    return s;
}

std::optional<AutoPlan> PlanAutoProduction(const Sale& sale, const QString& sysSet1, const QString& stkCtrl)
{
    AutoPlan plan;
    plan.sale = sale;
    if (sysSet1 != QLatin1String("2") && sysSet1 != QLatin1String("3"))
        return plan;
    {
        // Each line's bill at the dispatch's date; its inputs scaled to the
        // quantity sold (quantity x input / output, unrounded).
        QHash<qint64, std::optional<docs::Bill>> bills;
        for (const SaleLine& l : sale.lines) {
            auto it = bills.find(l.prdId);
            if (it == bills.end())
                it = bills.insert(l.prdId, docs::NewestBillOnOrBefore(l.prdId, sale.date));
            const std::optional<docs::Bill>& bill = it.value();
            if (!bill)
                continue;
            if (!(bill->opQty > 0)) {
                ui::MsgBox(docs::NoOutputQuantityText(*bill), ui::vbInformation, QStringLiteral("Validation Message"));
                return std::nullopt;
            }
            for (const docs::Bill::Input& in : bill->inputs) {
                docs::DocLine line;
                const double qty = l.qty * in.qty / bill->opQty;
                // Accepted = issued, as the production window writes an issue.
                line.det = docs::PdnLineRow(l.srNo, in.prdId, qty, in.unitId, in.rate, l.remark, 0, qty);
                line.post = {{"SF2Ext", ""}};
                line.floor = {{"PSF2Ext", ""}};
                plan.issueLines.append(line);
            }
        }
        plan.issue = !plan.issueLines.isEmpty();
        plan.receipt = sysSet1 == QLatin1String("3");
        // The issue is a document of its own that prints its lines whole:
        // a scaled quantity its paper has no room for refuses the dispatch.
        if (plan.issue && !issueFitsPaper(plan))
            return std::nullopt;

        const auto& y = RequireConn(G.cnYear);
        const Tie issue = tieOf(y, sale.spId, sale.kind, kAutoIssueKind);
        plan.dropIssue = !plan.issue && issue.systemId > 0;
        // An edited dispatch whose automatic document was removed elsewhere.
        if (plan.issue && issue.systemId > 0 && !docExists(y, issue.spId)) {
            ui::MsgBox(QStringLiteral("Can't save. Automatic entry of 'Issue to production' not found. If you have saved this "
                                      "entry before setting automatic entry, delete this entry and make new entry."),
                       ui::vbExclamation);
            return std::nullopt;
        }
        if (plan.receipt) {
            const Tie receipt = tieOf(y, sale.spId, sale.kind, kAutoReceiptKind);
            if (receipt.systemId > 0 && !docExists(y, receipt.spId)) {
                ui::MsgBox(QStringLiteral("Can't save. Auto entry of 'Receipt from production' not found. If this entry is "
                                          "saved before your setting of automatic entry then plesae delete this and make new "
                                          "entry.."),
                           ui::vbExclamation);
                return std::nullopt;
            }
        }
        if (plan.issue && (stkCtrl == QLatin1String("1") || stkCtrl == QLatin1String("2")) &&
            !checkInputStock(plan, registerOf(y, issue.spId, docs::DocWriter::kEngineStore).second, stkCtrl))
            return std::nullopt;
    }
    return plan;
}

void SaveAutoIssueToPdn(docs::DocWriter& w, const db::ConnPtr& cn, const AutoPlan& plan, qint64 dispatchSpId)
{
    writeAutoDoc(w, cn, plan, dispatchSpId, kAutoIssueKind, plan.issueLines);
}

void SaveAutoRctFromPdn(docs::DocWriter& w, const db::ConnPtr& cn, const AutoPlan& plan, qint64 dispatchSpId, int kind)
{
    // One line per dispatch line, whether or not its product has a bill.
    QList<docs::DocLine> lines;
    for (const SaleLine& l : plan.sale.lines) {
        docs::DocLine line;
        // Everything received is accepted: the production window shows and
        // re-saves the accepted quantity.
        line.det = docs::PdnLineRow(l.srNo, l.prdId, l.qty, l.unitId, l.rate, l.remark, 0, l.qty);
        line.post = {{"SF2Ext", ""}};
        line.floor = {{"PSF2Ext", ""}};
        lines.append(line);
    }
    writeAutoDoc(w, cn, plan, dispatchSpId, kind, lines);
}

void SaveAutoProduction(docs::DocWriter& w, const db::ConnPtr& cn, const AutoPlan& plan, qint64 dispatchSpId)
{
    if (plan.issue)
        SaveAutoIssueToPdn(w, cn, plan, dispatchSpId);
    else if (plan.dropIssue)
        deleteTied(cn, dispatchSpId, plan.sale.kind, kAutoIssueKind);
    if (plan.receipt)
        SaveAutoRctFromPdn(w, cn, plan, dispatchSpId, kAutoReceiptKind);
}

void DeleteAutoDocs(const db::ConnPtr& cn, qint64 dispatchSpId, int dispatchKind)
{
    deleteTied(cn, dispatchSpId, dispatchKind, kAutoReceiptKind);
    deleteTied(cn, dispatchSpId, dispatchKind, kAutoIssueKind);
}

}  // namespace notes
