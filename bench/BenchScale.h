// Demo scales (stock documents of the year) named by the posting lines they
// make: the demo averages about 17.5 posting lines a document (documents of
// 1 to 39 lines and production documents of a bill's few inputs).
#pragma once

#include <cstdio>

// At least 1,000,000 posting lines (1,014,000 or so).
inline constexpr int kMillionLineScale = 58000;
// At least 4,000,000 posting lines.
inline constexpr int kFourMillionLineScale = 232000;

// Says so when a scale named for a million lines made fewer.
inline void WarnIfShort(int scale, long long lines)
{
    if (scale == kMillionLineScale && lines < 1000000)
        std::fprintf(stderr, "note: scale %d made only %lld posting lines\n", scale, lines);
    if (scale == kFourMillionLineScale && lines < 4000000)
        std::fprintf(stderr, "note: scale %d made only %lld posting lines\n", scale, lines);
}
