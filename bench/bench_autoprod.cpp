// The sales dispatch save with and without its automatic production
// documents, at demo scale: a 20-line sale of finished products that have
// bills, saved again and again as new dispatches, first with the production
// mode off ("0"), then issuing the inputs and receiving the products ("3")
// with the stock test of every input (stock control "ask", answered Yes).
//
// usage: bench_autoprod [SCALE ...]   (default: kMillionLineScale, 28 700 documents: a million posting lines)
#include "BenchScale.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "documents/DispatchSave.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "support/NoteWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kSaves = 30;
constexpr int kLines = 20;

struct Figures {
    int scale = 0;
    qint64 lines = 0;
    double offMedian = 0, offP95 = 0, onMedian = 0, onP95 = 0;
    qint64 issueLines = 0;  // of each automatic issue
};

double quantile(QList<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(std::min<qsizetype>(v.size() - 1, qsizetype(v.size() * p)));
}

// Fills the window with a new sale of the products and saves it; the time of the save.
double saveOne(notes::frmNote* w, const QList<qint64>& products, int no)
{
    const notes::GridColumns& c = notes::ColumnsOf(notes::GridFamily::Sale);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(QStringLiteral("B/"));
    w->txtDocNo->setText(QString::number(no));
    w->DTPDate->setValue(G.dtToDt);
    ui::setTag(w->TxtParty, QStringLiteral("31"));
    w->Fg->setRows(int(products.size()) + 2);
    for (int r = 1; r <= products.size(); ++r) {
        w->Fg->setTextMatrix(r, 0, QString::number(r));
        w->Fg->setTextMatrix(r, c.prdId, QString::number(products.at(r - 1)));
        w->Fg->setTextMatrix(r, c.unitId, QStringLiteral("1"));
        w->Fg->setTextMatrix(r, c.qty, QStringLiteral("2"));
        w->Fg->setTextMatrix(r, c.rate, QStringLiteral("5"));
        w->Fg->setTextMatrix(r, c.amount, QStringLiteral("10"));
    }
    for (int r = 1; r < w->fgExtra->rows(); ++r)
        w->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
    QElapsedTimer t;
    t.start();
    if (!notes::DispatchSave::SaveDoc(*w))
        fprintf(stderr, "save %d refused\n", no);
    return t.nsecsElapsed() / 1e6;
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
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    f.lines = demo.postingLines;

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // Finished products with bills, the most posted first.
    QList<qint64> products;
    for (auto rs = G.cnYear->query(QStringLiteral("select PrdId from SF2 group by PrdId order by count(*) desc"));
         products.size() < kLines && rs.next();)
        if (G.cnMst->query(QStringLiteral("select 1 from BOM1 where OPPrdId = ? and DocDate <= ?"),
                           {rs.value(0), G.dtToDt})
                .next())
            products << rs.value(0).toLongLong();

    std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
    QList<double> off, on;
    UseNoteSettings(*w, QStringLiteral("2"), QStringLiteral("0"));
    for (int i = 1; i <= kSaves; ++i)
        off << saveOne(w.get(), products, i);
    UseNoteSettings(*w, QStringLiteral("2"), QStringLiteral("3"));
    for (int i = 1; i <= kSaves; ++i)
        on << saveOne(w.get(), products, kSaves + i);
    f.offMedian = quantile(off, 0.5);
    f.offP95 = quantile(off, 0.95);
    f.onMedian = quantile(on, 0.5);
    f.onP95 = quantile(on, 0.95);
    if (auto rs = G.cnYear->query(QStringLiteral("select count(*) from SPDet join SP on SP.SPId = SPDet.SPId where "
                                                 "SP.DocId = 179 and SP.DocPref = 'Auto'"));
        rs.next())
        f.issueLines = rs.value(0).toLongLong() / kSaves;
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
    // The stock questions of the inputs are answered Yes; other boxes quietly.
    ui::setMsgBoxHandler(
        [](const ui::MsgRequest& r) { return r.buttons() == ui::vbYesNo ? int(ui::vbYes) : ui::defaultAnswer(r); });
    notes::RegisterNoteWindows();
    const QList<int> scales = ParseBenchArgs(app.arguments().mid(1), {kMillionLineScale}).scales;

    printf("%-9s %-13s %-15s %-12s %-15s %-12s %-11s\n", "documents", "posting lines", "off median ms", "off p95 ms",
           "auto median ms", "auto p95 ms", "issue lines");
    for (int s : scales) {
        const Figures f = run(s);
        printf("%-9d %-13lld %-15.2f %-12.2f %-15.2f %-12.2f %-11lld\n", f.scale, f.lines, f.offMedian, f.offP95, f.onMedian,
               f.onP95, f.issueLines);
        fflush(stdout);
    }
    return 0;
}
