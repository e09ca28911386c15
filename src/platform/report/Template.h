// Report templates: the program's own line-based text format (see
// docs/report-templates.md). A template names its tables in order (data file
// i feeds table i), their joins, its own selection and sorting, its page
// header and footer, its groups with sums, its columns and its subreports.
#pragma once

#include "platform/report/Formula.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace rpt {

enum Align { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

// A text with {Table.Field} and {@Formula} places, split once at load.
struct TextPiece {
    enum Kind { Literal, Field, Formula };
    Kind kind = Literal;
    QString text;    // Literal: the text; Formula: the name
    QString table;   // Field
    QString field;   // Field
    QString format;  // Field: an ISO date in it is shown in this date format ({SP.DocDate:dd/MM/yyyy})
    // Field: a number printed as a column with "dec N" and, when given,
    // "rowdec" prints it ({SP.AmtRct:dec 2 rowdec mid({Output.PrdExt1}, 3, 1)}):
    // the count of the row, or as many decimals as the figure holds when
    // more. -1: the value as it comes.
    int decimals = -1;
    QString rowDecText;
    NodePtr rowDec;
};
using TextTemplate = QList<TextPiece>;

struct TextPart {
    int align = AlignLeft;
    TextTemplate text;
};

// One free line of a title, page header, page footer or summary.
struct TextLine {
    QList<TextPart> parts;
    bool bold = false;
    bool italic = false;
    int size = 0;      // -1 small, 0 normal, 1 large (two lines high)
    bool rule = false; // a horizontal rule instead of text
    // "hideempty": a text whose field and formula places are all empty is
    // left out, and the line with it when no text is left.
    bool hideEmpty = false;
    // "wrap": a line of left texts longer than the page's line goes on over
    // further lines (at blanks, under the start of its first value) instead
    // of being cut.
    bool wrap = false;
};

struct ColumnDef {
    QString heading;
    int width = 10;           // in characters
    int align = AlignLeft;
    int decimals = -1;        // -1: the value as it comes
    // "rowdec "expression"": each row's value takes the decimals that the
    // expression gives for that row (a product's own count) when it gives
    // 1 or more; a row where it gives 0 or no number takes `decimals`.
    // Either way a value that holds more decimals prints them all. The
    // column's sums show the most decimals of the rows they add.
    QString rowDecText;
    NodePtr rowDec;           // null: every row takes `decimals`
    // "held": a stored figure without a count of its own: `decimals`, or as
    // many as the value holds when more (what rowdec columns always do).
    bool held = false;
    bool thousands = false;   // numbers with thousands separators (1,234,567.00)
    bool blankZero = false;   // a detail value of 0 prints as nothing
    bool wrap = false;        // a long detail text goes on over further lines instead of being cut
    bool sum = false;
    // "sum per "Heading"": the sums are kept apart by the text that the
    // named column shows (quantities by unit); a sum line per text.
    QString sumPer;
    QString dateFormat;       // converts ISO dates (yyyy-MM-dd) to this format
    QString showIf;           // a formula name: the column shows when its value is not empty or 0
    QString exprText;
    NodePtr expr;
};

struct GroupDef {
    QString exprText;
    NodePtr expr;
    TextTemplate header;      // empty: no header line
    TextTemplate footer;      // the label of the group's sum line
    bool hasHeader = false;
    bool hasFooter = false;
    bool newPage = false;
    // Lines after the group's sum line ("groupfooter N ..."), kept on one
    // page with it (a signature block under a document's total).
    QList<TextLine> footerBlock;
};

struct SortDef {
    QString exprText;
    NodePtr expr;
    bool descending = false;
};

struct TableDef {
    QString name;             // the name fields use: the alias when one is given
    QString source;           // the table read from the data file (the same as name without an alias)
    QString defaultFile;      // used when the job gives no data file for this table
    // "file of Other": read from the data file of another table of the
    // report (or of the main report), when the job gives none for this one.
    QString fileOf;
    bool leftJoin = false;
    // "first Key": of the rows that meet the join, only the one with the
    // smallest Key, so a row above never repeats for a table listed twice.
    QString firstKey;
    // "after": read for each row of the tables above it, never before them,
    // so an index of the first table can give the order and no sort is made.
    bool after = false;
    QString joinText;
    NodePtr join;             // null: the table is joined by the selection
};

struct ReportDef {
    QString name;             // subreports: the name that SubreportToChange takes
    QString fileName;         // the template's full path (main report)
    QList<TableDef> tables;
    QString selectText;
    NodePtr select;
    QList<SortDef> sorts;
    QList<TextLine> titleLines;    // first page only, below the page header
    QList<TextLine> headerLines;   // every page
    QList<TextLine> footerLines;   // every page, at the bottom
    QList<TextLine> summaryLines;  // after the grand total
    QList<GroupDef> groups;
    QList<ColumnDef> columns;
    bool grandTotal = true;
    bool totalExplicit = false;   // a total line is printed even without sums
    TextTemplate totalLabel;
    QMap<QString, QString> formulaDefaults;  // key: lower-case name
    QStringList formulaNames;                // as declared
    bool details = true;      // false: a summary form (group lines and sums, no detail lines)
    bool headings = true;     // false ("headings none"): no column headings
    // Page set-up; an empty paper and negative margins mean the defaults (A4, 12 mm).
    bool landscape = false;
    QString paper;            // "a3", "a4", "a5", "letter", "legal"
    double margins[4] = {-1, -1, -1, -1};   // left, top, right, bottom in mm
    // Subreports: where they print. placeGroup 0: after the main report; n:
    // in the header (placeHeader) or footer of every group of level n
    // (outermost 1), with the rows that the link condition gives for that group.
    int placeGroup = 0;
    bool placeHeader = false;
    // "place title": on the first page below the title lines, before the
    // main report's column headings, with the rows its link gives for the
    // main report's first row.
    bool placeTitle = false;
    QString linkText;
    NodePtr link;             // may name fields of the main report's tables
    QList<ReportDef> subreports;

    bool hasSums() const;
    int tableIndex(const QString& name) const;   // -1 when the report has no such table
    const ReportDef* subreport(const QString& name) const;
};

// Reads a template file; throws ReportError (ErrTemplateMissing, ErrTemplateSyntax).
ReportDef LoadTemplate(const QString& path);
// Parses template text; errors name the line.
ReportDef ParseTemplate(const QString& text, const QString& fileName = QString());

TextTemplate ParseTextTemplate(const QString& text);

// The paper names a template's "page" line takes.
const QStringList& PaperNames();

}  // namespace rpt
