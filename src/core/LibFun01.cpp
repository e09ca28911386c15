/*
 * Reads stored values as numbers and text, runs small look-ups against the databases, and puts
 * errors before the user. GetPrdFld1Val and GetPaperSize go through GetFldVal and so inherit its
 * error handling, while GetDocIdsByType and GetFormSetVal let exceptions reach the caller.
 * LibErrorBox, LibNotice and ControlSetErrorBox first offer the description to ReportLostSession
 * and stop if it takes it. That function and LostSessionScope share two per-thread variables,
 * which keep one action from repeating the same box.
 */
#include "core/LibFun01.h"
#include "core/LibFun02.h"

#include "core/Context.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/MsgBox.h"

#include <QRegularExpression>
#include <cmath>

using namespace ui;

namespace {

const QString kSupportText = QStringLiteral(
    "Please write down the above error number and message, and contact "
    "Quorvel support department. It is recommended that you capture "
    "the screen by 'Print Screen' key and save it.");

// This and the next two helpers read a db::DbError's own fields; another exception gives number 0,
// its what() text and an empty source.
int numberOf(const std::exception& e)
{
    if (auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->number();
    return 0;
}

QString descriptionOf(const std::exception& e)
{
    if (auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->description();
    return QString::fromUtf8(e.what());
}

QString sourceOf(const std::exception& e)
{
    if (auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->source();
    return {};
}

}  // namespace

// ------------------------------------------------------------------ values

double Val(const QString& s)
{
    // Leading blanks, a sign, digits, a point, digits, an exponent; stops at
    // the first character that does not fit.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    // The match is tied to the start of the text but not to its end, so "-12.50 kg" gives -12.5
    // and "1,250" gives 1, as the comma ends the number.
    const auto m = re.match(s);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).toDouble();
}

double Val(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    // Other types are read through their text, so a date written as 2024-03-31 counts as 2024.
    default:
        return Val(v.toString());
    }
}

QString Str(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Fifteen significant digits hide binary residue: the sum of 0.1 and 0.2 gives "0.3". From
    // 1e15 upwards the text has an exponent.
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

bool IsNumeric(const QString& s)
{
    bool ok = false;
    s.trimmed().toDouble(&ok);
    return ok;
}

// --------------------------------------------------------- error reports

namespace {

// The count of scopes open on this thread, and below it whether a lost session was met since the
// outermost one opened.
thread_local int t_lostScopes = 0;
thread_local bool t_lostMet = false;

// A lost server session is reported in its own plain words, without numbers,
// statement or the support text: the next statement opens a new session.
bool reportedAsLost(const QString& description) { return ReportLostSession(description); }

}  // namespace

bool ReportLostSession(const QString& description)
{
    if (!db::isLostSessionMessage(description))
        return false;
    // A save whose outcome is not known yet: the user is told it once the
    // server answers (MsgBox takes it up).
    const QString text = db::isCommitNotKnownMessage(description) ? description + QLatin1Char(' ') + ui::CommitAskedText()
                                                                   : description;
    // With no scope open the box is shown at each call; inside one, the first loss shows it and
    // later ones stay silent.
    if (t_lostScopes == 0 || !t_lostMet)
        MsgBox(text, vbExclamation, QStringLiteral("Informative message"));
    // Outside a scope the flag stays false, so that the next loss is shown again.
    t_lostMet = t_lostScopes > 0;
    // True even when the box was held back, so that the caller does not put up its own error box
    // instead.
    return true;
}

// Scopes may nest. m_outer has to be taken before the count goes up, and the flag is cleared by
// the outermost scope alone; otherwise an inner scope opened after a loss would let the box appear
// a second time.
LostSessionScope::LostSessionScope() : m_outer(t_lostScopes == 0)
{
    if (m_outer)
        t_lostMet = false;
    ++t_lostScopes;
}

// Closing an inner scope leaves the flag set, so the outer one can still learn of the loss.
LostSessionScope::~LostSessionScope()
{
    if (--t_lostScopes == 0)
        t_lostMet = false;
}

// The flag is shared by nested scopes, so an inner scope also answers true for a loss met before
// it was opened.
bool LostSessionScope::lost() const { return t_lostMet; }

void LibErrorBox(const QString& firstLine, const QString& title, int number, const QString& description,
                 const QString& source, bool withSource)
{
    if (reportedAsLost(description))
        return;
    QString text = firstLine + QStringLiteral("\r\r") + QString::number(number) + QLatin1Char(' ') + description;
    if (withSource)
        text += QLatin1Char(' ') + source;
    text += QStringLiteral("\r\r") + kSupportText;
    MsgBox(text, vbCritical, title);
}

void LibNotice(const QString& code, const QString& description, int number, const QString& source, int icon,
               const QString& title)
{
    if (reportedAsLost(description))
        return;
    MsgBox(code + description + QLatin1Char(' ') + QString::number(number) + QLatin1Char(' ') + source, icon, title);
}

void LibNotice(const QString& code, const std::exception& e, int icon, const QString& title)
{
    LibNotice(code, descriptionOf(e), numberOf(e), sourceOf(e), icon, title);
}

void ControlSetErrorBox(const QString& title, int number, const QString& description)
{
    if (reportedAsLost(description))
        return;
    MsgBox(QStringLiteral("Please note down the following error message, and contact Quorvel.\n\n") +
               QString::number(number) + QStringLiteral(", ") + description,
           vbCritical, title);
}

// ------------------------------------------------------- database helpers

const db::ConnPtr& RequireConn(const db::ConnPtr& cn)
{
    // Thrown before a query is tried, so inside the helpers' try blocks an empty slot is reported
    // just as a failed statement is. The reference returned is the argument itself and lives no
    // longer than the caller's pointer.
    if (!cn)
        throw db::DbError(db::ErrorKind::Misuse, 3709,
                          QStringLiteral("The connection cannot be used to perform this operation."));
    return cn;
}

QVariant GetFldVal(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    try {
        auto rs = RequireConn(cn)->query(sql, params);
        // No row and a Null both give a valid, empty text. They must not give an invalid QVariant,
        // since IsEmptyValue takes that as the sign of a failed query.
        if (!rs.next())
            return QString(QLatin1String(""));
        const QVariant v = rs.value(0);
        if (v.isNull())
            return QString(QLatin1String(""));
        return v;
    } catch (const std::exception& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."),
                    QStringLiteral("Quorvel internal error (LibFun01/01)"), numberOf(e), descriptionOf(e),
                    sourceOf(e), true);
        return QVariant();
    }
}

// False stands both for no row and for a failed query; the error report is what tells them apart.
bool RecExists(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    try {
        auto rs = RequireConn(cn)->query(sql, params);
        return rs.next();
    } catch (const std::exception& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error (01/04)."),
                    QStringLiteral("Quorvel internal error(LibFun01/04)"), numberOf(e), descriptionOf(e));
        return false;
    }
}

