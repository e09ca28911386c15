/*
 * Finds in OldMst the company's year that ends on the day before a given date, and answers either
 * whether it exists or with an open connection to its database. Both entry points run the same
 * query, so they agree on which year counts. Exceptions from the look-up or the opening end in a
 * notice and a negative result.
 */
#include "engine/PrevYear.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

namespace {

void report(const QString& code, const std::exception& e)
{
    LibNotice(code, e, ui::vbInformation, QStringLiteral("Information message"));
}

db::Recordset yearsEndingBefore(const db::ConnPtr& cn, const QDate& frDt, int newId)
{
    // A start of 1 April 2024 looks for OldToDt 31 March 2024; callers read just the first row, so
    // the lowest OldId wins among several.
    RequireConn(cn);
    // The day before as a date: the 1st of a month gives the month before's last day.
    return cn->query(QStringLiteral("select OldId, DbName from OldMst where NewId = ? and OldToDt = ? order by OldId"),
                     {newId, frDt.addDays(-1)});
}

}  // namespace

bool HasPrevYear(const QDate& frDt, int newId, int, const db::ConnPtr& cnSysDb)
{
    try {
        auto rs = yearsEndingBefore(cnSysDb, frDt, newId);
        return rs.next();
    } catch (const std::exception& e) {
        report(QStringLiteral("(Util-01/20 Check Last Year) "), e);
        return false;
    }
}

db::ConnPtr OpenPrevYearConn(const QDate& frDt, int newId, int, const db::ConnPtr& cnSysDb)
{
    QString dbName;
    qint64 oldId = 0;
    try {
        auto rs = yearsEndingBefore(cnSysDb, frDt, newId);
        // No such year is a normal answer, given without a notice.
        if (!rs.next())
            return nullptr;
        dbName = rs.str(QStringLiteral("DbName")).trimmed();
        oldId = rs.lng(QStringLiteral("OldId"));
    } catch (const std::exception& e) {
        report(QStringLiteral("(Util-01/19 Last connection) "), e);
        return nullptr;
    }
    try {
        // The file name comes from the database: it is opened only inside the program folder.
        const QString path = ResolveInAppPath(dbName);
        // Thrown to reach the handler below, so a refused name is reported like a failed open.
        if (path.isEmpty())
            throw db::DbError(db::ErrorKind::CannotOpen, 3044,
                              QStringLiteral("'%1' is not a file of the program folder.").arg(dbName));
        auto cn = schema::openDb(path, schema::DbKind::Year);
        NameYearData(cn, cnSysDb, newId, oldId);
        return cn;
    } catch (const std::exception& e) {
        report(QStringLiteral("(Util-01/19 Last connection) "), e);
        return nullptr;
    }
}
