// The note window at demo scale: opening a window (load: lists, settings,
// clearing with the prefix proposal) and showing a saved 20-line document,
// by its id and through the number box, and a step of the series.
//
// usage: bench_notes [SCALE ...]   (default: kMillionLineScale, 28 700 documents: a million posting lines)
#include "BenchDemo.h"
#include "BenchScale.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Times a note window against a freshly built demo, once for each requested scale, and prints one
// table row per scale. main prepares a windowless Qt and the message handler, then run builds the
// demo, points the shared context G at it and times each action through best. Figures carries the
// results back to main, with times in milliseconds except the build, which is in seconds.
struct Figures {
    int scale = 0;
    qint64 lines = 0;
    int products = 0;
    double buildSeconds = 0;
    double openSaleMs = 0, openGrnMs = 0, showMs = 0, numberMs = 0, stepMs = 0;
};

// The best of the rounds, in milliseconds.
template <class F>
double best(int rounds, F&& f)
{
    // Starts above any real timing, so the first round always replaces it; with zero rounds this
    // value itself comes back.
    double b = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        // Nanoseconds to milliseconds: 2,500,000 ns counts as 2.5. Keeping the minimum drops
        // rounds slowed by cold caches or other load.
        b = std::min(b, t.nsecsElapsed() / 1e6);
    }
    return b;
}

Figures run(int scale)
{
    Figures f;
    f.scale = scale;
    // Declared before the windows and connections that use it, so the folder is removed last on a
    // normal return.
    QTemporaryDir dir;
    const admin::DemoOptions o = BenchDemoOptions(scale);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    f.buildSeconds = build.elapsed() / 1000.0;
    f.lines = demo.postingLines;
    f.products = demo.products;

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    // Must come before the company connections, which are handed G.cnSys.
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // Sales dispatches of exactly twenty lines.
    QList<std::pair<qint64, QString>> docs;
    // The fixed line count keeps the timings comparable between scales; at most twenty documents
    // are taken.
    for (auto rs = G.cnYear->query(QStringLiteral("select SP.SPId, SP.DocPref, SP.DocNo from SP where DocId = 128 and "
                                                  "(select count(*) from SPDet where SPDet.SPId = SP.SPId) = 20 "
                                                  "order by SPId limit 20"));
         rs.next();)
        docs << std::pair{rs.value(0).toLongLong(), QString::number(rs.value(2).toLongLong())};
    if (docs.isEmpty()) {
        fprintf(stderr, "no sales dispatch of twenty lines\n");
        std::exit(1);
    }

    // Each round builds a new window and destroys it as the lambda ends, so the figure includes
    // both, along with the events handled in between.
    f.openSaleMs = best(15, [](int) {
        std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
        w->show();
        QApplication::processEvents();
    });
    f.openGrnMs = best(15, [](int) {
        std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(QStringLiteral("frmGRNNonRet")));
        w->AssignId(125);
        w->show();
        QApplication::processEvents();
    });
    std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
    w->show();
    QApplication::processEvents();
    // One round per document keeps i within docs and shows each once, so the figure is the
    // quickest document, not a repeat.
    f.showMs = best(int(docs.size()), [&](int i) {
        w->ShowDocById(docs.at(i).first);
        QApplication::processEvents();
    });
    f.numberMs = best(int(docs.size()), [&](int i) {
        w->TxtDocPrefix->setText(QStringLiteral("DC"));
        w->txtDocNo->setText(docs.at(i).second);
        w->ValidateDocNo();
        QApplication::processEvents();
    });
    // The first press reads the series of the prefix; later presses move in it.
    w->CmdCancelClick();
    w->TxtDocPrefix->setText(QStringLiteral("DC"));
    w->txtDocNo->clear();
    // Taking the best of twenty presses keeps the series read of the first out of the figure.
    f.stepMs = best(20, [&](int) {
        w->CmdUpClick();
        QApplication::processEvents();
    });
    // The window goes before the context it works on is reset, leaving G clear for the next scale.
    w.reset();
    ResetContext();
    G.strAppPath.clear();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks its platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Answers each message with its default so that no dialog waits for a user; the text goes to
    // stderr, apart from the table.
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        fprintf(stderr, "[%s] %s\n", qPrintable(r.title), qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    notes::RegisterNoteWindows();
    const QList<int> scales = ParseBenchArgs(app.arguments().mid(1), {kMillionLineScale}).scales;

    printf("%-9s %-13s %-9s %-8s %-13s %-13s %-10s %-12s %-8s\n", "documents", "posting lines", "products", "build s",
           "open 128 ms", "open 125 ms", "show ms", "by number ms", "step ms");
    for (int s : scales) {
        const Figures f = run(s);
        printf("%-9d %-13lld %-9d %-8.1f %-13.2f %-13.2f %-10.2f %-12.2f %-8.2f\n", f.scale, f.lines, f.products,
               f.buildSeconds, f.openSaleMs, f.openGrnMs, f.showMs, f.numberMs, f.stepMs);
        // Shows each finished row at once, since a later scale can take long or end the process.
        fflush(stdout);
    }
    return 0;
}
