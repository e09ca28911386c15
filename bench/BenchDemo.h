// A demo installation for a benchmark, optionally kept between runs.
//
// With QV_BENCH_DEMO_CACHE naming a folder, a demo on files is built once per
// scale, year and seed into that folder and copied from it afterwards (a
// million-line demo takes one to two minutes to build, its copy a second or
// two), so that runs before and after a change measure the same data without
// waiting for it. Remove the cache folder when done: a million-line demo is
// about 250 MB. On the throw-away server of scripts/test-server.sh the
// variable keeps each demo as a database of that server, built once for the
// server's life (its folder beside the server's socket goes with it) and
// copied for each installation, so that benchmarks run one after another
// under one server build it once. Without the variable the demo is built.
#pragma once

#include "admin/Demo.h"
#include "core/Context.h"
#include "platform/db/Server.h"
#include "support/DemoResultFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

// The benchmarks' demo: `scale` stock documents, year from 1 April 2024,
// password "bench".
inline admin::DemoOptions BenchDemoOptions(int scale)
{
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    return o;
}

// Builds the demo into `folder` with its data in a new database of the
// test server (one of that name dropped first).
inline admin::DemoResult MakeServerDemo(const db::ConnPtr& admin, const QString& folder, const QString& database,
                                        const admin::DemoOptions& o)
{
    admin->execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    admin->execScript(QStringLiteral("CREATE DATABASE %1").arg(database));
    db::InstallationBackend b;
    b.server = true;
    b.address = TestServerAddress(database);
    db::writeInstallationBackend(folder, b);
    return admin::MakeDemo(folder, o);
}

// Opens the demo installed in `folder` into the working context as the
// company choice opens it.
inline void OpenDemoCompany(const QString& folder, const admin::DemoResult& demo)
{
    ResetContext();
    G.strAppPath = folder;
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);
}

namespace benchdemo {

inline bool copyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(fi.fileName());
        if (fi.isDir()) {
            if (!copyTree(fi.filePath(), target))
                return false;
        } else {
            QFile::remove(target);
            if (!QFile::copy(fi.filePath(), target))
                return false;
        }
    }
    return true;
}

// The installation in `folder` (whose settings name its own database of
// the test server) made a copy of database `from` and of the other files
// of folder `fromFolder`; its settings stay its own.
inline bool copyServerInstallation(const db::ConnPtr& admin, const QString& from, const QString& fromFolder, const QString& folder)
{
    const QString database = db::readInstallationBackend(folder).address.database;
    db::closeIdleSessions(database);
    db::closeIdleSessions(from);   // a database is copied only with nobody on it
    admin->execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    admin->execScript(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(database, from));
    const QDir source(fromFolder);
    for (const QFileInfo& fi : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.fileName() == QLatin1String("Installation.ini") || fi.fileName() == QLatin1String("demo-result.ini"))
            continue;
        const QString target = QDir(folder).filePath(fi.fileName());
        if (fi.isDir()) {
            if (!copyTree(fi.filePath(), target))
                return false;
            continue;
        }
        QFile::remove(target);
        if (!QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// The demo as a database of the test server kept for the server's life, and
// the scratch installation in `folder` (whose settings name its own
// database) made a copy of it; false when the server keeps none (no folder
// beside its socket).
inline bool copyServerDemo(const QString& folder, const admin::DemoOptions& o, admin::DemoResult& out)
{
    const QString host = TestServerAddress().host;
    if (host.isEmpty() || !QFileInfo(host).isDir())
        return false;
    const QString name =
        QStringLiteral("qvbench_demo_%1_%2_%3").arg(o.scale).arg(o.yearStart.toString(QStringLiteral("yyyyMMdd"))).arg(o.seed);
    const QString kept = QDir(host).filePath(QStringLiteral("qv-bench/") + name);
    const QString resultFile = QDir(kept).filePath(QStringLiteral("demo-result.ini"));
    const db::ConnPtr admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"));
    if (!QFileInfo::exists(resultFile)) {
        QDir(kept).removeRecursively();
        QDir().mkpath(kept);
        const admin::DemoResult r = MakeServerDemo(admin, kept, name, o);
        db::closeIdleSessions(name);   // a database is copied only with nobody on it
        if (!WriteDemoResult(resultFile, r))
            return false;
    } else {
        std::fprintf(stderr, "server demo copied from database %s\n", qPrintable(name));
    }
    if (!copyServerInstallation(admin, name, kept, folder))
        return false;
    out = ReadDemoResult(resultFile);
    return true;
}

}  // namespace benchdemo

// Builds the demo into `folder`, or copies the cached one (files only).
inline admin::DemoResult BenchDemo(const QString& folder, const admin::DemoOptions& o, bool server)
{
    const QString cacheRoot = qEnvironmentVariable("QV_BENCH_DEMO_CACHE");
    if (server && !cacheRoot.isEmpty()) {
        admin::DemoResult r;
        if (benchdemo::copyServerDemo(folder, o, r))
            return r;
    }
    if (server || cacheRoot.isEmpty())
        return admin::MakeDemo(folder, o);
    const QString cache = QDir(cacheRoot).filePath(
        QStringLiteral("demo-%1-%2-%3").arg(o.scale).arg(o.yearStart.toString(Qt::ISODate)).arg(o.seed));
    const QString resultFile = QDir(cache).filePath(QStringLiteral("demo-result.ini"));
    if (QFileInfo::exists(resultFile) && benchdemo::copyTree(cache, folder)) {
        QFile::remove(QDir(folder).filePath(QStringLiteral("demo-result.ini")));
        const admin::DemoResult r = ReadDemoResult(resultFile);
        std::fprintf(stderr, "demo copied from %s\n", qPrintable(cache));
        return r;
    }
    const admin::DemoResult r = admin::MakeDemo(folder, o);
    QDir(cache).removeRecursively();
    if (benchdemo::copyTree(folder, cache))
        WriteDemoResult(resultFile, r);
    return r;
}

// Makes the installation in `to` (a scratch folder of its own; on a server
// its settings name its own database) a copy of the one in `from`, which
// nothing of this process may have open: a second store of the same data,
// to measure beside the first. False when a copy failed.
inline bool CopyBenchInstallation(const QString& from, const QString& to, bool server)
{
    if (!server)
        return benchdemo::copyTree(from, to);
    const db::ConnPtr admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"));
    return benchdemo::copyServerInstallation(admin, db::readInstallationBackend(from).address.database, from, to);
}

// The benchmarks' demo of `scale` stock documents (year from 1 April 2024,
// password "bench") built or copied into `folder` and opened into the
// working context as the company choice opens it; *seconds: the time the
// demo took.
inline admin::DemoResult OpenBenchDemo(const QString& folder, int scale, bool server, double* seconds = nullptr)
{
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = BenchDemo(folder, BenchDemoOptions(scale), server);
    if (seconds)
        *seconds = build.elapsed() / 1000.0;
    OpenDemoCompany(folder, demo);
    return demo;
}
