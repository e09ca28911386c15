// The common library's database helpers and its three forms of error report.
//
// GetFldVal, RecExists and GetNextId catch their own errors, report them in
// the library error box and return a neutral value, so callers go on. Every
// routine that takes query text also takes the values as bound parameters.
#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QVariant>

// ---- values -------------------------------------------------------------

// The query value of GetFldVal: a value read, the empty text (no row or Null)
// or the empty value (the query failed; an invalid QVariant). The empty value
// reads as "" where text is wanted and as 0 where a number is wanted.
inline bool IsEmptyValue(const QVariant& v) { return !v.isValid(); }

// Number of a value the way the windows read one: a number as it is, text by
// its leading number ("12abc" is 12, "" and "abc" are 0), Null and the empty
// value 0.
double Val(const QVariant& v);
double Val(const QString& s);
// Text of a value: Null and the empty value give "", numbers without trailing zeros.
QString Str(const QVariant& v);
// True when the text (trimmed) reads as a number as a whole.
bool IsNumeric(const QString& s);

// ---- the three database helpers ----------------------------------------

QVariant GetFldVal(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {});
bool RecExists(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {});
// The largest value plus one (1 when there is none), to four decimals; 0
// after a failure, which the box titled with the tag reports.
double GetNextId(const db::ConnPtr& cn, const QString& sql, const QString& tag = QString(),
                 const QVariantList& params = {});

// A key from GetNextId for a row about to be written: a failed look-up (0)
// never becomes a key; it raises db::DbError so that the save rolls back.
qint64 RequireKey(double nextId, const QString& what);

// The connection of a slot, or db::DbError when the slot holds none (a
// routine called before a company was chosen).
const db::ConnPtr& RequireConn(const db::ConnPtr& cn);

// ---- other single-value look-ups --------------------------------------

QString GetPrdFld1Val(qint64 prdId);
QString GetCompFlag(int newId, int position, const db::ConnPtr& cn);
int GetPaperSize(int newId);
// typeList: type codes, each in single quotes, separated by commas ("'SALE','DLCH'").
QString GetDocIdsByType(const QString& typeList);
QString GetFormSetVal(int newId, const QString& orderKind, int docId, const QString& selector);
// Searches the rows from the first for "Column op value" (op one of = <> < > <= >=;
// text values in single quotes) and returns the named column as text; the
// table is left on the row found.
QString FindRsValue(db::Table& rs, const QString& criteria, const QString& column);

// ---- error reports -----------------------------------------------------

// Form 1: the library error box (critical). withSource adds the error's source.
void LibErrorBox(const QString& firstLine, const QString& title, int number, const QString& description,
                 const QString& source = QString(), bool withSource = false);
// Form 2: the library notice; code ends in a blank of its own.
void LibNotice(const QString& code, const QString& description, int number, const QString& source, int icon,
               const QString& title);
// Form 2 for a caught error: its number, description and source.
void LibNotice(const QString& code, const std::exception& e, int icon, const QString& title);
// A lost server session (or one given up because its server did not
// answer) in its own plain box. Inside a LostSessionScope the
// box is shown once: one action meeting a broken session says so once.
// Returns false (and shows nothing) for any other description.
bool ReportLostSession(const QString& description);
class LostSessionScope {
public:
    LostSessionScope();
    ~LostSessionScope();
    LostSessionScope(const LostSessionScope&) = delete;
    LostSessionScope& operator=(const LostSessionScope&) = delete;
    // A lost session was met (and reported) inside this scope.
    bool lost() const;

private:
    bool m_outer;
};
// Form 3: the control-set error box of ClearControls and EnableControls.
void ControlSetErrorBox(const QString& title, int number, const QString& description);
