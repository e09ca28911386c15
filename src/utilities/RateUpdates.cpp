#include "utilities/RateUpdates.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "engine/Rates.h"
#include "engine/WTRate.h"
#include "records/DocWriter.h"

#include <QSet>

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

namespace {

// The posting line of a document line: the document's lines and its posting
// lines are written in the same order, so the n-th line of a product in the
// document is the n-th posting line of that product under its posting
// header (found through the document's register row of the engine).
qint64 postingLineOf(const db::ConnPtr& y, bool floor, qint64 spId, qint64 prdId, qint64 nth)
{
    const QString sql = floor ? QStringLiteral("select PSF2Id from PSF2 where PrdId = ? and PSF1Id in (select EngnFrTrnId from "
                                               "MdlsDefM where MdlId = ? and EngnId = ? and MdlFrTrnId = ?) order by PSF2Id")
                              : QStringLiteral("select SF2Id from SF2 where PrdId = ? and SF1Id in (select EngnFrTrnId from "
                                               "MdlsDefM where MdlId = ? and EngnId = ? and MdlFrTrnId = ?) order by SF2Id");
    auto rs = y->query(sql, {prdId, docs::DocWriter::kModuleId,
                             floor ? docs::DocWriter::kEngineFloor : docs::DocWriter::kEngineStore, spId});
    for (qint64 i = 0; rs.next(); ++i)
        if (i == nth)
            return rs.value(0).toLongLong();
    return 0;
}

// A line's new rate; true when it changed what was stored.
bool setRate(const db::ConnPtr& y, const QString& table, const QString& key, qint64 id, double rate)
{
    return y->exec(QStringLiteral("update %1 set Rate = ? where %2 = ? and (Rate is null or Rate <> ?)").arg(table, key),
                   {rate, id, rate}) > 0;
}

// Every document whose rates the run changed counts up its version in the
// same transaction: an Edit opened before the run is refused as changed on
// another computer instead of writing the old rates back.
void raiseVersions(const db::ConnPtr& y, const QSet<qint64>& spIds)
{
    for (const qint64 spId : spIds)
        y->exec(QStringLiteral("update SP set Ver = coalesce(Ver, 0) + 1 where SPId = ?"), {spId});
}

// Each line's new rate, then that of its own posting lines (the floor's too
// where asked); the versions of the documents changed; one transaction.
void writeRates(const QList<LineRate>& lines, bool floor)
{
    const auto& y = RequireConn(G.cnYear);
    db::Transaction tr(y);
    QSet<qint64> changed;
    for (const LineRate& l : lines) {
        if (setRate(y, QStringLiteral("SPDet"), QStringLiteral("SPDetId"), l.spDetId, l.rate))
            changed.insert(l.spId);
        // Each posting line follows its own document line, never the other
        // lines of the same product.
        qint64 nth = 0;
        {
            auto rs = y->query(QStringLiteral("select count(*) from SPDet where SPId = ? and PrdId = ? and SPDetId < ?"),
                               {l.spId, l.prdId, l.spDetId});
            if (rs.next())
                nth = rs.value(0).toLongLong();
        }
        if (const qint64 sf2 = postingLineOf(y, false, l.spId, l.prdId, nth);
            sf2 && setRate(y, QStringLiteral("SF2"), QStringLiteral("SF2Id"), sf2, l.rate))
            changed.insert(l.spId);
        if (!floor)
            continue;
        if (const qint64 psf2 = postingLineOf(y, true, l.spId, l.prdId, nth);
            psf2 && setRate(y, QStringLiteral("PSF2"), QStringLiteral("PSF2Id"), psf2, l.rate))
            changed.insert(l.spId);
    }
    raiseVersions(y, changed);
    tr.commit();
}

}  // namespace

void WriteIssueRates(const QList<LineRate>& lines) { writeRates(lines, true); }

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
            // Kept with two decimals, as the receipt's window keeps a rate:
            // a line's amount is then its quantity times the rate it shows.
            rate = RoundDec(rate, 2);
            plan.lines.append({spId, lines.value(i, QStringLiteral("SPDetId")).toLongLong(), prd, rate});
        }
    }
    return plan;
}

void WriteGrnRates(const QList<LineRate>& lines) { writeRates(lines, false); }

}  // namespace rateupd
