/*
 * Routes laid-out pages to a file, a printer or a string, each through a sink that turns a page
 * into that output's form. The core functions take a callback that feeds pages to the sink, so
 * pages can be written while they are laid out; the variants for a finished page list wrap it with
 * replay() and share the same path. A file is checked, opened, filled and then committed, in that
 * order. An exception before the commit leaves the OutputWriter's destructor to remove the
 * temporary file.
 */
#include "platform/report/Output.h"

#include "platform/report/OutputFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

namespace rpt {

// A type of 2 or 17 overrides the name: "a.pdf" with 2 is written as text. With any other number
// the part after the last dot decides, in any case.
FileKind ChooseFileKind(const QString& fileName, int printFileType)
{
    if (printFileType == 2)
        return FileKind::Text;
    if (printFileType == 17)
        return FileKind::Rtf;
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return FileKind::Pdf;
    if (ext == QLatin1String("doc") || ext == QLatin1String("rtf"))
        return FileKind::Rtf;
    return FileKind::Text;
}

QString FileKindName(FileKind k)
{
    switch (k) {
    case FileKind::Text: return QStringLiteral("text");
    case FileKind::Rtf: return QStringLiteral("rtf");
    case FileKind::Pdf: return QStringLiteral("pdf");
    }
    return QString();
}

// Adds an extension and never replaces one: "list.doc" becomes "list.doc.pdf" for Pdf but stays as
// it is for Rtf.
QString FileNameForKind(const QString& fileName, FileKind k)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    switch (k) {
    case FileKind::Pdf: return ext == QLatin1String("pdf") ? fileName : fileName + QStringLiteral(".pdf");
    case FileKind::Rtf:
        return ext == QLatin1String("rtf") || ext == QLatin1String("doc") ? fileName : fileName + QStringLiteral(".rtf");
    case FileKind::Text: return ext == QLatin1String("txt") ? fileName : fileName + QStringLiteral(".txt");
    }
    return fileName;
}

void WriteReportFile(const QString& fileName, FileKind kind, const PageGeometry& g,
                     const std::function<void(PageSink&)>& produce, const QString& title)
{
    if (fileName.trimmed().isEmpty())
        throw ReportError(ErrOutputFile, QStringLiteral("No file name is given for the report."));
    // The last guard of every file output: the installation and the open
    // databases are never written, whoever asked, and the write lands in
    // the folder that was checked.
    OutputWriter out(fileName);
    if (!out.target().refusal.isEmpty())
        throw ReportError(ErrOutputFile, out.target().refusal);
    QIODevice* f = out.device();
    if (!f)
        throw ReportError(ErrOutputFile, out.error());
    switch (kind) {
    case FileKind::Text: {
        TextSink s(f, g);
        produce(s);
        break;
    }
    case FileKind::Rtf: {
        RtfSink s(f, g);
        produce(s);
        // Must follow the last page and precede commit(), which closes the device.
        s.finish();
        break;
    }
    case FileKind::Pdf:
        // The title reaches only this kind; the other two ignore it.
        WritePdf(f, g, produce, title);
        break;
    }
    if (!out.commit())
        throw ReportError(ErrOutputFile, out.error());
}

// The callback holds a reference to the list, not a copy, so it must not outlive the caller's
// pages.
static std::function<void(PageSink&)> replay(const QList<Page>& pages)
{
    return [&pages](PageSink& s) {
        for (const Page& p : pages)
            s.page(p);
    };
}

void WritePagesToFile(const QList<Page>& pages, const PageGeometry& g, const QString& fileName, int printFileType,
                      const QString& title)
{
    WriteReportFile(fileName, ChooseFileKind(fileName, printFileType), g, replay(pages), title);
}

void PrintReport(QPrinter& printer, const PageGeometry& g, const std::function<void(PageSink&)>& produce)
{
    // The layout is set before begin(), so the first page has it and width() and height() below
    // measure it.
    printer.setPageSize(QPageSize(g.paper));
    printer.setPageOrientation(g.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(g.margins, QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&printer))
        throw ReportError(ErrPrinter, QStringLiteral("The printer %1 cannot be used.").arg(printer.printerName()));
    const QRectF area(QPointF(0, 0), QSizeF(printer.width(), printer.height()));
    // begin() has already opened the first page, so newPage() belongs only between pages.
    PainterSink sink(&p, area, g, [&printer] { printer.newPage(); });
    try {
        produce(sink);
    } catch (...) {
        // Comes before the rethrow, because unwinding destroys the painter, which would otherwise
        // end the job normally and let the partial report print.
        printer.abort();
        throw;
    }
    p.end();
}

void PrintPages(const QList<Page>& pages, const PageGeometry& g, QPrinter& printer)
{
    PrintReport(printer, g, replay(pages));
}

QString PagesToText(const QList<Page>& pages, const PageGeometry& g)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TextSink s(&b, g);
    for (const Page& p : pages)
        s.page(p);
    return QString::fromUtf8(b.data());
}

}  // namespace rpt
