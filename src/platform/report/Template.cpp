/*
 * Turns the text of a report template into a ReportDef, or throws a ReportError that names the
 * file and, where one is at fault, the line. LoadTemplate reads the file and hands its text to
 * ParseTemplate, which goes through it line by line: it deals with the lines that open, place,
 * link and close a subreport itself and gives the others to parseLine, which adds to whichever
 * report is current. The grammar of a line is checked as it is read; names that may be declared
 * further down wait for checkReport, run at a subreport's "end" and again for the main report
 * after the last line. The order of lines therefore matters in a few places: group levels count
 * the group lines in order, and a subreport sees the main report only as far as it was read.
 */
#include "platform/report/Template.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace rpt {

bool ReportDef::hasSums() const
{
    for (const ColumnDef& c : columns)
        if (c.sum)
            return true;
    return false;
}

int ReportDef::tableIndex(const QString& n) const
{
    for (int i = 0; i < tables.size(); ++i)
        if (tables.at(i).name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer leads into the subreports list itself, so it holds only as long as that list is not
// changed. Null means that no subreport has the name, which ParseTemplate uses to refuse a second
// one.
const ReportDef* ReportDef::subreport(const QString& n) const
{
    for (const ReportDef& s : subreports)
        if (s.name.compare(n, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// The names are in lower case because the page line is lowered as a whole before it is looked up
// here. The list is built on the first call and lives on, so the reference stays good.
const QStringList& PaperNames()
{
    static const QStringList names = {QStringLiteral("a3"), QStringLiteral("a4"), QStringLiteral("a5"),
                                      QStringLiteral("letter"), QStringLiteral("legal")};
    return names;
}

// Splits a text into literal pieces and the fields or formulas in braces, in the order they stand.
// "Page {@page} of {@pages}" gives four pieces: the literal "Page ", the formula page, the literal
// " of " and the formula pages. An empty text gives an empty list, and a "}" outside braces is
// ordinary text.
TextTemplate ParseTextTemplate(const QString& text)
{
    TextTemplate out;
    QString lit;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            // The matching "}": a number format's rowdec names fields in braces of its own.
            int close = -1;
            // The scan starts behind the opening brace at depth 1 and ends at the "}" that brings
            // it to 0. In "{a{b}c}" the depth is 2 at position 2, 1 again at position 4 and 0 at
            // position 6, so close is 6 and the inner text is "a{b}c". Stopping at the first "}"
            // would cut the rowdec expression in half.
            for (int k = i + 1, depth = 1; k < text.size() && close < 0; ++k) {
                if (text.at(k) == QLatin1Char('{'))
                    ++depth;
                else if (text.at(k) == QLatin1Char('}') && --depth == 0)
                    close = k;
            }
            if (close < 0)
                throw ReportError(ErrTemplateSyntax, QStringLiteral("a \"{\" has no closing \"}\""));
            const QString inner = text.mid(i + 1, close - i - 1).trimmed();
            TextPiece p;
            if (inner.startsWith(QLatin1Char('@'))) {
                p.kind = TextPiece::Formula;
                p.text = inner.mid(1).trimmed();
                if (!IsIdentifier(p.text))
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("\"{%1}\" is not a formula name").arg(inner));
            } else {
                // {Table.Field}, {Table.Field:date format} or
                // {Table.Field:dec N [rowdec expression]}
                const int colon = int(inner.indexOf(QLatin1Char(':')));
                // The first ":" alone divides the name from the format, so a time format such as
                // "hh:nn" keeps the colon of its own.
                const QString name = colon < 0 ? inner : inner.left(colon).trimmed();
                if (colon >= 0) {
                    p.format = inner.mid(colon + 1).trimmed();
                    if (p.format.isEmpty())
                        throw ReportError(ErrTemplateSyntax, QStringLiteral("\"{%1}\" has no date format after \":\"").arg(inner));
                    // "dec 2 rowdec {C.D}" captures "2" and "{C.D}". The number is matched as any
                    // word, so that "dec x" gets the message about 0 to 9 below instead of passing
                    // for a date format. A format that does not match stays in p.format as it is.
                    static const QRegularExpression number(QStringLiteral("^dec\\s+(\\S+)(?:\\s+rowdec\\s+(.*))?$"),
                                                           QRegularExpression::DotMatchesEverythingOption);
                    const QRegularExpressionMatch m = number.match(p.format);
                    if (m.hasMatch()) {
                        bool ok = false;
                        p.decimals = m.captured(1).toInt(&ok);
                        if (!ok || p.decimals < 0 || p.decimals > 9)
                            throw ReportError(ErrTemplateSyntax, QStringLiteral("\"{%1}\": dec takes a number from 0 to 9").arg(inner));
                        // Without a rowdec part the second group took no part in the match and its
                        // length is 0; rowDec then stays unset and the fixed number of decimals
                        // stands alone.
                        if (m.capturedLength(2) > 0) {
                            p.rowDecText = m.captured(2).trimmed();
                            p.rowDec = ParseFormula(p.rowDecText);
                        }
                        // The text was a number format and is now held in decimals and rowDec;
                        // left here it would be read as a date format as well.
                        p.format.clear();
                    }
                }
                // The split is at the first dot: "A.B.C" would give the table "A" and the field
                // "B.C". Without a dot both halves are empty. Either way both have to pass
                // IsIdentifier, and whether the table exists is left to checkReport.
                const int dot = int(name.indexOf(QLatin1Char('.')));
                p.kind = TextPiece::Field;
                p.table = dot < 0 ? QString() : name.left(dot).trimmed();
                p.field = dot < 0 ? QString() : name.mid(dot + 1).trimmed();
                if (!IsIdentifier(p.table) || !IsIdentifier(p.field))
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("\"{%1}\" is not a field").arg(inner));
            }
            // The literal text gathered so far goes out before the field, or the pieces would
            // change places. Two fields side by side leave no empty piece between them.
            if (!lit.isEmpty()) {
                TextPiece l;
                l.text = lit;
                out.append(l);
                lit.clear();
            }
            out.append(p);
            i = close + 1;
        } else {
            lit += c;
            ++i;
        }
    }
    // Text behind the last closing brace, or a text without any braces, has not been put out by
    // the loop.
    if (!lit.isEmpty()) {
        TextPiece l;
        l.text = lit;
        out.append(l);
    }
    return out;
}

namespace {

// One template line split into words and quoted texts; everything after a
// lone "=" (or, for some keywords, after the options) is kept raw as the
// expression.
struct LineTokens {
    QStringList items;       // words and quoted texts
    // Runs in step with items: quoted.at(i) belongs to items.at(i), so both lists must grow
    // together. It tells an option word from a text of the same spelling, such as bold and "bold".
    QList<bool> quoted;
    QString rest;            // the expression after "="
    // Set even when nothing follows the "=", so that a missing "=" and an empty expression get
    // different messages.
    bool hasRest = false;
};

// Cuts the line from left to right into words and quoted texts. With restAfterEquals (group and
// column lines), the first lone "=" ends the cutting: column "Qty" 8 right = {S.Qty} gives the
// items Qty, 8 and right, the first of them quoted, and the rest "{S.Qty}". Without it an "=" is
// part of a word like any other sign.
LineTokens splitLine(const QString& line, bool restAfterEquals)
{
    LineTokens t;
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        const QChar c = line.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            QString v;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (line.at(j) == QLatin1Char('"')) {
                    // Two quotes in a row stand for one quote inside the text, so "a ""b""" reads
                    // as a "b". The look at j + 1 keeps a quote at the very end of the line from
                    // reading past it.
                    if (j + 1 < n && line.at(j + 1) == QLatin1Char('"')) {
                        v += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                v += line.at(j++);
            }
            if (!closed)
                throw ReportError(ErrTemplateSyntax, QStringLiteral("a quoted text has no closing quote"));
            // An empty pair of quotes still adds an item, so an empty text counts as written and
            // the items behind it keep their places.
            t.items.append(v);
            t.quoted.append(true);
            i = j + 1;
            continue;
        }
        // Seen only where a new item begins: "a=b" stays one word, and an "=" in a quoted text was
        // passed over above. The first one found returns at once, so any later "=" belongs to the
        // expression, which is kept uncut with its quotes and spaces.
        if (restAfterEquals && c == QLatin1Char('=')) {
            t.rest = line.mid(i + 1).trimmed();
            t.hasRest = true;
            return t;
        }
        int j = i;
        // A quote ends a word too, so header"Text" gives the same two items as with a space
        // between.
        while (j < n && !line.at(j).isSpace() && line.at(j) != QLatin1Char('"'))
            ++j;
        t.items.append(line.mid(i, j - i));
        t.quoted.append(false);
        i = j;
    }
    return t;
}

// The return value alone does not tell a match, since AlignLeft also comes back for an unknown
// word. Callers use this to try a word as an alignment first and go on to their other options when
// ok is false.
int parseAlign(const QString& w, bool* ok)
{
    *ok = true;
    const QString l = w.toLower();
    if (l == QLatin1String("left"))
        return AlignLeft;
    if (l == QLatin1String("center") || l == QLatin1String("centre"))
        return AlignCenter;
    if (l == QLatin1String("right"))
        return AlignRight;
    *ok = false;
    return AlignLeft;
}

// An alignment word holds for the quoted texts behind it until the next one; the other options
// hold for the whole line wherever they stand. In "A" right "B" bold, A is at the left, B at the
// right and both are bold. Of large and small the later one wins. An empty rest gives a line
// without parts.
TextLine parseTextLine(const QString& rest)
{
    const LineTokens t = splitLine(rest, false);
    TextLine line;
    int align = AlignLeft;
    for (int i = 0; i < t.items.size(); ++i) {
        const QString& w = t.items.at(i);
        if (t.quoted.at(i)) {
            TextPart p;
            p.align = align;
            p.text = ParseTextTemplate(w);
            line.parts.append(p);
            continue;
        }
        bool ok = false;
        const int a = parseAlign(w, &ok);
        const QString l = w.toLower();
        if (ok)
            align = a;
        else if (l == QLatin1String("bold"))
            line.bold = true;
        else if (l == QLatin1String("italic"))
            line.italic = true;
        else if (l == QLatin1String("large"))
            line.size = 1;
        else if (l == QLatin1String("small"))
            line.size = -1;
        else if (l == QLatin1String("rule"))
            line.rule = true;
        else if (l == QLatin1String("blank"))
            ;  // an empty line
        else if (l == QLatin1String("hideempty"))
            line.hideEmpty = true;
        else if (l == QLatin1String("wrap"))
            line.wrap = true;
        else
            throw ReportError(ErrTemplateSyntax, QStringLiteral("\"%1\" is not a text option").arg(w));
    }
    return line;
}

// Puts a message of its own before ParseFormula for an expression that is empty or only spaces;
// `what` is the word for it in that message.
NodePtr parseExpr(const QString& text, const char* what)
{
    if (text.trimmed().isEmpty())
        throw ReportError(ErrTemplateSyntax, QStringLiteral("the %1 has no expression").arg(QLatin1String(what)));
    return ParseFormula(text);
}

// Reads one line into r, which is the main report or the subreport now open. Each branch returns
// when it has taken the line, so what falls through to the bottom is an unknown keyword. Tables
// and formulas named in expressions are not looked up here, as their lines may still follow.
void parseLine(ReportDef& r, const QString& keyword, const QString& rest)
{
    const QString k = keyword.toLower();
    if (k == QLatin1String("title") || k == QLatin1String("header") || k == QLatin1String("footer") ||
        k == QLatin1String("summary")) {
        // The four keywords share one grammar and differ only in the list that gets the line,
        // where it keeps its place in the template's order.
        TextLine line = parseTextLine(rest);
        (k == QLatin1String("title")    ? r.titleLines
         : k == QLatin1String("header") ? r.headerLines
         : k == QLatin1String("footer") ? r.footerLines
                                        : r.summaryLines)
            .append(line);
        return;
    }
    if (k == QLatin1String("groupfooter")) {
        // groupfooter N <text line>: a line of group N's footer block.
        const int sp = int(rest.indexOf(QRegularExpression(QStringLiteral("\\s"))));
        bool ok = false;
        const int level = (sp < 0 ? rest : rest.left(sp)).toInt(&ok);
        // Levels count from 1 in the order of the group lines, so N is at index N - 1 and its
        // group line must already have been read. "groupfooter 2" after a single group line is
        // refused. Without a text behind N the block gains a line with no parts.
        if (!ok || level < 1 || level > r.groups.size())
            throw ReportError(ErrTemplateSyntax, QStringLiteral("write: groupfooter N text, N a group written above"));
        r.groups[level - 1].footerBlock.append(parseTextLine(sp < 0 ? QString() : rest.mid(sp + 1)));
        return;
    }
    if (k == QLatin1String("headings")) {
        if (rest.trimmed().toLower() != QLatin1String("none"))
            throw ReportError(ErrTemplateSyntax, QStringLiteral("write: headings none"));
        r.headings = false;
        return;
    }
    if (k == QLatin1String("table")) {
        LineTokens t = splitLine(rest, false);
        TableDef td;
        int i = 0;
        if (t.items.isEmpty() || t.quoted.at(0) || !IsIdentifier(t.items.at(0)))
            throw ReportError(ErrTemplateSyntax, QStringLiteral("a table needs a name"));
        td.name = t.items.at(i++);
        // The source keeps the name written first, while name may become the one after "as".
        // Lookups go through name, so expressions use the second name when there is one.
        td.source = td.name;
        // "table ActMst as Consignee": the same table a second time under another name.
        if (i + 1 < t.items.size() && !t.quoted.at(i) && t.items.at(i).toLower() == QLatin1String("as")) {
            if (t.quoted.at(i + 1) || !IsIdentifier(t.items.at(i + 1)))
                throw ReportError(ErrTemplateSyntax, QStringLiteral("write: table Name as OtherName"));
            td.name = t.items.at(i + 1);
            i += 2;
        }
        // Compared without regard to case and after "as" was applied: the same source may come
        // twice, but two tables under one name could not be told apart by a field.
        if (r.tableIndex(td.name) >= 0)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("the table %1 is named twice").arg(td.name));
        // The options may come in any order, except that join takes the whole remainder and so has
        // to be the last.
        while (i < t.items.size()) {
            const QString w = t.items.at(i).toLower();
            if (w == QLatin1String("file") && i + 1 < t.items.size() && t.quoted.at(i + 1)) {
                td.defaultFile = t.items.at(i + 1);
                i += 2;
            } else if (w == QLatin1String("file") && i + 2 < t.items.size() && !t.quoted.at(i + 1) &&
                       t.items.at(i + 1).toLower() == QLatin1String("of") && !t.quoted.at(i + 2) &&
                       IsIdentifier(t.items.at(i + 2))) {
                // Only the name is kept here; checkReport looks it up later, so the table it
                // refers to may be written further down or in the main report.
                td.fileOf = t.items.at(i + 2);
                i += 3;
            } else if (w == QLatin1String("left")) {
                td.leftJoin = true;
                ++i;
            } else if (w == QLatin1String("after")) {
                td.after = true;
                ++i;
            } else if (w == QLatin1String("first") && i + 1 < t.items.size() && !t.quoted.at(i + 1) &&
                       IsIdentifier(t.items.at(i + 1))) {
                td.firstKey = t.items.at(i + 1);
                i += 2;
            } else if (w == QLatin1String("join")) {
                // The condition is the raw text after the word "join".
                const int at = int(rest.indexOf(QRegularExpression(QStringLiteral("\\bjoin\\b"),
                                                                  QRegularExpression::CaseInsensitiveOption)));
                td.joinText = rest.mid(at + 4).trimmed();
                td.join = parseExpr(td.joinText, "join");
                // The items still left are pieces of the condition, which was taken whole from the
                // raw text. Going on would refuse them as unknown table options.
                break;
            } else {
                throw ReportError(ErrTemplateSyntax, QStringLiteral("\"%1\" is not a table option").arg(t.items.at(i)));
            }
        }
        // Tested after the loop because these options stand before the join on the line, when it
        // is not yet known whether one follows.
        if ((td.leftJoin || td.after || !td.firstKey.isEmpty()) && !td.join)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("a left, after or first table needs a join"));
        // The table is not yet in the list at this point, so an empty list means that this is the
        // first one and has nothing before it to be joined to.
        if (r.tables.isEmpty() && td.join)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("the first table cannot be joined"));
        r.tables.append(td);
        return;
    }
    if (k == QLatin1String("select")) {
        // A later select line takes the place of an earlier one, whereas sort, group and column
        // lines add up.
        r.selectText = rest.trimmed();
        r.select = parseExpr(r.selectText, "selection");
        return;
    }
    if (k == QLatin1String("sort")) {
        SortDef s;
        QString e = rest.trimmed();
        const QString first = e.section(QLatin1Char(' '), 0, 0).toLower();
        // The direction is optional and must come first: "desc {S.Day}" sets descending and leaves
        // "{S.Day}" as the expression. A first word that is neither stays part of the expression.
        if (first == QLatin1String("desc") || first == QLatin1String("asc")) {
            s.descending = first == QLatin1String("desc");
            e = e.mid(first.size()).trimmed();
        }
        s.exprText = e;
        s.expr = parseExpr(e, "sort");
        r.sorts.append(s);
        return;
    }
    if (k == QLatin1String("formula")) {
        const LineTokens t = splitLine(rest, false);
        if (t.items.isEmpty() || t.quoted.at(0) || !IsIdentifier(t.items.at(0)) || t.items.size() > 2 ||
            (t.items.size() == 2 && !t.quoted.at(1)))
            throw ReportError(ErrTemplateSyntax, QStringLiteral("write: formula Name \"default text\""));
        r.formulaNames.append(t.items.at(0));
        // The key is in lower case because checkFormula looks names up that way, while
        // formulaNames keeps the spelling. A formula without a default text is entered as well,
        // since being in this map is what counts as declared.
        r.formulaDefaults.insert(t.items.at(0).toLower(), t.items.size() == 2 ? t.items.at(1) : QString());
        return;
    }
    if (k == QLatin1String("page")) {
        // page [portrait|landscape] [a3|a4|a5|letter|legal] [margins N | margins L T R B]
        const QStringList w = rest.trimmed().toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (w.isEmpty())
            throw ReportError(ErrTemplateSyntax, QStringLiteral("write: page [portrait|landscape] [paper] [margins mm]"));
        for (int i = 0; i < w.size(); ++i) {
            const QString& x = w.at(i);
            if (x == QLatin1String("landscape") || x == QLatin1String("portrait")) {
                r.landscape = x == QLatin1String("landscape");
            } else if (PaperNames().contains(x)) {
                r.paper = x;
            } else if (x == QLatin1String("margins")) {
                // Takes up to four numbers and stops at the first word that is not one, so
                // "margins 10 landscape" still reads landscape as an option. Moving i along with
                // each number keeps the outer loop from seeing it again. A fifth number is left to
                // that loop, which refuses it.
                QList<double> mm;
                while (i + 1 < w.size() && mm.size() < 4) {
                    bool ok = false;
                    const double v = w.at(i + 1).toDouble(&ok);
                    if (!ok)
                        break;
                    if (v < 0 || v > 50)
                        throw ReportError(ErrTemplateSyntax, QStringLiteral("a margin is from 0 to 50 mm"));
                    mm.append(v);
                    ++i;
                }
                if (mm.size() != 1 && mm.size() != 4)
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("write: margins N, or margins left top right bottom"));
                // One number serves all four sides: "margins 15" gives 15, 15, 15, 15. Four are
                // taken in the order left, top, right, bottom; two or three were refused above, as
                // their sides would be unclear.
                for (int m = 0; m < 4; ++m)
                    r.margins[m] = mm.size() == 1 ? mm.at(0) : mm.at(m);
            } else {
                throw ReportError(ErrTemplateSyntax, QStringLiteral("\"%1\" is not a page option").arg(x));
            }
        }
        return;
    }
    if (k == QLatin1String("detail")) {
        const QString w = rest.trimmed().toLower();
        if (w == QLatin1String("none"))
            r.details = false;
        else if (w == QLatin1String("show"))
            r.details = true;
        else
            throw ReportError(ErrTemplateSyntax, QStringLiteral("write: detail none, or detail show"));
        return;
    }
    if (k == QLatin1String("total")) {
        const LineTokens t = splitLine(rest, false);
        // Only the bare word turns the grand total off; total "none" in quotes is a label that
        // reads none.
        if (t.items.size() == 1 && !t.quoted.at(0) && t.items.at(0).toLower() == QLatin1String("none")) {
            r.grandTotal = false;
        } else if (t.items.size() == 1 && t.quoted.at(0)) {
            r.totalLabel = ParseTextTemplate(t.items.at(0));
            // Tells a label written in the template from the one ParseTemplate puts in beforehand,
            // since the text alone does not show it.
            r.totalExplicit = true;
        } else {
            throw ReportError(ErrTemplateSyntax, QStringLiteral("write: total \"label\", or total none"));
        }
        return;
    }
    if (k == QLatin1String("group")) {
        const LineTokens t = splitLine(rest, true);
        GroupDef g;
        for (int i = 0; i < t.items.size(); ++i) {
            const QString w = t.items.at(i).toLower();
            if ((w == QLatin1String("header") || w == QLatin1String("footer")) && i + 1 < t.items.size() &&
                t.quoted.at(i + 1)) {
                if (w == QLatin1String("header")) {
                    g.header = ParseTextTemplate(t.items.at(i + 1));
                    // Kept apart from the text, because header "" gives an empty template and yet
                    // counts as written.
                    g.hasHeader = true;
                } else {
                    g.footer = ParseTextTemplate(t.items.at(i + 1));
                    g.hasFooter = true;
                }
                // Steps over the quoted text just used; the loop's own step passes only the
                // keyword.
                ++i;
            } else if (w == QLatin1String("newpage") && !t.quoted.at(i)) {
                g.newPage = true;
            } else {
                throw ReportError(ErrTemplateSyntax, QStringLiteral("\"%1\" is not a group option").arg(t.items.at(i)));
            }
        }
        if (!t.hasRest)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("a group needs \"= expression\""));
        g.exprText = t.rest;
        g.expr = parseExpr(t.rest, "group");
        // The place in this list is the group's level: the first group line is level 1 for
        // groupfooter and for a subreport's place line.
        r.groups.append(g);
        return;
    }
    if (k == QLatin1String("column")) {
        // column "Amount" 12 sum dec 2 = {S.Amt} gives the heading Amount, the width 12, a sum and
        // 2 decimals, and the alignment is moved to the right at the end. Heading and width have
        // fixed places; the options behind them may come in any order.
        const LineTokens t = splitLine(rest, true);
        ColumnDef c;
        int i = 0;
        if (t.items.size() < 2 || !t.quoted.at(0))
            throw ReportError(ErrTemplateSyntax, QStringLiteral("write: column \"Heading\" width [options] = expression"));
        c.heading = t.items.at(i++);
        bool ok = false;
        c.width = t.items.at(i++).toInt(&ok);
        if (!ok || c.width < 1 || c.width > 200)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("a column width is a number from 1 to 200"));
        while (i < t.items.size()) {
            const QString w = t.items.at(i).toLower();
            bool isAlign = false;
            const int a = parseAlign(w, &isAlign);
            // A quoted "right" is not an alignment; it goes on through the tests below and ends as
            // an unknown option.
            if (isAlign && !t.quoted.at(i)) {
                c.align = a;
                ++i;
            } else if (w == QLatin1String("sum") && !t.quoted.at(i)) {
                c.sum = true;
                ++i;
            } else if (w == QLatin1String("per") && !t.quoted.at(i) && i + 1 < t.items.size() && t.quoted.at(i + 1)) {
                // Holds another column's heading, which may belong to a line further down;
                // checkReport looks for it once the columns are all there.
                c.sumPer = t.items.at(i + 1);
                i += 2;
            } else if (w == QLatin1String("thousands") && !t.quoted.at(i)) {
                c.thousands = true;
                ++i;
            } else if (w == QLatin1String("blankzero") && !t.quoted.at(i)) {
                c.blankZero = true;
                ++i;
            } else if (w == QLatin1String("wrap") && !t.quoted.at(i)) {
                c.wrap = true;
                ++i;
            } else if (w == QLatin1String("held") && !t.quoted.at(i)) {
                c.held = true;
                ++i;
            } else if (w == QLatin1String("dec") && i + 1 < t.items.size()) {
                c.decimals = t.items.at(i + 1).toInt(&ok);
                if (!ok || c.decimals < 0 || c.decimals > 9)
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("dec takes a number from 0 to 9"));
                i += 2;
            } else if (w == QLatin1String("rowdec") && !t.quoted.at(i) && i + 1 < t.items.size() && t.quoted.at(i + 1)) {
                c.rowDecText = t.items.at(i + 1);
                c.rowDec = parseExpr(c.rowDecText, "rowdec");
                i += 2;
            } else if (w == QLatin1String("date") && i + 1 < t.items.size() && t.quoted.at(i + 1)) {
                c.dateFormat = t.items.at(i + 1);
                i += 2;
            } else if (w == QLatin1String("if") && i + 1 < t.items.size() && IsIdentifier(t.items.at(i + 1))) {
                // The bare name of a formula, without braces or "@". checkReport makes sure that
                // it is declared.
                c.showIf = t.items.at(i + 1);
                i += 2;
            } else {
                throw ReportError(ErrTemplateSyntax, QStringLiteral("\"%1\" is not a column option").arg(t.items.at(i)));
            }
        }
        if (!t.hasRest)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("a column needs \"= expression\""));
        // Checked after the loop, since "per" may stand before "sum" on the line.
        if (!c.sumPer.isEmpty() && !c.sum)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("\"per\" goes with \"sum\""));
        // Looks only at the resulting alignment, so a summed column with "left" written out goes
        // to the right too, while "center" stays.
        if (c.sum && c.align == AlignLeft)
            c.align = AlignRight;
        c.exprText = t.rest;
        c.expr = parseExpr(t.rest, "column");
        r.columns.append(c);
        return;
    }
    // Also reached by place and link outside a subreport: ParseTemplate takes those two only while
    // one is open and passes them on here otherwise.
    throw ReportError(ErrTemplateSyntax, QStringLiteral("\"%1\" is not a template keyword").arg(keyword));
}

