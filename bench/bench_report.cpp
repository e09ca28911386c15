// Report engine timing: a register of 100,000 lines grouped by party with
// sums, rendered to text and to PDF, as a summary of its group sums and on
// legal paper in landscape. Prints the times and the peak memory. Then the
// preview window as the operator gets it: from the request to its first page
// painted, on the quiet machine and with eight busy loops of this program's
// own on the eight cores, and the peak memory of a preview.
//
//   bench_report [--busy] [rows] [output folder] [files|window]
//
// The output files stay in the folder (default: a temporary one) for a look;
// "files" measures the outputs alone, "window" the preview window alone.
// --busy: the busy loops run beside another busy process of eight threads,
// and the busy rounds start once the load average is 16 or more.
#include "BenchBusy.h"
#include "platform/db/Database.h"
#include "platform/report/ReportControl.h"
#include "platform/report/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>

static const char* kTemplate = R"(# Bench register: lines grouped by party and document date.
formula CompName
formula RptTitle
table SP
table SPDet  join {SPDet.SPId} = {SP.SPId}
table PrdMst join {PrdMst.PrdId} = {SPDet.PrdId}
table ActMst join {ActMst.ActId} = {SP.Act1Id}
header center bold large "{@CompName}"
header center bold "{@RptTitle}"
header blank
footer rule
footer left "Printed on {@PrintDate}" right "Page {@Page} of {@Pages}"
group header "Party: {ActMst.ActName}" footer "Total of {ActMst.ActName}" = {ActMst.ActName}
group footer "Day {SP.DocDate}" = {SP.DocDate}
sort {SP.DocNo}
column "Date"     10 date "dd/MM/yyyy" = {SP.DocDate}
column "Doc No"   12 = {SP.DocPref} & {SP.DocNo}
column "Product"  34 = {PrdMst.PrdName}
column "Qty"      10 dec 2 sum = {SPDet.Qty}
column "Rate"     10 dec 2 right = {SPDet.Rate}
column "Amount"   14 dec 2 sum = {SPDet.Qty} * {SPDet.Rate}
)";

// The machine's load average over the last minute.
static QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
}

static long peakKb();

// Processes ready to run now, this one included (/proc/loadavg's fourth field).
static QString running()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 3, 3).section(QLatin1Char('/'), 0, 0)
                                       : QStringLiteral("?");
}

// Starts the peak memory (VmHWM) afresh from what the process holds now.
static void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Notes when the preview's canvas first paints a page of the report.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& since) : m_since(since) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    double seconds = -1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (seconds < 0 && e->type() == QEvent::Paint && o->objectName() == QLatin1String("PageView")) {
            auto* w = qobject_cast<rpt::ReportPreview*>(static_cast<QWidget*>(o)->window());
            if (w && w->pageShown())
                seconds = m_since.nsecsElapsed() / 1e9;
        }
        return false;
    }

private:
    const QElapsedTimer& m_since;
};

struct WindowRound {
    double first = 0, all = 0;
    int pages = 0;
    long peakKb = 0;
};

