/*
 * Computes the values and checks a product record needs before it is saved or deleted. A new code
 * takes one path: the codes already stored under a prefix are read, serialsOf turns their endings
 * into sorted numbers, FirstFreeSerial picks one and serialText pads it. The tree keys and the
 * PrdExt1 string are built and cut by fixed positions, so builder and reader must change together.
 * ChkPrdInUse stands apart: it takes the company and year from the global G and shows its own
 * messages.
 */
#include "masters/PrdMstLib.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/db/Server.h"
#include "platform/ui/MsgBox.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

using namespace ui;

// ---- tree keys -----------------------------------------------------------

QString NodeKind(const QString& key) { return key.size() > 1 ? key.mid(1, 1) : QString(); }

// Cuts off the apostrophe and kind letter in front and the apostrophe behind: "'G12'" has 5
// characters, so 2 are taken from position 2, giving 12. Text that is no number also gives 0.
qint64 NodeId(const QString& key) { return key.size() > 3 ? key.mid(2, key.size() - 3).toLongLong() : 0; }

QString MainGrpKey(qint64 id) { return QStringLiteral("'G%1'").arg(id); }
QString GrpKey(qint64 id) { return QStringLiteral("'S%1'").arg(id); }
QString PrdKey(qint64 id) { return QStringLiteral("'P%1'").arg(id); }

// ---- codes ----------------------------------------------------------------

int FirstFreeSerial(const QList<int>& ascending)
{
    if (ascending.isEmpty())
        return 1;
    // The scan starts at the lowest serial, not at 1, and needs sorted input. With 1,2,2,4: n goes
    // to 2, the second 2 is skipped, 4 is not 3, so the loop ends and 3 is returned.
    int n = ascending.first();
    for (int i = 1; i < ascending.size(); ++i) {
        if (ascending.at(i) == n)   // two rows with one serial: the serial is taken once
            continue;
        if (ascending.at(i) != n + 1)
            break;
        n = ascending.at(i);
    }
    return n + 1;
}

namespace {

// The serials of the codes the query returns (the numeric value of their last
// `digits` characters), in ascending order.
QList<int> serialsOf(const db::ConnPtr& cn, const QString& sql, const QVariantList& params, int digits)
{
    QList<int> out;
    auto rs = RequireConn(cn)->query(sql, params);
    while (rs.next())
        out << int(Val(rs.value(0).toString().right(digits)));
    // The queries have no order by, and FirstFreeSerial would take an unsorted list for one with a
    // gap.
    std::sort(out.begin(), out.end());
    return out;
}

// The last `digits` characters of the serial written with leading zeros.
QString serialText(int n, int digits) { return QString::number(n).rightJustified(digits, QLatin1Char('0')).right(digits); }

}  // namespace

QString NextMainGrpCode(const db::ConnPtr& cn, int newId)
{
    const auto serials = serialsOf(cn, QStringLiteral("select PrdGrpMnCode from PrdGrpMn where NewId = ?"), {newId}, 2);
    // The padding keeps two characters: 7 becomes "07", and 100 becomes "00".
    return serialText(FirstFreeSerial(serials), 2);
}

// mainCode must be exactly two characters, because it is compared with the first two of each
// stored code. Nothing is reserved here: a second call before the new group is stored gives the
// same code.
QString NextGrpCode(const db::ConnPtr& cn, int newId, const QString& mainCode)
{
    const auto serials = serialsOf(cn, QStringLiteral("select PrdGrpCode from PrdGrpMst where substr(PrdGrpCode, 1, 2) = ? and NewId = ?"),
                                   {mainCode, newId}, 2);
    return mainCode + serialText(FirstFreeSerial(serials), 2);
}

QString NextPrdCode(const db::ConnPtr& cn, int newId, const QString& grpCode)
{
    const auto serials = serialsOf(cn, QStringLiteral("select PrdCode from PrdMst where substr(PrdCode, 1, 4) = ? and NewId = ?"),
                                   {grpCode, newId}, 3);
    // With "0501001" and "0501002" stored, the serials 1 and 2 give 3, so group "0501" gets
    // "0501003".
    return grpCode + serialText(FirstFreeSerial(serials), 3);
}

// ---- name and settings ------------------------------------------------------

QString ComposePrdName(const QStringList& attributes)
{
    // value(0) gives an empty text for an empty list, where at(0) would be out of range. Empty
    // later attributes add no dash, so "A", "", "C" become "A-C".
    QString name = attributes.value(0);
    for (int i = 1; i < attributes.size(); ++i)
        if (!attributes.at(i).isEmpty())
            name += QLatin1Char('-') + attributes.at(i);
    return name;
}

namespace {
QString digitOrZero(const QString& s)
{
    // Only the first character after trimming counts: " 3 " gives "3", "12" gives "1", and "x" or
    // an empty text gives "0".
    const QString t = s.trimmed();
    return !t.isEmpty() && t.at(0).isDigit() ? t.left(1) : QStringLiteral("0");
}
}  // namespace

QString BuildPrdExt1(int prdTypeId, const QString& decQty, const QString& decRate, const QString& stored)
{
    // Type 2 with decimals "3" and "x" over a stored "0112ABC" gives "0230ABC". The padding never
    // shortens, so an id above kMaxPrdTypeId would push the later positions along. A stored text
    // of four characters or fewer adds nothing.
    return QString::number(prdTypeId).rightJustified(2, QLatin1Char('0')) + digitOrZero(decQty) + digitOrZero(decRate) +
           stored.mid(4);
}