// Checks a report whose lines have all been read, so within it a name may be used above the line
// that declares it. For a subreport, parent is the main report as read so far; for the main report
// it is null. The first fault found is thrown and the rest is not looked at.
void checkReport(const ReportDef& r, const ReportDef* parent)
{
    if (r.tables.isEmpty())
        throw ReportError(ErrTemplateSyntax, QStringLiteral("the report %1 names no table").arg(r.name));
    if (r.columns.isEmpty())
        throw ReportError(ErrTemplateSyntax, QStringLiteral("the report %1 has no column").arg(r.name));
    auto checkFormula = [&](const QString& name) {
        const QString l = name.toLower();
        static const QStringList builtIn = {QStringLiteral("page"), QStringLiteral("pages"),
                                            QStringLiteral("printdate"), QStringLiteral("printtime"),
                                            QStringLiteral("count")};
        // A subreport may use the main report's formulas, but only those declared before its "end"
        // line, because it is checked there.
        if (builtIn.contains(l) || r.formulaDefaults.contains(l) || (parent && parent->formulaDefaults.contains(l)))
            return;
        throw ReportError(ErrTemplateSyntax,
                          QStringLiteral("the formula {@%1} is used but not declared in %2").arg(name, r.name));
    };
    auto checkField = [&](const QString& table) {
        if (r.tableIndex(table) < 0)
            throw ReportError(ErrTemplateSyntax,
                              QStringLiteral("the table %1 is used but not named in %2").arg(table, r.name));
    };
    // Looks up the tables and formulas an expression names. The field part of each pair is not
    // compared with anything, as a template does not list the fields of its tables; a misspelled
    // field gets past this check.
    auto checkNode = [&](const NodePtr& n) {
        QList<QPair<QString, QString>> f;
        CollectFields(n, f);
        for (const auto& p : f)
            checkField(p.first);
        QStringList fo;
        CollectFormulas(n, fo);
        for (const QString& x : fo)
            checkFormula(x);
    };
    auto checkText = [&](const TextTemplate& t) {
        for (const TextPiece& p : t) {
            if (p.kind == TextPiece::Field)
                checkField(p.table);
            else if (p.kind == TextPiece::Formula)
                checkFormula(p.text);
        }
    };
    auto checkLines = [&](const QList<TextLine>& lines) {
        for (const TextLine& l : lines)
            for (const TextPart& p : l.parts)
                checkText(p.text);
    };
    for (const TableDef& t : r.tables) {
        if (t.join)
            checkNode(t.join);
        // Unlike a table in a column or join, this one may also belong to the main report, so a
        // subreport can read the same file as one of the main tables.
        if (!t.fileOf.isEmpty() && r.tableIndex(t.fileOf) < 0 && (!parent || parent->tableIndex(t.fileOf) < 0))
            throw ReportError(ErrTemplateSyntax,
                              QStringLiteral("the table %1 reads the file of %2, which is not named in %3 or the main report")
                                  .arg(t.name, t.fileOf, r.name));
    }
    checkNode(r.select);
    // Not passed to checkNode, which knows only the report's own tables and would refuse a link to
    // the main report.
    if (r.link) {
        // A link may name the main report's tables; the subreport's own come first.
        QList<QPair<QString, QString>> f;
        CollectFields(r.link, f);
        for (const auto& p : f)
            if (r.tableIndex(p.first) < 0 && (!parent || parent->tableIndex(p.first) < 0))
                throw ReportError(ErrTemplateSyntax,
                                  QStringLiteral("the table %1 of the link is not named in %2 or the main report").arg(p.first, r.name));
        QStringList fo;
        CollectFormulas(r.link, fo);
        for (const QString& x : fo)
            checkFormula(x);
    }
    for (const SortDef& s : r.sorts)
        checkNode(s.expr);
    for (const GroupDef& g : r.groups) {
        checkNode(g.expr);
        checkText(g.header);
        checkText(g.footer);
        checkLines(g.footerBlock);
    }
    for (const ColumnDef& c : r.columns) {
        checkNode(c.expr);
        if (c.rowDec)
            checkNode(c.rowDec);
        if (!c.sumPer.isEmpty()) {
            // The column named must be another one, must not be summed itself and must have that
            // heading in any case. Addresses are compared, not headings, so that a second column
            // with the same heading as this one still counts as another.
            const bool named = std::any_of(r.columns.cbegin(), r.columns.cend(), [&](const ColumnDef& o) {
                return &o != &c && !o.sum && o.heading.compare(c.sumPer, Qt::CaseInsensitive) == 0;
            });
            if (!named)
                throw ReportError(ErrTemplateSyntax, QStringLiteral("the column %1 is summed per \"%2\", which is no other column's heading")
                                                         .arg(c.heading, c.sumPer));
        }
        if (!c.showIf.isEmpty())
            checkFormula(c.showIf);
    }
    checkLines(r.titleLines);
    checkLines(r.headerLines);
    checkLines(r.footerLines);
    checkLines(r.summaryLines);
    checkText(r.totalLabel);
}

}  // namespace

