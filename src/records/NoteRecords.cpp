#include "records/NoteRecords.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/WTRate.h"
#include "records/NoteDoc.h"

namespace notes::save {

double freeNumber(const QList<int>& kinds, const QString& prefix, double no)
{
    if (FindNoteNo(kinds, prefix, no, false) == 0)
        return no;
    return NextNoteNo(kinds, prefix);
}

QList<Moved> storedMoves(qint64 spId, bool receipt)
{
    QList<Moved> out;
    if (spId <= 0)
        return out;
    auto rs = RequireConn(G.cnYear)->query(
        QStringLiteral("select SP.DocDate, SPDet.PrdId, SPDet.%1 as Moved from SP join SPDet on SP.SPId = SPDet.SPId where "
                       "SP.SPId = ? order by SPDet.SrNo, SPDet.SPDetId")
            .arg(receipt ? QStringLiteral("Qty3") : QStringLiteral("Qty")),
        {spId});
    while (rs.next())
        out << Moved{rs.date(QStringLiteral("DocDate")), rs.lng(QStringLiteral("PrdId")), rs.num(QStringLiteral("Moved"))};
    return out;
}

void updateRates(const QList<Moved>& removed, const QList<Moved>& added, bool receipt)
{
    for (const Moved& m : removed)
        if (m.prdId > 0 && m.qty != 0)
            UpdWTRate(m.date, m.prdId, receipt ? 3 : 4, m.qty, 0);
    for (const Moved& m : added)
        if (m.prdId > 0)
            UpdWTRate(m.date, m.prdId, receipt ? 1 : 2, m.qty, 0);
}

}  // namespace notes::save
