// One figure from the keyboard to the paper in the production and stock
// adjustment windows (shortage, excess, opening stock, issue to and receipt
// from production): a typed amount shows the amount that is saved (quantity x
// the rate kept), a quantity is rounded to its product's decimals as it is
// typed, so the screen, the store, the stock and the print hold one quantity
// and one amount, and a saved document shown, edited and saved with nothing
// changed keeps every row. Print to Screen of a stock adjustment opens its
// preview in front.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/Stock.h"
#include "masters/MastersFixture.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/FrmOpStkWIP.h"
#include "production/FrmShortStk.h"
#include "production/FrmShortStkGrid.h"
#include "production/FrmShortStkWindows.h"
#include "production/PdnFixture.h"
#include "production/frmIsuRecPdn.h"
#include "reports/ReportWindows.h"
#include "reports/RptStock.h"
#include "reports/RptWIPBill.h"
#include "support/FocusKeys.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace pdn;
using namespace pdntest;
namespace C = stkgrid;

namespace {

// The production fixture with products of our own by the decimals they keep:
// F0 the digit 0 and FN without the setting (both two), F2 two, F3 three;
// an opening stock of 100 each at 4.
struct Fixture : PdnFixture {
    Fixture()
    {
        setPrefs(0, 0);
        G.cnMst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'KGF')"));
        for (auto [id, code, ext1] : {std::tuple{96000, "F0", "010"}, std::tuple{96002, "F2", "012"},
                                      std::tuple{96003, "F3", "013"}, std::tuple{96009, "FN", ""}}) {
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1) "
                                         "values (?,?,?,?,901,?)"),
                          {id, G.intNewId, QString::fromLatin1(code), name(QString::fromLatin1(code)),
                           QString::fromLatin1(ext1)});
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, RefId, SrNo, PrdId, Qty, UnitId, Rate) "
                                          "values (?, ?, 85, '1', 1, ?, 100, 901, 4)"),
                           {G.intNewId, G.intOldId, id});
        }
        for (const QString& file : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + file, QDir(G.strAppPath).filePath(file));
    }
    static QString name(const QString& code) { return QStringLiteral("Figure ") + code; }
    static qint64 product(const QString& code)
    {
        return qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdId from PrdMst where PrdCode = ?"), {code})));
    }
    // The store's closing stock of the product at the end of the year.
    static double closing(const QString& code)
    {
        return GetOpClStk(G.dtFrDt, G.dtToDt, product(code), G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
    }
};

// QV_SHOTS=<folder>: a picture of the window with its line.
void shot(QWidget* w, const QString& code)
{
    if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/%1_%2.png").arg(w->objectName(), code));
}

void activate(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
}

// Types text on a grid cell and presses Enter; true when the editor closed.
bool enterCell(ui::FlexGrid* fg, QLineEdit* editor, int row, int col, const QString& text)
{
    fg->setFocus();
    fg->setRowCol(row, col);
    QApplication::processEvents();
    QTest::keyClick(fg, text.at(0).toLatin1());
    for (int i = 1; i < text.size(); ++i)
        QTest::keyClick(FocusForKeys(), text.at(i).toLatin1());
    if (!editor->isVisible())
        return false;
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return !editor->isVisible();
}

