/*
 * Holds document lines against the room their printed figures have. NotePaperLine turns a stored
 * row into a PaperLine; PaperRefusalOf reads the decimals of the lines' products in one query,
 * then tests each line's quantities, rate and amounts in order while adding them to one total per
 * column. The totals are tested after the last line, so a refused line is reported before a
 * refused total.
 */
#include "records/PaperCheck.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "core/PaperFigures.h"
#include "core/QtyDecimals.h"

#include <QHash>
#include <QSet>

namespace docs {

PaperLine NotePaperLine(const QVariantMap& det, const QString& moved)
{
    // QVariantMap looks its keys up by exact case, so the keys are walked instead. A column that
    // is not there gives an invalid value, which the quantity loop below needs to tell an absent
    // column from a zero.
    auto col = [&det](const QString& name) {
        for (auto it = det.constBegin(); it != det.constEnd(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    PaperLine p;
    p.prdId = qint64(Val(col(QStringLiteral("PrdId"))));
    // An absent column leaves no gap: a row holding just Qty 5 and Qty3 4 gives {5, 4}.
    // PaperRefusalOf totals by position, so lines checked together must hold the same quantity
    // columns.
    for (const char* q : {"Qty", "Qty1", "Qty2", "Qty3"})
        if (col(QLatin1String(q)).isValid())
            p.summed << Val(col(QLatin1String(q)));
    p.rate = Val(col(QStringLiteral("Rate")));
    p.amountOf = {Val(col(QStringLiteral("Qty"))), Val(col(moved))};
    return p;
}

std::optional<PaperRefusal> PaperRefusalOf(const QList<PaperLine>& lines)
{
    return PaperRefusalOf(lines, RequireConn(G.cnMst));
}

std::optional<PaperRefusal> PaperRefusalOf(const QList<PaperLine>& lines, const db::ConnPtr& masters)
{
    // The products' decimals, read in one statement (a product not found keeps two).
    QHash<qint64, int> decimals;
    {
        QSet<qint64> ids;
        for (const PaperLine& l : lines)
            ids << l.prdId;
        QVariantList params;
        const QString in = BindList(QList<qint64>(ids.cbegin(), ids.cend()), params);
        for (auto rs = masters->query(QStringLiteral("select PrdId, PrdExt1 from PrdMst where PrdId in (%1)").arg(in),
                                                   params);
             rs.next();)
            decimals.insert(rs.lng(QStringLiteral("PrdId")), PrdQtyDec(rs.str(QStringLiteral("PrdExt1"))));
    }
    auto decimalsOf = [&](qint64 prd) { return decimals.value(prd, -1); };
    auto inRow = [](int i, const QString& text) { return PaperRefusal{i, QStringLiteral("In row %1: ").arg(i + 1) + text, text}; };
    // The totals of each quantity column and of each amount column.
    QList<paper::Totals> qtyTotals, amountTotals;
    for (int i = 0; i < lines.size(); ++i) {
        const PaperLine& l = lines.at(i);
        const int dec = decimalsOf(l.prdId);
        // A totalOnly line is never refused for its own figures, but it still reaches the totals
        // below and can make one of them too large.
        for (const QList<double>* list : {&l.summed, &l.shown})
            for (double q : *list)
                if (auto r = paper::QtyRefusal(q, dec); r && !l.totalOnly)
                    return inRow(i, *r);
        if (auto r = paper::RateRefusal(l.rate); r && !l.totalOnly)
            return inRow(i, *r);
        for (double q : l.amountOf)
            if (auto r = paper::AmountRefusal(q * l.rate); r && !l.totalOnly)
                return inRow(i, *r);
        while (qtyTotals.size() < l.summed.size())
            qtyTotals.append(paper::Totals());
        while (amountTotals.size() < l.amountOf.size())
            amountTotals.append(paper::Totals());
        for (int k = 0; k < l.summed.size(); ++k)
            qtyTotals[k].add(l.summed.at(k), dec, 0);
        for (int k = 0; k < l.amountOf.size(); ++k)
            amountTotals[k].add(0, dec, l.amountOf.at(k) * l.rate);
    }
    for (const QList<paper::Totals>* totals : {&qtyTotals, &amountTotals})
        for (const paper::Totals& t : *totals)
            if (auto r = t.refusal())
                return PaperRefusal{-1, *r, *r};
    return std::nullopt;
}

}  // namespace docs
