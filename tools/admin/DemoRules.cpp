/*
 * Settles how one demo line is stored: the constructor reads the decimals once for qty, while the
 * static rules look the document kind up at each call and need no object.
 */
#include "admin/DemoRules.h"

#include "core/QtyDecimals.h"
#include "records/NoteKinds.h"
#include "records/PdnDoc.h"

namespace admin {

DemoSaveRules::DemoSaveRules(const db::ConnPtr& mst, int newId)
{
    for (auto rs = mst->query(QStringLiteral("select PrdId, PrdExt1 from PrdMst where NewId = ?"), {newId}); rs.next();)
        m_decimals.insert(rs.lng(QStringLiteral("PrdId")), PrdQtyDec(rs.str(QStringLiteral("PrdExt1"))));
}

// A product the constructor did not find is rounded to 2 decimals.
double DemoSaveRules::qty(qint64 prdId, double q) const { return RoundPrdQty(q, m_decimals.value(prdId, 2)); }

bool DemoSaveRules::movesAccepted(int kind)
{
    if (const notes::NoteKind* k = notes::NoteKindOf(kind))
        return k->receipt;
    return pdn::IsReceiptKind(kind);
}

docs::Row DemoSaveRules::posting(int kind, double moved)
{
    docs::Row post{{QStringLiteral("Qty"), moved}};
    if (const notes::NoteKind* k = notes::NoteKindOf(kind); k && !k->postsUnit)
        post.insert(QStringLiteral("UnitId"), 0);
    return post;
}

double DemoSaveRules::rate(int kind, double drawn)
{
    // A kind without a note entry keeps the drawn rate, as receipts do.
    const notes::NoteKind* k = notes::NoteKindOf(kind);
    return k && !k->receipt && !k->storesRates ? 0.0 : drawn;
}

}  // namespace admin
