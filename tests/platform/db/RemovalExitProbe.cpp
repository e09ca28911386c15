// A process that quits while its background removal of a report run is
// going on, built with AddressSanitizer (tst_RemovalExit runs it many
// times): a fault of the program's end beside the removal's thread shows as
// a sanitizer report and an exit code other than 0.
//
//   qv_removal_exit_probe WORKFILE ROWS DELAY_MS HOW
//
// Opens the work store WORKFILE, prints "opened" and waits for a line "go"
// on its input: the test makes its test triggers on the store's tables only
// then (on a server the program opens no schema whose table carries a
// trigger that it did not make, and a process looks as it first opens it).
// Then it reserves a ledger run in the store, writes ROWS rows under it and
// gives it up, which starts its removal in the background. On a file
// it shows itself as a writer that waits, so that the removal goes in short
// parts with pauses between them. Once the removal has committed a first
// part (DELAY_MS < 0: at once, before it may have begun) it waits DELAY_MS
// more and quits, as HOW says: "main" as the program's main ends
// (db::endBackgroundWork, then the end of main and of the process's static
// objects), "exit" by exit() with the removal still going on. Prints
// "removing LEFT RUNNING" (the rows left and whether the removal ran when it
// quit: 1 or 0), for "main" then "stopped MS LEFT" (how long the stop of
// the background work took and the rows left after it), and exits 0.
// DELAY_MS "wait": prints "filled ID" and waits for a line "release" on its
// input before it gives the run up, then prints "released" and waits for a
// line "quit" before it quits. Every warning of the program (a removal's
// database error, which the removal only reports) goes to the standard
// error as a line "warning: TEXT".
#include "platform/db/FastRows.h"
#include "platform/db/Runs.h"
#include "reports/WorkRuns.h"
#include "../../support/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QList<db::RunTable> kLedger{{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}};

qint64 rowsOf(const db::ConnPtr& cn, qint32 id)
{
    auto rs = cn->query(QStringLiteral("SELECT count(*) FROM StkLdgr WHERE SLId = ?"), {id});
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

// Warnings in a form the test finds, whatever thread gives them.
void sayWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "warning: %s\n", qPrintable(text));
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(sayWarnings);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: %s WORKFILE ROWS DELAY_MS main|exit\n", argv[0]);
        return 2;
    }
    const int rows = args.at(2).toInt();
    const bool told = args.at(3) == QLatin1String("wait");
    const int delayMs = told ? -1 : args.at(3).toInt();
    auto waitFor = [](const char* word) {
        char line[64];
        while (std::fgets(line, sizeof line, stdin))
            if (QByteArray(line).trimmed() == word)
                return true;
        return false;
    };
    const QString how = args.at(4);
    try {
        db::ConnPtr work = db::Connection::open(args.at(1));
        std::printf("opened\n");
        std::fflush(stdout);
        if (!waitFor("go"))
            return 1;
        const qint32 id = workruns::Reserve(work, kLedger);
        {
            db::RunWrite run(work, id, kLedger);
            db::RowWriter out(work, QStringLiteral("StkLdgr"),
                              {QStringLiteral("SLId"), QStringLiteral("TempId"), QStringLiteral("PrdId"), QStringLiteral("PrdName")}, 500);
            for (int i = 0; i < rows; ++i) {
                out.add(qint64(id)).add(qint64(i + 1)).add(qint64(i % 97)).add(QStringLiteral("Product of the probe"));
                out.endRow();
            }
            out.flush();
            run.commit();
        }
        db::waitForBackgroundWork();   // the removal the reservation started has ended
        if (!work->isServer()) {
            // A writer that waits holds the first byte of the lock file shared.
            const int fd = ::open(QFile::encodeName(args.at(1) + QStringLiteral("-runs")).constData(), O_RDWR | O_CLOEXEC);
            struct flock l {};
            l.l_type = F_RDLCK;
            l.l_whence = SEEK_SET;
            l.l_len = 1;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &l) != 0) {
                std::printf("error: no waiting writer can be shown\n");
                return 1;
            }
        }
        if (told) {
            std::printf("filled %d\n", id);
            std::fflush(stdout);
            if (!waitFor("release"))
                return 1;
        }
        workruns::Release(work, id);
        if (told) {
            std::printf("released\n");
            std::fflush(stdout);
            if (!waitFor("quit"))
                return 1;
        }
        qint64 left = rows;
        if (delayMs >= 0) {
            // Until the removal has committed its first part: it runs now,
            // unless it gave way to other writers and ended first.
            QElapsedTimer waited;
            waited.start();
            while ((left = rowsOf(work, id)) == rows && !db::waitForBackgroundWork(0) && waited.elapsed() < kProgramWaitMs)
                QThread::msleep(1);
            QThread::msleep(delayMs);
            left = rowsOf(work, id);
        }
        const bool running = !db::waitForBackgroundWork(0);
        std::printf("removing %lld %d\n", left, running ? 1 : 0);
        std::fflush(stdout);
        if (how == QLatin1String("exit"))
            std::exit(0);
        QElapsedTimer stop;
        stop.start();
        db::endBackgroundWork(0);
        const qint64 took = stop.elapsed();
        std::printf("stopped %lld %lld\n", took, rowsOf(work, id));
        std::fflush(stdout);
    } catch (const db::DbError& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return 0;
}
