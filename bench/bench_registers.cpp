// The date-wise register of the busiest document kind (receipt notes, 125)
// over a whole year of the demo, run from its window to a text file, to a
// PDF and to the preview window. Prints the times, the preview's first page
// and the process's memory.
//
// usage: bench_registers [SCALE] [OUTPUT FOLDER] [OUTPUTS]
//        (default kMillionLineScale, 28 700: a million posting lines; OUTPUTS "txt,pdf,preview")
#include "BenchDemo.h"
#include "BenchScale.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "reports/RptRegister.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Reads one figure, in kB, from the process's status file; -1 if the file or the line is absent.
// Key includes the colon: for "VmRSS:   51200 kB" the key is cut off, the rest trimmed and split
// at the blank, giving 51200.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(key))
            return l.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is built, since Qt picks its platform plugin there;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int scale = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kMillionLineScale;
    QTemporaryDir tmp;
    // An empty second argument also means the temporary folder, so OUTPUTS can be given without
    // naming a folder. Files in the temporary one go when main returns.
    const QString outDir = argc > 2 && argv[2][0] ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    // Names are matched whole and blanks are kept: "txt, pdf" would run the text file but not the
    // PDF.
    const QStringList outputs =
        QString::fromLocal8Bit(argc > 3 ? argv[3] : "txt,pdf,preview").split(QLatin1Char(','));
    QDir().mkpath(outDir);
    // Each message is answered with 1 at once, so no box can hold up the timed runs.
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return 1;
    });

    ScratchFolder dir(false);
    const admin::DemoOptions o = BenchDemoOptions(scale);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    std::printf("demo: %d documents, %lld posting lines, built in %.1f s\n", scale, qint64(demo.postingLines),
                build.elapsed() / 1000.0);
    // Flushed so that the line shows before the next long step even when the output goes to a pipe
    // or file.
    std::fflush(stdout);

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);
    // QFile::copy does not overwrite: a template already in the program folder stays as it is.
    for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
        QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));

    const int kind = 125;
    // Counted straight from the tables, as a figure to hold against the rows each output reports
    // below.
    const qint64 lines = GetFldVal(G.cnYear, QStringLiteral("select count(*) from SPDet join SP on SP.SPId = SPDet.SPId "
                                                            "where SP.DocId = ?"),
                                   {kind}).toLongLong();
    std::printf("register: date-wise, kind %d, %lld lines, baseline memory %.0f MB\n", kind, lines,
                statusKb("VmRSS:") / 1024.0);
    std::fflush(stdout);

    G.intRptDocId = kind;
    // The pointer from FindVariant is dereferenced at once, so the name must be one it knows. The
    // same window serves all the outputs.
    RptRegister dlg(*RptRegister::FindVariant(QStringLiteral("RptWIPDatewise")));
    dlg.DTPFrDt->setValue(G.dtFrDt);
    dlg.DTPToDt->setValue(G.dtToDt);

    // The text file runs before the PDF whatever the order in OUTPUTS.
    for (const char* ext : {"txt", "pdf"}) {
        if (!outputs.contains(QLatin1String(ext)))
            continue;
        const QString file = QDir(outDir).filePath(QStringLiteral("register.") + QLatin1String(ext));
        dlg.optFile->setChecked(true);
        dlg.txtFileName->setText(file);
        QElapsedTimer t;
        t.start();
        // click() calls the connected slot before it returns, so the job runs inside the timed
        // span and LastJob can be read right after.
        dlg.cmdOk->click();
        const double s = t.elapsed() / 1000.0;
        // VmHWM is the highest mark of the process's whole life and is not reset here, so the
        // PDF's peak also covers the text run and the building of the demo.
        std::printf("%-8s %lld rows, %d pages, %.2f s, %.1f MB file, peak memory %.0f MB\n", ext,
                    dlg.Cr.LastJob().rows, dlg.Cr.LastJob().pages, s, QFileInfo(file).size() / 1048576.0,
                    statusKb("VmHWM:") / 1024.0);
        std::fflush(stdout);
    }

    if (!outputs.contains(QStringLiteral("preview")))
        return 0;
    // The preview: the first page on screen, then the last one, and the
    // memory once every page has been laid out.
    dlg.optScreen->setChecked(true);
    // Taken before the request, so that the growth printed at the end is the preview's and not
    // that of the earlier outputs.
    const long before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    dlg.cmdOk->click();
    // The cast gives null for a missing window as well as for one of another type; both end the
    // run with 1.
    auto* preview = qobject_cast<rpt::ReportPreview*>(dlg.Cr.PreviewWindow());
    if (!preview) {
        std::fprintf(stderr, "no preview window\n");
        return 1;
    }
    // main does not call app.exec(), so events are handled by hand until the first page is there.
    while (preview->pageCount() < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // One more turn lets events still waiting, such as painting, count towards the first page.
    QCoreApplication::processEvents();
    const double first = t.elapsed() / 1000.0;
    preview->waitForAllPages();
    // Same timer as the first page, so it includes that time: 0.4 s and then 6.0 s means 5.6 s for
    // the rest.
    const double all = t.elapsed() / 1000.0;
    // Clears what is still queued before the next timer starts, so it is not charged to the last
    // page.
    QCoreApplication::processEvents();
    QElapsedTimer last;
    last.start();
    // Pages are numbered from 0: of 900 pages the last is 899.
    preview->showPage(preview->pageCount() - 1);
    const double lastPage = last.elapsed() / 1000.0;
    std::printf("preview  first page %.2f s, all %d pages laid out %.2f s, last page shown in %.3f s, "
                "memory %.0f MB (%.0f MB more), peak %.0f MB\n",
                first, preview->pageCount(), all, lastPage, statusKb("VmRSS:") / 1024.0,
                (statusKb("VmRSS:") - before) / 1024.0, statusKb("VmHWM:") / 1024.0);
    // The picture is taken after the figures are printed, so its cost is in none of them.
    preview->grab().save(QDir(outDir).filePath(QStringLiteral("preview.png")));
    preview->close();
    return 0;
}