// The words printed after the product's name on its line of a print.
QStringList wordsAfter(const QString& printed, const QString& name)
{
    const QString line = printed.split(QLatin1Char('\n')).filter(name).value(0);
    return line.mid(line.indexOf(name) + name.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A stock adjustment (82, 83) or the opening stock (85) printed through its
// print dialog to a text file; `owner` is the window the dialog serves.
QString printedStock(int kind, QWidget* owner)
{
    QTemporaryDir out;
    const QString txt = out.filePath(QStringLiteral("stock.txt"));
    G.intRptDocId = qint16(kind);
    RptStock dlg(owner);
    dlg.setWindowFlag(Qt::Dialog);
    dlg.optFile->setChecked(true);
    dlg.txtFileName->setText(txt);
    dlg.cmdOk->click();
    return readFile(txt);
}

// A production document printed through the document print dialog to a text file.
QString printedPdn(int kind, qint64 sp)
{
    QTemporaryDir out;
    const QString txt = out.filePath(QStringLiteral("document.txt"));
    G.intRptDocId = qint16(kind);
    G.lngPrnTrnId = qint32(sp);
    RptWIPBill dlg;
    dlg.optFile->setChecked(true);
    dlg.txtFileName->setText(txt);
    dlg.cmdOk->click();
    return readFile(txt);
}

// Every row the windows wrote, without the keys a save gives anew and the
// version it counts up: what an unchanged save must leave as it was.
QStringList storedRows()
{
    QStringList out;
    for (const char* t : {"SP", "SPDet", "SF1", "SF2", "PSF1", "PSF2", "MdlsDefM", "SpFldDet", "OpStk", "WTRate", "StkSum"}) {
        const QString table = QLatin1String(t);
        auto rs = G.cnYear->query(QStringLiteral("select * from %1").arg(table));
        while (rs.next()) {
            QStringList row;
            for (int i = 0; i < rs.columnCount(); ++i) {
                const QString name = rs.columnName(i);
                if (name.compare(table + QStringLiteral("Id"), Qt::CaseInsensitive) == 0 ||
                    name.compare(QStringLiteral("Ver"), Qt::CaseInsensitive) == 0)
                    continue;
                row << name.toLower() + QLatin1Char('=') + Str(rs.value(i));
            }
            out << table + QLatin1Char(':') + row.join(QLatin1Char('|'));
        }
    }
    out.sort();
    return out;
}

// The stored lines of a statement (key as its one parameter) as
// "quantity, moved quantity, rate", numbers written plain.
QString num(double v) { return QString::number(v, 'g', 15); }
QString storedLine(const QString& sql, qint64 key)
{
    QStringList out;
    for (auto rs = G.cnYear->query(sql, {key}); rs.next();)
        out << QStringLiteral("%1, %2, %3").arg(num(Val(rs.value(0))), num(Val(rs.value(1))), num(Val(rs.value(2))));
    return out.join(QLatin1Char(' '));
}
QString stored(double qty, const QString& rate) { return QStringLiteral("%1, %1, %2").arg(num(qty), num(Val(rate))); }

// One line as a window keeps it: its quantity, rate and amount cells.
struct Line {
    QString qty, rate, amount;
    bool operator==(const Line&) const = default;
};
char* toString(const Line& l)
{
    return QTest::toString(QStringLiteral("%1 | %2 | %3").arg(l.qty, l.rate, l.amount));
}

// What a case types on a line (after the product's code): a quantity of 1,
// the rate when one is given, the quantity, the amount when one is given.
struct Typing {
    QString qty, rate, amount;
};

void addFigureColumns()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("rate");     // empty: none typed
    QTest::addColumn<QString>("amount");   // empty: none typed
    QTest::addColumn<QString>("shownQty");
    QTest::addColumn<QString>("shownRate");
    QTest::addColumn<QString>("shownAmount");
    QTest::addColumn<double>("storedQty");
}

// The rows shared by every window: Amount 2000 typed on 3; 2.5 of a product
// whose digit is 0, and of one without the setting, at 10.50 (two decimals:
// 2.50); 2.5555 of one of three decimals at 10. Every window shows a
// quantity with its product's decimals.
void addFigureRows(int kind, const char* kindName)
{
    auto name = [&](const char* what) { return QStringLiteral("%1, %2").arg(QLatin1String(kindName), QLatin1String(what)).toUtf8(); };
    QTest::newRow(name("amount 2000 on 3")) << kind << "F2" << "3" << "" << "2000" << "3.00" << "666.67" << "2000.01" << 3.0;
    QTest::newRow(name("amount 1000 on 3")) << kind << "F2" << "3" << "" << "1000" << "3.00" << "333.33" << "999.99" << 3.0;
    QTest::newRow(name("2.5 of digit 0")) << kind << "F0" << "2.5" << "10.5" << "" << "2.50" << "10.50" << "26.25" << 2.5;
    QTest::newRow(name("2.5 of no setting")) << kind << "FN" << "2.5" << "10.5" << "" << "2.50" << "10.50" << "26.25" << 2.5;
    QTest::newRow(name("2.5555 of three decimals")) << kind << "F3" << "2.5555" << "10" << "" << "2.556" << "10.00" << "25.56"
                                                    << 2.556;
}

// An issue by bill of one F2 taking one F3, with 2.555 of F3 in stock under
// the stock control given: started, its bill loaded for batch B-1 (null when
// the window did not come up or the bill did not load).
std::unique_ptr<pdn::frmIsuRecPdn> issueByBillOfStock(Fixture& f, int control, MsgRecorder& rec)
{
    Fixture::setPrefs(control, 0);
    const qint64 prd = Fixture::product(QStringLiteral("F3"));
    G.cnYear->exec(QStringLiteral("update OpStk set Qty = 2.555 where PrdId = ?"), {prd});
    f.addBill(9300, Fixture::product(QStringLiteral("F2")), 1, G.dtFrDt, {{prd, 1, 4}});
    auto w = openWindow(181);
    if (!QTest::qWaitForWindowActive(w.get(), kEventWaitMs))
        return nullptr;
    startNew(w.get(), rec, QStringLiteral("IB"), f.day(20));
    if (!w->LoadBill(9300))
        return nullptr;
    w->txtBatchNo->setText(QStringLiteral("B-1"));
    return w;
}

}  // namespace

