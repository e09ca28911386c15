// The demo's order marks and delivery schedules: every order gets a
// job-work and a colour mark, and every fifth sales order a schedule of half
// its quantities over the next month, which offers its lines under a link of
// its own (base type "3"), as the sibling sales module keeps them.
#include "admin/Demo.h"
#include "admin/DemoLinks.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace admin {

// The orders and their lines must already be in the year file. Without a sales order no schedule
// or offer is written, though the link definition still is.
void DemoSchedules(DemoContext& dc)
{
    const int newId = dc.result->newId;
    constexpr qint32 kScheduleLink = 7;
    {
        // Committed by itself before the year file's transaction starts, so the offers written
        // below refer to a definition that already exists.
        db::Transaction tr(dc.mst);
        AddLinkDef(dc.mst, newId, LinkDef{kScheduleLink, QStringLiteral("Sales schedule dispatch"), "3", 1, "1", 128, ""});
        tr.commit();
    }
    QHash<qint64, qint64> groupOf;
    {
        auto rs = dc.mst->query(QStringLiteral("select ActId, ActGrpId from ActMst where NewId = ?"), {newId});
        while (rs.next())
            groupOf.insert(rs.value(0).toLongLong(), rs.value(1).toLongLong());
    }
    db::Transaction tr(dc.year);
    // The marks follow from the order id alone: order 9 gets JW1 and RED, order 10 JW2 and BLUE,
    // order 11 JW3 and an empty colour.
    dc.year->exec(QStringLiteral("update SPOrd set IdMark1 = 'JW' || (SPOrdId % 4), "
                                 "IdMark2 = CASE SPOrdId % 3 WHEN 0 THEN 'RED' WHEN 1 THEN 'BLUE' ELSE '' END, "
                                 "OrdIsOpen = '2', SttsId = '1' where NewId = ?"),
                  {newId});
    struct Order {
        qint64 id;
        QDate date;
        qint64 party;
    };
    QList<Order> orders;
    {
        auto rs = dc.year->query(QStringLiteral("select SPOrdId, DocDate, Act1Id from SPOrd where NewId = ? and DocId = 1 "
                                                "order by SPOrdId"),
                                 {newId});
        int n = 0;
        // Takes the first, sixth, eleventh order and so on in id order. Only the first ten
        // characters of DocDate are parsed, so a time part does no harm.
        while (rs.next())
            if (n++ % 5 == 0)
                orders << Order{rs.value(0).toLongLong(), QDate::fromString(rs.value(1).toString().left(10), Qt::ISODate),
                                rs.value(2).toLongLong()};
    }
    // The three ids start from 1 whatever the tables hold, so those rows must not exist yet. schId
    // also serves as the schedule's number.
    qint64 schId = 0, lineId = 0, qtyId = 0;
    for (const Order& o : std::as_const(orders)) {
        // Both ends are held within the demo's period: for an order dated two days before its end,
        // the schedule date and the last day both fall on that end.
        const QDate date = qMin(o.date.addDays(3), dc.result->to);
        const QDate last = qMin(date.addDays(30), dc.result->to);
        ++schId;
        dc.year->exec(QStringLiteral("insert into SPOrdSch (SPOrdSchId, SPOrdId, DocId, SchDate, SchPref, SchNo, SchRmk, SchExt, "
                                     "SchFrDt, SchToDt) values (?, ?, 1, ?, '', ?, '', '', ?, ?)"),
                      {schId, o.id, date.toString(Qt::ISODate), schId, date.toString(Qt::ISODate), last.toString(Qt::ISODate)});
        QList<LinkLine> lines;
        auto ls = dc.year->query(QStringLiteral("select SrNo, PrdId, Qty, Rate from SPOrdDet where SPOrdId = ? order by SrNo"), {o.id});
        QList<QVariantList> rows;
        while (ls.next())
            rows << QVariantList{ls.value(0), ls.value(1), ls.value(2), ls.value(3)};
        for (const auto& r : rows) {
            // Half is rounded down but never below 1: an order line of 7 gives 3, and a line of 1
            // gives 1 instead of 0.
            const double qty = std::max(1.0, std::floor(r.at(2).toDouble() / 2));
            const double rate = r.at(3).toDouble();
            dc.year->exec(QStringLiteral("insert into SpOrdSchD (SpOrdSchDId, SpOrdSchId, SrNo, DetPrdId, SchType, PrdQty, PrdRate, "
                                         "PrdDRmk, PrdDExt) values (?, ?, ?, ?, '1', ?, ?, '', '')"),
                          {++lineId, schId, r.at(0), r.at(1), qty, rate});
            // Each schedule line gets one quantity row covering the whole window. Its month is
            // that of the starting date, even when the window runs on: 20 May to 19 June counts as
            // 1 May.
            dc.year->exec(QStringLiteral("insert into PrdSch (PrdSchId, SPOrdSchDId, SpOrdSchId, SchPrdId, SchMonth, SchFrDt, SchToDt, "
                                         "SchQty, PrdSchRmk) values (?, ?, ?, ?, ?, ?, ?, ?, '')"),
                          {++qtyId, lineId, schId, r.at(1), QDate(date.year(), date.month(), 1).toString(Qt::ISODate),
                           date.toString(Qt::ISODate), last.toString(Qt::ISODate), qty});
            lines << LinkLine{r.at(0).toInt(), r.at(1).toLongLong(), qty, rate};
        }
        LinkDoc d;
        d.newId = newId;
        d.oldId = dc.result->oldId;
        d.agQDefId = kScheduleLink;
        d.docType = QStringLiteral("3");
        // The offer is tied to the schedule, not to the order; its lines keep the order's serial
        // numbers.
        d.trnId = schId;
        d.docId = 1;
        d.docNo = double(schId);
        d.docDate = date;
        d.actId = o.party;
        // A party without an account row gets group 0.
        d.grpId = groupOf.value(o.party);
        WriteLinkOffer(dc.year, d, lines);
    }
    tr.commit();
}

}  // namespace admin
