// One figure from the keyboard to the paper in the note windows: a typed
// amount shows the amount that is saved (quantity x the rate kept), a
// quantity is rounded to its product's decimals as it is typed (the screen,
// the store, the stock and the print hold one quantity and one amount), and a
// saved note shown, edited and saved with nothing changed keeps every row,
// also after its product was set to keep fewer decimals.
#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "admin/Installation.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/Stock.h"
#include "masters/MastersFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "support/FocusKeys.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

// Products of our own by the decimals they keep: F0 the digit 0 and FN
// without the setting (both two, as FormatDec shows a count of 0), F2 two,
// F3 three; a stock of 100 each.
struct Fixture {
    static constexpr const char* kPassword = "figures";
    TestInstallation inst;
    Fixture()
    {
        G.cnMst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'KGF')"));
        for (auto [id, code, ext1] : {std::tuple{96000, "F0", "010"}, std::tuple{96002, "F2", "012"},
                                      std::tuple{96003, "F3", "013"}, std::tuple{96009, "FN", ""}}) {
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1) "
                                         "values (?,?,?,?,901,?)"),
                          {id, G.intNewId, QString::fromLatin1(code), QStringLiteral("Figure %1").arg(QLatin1String(code)),
                           QString::fromLatin1(ext1)});
            G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty) values "
                                          "((select coalesce(max(OpStkId), 0) + 1 from OpStk), ?, ?, 85, ?, 100)"),
                           {G.intNewId, G.intOldId, id});
        }
        admin::SetEdtDelPassword(inst.folder(), G.intNewId, kPassword);
    }
};

qint64 productOf(const QString& code)
{
    return qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdId from PrdMst where PrdCode = ?"), {code})));
}

double stockOf(const QString& code)
{
    const QDate d = G.dtFrDt.addDays(10);
    return GetOpClStk(d, d, productOf(code), G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId);
}

void type(const QString& keys)
{
    for (QChar c : keys)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
}

// Types keys into a cell and presses Enter; true when the editor closed.
bool enter(frmNote* w, int row, int col, const QString& keys)
{
    w->Fg->setFocus();
    w->Fg->setRowCol(row, col);
    type(keys);
    if (!w->txtGrid->isVisible())
        return false;
    QTest::keyClick(w->txtGrid, Qt::Key_Return);
    return !w->txtGrid->isVisible();
}

// A new note "T" 1 of the class and kind, shown, with party 31 and no stock
// control; null when the window never became active.
std::unique_ptr<frmNote> newNote(MsgRecorder& rec, const QString& cls, int kind)
{
    std::unique_ptr<frmNote> w = OpenNoteWindow(cls, kind);
    w->show();
    QApplication::setActiveWindow(w.get());
    if (!QTest::qWaitForWindowActive(w.get(), kEventWaitMs))
        return nullptr;
    w->TxtDocPrefix->setText(QStringLiteral("T"));
    w->txtDocNo->setText(QStringLiteral("1"));
    rec.answer(ui::vbYes);
    w->ValidateDocNo();
    w->DTPDate->setValue(G.dtFrDt.addDays(10));
    rec.clear();
    UseNoteSettings(*w, QStringLiteral("0"), kind == 128 ? QStringLiteral("1") : QString());
    ui::setTag(w->TxtParty, QStringLiteral("31"));
    return w;
}

// Types the line's quantity: a dispatch's one, a receipt's challan, received
// and accepted ones.
bool typeQty(frmNote* w, const QString& qty)
{
    const GridColumns& c = ColumnsOf(w->kind().family);
    if (!w->kind().receipt)
        return enter(w, 1, c.qty, qty);
    return enter(w, 1, c.chlQty, qty) && enter(w, 1, c.rcvQty, qty) && enter(w, 1, c.accQty, qty);
}

// The quantity cell that moves the stock: a dispatch's quantity, a receipt's accepted one.
int movedQtyCol(const frmNote* w)
{
    const GridColumns& c = ColumnsOf(w->kind().family);
    return w->kind().receipt ? c.accQty : c.qty;
}

