/*
 * Rounds and writes product quantities by a decimal count that countOrTwo first brings into 1 to
 * 9, and compares them as figures of at most nine decimals.
 */
#include "core/QtyDecimals.h"

#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "platform/ui/Figures.h"

namespace {
int countOrTwo(int decimals) { return decimals >= 1 && decimals <= kMostQtyDecimals ? decimals : 2; }
}  // namespace

int PrdQtyDec(const QString& prdExt1)
{
    // A text shorter than three characters gives the null character, which fails the digit test
    // below and so ends as two.
    const QChar c = prdExt1.size() >= 3 ? prdExt1.at(2) : QChar();
    return countOrTwo(c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0);
}

int ReadPrdQtyDec(qint64 prdId, const db::ConnPtr& cnMst)
{
    auto rs = RequireConn(cnMst)->query(QStringLiteral("select PrdExt1 from PrdMst where PrdId = ?"), {prdId});
    return PrdQtyDec(rs.next() ? rs.str(QStringLiteral("PrdExt1")) : QString());
}

double RoundPrdQty(double qty, int decimals) { return RoundDec(qty, countOrTwo(decimals)); }

double QtyFigure(double qty) { return RoundDec(qty, kMostQtyDecimals); }

bool QtyAbove(double qty, double limit) { return QtyFigure(qty) > QtyFigure(limit); }

int QtyShownDecimals(double qty, int decimals) { return ui::ShownDecimals(qty, countOrTwo(decimals), kMostQtyDecimals); }

QString QtyText(double qty, int decimals)
{
    const double f = QtyFigure(qty);
    return FormatDec(f, QtyShownDecimals(f, decimals));
}

double TypedQty(double typed, int decimals, double balance)
{
    // With two decimals and a balance of 2.555, typing 2.555 keeps 2.555 and typing 2.559 gives
    // 2.56.
    if (balance >= 0 && QtyFigure(typed) == QtyFigure(balance))
        return QtyFigure(balance);
    return RoundPrdQty(typed, decimals);
}
