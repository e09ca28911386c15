// Timing of the multi-level explosion of a bill of materials (the automatic
// issue of a receipt by bill) on a 5-level structure of about 2,000 lines:
// the explosion alone (reads of the bills), and the whole save of a receipt
// that writes the explosion as its automatic issue.
//
// bench_explode [runs]   (5 by default)
#include "admin/Demo.h"
#include "core/Context.h"
#include "platform/ui/MsgBox.h"
#include "records/PdnDoc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(r.title), qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir dir;
    admin::DemoOptions o;
    o.scale = 0;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // Five levels below the product, fan-outs 5, 4, 4, 4, 5: every node is a
    // product of its own, so every sub-assembly's bill is read once.
    const int fanout[] = {5, 4, 4, 4, 5};
    qint64 nextPrd = 500000, nextBill = 500000;
    int lines = 0, bills = 0;
    {
        db::Transaction tr(G.cnMst);
        auto product = [&] {
            const qint64 id = ++nextPrd;
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id) values (?,?,?,?,1)"),
                          {id, demo.newId, QStringLiteral("X%1").arg(id), QStringLiteral("Bench part %1").arg(id)});
            return id;
        };
        QList<qint64> level = {product()};
        for (int depth = 0; depth < 5; ++depth) {
            QList<qint64> below;
            for (qint64 out : level) {
                const qint64 bill = ++nextBill;
                ++bills;
                G.cnMst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, "
                                             "OPUnitId) values (?,?,0,'BX',?,?,?,1,1)"),
                              {bill, demo.newId, bill, o.yearStart, out});
                for (int i = 1; i <= fanout[depth]; ++i) {
                    const qint64 in = product();
                    G.cnMst->exec(QStringLiteral("insert into BOM2 (BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) "
                                                 "values (?,?,?,1.5,1,2)"),
                                  {bill, i, in});
                    below << in;
                    ++lines;
                }
            }
            level = below;
        }
        tr.commit();
    }
    const qint64 root = 500001;
    std::printf("structure: 5 levels, %d bills, %d lines\n", bills, lines);

    QList<qint64> times;
    int exploded = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const pdn::Explosion ex = pdn::ExplodeBom(root, 3);
        times << t.nsecsElapsed() / 1000;
        exploded = int(ex.lines.size());
    }
    std::sort(times.begin(), times.end());
    std::printf("explosion: %d lines, median %.1f ms, best %.1f ms (%d runs)\n", exploded, times.at(times.size() / 2) / 1000.0,
                times.first() / 1000.0, runs);

    // The whole receipt with its automatic issue: one transaction.
    G.cnSet->exec(QStringLiteral("insert into SysSet (NewId, Set1) values (?, '2')"), {demo.newId});
    pdn::PdnDoc d;
    d.docId = pdn::kBomReceipt;
    d.prefix = QStringLiteral("RB");
    d.docNo = 1;
    d.date = o.yearStart.addDays(10);
    d.bom = {500001, 500001, 1, QStringLiteral("LOT"), 3, 3, 0, 3, 10};
    QElapsedTimer t;
    t.start();
    const pdn::SaveResult res = pdn::SavePdnDoc(d);
    std::printf("receipt save with its automatic issue (%d lines x SPDet, SF2, PSF2): %lld ms, outcome %d\n", exploded,
                t.elapsed(), int(res.outcome));
    return 0;
}
