/*
 * Prints the content of a list view either as plain text for a raw printer queue or drawn on the
 * system printer. LvwContentOf copies the list into columns, rows and a tag of heading lines;
 * PrintLvw then hands that copy to TextPrint (mode 0), whose lines go through the file
 * LvwPrint.txt, or to WinPrint (mode 1). Column widths travel in twips, and a width of 0 means a
 * hidden column. Both layouts share the helpers for headings, cells and group rows, so a change to
 * one of those shows in both kinds of print.
 */
#include "reports/mdlQVWLvwPrnt.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/mdlTextPrint.h"
#include "platform/print/RawPrint.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace {

// Printer control characters sent inside the lines. They take a place in the string but none on
// paper, so they are added after AlignText has padded the text.
const QChar kExpanded(14), kCondensed(15), kNormal(18);

// Rounds the way the prints round a measure: halves to the even number.
int roundEven(double v) { return int(std::nearbyint(v)); }

// Starts with kNormal because the line before may have left the printer in condensed pitch, where
// 80 dashes would come out shorter.
QString rule() { return QString(kNormal) + QString(80, QLatin1Char('-')); }

// The number stands between tag and description even when it is left at 0, giving for example
// "(Printing) 0 The printer cannot be used."
void report(const QString& tag, const QString& description, int number = 0)
{
    ui::MsgBox(tag + QString::number(number) + QLatin1Char(' ') + description, ui::vbInformation,
               QStringLiteral("Information Message"));
}

// The heading lines of a Tag: the text before each "~". A rest without a
// closing "~" ends the walk and is not printed.
QStringList headingLines(const QString& tag)
{
    QStringList out;
    int at = 0;
    // A rest of one character can be no more than a lone "~" or unclosed text, so it is skipped:
    // "A~~" gives just "A", while "A~~B~" gives "A", an empty line and "B".
    while (tag.size() - at >= 2) {
        const int end = tag.indexOf(QLatin1Char('~'), at);
        if (end < 0)
            break;
        out << tag.mid(at, end - at);
        at = end + 1;
    }
    return out;
}

// The separators are fixed, so an empty field still leaves its punctuation in the line.
QString secondAddressLine(const LvwCompany& c)
{
    return c.city + QLatin1Char('-') + c.pin + QStringLiteral(", ") + c.state + QStringLiteral(", ") + c.country +
           QStringLiteral(". Phone: ") + c.phone + QStringLiteral(", ") + c.phone2;
}

// A cell as the text print and the printer show it: a right-aligned number
// with two decimals.
QString cellText(const QString& text, int align)
{
    if (align == 1 && IsNumeric(text))
        return FormatDec(Val(text), 0);
    return text;
}

// Column 0 is the row's own text and the others are shifted by one, so column 3 is subItems 2. A
// row with too few subItems gives empty text.
QString cellOf(const LvwItem& item, int col) { return col == 0 ? item.text : item.subItems.value(col - 1); }

// A bold row whose visible cells after the first are blank: a group heading.
bool isHeadingRow(const LvwItem& item, const QList<int>& widths)
{
    if (!item.bold)
        return false;
    // Columns narrower than 1 are skipped, so text in a hidden column does not stop a row from
    // being a heading. The unit is the caller's: a column of 200 twips rounds to 0 characters in
    // TextPrint and is skipped there, but counts in WinPrint.
    for (int c = 1; c < widths.size(); ++c)
        if (widths.at(c) >= 1 && !cellOf(item, c).trimmed().isEmpty())
            return false;
    return true;
}

// Lays the content out as one flat list of lines, with pages kept apart by counting lines in
// m_counter, not by a form feed. It keeps references to the content and company, which must
// outlive it, and m_lines only grows, so an object serves for one run.
class TextPrint {
public:
    TextPrint(const LvwContent& c, const LvwCompany& company, int pageLines)
        : m_c(c), m_company(company), m_pageLines(pageLines)
    {
        int total = 0;
        for (const LvwColumn& col : c.columns) {
            // Twips to characters at ten per inch. A column of 1440 twips gets 10 characters: 9
            // for its text, as one is taken off below, and one for the blank that run() puts after
            // it. A hidden column would come to -1 and is held at 0.
            const double chars = col.width / 1440.0 * 10;
            m_widths << std::max(0, roundEven(chars - 1));
            // Rounded after each column, not once at the end: three columns of 7.5 characters give
            // 8, 16 and 24, where their plain sum is 22.5.
            total = roundEven(total + chars);
        }
        m_pitch = total <= 80 ? kNormal : kCondensed;
    }

