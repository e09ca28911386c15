// The pending-lines dialog filling the list of one party that has 5,000
// offers under one link definition over two financial years: 2,500 offered in
// the earlier year and carried into the working year, 2,500 offered in the
// working year, two products each, every other offer partly taken in each
// year. The fill reads each year file once (the pending quantities) and the
// working year's offers, lines and products once.
//
// usage: bench_pending [OFFERS [RUNS]]   (default: 5000 7)
#include "admin/Demo.h"
#include "admin/DemoLinks.h"
#include "admin/Installation.h"
#include "core/Context.h"
#include "masters/frmPrdOrdSel.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

// With 7 runs the sorted times are read at index 7 / 2 = 3, the true middle; an even count takes
// the upper of the two middle times.
static int kRuns = 7;

int main(int argc, char** argv)
{
    // Set before QApplication is made, because Qt picks its platform plugin then; a platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int offers = argc > 1 ? atoi(argv[1]) : 5000;
    if (argc > 2)
        kRuns = atoi(argv[2]);
    // Messages go to stderr and get their default answer, so no box halts a timed run waiting for
    // a click.
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return ui::defaultAnswer(r);
    });

    QTemporaryDir dir;
    admin::DemoOptions o;
    o.scale = 0;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    const auto demo = admin::MakeDemo(dir.path(), o);
    const int year1 = demo.oldId;
    const int year2 = admin::AddYear(dir.path(), demo.newId, QDate(2025, 4, 1), QDate(2026, 3, 31));
    const qint32 def = 90;
    const qint64 party = 43;

    QElapsedTimer build;
    build.start();
    {
        auto mst = admin::OpenCompanyDb(dir.path(), QLatin1Char('M'), demo.newId);
        admin::AddLinkDef(mst, demo.newId, {def, QStringLiteral("BENCH"), "1", 130, "1", 126, ""});
        auto y1 = admin::OpenYearDb(dir.path(), year1);
        auto y2 = admin::OpenYearDb(dir.path(), year2);
        db::Transaction t1(y1);
        db::Transaction t2(y2);
        qint64 trn = 0;
        for (int i = 0; i < offers; ++i) {
            // With 5000 offers, 0 to 2499 belong to the earlier year and 2500 to 4999 to the
            // working year.
            const bool early = i < offers / 2;
            admin::LinkDoc d;
            d.newId = demo.newId;
            d.oldId = early ? year1 : year2;
            d.agQDefId = def;
            d.trnId = ++trn;
            d.docId = 130;
            d.docPref = QStringLiteral("JW");
            d.docNo = i + 1;
            // The remainders keep each date inside its own year, even with the 3 days added for an
            // execution: the latest early offer falls on 26 March 2025 and its execution on 29
            // March.
            d.docDate = early ? QDate(2024, 4, 1).addDays(i % 360) : QDate(2025, 4, 1).addDays(i % 300);
            d.actId = party;
            // The first line uses products 1 to 50 and the second 51 to 60, so an offer never
            // names one product twice.
            const QList<admin::LinkLine> lines = {{1, 1 + i % 50, 10, 5}, {2, 51 + i % 10, 4, 7}};
            const auto& home = early ? y1 : y2;
            const qint64 offer = admin::WriteLinkOffer(home, d, lines);
            // A carried offer is written again into the working year's file with oldId still
            // naming the earlier year. Each write returns its own key, and an execution must use
            // the key from the file it goes into.
            const qint64 copy = early ? admin::WriteLinkOffer(y2, d, lines) : offer;
            // Even offers get an execution of 3 against the first line's 10, and carried ones
            // another 2 in the working year, so that line stays partly open. The second line is
            // left untouched.
            if (i % 2 == 0) {
                admin::LinkDoc ret = d;
                // Offers and executions draw on one counter, so their numbers never collide: offer
                // 0 takes 1, its execution 2, offer 1 takes 3.
                ret.trnId = ++trn;
                ret.docId = 126;
                ret.docDate = d.docDate.addDays(3);
                admin::WriteLinkExecution(home, ret, {{offer, {1, lines.at(0).prdId, 3, 0}}});
                if (early) {
                    ret.oldId = year2;
                    // The date must move as well as the year, since three days after an early
                    // offer still lies in the earlier year.
                    ret.docDate = QDate(2025, 4, 10);
                    admin::WriteLinkExecution(y2, ret, {{copy, {1, lines.at(0).prdId, 2, 0}}});
                }
            }
        }
        t1.commit();
        t2.commit();
        // Run after the commits so that the planner's statistics cover all the rows just written.
        y1->execScript(QStringLiteral("ANALYZE"));
        y2->execScript(QStringLiteral("ANALYZE"));
    }
    const double buildSeconds = build.elapsed() / 1000.0;

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(year2), G.cnSys);

    QList<double> ms, all;
    int lines = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        frmPrdOrdSel* d = frmPrdOrdSel::Instance();
        // The party reaches the dialog through this label's tag, as PopListView is not given it;
        // the tag must be set before the fill.
        ui::setTag(d->lblCustName, QString::number(party));
        d->PopListView(def, G.intNewId, G.intOldId, QDate(2026, 3, 31), nullptr);
        ms << t.nsecsElapsed() / 1e6;
        lines = d->LvwLnkNew2->rows();
        // "Select All": every line ticked and recorded in the selection table.
        QElapsedTimer a;
        a.start();
        d->ChSelAll->click();
        all << a.nsecsElapsed() / 1e6;
        // click() toggles the box, so it is cleared outside the timed span and a later click ticks
        // it again.
        d->ChSelAll->setChecked(false);
        d->CmdClose->click();
        QApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    printf("offers %d over two years (made in %.1f s): %d pending lines listed\n", offers, buildSeconds, lines);
    printf("fill: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs; each opens the earlier year's file once)\n",
           ms.at(ms.size() / 2), ms.first(), ms.last(), kRuns);
    std::sort(all.begin(), all.end());
    printf("Select All on %d lines: median %.1f ms\n", lines, all.at(all.size() / 2));
    return 0;
}