class TestProductionFigures : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        RegisterStockAdjustWindows();
        RegisterProductionWindows();
        RegisterReportWindows();
    }

    // Shortage and excess: the line as typed is the line saved, moved, shown
    // again and printed.
    void stockAdjustmentKeepsOneFigure_data()
    {
        addFigureColumns();
        addFigureRows(82, "shortage");
        addFigureRows(83, "excess");
    }
    void stockAdjustmentKeepsOneFigure()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, qty);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        QFETCH(QString, shownQty);
        QFETCH(QString, shownRate);
        QFETCH(QString, shownAmount);
        QFETCH(double, storedQty);
        Fixture f;
        MsgRecorder rec;
        std::unique_ptr<FrmShortStk> w(kind == 83 ? new FrmExcsStk : new FrmShortStk);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w.get());
        w->TxtDocPrefix->setText(QStringLiteral("FG"));
        rec.answer(ui::vbYes);
        w->CmdNewClick();
        QVERIFY(w->blnNewDoc);
        w->DTPDate->setValue(f.day(30));
        const double before = Fixture::closing(code);
        auto cell = [&](int col, const QString& text) { return enterCell(w->Fg, w->txtGrid, 1, col, text); };
        auto line = [&] { return Line{w->Fg->textMatrix(1, C::Qty), w->Fg->textMatrix(1, C::Rate), w->Fg->textMatrix(1, C::Amount)}; };
        QVERIFY(cell(C::Code, code));
        QVERIFY(cell(C::Qty, QStringLiteral("1")));
        if (!rate.isEmpty())
            QVERIFY(cell(C::Rate, rate));
        QVERIFY(cell(C::Qty, qty));
        if (!amount.isEmpty())
            QVERIFY(cell(C::Amount, amount));
        const Line shown{shownQty, shownRate, shownAmount};
        QCOMPARE(line(), shown);
        shot(w.get(), code);

        rec.clear();
        w->CmdSaveClick();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sf1 = w->lngTemp;
        QCOMPARE(storedLine(QStringLiteral("select Qty, Qty, Rate from SF2 where SF1Id = ?"), sf1), stored(storedQty, shownRate));
        QCOMPARE(Fixture::closing(code), before + (kind == 83 ? storedQty : -storedQty));

        QVERIFY(w->ShowDocById(sf1));
        QCOMPARE(line(), shown);

        rec.clear();
        const QStringList words = wordsAfter(printedStock(kind, w.get()), Fixture::name(code));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY2(words.size() == 4, qPrintable(words.join(QLatin1Char(' '))));   // quantity, unit, rate, amount
        QCOMPARE(Val(words.at(0)), storedQty);
        QCOMPARE(words.at(2), shownRate);
        QCOMPARE(words.at(3), shownAmount);
    }

    // The opening stock: a new line as typed is the line saved, counted in
    // the stock, shown again and printed.
    void openingStockKeepsOneFigure_data()
    {
        addFigureColumns();
        addFigureRows(85, "opening");
    }
    void openingStockKeepsOneFigure()
    {
        QFETCH(QString, code);
        QFETCH(QString, qty);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        QFETCH(QString, shownQty);
        QFETCH(QString, shownRate);
        QFETCH(QString, shownAmount);
        QFETCH(double, storedQty);
        Fixture f;
        MsgRecorder rec;
        const qint64 prd = Fixture::product(code);
        G.cnYear->exec(QStringLiteral("delete from OpStk where PrdId = ?"), {prd});
        auto w = std::make_unique<FrmOpStkWIP>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setIntDecide(1);
        activate(w.get());
        w->CmdShowClick();
        QVERIFY(w->CmdSave->isEnabled());
        const double before = Fixture::closing(code);
        auto rowOf = [&] {
            for (int r = 1; r < w->Fg->rows(); ++r)
                if (qint64(Val(w->Fg->textMatrix(r, C::PrdId))) == prd)
                    return r;
            return 0;
        };
        const int row = w->Fg->rows() - 1;   // the entry row
        auto cell = [&](int col, const QString& text) { return enterCell(w->Fg, w->txtGrid, row, col, text); };
        auto line = [&](int r) { return Line{w->Fg->textMatrix(r, C::Qty), w->Fg->textMatrix(r, C::Rate), w->Fg->textMatrix(r, C::Amount)}; };
        QVERIFY(cell(C::Code, code));
        QCOMPARE(rowOf(), row);
        QVERIFY(cell(C::Qty, QStringLiteral("1")));
        if (!rate.isEmpty())
            QVERIFY(cell(C::Rate, rate));
        QVERIFY(cell(C::Qty, qty));
        if (!amount.isEmpty())
            QVERIFY(cell(C::Amount, amount));
        const Line shown{shownQty, shownRate, shownAmount};
        QCOMPARE(line(row), shown);
        shot(w.get(), code);
        QCOMPARE(Val(w->LblTotAmt->text()), Val(w->stkGrid()->sum(C::Amount)));

        rec.clear();
        w->CmdSaveClick();
        QCOMPARE(rec.last().text, QStringLiteral("Records Saved."));
        QCOMPARE(storedLine(QStringLiteral("select Qty, Qty, Rate from OpStk where PrdId = ?"), prd), stored(storedQty, shownRate));
        QCOMPARE(Fixture::closing(code), before + storedQty);

        w->CmdShowClick();
        QVERIFY(rowOf() > 0);
        QCOMPARE(line(rowOf()), shown);

        rec.clear();
        const QStringList words = wordsAfter(printedStock(85, w.get()), Fixture::name(code));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY2(words.size() == 4, qPrintable(words.join(QLatin1Char(' '))));   // quantity, unit, rate, amount
        QCOMPARE(Val(words.at(0)), storedQty);
        QCOMPARE(words.at(2), shownRate);
        QCOMPARE(words.at(3), shownAmount);
    }

    // Issue to and receipt from production: the same.
    void productionKeepsOneFigure_data()
    {
        addFigureColumns();
        addFigureRows(179, "issue");
        addFigureRows(180, "receipt");
    }
    void productionKeepsOneFigure()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, qty);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        QFETCH(QString, shownQty);
        QFETCH(QString, shownRate);
        QFETCH(QString, shownAmount);
        QFETCH(double, storedQty);
        Fixture f;
        MsgRecorder rec;
        auto w = openWindow(kind);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, kind == 180 ? QStringLiteral("RF") : QStringLiteral("IF"), f.day(20));
        const double before = Fixture::closing(code);
        auto line = [&] { return Line{w->Fg->textMatrix(1, cQty), w->Fg->textMatrix(1, cRate), w->Fg->textMatrix(1, cAmt)}; };
        QVERIFY(typeCell(w.get(), 1, cCode, code));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("1")));
        if (!rate.isEmpty())
            QVERIFY(typeCell(w.get(), 1, cRate, rate));
        QVERIFY(typeCell(w.get(), 1, cQty, qty));
        if (!amount.isEmpty())
            QVERIFY(typeCell(w.get(), 1, cAmt, amount));
        const Line shown{shownQty, shownRate, shownAmount};
        QCOMPARE(line(), shown);
        QCOMPARE(w->LblNet->text(), shownAmount);
        shot(w.get(), code);
        if (kind == 180)
            QCOMPARE(Val(w->Fg->textMatrix(1, cOk)), storedQty);

        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = ?"), {kind});
        QCOMPARE(storedLine(QStringLiteral("select Qty, Qty3, Rate from SPDet where SPId = ?"), sp), stored(storedQty, shownRate));
        QCOMPARE(Fixture::closing(code), before + (kind == 180 ? storedQty : -storedQty));

        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(line(), shown);
        QCOMPARE(w->LblNet->text(), shownAmount);

        rec.clear();
        const QStringList words = wordsAfter(printedPdn(kind, sp), Fixture::name(code));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY2(words.size() >= 4, qPrintable(words.join(QLatin1Char(' '))));
        QCOMPARE(Val(words.at(0)), storedQty);
        QCOMPARE(words.at(words.size() - 2), shownRate);
        QCOMPARE(words.last(), shownAmount);
    }

    // An issue to production under the refusing stock control: the balance
    // is compared as the postings hold it, at entry and by the store, never
    // rounded to two decimals: 2.559 of a product with 2.555 in stock is
    // refused, 2.555 is issued whole and leaves nothing.
    void issueIsHeldToTheStockAsStored()
    {
        Fixture f;
        Fixture::setPrefs(1, 0);
        const qint64 prd = Fixture::product(QStringLiteral("F3"));
        G.cnYear->exec(QStringLiteral("update OpStk set Qty = 2.555 where PrdId = ?"), {prd});
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("IS"), f.day(20));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("F3")));
        QCOMPARE(w->Fg->textMatrix(1, cBal), QStringLiteral("2.555"));
        rec.clear();
        QVERIFY(!typeCell(w.get(), 1, cQty, QStringLiteral("2.559")));
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 2.555"));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QApplication::processEvents();

        const SaveResult over = SavePdnDoc(issueOf(prd, 2.559, f.day(20)));
        QCOMPARE(int(over.outcome), int(SaveResult::Outcome::Stock));
        QCOMPARE(over.refusal, QStringLiteral("The quantity you are issueing is more than balance Quantity 2.555"));

        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("2.555")));
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(Fixture::closing(QStringLiteral("F3")), 0.0);
    }

    // The issue by bill under the refusing stock control, as the direct
    // issue: 2.559 and 2.556 of a product with 2.555 in stock are refused,
    // whether typed on the line or scaled by the bill from the batch size or
    // the quantity box, at entry (the cell or box is not left) and by the
    // save; 2.555 is taken and saved, and leaves nothing.
    void issueByBillIsHeldToTheStock_data()
    {
        QTest::addColumn<QString>("how");   // "typed", "batch size", "quantity box"
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("refused");
        for (const char* how : {"typed", "batch size", "quantity box"})
            for (auto [qty, refused] : {std::pair{"2.559", true}, std::pair{"2.556", true}, std::pair{"2.555", false}})
                QTest::newRow(QStringLiteral("%1 %2").arg(QLatin1String(how), QLatin1String(qty)).toUtf8())
                    << QString::fromLatin1(how) << QString::fromLatin1(qty) << refused;
    }
    void issueByBillIsHeldToTheStock()
    {
        QFETCH(QString, how);
        QFETCH(QString, qty);
        QFETCH(bool, refused);
        Fixture f;
        MsgRecorder rec;
        auto w = issueByBillOfStock(f, 1, rec);
        QVERIFY(w);
        const qint64 prd = Fixture::product(QStringLiteral("F3"));
        QCOMPARE(w->Fg->textMatrix(1, bQty), QStringLiteral("1.000"));
        const QString words = QStringLiteral("The quantity you are issueing is more than balance Quantity 2.555");
        rec.clear();
        if (how == QLatin1String("typed")) {
            QCOMPARE(typeCell(w.get(), 1, bQty, qty), !refused);
        } else {
            QLineEdit* box = how == QLatin1String("batch size") ? w->txtBatchSize : w->TxtQty;
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, qty);
            // Leaving the box runs its check; the lines are scaled by then.
            w->txtBatchNo->setFocus();
            QApplication::processEvents();
            QCOMPARE(w->Fg->textMatrix(1, bQty), qty);
            QCOMPARE(focused() == box, refused);
        }
        if (refused) {
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, words);
            QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
            // The save holds such a line as well, and writes nothing.
            pdn::PdnDoc d;
            d.docId = kBomIssue;
            d.prefix = QStringLiteral("IB");
            d.docNo = 1;
            d.date = f.day(20);
            d.lines.append({1, prd, 901, Val(qty), 0, Val(qty), 4, {}, 1});
            d.bom = {9300, Fixture::product(QStringLiteral("F2")), 901, QStringLiteral("B-1"), Val(qty), Val(qty), 0, Val(qty), 0};
            const SaveResult over = SavePdnDoc(d);
            QCOMPARE(int(over.outcome), int(SaveResult::Outcome::Stock));
            QCOMPARE(over.refusal, words);
            QCOMPARE(over.title, QStringLiteral("Stock control message"));
            QCOMPARE(f.count(QStringLiteral("select count(*) from SP where DocId = 181")), 0);
            QCOMPARE(Fixture::closing(QStringLiteral("F3")), 2.555);
        } else {
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            w->CmdSave->click();
            QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
            QCOMPARE(Fixture::closing(QStringLiteral("F3")), 0.0);
        }
    }

    // The issue by bill under "ask" asks, at entry and at the save alike,
    // and a Yes at entry is not asked again by the save; under no control
    // it is taken without a word. Either way 2.559 of a stock of 2.555
    // leaves -0.004.
    void issueByBillAsksOrTakes_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("questions");
        QTest::newRow("ask") << 2 << 1;
        QTest::newRow("no control") << 0 << 0;
    }
    void issueByBillAsksOrTakes()
    {
        QFETCH(int, control);
        QFETCH(int, questions);
        Fixture f;
        MsgRecorder rec;
        auto w = issueByBillOfStock(f, control, rec);
        QVERIFY(w);
        const qint64 prd = Fixture::product(QStringLiteral("F3"));
        rec.clear();
        rec.answer(ui::vbNo);
        QCOMPARE(typeCell(w.get(), 1, bQty, QStringLiteral("2.559")), questions == 0);
        QCOMPARE(rec.count(), questions);
        if (questions) {
            QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 2.555\r"
                                                     "Do you want to issue?"));
            QTest::keyClick(focused(), Qt::Key_Escape);
            QApplication::processEvents();
            rec.answer(ui::vbYes);
            QVERIFY(typeCell(w.get(), 1, bQty, QStringLiteral("2.559")));
        }
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(Fixture::closing(QStringLiteral("F3")), 2.555 - 2.559);

        // A save whose quantity no Yes covered asks, and a No writes nothing.
        if (questions) {
            pdn::PdnDoc d;
            d.docId = kBomIssue;
            d.prefix = QStringLiteral("OT");
            d.docNo = 7;
            d.date = f.day(21);
            d.lines.append({1, prd, 1, 1, 0, 1, 2, {}});
            const SaveResult asked = SavePdnDoc(d);
            QCOMPARE(int(asked.outcome), int(SaveResult::Outcome::AskStock));
            QCOMPARE(asked.refusal, QStringLiteral("The quantity you are issueing is more than balance Quantity -0.004"));
        }
    }

    // The rejected and the OK quantity of a receipt take the product's
    // decimals as well, and always add up to the quantity produced.
    void receiptSplitTakesTheProductsDecimals()
    {
        Fixture f;
        MsgRecorder rec;
        auto w = openWindow(180);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("RF"), f.day(20));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("F3")));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("2.5554")));
        QVERIFY(typeCell(w.get(), 1, cRej, QStringLiteral("0.5555")));
        QCOMPARE(w->Fg->textMatrix(1, cQty), QStringLiteral("2.555"));
        QCOMPARE(w->Fg->textMatrix(1, cRej), QStringLiteral("0.556"));
        QCOMPARE(w->Fg->textMatrix(1, cOk), QStringLiteral("1.999"));
        QVERIFY(typeCell(w.get(), 1, cOk, QStringLiteral("2.0004")));
        QCOMPARE(w->Fg->textMatrix(1, cOk), QStringLiteral("2.000"));
        QCOMPARE(w->Fg->textMatrix(1, cRej), QStringLiteral("0.555"));
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = 180"));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty, Qty2, Qty3 from SPDet where SPId = ?"), {sp}),
                 QStringLiteral("2.555:0.555:2.0"));
    }

    // An issue by bill: each line scaled from the bill takes its product's
    // decimals, and its amount is of that quantity; it is saved, moved and
    // printed so, and shown and saved again with nothing changed it keeps
    // every row.
    void issueByBillKeepsEveryLinesDecimals()
    {
        Fixture f;
        // Bill 9001: 5 pumps take 2 sheets at 10 and 0.5 of paint at 4;
        // sheets keep two decimals (no setting), paint one.
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdExt1 = '011' where PrdId = ?"), {f.kRaw3});
        MsgRecorder rec;
        auto w = openWindow(181);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("IB"), f.day(12));
        QVERIFY(w->LoadBill(9001));
        const double paintBefore = f.stock(f.kRaw3, f.day(12));
        w->txtBatchSize->setFocus();
        w->txtBatchSize->selectAll();
        QTest::keyClicks(w->txtBatchSize, QStringLiteral("3.1"));
        auto lines = [&] {
            return QStringList{w->Fg->textMatrix(1, bQty), w->Fg->textMatrix(1, bAmt), w->Fg->textMatrix(2, bQty),
                               w->Fg->textMatrix(2, bAmt), w->LblNet->text()};
        };
        // 3.1 batches: 6.2 sheets, 1.55 of paint rounded to 1.6.
        const QStringList shown{QStringLiteral("6.20"), QStringLiteral("62.00"), QStringLiteral("1.6"), QStringLiteral("6.40"),
                                QStringLiteral("68.40")};
        QCOMPARE(lines(), shown);
        w->txtBatchNo->setText(QStringLiteral("B-1"));
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = 181"));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty from SPDet where SPId = ? order by SrNo"), {sp}),
                 QStringLiteral("6.2 1.6"));
        QCOMPARE(f.stock(f.kRaw3, f.day(12)), paintBefore - 1.6);
        const QStringList words = wordsAfter(printedPdn(181, sp), QStringLiteral("Test Paint"));
        QVERIFY2(words.size() >= 4, qPrintable(words.join(QLatin1Char(' '))));
        QCOMPARE(Val(words.at(0)), 1.6);
        QCOMPARE(words.last(), QStringLiteral("6.40"));

        const QStringList before = storedRows();
        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(lines(), shown);
        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        w->CmdEdit->setEnabled(true);
        w->CmdEdit->click();
        QVERIFY(w->blnEditMode);
        w->blnSaved = false;
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(storedRows(), before);
    }

    // A saved document with a quantity of three decimals, shown, opened with
    // Edit and saved with nothing changed, leaves every row as it was; so it
    // does when the product was set to keep two decimals after the save.
    void unchangedEditKeepsEveryRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("lowered");   // the product's PrdExt1 after the save; empty: as it was
        for (int kind : {82, 83, 85, 179, 180}) {
            for (const char* code : {"F3", "FN"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind).arg(QLatin1String(code)))) << kind << code << "";
            QTest::newRow(qPrintable(QStringLiteral("%1, F3 set to 2").arg(kind))) << kind << "F3" << "012";
        }
    }
    void unchangedEditKeepsEveryRow()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, lowered);
        Fixture f;
        MsgRecorder rec;
        const qint64 prd = Fixture::product(code);
        auto lower = [&] {
            if (!lowered.isEmpty())
                G.cnMst->exec(QStringLiteral("update PrdMst set PrdExt1 = ? where PrdId = ?"), {lowered, prd});
        };
        // A product without the setting keeps two decimals.
        const QString savedQty = code == QLatin1String("FN") ? QStringLiteral("2.56") : QStringLiteral("2.555");
        QStringList before;
        if (kind == 85) {
            auto w = std::make_unique<FrmOpStkWIP>();
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->setIntDecide(1);
            activate(w.get());
            auto showAndFind = [&] {
                w->CmdShowClick();
                for (int r = 1; r < w->Fg->rows(); ++r)
                    if (qint64(Val(w->Fg->textMatrix(r, C::PrdId))) == prd)
                        return r;
                return 0;
            };
            const int row = showAndFind();
            QVERIFY(row > 0);
            QVERIFY(enterCell(w->Fg, w->txtGrid, row, C::Qty, QStringLiteral("2.555")));
            QVERIFY(enterCell(w->Fg, w->txtGrid, row, C::Rate, QStringLiteral("4.125")));
            rec.clear();
            w->CmdSaveClick();
            QCOMPARE(rec.last().text, QStringLiteral("Records Saved."));
            QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty from OpStk where PrdId = ?"), {prd}), savedQty);
            before = storedRows();
            lower();
            const int shown = showAndFind();
            QVERIFY(shown > 0);
            QCOMPARE(w->Fg->textMatrix(shown, C::Qty), savedQty);
            rec.clear();
            w->CmdSaveClick();
            QCOMPARE(rec.last().text, QStringLiteral("Records Saved."));
        } else if (kind == 82 || kind == 83) {
            std::unique_ptr<FrmShortStk> w(kind == 83 ? new FrmExcsStk : new FrmShortStk);
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            activate(w.get());
            w->TxtDocPrefix->setText(QStringLiteral("FG"));
            rec.answer(ui::vbYes);
            w->CmdNewClick();
            w->DTPDate->setValue(f.day(30));
            QVERIFY(enterCell(w->Fg, w->txtGrid, 1, C::Code, code));
            QVERIFY(enterCell(w->Fg, w->txtGrid, 1, C::Qty, QStringLiteral("2.555")));
            QVERIFY(enterCell(w->Fg, w->txtGrid, 1, C::Rate, QStringLiteral("4.125")));
            w->CmdSaveClick();
            QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
            const qint64 sf1 = w->lngTemp;
            QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty from SF2 where SF1Id = ?"), {sf1}), savedQty);
            before = storedRows();
            lower();
            QVERIFY(w->ShowDocById(sf1));
            QCOMPARE(w->Fg->textMatrix(1, C::Qty), savedQty);
            AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
            w->CmdEditClick();
            QVERIFY(w->editable());
            w->blnSaved = false;
            rec.clear();
            w->CmdSaveClick();
            QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        } else {
            auto w = openWindow(kind);
            QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
            startNew(w.get(), rec, QStringLiteral("UF"), f.day(20));
            QVERIFY(typeCell(w.get(), 1, cCode, code));
            QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("2.555")));
            if (kind == 180)
                QVERIFY(typeCell(w.get(), 1, cRej, QStringLiteral("0.111")));
            QVERIFY(typeCell(w.get(), 1, cRate, QStringLiteral("4.13")));
            w->CmdSave->click();
            QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
            const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = ?"), {kind});
            QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty from SPDet where SPId = ?"), {sp}), savedQty);
            before = storedRows();
            lower();
            QVERIFY(w->ShowDocById(sp));
            QCOMPARE(w->Fg->textMatrix(1, cQty), savedQty);
            AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
            w->CmdEdit->setEnabled(true);
            w->CmdEdit->click();
            QVERIFY(w->blnEditMode);
            w->blnSaved = false;
            rec.clear();
            w->CmdSave->click();
            QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        }
        QCOMPARE(storedRows(), before);
    }

    // Print to Screen from the shortage window: the preview is the print
    // dialog's window while it is open (in front of it, taking clicks), and
    // stays in front of the entry window once the dialog has closed.
    void shortagePreviewComesToTheFront()
    {
        Fixture f;
        MsgRecorder rec;
        auto w = std::make_unique<FrmShortStk>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w.get());
        w->TxtDocPrefix->setText(QStringLiteral("FG"));
        rec.answer(ui::vbYes);
        w->CmdNewClick();
        w->DTPDate->setValue(f.day(30));
        QVERIFY(enterCell(w->Fg, w->txtGrid, 1, C::Code, QStringLiteral("F2")));
        w->CmdSaveClick();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QVERIFY(w->ShowDocById(w->lngTemp));
        QPointer<QWidget> preview;
        bool inFront = false, dialogOwns = false;
        WhenModal(QStringLiteral("RptStock"), [&](QDialog* d) {
            auto* dlg = qobject_cast<RptStock*>(d);
            dlg->optScreen->setChecked(true);
            dlg->cmdOk->click();
            preview = dlg->Cr.PreviewWindow();
            inFront = preview && QTest::qWaitForWindowExposed(preview, kEventWaitMs) && preview->isWindow();
            dialogOwns = preview && preview->parentWidget() == dlg;
            dlg->cmdClose->click();
        });
        rec.clear();
        w->CmdPrintClick();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(inFront);
        QVERIFY(dialogOwns);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(preview && preview->isVisible() && preview->isWindow());
        // A window of the entry window, which the window system keeps above it.
        QCOMPARE(preview->parentWidget(), w->window());
        delete preview.data();
    }
};

QV_TEST_MAIN(TestProductionFigures)
#include "tst_ProductionFigures.moc"
