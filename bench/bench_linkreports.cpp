// The pending link report of the demo's busiest link (the definition with
// the most offered lines) over the demo year: the run (FillLinkRun, every
// party and product, takings of every year file) and the report's text
// output from the run's rows. Five rounds each: the median, the slowest and
// the best, with the processor time of the text output and the load.
// QV_BENCH_DEMO_CACHE keeps the demo between runs (see BenchDemo.h);
// QV_BENCH_OUTPUT names a folder that keeps the text file.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one:
//
// On the server, QV_BENCH_SERVER_KEEP naming a folder keeps the demo between
// runs on the same cluster: the installation folder and its server database
// (qvbench_SCALE) stay when the run ends and are used again by the next run
// while that database exists. Remove the folder and the cluster when done.
//
// --busy: the rounds and the window are measured on the machine as quiet as
// it gets (once the load average is under half the usable cores, or after
// five minutes of waiting for it), then again with eight busy loops beside
// another busy process of eight threads once the load average is 16 or more
// (BenchBusy.h), and each busy median is given as a multiple of its quiet
// one, with the load of both. The
// rows of every round, busy or not, are compared with the first round's
// (their digest, without the run's own ids); rows that differ fail the run.
//
// QV_BENCH_HELPER=on|off starts the run's and the text output's helper
// threads always or never, whatever the machine (fs::CoreToSpare), to time
// both ways under the same load.
//
// usage: bench_linkreports [--busy] [SCALE [files|server]]   (default kMillionLineScale, 28 700 documents: a million posting lines)
//        scripts/test-server.sh build/bench/bench_linkreports [SCALE]
#include "BenchBusy.h"
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/LibWIPStk.h"
#include "platform/report/ReportControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "reports/LinkRptRun.h"
#include "reports/RptLinkReports.h"
#include "platform/db/FastRows.h"
#include "platform/db/Server.h"
#include "platform/fs/MachineLoad.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

bool g_busy = false;   // --busy

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}
double slowest(const QList<double>& v) { return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()); }
double best(const QList<double>& v) { return v.isEmpty() ? 0 : *std::min_element(v.begin(), v.end()); }

// The rows of run `runId` as the report reads them, without the run's own
// ids: each header in key order with its lines in key order (a line names
// its header by the header's place in the run). A digest of their text.
QByteArray runDigest(const db::ConnPtr& work, qint32 runId)
{
    QCryptographicHash sha(QCryptographicHash::Sha1);
    auto addRow = [&](db::RowReader& rs, int from, const QByteArray& first) {
        sha.addData(first);
        for (int i = from; i < rs.columnCount(); ++i) {
            const QVariant v = rs.value(i);
            sha.addData(QByteArrayView("\t", 1));
            sha.addData(v.isNull() ? QByteArrayLiteral("\\N") : v.toString().toUtf8());
        }
        sha.addData(QByteArrayView("\n", 1));
    };
    const QVariantList run{runId};
    QHash<qint64, int> place;   // a header's key: its place in the run
    db::RowReader heads(work,
                        QStringLiteral("SELECT TrnId, IdMark1, IdMark2, ActId, CustId, OrdNo, DocDate, LnkNew1Id, PartyName, PartyOrd "
                                       "FROM TrnTmp WHERE TmpId = ? ORDER BY TrnId"),
                        run);
    while (heads.next()) {
        const int at = int(place.size());
        place.insert(heads.int64(0), at);
        addRow(heads, 1, QByteArray::number(at));
    }
    db::RowReader lines(work, QStringLiteral("SELECT TrnId, PrdId, Qty, Rate FROM TrnDetTmp WHERE TmpId = ? ORDER BY TrnDetTmpId"), run);
    while (lines.next())
        addRow(lines, 1, QByteArray::number(place.value(lines.int64(0), -1)));
    return sha.result().toHex().left(16);
}