// The note's one line as stored: the quantity that moves the stock (a
// receipt's accepted one), the rate, and the amount they make (two decimals).
QString storedLine(qint64 sp, bool receipt)
{
    auto rs = G.cnYear->query(QStringLiteral("select %1, Rate from SPDet where SPId = ?")
                                  .arg(receipt ? QStringLiteral("Qty3") : QStringLiteral("Qty")),
                              {sp});
    if (!rs.next())
        return QString();
    const double q = Val(rs.value(0)), r = Val(rs.value(1));
    return QStringLiteral("%1 x %2 = %3").arg(QString::number(q, 'g', 15), QString::number(r, 'g', 15), FormatDec(q * r, 2));
}

// The words printed after the product's name on its line of the note's print.
QStringList printedLine(int kind, qint64 sp, const QString& name)
{
    const QString line = PrintedNote(kind, sp).split(QLatin1Char('\n')).filter(name).value(0);
    return line.mid(line.indexOf(name) + name.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Every row the notes wrote, without the keys a save gives anew and the
// version it counts up: what an unchanged save must leave as it was.
QStringList storedRows()
{
    QStringList out;
    for (const char* t : {"SP", "SPDet", "SF1", "SF2", "MdlsDefM", "SpFldDet", "LnkNew1", "LnkNew2", "LnkTrn1", "LnkTrn2",
                          "LnkTrn3", "WTRate", "StkSum"}) {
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

}  // namespace

class TestNoteFigures : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // An amount typed on a quantity gives the rate with two decimals, and the
    // line shows at once quantity x that rate: the amount and net amount the
    // note saves, shows again and prints.
    void typedAmountIsTheAmountSaved_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("amount");
        QTest::newRow("sale, rate rounds up") << "frmDCSale" << 128 << "3" << "2000" << "666.67" << "2000.01";
        QTest::newRow("sale, rate rounds down") << "frmDCSale" << 128 << "3" << "1000" << "333.33" << "999.99";
        QTest::newRow("chargeable") << "frmGDNCharge" << 157 << "7" << "100" << "14.29" << "100.03";
        QTest::newRow("receipt") << "frmGRNNonRet" << 125 << "3" << "1000" << "333.33" << "999.99";
        QTest::newRow("receipt for process") << "FrmGRNProcess" << 172 << "3" << "2000" << "666.67" << "2000.01";
    }
    void typedAmountIsTheAmountSaved()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        QFETCH(QString, qty);
        QFETCH(QString, typed);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        Fixture f;
        MsgRecorder rec;
        auto w = newNote(rec, cls, kind);
        QVERIFY(w);
        const GridColumns& c = ColumnsOf(w->kind().family);
        QVERIFY2(enter(w.get(), 1, c.code, QStringLiteral("F2")), qPrintable(rec.dump()));
        QVERIFY(typeQty(w.get(), qty));
        QVERIFY(enter(w.get(), 1, c.amount, typed));
        QCOMPARE(w->Fg->textMatrix(1, c.rate), rate);
        QCOMPARE(w->Fg->textMatrix(1, c.amount), amount);
        if (w->LblNet)
            QCOMPARE(w->LblNet->text(), amount);
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = G.lngPrnTrnId;
        QCOMPARE(storedLine(sp, w->kind().receipt), QStringLiteral("%1 x %2 = %3").arg(qty, rate, amount));

        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(w->Fg->textMatrix(1, c.rate), rate);
        QCOMPARE(w->Fg->textMatrix(1, c.amount), amount);
        if (w->LblNet)
            QCOMPARE(w->LblNet->text(), amount);

        rec.clear();
        const QStringList words = printedLine(kind, sp, QStringLiteral("Figure F2"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY2(words.size() >= 3, qPrintable(words.join(QLatin1Char(' '))));
        QCOMPARE(words.at(words.size() - 2), rate);
        QCOMPARE(words.last(), amount);
    }

    // A quantity with more decimals than its product keeps is rounded as it
    // is typed, before the amount is taken from it: the line shows, saves,
    // moves and prints one quantity and one amount, with the product's
    // decimals. A product whose digit is 0, or without the setting, keeps two.
    void quantityTakesTheProductsDecimals_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("amount");   // at 10.50
        QTest::newRow("sale, digit 0") << "frmDCSale" << 128 << "F0" << "2.5" << "2.50" << 2.5 << "26.25";
        QTest::newRow("sale, no setting") << "frmDCSale" << 128 << "FN" << "2.5" << "2.50" << 2.5 << "26.25";
        QTest::newRow("sale, two decimals") << "frmDCSale" << 128 << "F2" << "2.555" << "2.56" << 2.56 << "26.88";
        QTest::newRow("sale, no setting rounds") << "frmDCSale" << 128 << "FN" << "2.555" << "2.56" << 2.56 << "26.88";
        QTest::newRow("sale, digit 0 rounds") << "frmDCSale" << 128 << "F0" << "0.005" << "0.01" << 0.01 << "0.11";
        QTest::newRow("sale, three decimals") << "frmDCSale" << 128 << "F3" << "2.555" << "2.555" << 2.555 << "26.83";
        QTest::newRow("chargeable, digit 0") << "frmGDNCharge" << 157 << "F0" << "2.5" << "2.50" << 2.5 << "26.25";
        QTest::newRow("resale, digit 0") << "frmDCReSale" << 131 << "F0" << "2.5" << "2.50" << 2.5 << "26.25";
        QTest::newRow("for process, digit 0") << "frmDCProcess" << 130 << "F0" << "2.5" << "2.50" << 2.5 << "26.25";
        QTest::newRow("for process, three decimals") << "frmDCProcess" << 130 << "F3" << "1.0005" << "1.001" << 1.001
                                                     << "10.51";
        QTest::newRow("receipt, digit 0") << "frmGRNNonRet" << 125 << "F0" << "2.5" << "2.50" << 2.5 << "26.25";
        QTest::newRow("receipt, no setting") << "frmGRNNonRet" << 125 << "FN" << "2.5" << "2.50" << 2.5 << "26.25";
        QTest::newRow("receipt, two decimals") << "frmGRNNonRet" << 125 << "F2" << "2.555" << "2.56" << 2.56 << "26.88";
        QTest::newRow("receipt, three decimals") << "frmGRNNonRet" << 125 << "F3" << "2.555" << "2.555" << 2.555 << "26.83";
    }
    void quantityTakesTheProductsDecimals()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, qty);
        QFETCH(QString, amount);
        Fixture f;
        MsgRecorder rec;
        auto w = newNote(rec, cls, kind);
        QVERIFY(w);
        const GridColumns& c = ColumnsOf(w->kind().family);
        const int moved = movedQtyCol(w.get());
        QVERIFY(enter(w.get(), 1, c.code, code));
        // The rate first (on a quantity of 1), so the typed quantity makes the amount.
        QVERIFY(typeQty(w.get(), QStringLiteral("1")));
        QVERIFY(enter(w.get(), 1, c.rate, QStringLiteral("10.5")));
        QVERIFY(typeQty(w.get(), typed));
        QCOMPARE(w->Fg->textMatrix(1, moved), shown);
        QCOMPARE(w->Fg->textMatrix(1, c.amount), amount);
        // QV_SHOTS=<folder>: a picture of the window with its line.
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
            w->grab().save(dir + QStringLiteral("/%1_%2_%3.png").arg(cls, code, QString::number(kind)));
        const double before = stockOf(code);
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = G.lngPrnTrnId;
        // A kind whose lines keep no rate stores the quantity alone.
        QCOMPARE(storedLine(sp, w->kind().receipt),
                 w->kind().storesRates ? QStringLiteral("%1 x 10.5 = %2").arg(QString::number(qty), amount)
                                       : QStringLiteral("%1 x 0 = 0.00").arg(QString::number(qty)));
        QCOMPARE(stockOf(code), before + (w->kind().receipt ? qty : -qty));

        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(w->Fg->textMatrix(1, moved), shown);
        if (!w->kind().storesRates)
            return;
        QCOMPARE(w->Fg->textMatrix(1, c.amount), amount);

        rec.clear();
        const QStringList words = printedLine(kind, sp, QStringLiteral("Figure ") + code);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY2(words.size() >= 4, qPrintable(words.join(QLatin1Char(' '))));
        // ... quantity (a receipt: received, rejected, accepted), unit, rate, amount.
        QCOMPARE(Val(words.at(words.size() - 4)), qty);
        QCOMPARE(words.last(), amount);
    }

    // A saved note with a quantity of three decimals, shown, opened with Edit
    // and saved with nothing changed, leaves every row as it was; so it does
    // when its product was set to keep fewer decimals after the save (the
    // window shows the figure saved, 2.555, and the save keeps it).
    void unchangedEditKeepsEveryRow_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("lowered");   // the product's PrdExt1 after the save; empty: as it was
        QTest::newRow("sale") << "frmDCSale" << 128 << "F3" << "";
        QTest::newRow("resale") << "frmDCReSale" << 131 << "F3" << "";
        QTest::newRow("for process") << "frmDCProcess" << 130 << "F3" << "";
        QTest::newRow("chargeable") << "frmGDNCharge" << 157 << "F3" << "";
        QTest::newRow("receipt") << "frmGRNNonRet" << 125 << "F3" << "";
        QTest::newRow("receipt for process") << "FrmGRNProcess" << 172 << "F3" << "";
        QTest::newRow("sales return") << "frmGRNSalRet" << 168 << "F3" << "";
        QTest::newRow("sale, no setting") << "frmDCSale" << 128 << "FN" << "";
        QTest::newRow("receipt, no setting") << "frmGRNNonRet" << 125 << "FN" << "";
        QTest::newRow("sale, set to 2") << "frmDCSale" << 128 << "F3" << "012";
        QTest::newRow("resale, set to 2") << "frmDCReSale" << 131 << "F3" << "012";
        QTest::newRow("for process, set to 2") << "frmDCProcess" << 130 << "F3" << "012";
        QTest::newRow("chargeable, set to 2") << "frmGDNCharge" << 157 << "F3" << "012";
        QTest::newRow("receipt, set to 2") << "frmGRNNonRet" << 125 << "F3" << "012";
        QTest::newRow("receipt for process, set to 2") << "FrmGRNProcess" << 172 << "F3" << "012";
        QTest::newRow("sales return, set to 2") << "frmGRNSalRet" << 168 << "F3" << "012";
        QTest::newRow("sale, set to 0") << "frmDCSale" << 128 << "F3" << "010";
        QTest::newRow("receipt, set to 0") << "frmGRNNonRet" << 125 << "F3" << "010";
    }
    void unchangedEditKeepsEveryRow()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, lowered);
        Fixture f;
        MsgRecorder rec;
        auto w = newNote(rec, cls, kind);
        QVERIFY(w);
        const GridColumns& c = ColumnsOf(w->kind().family);
        QVERIFY(enter(w.get(), 1, c.code, code));
        QVERIFY(typeQty(w.get(), QStringLiteral("2.555")));
        if (c.rate > 0 && w->Fg->colWidth(c.rate) > 0)
            QVERIFY(enter(w.get(), 1, c.rate, QStringLiteral("10.5")));
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = G.lngPrnTrnId;
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty from SPDet where SPId = ?"), {sp}),
                 code == QLatin1String("FN") ? QStringLiteral("2.56") : QStringLiteral("2.555"));
        const QStringList before = storedRows();
        if (!lowered.isEmpty())
            G.cnMst->exec(QStringLiteral("update PrdMst set PrdExt1 = ? where PrdCode = ?"), {lowered, code});

        // Shown as a search shows it (Edit enabled), opened with Edit.
        QVERIFY(w->ShowDocById(sp));
        if (code == QLatin1String("F3"))
            QCOMPARE(w->Fg->textMatrix(1, movedQtyCol(w.get())), QStringLiteral("2.555"));
        w->CmdEdit->setEnabled(true);
        rec.clear();
        AnswerPassword(QLatin1String(Fixture::kPassword));
        w->CmdEdit->click();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY2(!w->CmdEdit->isEnabled() && w->CmdSave->isEnabled(), qPrintable(rec.dump()));
        w->blnSaved = false;
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(storedRows(), before);
    }
};

QV_TEST_MAIN(TestNoteFigures)
#include "tst_NoteFigures.moc"
