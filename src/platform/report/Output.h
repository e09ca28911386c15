// Output of laid-out pages: files (text, word processor, PDF) and printers.
#pragma once

#include "platform/report/Render.h"

#include <functional>

class QPrinter;

namespace rpt {

enum class FileKind { Text, Rtf, Pdf };

// The file type when one is given (2 text, 17 word processor), else by the
// name: ".pdf" PDF, ".doc"/".rtf" word processor, anything else plain text.
FileKind ChooseFileKind(const QString& fileName, int printFileType);
QString FileKindName(FileKind k);
// The name a file of that kind is written under: the kind's extension is
// added unless the name already ends with one of the kind's (".pdf";
// ".rtf" or ".doc"; ".txt").
QString FileNameForKind(const QString& fileName, FileKind k);

// Streams the pages that produce() lays out into the file, through
// OutputWriter. The file appears only when everything was written (a
// failure leaves no file behind, and an existing one as it was). A relative
// name is in OutputFolder(); a file that the check refuses, before the write
// or right before the file is put in place, is never written (ReportError
// 20506 with its reason). An existing file is replaced without a question:
// ask first (ConfirmOutputFile).
void WriteReportFile(const QString& fileName, FileKind kind, const PageGeometry& g,
                     const std::function<void(PageSink&)>& produce, const QString& title);
void WritePagesToFile(const QList<Page>& pages, const PageGeometry& g, const QString& fileName, int printFileType,
                      const QString& title);

// Prints the pages that produce() lays out; a failure of produce() aborts
// the print job, so that nothing of it is printed.
void PrintReport(QPrinter& printer, const PageGeometry& g, const std::function<void(PageSink&)>& produce);
void PrintPages(const QList<Page>& pages, const PageGeometry& g, QPrinter& printer);

// The pages as plain text, pages separated by form feeds.
QString PagesToText(const QList<Page>& pages, const PageGeometry& g);

}  // namespace rpt