// One preview run: the request, the window's first page painted, then every
// page laid out.
static WindowRound previewRound(rpt::ReportControl& cr)
{
    WindowRound r;
    resetPeak();
    QElapsedTimer t;
    FirstPaint watch(t);
    t.start();
    cr.setAction(1);
    QPointer<rpt::ReportPreview> w = qobject_cast<rpt::ReportPreview*>(cr.PreviewWindow());
    if (!w) {
        std::fprintf(stderr, "no preview window\n");
        std::exit(1);
    }
    while (watch.seconds < 0 && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    r.first = watch.seconds;
    w->waitForAllPages();
    r.all = t.nsecsElapsed() / 1e9;
    QApplication::processEvents();
    r.pages = w->pageCount();
    r.peakKb = peakKb();
    w->close();
    QApplication::processEvents();
    return r;
}

static double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

static long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int main(int argc, char** argv)
{
    SpinIfAsked(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool busyMode = args.removeAll(QStringLiteral("--busy")) > 0;
    const int rows = args.size() > 0 ? args.at(0).toInt() : 100000;
    const QString only = args.value(2);
    const bool files = only != QLatin1String("window"), window = only != QLatin1String("files");
    QTemporaryDir tmp;
    const QString dir = args.size() > 1 ? args.at(1) : tmp.path();
    QDir().mkpath(dir);
    const QString year = QDir(dir).filePath(QStringLiteral("year.db"));
    const QString mst = QDir(dir).filePath(QStringLiteral("mst.db"));
    const QString tpl = QDir(dir).filePath(QStringLiteral("BenchRegister.rpt"));
    QFile::remove(year);
    QFile::remove(mst);

    QElapsedTimer t;
    t.start();
    {
        QRandomGenerator rnd(42);
        auto y = db::Connection::open(year, db::Connection::Mode::CreateIfMissing);
        y->execScript(QStringLiteral(
            "create table SP (SPId integer primary key, DocId integer, NewId integer, DocPref varchar(10) collate nocase,"
            " DocNo integer, DocDate varchar(10), Act1Id integer);"
            "create table SPDet (SPDetId integer primary key, SPId integer, PrdId integer, Qty double, Rate double);"
            "create index SPDet_SP on SPDet (SPId);"));
        auto m = db::Connection::open(mst, db::Connection::Mode::CreateIfMissing);
        m->execScript(QStringLiteral(
            "create table PrdMst (PrdId integer primary key, PrdName varchar(100) collate nocase);"
            "create table ActMst (ActId integer primary key, ActName varchar(100) collate nocase);"));
        {
            db::Transaction tm(m);
            for (int i = 1; i <= 800; ++i)
                m->exec(QStringLiteral("insert into PrdMst values (?, ?)"),
                        {i, QStringLiteral("Product %1 steel part grade %2").arg(i).arg(i % 7)});
            for (int i = 1; i <= 150; ++i)
                m->exec(QStringLiteral("insert into ActMst values (?, ?)"), {i, QStringLiteral("Party %1 Traders").arg(i, 3, 10, QLatin1Char('0'))});
            tm.commit();
        }
        db::Transaction ty(y);
        const int docs = rows / 5;
        int det = 0;
        for (int d = 1; d <= docs; ++d) {
            const QDate date = QDate(2024, 4, 1).addDays(rnd.bounded(365));
            y->exec(QStringLiteral("insert into SP values (?,128,1,'DC',?,?,?)"),
                    {d, d, date.toString(QStringLiteral("yyyy-MM-dd")), 1 + rnd.bounded(150)});
            for (int l = 0; l < 5; ++l)
                y->exec(QStringLiteral("insert into SPDet values (?,?,?,?,?)"),
                        {++det, d, 1 + rnd.bounded(800), 1 + rnd.bounded(100), 10.0 + rnd.bounded(500) / 4.0});
        }
        ty.commit();
    }
    QFile f(tpl);
    f.open(QIODevice::WriteOnly);
    f.write(kTemplate);
    f.close();
    std::printf("data set: %d lines in %.2f s; load %s\n", rows, t.elapsed() / 1000.0, qPrintable(load()));

    rpt::ReportControl cr;
    auto setUp = [&](const QString& out, int type) {
        cr.Reset();
        cr.setReportFileName(tpl);
        cr.setSelectionFormula(QStringLiteral("{SP.DocDate} >= date( 2024,04,01) and {SP.DocDate} <= date( 2025,03,31) "
                                              "and {SP.DocId} = 128 and {SP.SPId} = {SPDet.SPId}"));
        cr.setFormulas(1, QStringLiteral("CompName= 'Sharma's Tools & Co'"));
        cr.setFormulas(2, QStringLiteral("RptTitle= 'Date Wise GDN - Sales Report - from 01/04/2024 to 31/03/2025'"));
        cr.setDataFiles(0, year);
        cr.setDataFiles(1, year);
        cr.setDataFiles(2, mst);
        cr.setDataFiles(3, mst);
        cr.setDestination(2);
        cr.setPrintFileType(type);
        cr.setPrintFileName(out);
    };
    if (files) {
        for (const auto& [name, type] : {std::pair{QStringLiteral("register.txt"), 2}, std::pair{QStringLiteral("register.pdf"), 0},
                                         std::pair{QStringLiteral("register.doc"), 17}}) {
            const QString out = QDir(dir).filePath(name);
            setUp(out, type);
            t.restart();
            cr.setAction(1);
            const double s = t.elapsed() / 1000.0;
            std::printf("%-13s %lld rows, %d pages, %.2f s, %.1f MB file, peak memory %.0f MB\n", qPrintable(name),
                        cr.LastJob().rows, cr.LastJob().pages, s, QFileInfo(out).size() / 1048576.0, peakKb() / 1024.0);
        }
        // The same register as a summary of its group sums (no detail lines), and
        // on legal paper in landscape, as the installation's print settings give it.
        const QString sumTpl = QDir(dir).filePath(QStringLiteral("BenchSummary.rpt"));
        {
            QFile sf(sumTpl);
            sf.open(QIODevice::WriteOnly);
            sf.write(QByteArray("detail none\n") + kTemplate);
        }
        struct Variant {
            const char* name;
            QString templ;
            int type, paper, orientation;
        };
        for (const Variant& v : {Variant{"summary.txt", sumTpl, 2, 0, 0}, Variant{"summary.pdf", sumTpl, 0, 0, 0},
                                 Variant{"legal.txt", tpl, 2, 5, 2}, Variant{"legal.pdf", tpl, 0, 5, 2}}) {
            const QString out = QDir(dir).filePath(QString::fromLatin1(v.name));
            setUp(out, v.type);
            cr.setReportFileName(v.templ);
            cr.setPaperSize(v.paper);
            cr.setPaperOrientation(v.orientation);
            t.restart();
            cr.setAction(1);
            const double s = t.elapsed() / 1000.0;
            std::printf("%-13s %lld rows, %d pages, %.2f s, %.1f MB file, peak memory %.0f MB\n", v.name,
                        cr.LastJob().rows, cr.LastJob().pages, s, QFileInfo(out).size() / 1048576.0, peakKb() / 1024.0);
        }
        cr.setPaperSize(0);
        cr.setPaperOrientation(0);
        // The screen: every page laid out and kept for the preview window (the
        // test handler stands in for the window and receives the pages as text).
        setUp(QString(), 0);
        cr.setDestination(0);
        qsizetype chars = 0;
        rpt::setOutputHandler([&](const rpt::JobRecord&, const QString& text) { chars = text.size(); });
        t.restart();
        cr.setAction(1);
        std::printf("%-13s %lld rows, %d pages, %.2f s, %.1f M characters, peak memory %.0f MB\n", "preview",
                    cr.LastJob().rows, cr.LastJob().pages, t.elapsed() / 1000.0, chars / 1.0e6, peakKb() / 1024.0);
        rpt::setOutputHandler({});
    }
    if (window) {
        // The preview window: rounds on the quiet machine, then with eight
        // busy loops (the figures of the window are wall-clock times); in the
        // busy mode the loops run beside another busy process of eight
        // threads and the rounds wait for a load of 16.
        setUp(QString(), 0);
        cr.setDestination(0);
        cr.setWindowState(2);
        constexpr int kRounds = 7;
        previewRound(cr);   // the files in the page cache, as for a report run twice
        for (int loops : {0, kBusyLoops}) {
            const int other = loops > 0 && busyMode ? kBusyOtherThreads : 0;
            BusyLoops busy(loops, other);
            if (loops > 0)
                std::this_thread::sleep_for(std::chrono::seconds(2));
            if (other > 0 && !BusyLoops::waitForLoad(kBusyLoad, 300))
                std::fprintf(stderr, "the load did not reach %.0f: %s\n", kBusyLoad, qPrintable(LoadNow()));
            const QString runningBefore = running(), loadBefore = load();
            QList<double> first, all;
            WindowRound last;
            long peak = 0;
            for (int i = 0; i < kRounds; ++i) {
                last = previewRound(cr);
                first << last.first;
                all << last.all;
                peak = std::max(peak, last.peakKb);
            }
            const QString beside = other > 0 ? QStringLiteral(" beside a busy process of %1 threads (processors shared by session first: %2)")
                                                   .arg(other)
                                                   .arg(QString::fromLatin1(SessionsGrouped()))
                                             : QString();
            std::printf("preview window, %d busy loops%s (processes running %s to %s, load %s to %s): first page painted median %.3f s "
                        "(slowest %.3f, best %.3f); every page laid out median %.3f s; %d pages; peak memory %.0f MB; %d rounds\n",
                        loops, qPrintable(beside), qPrintable(runningBefore), qPrintable(running()), qPrintable(loadBefore),
                        qPrintable(load()), median(first), *std::max_element(first.begin(), first.end()),
                        *std::min_element(first.begin(), first.end()), median(all), last.pages, peak / 1024.0, kRounds);
            std::fflush(stdout);
        }
    }
    std::printf("load %s\n", qPrintable(load()));
    return 0;
}
