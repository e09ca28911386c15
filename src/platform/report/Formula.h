// The report formula language: selection formulas, sort fields, join
// conditions and the expressions of templates.
//
//   {Table.Field}        a field of one of the report's tables (any case)
//   {@Name}              the value of a formula (template default or job value)
//   12  12.5  'text'  "text"  true  false  date(2024, 4, 1)
//   not  and  or  ( )    = <> != < <= > >=   in [a, b, c]
//   + - * /  & (joins texts)
//   if <condition> then <value> else <value>
//   trim(x) upper(x) lower(x) length(x) left(x, n) mid(x, start, n) abs(x)
//   round(x, n) isnull(x)
//
// A formula is parsed into a tree and translated into an SQL expression whose
// every literal is a bound parameter, so no text of a formula ever becomes SQL
// text except the table and field names, which are checked as identifiers.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>

namespace rpt {

// Error numbers of the report engine.
enum ErrorNumber : int {
    ErrTemplateMissing = 20501,
    ErrTemplateSyntax = 20502,
    ErrFormula = 20503,
    ErrDataFile = 20504,
    ErrDatabase = 20505,
    ErrOutputFile = 20506,
    ErrPrinter = 20507,
    ErrUsage = 20508,
};

class ReportError : public std::exception {
public:
    ReportError(int number, QString description, QString source = QStringLiteral("Report engine"));
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Node {
    enum Kind { Number, Text, Date, Field, Formula, Not, Neg, Binary, In, Func, If };
    Kind kind = Number;
    QVariant value;     // Number, Text, Date (QDate)
    QString table;      // Field
    QString name;       // Field: the field; Formula: the formula's name; Func: the function
    QString op;         // Binary: "and", "or", "=", "<>", "<", "<=", ">", ">=", "+", "-", "*", "/", "&"
    QList<NodePtr> args;
    int depth = 1;      // levels of the tree below and including this node
};

// Parses a whole formula; throws ReportError (ErrFormula) naming the place of
// the first fault. An empty or blank text is an error too: callers that allow
// "no formula" test for it first.
NodePtr ParseFormula(const QString& text);

// Every field that a tree refers to, as (table, field), in order of appearance.
void CollectFields(const NodePtr& node, QList<QPair<QString, QString>>& out);
// Every formula name that a tree refers to.
void CollectFormulas(const NodePtr& node, QStringList& out);

// Turns a tree into SQL. The resolver gives the SQL of a field (it throws
// ReportError for a table that the report does not have); formula values come
// from the second callback. Literals are appended to params in the order of
// their "?" in the text.
struct SqlResolver {
    std::function<QString(const QString& table, const QString& field)> field;
    std::function<QVariant(const QString& name)> formula;
};
QString ToSql(const NodePtr& node, const SqlResolver& resolver, QVariantList& params);

// A text value written into formula text: in apostrophes, an apostrophe
// inside written twice, so any value reads back as exactly itself.
QString QuoteText(const QString& value);

// True when the text is a plain identifier (letters, digits, underscore; not
// starting with a digit): the only names that reach SQL text.
bool IsIdentifier(const QString& s);
// The identifier in double quotes, for SQL text.
QString QuoteIdent(const QString& s);

}  // namespace rpt
