// The dispatch grid at demo scale: a 200-line sales dispatch typed line by
// line. Each line's product is committed by its code and its quantity cell
// committed with the stock check of the document date (stock control
// "refuse"), for the products with the most postings first.
//
// usage: bench_dispatch [SCALE ...]   (default: 50000, a million posting lines)
#include "admin/Demo.h"
#include "core/Context.h"
#include "documents/DispatchGrid.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct Figures {
    int scale = 0;
    qint64 lines = 0;
    double buildSeconds = 0;
    double codeMedian = 0, codeP95 = 0, qtyMedian = 0, qtyP95 = 0, qtyMax = 0;
};

// The share p (0..1) of the figures are at or below the answer.
double quantile(QList<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(std::min<qsizetype>(v.size() - 1, qsizetype(v.size() * p)));
}

Figures run(int scale)
{
    Figures f;
    f.scale = scale;
    QTemporaryDir dir;
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    f.buildSeconds = build.elapsed() / 1000.0;
    f.lines = demo.postingLines;

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // The 200 products with the most postings, by code.
    QStringList codes;
    for (auto rs = G.cnYear->query(QStringLiteral("select PrdId from SF2 group by PrdId order by count(*) desc limit 200"));
         rs.next();) {
        auto p = G.cnMst->query(QStringLiteral("select PrdCode from PrdMst where PrdId = ?"), {rs.value(0)});
        if (p.next() && !p.str(QStringLiteral("PrdCode")).isEmpty())
            codes << p.str(QStringLiteral("PrdCode"));
    }
    std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
    w->show();
    QApplication::processEvents();
    w->blnNewDoc = true;
    w->strStkCtrl = QStringLiteral("1");
    w->strSysSet1 = QStringLiteral("0");
    w->DTPDate->setValue(G.dtToDt);
    auto* grid = w->dispatchGrid;
    const int qtyCol = grid->cols().qty;
    QList<double> code, qty;
    for (int i = 0; i < codes.size(); ++i) {
        const int row = i + 1;
        QElapsedTimer t;
        t.start();
        grid->FindPrdByCode(row, codes.at(i));
        w->Fg->setTextMatrix(row, 1, codes.at(i));
        code << t.nsecsElapsed() / 1e6;
        t.restart();
        // The commit as Enter runs it: the rule, then the cell in its form.
        if (grid->SetQtyCell(row, QStringLiteral("0.001")))
            w->Fg->setTextMatrix(row, qtyCol, QStringLiteral("0.001"));
        qty << t.nsecsElapsed() / 1e6;
    }
    f.codeMedian = quantile(code, 0.5);
    f.codeP95 = quantile(code, 0.95);
    f.qtyMedian = quantile(qty, 0.5);
    f.qtyP95 = quantile(qty, 0.95);
    f.qtyMax = quantile(qty, 1);
    w.reset();
    ResetContext();
    G.strAppPath.clear();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Refusals of the stock check (many demo products are short) answer quietly.
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) { return ui::defaultAnswer(r); });
    notes::RegisterNoteWindows();
    QList<int> scales;
    for (const QString& a : app.arguments().mid(1))
        scales << a.toInt();
    if (scales.isEmpty())
        scales = {50000};

    printf("%-9s %-13s %-8s %-15s %-12s %-14s %-11s %-11s\n", "documents", "posting lines", "build s", "code median ms",
           "code p95 ms", "qty median ms", "qty p95 ms", "qty max ms");
    for (int s : scales) {
        const Figures f = run(s);
        printf("%-9d %-13lld %-8.1f %-15.3f %-12.3f %-14.3f %-11.3f %-11.3f\n", f.scale, f.lines, f.buildSeconds,
               f.codeMedian, f.codeP95, f.qtyMedian, f.qtyP95, f.qtyMax);
        fflush(stdout);
    }
    return 0;
}
