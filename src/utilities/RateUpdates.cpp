#include "utilities/RateUpdates.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/Rates.h"
#include "engine/WTRate.h"
#include "records/DocWriter.h"

namespace rateupd {

QList<LineRate> PlanIssueRates(int kind, bool overwrite, const Progress& progress)
{
    const auto& y = RequireConn(G.cnYear);
    const db::Table lines = y->fetchAll(
        QStringLiteral("select SP.SPId, SP.DocDate, SPDet.SPDetId, SPDet.PrdId, SPDet.Rate from SP join SPDet on "
                       "SP.SPId = SPDet.SPId where SP.DocId = ? and SP.NewId = ? order by SP.SPId, SPDet.SPDetId"),
        {kind, G.intNewId});
    QList<LineRate> out;
    for (int i = 0; i < lines.size(); ++i) {
        if (progress)
            progress(i + 1, lines.size());
        if (!overwrite && lines.value(i, QStringLiteral("Rate")).toDouble() > 0)
            continue;
        LineRate l;
        l.spId = lines.value(i, QStringLiteral("SPId")).toLongLong();
        l.spDetId = lines.value(i, QStringLiteral("SPDetId")).toLongLong();
        l.prdId = lines.value(i, QStringLiteral("PrdId")).toLongLong();
        l.rate = GetWTAvgRate(G.intNewId, G.intOldId, l.prdId, db::fromIsoDate(lines.value(i, QStringLiteral("DocDate"))), y,
                              RequireConn(G.cnWork), l.spId, 1);
        out.append(l);
    }
    return out;
}

void WriteIssueRates(const QList<LineRate>& lines)
{
    const auto& y = RequireConn(G.cnYear);
    db::Transaction tr(y);
    for (const LineRate& l : lines) {
        y->exec(QStringLiteral("update SPDet set Rate = ? where SPDetId = ?"), {l.rate, l.spDetId});
        // The document's posting lines of the product, found through its register rows.
        y->exec(QStringLiteral("update SF2 set Rate = ? where PrdId = ? and SF1Id in (select EngnFrTrnId from MdlsDefM "
                               "where MdlId = ? and EngnId = ? and MdlFrTrnId = ?)"),
                {l.rate, l.prdId, docs::DocWriter::kModuleId, docs::DocWriter::kEngineStore, l.spId});
        y->exec(QStringLiteral("update PSF2 set Rate = ? where PrdId = ? and PSF1Id in (select EngnFrTrnId from MdlsDefM "
                               "where MdlId = ? and EngnId = ? and MdlFrTrnId = ?)"),
                {l.rate, l.prdId, docs::DocWriter::kModuleId, docs::DocWriter::kEngineFloor, l.spId});
    }
    tr.commit();
}

GrnPlan PlanGrnRates(int kind, const Progress& outer, const Progress& inner)
{
    const auto& y = RequireConn(G.cnYear);
    GrnPlan plan;
    const db::Table docsOf = y->fetchAll(
        QStringLiteral("select SPId, DocDate, Act1Id from SP where NewId = ? and OldId = ? and DocId = ? and exists "
                       "(select 1 from SPDet where SPDet.SPId = SP.SPId) order by DocDate, SPId"),
        {G.intNewId, G.intOldId, kind});
    plan.documents = docsOf.size();
    for (int d = 0; d < docsOf.size(); ++d) {
        if (outer)
            outer(d + 1, docsOf.size());
        const qint64 spId = docsOf.value(d, QStringLiteral("SPId")).toLongLong();
        const QDate date = db::fromIsoDate(docsOf.value(d, QStringLiteral("DocDate")));
        const qint64 party = docsOf.value(d, QStringLiteral("Act1Id")).toLongLong();
        const db::Table lines =
            y->fetchAll(QStringLiteral("select SPDetId, PrdId from SPDet where SPId = ? order by SPDetId"), {spId});
        for (int i = 0; i < lines.size(); ++i) {
            if (inner)
                inner(i + 1, lines.size());
            ++plan.linesVisited;
            const qint64 prd = lines.value(i, QStringLiteral("PrdId")).toLongLong();
            // The party's latest order of the product on or before the document (any order kind).
            auto rs = y->query(QStringLiteral("select SPOrd.SPOrdId from SPOrd join SPOrdDet on SPOrd.SPOrdId = SPOrdDet.SPOrdId "
                                              "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrd.Act1Id = ? and "
                                              "SPOrdDet.PrdId = ? and SPOrd.DocDate <= ? "
                                              "order by SPOrd.DocDate desc, SPOrd.SPOrdId desc limit 1"),
                               {G.intNewId, G.intOldId, party, prd, date});
            if (!rs.next())
                continue;
            const qint64 order = rs.lng(QStringLiteral("SPOrdId"));
            rs = db::Recordset();
            double rate = 0;
            GetLandedRate(rate, order, prd, y, G.intNewId, G.intOldId, 2, 1);
            plan.lines.append({spId, lines.value(i, QStringLiteral("SPDetId")).toLongLong(), prd, rate});
        }
    }
    return plan;
}

void WriteGrnRates(const QList<LineRate>& lines)
{
    const auto& y = RequireConn(G.cnYear);
    db::Transaction tr(y);
    for (const LineRate& l : lines)
        y->exec(QStringLiteral("update SPDet set Rate = ? where SPDetId = ?"), {l.rate, l.spDetId});
    tr.commit();
}

}  // namespace rateupd