// The file name serves only for the report's name and the messages; nothing is opened here. Both
// the main report and an open subreport are filled through cur, and a subreport joins the main
// report only when its "end" has been read and its names have been checked.
ReportDef ParseTemplate(const QString& text, const QString& fileName)
{
    ReportDef main;
    main.fileName = fileName;
    main.name = QFileInfo(fileName).fileName();
    // The label that stands unless a total line replaces it. Setting it does not touch
    // totalExplicit, which only that line sets.
    main.totalLabel = ParseTextTemplate(QStringLiteral("Grand Total"));
    ReportDef* cur = &main;
    ReportDef sub;
    bool inSub = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int ln = 0; ln < lines.size(); ++ln) {
        // Trimming also takes off the carriage return that a line ending of two characters leaves
        // behind after the split at the line feed.
        const QString line = lines.at(ln).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int sp = int(line.indexOf(QRegularExpression(QStringLiteral("\\s"))));
        const QString keyword = sp < 0 ? line : line.left(sp);
        const QString rest = sp < 0 ? QString() : line.mid(sp + 1).trimmed();
        // Wrapped around each line singly, so that any ReportError from the parsers below can be
        // given the number of the line it came from.
        try {
            const QString k = keyword.toLower();
            if (k == QLatin1String("subreport")) {
                if (inSub)
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("a subreport cannot hold another one"));
                if (!IsIdentifier(rest))
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("a subreport needs a name"));
                if (main.subreport(rest))
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("the subreport %1 is named twice").arg(rest));
                // The one variable is used for each subreport in turn; without a fresh start the
                // next would inherit the tables and columns of the one before.
                sub = ReportDef();
                sub.name = rest;
                sub.grandTotal = true;
                sub.totalLabel = ParseTextTemplate(QStringLiteral("Total"));
                inSub = true;
                cur = &sub;
            } else if (inSub && k == QLatin1String("place")) {
                // place header N / place footer N / place end
                const QStringList w = rest.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                bool ok = false;
                // Stays 0 for the forms without a number, and ok then stays false. "place footer
                // 2" has two words and gives level 2, so placeGroup becomes 2 and placeHeader
                // false.
                const int level = w.size() == 2 ? w.at(1).toInt(&ok) : 0;
                // Cleared first so that a later place line fully replaces an earlier "place
                // title". The placement at the end is the one with placeGroup 0 and placeTitle
                // false.
                sub.placeTitle = false;
                if (w.size() == 1 && w.at(0) == QLatin1String("end")) {
                    sub.placeGroup = 0;
                } else if (w.size() == 1 && w.at(0) == QLatin1String("title")) {
                    sub.placeGroup = 0;
                    sub.placeTitle = true;
                } else if (w.size() == 2 && ok && level >= 1 &&
                           (w.at(0) == QLatin1String("header") || w.at(0) == QLatin1String("footer"))) {
                    // The main report's groups may still follow the subreport, so whether this
                    // level exists is tested only after the last line.
                    sub.placeGroup = level;
                    sub.placeHeader = w.at(0) == QLatin1String("header");
                } else {
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("write: place header N, place footer N, place title, or place end"));
                }
            } else if (inSub && k == QLatin1String("link")) {
                sub.linkText = rest;
                sub.link = parseExpr(rest, "link");
            } else if (k == QLatin1String("end")) {
                if (!inSub)
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("\"end\" without a subreport"));
                // parseLine accepts header and footer lines for either kind of report, so a
                // subreport that has them is caught here, at its "end".
                if (!sub.headerLines.isEmpty() || !sub.footerLines.isEmpty())
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("a subreport has no page header or footer"));
                // Link and place lines may come in either order, which leaves this as the first
                // point where both are known. A subreport without a place line is refused too if
                // it has a link, unless its defaults say otherwise.
                if (sub.link && sub.placeGroup == 0 && !sub.placeTitle)
                    throw ReportError(ErrTemplateSyntax, QStringLiteral("a link needs \"place header N\", \"place footer N\" or \"place title\""));
                // Has to come before cur goes back to the main report and the copy is added, so
                // that a subreport with an unknown name never gets into the list.
                checkReport(sub, &main);
                main.subreports.append(sub);
                inSub = false;
                cur = &main;
            } else {
                parseLine(*cur, keyword, rest);
            }
        } catch (const ReportError& e) {
            throw ReportError(ErrTemplateSyntax, QStringLiteral("%1, line %2: %3")
                                                     .arg(QFileInfo(fileName).fileName())
                                                     .arg(ln + 1)
                                                     .arg(e.description()));
        }
    }
    // These checks concern the report as a whole, so their messages carry the file name but no
    // line number.
    try {
        // Comes first, because a subreport without "end" was never added and would otherwise be
        // dropped without a word.
        if (inSub)
            throw ReportError(ErrTemplateSyntax, QStringLiteral("the subreport %1 has no \"end\"").arg(sub.name));
        checkReport(main, nullptr);
        // A placeGroup of 0 passes here, being the value for the title and the end, which need no
        // group.
        for (const ReportDef& sr : main.subreports)
            if (sr.placeGroup > main.groups.size())
                throw ReportError(ErrTemplateSyntax, QStringLiteral("the subreport %1 is placed in group %2, which the report does not have")
                                                         .arg(sr.name)
                                                         .arg(sr.placeGroup));
    } catch (const ReportError& e) {
        throw ReportError(ErrTemplateSyntax,
                          QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), e.description()));
    }
    return main;
}

// A path that is empty, is no plain file or cannot be opened gives ErrTemplateMissing; a file that
// is too large or wrongly written gives ErrTemplateSyntax, so a caller can tell the two apart.
ReportDef LoadTemplate(const QString& path)
{
    QFile f(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        throw ReportError(ErrTemplateMissing, QStringLiteral("The report file %1 cannot be opened.").arg(path));
    // Tested before anything is read into memory. The limit is 1,048,576 bytes, and a file of
    // exactly that size is still taken.
    if (f.size() > 1024 * 1024)
        throw ReportError(ErrTemplateSyntax, QStringLiteral("The report file %1 is too large.").arg(path));
    return ParseTemplate(QString::fromUtf8(f.readAll()), path);
}

}  // namespace rpt
