// The report engine's inside: reading rows, laying out pages and writing
// them as text, word-processor text or painted pages (PDF, printer, preview).
//
// Pages are laid out in line units: every page holds the same number of
// units, so text, PDF and preview break pages at the same places. Rows are
// read from SQLite as the layout needs them; nothing but the page in hand is
// kept, except by the preview, which keeps its pages compressed (PageStore).
#pragma once

#include "platform/db/Database.h"
#include "platform/report/ReportControl.h"
#include "platform/report/Template.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QStringList>

#include <memory>

class QPainter;

namespace db {
class RowReader;
}

namespace rpt {

// One laid-out line.
struct OutLine {
    enum Kind { Text, Cells, Rule, Blank };
    Kind kind = Blank;
    bool bold = false;
    bool italic = false;
    int size = 0;                       // 1: large (two units high)
    QList<QPair<int, QString>> parts;   // Text: (alignment, text)
    QStringList cells;                  // Cells: one text per column
    int spanFirst = 1;                  // Cells: columns the first cell spans
    bool ruleAbove = false;             // Cells: a sum line
    // Cells: the columns (visible ones), shared so that pages kept by the
    // preview outlive the run that laid them out.
    std::shared_ptr<const QList<ColumnDef>> columns;
    int units() const { return size > 0 ? 2 : 1; }
};

struct PlacedLine {
    int y = 0;      // first unit of the line on its page
    OutLine line;
};

struct Page {
    int number = 0;
    QList<PlacedLine> lines;
};

// Page geometry shared by every writer. Lines are 4.22 mm apart and a
// character of the normal type 2.2 mm wide, so the paper, its orientation and
// its margins decide how many lines a page holds and how many characters a
// line holds (A4 portrait with 12 mm margins: 64 lines of 84 characters).
struct PageGeometry {
    static constexpr double kLineMm = 4.22;
    static constexpr double kCharMm = 2.2;

    bool landscape = false;
    int unitsPerPage = 64;
    int textWidth = 80;      // characters across the columns (text outputs)
    int charsAcross = 84;    // characters a line of the page holds at the normal type size
    QPageSize::PageSizeId paper = QPageSize::A4;
    QMarginsF margins{12, 12, 12, 12};   // mm

    // The lines and characters that follow from paper, orientation and margins.
    void fitToPaper();
    QPageLayout pageLayout() const;
    QSizeF pageMm() const;   // the page as it lies (width, height)
};

// A number with the given decimals, rounded half away from zero on its 15
// significant digits as the screen rounds it (ui::RoundedDigits: 3 x 0.835
// is 2.51), a negative value that rounds to nothing keeping its sign; made
// by hand for speed wherever the binary value decides alone.
QString FixedNumber(double d, int decimals);
// The value of FixedNumber's text: what a figure printed with `decimals`
// adds to its column's sum (the value itself for decimals below 0).
double PrintedFigure(double d, int decimals);
// The decimals a stored figure prints with where its row gives `decimals`:
// that count, or as many as the figure holds when more
// (ui::ShownDecimals), so the paper never rounds what the store keeps;
// below 0 (none given) stays as it is.
int RowFigureDecimals(double d, int decimals);
// A number as a column prints it and adds it to its sums: its decimals
// (`decimals`, 9 at most; with `held` as many as the figure holds when
// more, as RowFigureDecimals), its text (FixedNumber's) and the printed
// figure in billionths, exact (`exact` false only for a value that is not
// finite or beyond 10^28). Worked out from the binary value in one pass
// wherever that decides alone. Below 0 `decimals` gives nothing.
struct PrintedNumber {
    int decimals = -1;
    __int128 nanos = 0;
    bool exact = false;
    // The text, made when asked for (a summary's rows add to sums only).
    QString text() const;

    quint64 digits = 0;     // the digits at `decimals` places, when read from the binary value
    bool negative = false;
    bool fromDigits = false;
    QString decimalText;    // else the text read on the decimal digits
};
PrintedNumber PrintNumber(double d, int decimals, bool held);
// A valid date as QDate::toString(format) writes it.
QString DateText(int y, int m, int d, const QString& format);

// The paper of a run: a print-settings code (1 letter, 5 legal, 8 A3, 9 A4,
// 11 A5) when it is one of these, else the template's paper name, else A4.
QPageSize::PageSizeId PaperFromCode(int code, const QString& templatePaper);

// A layout that runs before the pages are counted (the preview's) writes
// PageTotalMark() where a text shows the page total; FillPageTotal puts the
// total, or what is known of it, in its place.
inline constexpr int kPageTotalLater = -1;
const QString& PageTotalMark();
void FillPageTotal(Page& page, const QString& total);

class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void page(const Page& p) = 0;
};

