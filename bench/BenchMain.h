// What the benchmarks that run on both back ends share in main(): messages
// printed to stderr with their default answer, the arguments
// [SCALE [files|server]], and the runs on files, then on the server that
// QV_TEST_SERVER names.
#pragma once

#include "BenchScale.h"
#include "platform/ui/MsgBox.h"
#include "support/TestSupport.h"

#include <QString>

#include <cstdio>
#include <functional>

// Calls runOn(scale, server) for each back end asked for (a second argument
// "files" or "server" runs that one alone); 1 at the first run that returns
// non-zero, else 0. The application object is made by the caller.
inline int RunOnBackEnds(int argc, char** argv, const std::function<int(int scale, bool server)>& runOn)
{
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(r.title), qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    const int scale = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kMillionLineScale;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (bool server : {false, true})
        if ((!server || TestOnServer()) && (only.isEmpty() || only == (server ? QLatin1String("server") : QLatin1String("files")))
            && runOn(scale, server) != 0)
            return 1;
    return 0;
}
