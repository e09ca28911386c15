/*
 * Reads a report formula into a tree of nodes and writes such a tree as an SQL expression. The
 * text is first cut into tokens, which a recursive parser then joins into nodes; the first error
 * ends the work with a ReportError that gives the position. The finished tree can be searched for
 * the fields and formulas it names before it is translated. Translation keeps the formula's
 * constants out of the SQL: they go into a list of parameters whose order must match the "?" marks
 * in the text.
 */
#include "platform/report/Formula.h"

#include <QDate>
#include <QHash>

#include <algorithm>

namespace rpt {

ReportError::ReportError(int number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source))
{
    m_what = QStringLiteral("%1 (%2)").arg(m_description).arg(m_number).toUtf8();
}

// Plain ASCII only, and no digit in front: "Item_2" passes, "2Item" does not. QuoteIdent() does
// not double quotes inside a name, so a name has to pass here before it goes there.
bool IsIdentifier(const QString& s)
{
    if (s.isEmpty() || s.size() > 128)
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// A quote inside is doubled, so O'Neil becomes 'O''Neil'.
QString QuoteText(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Names are checked identifiers. Lower case: a server folds unquoted names
// in the schema to lower case, a file matches names without regard to case.
QString QuoteIdent(const QString& s) { return QLatin1Char('"') + s.toLower() + QLatin1Char('"'); }

namespace {

// The kind decides which of the other members mean anything. A token left at its defaults is the
// End token.
struct Token {
    enum Kind { End, Number, Text, Field, Formula, Word, Op };
    Kind kind = End;
    QString text;     // Word (lower case), Op, Text value, Formula name
    QString table;    // Field
    QString field;    // Field
    double number = 0;
    bool integral = true;
    int pos = 0;      // 1-based position in the formula
};

// Does not return, so callers need no return of their own after it, and a switch case that ends in
// it does not run on into the next.
[[noreturn]] void fail(int pos, const QString& what)
{
    throw ReportError(ErrFormula, QStringLiteral("Error in formula at character %1: %2").arg(pos).arg(what));
}

QString describe(const Token& t)
{
    switch (t.kind) {
    case Token::End: return QStringLiteral("the end of the formula");
    case Token::Number: return QStringLiteral("the number %1").arg(t.text);
    case Token::Text: return QStringLiteral("a quoted text");
    case Token::Field: return QStringLiteral("the field {%1.%2}").arg(t.table, t.field);
    case Token::Formula: return QStringLiteral("the formula {@%1}").arg(t.text);
    case Token::Word: return QStringLiteral("\"%1\"").arg(t.text);
    case Token::Op: return QStringLiteral("\"%1\"").arg(t.text);
    }
    return QString();
}

// Each branch moves i past what it read. The list closes with an End token, and the parser steps
// only over tokens it has recognised as something else, so it cannot run off the list.
QList<Token> tokenize(const QString& s)
{
    QList<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i + 1;
        if (c == QLatin1Char('{')) {
            const int close = int(s.indexOf(QLatin1Char('}'), i + 1));
            if (close < 0)
                fail(t.pos, QStringLiteral("a field reference has no closing brace"));
            const QString inner = s.mid(i + 1, close - i - 1).trimmed();
            if (inner.startsWith(QLatin1Char('@'))) {
                t.kind = Token::Formula;
                t.text = inner.mid(1).trimmed();
                if (!IsIdentifier(t.text))
                    fail(t.pos, QStringLiteral("\"{%1}\" is not a formula name").arg(inner));
            } else {
                // Split at the first dot: "{A.B.C}" gives the field "B.C", which is no identifier
                // and is refused. Without a dot both names are empty and are refused as well.
                const int dot = int(inner.indexOf(QLatin1Char('.')));
                t.kind = Token::Field;
                t.table = dot < 0 ? QString() : inner.left(dot).trimmed();
                t.field = dot < 0 ? QString() : inner.mid(dot + 1).trimmed();
                if (!IsIdentifier(t.table) || !IsIdentifier(t.field))
                    fail(t.pos, QStringLiteral("\"{%1}\" is not a field; write {Table.Field}").arg(inner));
            }
            i = close + 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote inside is written twice.
            QString value;
            int j = i + 1;
            bool closed = false;
            // 'it''s' gives it's. Only the kind of quote that opened the text ends it, so the
            // other kind needs no doubling.
            while (j < n) {
                if (s.at(j) == c) {
                    if (j + 1 < n && s.at(j + 1) == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += s.at(j++);
            }
            if (!closed)
                fail(t.pos, QStringLiteral("a quoted text has no closing quote"));
            t.kind = Token::Text;
            t.text = value;
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            int j = i;
            bool dot = false;
            // Takes one dot at most: "1.2.3" becomes 1.2 and .3, and the parser then refuses the
            // second number. A sign is a token of its own.
            while (j < n && (s.at(j).isDigit() || (s.at(j) == QLatin1Char('.') && !dot))) {
                if (s.at(j) == QLatin1Char('.'))
                    dot = true;
                ++j;
            }
            if (j < n && (s.at(j).isLetter() || s.at(j) == QLatin1Char('_')))
                fail(j + 1, QStringLiteral("a number runs into a word"));
            t.kind = Token::Number;
            t.text = s.mid(i, j - i);
            bool ok = false;
            t.number = t.text.toDouble(&ok);
            if (!ok)
                fail(t.pos, QStringLiteral("\"%1\" is not a number").arg(t.text));
            // Below this limit a double holds each whole number exactly, so turning it into a
            // qint64 later loses nothing. "12" is whole, "12.0" is not.
            t.integral = !dot && std::abs(t.number) < 9.0e15;
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_')))
                ++j;
            t.kind = Token::Word;
            // Lower case here lets the parser compare with lower-case words only, so IF and If
            // both read as "if".
            t.text = s.mid(i, j - i).toLower();
            i = j;
        } else {
            static const QStringList two = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                            QStringLiteral("!=")};
            const QString pair = s.mid(i, 2);
            t.kind = Token::Op;
            // Pairs are tried before single characters, else "<=" would be read as "<" and "=".
            // "!=" is stored as "<>", so later steps know one form only.
            if (two.contains(pair)) {
                t.text = pair == QLatin1String("!=") ? QStringLiteral("<>") : pair;
                i += 2;
            } else if (QStringLiteral("=<>+-*/&()[],").contains(c)) {
                t.text = c;
                ++i;
            } else {
                fail(t.pos, QStringLiteral("the character \"%1\" is not allowed here").arg(c));
            }
        }
        out.append(t);
    }
    Token end;
    // An error at the end points one past the last character: position 4 for a formula of three.
    end.pos = n + 1;
    out.append(end);
    return out;
}

// Functions of the language and their number of values; -1 for other words.
int functionArity(const QString& w)
{
    // "if" and "date" are missing because the parser reads them in its own way. A function added
    // here is written to SQL under its own name unless ToSql() gives it another form.
    static const QHash<QString, int> f = {
        {QStringLiteral("trim"), 1},  {QStringLiteral("upper"), 1}, {QStringLiteral("lower"), 1},
        {QStringLiteral("length"), 1}, {QStringLiteral("left"), 2}, {QStringLiteral("mid"), 3},
        {QStringLiteral("abs"), 1},
        {QStringLiteral("round"), 2}, {QStringLiteral("isnull"), 1}};
    return f.value(w, -1);
}

// One method for each level of binding, the weakest first: or, and, not, comparison, &, + and -, *
// and /, sign, single value. Each calls the next for its operands, so 1 + 2 * 3 becomes 1 + (2 *
// 3). A parser object reads one formula, once.
class Parser {
public:
    explicit Parser(QList<Token> tokens) : m_t(std::move(tokens)) {}

    NodePtr parseAll()
    {
        // Whatever is left after a whole expression is an error: in "1 2" the 2 is refused here.
        NodePtr n = parseOr();
        if (cur().kind != Token::End)
            fail(cur().pos, QStringLiteral("%1 was not expected here").arg(describe(cur())));
        return n;
    }

private:
    // The first limits how deep the parsing methods call themselves, the second how tall the tree
    // grows. A pair of brackets costs two steps of the first, one for itself and one in parseOr(),
    // and the outermost parseOr() costs one, so the hundredth nested bracket is refused (1 + 2 *
    // 100 = 201).
    static constexpr int kMaxDepth = 200;
    static constexpr int kMaxTreeDepth = 900;

    const Token& cur() const { return m_t.at(m_i); }
    bool isOp(const char* op) const { return cur().kind == Token::Op && cur().text == QLatin1String(op); }
    bool isWord(const char* w) const { return cur().kind == Token::Word && cur().text == QLatin1String(w); }
    void expectOp(const char* op)
    {
        if (!isOp(op))
            fail(cur().pos, QStringLiteral("\"%1\" expected, but found %2").arg(QLatin1String(op), describe(cur())));
        ++m_i;
    }

    void expectWord(const char* w)
    {
        if (!isWord(w))
            fail(cur().pos, QStringLiteral("\"%1\" expected, but found %2").arg(QLatin1String(w), describe(cur())));
        ++m_i;
    }

    // Counts a level for as long as the scope lasts. When the constructor throws, its destructor
    // does not run and the count stays raised, which does no harm because the error ends the
    // parse.
    struct DepthGuard {
        Parser* p;
        explicit DepthGuard(Parser* parser) : p(parser)
        {
            if (++p->m_depth > kMaxDepth)
                fail(p->cur().pos, QStringLiteral("the formula is nested too deeply"));
        }
        ~DepthGuard() { --p->m_depth; }
    };

    // A node with values below it. Long chains of operators ("1+1+...") are
    // read in a loop but make a deep tree, which the translation walks
    // recursively and SQLite refuses beyond 1000 levels: stop them here.
    NodePtr seal(const std::shared_ptr<Node>& n) const
    {
        // The values below already carry their depth, so only the direct ones are looked at and
        // the tree is not walked again.
        int below = 0;
        for (const NodePtr& a : n->args)
            below = std::max(below, a->depth);
        n->depth = below + 1;
        if (n->depth > kMaxTreeDepth)
            fail(cur().pos, QStringLiteral("the formula is nested too deeply"));
        return n;
    }

    NodePtr binary(const QString& op, NodePtr a, NodePtr b) const
    {
        auto n = std::make_shared<Node>();
        n->kind = Node::Binary;
        n->op = op;
        n->args = {std::move(a), std::move(b)};
        return seal(n);
    }

    // The way in for every nested expression: brackets, the parts of "if" and the values of a
    // function. The loop groups from the left, so "a or b or c" is (a or b) or c.
    NodePtr parseOr()
    {
        DepthGuard g(this);
        NodePtr left = parseAnd();
        while (isWord("or")) {
            ++m_i;
            left = binary(QStringLiteral("or"), left, parseAnd());
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (isWord("and")) {
            ++m_i;
            left = binary(QStringLiteral("and"), left, parseNot());
        }
        return left;
    }

    // Weaker than a comparison: "not a = 1" means not (a = 1). It calls itself for "not not a",
    // hence the guard.
    NodePtr parseNot()
    {
        if (isWord("not")) {
            DepthGuard g(this);
            ++m_i;
            auto n = std::make_shared<Node>();
            n->kind = Node::Not;
            n->args = {parseNot()};
            return seal(n);
        }
        return parseCompare();
    }

    // Takes one comparison and does not loop, so in "a < b < c" the second "<" is left over and is
    // refused further up.
    NodePtr parseCompare()
    {
        NodePtr left = parseConcat();
        static const QStringList cmp = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                        QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">=")};
        if (cur().kind == Token::Op && cmp.contains(cur().text)) {
            const QString op = cur().text;
            ++m_i;
            return binary(op, left, parseConcat());
        }
        if (isWord("in")) {
            ++m_i;
            expectOp("[");
            auto n = std::make_shared<Node>();
            n->kind = Node::In;
            // The tested value comes first and the list after it; ToSql() relies on this order.
            n->args.append(left);
            if (isOp("]"))
                fail(cur().pos, QStringLiteral("the list after \"in\" is empty"));
            for (;;) {
                // An entry is read below the level of comparisons, so a comparison, "and" or "or"
                // in the list needs brackets.
                n->args.append(parseConcat());
                if (isOp(",")) {
                    ++m_i;
                    continue;
                }
                expectOp("]");
                break;
            }
            return seal(n);
        }
        return left;
    }

    // Weaker than + and -, so "No. " & 1 + 2 joins the text with the sum 3.
    NodePtr parseConcat()
    {
        NodePtr left = parseAdd();
        while (isOp("&")) {
            ++m_i;
            left = binary(QStringLiteral("&"), left, parseAdd());
        }
        return left;
    }

    // Grouping from the left matters here: 10 - 4 - 3 is 3, while grouping from the right would
    // give 9.
    NodePtr parseAdd()
    {
        NodePtr left = parseMul();
        while (isOp("+") || isOp("-")) {
            const QString op = cur().text;
            ++m_i;
            left = binary(op, left, parseMul());
        }
        return left;
    }

    NodePtr parseMul()
    {
        NodePtr left = parseUnary();
        while (isOp("*") || isOp("/")) {
            const QString op = cur().text;
            ++m_i;
            left = binary(op, left, parseUnary());
        }
        return left;
    }

    // A sign binds tighter than * and /, so -2 * 3 is (-2) * 3. A plus adds no node but still
    // counts a level, since a row of them recurses too.
    NodePtr parseUnary()
    {
        if (isOp("-")) {
            DepthGuard g(this);
            ++m_i;
            auto n = std::make_shared<Node>();
            n->kind = Node::Neg;
            n->args = {parseUnary()};
            return seal(n);
        }
        if (isOp("+")) {
            DepthGuard g(this);
            ++m_i;
            return parseUnary();
        }
        return parsePrimary();
    }

    // Takes a bare number only: a minus is a token of its own and 2024.0 is not whole. The upper
    // limit keeps the cast to int within range.
    int dateArg()
    {
        const Token& t = cur();
        if (t.kind != Token::Number || !t.integral || t.number > 99999)
            fail(t.pos, QStringLiteral("a whole number expected in date(), but found %1").arg(describe(t)));
        ++m_i;
        return int(t.number);
    }

    NodePtr parsePrimary()
    {
        // Stays the first token of the value while m_i moves on, so a wrong count of values is
        // reported at the function's name.
        const Token t = cur();
        auto n = std::make_shared<Node>();
        switch (t.kind) {
        case Token::Number:
            ++m_i;
            n->kind = Node::Number;
            n->value = t.integral ? QVariant(qint64(t.number)) : QVariant(t.number);
            return n;
        case Token::Text:
            ++m_i;
            n->kind = Node::Text;
            n->value = t.text;
            return n;
        case Token::Field:
            ++m_i;
            n->kind = Node::Field;
            n->table = t.table;
            n->name = t.field;
            return n;
        case Token::Formula:
            ++m_i;
            n->kind = Node::Formula;
            n->name = t.text;
            return n;
        case Token::Word:
            // There is no separate kind for truth values: they become the numbers 1 and 0.
            if (t.text == QLatin1String("true") || t.text == QLatin1String("false")) {
                ++m_i;
                n->kind = Node::Number;
                n->value = qint64(t.text == QLatin1String("true") ? 1 : 0);
                return n;
            }
            // The "else" part is required, and it takes all that follows: "if a then 1 else 2 + 3"
            // gives 5 when a is false. The parts are stored as condition, then, else.
            if (t.text == QLatin1String("if")) {
                DepthGuard g(this);
                ++m_i;
                n->kind = Node::If;
                n->args.append(parseOr());
                expectWord("then");
                n->args.append(parseOr());
                expectWord("else");
                n->args.append(parseOr());
                return seal(n);
            }
            if (functionArity(t.text) >= 0) {
                DepthGuard g(this);
                ++m_i;
                n->kind = Node::Func;
                n->name = t.text;
                expectOp("(");
                n->args.append(parseOr());
                while (isOp(",")) {
                    ++m_i;
                    n->args.append(parseOr());
                }
                expectOp(")");
                // ToSql() picks values by position without checking how many there are, so a wrong
                // count must not get past this point.
                if (n->args.size() != functionArity(t.text))
                    fail(t.pos, QStringLiteral("%1() takes %2 value(s)").arg(t.text).arg(functionArity(t.text)));
                return seal(n);
            }
            if (t.text == QLatin1String("date")) {
                ++m_i;
                expectOp("(");
                const int y = dateArg();
                expectOp(",");
                const int m = dateArg();
                expectOp(",");
                const int d = dateArg();
                expectOp(")");
                // The parts are plain numbers, so the date can be checked now: date(2024, 2, 30)
                // fails here and not in the database. Four-digit years keep the yyyy-MM-dd text in
                // date order.
                const QDate date(y, m, d);
                if (!date.isValid() || y < 1000 || y > 9999)
                    fail(t.pos, QStringLiteral("date(%1, %2, %3) is not a valid date").arg(y).arg(m).arg(d));
                n->kind = Node::Date;
                n->value = date;
                return n;
            }
            {
                static const QStringList keywords = {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
                                                     QStringLiteral("in"), QStringLiteral("then"), QStringLiteral("else")};
                // A word of the grammar in the wrong place, as in "1 + and", gets the message
                // about a missing value, not the one about an unknown word.
                if (keywords.contains(t.text))
                    break;
            }
            fail(t.pos, QStringLiteral("the word \"%1\" is not known").arg(t.text));
        case Token::Op:
            if (t.text == QLatin1String("(")) {
                DepthGuard g(this);
                ++m_i;
                NodePtr inner = parseOr();
                expectOp(")");
                // Brackets leave no node. The grouping lives in the shape of the tree, and ToSql()
                // puts brackets of its own around operators.
                return inner;
            }
            break;
        case Token::End:
            break;
        }
        fail(t.pos, QStringLiteral("a value expected, but found %1").arg(describe(t)));
    }

    QList<Token> m_t;
    int m_i = 0;
    int m_depth = 0;
};

}  // namespace

// Returns a whole tree or throws; the result is not null.
NodePtr ParseFormula(const QString& text)
{
    if (text.trimmed().isEmpty())
        fail(1, QStringLiteral("the formula is empty"));
    if (text.size() > 100000)
        fail(1, QStringLiteral("the formula is too long"));
    Parser p(tokenize(text));
    return p.parseAll();
}

// Adds to what the list already holds, from left to right. A field used twice is added twice, with
// its names spelled as in the formula.
void CollectFields(const NodePtr& node, QList<QPair<QString, QString>>& out)
{
    if (!node)
        return;
    if (node->kind == Node::Field)
        out.append({node->table, node->name});
    for (const NodePtr& a : node->args)
        CollectFields(a, out);
}

// Finds only the formulas that this tree names itself; what those name in turn is for the caller
// to follow.
void CollectFormulas(const NodePtr& node, QStringList& out)
{
    if (!node)
        return;
    if (node->kind == Node::Formula)
        out.append(node->name);
    for (const NodePtr& a : node->args)
        CollectFormulas(a, out);
}

// Each value is translated once, in the order in which it stands in the SQL, so the parameters
// line up with the "?" marks. For left({T.A}, 2 + 1) & 'x' the count becomes CAST((? + ?) AS
// INTEGER), and the parameters are 2, 1 and x. The node must not be null.
QString ToSql(const NodePtr& node, const SqlResolver& r, QVariantList& params)
{
    switch (node->kind) {
    case Node::Number:
    case Node::Text:
        params.append(node->value);
        return QStringLiteral("?");
    case Node::Date:
        params.append(node->value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        return QStringLiteral("?");
    case Node::Field:
        // The resolver's text goes into the SQL as it stands, so it must be a complete expression.
        // This resolver must be set, unlike the one for formulas.
        return r.field(node->table, node->name);
    case Node::Formula:
        // Another formula comes in as a finished value, not as SQL; with no resolver for it, NULL
        // is bound.
        params.append(r.formula ? r.formula(node->name) : QVariant());
        return QStringLiteral("?");
    case Node::Not:
        return QStringLiteral("(NOT %1)").arg(ToSql(node->args.at(0), r, params));
    case Node::Neg:
        return QStringLiteral("(-%1)").arg(ToSql(node->args.at(0), r, params));
    case Node::In: {
        QString s = ToSql(node->args.at(0), r, params) + QStringLiteral(" IN (");
        for (int i = 1; i < node->args.size(); ++i) {
            if (i > 1)
                s += QStringLiteral(", ");
            s += ToSql(node->args.at(i), r, params);
        }
        return QLatin1Char('(') + s + QStringLiteral("))");
    }
    case Node::If: {
        // Three separate steps, because C++ leaves open in which order the arguments of one call
        // are worked out, and another order would mix up the parameters. The single arg() call
        // then fills all places at once, so a "%1" inside a part is not replaced.
        const QString c = ToSql(node->args.at(0), r, params);
        const QString a = ToSql(node->args.at(1), r, params);
        const QString b = ToSql(node->args.at(2), r, params);
        return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(c, a, b);
    }
    case Node::Func: {
        QStringList a;
        for (const NodePtr& x : node->args)
            a.append(ToSql(x, r, params));
        const QString& f = node->name;
        // Counts as INTEGER and round() over NUMERIC: the forms that both back ends take.
        if (f == QLatin1String("left"))
            return QStringLiteral("substr(%1, 1, CAST(%2 AS INTEGER))").arg(a.at(0), a.at(1));
        if (f == QLatin1String("mid"))
            return QStringLiteral("substr(%1, CAST(%2 AS INTEGER), CAST(%3 AS INTEGER))").arg(a.at(0), a.at(1), a.at(2));
        if (f == QLatin1String("round"))
            return QStringLiteral("round(CAST(%1 AS NUMERIC), CAST(%2 AS INTEGER))").arg(a.at(0), a.at(1));
        if (f == QLatin1String("isnull"))
            return QStringLiteral("(%1 IS NULL)").arg(a.at(0));
        return f + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    case Node::Binary: {
        const QString a = ToSql(node->args.at(0), r, params);
        const QString b = ToSql(node->args.at(1), r, params);
        // A NULL joins as an empty text; without coalesce one empty field would make the whole
        // result NULL.
        if (node->op == QLatin1String("&"))
            return QStringLiteral("(coalesce(%1, '') || coalesce(%2, ''))").arg(a, b);
        // Two whole numbers would otherwise divide to a whole number: 7 / 2 gives 3.5 here, not 3.
        if (node->op == QLatin1String("/"))
            return QStringLiteral("(CAST(%1 AS DOUBLE PRECISION) / %2)").arg(a, b);
        // The operator can go into the text directly because the parser stores only operators from
        // its own fixed set.
        const QString op = node->op == QLatin1String("and") ? QStringLiteral("AND")
                           : node->op == QLatin1String("or") ? QStringLiteral("OR")
                                                             : node->op;
        return QStringLiteral("(%1 %2 %3)").arg(a, op, b);
    }
    }
    return QString();
}

}  // namespace rpt
