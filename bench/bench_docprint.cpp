// Printing one saved document at demo scale: from Ok in the document print
// dialog to the finished job (the first run and the median of 14 more) for a sales dispatch of twenty lines, to a PDF
// file and to the preview window's first page (counting its first paint).
//
// usage: bench_docprint [SCALE ...]   (default: kMillionLineScale, 28 700 documents: a million posting lines)
#include "BenchScale.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "platform/report/ReportControl.h"
#include "platform/ui/MsgBox.h"
#include "reports/RptWIPBill.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    int scale = 0;
    qint64 lines = 0;
    double buildSeconds = 0;
    // First run (a cold start: fonts, the first preview window) and the median of the rest.
    double pdfFirst = 0, pdfMedian = 0, textMedian = 0, previewFirst = 0, previewMedian = 0;
};

// The first round and the median of the others, in milliseconds.
template <class F>
std::pair<double, double> time(int rounds, F&& f)
{
    QList<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        ms << t.nsecsElapsed() / 1e6;
    }
    const double first = ms.takeFirst();
    std::sort(ms.begin(), ms.end());
    return {first, ms.isEmpty() ? first : ms.at(ms.size() / 2)};
}

Figures run(int scale)
{
    Figures f;
    f.scale = scale;
    QTemporaryDir dir;
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    fprintf(stderr, "building the demo of %d documents ...\n", scale);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    f.buildSeconds = build.elapsed() / 1000.0;
    f.lines = demo.postingLines;
    for (const QString& name : QDir(QStringLiteral(QV_SOURCE_DIR "/reports/templates")).entryList({QStringLiteral("*.rpt")}))
        QFile::copy(QStringLiteral(QV_SOURCE_DIR "/reports/templates/") + name, QDir(dir.path()).filePath(name));

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    QList<qint64> docs;
    for (auto rs = G.cnYear->query(QStringLiteral("select SP.SPId from SP where DocId = 128 and "
                                                  "(select count(*) from SPDet where SPDet.SPId = SP.SPId) = 20 "
                                                  "order by SPId limit 15"));
         rs.next();)
        docs << rs.value(0).toLongLong();
    if (docs.isEmpty()) {
        fprintf(stderr, "no sales dispatch of twenty lines\n");
        std::exit(1);
    }
    G.intRptDocId = 128;
    RptWIPBill dlg;
    dlg.show();
    QApplication::processEvents();

    // The outputs go to a folder of their own (none is written in the
    // installation folder), a file to each round, so no round is asked
    // whether to replace the one before.
    QTemporaryDir printed;
    const auto toFile = [&](const QString& ext) {
        return time(int(docs.size()), [&](int i) {
            G.lngPrnTrnId = qint32(docs.at(i));
            dlg.txtFileName->setText(QDir(printed.path()).filePath(QStringLiteral("note%1.%2").arg(i).arg(ext)));
            dlg.cmdOk->click();
        });
    };
    dlg.optFile->setChecked(true);
    std::tie(f.pdfFirst, f.pdfMedian) = toFile(QStringLiteral("pdf"));
    if (!QFile::exists(QDir(printed.path()).filePath(QStringLiteral("note0.pdf"))))
        fprintf(stderr, "no PDF was written\n");
    f.textMedian = toFile(QStringLiteral("txt")).second;

    dlg.optScreen->setChecked(true);
    std::tie(f.previewFirst, f.previewMedian) = time(int(docs.size()), [&](int i) {
        G.lngPrnTrnId = qint32(docs.at(i));
        dlg.cmdOk->click();
        QApplication::processEvents();
        // The window is shown and painted once: the end of the job.
        if (QWidget* p = dlg.Cr.PreviewWindow())
            p->close();
    });
    QApplication::processEvents();
    dlg.close();
    ResetContext();
    G.strAppPath.clear();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        fprintf(stderr, "[%s] %s\n", qPrintable(r.title), qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    const QList<int> scales = ParseBenchArgs(app.arguments().mid(1), {kMillionLineScale}).scales;

    printf("%-9s %-13s %-8s %-13s %-14s %-14s %-17s %-17s\n", "documents", "posting lines", "build s", "PDF first ms",
           "PDF median ms", "text median ms", "preview first ms", "preview median ms");
    for (int s : scales) {
        const Figures f = run(s);
        printf("%-9d %-13lld %-8.1f %-13.2f %-14.2f %-14.2f %-17.2f %-17.2f\n", f.scale, f.lines, f.buildSeconds, f.pdfFirst,
               f.pdfMedian, f.textMedian, f.previewFirst, f.previewMedian);
        fflush(stdout);
    }
    return 0;
}
