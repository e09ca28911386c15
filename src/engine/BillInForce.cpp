/*
 * Finds which bill of materials applies to a product on a day and converts output quantities into
 * input quantities with it. A single look-up asks the database for the newest fitting bill;
 * BillsInForce puts a cache in front of that look-up, or, once LoadAll has run, picks from bills
 * held in memory. Of is the one gate to both ways, and Consumption and InputsOf build on it. Both
 * ways must keep the same order, date and then key, or the answer would depend on whether LoadAll
 * was called.
 */
#include "engine/BillInForce.h"

#include <algorithm>

#include <QSet>

#include <utility>

namespace bom {

bool Bill::Uses(qint64 prdId) const
{
    for (const BillInput& i : inputs)
        if (i.prdId == prdId)
            return true;
    return false;
}

double Bill::InputQty(qint64 prdId) const
{
    // Lines of 2 and 3 for the same product give 5.
    double q = 0;
    for (const BillInput& i : inputs)
        if (i.prdId == prdId)
            q += i.qty;
    return q;
}

QString Bill::NumberText() const
{
    // A whole number goes through qint64 to print in plain digits: 1234567 as a double would come
    // out as 1.23457e+06. A number such as 3.5 keeps its fraction.
    const QString no = docNo == qint64(docNo) ? QString::number(qint64(docNo)) : QString::number(docNo);
    return docPref.trimmed().isEmpty() ? no : docPref.trimmed() + no;
}

std::optional<Bill> BillInForce(const db::ConnPtr& mst, int newId, int locId, qint64 outputId, const QDate& asOn)
{
    // Without a valid day there is nothing to compare with, so no query is run.
    if (!asOn.isValid())
        return std::nullopt;
    // Dates are compared by whole days: "on or before" is "before the next day".
    auto rs = mst->query(QStringLiteral("SELECT BOM1Id, DocPref, DocNo, DocDate, OpQty FROM BOM1 "
                                        "WHERE OPPrdId = ? AND NewId = ? AND coalesce(LocId, 0) = ? "
                                        "AND DocDate < ? ORDER BY DocDate DESC, BOM1Id DESC LIMIT 1"),
                         {outputId, newId, locId, db::toIsoDate(asOn.addDays(1))});
    if (!rs.next())
        return std::nullopt;
    Bill b;
    b.bom1Id = rs.lng(QStringLiteral("BOM1Id"));
    b.outputId = outputId;
    b.docPref = rs.str(QStringLiteral("DocPref"));
    b.docNo = rs.num(QStringLiteral("DocNo"));
    b.date = rs.date(QStringLiteral("DocDate"));
    b.opQty = rs.num(QStringLiteral("OpQty"));
    auto lines = mst->query(QStringLiteral("SELECT IPPrdId, IPQty, IPUnitId, Rate FROM BOM2 WHERE BOM1Id = ? "
                                           "ORDER BY SrNo, BOM2Id"),
                            {b.bom1Id});
    while (lines.next())
        b.inputs.append({lines.lng(QStringLiteral("IPPrdId")), lines.num(QStringLiteral("IPQty")),
                         lines.lng(QStringLiteral("IPUnitId")), lines.num(QStringLiteral("Rate"))});
    return b;
}

BillsInForce::BillsInForce(db::ConnPtr mst, int newId, int locId) : m_mst(std::move(mst)), m_newId(newId), m_locId(locId) {}

void BillsInForce::LoadAll()
{
    // Emptied first, because the bills are appended below and a second call would list them twice.
    // Pointers given out by Of before this call are no longer valid.
    m_all.clear();
    m_cache.clear();
    // Headers are gathered by key so that one pass over the lines can fill them; order keeps the
    // sequence that the hash loses.
    QHash<qint64, Bill> byId;
    QList<qint64> order;
    auto rs = m_mst->query(QStringLiteral("SELECT BOM1Id, OPPrdId, DocPref, DocNo, DocDate, OpQty FROM BOM1 "
                                          "WHERE NewId = ? AND coalesce(LocId, 0) = ? ORDER BY DocDate, BOM1Id"),
                           {m_newId, m_locId});
    while (rs.next()) {
        Bill b;
        b.bom1Id = rs.lng(QStringLiteral("BOM1Id"));
        b.outputId = rs.lng(QStringLiteral("OPPrdId"));
        b.docPref = rs.str(QStringLiteral("DocPref"));
        b.docNo = rs.num(QStringLiteral("DocNo"));
        b.date = rs.date(QStringLiteral("DocDate"));
        b.opQty = rs.num(QStringLiteral("OpQty"));
        byId.insert(b.bom1Id, b);
        order << b.bom1Id;
    }
    auto lines = m_mst->query(QStringLiteral("SELECT l.BOM1Id, l.IPPrdId, l.IPQty, l.IPUnitId, l.Rate FROM BOM2 l "
                                             "JOIN BOM1 b ON b.BOM1Id = l.BOM1Id WHERE b.NewId = ? AND coalesce(b.LocId, 0) = ? "
                                             "ORDER BY l.BOM1Id, l.SrNo, l.BOM2Id"),
                              {m_newId, m_locId});
    while (lines.next()) {
        auto it = byId.find(lines.lng(QStringLiteral("BOM1Id")));
        // A line whose header was not in the first read is passed over.
        if (it != byId.end())
            it->inputs.append({lines.lng(QStringLiteral("IPPrdId")), lines.num(QStringLiteral("IPQty")),
                               lines.lng(QStringLiteral("IPUnitId")), lines.num(QStringLiteral("Rate"))});
    }
    // m_all takes copies, so this must come after the inputs are attached.
    for (qint64 id : std::as_const(order)) {
        const Bill& b = byId[id];
        m_all[b.outputId].append(b);
    }
    // Of takes the last match, so this order decides which bill wins.
    for (QList<Bill>& bills : m_all)
        std::sort(bills.begin(), bills.end(),
                  [](const Bill& a, const Bill& b) { return a.date != b.date ? a.date < b.date : a.bom1Id < b.bom1Id; });
    m_loaded = true;
}

const Bill* BillsInForce::Of(qint64 outputId, const QDate& asOn)
{
    // The time of day plays no part: one product and one day make one key.
    const QPair<qint64, qint64> key(outputId, asOn.toJulianDay());
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        // With bills dated 1 May and 10 May in memory, 5 May finds the first and 10 May the
        // second, since a later match replaces an earlier one.
        std::optional<Bill> found;
        if (!m_loaded) {
            found = BillInForce(m_mst, m_newId, m_locId, outputId, asOn);
        } else if (asOn.isValid()) {
            // Bills in date and key order: the last one dated on or before the day.
            for (const Bill& b : m_all.value(outputId))
                if (b.date.isValid() && b.date <= asOn)
                    found = b;
        }
        // An empty answer is stored too, so a product without a bill is not looked up again for
        // that day.
        it = m_cache.insert(key, found);
    }
    // The pointer leads into the cache: use it before the next call of Of or LoadAll, which may
    // move or drop the entry.
    return it->has_value() ? &**it : nullptr;
}