// The query is expected to give the largest key in its first column: 41 leads to 42.
double GetNextId(const db::ConnPtr& cn, const QString& sql, const QString& tag, const QVariantList& params)
{
    try {
        auto rs = RequireConn(cn)->query(sql, params);
        if (!rs.next())
            return 1;
        const QVariant v = rs.value(0);
        // Needed besides the test for no row, because max() over an empty table gives one row
        // holding Null.
        if (v.isNull())
            return 1;
        // Fixed point with four decimals, as the key type holds it.
        return std::round((Val(v) + 1) * 10000.0) / 10000.0;
    } catch (const std::exception& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error (01/03)."),
                    QStringLiteral("Quorvel internal error(LibFun01/03) [") + tag + QLatin1Char(']'), numberOf(e),
                    descriptionOf(e));
        return 0;
    }
}

qint64 RequireKey(double nextId, const QString& what)
{
    // Refuses whatever lies below 1, not just the 0 that marks a failure.
    if (nextId < 1)
        throw db::DbError(db::ErrorKind::Misuse, 0,
                          QStringLiteral("No new key could be taken for %1; nothing was saved.").arg(what));
    // Goes to the nearest whole number, so a key held as 41.9999 becomes 42 where a plain cast
    // would give 41.
    return qint64(std::llround(nextId));
}

// --------------------------------------------------------------- look-ups

QString GetPrdFld1Val(qint64 prdId)
{
    // Str gives "" for a missing row, a Null and a failed query alike.
    return Str(GetFldVal(G.cnMst2, QStringLiteral("Select PrdFldVal from PrdDetFld where PrdId = ? And PrdFldId = 1"),
                         {prdId}));
}

QString GetCompFlag(int newId, int position, const db::ConnPtr& cn)
{
    try {
        auto rs = cn->query(QStringLiteral("Select * from NewMst where NewId = ?"), {newId});
        if (!rs.next()) {
            MsgBox(QStringLiteral("The requested company information can not be retrieved. (LibFun01/20)"), vbCritical,
                   QStringLiteral("Internal working error"));
            // "E" marks a missing company row, whereas an unsupported position or a caught error
            // gives empty text.
            return QStringLiteral("E");
        }
        const QString res = rs.str(QStringLiteral("NewRes1"));
        // Positions count from 1 and mid() from 0, so position 8 reads index 7. Text shorter than
        // the position gives an empty flag.
        if (position == 8 || position == 9)
            return res.mid(position - 1, 1);
        return {};
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(01/20) "), descriptionOf(e), numberOf(e), sourceOf(e), vbInformation,
                  QStringLiteral("Information message"));
        return {};
    }
}

