/*
 * Turns dates, names and small stored values into the forms the engine works with, and renumbers a
 * document in two adjustment tables. The functions do not call one another; the text helpers work
 * on their arguments alone, while the database helpers run on the connection the caller passes.
 * GetBOMQty also takes G.intNewId from the global context when it looks up an input quantity.
 * Failed reads are handled differently: GetPrdQtyDec answers 0, while the other database helpers
 * let the error reach the caller.
 */
#include "engine/UtilHelpers.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "platform/ui/MsgBox.h"

#include <QStringList>
#include <cmath>

using namespace ui;

int DaysInMonthName(const QString& monthName, int year)
{
    static const QStringList long31 = {"January", "March", "May", "July", "August", "October", "December"};
    static const QStringList long30 = {"April", "June", "September", "November"};
    if (long31.contains(monthName))
        return 31;
    if (long30.contains(monthName))
        return 30;
    if (monthName == QLatin1String("February"))
        return year % 4 == 0 ? 29 : 28;
    return 0;
}

QDate TextToDate(const QString& text)
{
    if (text.isEmpty())
        return {};
    QDate read;
    // The first format that reads the trimmed text wins, so the order matters: the four-digit-year
    // forms are tried before the two-digit one.
    for (const char* f : {"dd/MM/yyyy", "d/M/yyyy", "dd-MM-yyyy", "d-M-yyyy", "dd.MM.yyyy", "yyyy-MM-dd", "dd/MM/yy"}) {
        read = QDate::fromString(text.trimmed(), QLatin1String(f));
        if (read.isValid())
            break;
    }
    // The day always comes from the first two characters.
    const QDate built = read.isValid() ? QDate(read.year(), read.month(), int(Val(text.left(2)))) : QDate();
    if (!built.isValid()) {
        LibNotice(QStringLiteral("(Util-01/02) "), QStringLiteral("Type mismatch"), 13, QStringLiteral("Quorvel"),
                  vbInformation, QStringLiteral("Informative message"));
        return {};
    }
    return built;
}

QString StripQuotes(const QString& text)
{
    return QString(text.trimmed()).remove(QLatin1Char('\'')).trimmed();
}

QString ReplaceChar(const QString& text, const QString& find, const QString& repl)
{
    const int at = find.isEmpty() ? -1 : text.indexOf(find, 0, Qt::CaseSensitive);
    if (at < 0)
        return text;
    return text.left(at) + repl + text.mid(at + 1);
}

// With width 3 and alphabet "ABCDEFGHIJ", the name "Ram Lal" and the rate 120.5 give "RL0BCA": the
// initials RL are filled to three places, 120.5 rounds to 120, and the digits 1, 2, 0 pick B, C,
// A.
QString GetPurCode(const QString& name, double rate, int width, const QString& alphabet)
{
    const qint64 rounded = qint64(std::nearbyint(rate));   // halves to the even neighbour
    QString initials;
    // Several spaces in a row split into empty parts, which have no first character to take and
    // are passed over.
    for (const QString& part : name.split(QLatin1Char(' ')))
        if (!part.isEmpty())
            initials += part.at(0);
    if (width < 0)
        width = 0;
    initials = initials.size() > width ? initials.left(width) : initials + RepeatStr(QStringLiteral("0"), width - int(initials.size()));
    QString code;
    for (const QChar c : QString::number(rounded)) {
        const int d = c.isDigit() ? c.digitValue() : 0;
        // A digit beyond the end of a short alphabet is left out of the code, so the index never
        // runs past the text.
        if (d < alphabet.size())
            code += alphabet.at(d);
    }
    return initials + code;
}

int GetPrdQtyDec(qint64 prdId, const db::ConnPtr& cnMst)
{
    try {
        auto rs = RequireConn(cnMst)->query(QStringLiteral("select PrdExt1 from PrdMst where PrdId = ?"), {prdId});
        if (!rs.next())
            return 0;
        // The third character counts from 0 as position 2, so "AB3" gives 3. A shorter text gives
        // an empty piece and a letter is no digit; both end as 0.
        const QString c = rs.str(QStringLiteral("PrdExt1")).mid(2, 1);
        return c.size() == 1 && c.at(0).isDigit() ? c.at(0).digitValue() : 0;
    } catch (const db::DbError&) {
        return 0;   // the decimals are a display choice: a failed read shows none
    }
}

QVariant GetBOMQty(const db::ConnPtr& cnMst, qint64 bom1Id, qint64 ipPrdId, int mode)
{
    auto cn = RequireConn(cnMst);
    if (mode == 1) {
        auto rs = cn->query(QStringLiteral("select OpQty from BOM1 where BOM1Id = ?"), {bom1Id});
        return rs.next() ? QVariant(rs.num(QStringLiteral("OpQty"))) : QVariant(0.0);
    }
    // The same product may stand on several input lines of a bill; the line with the lowest SrNo,
    // then the lowest BOM2Id, supplies the quantity.
    if (mode == 2) {
        auto rs = cn->query(QStringLiteral("select BOM2.IPQty from BOM1 join BOM2 on BOM1.BOM1Id = BOM2.BOM1Id "
                                           "where BOM1.BOM1Id = ? and BOM2.IPPrdId = ? and BOM1.NewId = ? "
                                           "order by BOM2.SrNo, BOM2.BOM2Id limit 1"),
                            {bom1Id, ipPrdId, G.intNewId});
        return rs.next() ? QVariant(rs.num(QStringLiteral("IPQty"))) : QVariant(0.0);
    }
    return {};
}

double GetSalesValue(qint64 actId, const QDate& fromDate, const QDate& toDate, const db::ConnPtr& cnYear, int newId,
                     int oldId)
{
    QString sql = QStringLiteral("select sum(SPDet.Qty * SPDet.Rate) from SP join SPDet on SP.SPId = SPDet.SPId "
                                 "where SP.NewId = ? and SP.OldId = ? and SP.DocId = 165 and SP.DocDate >= ? and SP.DocDate < ?");
    // The upper bound is the day after toDate, compared with "less than", so a value carrying a
    // time on the last day still counts.
    QVariantList params{newId, oldId, fromDate, toDate.addDays(1)};
    if (actId > 0) {
        sql += QStringLiteral(" and SP.Act1Id = ?");
        params << actId;
    }
    auto rs = RequireConn(cnYear)->query(sql, params);
    return rs.next() ? Val(rs.value(0)) : 0.0;
}

void RenumberAgA(const db::ConnPtr& cnYear, const QString& oldPref, qint64 oldNo, const QString& newPref, qint64 newNo,
                 int docId, int newId, int oldId)
{
    auto cn = RequireConn(cnYear);
    db::Transaction tr(cn);
    // The bound values follow the question marks: the new prefix and number first, the old ones
    // last, where they select the rows.
    for (const char* table : {"AgA1", "AgA2"})
        cn->exec(QStringLiteral("update %1 set DocPref = ?, DocNo = ? where NewId = ? and OldId = ? and DocId = ? "
                                "and DocPref = ? and DocNo = ?")
                     .arg(QLatin1String(table)),
                 {newPref, newNo, newId, oldId, docId, oldPref, oldNo});
    tr.commit();
}