    QStringList run()
    {
        header();
        for (const LvwItem& item : m_c.items) {
            if (isHeadingRow(item, m_widths)) {
                // A group heading is written whole, not cut to the width of the first column.
                m_lines << QString(kExpanded) + QString(kCondensed) + item.text;
            } else {
                QString line;
                for (int col = 0; col < m_c.columns.size(); ++col)
                    line += AlignText(m_widths.at(col), cellText(cellOf(item, col), m_c.columns.at(col).align),
                                      std::clamp(m_c.columns.at(col).align, 0, 2)) +
                            QLatin1Char(' ');
                // The pitch is set anew on each row, since a group heading or a rule before it may
                // have changed it.
                m_lines << QString(m_pitch) + line;
            }
            pageBreak();
        }
        footer(2);
        return m_lines;
    }

private:
    void header()
    {
        m_lines << QString() << QString();
        // Centres the name in expanded print, where a letter is twice as wide and so counts as 2.
        // A name of 15 letters gets (110 - 30) / 4 = 20 blanks; one of more than 55 makes the
        // result negative, and the next line then uses none.
        const int n = roundEven((110 - 2.0 * m_company.name.size()) / 4);
        m_lines << QString(std::max(0, n), QLatin1Char(' ')) + kExpanded + m_company.name;
        m_lines << QString(kNormal) + AlignText(80, m_company.add1 + QLatin1Char(' ') + m_company.add2, 2);
        m_lines << QString(kNormal) + AlignText(80, secondAddressLine(m_company), 2);
        m_lines << QString();
        // A heading of up to 79 characters is printed in normal pitch; from 80 on it is condensed
        // and laid out on 130.
        for (const QString& h : headingLines(m_c.tag))
            m_lines << (h.size() < 80 ? QString(kNormal) + AlignText(80, h, 0) : QString(kCondensed) + AlignText(130, h, 0));
        m_lines << QString(kNormal) + QString(65, QLatin1Char(' ')) + QStringLiteral("Page No - ") + QString::number(m_page);
        m_lines << rule();
        QString titles;
        for (int col = 0; col < m_c.columns.size(); ++col)
            titles += AlignText(m_widths.at(col), m_c.columns.at(col).title, std::clamp(m_c.columns.at(col).align, 0, 2)) +
                      QLatin1Char(' ');
        m_lines << QString(m_pitch) + titles;
        m_lines << rule();
        // The count starts at the ten fixed lines above plus one heading line.
        m_counter = 11;
    }
    // Called after each row. With 66 lines a page the count runs from 11 to 64 in 53 rows; 64 + 2
    // is no longer below 66, so the page is closed and a new one begun. The page number must rise
    // before header() prints it.
    void pageBreak()
    {
        ++m_counter;
        if (m_counter + 2 < m_pageLines)
            return;
        footer(1);
        ++m_page;
        header();
    }
    // Kind 1 closes a page in the middle of the list with a rule. Kind 2 ends the print and adds
    // blank lines until the count passes m_pageLines: from 32 with 66 lines a page, that is 35 of
    // them.
    void footer(int kind)
    {
        m_lines << rule();
        ++m_counter;
        if (kind == 2)
            while (m_counter <= m_pageLines) {
                m_lines << QString();
                ++m_counter;
            }
    }

    const LvwContent& m_c;
    const LvwCompany& m_company;
    int m_pageLines;
    QList<int> m_widths;
    QChar m_pitch;
    QStringList m_lines;
    int m_page = 1, m_counter = 0;
};

// Printer mode: the same content drawn in twips on the system printer.
class WinPrint {
public:
    WinPrint(const LvwContent& c, const LvwCompany& company, QPrinter& printer) : m_c(c), m_company(company), m_printer(printer) {}