int GetPaperSize(int newId)
{
    // A missing row, a Null or a failed query all come out as size 0 through Val.
    return int(std::lround(Val(GetFldVal(G.cnSet, QStringLiteral("Select Pprsize from PrintSet where NewId = ?"), {newId}))));
}

// The ids come back joined by commas, as in "2,5,7", a form that ParseIdList can read. Query
// errors are not caught here.
QString GetDocIdsByType(const QString& typeList)
{
    // The list arrives as quoted codes; each code becomes a bound value.
    QStringList codes;
    // The statement upper-cases the stored type, so the codes must be upper-cased too or "sale"
    // would match nothing.
    for (const QString& c : ParseQuotedList(typeList))
        codes << c.toUpper();
    if (codes.isEmpty())
        return {};
    QVariantList params;
    const QString marks = BindList(codes, params);
    QStringList ids;
    auto rs = G.cnDatSet->query(
        QStringLiteral("Select DocId from DocIdDef where upper(trim(DocType)) IN (%1) order by DocId").arg(marks),
        params);
    while (rs.next())
        ids << Str(rs.value(0));
    return ids.join(QLatin1Char(','));
}

QString GetFormSetVal(int newId, const QString& orderKind, int docId, const QString& selector)
{
    auto rs = G.cnSet->query(
        QStringLiteral("Select * from FormSet where NewId = ? And trim(ERPDocType) = ? And DocId = ?"),
        {newId, orderKind.trimmed(), docId});
    if (!rs.next())
        return {};
    const QString sel = selector.trimmed();
    if (sel == QLatin1String("1"))
        return rs.str(QStringLiteral("AutoDocNo"));
    // Selectors 2 and 3 read the same column. Another selector gives empty text, just as a missing
    // settings row does.
    if (sel == QLatin1String("2") || sel == QLatin1String("3"))
        return rs.str(QStringLiteral("DiscType"));
    return {};
}

QString FindRsValue(db::Table& rs, const QString& criteria, const QString& column)
{
    try {
        if (rs.isEmpty())
            return {};
        // Two-character operators stand before the one-character ones, or "<=" would be read as
        // "<" with a value starting in "=". "[PrdId] >= 10" splits into PrdId, >= and 10.
        static const QRegularExpression re(QStringLiteral("^\\s*\\[?(\\w+)\\]?\\s*(<>|<=|>=|=|<|>)\\s*(.*?)\\s*$"));
        const auto m = re.match(criteria);
        // A criterion that does not fit the pattern, like an unknown column below, is thrown to
        // this routine's own catch: the user sees a box and the caller gets empty text.
        if (!m.hasMatch())
            throw db::DbError(db::ErrorKind::Syntax, 3001,
                              QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."));
        const int col = rs.indexOf(m.captured(1));
        if (col < 0)
            throw db::DbError(db::ErrorKind::Syntax, 3265, QStringLiteral("Item cannot be found in the collection: %1").arg(m.captured(1)));
        const QString op = m.captured(2);
        QString raw = m.captured(3);
        // The length test keeps a lone quote, which both starts and ends the text, from being
        // taken as a quoted value.
        const bool isText = raw.startsWith(QLatin1Char('\'')) && raw.endsWith(QLatin1Char('\'')) && raw.size() >= 2;
        if (isText)
            raw = raw.mid(1, raw.size() - 2);
        auto cmp = [&](const QVariant& v) -> int {
            // An unquoted number compares by value, so 9 is below 10. Quoted or non-numeric values
            // compare as text without regard to case, and there "9" stands above "10".
            if (!isText && IsNumeric(raw)) {
                const double a = Val(v), b = raw.toDouble();
                return a < b ? -1 : (a > b ? 1 : 0);
            }
            return QString::compare(Str(v), raw, Qt::CaseInsensitive);
        };
        for (int r = 0; r < rs.size(); ++r) {
            const QVariant v = rs.rows.at(r).at(col);
            // A Null matches no operator, not even <>, as in SQL.
            if (v.isNull())
                continue;
            const int c = cmp(v);
            const bool hit = (op == QLatin1String("=") && c == 0) || (op == QLatin1String("<>") && c != 0) ||
                             (op == QLatin1String("<") && c < 0) || (op == QLatin1String(">") && c > 0) ||
                             (op == QLatin1String("<=") && c <= 0) || (op == QLatin1String(">=") && c >= 0);
            if (hit) {
                rs.current = r;
                return Str(rs.value(r, column));
            }
        }
        // With no match the table is left past its last row, so its former position is lost. An
        // empty table or a bad criterion returns earlier and leaves the position alone.
        rs.current = rs.size();
        return {};
    } catch (const std::exception& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error(GetData)"),
                    numberOf(e), descriptionOf(e));
        return {};
    }
}
