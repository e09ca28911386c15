// Demo data of the automatic production of sales: the company's production
// setting asks for the automatic issue to production and receipt from
// production with every sales dispatch ("3", taken because the second
// character is "2"). The finished products that the demo sells have bills
// (DemoStock, DemoProduction), so the save of a sale of one of them adds an
// "Auto" issue of the bill's inputs and an "Auto" receipt of what was sold,
// which the production windows show.
//
// The demo's sales (128 and 209, of DemoStock and DemoNotes) were written
// before the setting; each is given here the automatic documents that its
// save writes, planned and written by the save's own planner and writer
// (records/AutoProduction), so that the demo reads as if every sale had been
// saved under the setting and reprocessing it changes nothing.
#include "admin/Demo.h"
#include "admin/LentContext.h"

#include "core/Context.h"
#include "records/AutoProduction.h"
#include "records/NoteDoc.h"
#include "platform/db/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QHash>

namespace admin {

namespace {

// A refusal of the planner is a fault of the demo's data: its message ends
// the demo instead of showing a box.
class RefusalAsError {
public:
    RefusalAsError() : m_previous(ui::setMsgBoxHandler([this](const ui::MsgRequest& r) {
        said << r.text;
        return ui::vbNo;
    })) {}
    ~RefusalAsError() { ui::setMsgBoxHandler(std::move(m_previous)); }
    RefusalAsError(const RefusalAsError&) = delete;
    RefusalAsError& operator=(const RefusalAsError&) = delete;
    QStringList said;

private:
    ui::MsgBoxHandler m_previous;
};

void makeAutomaticDocuments(DemoContext& dc)
{
    const LentContext lent(dc);
    const QString mode = notes::ProductionMode();
    if (mode != QLatin1String("2") && mode != QLatin1String("3"))
        return;
    // The stock control that asks ("2") asked the operator who saved the
    // demo's sales, who answered Yes for every short input: as not asked.
    // The refusing one ("1") is applied.
    QString stkCtrl = notes::StockControlMode();
    if (stkCtrl == QLatin1String("2"))
        stkCtrl = QStringLiteral("0");
    const auto& y = dc.year;

    // The sales as their saves hand them to the planner: the header's date,
    // party (with its account group) and narration, the lines in their order.
    QHash<qint64, qint64> groupOf;
    for (auto rs = dc.mst->query(QStringLiteral("select ActId, ActGrpId from ActMst where NewId = ?"), {dc.result->newId});
         rs.next();)
        groupOf.insert(rs.lng(QStringLiteral("ActId")), rs.lng(QStringLiteral("ActGrpId")));
    struct Saved {
        int kind = 0;
        docs::Document doc;
        qint64 sf1Id = 0;
    };
    QList<Saved> sales;
    QHash<qint64, int> indexOf;
    for (auto rs = y->query(QStringLiteral("select SP.SPId, SP.DocId, SP.DocDate, SP.Act1Id, SP.DocRmk, "
                                           "(select min(EngnFrTrnId) from MdlsDefM m where m.MdlFrTrnId = SP.SPId and "
                                           "m.MdlId = ? and m.EngnId = ?) as SF1Id from SP where SP.NewId = ? and "
                                           "SP.OldId = ? and SP.DocId in (128, 209) order by SP.SPId"),
                            {docs::DocWriter::kModuleId, docs::DocWriter::kEngineStore, dc.result->newId, dc.result->oldId});
         rs.next();) {
        Saved s;
        s.kind = int(rs.lng(QStringLiteral("DocId")));
        s.doc.spId = rs.lng(QStringLiteral("SPId"));
        s.sf1Id = rs.lng(QStringLiteral("SF1Id"));
        const qint64 party = rs.lng(QStringLiteral("Act1Id"));
        s.doc.sp = {{QStringLiteral("DocDate"), rs.date(QStringLiteral("DocDate"))},
                    {QStringLiteral("Act1Id"), party},
                    {QStringLiteral("Grp1Id"), groupOf.value(party)},
                    {QStringLiteral("DocRmk"), rs.str(QStringLiteral("DocRmk"))}};
        indexOf.insert(s.doc.spId, int(sales.size()));
        sales << s;
    }
    for (auto rs = y->query(QStringLiteral("select SPDet.SPId, SPDet.SrNo, SPDet.PrdId, SPDet.UnitId, SPDet.Qty, SPDet.Rate, "
                                           "SPDet.PrdExt3 from SPDet join SP on SP.SPId = SPDet.SPId where SP.NewId = ? and "
                                           "SP.OldId = ? and SP.DocId in (128, 209) order by SPDet.SPId, SPDet.SPDetId"),
                            {dc.result->newId, dc.result->oldId});
         rs.next();) {
        docs::Row det{{QStringLiteral("SrNo"), rs.value(QStringLiteral("SrNo"))},
                      {QStringLiteral("PrdId"), rs.value(QStringLiteral("PrdId"))},
                      {QStringLiteral("UnitId"), rs.value(QStringLiteral("UnitId"))},
                      {QStringLiteral("Qty"), rs.value(QStringLiteral("Qty"))},
                      {QStringLiteral("Rate"), rs.value(QStringLiteral("Rate"))},
                      {QStringLiteral("PrdExt3"), rs.value(QStringLiteral("PrdExt3"))}};
        sales[indexOf.value(rs.lng(QStringLiteral("SPId")))].doc.lines << docs::DocLine{det, {}, {}};
    }

    db::Transaction tr(y);
    // Every row below takes its key from the writer.
    db::CountedKeys keys(y, {{QStringLiteral("SP"), QStringLiteral("SPId")},
                             {QStringLiteral("SPDet"), QStringLiteral("SPDetId")},
                             {QStringLiteral("SF1"), QStringLiteral("SF1Id")},
                             {QStringLiteral("SF2"), QStringLiteral("SF2Id")},
                             {QStringLiteral("PSF1"), QStringLiteral("PSF1Id")},
                             {QStringLiteral("PSF2"), QStringLiteral("PSF2Id")},
                             {QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId")},
                             {QStringLiteral("System"), QStringLiteral("SystemId")}});
    docs::DocWriter writer(y);
    for (const Saved& s : std::as_const(sales)) {
        RefusalAsError refusal;
        const std::optional<notes::AutoPlan> plan =
            notes::PlanAutoProduction(notes::SaleOf(s.doc, s.kind, s.sf1Id), mode, stkCtrl);
        if (!plan)
            throw db::DbError(db::ErrorKind::Misuse, 0,
                              QStringLiteral("The automatic documents of demo sale %1: %2")
                                  .arg(s.doc.spId)
                                  .arg(refusal.said.join(QLatin1Char(' '))));
        notes::SaveAutoProduction(writer, y, *plan, s.doc.spId);
        // Each line of either document posts one store line.
        dc.result->postingLines += (plan->issue ? plan->issueLines.size() : 0) + (plan->receipt ? s.doc.lines.size() : 0);
    }
    tr.commit();
}

}  // namespace

void DemoAutoProduction(DemoContext& dc)
{
    if (dc.options.scale <= 0)
        return;
    const int newId = dc.result->newId;
    {
        db::Transaction tr(dc.set);
        dc.set->exec(QStringLiteral("delete from SysSet where NewId = ?"), {newId});
        qint64 id = 1;
        if (auto rs = dc.set->query(QStringLiteral("select coalesce(max(SysSetId), 0) + 1 from SysSet")); rs.next())
            id = rs.value(0).toLongLong();
        dc.set->exec(QStringLiteral("insert into SysSet (SysSetId, NewId, Set1) values (?, ?, '32')"), {id, newId});
        tr.commit();
    }
    makeAutomaticDocuments(dc);
}

}  // namespace admin