int PrdExt1TypeId(const QString& ext1) { return int(Val(ext1.left(2))); }
QString PrdExt1QtyDec(const QString& ext1) { return QString::number(int(Val(ext1.mid(2, 1)))); }
QString PrdExt1RateDec(const QString& ext1) { return QString::number(int(Val(ext1.mid(3, 1)))); }

// ---- extra fields -------------------------------------------------------------

double DerivedFldValue(double a, double b, double c, int prdTypeId)
{
    // For type 1, 1000 x 100 x 1 gives 100000, which is scaled to 7.85.
    const double v = a * b * c;
    if (prdTypeId == 1)
        return v * 7.85 / 100000;
    if (prdTypeId == 2)
        return v;
    return 0;
}

QString ShortestDecimal(double v)
{
    // Zero must leave here because its logarithm is minus infinity, which has no int value;
    // infinity and NaN are also written as "0".
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    // Fifteen significant digits drop the binary noise of the product (7.8500000000000005).
    QString s = QString::number(v, 'f', std::max(0, 14 - int(std::floor(std::log10(std::fabs(v))))));
    // Zeros are cut only behind a decimal point; without this test a whole number printed with no
    // decimals, such as 100000000000000, would lose its own zeros.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// ---- checks ---------------------------------------------------------------------

bool MstValueTaken(const db::ConnPtr& cn, const char* table, const char* column, const char* idColumn, int newId,
                   const QString& value, qint64 excludeId)
{
    // Table and column names cannot be bound as parameters, so they are put into the text, while
    // the value stays bound. The last condition leaves out the row being edited, so its own
    // unchanged name does not count as taken.
    const QString sql = QStringLiteral("select 1 from %1 where upper(trim(%2)) = upper(trim(?)) and NewId = ? and %3 <> ?")
                            .arg(QLatin1String(table), QLatin1String(column), QLatin1String(idColumn));
    return RecExists(cn, sql, {value, newId, excludeId});
}

bool ChkPrdInUse(qint64 prdId)
{
    // The statements of one year, in the order they are tried; a year file
    // without one of the tables is searched in the others.
    static const char* const kUses[] = {
        "select SPDet.PrdId from SPDet, SP where SP.SPId = SPDet.SPId and SP.NewId = ? and SP.OldId = ? and SPDet.PrdId = ? limit 1",
        "select SF2.PrdId from SF2, SF1 where SF1.SF1Id = SF2.SF1Id and SF1.NewId = ? and SF1.OldId = ? and SF2.PrdId = ? limit 1",
        "select PrdId from OpStk where NewId = ? and OldId = ? and PrdId = ? limit 1",
        "select PrdId from PrdEnt where PrdId = ? limit 1",
        "select Book2.PrdId from Book2, Book1 where Book1.Book1Id = Book2.Book1Id and Book1.NewId = ? and Book1.OldId = ? "
        "and Book2.PrdId = ? limit 1",
    };
    try {
        // The years are read into a list first, so this result set is closed before the year files
        // are opened and searched.
        QList<QPair<qint64, QString>> years;
        {
            auto rs = RequireConn(G.cnSys)->query(QStringLiteral("select OldId, DbName from OldMst where NewId = ? order by OldId"),
                                                  {G.intNewId});
            while (rs.next())
                years.append({rs.lng(QStringLiteral("OldId")), rs.str(QStringLiteral("DbName"))});
        }
        for (const auto& [oldId, dbName] : years) {
            db::ConnPtr cn;
            // The current year is searched over the connection already open; each other year gets
            // its own, released at the end of its turn.
            if (oldId == G.intOldId && G.cnYear) {
                cn = G.cnYear;
            } else {
                // The file name comes from the database: it is opened only inside the program folder.
                const QString path = ResolveInAppPath(dbName);
                try {
                    // Throwing here sends an empty path and an absent file to the same handler as
                    // a failed open, so all three end in one message and a refusal.
                    if (path.isEmpty() || !db::databaseExists(path))
                        throw db::DbError(db::ErrorKind::CannotOpen, 0, dbName);
                    cn = db::Connection::open(path);
                    NameYearData(cn, G.cnSys, G.intNewId, oldId);
                } catch (const db::DbError&) {
                    MsgBox(QStringLiteral("File ") + dbName + QStringLiteral(" not found"), vbCritical,
                           QStringLiteral("validation Message"));
                    return false;
                }
            }
            for (const char* sql : kUses) {
                const QString s = QString::fromLatin1(sql);
                // The parameters must match the placeholders: the PrdEnt statement names no NewId
                // and takes the product id alone, the others take company, year and product.
                const QVariantList params = s.contains(QLatin1String("NewId")) ? QVariantList{G.intNewId, oldId, prdId}
                                                                               : QVariantList{prdId};
                try {
                    if (!cn->query(s, params).isEmpty()) {
                        MsgBox(QStringLiteral("There are some transactions for this product, therefore it can not be deleted."),
                               vbCritical, QStringLiteral("Message"));
                        return false;
                    }
                } catch (const db::DbError& e) {
                    // Only a missing table lets the search go on to the next statement. Another
                    // error goes to the outer handler, which refuses the deletion, since an
                    // unfinished search proves nothing.
                    if (e.kind() != db::ErrorKind::MissingTable)
                        throw;
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        // The product is kept; the operator learns why.
        LibNotice(QStringLiteral("(ChkPrdInUse) "), e, vbCritical, QStringLiteral("Message"));
        return false;
    }
}
