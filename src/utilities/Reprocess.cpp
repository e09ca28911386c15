#include "utilities/Reprocess.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "records/AutoProduction.h"
#include "records/DocWriter.h"
#include "engine/StockSum.h"
#include "platform/ui/MsgBox.h"
#include "records/NoteDoc.h"
#include "records/NoteStore.h"

namespace reproc {

namespace {

constexpr int kSale = 128;

// What a dispatch's tie to an automatic document of one kind finds.
struct AutoState {
    QList<qint64> ties;  // SystemId of every tie row, in key order
    qint64 spId = 0;     // the document the first tie names
    bool header = false;
    bool lines = false;
    bool operator==(const AutoState&) const = default;
};

// While it lives, the boxes that only report (a refusal's reason) are kept
// in `said` for the run's list instead of being shown one per dispatch; the
// questions are put to the operator as before.
class KeptReports {
public:
    KeptReports() : m_previous(ui::setMsgBoxHandler([this](const ui::MsgRequest& r) { return take(r); })) {}
    ~KeptReports() { ui::setMsgBoxHandler(std::move(m_previous)); }
    KeptReports(const KeptReports&) = delete;
    KeptReports& operator=(const KeptReports&) = delete;
    QStringList said;

private:
    int take(const ui::MsgRequest& r)
    {
        if (r.isQuestion())
            return m_previous ? m_previous(r) : ui::showMessageBox(r);
        said << r.text;
        return ui::vbOK;
    }
    ui::MsgBoxHandler m_previous;
};

enum class Action { None, Rebuild, Regenerate };

AutoState stateOf(const db::ConnPtr& y, qint64 dispatch, int kind)
{
    AutoState s;
    for (auto rs = y->query(QStringLiteral("select SystemId, DstId from System where ScrId = ? and ScrDocId = ? and "
                                           "DstDocId = ? order by SystemId"),
                            {dispatch, kSale, kind});
         rs.next();) {
        if (s.ties.isEmpty())
            s.spId = rs.lng(QStringLiteral("DstId"));
        s.ties << rs.lng(QStringLiteral("SystemId"));
    }
    if (s.spId > 0) {
        s.header = y->query(QStringLiteral("select 1 from SP where SPId = ?"), {s.spId}).next();
        s.lines = y->query(QStringLiteral("select 1 from SPDet where SPId = ?"), {s.spId}).next();
    }
    return s;
}

Action actionOf(const AutoState& s, bool makeWhenUntied)
{
    if (s.ties.isEmpty())
        return makeWhenUntied ? Action::Regenerate : Action::None;
    if (s.header)
        return s.lines ? Action::Rebuild : Action::Regenerate;
    return s.lines ? Action::None : Action::Regenerate;
}

qint64 version(const db::ConnPtr& y, qint64 spId)
{
    auto rs = y->query(QStringLiteral("select coalesce(Ver, 0), DocId from SP where SPId = ?"), {spId});
    if (!rs.next() || rs.value(1).toLongLong() != kSale)
        return -1;  // gone, or no longer a sale
    return rs.value(0).toLongLong();
}

// The saved dispatch as its automatic documents follow it.
notes::Sale saleOf(const db::ConnPtr& y, qint64 dispatch)
{
    notes::Sale s;
    s.kind = kSale;
    s.spId = dispatch;
    {
        auto rs = y->query(QStringLiteral("select DocDate, Act1Id, Grp1Id, DocRmk from SP where SPId = ?"), {dispatch});
        if (rs.next()) {
            s.date = rs.date(QStringLiteral("DocDate"));
            s.partyId = rs.lng(QStringLiteral("Act1Id"));
            s.partyGroup = rs.lng(QStringLiteral("Grp1Id"));
            s.remark = rs.str(QStringLiteral("DocRmk"));
        }
    }
    {
        auto rs = y->query(QStringLiteral("select EngnFrTrnId from MdlsDefM where MdlId = ? and EngnId = ? and MdlFrTrnId = ? "
                                          "order by MdlDefMId"),
                           {docs::DocWriter::kModuleId, docs::DocWriter::kEngineStore, dispatch});
        if (rs.next())
            s.sf1Id = rs.lng(QStringLiteral("EngnFrTrnId"));
    }
    for (auto rs = y->query(QStringLiteral("select SrNo, PrdId, UnitId, Qty, Rate, PrdExt3 from SPDet where SPId = ? "
                                           "order by SPDetId"),
                            {dispatch});
         rs.next();)
        s.lines.append({int(rs.lng(QStringLiteral("SrNo"))), rs.lng(QStringLiteral("PrdId")), rs.lng(QStringLiteral("UnitId")),
                        rs.num(QStringLiteral("Qty")), rs.num(QStringLiteral("Rate")), rs.str(QStringLiteral("PrdExt3"))});
    return s;
}

// A row of a table as the writer takes it, without the named keys.
docs::Row rowOf(const db::Table& t, int i, std::initializer_list<const char*> keys)
{
    docs::Row row;
    for (int c = 0; c < t.columns.size(); ++c) {
        bool key = false;
        for (const char* k : keys)
            key = key || t.columns.at(c).compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
        if (!key)
            row.insert(t.columns.at(c), t.rows.at(i).at(c));
    }
    return row;
}

// Removes every store and shop-floor posting of an automatic document and
// its register rows. The postings are those its register rows name and those
// that carry its kind, prefix and number in its company and year: a posting
// whose register row was lost is found all the same, so it is never left
// beside the posting written again. A posting that another document's
// register row names is not its own.
void removePostings(const db::ConnPtr& y, qint64 spId)
{
    const db::Table sp =
        y->fetchAll(QStringLiteral("select NewId, OldId, DocId, DocPref, DocNo from SP where SPId = ?"), {spId});
    for (const bool floor : {false, true}) {
        const QString head = floor ? QStringLiteral("PSF1") : QStringLiteral("SF1");
        const QString line = floor ? QStringLiteral("PSF2") : QStringLiteral("SF2");
        const QString key = head + QStringLiteral("Id");
        const int engine = floor ? docs::DocWriter::kEngineFloor : docs::DocWriter::kEngineStore;
        QList<qint64> ids;
        for (auto rs = y->query(QStringLiteral("select %1 from %2 where %1 in (select EngnFrTrnId from MdlsDefM where "
                                               "MdlId = ? and EngnId = ? and MdlFrTrnId = ?)")
                                    .arg(key, head),
                                {docs::DocWriter::kModuleId, engine, spId});
             rs.next();)
            ids << rs.lng(key);
        if (!sp.isEmpty()) {
            // An empty prefix may be stored as Null or as "": both are the same
            // prefix (bound as "", never as Null).
            QString prefix = Str(sp.value(0, QStringLiteral("DocPref")));
            if (prefix.isNull())
                prefix = QStringLiteral("");
            for (auto rs = y->query(QStringLiteral("select %1 from %2 where NewId = ? and OldId = ? and DocId = ? and "
                                                   "(DocPrefix = ? or (DocPrefix is null and ? = '')) and DocNo = ? and not "
                                                   "exists (select 1 from MdlsDefM where MdlId = ? and EngnId = ? and "
                                                   "EngnFrTrnId = %2.%1 and MdlFrTrnId <> ?)")
                                        .arg(key, head),
                                    {sp.value(0, QStringLiteral("NewId")), sp.value(0, QStringLiteral("OldId")),
                                     sp.value(0, QStringLiteral("DocId")), prefix, prefix,
                                     sp.value(0, QStringLiteral("DocNo")), docs::DocWriter::kModuleId, engine, spId});
                 rs.next();)
                if (!ids.contains(rs.lng(key)))
                    ids << rs.lng(key);
        }
        for (qint64 id : ids) {
            if (!floor)
                stocksum::removePosting(y, id);
            y->exec(QStringLiteral("delete from %1 where %2 = ?").arg(line, key), {id});
            y->exec(QStringLiteral("delete from %1 where %2 = ?").arg(head, key), {id});
        }
        y->exec(QStringLiteral("delete from MdlsDefM where MdlId = ? and EngnId = ? and MdlFrTrnId = ?"),
                {docs::DocWriter::kModuleId, engine, spId});
    }
}

// Posts an existing automatic document again from its own header and lines:
// its old postings go and new ones are written with their register rows; the
// document's own rows (SP, SPDet) keep their keys and values.
void rebuild(docs::DocWriter& w, const db::ConnPtr& y, qint64 spId)
{
    removePostings(y, spId);
    const db::Table sp = y->fetchAll(QStringLiteral("select * from SP where SPId = ?"), {spId});
    const db::Table lines = y->fetchAll(QStringLiteral("select SrNo, PrdId, Qty, UnitId, Rate from SPDet where SPId = ? "
                                                       "order by SPDetId"),
                                        {spId});
    docs::Document a;
    a.spId = spId;
    a.floorPosting = true;
    a.sp = rowOf(sp, 0, {"SPId"});
    const QString stts = G.strSttsId.isEmpty() ? QStringLiteral("1") : G.strSttsId;
    a.sf1 = {{"SttsId", stts}, {"SManId", 0}, {"GdnId", 0}, {"LinkId", 0}, {"CostId", 0}, {"SF1Ext", ""}};
    a.psf1 = {{"SttsId", stts}, {"SManId", 0}, {"GdnId", 0}, {"LinkId", 0}, {"CostId", 0}, {"PSF1Ext", ""}};
    for (int i = 0; i < lines.size(); ++i)
        a.lines.append({rowOf(lines, i, {}), {{"SF2Ext", ""}}, {{"PSF2Ext", ""}}});
    w.writePostings(a);
}

// Removes an automatic document that is to be made anew, with whatever of
// it is left (a header, postings whose header or register row is gone), and
// its ties.
void drop(docs::DocWriter& w, const db::ConnPtr& y, const AutoState& s)
{
    if (s.spId > 0) {
        removePostings(y, s.spId);
        w.erase(s.spId);
    }
    for (qint64 tie : s.ties)
        y->exec(QStringLiteral("delete from System where SystemId = ?"), {tie});
}

}  // namespace

void ReprocessDispatch(qint64 dispatch, const QString& mode, const QString& stkCtrl, Outcome& out)
{
    const bool issues = mode == QLatin1String("2") || mode == QLatin1String("3");
    const bool receipts = mode == QLatin1String("3");
    if (!issues)
        return;
    const auto& y = RequireConn(G.cnYear);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read and plan with no transaction open: the stock control may ask.
        const qint64 ver = version(y, dispatch);
        if (ver < 0)
            return;  // deleted meanwhile
        const AutoState issue = stateOf(y, dispatch, notes::kAutoIssueKind);
        const AutoState receipt = receipts ? stateOf(y, dispatch, notes::kAutoReceiptKind) : AutoState{};
        const Action issueAct = actionOf(issue, false);
        const Action receiptAct = receipts ? actionOf(receipt, true) : Action::None;
        std::optional<notes::AutoPlan> plan;
        if (issueAct == Action::Regenerate || receiptAct == Action::Regenerate) {
            notes::Sale sale = saleOf(y, dispatch);
            // A tie that names a missing document would read as a vanished
            // document of an edited dispatch; the run removes such ties itself.
            if ((!issue.ties.isEmpty() && !issue.header) || (!receipt.ties.isEmpty() && !receipt.header))
                sale.spId = 0;
            KeptReports reports;
            plan = notes::PlanAutoProduction(sale, mode, issueAct == Action::Regenerate ? stkCtrl : QStringLiteral("0"));
            if (!plan) {
                out.refused << dispatch;
                out.reasons.insert(dispatch, reports.said);
                return;
            }
        }
        if (issueAct == Action::None && receiptAct == Action::None)
            return;

        db::Transaction tr(y);
        // Another workstation may have saved the dispatch or its documents
        // since they were read: plan again rather than make anything twice.
        if (version(y, dispatch) != ver || !(stateOf(y, dispatch, notes::kAutoIssueKind) == issue) ||
            (receipts && !(stateOf(y, dispatch, notes::kAutoReceiptKind) == receipt))) {
            tr.rollback();
            continue;
        }
        docs::DocWriter w(y);
        qint64 rebuilt = 0, made = 0;
        if (issueAct == Action::Rebuild) {
            rebuild(w, y, issue.spId);
            ++rebuilt;
        } else if (issueAct == Action::Regenerate) {
            drop(w, y, issue);
            if (plan->issue) {
                notes::SaveAutoIssueToPdn(w, y, *plan, dispatch);
                ++made;
            }
        }
        if (receiptAct == Action::Rebuild) {
            rebuild(w, y, receipt.spId);
            ++rebuilt;
        } else if (receiptAct == Action::Regenerate) {
            drop(w, y, receipt);
            if (plan->receipt) {
                notes::SaveAutoRctFromPdn(w, y, *plan, dispatch, notes::kAutoReceiptKind);
                ++made;
            }
        }
        tr.commit();
        out.rebuilt += rebuilt;
        out.made += made;
        return;
    }
    out.changed << dispatch;
}

Outcome ReprocessAutoEntries(const Progress& progress)
{
    Outcome out;
    const QString mode = notes::ProductionMode();
    const QString stkCtrl = notes::StockControlMode();
    // The dispatches of the run, fixed at its start: one saved later has its
    // automatic documents from its own save.
    QList<qint64> dispatches;
    for (auto rs = RequireConn(G.cnYear)->query(QStringLiteral("select SPId from SP where NewId = ? and OldId = ? and DocId = ? "
                                                               "order by SPId"),
                                                {G.intNewId, G.intOldId, kSale});
         rs.next();)
        dispatches << rs.lng(QStringLiteral("SPId"));
    for (int i = 0; i < dispatches.size(); ++i) {
        try {
            ReprocessDispatch(dispatches.at(i), mode, stkCtrl, out);
        } catch (const db::DbError& e) {
            // Rolled back: the dispatch keeps its documents as they were.
            out.failed.append({dispatches.at(i), e});
        }
        ++out.dispatches;
        if (progress)
            progress(i + 1, dispatches.size());
    }
    return out;
}

}  // namespace reproc