// A report prepared for a run: template, settings, formula values and the
// statement of each (sub)report. Building it checks everything that can be
// checked before output starts: template, formulas, data files, statements.
class PreparedReport {
public:
    PreparedReport(const ReportControl& control, const JobRecord& job);
    ~PreparedReport();

    // Lays the whole report out into the sink; returns the page count.
    // totalPages: the count for the texts that show it, 0 when none is
    // needed, kPageTotalLater for the mark (see totalCanComeLater).
    int layout(PageSink& sink, int totalPages);
    bool needsPageCount() const { return m_needsPages; }
    // The page total stands only in free lines (page header and footer,
    // title, footer blocks), whose length moves no page break: the pages can
    // be laid out once with the mark and the total filled in afterwards.
    bool totalCanComeLater() const { return m_totalLater; }
    const PageGeometry& geometry() const { return m_geometry; }
    QString mainSql() const;
    QVariantList mainParams() const;
    // What the report reads, in the words of its connection (Connection::readWords).
    QString readsWhat() const;
    qint64 rowsRead() const { return m_rows; }

    struct Part;   // one report or subreport with its statement

private:
    std::vector<std::unique_ptr<Part>> m_parts;   // [0] main, then subreports in template order
    ReportDef m_def;
    PageGeometry m_geometry;
    bool m_needsPages = false;
    bool m_totalLater = false;
    qint64 m_rows = 0;
    friend class Layouter;
};

// Tests: what the read-ahead of a report's rows does. BatchRead is told on
// the read-ahead's thread each time it has handed a batch of rows to the
// layout; LayoutWaits on the layout's thread when the layout begins to wait
// for a batch that is not there yet. Returns the observer before.
struct ReadAheadNews {
    enum Kind { BatchRead, LayoutWaits };
    Kind kind = BatchRead;
    db::ConnPtr connection;   // the connection the rows are read through
    int batchesFetched = 0;   // BatchRead: the batches its reader has fetched from a server so far
};
using ReadAheadObserver = std::function<void(const ReadAheadNews&)>;
ReadAheadObserver setReadAheadObserver(ReadAheadObserver observer);
// The read-aheads whose threads have started and have not been joined.
int readAheadsRunning();

// Writers.
class TextSink : public PageSink {
public:
    TextSink(QIODevice* out, const PageGeometry& g) : m_out(out), m_g(g) {}
    void page(const Page& p) override;
    static QString lineText(const OutLine& l, int width);
    // Appends the line's text, without blanks at its end.
    static void appendLineText(QString& out, const OutLine& l, int width);
private:
    QIODevice* m_out;
    PageGeometry m_g;
    bool m_first = true;
    QString m_buf;
};

class RtfSink : public PageSink {
public:
    RtfSink(QIODevice* out, const PageGeometry& g);
    void page(const Page& p) override;
    void finish();
private:
    QIODevice* m_out;
    PageGeometry m_g;
    bool m_first = true;
};

// Paints pages on a painter whose device is a PDF writer, a printer or a
// preview image. newPage() is called between pages when given.
struct PaintCache;

class PainterSink : public PageSink {
public:
    PainterSink(QPainter* p, const QRectF& area, const PageGeometry& g, std::function<void()> newPage = {});
    ~PainterSink() override;
    void page(const Page& p) override;
    static void paintPage(QPainter& painter, const QRectF& area, const PageGeometry& g, const Page& page);
private:
    QPainter* m_p;
    QRectF m_area;
    PageGeometry m_g;
    std::function<void()> m_newPage;
    bool m_first = true;
    std::unique_ptr<PaintCache> m_cache;   // fonts and glyphs kept from page to page
};

class MemorySink : public PageSink {
public:
    void page(const Page& p) override { pages.append(p); }
    QList<Page> pages;
};

class CountSink : public PageSink {
public:
    void page(const Page&) override { ++count; }
    int count = 0;
};

// Writes pages to a PDF file device (the geometry's paper and orientation).
void WritePdf(QIODevice* out, const PageGeometry& g, const std::function<void(PageSink&)>& produce,
              const QString& title);

}  // namespace rpt
