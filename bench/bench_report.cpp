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
// "figures" prints, instead, two listings whose quantities take each
// product's decimals (a column with "rowdec") to text, seven rounds each
// after one that fills the page cache (QV_BENCH_ROUNDS gives the rounds):
// the date-wise movement (four quantity columns, two summed) and the
// production report (a summed quantity and an amount, with its
// consumption's three quantity columns); the figures hold 0 to 3 decimals
// and one in a hundred nine or more, as automatic issues do.
// --busy: the busy loops run beside another busy process of eight threads,
// and the busy rounds start once the load average is 16 or more.
#include "BenchBusy.h"
#include "platform/db/Database.h"
#include "platform/report/ReportControl.h"
#include "platform/report/ReportPreview.h"
#include "support/Waits.h"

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
#include <ctime>
#include <cstdio>
#include <thread>

// The date-wise movement and the production report as the program prints
// them (their own copies, so that builds compared print the same layouts).
static const char* kDateWiseTemplate = R"rpt(formula DateValues
table StkMntDtPrd
table PrdMst left join {PrdMst.PrdId} = {StkMntDtPrd.PrdId}
header center bold large "Date Wise Stock Movement"
header left "{@DateValues}" right "Page {@Page} of {@Pages}"
header blank
footer rule
footer left "Printed on {@PrintDate}"
group header "{StkMntDtPrd.PrdName}" footer "Total" = {StkMntDtPrd.PrdId}
sort {StkMntDtPrd.DocDate}
total none
column "Date"        10 date "dd/MM/yyyy" = {StkMntDtPrd.DocDate}
column "Opening"     14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" = {StkMntDtPrd.OpQty}
column "Receipt"     14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" blankzero sum = {StkMntDtPrd.RctQty}
column "Issue"       14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" blankzero sum = {StkMntDtPrd.IsuQty}
column "Closing"     14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" = {StkMntDtPrd.ClStk}
)rpt";
static const char* kProductionTemplate = R"rpt(formula CompName
formula RptHdng
table Prdn1
table PrdMst left join {PrdMst.PrdId} = {Prdn1.PrdId}
page landscape
header center bold large "{@CompName}"
header center bold "{@RptHdng}"
header blank
footer rule
footer left "Printed on {@PrintDate}" right "Page {@Page}"
title bold "Produced"
sort {Prdn1.Id1}
column "Date"     10 date "dd/MM/yyyy" = {Prdn1.DocDate}
column "Doc No"   14 = {Prdn1.DocNo}
column "Product"  40 = {Prdn1.PrdName}
column "Qty"      14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" sum = {Prdn1.Qty}
column "Rate"     12 right dec 2 = {Prdn1.Rate}
column "Amount"   16 right dec 2 thousands sum = {Prdn1.Qty} * {Prdn1.Rate}
subreport Consume
  table Prdn2
  table PrdMst left join {PrdMst.PrdId} = {Prdn2.PrdId}
  title bold "Consumed"
  sort {Prdn2.Prdn2Id}
  column "Date"       10 date "dd/MM/yyyy" = {Prdn2.DocDate}
  column "Doc No"     14 = {Prdn2.DocNo}
  column "Material"   36 = {Prdn2.PrdName}
  column "Opening"    14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" = {Prdn2.OpStk}
  column "Issued"     14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" sum = {Prdn2.Qty}
  column "As per BOM" 14 right dec 2 rowdec "mid({PrdMst.PrdExt1}, 3, 1)" sum = {Prdn2.BOMQty}
  column "Rate"       12 right dec 2 = {Prdn2.Rate}
end
)rpt";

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
    while (watch.seconds < 0 && t.elapsed() < kProgramWaitMs)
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