// A server demo kept in `folder` with its database on the running server:
// used again when both are there, else built and kept.
admin::DemoResult keptServerDemo(const QString& folder, const admin::DemoOptions& o)
{
    const QString database = QStringLiteral("qvbench_%1").arg(o.scale);
    const QString resultFile = QDir(folder).filePath(QStringLiteral("demo-result.ini"));
    const db::ConnPtr admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"));
    const bool exists = admin->query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {database}).next();
    if (exists && QFileInfo::exists(resultFile)) {
        QSettings s(resultFile, QSettings::IniFormat);
        admin::DemoResult r;
        r.newId = s.value(QStringLiteral("newId")).toInt();
        r.oldId = s.value(QStringLiteral("oldId")).toInt();
        r.postingLines = s.value(QStringLiteral("postingLines")).toLongLong();
        fprintf(stderr, "server demo kept in %s (database %s)\n", qPrintable(folder), qPrintable(database));
        return r;
    }
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const admin::DemoResult r = MakeServerDemo(admin, folder, database, o);
    QSettings s(resultFile, QSettings::IniFormat);
    s.setValue(QStringLiteral("newId"), r.newId);
    s.setValue(QStringLiteral("oldId"), r.oldId);
    s.setValue(QStringLiteral("postingLines"), r.postingLines);
    return r;
}