Converted BillsInForce::Consumption(qint64 outputId, qint64 inputId, double outputQty, const QDate& asOn)
{
    Converted c;
    const Bill* b = Of(outputId, asOn);
    if (!b)
        return c;
    // The bill's figures are filled in before the checks, so that a refusal can name the bill.
    c.bom1Id = b->bom1Id;
    c.billNo = b->NumberText();
    c.opQty = b->opQty;
    // Tested before the zero output: a bill that does not use the input gives NotUsed and no
    // refusal, even when its output quantity is 0.
    if (!b->Uses(inputId)) {
        c.result = Conversion::NotUsed;
        return c;
    }
    c.ipQty = b->InputQty(inputId);
    if (b->opQty == 0) {
        c.result = Conversion::ZeroOutput;
        return c;
    }
    c.result = Conversion::Done;
    // If a batch of 10 takes 4 of the input, 25 of the output consume 25 x 4 / 10 = 10.
    c.qty = outputQty * c.ipQty / b->opQty;
    return c;
}

QList<qint64> BillsInForce::InputsOf(const QList<qint64>& outputs, const QDate& asOn)
{
    QList<qint64> out;
    QSet<qint64> seen;
    // An output without a bill adds nothing, while a bill with output quantity 0 still lists its
    // inputs. The pointer is used up before Of is called for the next output.
    for (qint64 o : outputs)
        if (const Bill* b = Of(o, asOn))
            for (const BillInput& i : b->inputs)
                if (!seen.contains(i.prdId)) {
                    seen.insert(i.prdId);
                    out << i.prdId;
                }
    return out;
}

QString RefusalText(const Converted& c, const QString& outputName, const QString& what)
{
    return RefusalText(c.billNo, outputName, what);
}

QString RefusalText(const QString& billNo, const QString& outputName, const QString& what)
{
    // One arg() call fills the three places in a single pass, so a "%1" inside a product name
    // stays as text.
    return QStringLiteral("Bill of materials %1 of %2 has an output quantity of 0: %3 is left out.")
        .arg(billNo, outputName.trimmed(), what);
}

}  // namespace bom
