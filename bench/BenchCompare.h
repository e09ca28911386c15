// Comparing the rows that a run and its yardstick wrote into one run table
// under two run ids, before either is timed.
#pragma once

#include "core/Context.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QVariant>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

// How the rows of two runs are matched: by the values of key columns, or
// by place (a key column whose values run on from each run's smallest).
struct RowMatch {
    QStringList key;
    bool byPlace = false;
};
inline RowMatch ByKey(const QStringList& key) { return {key, false}; }
inline RowMatch ByPlace(const QString& key) { return {{key}, true}; }

// The rows of runs `a` and `b` of `table` in the work file that have no
// match in the other run or differ in a column of `columns` (numbers within
// a millionth); *rows: the rows of `a`. Each run's rows are read once and
// matched through a hash of their keys; the first rows that differ are
// printed to say where.
inline int RunsDiffer(const QString& table, const QString& runCol, const RowMatch& match, const QStringList& columns, qint32 a,
                      qint32 b, int* rows)
{
    struct Row {
        QVariantList values;
        bool matched = false;
    };
    const int nKey = int(match.key.size());
    int twice = 0;   // rows whose key another row of their run has
    auto read = [&](qint32 run) {
        QHash<QString, Row> out;
        auto rs = G.cnWork->query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                                      .arg(match.key.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")), table, runCol),
                                  {run});
        qint64 first = 0;
        if (match.byPlace) {
            auto m = G.cnWork->query(QStringLiteral("SELECT min(%1) FROM %2 WHERE %3 = ?").arg(match.key.first(), table, runCol), {run});
            first = m.next() ? m.value(0).toLongLong() : 0;
        }
        while (rs.next()) {
            QStringList key;
            for (int i = 0; i < nKey; ++i)
                key << (match.byPlace ? QString::number(rs.value(i).toLongLong() - first) : rs.value(i).toString());
            Row r;
            for (int i = 0; i < columns.size(); ++i)
                r.values << rs.value(nKey + i);
            const QString k = key.join(QChar(31));
            if (out.contains(k))
                ++twice;
            out.insert(k, r);
        }
        return out;
    };
    auto equal = [](const QVariant& x, const QVariant& y) {
        if (x.isNull() || y.isNull())
            return x.isNull() == y.isNull();
        const bool nx = x.typeId() == QMetaType::LongLong || x.typeId() == QMetaType::Double || x.typeId() == QMetaType::Int;
        const bool ny = y.typeId() == QMetaType::LongLong || y.typeId() == QMetaType::Double || y.typeId() == QMetaType::Int;
        if (nx && ny)
            return std::abs(x.toDouble() - y.toDouble()) <= 1e-6 * std::max(1.0, std::abs(y.toDouble()));
        if (nx != ny)
            return false;
        return x.toString() == y.toString();
    };
    const QHash<QString, Row> ra = read(a);
    QHash<QString, Row> rb = read(b);
    *rows = int(ra.size());
    int differ = 0, shown = 0;
    auto show = [&](const QString& key, const QString& what) {
        if (shown++ < 3)
            std::fprintf(stderr, "  %s run %d against %d, key %s: %s\n", qPrintable(table), a, b,
                         qPrintable(QString(key).replace(QChar(31), QLatin1Char('/'))), qPrintable(what));
    };
    for (auto it = ra.cbegin(); it != ra.cend(); ++it) {
        auto other = rb.find(it.key());
        if (other == rb.end()) {
            ++differ;
            show(it.key(), QStringLiteral("no match"));
            continue;
        }
        other->matched = true;
        QStringList diffs;
        for (int i = 0; i < columns.size(); ++i)
            if (!equal(it->values.at(i), other->values.at(i)))
                diffs << QStringLiteral("%1 %2 / %3").arg(columns.at(i), it->values.at(i).toString(), other->values.at(i).toString());
        if (!diffs.isEmpty()) {
            ++differ;
            show(it.key(), diffs.join(QStringLiteral(", ")));
        }
    }
    for (auto it = rb.cbegin(); it != rb.cend(); ++it)
        if (!it->matched) {
            ++differ;
            show(it.key(), QStringLiteral("only in run %1").arg(b));
        }
    if (twice > 0)
        std::fprintf(stderr, "  %s: %d rows share their key with another row of their run\n", qPrintable(table), twice);
    return differ + twice;
}

// The same comparison done by the store itself, for runs too large to hold
// in memory twice: the rows of runs `a` and `b` of `table` that the other
// run has not (every column of `columns` equal, `place` counted from each
// run's smallest); *rows: the rows of `a`. For runs of the same program on
// the same data, whose figures are equal to the last bit.
inline qint64 RunsDifferInStore(const QString& table, const QString& runCol, const QString& place, const QStringList& columns,
                                qint32 a, qint32 b, qint64* rows)
{
    const QString one = QStringLiteral("SELECT %1 - (SELECT min(%1) FROM %2 WHERE %3 = %5), %4 FROM %2 WHERE %3 = %5")
                            .arg(place, table, runCol, columns.join(QStringLiteral(", ")));
    auto count = [&](const QString& sql) {
        auto rs = G.cnWork->query(sql);
        return rs.next() ? rs.value(0).toLongLong() : -1;
    };
    *rows = count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3").arg(table, runCol).arg(a));
    const qint64 onlyA = count(QStringLiteral("SELECT count(*) FROM (%1 EXCEPT %2)").arg(one.arg(a), one.arg(b)));
    const qint64 onlyB = count(QStringLiteral("SELECT count(*) FROM (%1 EXCEPT %2)").arg(one.arg(b), one.arg(a)));
    const qint64 rowsB = count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3").arg(table, runCol).arg(b));
    if (onlyA != 0 || onlyB != 0 || rowsB != *rows)
        std::fprintf(stderr, "  %s run %d against %d: %lld and %lld rows, %lld only in the first, %lld only in the second\n",
                     qPrintable(table), a, b, *rows, rowsB, onlyA, onlyB);
    return onlyA + onlyB + std::abs(rowsB - *rows);
}