int runOn(int scale, bool server)
{
    const QString keep = server ? qEnvironmentVariable("QV_BENCH_SERVER_KEEP") : QString();
    ScratchFolder scratch(server && keep.isEmpty());
    struct Dir {
        QString folder;
        QString path() const { return folder; }
    } dir{keep.isEmpty() ? scratch.path() : QDir(keep).absoluteFilePath(QStringLiteral("demo-%1").arg(scale))};
    const admin::DemoOptions o = BenchDemoOptions(scale);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = keep.isEmpty() ? BenchDemo(dir.path(), o, server) : keptServerDemo(dir.path(), o);
    const double buildSeconds = build.elapsed() / 1000.0;
    for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("RptPend_NonPend*.rpt")}))
        QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(dir.path()).filePath(name));

    OpenDemoCompany(dir.path(), demo);

    qint32 link = 0;
    qint64 offered = 0;
    {
        auto rs = G.cnYear->query(QStringLiteral("SELECT n.AgQDefId, count(*) FROM LnkNew1 n JOIN LnkNew2 l ON l.LnkNew1Id = n.LnkNew1Id "
                                                 "WHERE n.NewId = ? GROUP BY n.AgQDefId ORDER BY count(*) DESC"),
                                  {G.intNewId});
        if (rs.next()) {
            link = qint32(rs.value(0).toLongLong());
            offered = rs.value(1).toLongLong();
        }
    }
    LinkRunOptions opt;
    opt.filter.agQDefId = link;
    opt.filter.newId = G.intNewId;
    opt.filter.offerDates = docs::links::DateWindow::Between(G.dtFrDt, G.dtToDt);
    opt.taken = opt.filter.offerDates;
    CompanyYearFiles files = CompanyYearFiles::open(G.intNewId, G.cnSys);
    const LinkRunConnections cn{G.cnYear, G.intOldId, &files, G.cnMst, G.cnWork};

    // Outputs never go into the installation folder. QV_BENCH_OUTPUT names
    // a folder that keeps the text file (to compare two builds' files).
    QTemporaryDir tempOut;
    const QDir outDir(qEnvironmentVariableIsEmpty("QV_BENCH_OUTPUT") ? tempOut.path() : qEnvironmentVariable("QV_BENCH_OUTPUT"));
    LinkRunResult res;
    int round = 0;   // the run's id: each round's rows are its own
    QByteArray firstRows;   // the first round's rows' digest
    int differing = 0;      // rounds whose rows differ from the first's
    // The load average before and after each timed part, for the summary.
    struct Timed {
        double seconds = 0;
        double loadBefore = 0, loadAfter = 0;
    };
    // Five rounds of the run and its text output; the median of the two together.
    auto timeRuns = [&](const char* machine) {
        Timed timed;
        timed.loadBefore = LoadAverage();
        QList<double> fill, reads, text, textCpu;
        qint64 bytes = 0;
        QByteArray digest;   // of the text file: a change of the engine or the run must leave it the same
        const QString loadBefore = LoadNow();
        for (int i = 1; i <= 5; ++i) {
            ++round;
            G.cnWork->exec(QStringLiteral("DELETE FROM TrnTmp"));
            G.cnWork->exec(QStringLiteral("DELETE FROM TrnDetTmp"));
            // The server's upkeep clears the deleted rows before long; without
            // it the next largest-key look-up steps over every one of them.
            if (server)
                G.cnWork->execScript(QStringLiteral("VACUUM TrnTmp, TrnDetTmp"));
            QElapsedTimer t;
            t.start();
            {
                // The fill's reads alone: the offers with their takings.
                docs::links::ReadOptions read;
                const auto bases = docs::links::ReadLinkQtys(cn.year, cn.oldId, cn.others, opt.filter, opt.taken, read);
                reads << t.nsecsElapsed() / 1e9;
                Q_UNUSED(bases);
            }
            t.restart();
            int shown = 0;
            res = FillLinkRun(opt, round, cn, [&](int v, int m) {
                // A long run shows its progress.
                if (v == m || v - shown >= 20000) {
                    shown = v;
                    fprintf(stderr, "\rbases %d of %d", v, m);
                }
            });
            fprintf(stderr, "\n");
            fill << t.nsecsElapsed() / 1e9;

            rpt::ReportControl cr;
            const QString out = outDir.filePath(QStringLiteral("pending.txt"));
            t.restart();
            const std::clock_t c = std::clock();
            cr.setReportFileName(QDir(dir.path()).filePath(QStringLiteral("RptPend_NonPend.rpt")));
            cr.setSelectionFormula(QStringLiteral("{TrnTmp.TmpId} = %1 and {TrnDetTmp.TmpId} = %1 And {TrnTmp.TrnId} = {TrnDetTmp.TrnId}")
                                       .arg(round));
            cr.setFormulas(7, QStringLiteral("RptHdng=' Pending Report'"));
            cr.setDataFiles(0, G.strWorkDb);
            cr.setDataFiles(1, G.strWorkDb);
            cr.setDataFiles(2, G.strMstDb);
            cr.setDataFiles(3, G.strMstDb);   // as the window hands it; the template reads three
            cr.setDestination(2);
            cr.setPrintFileName(out);
            cr.setAction(1);
            text << t.nsecsElapsed() / 1e9;
            textCpu << double(std::clock() - c) / CLOCKS_PER_SEC;
            bytes = QFileInfo(out).size();
            QFile file(out);
            QCryptographicHash sha(QCryptographicHash::Sha1);
            if (file.open(QIODevice::ReadOnly) && sha.addData(&file))
                digest = sha.result().toHex().left(16);
            const QByteArray rows = runDigest(G.cnWork, round);
            if (firstRows.isEmpty())
                firstRows = rows;
            else if (rows != firstRows) {
                ++differing;
                fprintf(stderr, "round %d: rows (digest %s) differ from the first round's (%s)\n", round, rows.constData(),
                        firstRows.constData());
            }
        }
        printf("%s: documents %d, posting lines %lld, demo built in %.1f s\n", server ? "server" : "files", scale, demo.postingLines,
               buildSeconds);
        printf("link %d (%lld offered lines): %d bases, %d pending lines (rows' digest %s), text file %lld bytes (sha1 %s)\n", link,
               offered, res.headers, res.lines, firstRows.constData(), bytes, digest.constData());
        printf("%sfill median %.3f s (slowest %.3f, best %.3f; its reads of the offers and takings alone %.3f s); text output median %.3f s "
               "(slowest %.3f, best %.3f; processor time %.3f s); together %.3f s (medians); %s before, %s after\n",
               machine, median(fill), slowest(fill), best(fill), median(reads), median(text), slowest(text), best(text), median(textCpu),
               median(fill) + median(text), qPrintable(loadBefore), qPrintable(LoadNow()));
        fflush(stdout);
        timed.seconds = median(fill) + median(text);
        timed.loadAfter = LoadAverage();
        return timed;
    };

    // The window on the screen: from Ok to the preview showing its first
    // page (the run built, the report prepared, the window painted), five
    // times; each Ok deletes the window's previous run first. The median.
    auto timeWindow = [&](const char* machine) -> double {
        QList<double> firstPage;
        const QString loadBefore = LoadNow();
        MsgRecorder msgs;
        RptPendLink w(false);
        w.show();
        w.CboLink->setText(GetFldVal(G.cnMst, QStringLiteral("select LinkName from AgQDef where AgQDefId = ?"), {link}).toString());
        w.CboLinkValidate();
        w.DTPFrDt->setValue(G.dtFrDt);
        w.DTPToDt->setValue(G.dtToDt);
        w.optScreen->setChecked(true);
        for (int i = 1; i <= 5; ++i) {
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            w.cmdOk->click();
            auto* preview = qobject_cast<rpt::ReportPreview*>(w.Cr.PreviewWindow());
            if (!preview) {
                fprintf(stderr, "no preview window: %s\n", qPrintable(msgs.dump()));
                return -1;
            }
            while (preview->pageCount() < 1)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::processEvents();
            firstPage << t.nsecsElapsed() / 1e9;
            preview->waitForAllPages();
            preview->close();
        }
        w.close();
        printf("%spreview: Ok to the first page shown median %.3f s (slowest %.3f, best %.3f); %s before, %s after\n", machine,
               median(firstPage), slowest(firstPage), best(firstPage), qPrintable(loadBefore), qPrintable(LoadNow()));
        fflush(stdout);
        return median(firstPage);
    };

    if (g_busy && !WaitForQuiet(fs::UsableCores() / 2.0, 300))
        fprintf(stderr, "the load did not fall under %.1f: %s\n", fs::UsableCores() / 2.0, qPrintable(LoadNow()));
    const Timed quietRuns = timeRuns(g_busy ? "as the machine is: " : "");
    const double quietWindow = server ? 0 : timeWindow(g_busy ? "as the machine is: " : "");
    if (quietWindow < 0)
        return 1;
    if (g_busy) {
        BusyLoops busy(kBusyLoops, kBusyOtherThreads);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (!BusyLoops::waitForLoad(kBusyLoad, 300))
            fprintf(stderr, "the load did not reach %.0f: %s\n", kBusyLoad, qPrintable(LoadNow()));
        const QByteArray busyName = QStringLiteral("busy (%1 loops beside a process of %2 threads; processors shared by session first: %3): ")
                                        .arg(kBusyLoops)
                                        .arg(kBusyOtherThreads)
                                        .arg(QString::fromLatin1(SessionsGrouped()))
                                        .toLatin1();
        const char* machine = busyName.constData();
        const Timed busyRuns = timeRuns(machine);
        const double busyWindow = server ? 0 : timeWindow(machine);
        if (busyWindow < 0)
            return 1;
        printf("busy (load %.2f to %.2f) against as it was (load %.2f to %.2f on %d usable cores%s): run and text output %.3f s "
               "against %.3f s, %.2fx",
               busyRuns.loadBefore, busyRuns.loadAfter, quietRuns.loadBefore, quietRuns.loadAfter, fs::UsableCores(),
               std::max(quietRuns.loadBefore, quietRuns.loadAfter) >= fs::UsableCores() / 2.0 ? ", not quiet" : "", busyRuns.seconds,
               quietRuns.seconds, busyRuns.seconds / quietRuns.seconds);
        if (!server)
            printf("; preview's first page %.3f s against %.3f s, %.2fx", busyWindow, quietWindow, busyWindow / quietWindow);
        printf("; %s\n", qPrintable(LoadNow()));
    }
    if (differing > 0)
        printf("rows: %d of %d rounds differ from the first round's\n", differing, round);
    else
        printf("rows: the same in all %d rounds (digest %s)\n", round, firstRows.constData());
    fflush(stdout);
    ResetContext();
    G.strAppPath.clear();
    return res.lines > 0 && differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SpinIfAsked(argc, argv);
    QApplication app(argc, argv);
    if (const QString helper = qEnvironmentVariable("QV_BENCH_HELPER"); helper == QLatin1String("on") || helper == QLatin1String("off"))
        fs::SetCoreToSpare(helper == QLatin1String("on"));
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--busy") == 0)
            g_busy = true;
        else
            args.push_back(argv[i]);
    }
    return RunOnBackEnds(int(args.size()), args.data(), runOn);
}