    bool run()
    {
        if (!m_p.begin(&m_printer))
            return false;
        // After this scaling, positions are given in twips whatever the printer's resolution, so
        // the left edge of 360 is a quarter of an inch. At 600 dots per inch the factor is 600 /
        // 1440.
        const double scale = m_printer.resolution() / 1440.0;
        m_p.scale(scale, scale);
        m_height = m_printer.pageLayout().paintRectPixels(m_printer.resolution()).height() / scale;
        // Reads the painter's font at the moment of the call, so a change made through font()
        // counts from the next measure on.
        m_s.textWidth = [this](const QString& t) { return QFontMetricsF(m_p.font(), m_p.device()).horizontalAdvance(t) / scaleOf(); };
        m_s.currentY = 360;
        header();
        body();
        footer();
        return m_p.end();
    }

private:
    double scaleOf() const { return m_printer.resolution() / 1440.0; }
    double lineHeight() const { return QFontMetricsF(m_p.font(), m_p.device()).height() / scaleOf(); }
    // A size of 0 keeps the present one: after the company name, header() sets 9 points, and the
    // later calls change just the weight.
    void font(bool bold, double size = 0)
    {
        QFont f = m_p.font();
        f.setBold(bold);
        if (size > 0)
            f.setPointSizeF(size);
        m_p.setFont(f);
    }
    // Prints one element and ends its line.
    void print(int x, int width, const QString& text, int align, double y)
    {
        // PrintTextAt leaves the position in m_s. currentY is the top of the line while drawText
        // takes the baseline, hence the ascent added below.
        const QString t = PrintTextAt(m_s, x, width, text, align, int(std::lround(y)));
        m_p.drawText(QPointF(m_s.currentX, m_s.currentY + QFontMetricsF(m_p.font(), m_p.device()).ascent() / scaleOf()), t);
        m_s.currentY += lineHeight();
    }
    void line()
    {
        m_p.drawLine(QPointF(360, m_s.currentY), QPointF(11520, m_s.currentY));
        m_s.currentY += lineHeight() / 4;
    }
    void header()
    {
        font(true, 12);
        print(360, 11520, m_company.name, 2, 360);
        font(false, 9);
        print(360, 11520, m_company.add1 + QLatin1Char(' ') + m_company.add2, 2, m_s.currentY);
        print(360, 11520, secondAddressLine(m_company), 2, m_s.currentY);
        font(true);
        for (const QString& h : headingLines(m_c.tag))
            print(360, 11520, h, 0, m_s.currentY);
        font(false);
        print(360, 11520, QStringLiteral(" Page No:-") + QString::number(m_page), 0, m_s.currentY);
        font(true);
        line();
        // print() moves currentY down after each title, so the line's top is kept here and passed
        // for each column. Widths of 1440 and 2880 put the titles at 360 and 1800.
        const double y = m_s.currentY;
        int x = 360;
        for (const LvwColumn& col : m_c.columns) {
            print(x, col.width, col.title, std::clamp(col.align, 0, 2), y);
            x += col.width;
        }
        m_s.currentY = y + lineHeight();
        line();
    }
    void body()
    {
        QList<int> widths;
        for (const LvwColumn& col : m_c.columns)
            widths << col.width;
        for (const LvwItem& item : m_c.items) {
            // Set for each row because header() and footer() leave the font bold.
            font(item.bold);
            const double y = m_s.currentY;
            if (isHeadingRow(item, widths)) {
                print(360, widths.value(0), item.text, 0, y);
            } else {
                int x = 360;
                for (int col = 0; col < m_c.columns.size(); ++col) {
                    const int align = std::clamp(m_c.columns.at(col).align, 0, 2);
                    // A hidden column prints nothing and, being 0 wide, does not move x.
                    if (widths.at(col) > 0)
                        print(x, widths.at(col), cellText(cellOf(item, col), align), align, y);
                    x += widths.at(col);
                }
            }
            m_s.currentY = y + lineHeight();
            // Starts a new page once fewer than about three lines remain: with a height of 15840
            // and lines of 200, from 15240 on. The footer must be drawn before newPage(), while
            // the old page is still current.
            if (std::lround(3 * lineHeight() + m_s.currentY) >= m_height) {
                footer();
                m_printer.newPage();
                m_s.currentY = 360;
                ++m_page;
                header();
            }
        }
    }
    void footer()
    {
        font(true);
        const double y = std::lround(m_height - 360);
        m_p.drawLine(QPointF(360, y), QPointF(11520, y));
    }

    const LvwContent& m_c;
    const LvwCompany& m_company;
    QPrinter& m_printer;
    QPainter m_p;
    // The drawing position shared by PrintTextAt and the methods here; currentY is where the next
    // line begins.
    TextSurface m_s;
    double m_height = 0;
    int m_page = 1;
};

int printerPageLines()
{
    QPrinter printer;
    // Six lines per inch of the default printer's printable height, so 11 inches give 66 lines.
    return roundEven(printer.pageLayout().paintRect(QPageLayout::Inch).height() * 6);
}

}  // namespace

LvwContent LvwContentOf(const ui::ListView* list)
{
    // A null list gives empty content.
    LvwContent c;
    if (!list)
        return c;
    const QTreeWidgetItem* h = list->headerItem();
    for (int col = 0; col < list->columnCount(); ++col) {
        LvwColumn column;
        // Pixels to twips at 96 per inch: a column of 96 pixels becomes 1440 twips, which
        // TextPrint lays out as 10 characters.
        column.width = list->isColumnHidden(col) ? 0 : list->columnWidth(col) * 15;
        column.title = h->text(col);
        const Qt::Alignment a = Qt::Alignment(h->textAlignment(col)) & Qt::AlignHorizontal_Mask;
        // The layouts use 0 for left, 1 for right and 2 for centre; 1 is also what makes cellText
        // format a number.
        column.align = a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0;
        c.columns << column;
    }
    // Top-level rows alone are copied, not their children. The font of the first cell decides
    // whether the whole row counts as bold.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* it = list->topLevelItem(row);
        LvwItem item;
        item.text = it->text(0);
        item.bold = it->font(0).bold();
        for (int col = 1; col < list->columnCount(); ++col)
            item.subItems << it->text(col);
        c.items << item;
    }
    c.tag = ui::Tag(list);
    return c;
}

