#include "admin/DemoRules.h"

#include "masters/PrdMstLib.h"
#include "records/NoteKinds.h"
#include "records/PdnDoc.h"

#include <cmath>

namespace admin {

DemoSaveRules::DemoSaveRules(const db::ConnPtr& mst, int newId)
{
    for (auto rs = mst->query(QStringLiteral("select PrdId, PrdExt1 from PrdMst where NewId = ?"), {newId}); rs.next();) {
        const QString ext1 = rs.str(QStringLiteral("PrdExt1"));
        if (ext1.size() >= 3 && ext1.at(2).isDigit())
            m_decimals.insert(rs.lng(QStringLiteral("PrdId")), PrdExt1QtyDec(ext1).toInt());
    }
}

double DemoSaveRules::qty(qint64 prdId, double q) const
{
    const auto it = m_decimals.constFind(prdId);
    if (it == m_decimals.constEnd())
        return q;
    const double f = std::pow(10.0, *it);
    return std::round(q * f) / f;
}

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
    const notes::NoteKind* k = notes::NoteKindOf(kind);
    return k && !k->receipt && !k->storesRates ? 0.0 : drawn;
}

}  // namespace admin
