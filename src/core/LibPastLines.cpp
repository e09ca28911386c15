/*
 * Looks up single figures from a product's earlier document lines, opening stock or orders.
 * GetPastLineValue turns its mode into a condition and sort order and its code into a column,
 * ReadPastLine fetches that column from one line, and PastLineNumber converts it strictly to a
 * number. Conversion errors are thrown as db::DbError, so they reach the same handler as database
 * errors.
 */
#include "core/LibPastLines.h"

#include "core/LibFun01.h"
#include "platform/ui/MsgBox.h"

using namespace ui;

// Returns an invalid QVariant when no line matches. Callers must test isValid before
// PastLineNumber, which would otherwise take the missing line for a null and throw.
QVariant ReadPastLine(const db::ConnPtr& cn, const QString& column, int newId, int oldId, qint64 prdId,
                      const QString& condition, const QVariantList& conditionParams, const QString& order)
{
    // The product stands between company and year here, unlike in the argument list, to match the
    // question marks. The condition's values follow, so the condition must start with "and" and
    // the order text must hold no placeholders.
    QVariantList params{newId, prdId, oldId};
    params += conditionParams;
    // The column is one of the routines' own names, never outside input.
    auto rs = RequireConn(cn)->query(QStringLiteral("select %1 from SP join SPDet on SP.SPId = SPDet.SPId "
                                                    "where SP.NewId = ? and SPDet.PrdId = ? and SP.OldId = ? %2 %3 limit 1")
                                         .arg(column, condition, order),
                                     params);
    if (!rs.next())
        return {};
    return rs.value(0);
}

// Null and non-numeric text are errors here instead of counting as 0; values that are not text go
// straight to Val.
double PastLineNumber(const QVariant& v)
{
    if (v.isNull())
        throw db::DbError(db::ErrorKind::Other, 94, QStringLiteral("Invalid use of Null"));
    if (v.metaType().id() == QMetaType::QString && !IsNumeric(v.toString()))
        throw db::DbError(db::ErrorKind::Other, 13, QStringLiteral("Type mismatch"));
    return Val(v);
}

// A result of 0 can mean no line, a stored zero, an unsupported mode and code, or a reported
// failure; callers cannot tell these apart.
double GetPastLineValue(const db::ConnPtr& cnYear, qint64 prdId, qint64 docId, int newId, int oldId, int mode,
                        qint64 code, const QDate& date)
{
    static const char* const kColumns[] = {"Qty",     "Rate",    "UnitId",  "Disc1Rate", "Disc1Val",
                                           "Disc2Rate", "Disc2Val", "MRPRate", "Qty3",      "ExumRate"};
    if (mode < 1 || mode > 3)
        return 0;
    // Mode 1 takes the newest line and mode 2 the oldest, with document and detail ids settling
    // equal dates. Mode 3 sets no order and is the only mode that uses the date.
    const QString order = mode == 1   ? QStringLiteral("order by SP.DocDate desc, SP.SPId desc, SPDet.SPDetId desc")
                          : mode == 2 ? QStringLiteral("order by SP.DocDate asc, SP.SPId asc, SPDet.SPDetId asc")
                                      : QString();
    QString condition = QStringLiteral("and SP.DocId = ?");
    QVariantList params{docId};
    if (mode == 3) {
        condition += QStringLiteral(" and SP.DocDate >= ? and SP.DocDate < ?");
        params << date << date.addDays(1);
    }
    try {
        auto line = [&](const QString& column) -> double {
            const QVariant v = ReadPastLine(cnYear, column, newId, oldId, prdId, condition, params, order);
            return v.isValid() ? PastLineNumber(v) : 0.0;
        };
        auto openingStock = [&](const QString& column) -> double {
            auto rs = RequireConn(cnYear)->query(
                QStringLiteral("select %1 from OpStk where NewId = ? and PrdId = ? and OldId = ? and DocId = 99").arg(column),
                {newId, prdId, oldId});
            return rs.next() ? PastLineNumber(rs.value(0)) : 0.0;
        };
        // Codes count from 1 and the array from 0, so code 4 reads Disc1Rate.
        if (code >= 1 && code <= 10)
            return line(QLatin1String(kColumns[code - 1]));
        switch (code) {
        case 11:
            if (mode == 2)
                return 0;
            if (mode == 1 && docId == 99)
                return openingStock(QStringLiteral("TaxType"));
            {
                // Only the first character of PrdExt5 counts: "2AB" gives 2. A null is passed on
                // unchanged so that it is reported as a null and not turned into an empty text.
                const QVariant v = ReadPastLine(cnYear, QStringLiteral("PrdExt5"), newId, oldId, prdId, condition, params, order);
                return v.isValid() ? PastLineNumber(v.isNull() ? v : QVariant(v.toString().left(1))) : 0.0;
            }
        case 18:
            if (mode != 1)
                return 0;
            // For kind 99 the rate comes from the opening stock table instead of a document line.
            return docId == 99 ? openingStock(QStringLiteral("TaxRate")) : line(QStringLiteral("ExRate"));
        case 19:
            return mode == 1 ? line(QStringLiteral("ExPUnit")) : 0;
        case 20: {
            if (mode != 1)
                return 0;
            // Here docId is a kind of order, looked up in the order tables; the newest order with
            // the product supplies the rate.
            auto rs = RequireConn(cnYear)->query(
                QStringLiteral("select SPOrdDet.Rate from SPOrd join SPOrdDet on SPOrd.SPOrdId = SPOrdDet.SPOrdId "
                               "where SPOrd.NewId = ? and SPOrdDet.PrdId = ? and SPOrd.OldId = ? and SPOrd.DocId = ? "
                               "order by SPOrd.DocDate desc, SPOrd.SPOrdId desc limit 1"),
                {newId, prdId, oldId, docId});
            return rs.next() ? PastLineNumber(rs.value(0)) : 0.0;
        }
        default: return 0;
        }
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(Fun 01/18) "), e, vbInformation, QStringLiteral("Information message"));
        return 0;
    }
}
