/*
 * Builds the material reconciliation in memory and then stores it as a run in the work database.
 * ReadMRRun takes the document lines of the period, finds the materials their products' bills use,
 * and gives each material its stock figures and the lines that consume it. WriteMRRun stores the
 * result as one MR1 row per material with its MR2 rows linked by the MR1 key. The two steps share
 * only the MRData, so a read that throws has not touched the work tables.
 */
#include "reports/MRRun.h"
#include "reports/WorkRuns.h"

#include "core/LibFun02.h"
#include "engine/PartyStock.h"
#include "engine/Rates.h"
#include "engine/Stock.h"
#include "platform/db/Server.h"
#include "engine/BillInForce.h"
#include "records/NoteDoc.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// A document line joined with the fields of its header. qty is the line's main quantity; qty2
// counts only for in-house receipts, where it is the rejected part.
struct DocLine {
    int docId = 0;
    QDate date;
    QString docNo;
    qint64 party = 0, prdId = 0, unitId = 0;
    double qty = 0, qty2 = 0, rate = 0;
};

struct Product {
    QString name;
    qint64 grpId = 0, grpMnId = 0, unit1Id = 0;
};

db::DbError unknownFigure(const QString& what, const QString& product)
{
    return db::DbError(db::ErrorKind::Other, 0,
                       QStringLiteral("The %1 of %2 could not be read.").arg(what, product), QStringLiteral("Material reconciliation"));
}

// Passes a known figure through and throws for an unknown one, which ends the whole read: a
// reconciliation with a missing opening or closing stock would not add up.
double known(double v, const QString& what, const QString& product)
{
    if (!StockKnown(v))
        throw unknownFigure(what, product);
    return v;
}

QList<DocLine> readDocuments(const MROptions& o, const db::ConnPtr& year)
{
    // The values must stand in the order of the placeholders, and the branches below append theirs
    // in the same order as they extend the SQL. The upper limit is the day after To, compared with
    // "<", so a document dated on the last day with a time of day is still included.
    QVariantList p{o.newId, o.oldId, db::toIsoDate(o.from), db::toIsoDate(o.to.addDays(1))};
    QString sql = QStringLiteral(
        "SELECT SP.DocId, SP.DocDate, SP.DocPref, SP.DocNo, SP.Act1Id, SPDet.PrdId, SPDet.Qty, SPDet.Qty2, "
        "SPDet.Rate, SPDet.UnitId FROM SP, SPDet WHERE SP.SPId = SPDet.SPId AND SP.NewId = ? AND SP.OldId = ? "
        "AND SP.DocDate >= ? AND SP.DocDate < ? ");
    if (o.inHouse) {
        sql += QStringLiteral("AND SP.DocId IN (180, 182) ");
        // An empty choice of outputs means no restriction. BindList appends the ids to p and
        // returns their placeholders for the IN list.
        if (!o.outputs.isEmpty())
            sql += QStringLiteral("AND SPDet.PrdId IN (%1) ").arg(BindList(o.outputs, p));
    } else {
        sql += QStringLiteral("AND SP.DocId IN (199, 165, 161) AND SP.Act1Id = ? ");
        p << o.partyId;
    }
    // The report keeps this order: the lines under a material follow it, and so does the list of
    // products handed to the bills.
    sql += QStringLiteral("ORDER BY SP.DocDate, SP.SPId, SPDet.SrNo, SPDet.SPDetId");
    QList<DocLine> out;
    for (auto rs = year->query(sql, p); rs.next();) {
        DocLine l;
        l.docId = int(rs.lng(QStringLiteral("DocId")));
        l.date = rs.date(QStringLiteral("DocDate"));
        l.docNo = rs.str(QStringLiteral("DocPref")).trimmed() + notes::DocNoText(rs.value(QStringLiteral("DocNo"))).trimmed();
        l.party = rs.lng(QStringLiteral("Act1Id"));
        l.prdId = rs.lng(QStringLiteral("PrdId"));
        l.unitId = rs.lng(QStringLiteral("UnitId"));
        l.qty = rs.num(QStringLiteral("Qty"));
        l.qty2 = rs.num(QStringLiteral("Qty2"));
        l.rate = rs.num(QStringLiteral("Rate"));
        out << l;
    }
    return out;
}

