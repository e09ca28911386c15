// Demo scales (stock documents of the year) named by the posting lines they
// make: the demo averages about 35 posting lines a document (documents of
// 1 to 39 lines, production documents of a bill's few inputs, the automatic
// documents of sales under automatic production).
#pragma once

#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>

// At least 1,000,000 posting lines (1,011,636).
inline constexpr int kMillionLineScale = 28700;
// At least 4,000,000 posting lines (4,026,264).
inline constexpr int kFourMillionLineScale = 114000;

// Says so when a scale named for a million lines made fewer.
inline void WarnIfShort(int scale, long long lines)
{
    if (scale == kMillionLineScale && lines < 1000000)
        std::fprintf(stderr, "note: scale %d made only %lld posting lines\n", scale, lines);
    if (scale == kFourMillionLineScale && lines < 4000000)
        std::fprintf(stderr, "note: scale %d made only %lld posting lines\n", scale, lines);
}

// A benchmark's arguments: its scales (documents; `defaults` when none is
// given), "server" to measure the server alone, "xN" to measure each demo N
// times.
struct BenchArgs {
    QList<int> scales;
    bool serverOnly = false;
    int repeat = 1;
};

inline BenchArgs ParseBenchArgs(const QStringList& args, const QList<int>& defaults)
{
    BenchArgs b;
    for (const QString& a : args) {
        if (a == QLatin1String("server"))
            b.serverOnly = true;
        else if (a.startsWith(QLatin1Char('x')))
            b.repeat = std::max(1, a.mid(1).toInt());
        else
            b.scales << a.toInt();
    }
    if (b.scales.isEmpty())
        b.scales = defaults;
    return b;
}
