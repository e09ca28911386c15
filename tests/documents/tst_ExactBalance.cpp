// A stock made of large or many postings, as the windows, the checks and the
// paper read it: the exact decimal sum of the figures it is made of. A
// product keeping three decimals holds 2.555, made either of two openings of
// 1,000,000,000.555 and -999,999,998 or of 200,000 receipt and issue lines;
// a sum in doubles reads 2.554999948 or carries noise in the ninth decimal.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/Stock.h"
#include "engine/StockSum.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/TreeView.h"
#include "records/NoteStore.h"
#include "reports/RptStkLdg.h"
#include "reports/RptStkPosTree.h"
#include "support/FocusKeys.h"
#include "support/NoteWindows.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

constexpr qint64 kPrd = 97003;     // keeps three decimals
constexpr qint64 kGroup = 9703, kMainGroup = 9702;
const char* const kName = "Exact pin";

enum class Made { Openings, Postings };

// The product, in a group of its own, and its stock of 2.555. Postings:
// 200 receipts of 500 lines each (up to 1,000.000 a line) on the year's
// first 150 days, then 200 issues of 500 lines each taking back the same
// figures in another order, all but 2.555; the last issue alone on day 300.
// The lines are written in bulk and each posting added to the stock summary
// by the document writer's own step.
struct Fixture {
    TestInstallation inst;
    QDate lastPosting, saleDay;

    explicit Fixture(Made made)
    {
        G.cnMst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'KGX')"));
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName) values (?, ?, 'Exact')"),
                      {kMainGroup, G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName) values (?, ?, ?, 'Exact pins')"),
                      {kGroup, G.intNewId, kMainGroup});
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdGrpId, PrdUnit1Id, PrdExt1) "
                                     "values (?, ?, 'EX3', ?, ?, 901, '013')"),
                      {kPrd, G.intNewId, QString::fromLatin1(kName), kGroup});
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
        saleDay = G.dtFrDt.addDays(320);
        lastPosting = G.dtFrDt.addDays(300);
        if (made == Made::Openings) {
            for (double q : {1000000000.555, -999999998.0})
                G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty) values "
                                              "((select coalesce(max(OpStkId), 0) + 1 from OpStk), ?, ?, 85, ?, ?)"),
                               {G.intNewId, G.intOldId, kPrd, q});
            lastPosting = G.dtFrDt;
        } else {
            post();
        }
    }

    void post()
    {
        constexpr int kPostings = 200, kLines = 500;
        QRandomGenerator rng(84);
        QList<qint64> thousandths;   // each receipt line, in thousandths
        for (int i = 0; i < kPostings * kLines; ++i)
            thousandths << 1 + qint64(rng.bounded(1000000));
        QList<qint64> issues = thousandths;
        std::shuffle(issues.begin(), issues.end(), rng);
        // The last issue line leaves 2.555 (a line large enough to).
        std::swap(issues.last(), *std::max_element(issues.begin(), issues.end()));
        issues.last() -= 2555;

        auto largest = [](const char* sql) { return Val(GetFldVal(G.cnYear, QString::fromLatin1(sql))); };
        const qint64 sf1 = qint64(largest("select coalesce(max(SF1Id), 0) from SF1"));
        qint64 sf2 = qint64(largest("select coalesce(max(SF2Id), 0) from SF2"));
        QList<QVariantList> heads, lines;
        for (int p = 0; p < 2 * kPostings; ++p) {
            const bool receipt = p < kPostings;
            const int n = receipt ? p : p - kPostings;
            const QDate day = receipt ? G.dtFrDt.addDays(n * 150 / kPostings)
                              : n == kPostings - 1 ? lastPosting
                                                   : G.dtFrDt.addDays(150 + n * 150 / kPostings);
            heads << QVariantList{sf1 + p + 1, G.intNewId, G.intOldId, receipt ? 125 : 128, day.toString(Qt::ISODate), p + 1};
            for (int l = 0; l < kLines; ++l) {
                const qint64 q = (receipt ? thousandths : issues).at(n * kLines + l);
                lines << QVariantList{++sf2, sf1 + p + 1, l + 1, kPrd, double(q) / 1000};
            }
        }
        db::Transaction tr(G.cnYear);
        G.cnYear->insertRows(QStringLiteral("SF1"), {QStringLiteral("SF1Id"), QStringLiteral("NewId"), QStringLiteral("OldId"),
                                                     QStringLiteral("DocId"), QStringLiteral("DocDate"), QStringLiteral("DocNo")},
                             heads);
        G.cnYear->insertRows(QStringLiteral("SF2"), {QStringLiteral("SF2Id"), QStringLiteral("SF1Id"), QStringLiteral("SrNo"),
                                                     QStringLiteral("PrdId"), QStringLiteral("Qty")},
                             lines);
        for (int p = 1; p <= 2 * kPostings; ++p)
            stocksum::addPosting(G.cnYear, sf1 + p);
        tr.commit();
    }

    double stock() const { return GetOpClStk(saleDay, saleDay, kPrd, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId); }
};