// Whether rows that differ stop the benchmark: QV_BENCH_TIME_ANYWAY set
// times them all the same (to measure an earlier build of a run whose rows
// have since changed), after the differences are printed.
inline bool StopOnDifference()
{
    if (!qEnvironmentVariableIsSet("QV_BENCH_TIME_ANYWAY"))
        return true;
    std::fprintf(stderr, "  (QV_BENCH_TIME_ANYWAY: timed all the same)\n");
    return false;
}

// Run, yardstick and (where there is one) the independent bare version
// timed in turn, round after round, in one process: wall-clock and
// processor time of each, the medians and the ratios printed on one line.
struct SideBySide {
    struct Times {
        QList<double> wall, cpu;
        double median() const { return medianOf(wall); }
        double cpuMedian() const { return medianOf(cpu); }
        double slowest() const { return wall.isEmpty() ? 0 : *std::max_element(wall.begin(), wall.end()); }
    };
    Times run, yard, bare;
    // Called, untimed, before each timed call (e.g. to empty the run table).
    std::function<void()> before;

    // The median of the rounds' ratios a / b: each round times its
    // contenders within moments of each other, so a phase of the machine
    // that slows one round slows both sides of its ratio.
    static double pairedRatio(const QList<double>& a, const QList<double>& b)
    {
        QList<double> r;
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            if (b.at(i) > 0)
                r << a.at(i) / b.at(i);
        return medianOf(r);
    }
    static double medianOf(QList<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0 : v.at(v.size() / 2);
    }
    void timeOne(Times& t, const std::function<void(int)>& f, int round)
    {
        if (before)
            before();
        QElapsedTimer w;
        w.start();
        const std::clock_t c = std::clock();
        f(round);
        t.cpu << double(std::clock() - c) / CLOCKS_PER_SEC;
        t.wall << w.nsecsElapsed() / 1e9;
    }
    // `rounds` turns of run, yardstick and bare version (either may be
    // empty). Each round starts one later in that order: the commit that
    // takes the work file's write-ahead log past its checkpoint size pays for
    // the checkpoint of every contender's rows, and in a fixed order that
    // would always be the same one.
    void time(int rounds, const std::function<void(int)>& runFn, const std::function<void(int)>& yardFn,
              const std::function<void(int)>& bareFn = {})
    {
        std::vector<std::pair<Times*, const std::function<void(int)>*>> turn{{&run, &runFn}};
        if (yardFn)
            turn.push_back({&yard, &yardFn});
        if (bareFn)
            turn.push_back({&bare, &bareFn});
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < turn.size(); ++i) {
                const auto& [times, fn] = turn[(size_t(round) + i) % turn.size()];
                timeOne(*times, *fn, round);
            }
    }
    // The machine's load average over the last minute.
    static QString load()
    {
        QFile f(QStringLiteral("/proc/loadavg"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
    }
    // One line: "what (rows rows): run ..., yardstick ..., ratio ...", the
    // medians of the times in seconds or, with `milli`, milliseconds, and
    // the medians of the rounds' ratios.
    void print(const char* what, int rows, bool milli = false) const
    {
        const double k = milli ? 1000 : 1;
        const char* u = milli ? "ms" : "s";
        if (yard.wall.isEmpty()) {
            printf("%s (%d rows): run median %.3f %s (slowest %.3f); load %s\n", what, rows, run.median() * k, u, run.slowest() * k,
                   qPrintable(load()));
        } else {
            printf("%s (%d rows): run %.3f %s, yardstick %.3f %s, ratio %.2f (slowest %.3f / %.3f; processor %.3f / %.3f %s, ratio %.2f)",
                   what, rows, run.median() * k, u, yard.median() * k, u, pairedRatio(run.wall, yard.wall), run.slowest() * k,
                   yard.slowest() * k, run.cpuMedian() * k, yard.cpuMedian() * k, u, pairedRatio(run.cpu, yard.cpu));
            if (!bare.wall.isEmpty()) {
                const double yardOverBare = pairedRatio(yard.wall, bare.wall);
                printf("; independent bare %.3f %s: run / bare %.2f, yardstick / bare %.2f (processor %.2f)", bare.median() * k, u,
                       pairedRatio(run.wall, bare.wall), yardOverBare, pairedRatio(yard.cpu, bare.cpu));
                // A yardstick well above the bare version is not the least work:
                // the run's ratio against it would flatter the run.
                if (yardOverBare > 1.15)
                    printf("; YARDSTICK %.0f %% SLOWER THAN BARE", (yardOverBare - 1) * 100);
            }
            printf("; %d rounds; load %s\n", int(run.wall.size()), qPrintable(load()));
        }
        fflush(stdout);
    }
};