// Processor time of this process so far, in seconds.
static double processorSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The "figures" part: the two listings printed to text over `rows` rows each.
static int figuresBench(const QString& dir, int rows)
{
    const QString work = QDir(dir).filePath(QStringLiteral("work.db"));
    const QString mst = QDir(dir).filePath(QStringLiteral("figmst.db"));
    QFile::remove(work);
    QFile::remove(mst);
    QRandomGenerator rnd(7);
    constexpr int kProducts = 2000;
    QList<int> decimalsOf(kProducts + 1, 2);
    {
        auto m = db::Connection::open(mst, db::Connection::Mode::CreateIfMissing);
        m->execScript(QStringLiteral("create table PrdMst (PrdId integer primary key, PrdName varchar(100) collate nocase, "
                                     "PrdExt1 varchar(20));"));
        db::Transaction tm(m);
        for (int i = 1; i <= kProducts; ++i) {
            // Most products keep two or three decimals; some none (two), a few one or nine.
            static const int kinds[] = {2, 2, 2, 3, 3, 0, 0, 1, 9, 3};
            const int dec = kinds[rnd.bounded(10)];
            decimalsOf[i] = dec == 0 ? 2 : dec;
            m->exec(QStringLiteral("insert into PrdMst values (?, ?, ?)"),
                    {i, QStringLiteral("Product %1 steel part grade %2").arg(i).arg(i % 7), QStringLiteral("01%100000").arg(dec)});
        }
        tm.commit();
    }
    // A quantity of the product's decimals; one in a hundred as a bill
    // scales it (a third), holding more decimals than the product keeps.
    auto qty = [&](int prd) {
        if (rnd.bounded(100) == 0)
            return (1 + rnd.bounded(300)) / 3.0;
        double scale = 1;
        for (int k = 0; k < decimalsOf.at(prd); ++k)
            scale *= 10;
        return double(rnd.bounded(1, 5000000)) / scale;
    };
    {
        auto w = db::Connection::open(work, db::Connection::Mode::CreateIfMissing);
        w->execScript(QStringLiteral(
            "create table StkMntDtPrd (STDID integer primary key, PrdId integer, PrdName varchar(100), DocDate varchar(10),"
            " OpQty double, RctQty double, IsuQty double, ClStk double);"
            "create table Prdn1 (Id1 integer primary key, DocDate varchar(10), DocNo varchar(20), PrdId integer,"
            " PrdName varchar(100), Qty double, Rate double);"
            "create table Prdn2 (Prdn2Id integer primary key, DocDate varchar(10), DocNo varchar(20), PrdId integer,"
            " PrdName varchar(100), OpStk double, Qty double, BOMQty double, Rate double);"));
        db::Transaction tw(w);
        const int perProduct = std::max(1, rows / kProducts);
        int id = 0;
        for (int prd = 1; prd <= kProducts && id < rows; ++prd) {
            const QString name = QStringLiteral("Product %1 steel part grade %2").arg(prd).arg(prd % 7);
            double closing = qty(prd);
            for (int k = 0; k < perProduct && id < rows; ++k) {
                const double in = rnd.bounded(2) ? qty(prd) : 0, out = rnd.bounded(2) ? qty(prd) : 0;
                const QString day = QDate(2024, 4, 1).addDays(k % 365).toString(Qt::ISODate);
                w->exec(QStringLiteral("insert into StkMntDtPrd values (?,?,?,?,?,?,?,?)"),
                        {++id, prd, name, day, closing, in, out, closing + in - out});
                closing += in - out;
            }
        }
        for (int i = 1; i <= rows; ++i) {
            const int prd = 1 + rnd.bounded(kProducts);
            const QString day = QDate(2024, 4, 1).addDays(rnd.bounded(365)).toString(Qt::ISODate);
            const QString no = QStringLiteral("PR%1").arg(i / 3);
            w->exec(QStringLiteral("insert into Prdn1 values (?,?,?,?,?,?,?)"),
                    {i, day, no, prd, QStringLiteral("Product %1").arg(prd), qty(prd), 10.0 + rnd.bounded(500) / 4.0});
            w->exec(QStringLiteral("insert into Prdn2 values (?,?,?,?,?,?,?,?,?)"),
                    {i, day, no, prd, QStringLiteral("Product %1").arg(prd), qty(prd), qty(prd), qty(prd),
                     10.0 + rnd.bounded(500) / 4.0});
        }
        tw.commit();
    }
    struct Listing {
        const char* name;
        const char* text;
        QStringList files;
        bool subreport;
    };
    // QV_BENCH_ROUNDS: fewer rounds, for a run under an instruction counter
    // (valgrind --tool=callgrind --toggle-collect='rpt::ReportControl::setAction*').
    const int rounds = std::max(2, qEnvironmentVariableIsSet("QV_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("QV_BENCH_ROUNDS") : 8);
    const QList<Listing> listings{{"date-wise movement", kDateWiseTemplate, {work, mst}, false},
                                  {"production report", kProductionTemplate, {work, mst}, true}};
    for (const Listing& l : listings) {
        const QString tpl = QDir(dir).filePath(QStringLiteral("BenchListing.rpt"));
        {
            QFile f(tpl);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(l.text);
        }
        // The output goes to a folder of its own: none is written beside an open database.
        const QString outDir = QDir(dir).filePath(QStringLiteral("printed"));
        QDir().mkpath(outDir);
        const QString out = QDir(outDir).filePath(QStringLiteral("listing.txt"));
        QList<double> wall, cpu;
        qint64 printed = 0;
        int pages = 0;
        for (int round = 0; round < rounds; ++round) {
            rpt::ReportControl cr;
            cr.setReportFileName(tpl);
            for (int i = 0; i < l.files.size(); ++i)
                cr.setDataFiles(i, l.files.at(i));
            if (l.subreport) {
                cr.setSubreportToChange(QStringLiteral("Consume"));
                for (int i = 0; i < l.files.size(); ++i)
                    cr.setDataFiles(i, l.files.at(i));
                cr.setSubreportToChange(QString());
            }
            cr.setDestination(2);
            cr.setPrintFileType(2);
            cr.setPrintFileName(out);
            QElapsedTimer t;
            const double c0 = processorSeconds();
            t.start();
            cr.setAction(1);
            // The first round fills the page cache and is not counted.
            if (round > 0) {
                wall << t.nsecsElapsed() / 1e9;
                cpu << processorSeconds() - c0;
            }
            printed = cr.LastJob().rows;
            pages = cr.LastJob().pages;
        }
        std::printf("%-19s %lld rows, %d pages to text: median %.3f s (best %.3f), processor median %.3f s (best %.3f); load %s\n",
                    l.name, printed, pages, median(wall), *std::min_element(wall.begin(), wall.end()), median(cpu),
                    *std::min_element(cpu.begin(), cpu.end()), qPrintable(load()));
        std::fflush(stdout);
    }
    return 0;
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
    if (only == QLatin1String("figures"))
        return figuresBench(dir, rows);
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
    // The outputs go to a folder of their own: none is written beside an open database.
    const QString printed = QDir(dir).filePath(QStringLiteral("printed"));
    QDir().mkpath(printed);
    if (files) {
        for (const auto& [name, type] : {std::pair{QStringLiteral("register.txt"), 2}, std::pair{QStringLiteral("register.pdf"), 0},
                                         std::pair{QStringLiteral("register.doc"), 17}}) {
            const QString out = QDir(printed).filePath(name);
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
            const QString out = QDir(printed).filePath(QString::fromLatin1(v.name));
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