LvwCompany CurrentCompany()
{
    // Filled by position, so the order must follow the members of LvwCompany.
    return {G.strCompName, G.strCompAdd1, G.strCompAdd2, G.strCompCity,  G.strCompPin,
            G.strCompState, G.strCompCountry, G.strCompPhone, G.strCompPhone2};
}

QStringList LvwTextLines(const LvwContent& c, const LvwCompany& company, int pageLines)
{
    // Uses pageLines as given; PrintLvw is where a missing value is replaced by the printer's own
    // page height.
    return TextPrint(c, company, pageLines).run();
}

namespace {

// The printer name stored in the company's print settings.
QString storedPrinterName(int newId)
{
    if (!G.cnSet)
        return QString();
    return Str(GetFldVal(G.cnSet, QStringLiteral("Select PrintName from PrintSet where NewId = ?"), {newId}));
}

}  // namespace

// Gives the stored name back in its stored spelling, spaces included, if it can be used, and an
// empty string otherwise. The comparison ignores case and outer spaces, so callers trim the result
// themselves.
QString GetPrinterName(int newId)
{
    const QString name = storedPrinterName(newId);
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty())
        return QString();
    // "LPT1", and a printer device that exists (a path), as stored.
    if (key == QLatin1String("LPT1") || (name.trimmed().startsWith(QLatin1Char('/')) && QFileInfo::exists(name.trimmed())))
        return name;
    for (const QString& p : rawprint::InstalledPrinters())
        if (p.trimmed().toUpper() == key)
            return name;
    return QString();
}

bool PrintLvw(ui::ListView* list, int mode, int noSend, int pageLines)
{
    return PrintLvw(LvwContentOf(list), mode, noSend, pageLines);
}

// Mode 0 prints text and mode 1 draws; another mode returns false without a message. noSend and
// pageLines matter in mode 0 alone.
bool PrintLvw(const LvwContent& content, int mode, int noSend, int pageLines)
{
    const LvwCompany company = CurrentCompany();
    if (mode == 0) {
        const QString path = QDir(G.strAppPath).filePath(QStringLiteral("LvwPrint.txt"));
        const QStringList lines = LvwTextLines(content, company, pageLines > 0 ? pageLines : printerPageLines());
        {
            QFile f(path);
            if (f.exists())
                f.remove();
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                report(QStringLiteral("(Printing) "), f.errorString());
                return false;
            }
            // Latin-1 keeps the control characters as single bytes, and gathering the text first
            // lets one size check cover the whole write.
            QByteArray data;
            for (const QString& l : lines)
                data += l.toLatin1() + "\r\n";
            if (f.write(data) != data.size()) {
                report(QStringLiteral("(Printing) "), f.errorString());
                return false;
            }
            // Closed before it is sent, so the printer gets the whole text.
            f.close();
        }
        // The finished text file is the result here, and the printer settings are not consulted.
        if (noSend != 0)
            return true;
        // "LPT1", the stored default, is the default raw queue here. A
        // printer port that does not exist is not a queue's name: the text
        // goes nowhere else.
        QString printer = GetPrinterName(G.intNewId);
        // An empty name can mean that none is stored or that the stored one was not found, so the
        // stored name is read again to tell a missing port from the rest. Other names go on with
        // an empty name, as LPT1 does below.
        if (printer.isEmpty()) {
            const QString stored = storedPrinterName(G.intNewId).trimmed();
            if (stored.startsWith(QLatin1Char('/'))) {
                report(QStringLiteral("(Printing) "),
                       QStringLiteral("The printer %1 of the company's print settings does not exist; nothing was "
                                      "printed. Set an installed printer or an existing printer port in the print "
                                      "settings.")
                           .arg(stored));
                return false;
            }
        }
        if (printer.trimmed().compare(QLatin1String("LPT1"), Qt::CaseInsensitive) == 0)
            printer.clear();
        QString error;
        if (!rawprint::SendFile(path, {printer.trimmed()}, &error)) {
            report(QStringLiteral("(Printing) "), error);
            return false;
        }
        return true;
    }
    if (mode == 1) {
        // Declared before the WinPrint object, which holds a reference to it and a painter on it
        // and so must be destroyed first.
        QPrinter printer;
        WinPrint w(content, company, printer);
        if (!w.run()) {
            report(QStringLiteral("(Printing) "), QStringLiteral("The printer cannot be used."));
            return false;
        }
        return true;
    }
    return false;
}
