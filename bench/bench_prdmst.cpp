// The product master at demo scale: building the tree of every main group,
// group and product with its counters (opening the window and each rebuild
// after a save or deletion), proposing a product code, and the in-use check
// that searches the year before a product is deleted.
//
// usage: bench_prdmst [SCALE]   (default: 50000 documents, 10,000 products)
#include "BenchDemo.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::setMsgBoxHandler([](const ui::MsgRequest&) { return int(ui::vbNo); });
    const int scale = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;

    QTemporaryDir dir;
    const admin::DemoOptions o = BenchDemoOptions(scale);
    QElapsedTimer t;
    t.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    const double buildS = t.elapsed() / 1000.0;
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // Opening the window (one build), then the best of five rebuilds.
    t.restart();
    FrmProductMaster w;
    const double openMs = ms(t);
    double rebuildMs = 1e9;
    for (int i = 0; i < 5; ++i) {
        t.restart();
        w.PopTView();
        rebuildMs = std::min(rebuildMs, ms(t));
    }

    // A code proposal in the largest group and in-use checks of products spread over the range.
    t.restart();
    for (int i = 0; i < 100; ++i)
        NextPrdCode(G.cnMst, G.intNewId, QStringLiteral("0101"));
    const double codeUs = ms(t) * 1000 / 100;
    t.restart();
    int used = 0;
    for (int i = 0; i < 200; ++i)
        used += ChkPrdInUse(1 + qint64(i) * demo.products / 200) ? 0 : 1;
    const double inUseUs = ms(t) * 1000 / 200;

    std::printf("scale %d: %d products, demo built in %.1f s\n", scale, demo.products, buildS);
    std::printf("window opened (tree of %d nodes) %.1f ms, rebuild %.1f ms\n", w.TView1->nodeCount(),
                openMs, rebuildMs);
    std::printf("NextPrdCode %.0f us, ChkPrdInUse %.0f us (%d of 200 in use)\n", codeUs, inUseUs, used);
    return 0;
}