bool enter(frmNote* w, int row, int col, const QString& keys)
{
    w->Fg->setFocus();
    w->Fg->setRowCol(row, col);
    for (QChar c : keys)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
    if (!w->txtGrid->isVisible())
        return false;
    QTest::keyClick(w->txtGrid, Qt::Key_Return);
    return !w->txtGrid->isVisible();
}

// A sale on the sale day under the given stock control, without production.
std::unique_ptr<frmNote> newSale(MsgRecorder& rec, const Fixture& f, const QString& control)
{
    std::unique_ptr<frmNote> w = NewNoteShown(rec, QStringLiteral("frmDCSale"), 128);
    if (!w)
        return nullptr;
    w->DTPDate->setValue(f.saleDay);
    UseNoteSettings(*w, control, QStringLiteral("0"));
    ui::setTag(w->TxtParty, QStringLiteral("31"));
    rec.clear();
    return w;
}

NoteDraft saleDraft(const Fixture& f, double qty)
{
    NoteDraft d;
    d.kind = 128;
    d.prefix = QStringLiteral("S/");
    d.number = QStringLiteral("9");
    d.date = f.saleDay;
    d.partyId = 31;
    d.stockControl = QStringLiteral("1");
    d.productionMode = QStringLiteral("0");
    NoteLine l;
    l.name = QString::fromLatin1(kName);
    l.det = {{"SrNo", 1}, {"PrdId", kPrd}, {"Qty", qty}, {"UnitId", qint64(901)}, {"Rate", 10.0}};
    d.lines << l;
    d.offered << docs::links::LinkLine{kPrd, qty, 10.0};
    return d;
}

