/*
 * Finds a product's quantity decimals in its PrdExt1 text and rounds quantities to them, with -1
 * falling through to two places.
 */
#include "engine/QtyDecimals.h"

#include "core/LibDateNum.h"
#include "core/LibFun01.h"

int PrdQtyDec(const QString& prdExt1)
{
    // "AB3" gives 3; the size test must come before at(2).
    return prdExt1.size() >= 3 && prdExt1.at(2).isDigit() ? prdExt1.at(2).digitValue() : -1;
}

int ReadPrdQtyDec(qint64 prdId, const db::ConnPtr& cnMst)
{
    auto rs = RequireConn(cnMst)->query(QStringLiteral("select PrdExt1 from PrdMst where PrdId = ?"), {prdId});
    return rs.next() ? PrdQtyDec(rs.str(QStringLiteral("PrdExt1"))) : -1;
}

double RoundPrdQty(double qty, int decimals) { return RoundDec(qty, decimals < 0 ? 2 : decimals); }