QHash<qint64, Product> readProducts(const db::ConnPtr& mst, const QList<qint64>& ids)
{
    QHash<qint64, Product> out;
    // Reads in blocks of 500 to bound the number of values in one statement; 1,200 ids take three
    // queries, of 500, 500 and 200. An id occurring in two blocks only overwrites its own entry.
    // The LEFT JOIN keeps products that have no group row.
    for (int i = 0; i < ids.size(); i += 500) {
        QVariantList p;
        const QString in = BindList(ids.mid(i, 500), p);
        auto rs = mst->query(QStringLiteral("SELECT PrdMst.PrdId, PrdMst.PrdName, PrdMst.PrdGrpId, PrdMst.PrdUnit1Id, "
                                            "PrdGrpMst.PrdGrpMnId FROM PrdMst LEFT JOIN PrdGrpMst ON "
                                            "PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId WHERE PrdMst.PrdId IN (%1)")
                                 .arg(in),
                             p);
        while (rs.next())
            out.insert(rs.lng(QStringLiteral("PrdId")),
                       {rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdGrpId")),
                        rs.lng(QStringLiteral("PrdGrpMnId")), rs.lng(QStringLiteral("PrdUnit1Id"))});
    }
    return out;
}

QHash<qint64, QString> readNames(const db::ConnPtr& mst, const QString& sql, const QSet<qint64>& ids)
{
    QHash<qint64, QString> out;
    // An empty set would produce "IN ()", which is not valid SQL.
    if (ids.isEmpty())
        return out;
    QVariantList p;
    const QString in = BindList(QList<qint64>(ids.cbegin(), ids.cend()), p);
    for (auto rs = mst->query(sql.arg(in), p); rs.next();)
        out.insert(rs.value(0).toLongLong(), rs.value(1).toString());
    return out;
}

}  // namespace