// The figures of the printed text that read 2.55 and more decimals.
QStringList balanceFigures(const QString& text)
{
    QStringList out;
    static const QRegularExpression figure(QStringLiteral("(?<![\\d.,])2\\.55\\d*"));
    for (auto it = figure.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

}  // namespace

class TestExactBalance : public QObject {
    Q_OBJECT

    static void addFixtures()
    {
        QTest::addColumn<int>("made");
        QTest::newRow("openings of a billion") << int(Made::Openings);
        QTest::newRow("200,000 posting lines") << int(Made::Postings);
    }

private slots:
    void init() { RegisterNoteWindows(); }

    // The engine's balance is 2.555 itself, and the summary still agrees with
    // the postings exactly.
    void balanceIsTheExactSum_data() { addFixtures(); }
    void balanceIsTheExactSum()
    {
        QFETCH(int, made);
        Fixture f{Made(made)};
        QCOMPARE(f.stock(), 2.555);
        QCOMPARE(ClosingStocksOrThrow(f.saleDay, {kPrd}, G.cnYear).value(kPrd), 2.555);
        const stocksum::CheckResult check = stocksum::check(G.cnYear);
        QVERIFY2(check.differences == 0, qPrintable(check.samples.join(QLatin1Char('\n'))));
    }

    // The sale's stock column shows 2.555; under "refuse" 2.556 is refused
    // at entry, 2.555 is taken and saved, leaving exactly nothing.
    void saleTakesTheWholeStockAndNoMore_data() { addFixtures(); }
    void saleTakesTheWholeStockAndNoMore()
    {
        QFETCH(int, made);
        Fixture f{Made(made)};
        MsgRecorder rec;
        auto w = newSale(rec, f, QStringLiteral("1"));
        QVERIFY(w);
        const GridColumns& c = ColumnsOf(w->kind().family);
        QVERIFY(enter(w.get(), 1, c.code, QStringLiteral("EX3")));
        QCOMPARE(w->Fg->textMatrix(1, c.balStk), QStringLiteral("2.555"));
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
            w->grab().save(dir + QStringLiteral("/sale-stock-%1.png").arg(made));
        rec.clear();
        QVERIFY(!enter(w.get(), 1, c.qty, QStringLiteral("2.556")));
        QVERIFY(!rec.isEmpty());
        QCOMPARE(rec.last().text, QStringLiteral("The stock of %1 is 2.555 and you are trying to issue quantity is 2.556.\r"
                                                 "Can not issue more than stock?")
                                      .arg(QLatin1String(kName)));
        QCOMPARE(w->Fg->textMatrix(1, c.qty), QString());
        // The whole stock, on a sale of its own.
        w->close();
        w = newSale(rec, f, QStringLiteral("1"));
        QVERIFY(w);
        QVERIFY(enter(w.get(), 1, c.code, QStringLiteral("EX3")));
        QVERIFY(enter(w.get(), 1, c.qty, QStringLiteral("2.555")));
        QVERIFY(enter(w.get(), 1, c.amount, QStringLiteral("25.55")));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(f.stock(), 0.0);
    }

    // At the save: a quantity typed while the stock went unchecked is
    // refused by the window's save and by the store under "refuse"; the
    // store takes 2.555.
    void saveRefusesMoreThanTheStock_data() { addFixtures(); }
    void saveRefusesMoreThanTheStock()
    {
        QFETCH(int, made);
        Fixture f{Made(made)};
        MsgRecorder rec;
        auto w = newSale(rec, f, QStringLiteral("0"));
        QVERIFY(w);
        const GridColumns& c = ColumnsOf(w->kind().family);
        QVERIFY(enter(w.get(), 1, c.code, QStringLiteral("EX3")));
        QVERIFY(enter(w.get(), 1, c.qty, QStringLiteral("2.556")));
        QVERIFY(enter(w.get(), 1, c.amount, QStringLiteral("25.56")));
        SetStockControl(QStringLiteral("1"));
        w->LoadSettings();
        rec.clear();
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QVERIFY(!rec.isEmpty());
        QCOMPARE(rec.last().text, QStringLiteral("The stock of %1 is 2.555 and you are trying to issue quantity is 2.556.\r"
                                                 "Can not issue more than stock?")
                                      .arg(QLatin1String(kName)));
        w->close();

        const StoreResult over = SaveNote(saleDraft(f, 2.556));
        QVERIFY(!over.ok);
        QCOMPARE(over.refusal->what, StoreRefusal::What::Stock);
        QCOMPARE(over.refusal->text, QStringLiteral("Sorry, In 1 row for product %1  quantity in stock is 2.555 and quantity "
                                                    "entered is 2.556, hence can not be issued!")
                                         .arg(QLatin1String(kName)));
        const StoreResult whole = SaveNote(saleDraft(f, 2.555));
        QVERIFY2(whole.ok, whole.refusal ? qPrintable(whole.refusal->text) : "");
        QCOMPARE(f.stock(), 0.0);
    }

    // The stock ledger (its running balance through the last posting) and
    // the stock position print 2.555.
    void ledgerAndPositionPrintTheExactStock_data() { addFixtures(); }
    void ledgerAndPositionPrintTheExactStock()
    {
        QFETCH(int, made);
        Fixture f{Made(made)};
        MsgRecorder rec;
        {
            Captured cap;
            RptStkLdgTreeSel dlg(0);
            dlg.TvwPrd->setChecked(QStringLiteral("P%1").arg(kPrd), true);
            dlg.DTPFrDt->setValue(f.lastPosting);
            dlg.DTPToDt->setValue(f.saleDay);
            dlg.optPrinter->setChecked(true);
            dlg.RunReport();
            QCOMPARE(cap.runs, 1);
            QVERIFY2(cap.text.contains(QLatin1String(kName), Qt::CaseInsensitive), qPrintable(cap.text.left(2000)));
            const QStringList figures = balanceFigures(cap.text);
            QVERIFY2(!figures.isEmpty(), qPrintable(cap.text.right(2000)));
            QCOMPARE(figures.last(), QStringLiteral("2.555"));
            QCOMPARE(QSet<QString>(figures.begin(), figures.end()), QSet<QString>{QStringLiteral("2.555")});
            dlg.close();
        }
        {
            Captured cap;
            auto* dlg = new RptStkPosTree;
            dlg->setAttribute(Qt::WA_DeleteOnClose);
            dlg->dtpDate->setValue(f.saleDay);
            dlg->TvwPrd->setChecked(QStringLiteral("S%1").arg(kGroup), true);
            dlg->OptDest1->setChecked(true);
            dlg->cmdOk->click();
            QCOMPARE(cap.runs, 1);
            QVERIFY2(cap.text.contains(QLatin1String(kName), Qt::CaseInsensitive), qPrintable(cap.text.left(2000)));
            const QStringList figures = balanceFigures(cap.text);
            QVERIFY2(!figures.isEmpty(), qPrintable(cap.text));
            QCOMPARE(QSet<QString>(figures.begin(), figures.end()), QSet<QString>{QStringLiteral("2.555")});
            dlg->close();
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }
};

QV_TEST_MAIN(TestExactBalance)
#include "tst_ExactBalance.moc"
