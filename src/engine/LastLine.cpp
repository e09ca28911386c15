/*
 * A figure is taken from a single past document line, chosen by sorting rather than by any
 * aggregate. The code picks the column, then the document kinds and the party narrow the lines,
 * and ReadPastLine fetches the value from the current year. Only for the sale rate of one kind,
 * without a party, is the same search repeated on the previous year's database. Database errors
 * end in a notice and a result of 0, so a caller cannot tell them from a missing line by the
 * value.
 */
#include "engine/LastLine.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "core/LibPastLines.h"
#include "engine/PrevYear.h"
#include "platform/ui/MsgBox.h"

using namespace ui;

double GetLastLineValue(const db::ConnPtr& cnYear, qint64 prdId, qint64 docId, int newId, int oldId, int mode,
                        qint64 code, qint64 partyId, const QString& kindList, bool saleRateFlag)
{
    try {
        if (mode == 2) {
            // This branch looks at the company and year alone: product, kind and party are
            // ignored, and ascending order makes the line the earliest.
            if (code != 8)
                return 0;
            auto rs = RequireConn(cnYear)->query(
                QStringLiteral("select SPDet.MRPRate from SP join SPDet on SP.SPId = SPDet.SPId "
                               "where SP.NewId = ? and SP.OldId = ? order by SP.DocDate asc, SP.SPId asc, SPDet.SPDetId asc limit 1"),
                {newId, oldId});
            return rs.next() ? PastLineNumber(rs.value(0)) : 0.0;
        }
        if (mode != 1)
            return 0;

        QString column;
        switch (code) {
        case 2: column = QStringLiteral("Rate"); break;
        case 4: column = QStringLiteral("Disc1Rate"); break;
        case 6: column = QStringLiteral("Disc2Rate"); break;
        case 8: column = QStringLiteral("MRPRate"); break;
        case 11: column = QStringLiteral("PrdExt5"); break;
        // The flag chooses between two different columns, and it also switches off the
        // previous-year search below.
        case 12: column = saleRateFlag ? QStringLiteral("SalesRate") : QStringLiteral("SalRate"); break;
        case 13: column = QStringLiteral("SubRate"); break;
        case 14: column = QStringLiteral("ExRate"); break;
        case 15: column = QStringLiteral("ExVal"); break;
        case 16: column = QStringLiteral("EduRate"); break;
        case 17: column = QStringLiteral("EduVal"); break;
        default: return 0;
        }
        const QString order = QStringLiteral("order by SP.DocDate desc, SP.SPId desc, SPDet.SPDetId desc");
        QString condition;
        QVariantList params;
        if (code == 12 && partyId < 1 && docId < 1) {
            // An empty kind list leaves before the condition is built, since "in ()" would have
            // nothing to match.
            const QList<int> kinds = ParseIdList(kindList);
            if (kinds.isEmpty())
                return 0;
            condition = QStringLiteral("and SP.DocId in (%1)").arg(BindList(kinds, params));
        } else {
            condition = QStringLiteral("and SP.DocId = ?");
            params << docId;
        }
        // Code 8 ignores the party even when one is given. Code 13 treats partyId as a salesman
        // (SManId); the other codes compare it with the account on the document. The value is
        // appended after the kind's, in the order of the placeholders.
        if (partyId >= 1 && code != 8) {
            condition += code == 13 ? QStringLiteral(" and SP.SManId = ?") : QStringLiteral(" and SP.Act1Id = ?");
            params << partyId;
        }
        // An invalid value means no line was found and counts 0. For code 11 only the first two
        // characters are read, so "12AB" is taken as 12.
        auto number = [&](const QVariant& v) -> double {
            if (!v.isValid())
                return 0;
            if (code == 11 && !v.isNull())
                return PastLineNumber(v.toString().left(2));
            return PastLineNumber(v);
        };

        QVariant v = ReadPastLine(cnYear, column, newId, oldId, prdId, condition, params, order);
        // The test is for an invalid value, not a null one: a line found this year with an empty
        // rate still stops the search here. A kind list (docId below 1) does not reach the
        // previous year either.
        if (!v.isValid() && code == 12 && partyId < 1 && docId >= 1 && !saleRateFlag) {
            // No sale rate this year: the previous year's newest line.
            if (!HasPrevYear(G.dtFrDt, G.intNewId, G.intOldId, G.cnSys2))
                return 0;
            db::ConnPtr prev = OpenPrevYearConn(G.dtFrDt, G.intNewId, G.intOldId, G.cnSys2);
            if (!prev)
                return 0;
            // The previous year's documents carry their own OldId, so it is read from that
            // database. The condition and params can be reused because, without a party, they hold
            // just the document kind.
            const int prevOldId = int(Val(GetFldVal(prev, QStringLiteral("Select OldId from SP limit 1"))));
            v = ReadPastLine(prev, column, newId, prevOldId, prdId, condition, params, order);
        }
        return number(v);
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(01/17) Getting product information "), e, vbExclamation,
                  QStringLiteral("Informative message"));
        return 0;
    }
}