MRData ReadMRRun(const MROptions& o, const db::ConnPtr& year, const db::ConnPtr& mst,
                 const std::function<void(int, int)>& progress)
{
    MRData data;
    const QList<DocLine> lines = readDocuments(o, year);
    data.documentLines = int(lines.size());
    if (lines.isEmpty())
        return data;

    // The materials: every input of the bills in force on the From date of
    // the products of the lines, narrowed to the chosen inputs.
    QList<qint64> outputs;
    QSet<qint64> seen;
    // Collects each product once, in the order of its first line; the set only answers whether it
    // was seen, since it has no order of its own.
    for (const DocLine& l : lines)
        if (!seen.contains(l.prdId)) {
            seen.insert(l.prdId);
            outputs << l.prdId;
        }
    bom::BillsInForce bills(mst, o.newId, o.locId);
    QList<qint64> inputs = bills.InputsOf(outputs, o.from);
    if (!o.inputs.isEmpty()) {
        // An empty choice of inputs keeps them all. The set makes the test quick, and remove_if
        // preserves the order of the remaining materials.
        const QSet<qint64> chosen(o.inputs.cbegin(), o.inputs.cend());
        inputs.erase(std::remove_if(inputs.begin(), inputs.end(), [&](qint64 id) { return !chosen.contains(id); }),
                     inputs.end());
    }

    // Names of the materials, the lines' products, units and parties.
    const QHash<qint64, Product> products = readProducts(mst, inputs + outputs);
    QSet<qint64> unitIds, partyIds;
    for (qint64 id : inputs)
        unitIds.insert(products.value(id).unit1Id);
    for (const DocLine& l : lines) {
        unitIds.insert(l.unitId);
        partyIds.insert(l.party);
    }
    const QHash<qint64, QString> units =
        readNames(mst, QStringLiteral("SELECT UnitId, UnitSName FROM UnitMst WHERE UnitId IN (%1)"), unitIds);
    const QHash<qint64, QString> parties =
        readNames(mst, QStringLiteral("SELECT ActId, ActName FROM ActMst WHERE ActId IN (%1)"), partyIds);

    const int n = int(inputs.size());
    if (progress && n > 0)
        progress(0, n);
    int step = 0;
    for (qint64 m : inputs) {
        // value() returns a copy, which lives as long as this reference does. An id missing from
        // the masters yields a blank Product, so its material is still reported, without a name.
        const Product& p = products.value(m);
        MRMaterial mat;
        mat.prdId = m;
        mat.prdName = p.name;
        mat.grpId = p.grpId;
        mat.grpMnId = p.grpMnId;
        mat.unit = units.value(p.unit1Id);
        // Both branches read the opening with From as both dates and the closing over From to To.
        // The in-house figures come from the general stock functions, while the opening, receipts
        // and closing of the other branch are those of the party.
        if (o.inHouse) {
            mat.qtyOp = known(GetOpClStk(o.from, o.from, m, year, QStringLiteral("OP"), o.newId, o.oldId),
                              QStringLiteral("opening stock"), p.name);
            mat.qtyRct = GetStkQtyByKind(o.from, o.to, m, year, QStringLiteral("REC"), o.newId, o.oldId);
            mat.qtyCls = known(GetOpClStk(o.from, o.to, m, year, QStringLiteral("CL"), o.newId, o.oldId),
                               QStringLiteral("closing stock"), p.name);
        } else {
            mat.qtyOp = known(GetPrtyOpClStk(o.from, o.from, m, year, QStringLiteral("OP"), o.newId, o.oldId, o.partyId),
                              QStringLiteral("party's opening stock"), p.name);
            mat.qtyRct = GetPrtyStkQtyByKind(o.from, o.to, m, year, QStringLiteral("REC"), o.partyId, o.newId, o.oldId);
            mat.qtyCls = known(GetPrtyOpClStk(o.from, o.to, m, year, QStringLiteral("CL"), o.newId, o.oldId, o.partyId),
                               QStringLiteral("party's closing stock"), p.name);
            mat.qtyRet = GetStkQtyByKind(o.from, o.to, m, year, QStringLiteral("ISS"), o.newId, o.oldId);
            mat.hasRet = true;
        }
        qint64 general = 0;
        mat.rate = GetPrdRate(o.from, m, general, 1);

        // All lines are tested against this material, so a line whose bill uses two materials
        // appears under both. The work grows with materials times lines.
        for (const DocLine& l : lines) {
            // Rejected goods of a party (199) and the rejected part of a
            // production receipt consume as well; a party's invoices give
            // the dispatched side.
            const bool rejection = !o.inHouse && l.docId == 199;
            const double qty = l.qty;
            // The bill is the one in force on the From date, not on the line's date, matching the
            // date used to find the materials above.
            const bom::Converted c = bills.Consumption(l.prdId, m, qty, o.from);
            // Most pairs of line and material may have nothing to do with each other, so these two
            // results are passed over without a message.
            if (c.result == bom::Conversion::NoBill || c.result == bom::Conversion::NotUsed)
                continue;
            const Product& out = products.value(l.prdId);
            // Must come before the division by opQty below. The line is left out under this
            // material and named in data.refused.
            if (c.result == bom::Conversion::ZeroOutput) {
                data.refused << bom::RefusalText(c, out.name,
                                                 QStringLiteral("line of %1 %2 under %3").arg(l.docNo, out.name.trimmed(),
                                                                                             p.name.trimmed()));
                continue;
            }
            MRLine r;
            r.docType = o.inHouse ? QStringLiteral("RPRD") : QStringLiteral("0");
            r.docId = l.docId;
            r.docDate = l.date;
            r.docNo = l.docNo;
            r.partyName = parties.value(l.party);
            r.prdName = out.name;
            r.prdId = l.prdId;
            r.grpId = out.grpId;
            r.grpMnId = out.grpMnId;
            r.unit = units.value(l.unitId);
            r.rate = l.rate;
            // Input needed for one unit of output. A bill that uses 5 to make 10 gives 0.5, so an
            // in-house line with 40 good and 4 rejected counts 20 and 2 as consumed. The factor is
            // needed because c.qty covers only the good quantity there.
            const double perUnit = c.ipQty / c.opQty;
            if (o.inHouse) {
                r.qtyDsp = l.qty;
                r.qtyCns = l.qty * perUnit;
                r.qtyRej = l.qty2;
                r.qtyRejCns = l.qty2 * perUnit;
            } else if (rejection) {
                // The whole quantity of such a line is rejected, so its consumption goes to the
                // rejected side and the dispatched side stays 0.
                r.qtyRej = l.qty;
                r.qtyRejCns = c.qty;
            } else {
                r.qtyDsp = l.qty;
                r.qtyCns = c.qty;
            }
            mat.lines << r;
        }
        data.materials << mat;
        if (progress)
            progress(++step, n);
    }
    return data;
}

// Writes the heads and rows of one run and commits them together. The values in each add() are
// matched to the column lists by position, so a column added to a list needs its value at the same
// place.
void WriteMRRun(const MRData& data, qint32 runId, const db::ConnPtr& work)
{
    db::RunWrite t(work, runId, {{QStringLiteral("MR1"), QStringLiteral("RptId")}, {QStringLiteral("MR2"), QStringLiteral("RptId")}});
    workruns::RunKeys mr1(t, work, QStringLiteral("MR1"), QStringLiteral("MR1Id"));
    workruns::RunKeys mr2(t, work, QStringLiteral("MR2"), QStringLiteral("MR2Id"));
    const QString today = db::toIsoDate(QDate::currentDate());
    db::InsertBatch heads(work, QStringLiteral("MR1"),
                          {QStringLiteral("MR1Id"), QStringLiteral("RptId"), QStringLiteral("DocType"), QStringLiteral("DocId"),
                           QStringLiteral("DocDate"), QStringLiteral("DocNo"), QStringLiteral("PartyName"),
                           QStringLiteral("PrdName"), QStringLiteral("PrdId"), QStringLiteral("GrpId"), QStringLiteral("GrpMnId"),
                           QStringLiteral("QtyOp"), QStringLiteral("QtyRct"), QStringLiteral("QtyCns"), QStringLiteral("Rate"),
                           QStringLiteral("Weight"), QStringLiteral("Unit"), QStringLiteral("QtyCls"), QStringLiteral("QtyRet")});
    db::InsertBatch rows(work, QStringLiteral("MR2"),
                         {QStringLiteral("MR2Id"), QStringLiteral("MR1Id"), QStringLiteral("RptId"), QStringLiteral("DocType"),
                          QStringLiteral("DocId"), QStringLiteral("DocDate"), QStringLiteral("DocNo"),
                          QStringLiteral("PartyName"), QStringLiteral("PrdName"), QStringLiteral("PrdId"),
                          QStringLiteral("GrpId"), QStringLiteral("GrpMnId"), QStringLiteral("QtyDsp"), QStringLiteral("QtyCns"),
                          QStringLiteral("QtyRej"), QStringLiteral("QtyRejCns"), QStringLiteral("Rate"), QStringLiteral("Weight"),
                          QStringLiteral("Unit"), QStringLiteral("QtyCls")});
    for (const MRMaterial& m : data.materials) {
        // Drawn before the rows because they carry it as MR1Id, the link between a material and
        // its lines.
        const qint64 head = mr1.next();
        // A head is no document, so its document fields hold fillers, with today as the date. Its
        // QtyCns is written as 0; the consumption stands in the rows.
        heads.add({head, runId, QStringLiteral("0"), 0, today, QStringLiteral(" "), QStringLiteral(" "), m.prdName, m.prdId,
                   m.grpId, m.grpMnId, m.qtyOp, m.qtyRct, 0.0, m.rate, 0.0, m.unit, m.qtyCls, m.qtyRet});
        for (const MRLine& l : m.lines)
            rows.add({mr2.next(), head, runId, l.docType, l.docId, db::toIsoDate(l.docDate), l.docNo, l.partyName, l.prdName,
                      l.prdId, l.grpId, l.grpMnId, l.qtyDsp, l.qtyCns, l.qtyRej, l.qtyRejCns, l.rate, 0.0, l.unit, 0.0});
    }
    // The batches may still hold rows in memory, so both must be flushed before the commit or
    // those rows would miss it.
    heads.flush();
    rows.flush();
    t.commit();
    // Counts heads and lines together: 3 materials with 10 lines each make 33.
    qint64 written = data.materials.size();
    for (const MRMaterial& m : data.materials)
        written += m.lines.size();
    db::refreshRunStatistics(work, {QStringLiteral("MR1"), QStringLiteral("MR2")}, written);
}
