// Number formatting, financial-year dates, text padding and rounding rules.
#include "core/LibDateNum.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

// Checks number formatting, date fitting, text padding, key filtering and rounding against fixed
// expected values. The date helpers read the financial year and the last document date from the
// shared context G, so init puts back a year of 1 April 2024 to 31 March 2025 before every test,
// and a test may move G's dates freely. A MsgRecorder catches message boxes, so silence is checked
// as well as wording. Company rounding rules come from the NewMst table, so roundAmount alone
// builds an installation.
class TestLibDateNum : public QObject {
    Q_OBJECT

    void setYear()
    {
        G.dtFrDt = QDate(2024, 4, 1);
        G.dtToDt = QDate(2025, 3, 31);
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so year bounds
    // moved by defaultDocumentDate do not reach the next test. setYear comes last so that its
    // dates stand whatever the reset does to G.
    void init()
    {
        ResetContext();
        setYear();
    }

    void formatDec_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pads decimals") << QVariant(2.5) << 3 << "2.500";
        QTest::newRow("zero decimals means two") << QVariant(7) << 0 << "7.00";
        QTest::newRow("negative decimals means two") << QVariant(7) << -1 << "7.00";
        QTest::newRow("negative half away") << QVariant(-0.126) << 2 << "-0.13";
        QTest::newRow("half away from zero") << QVariant(0.125) << 2 << "0.13";
        // 2.675 is held in binary as slightly less than 2.675, so rounding the stored value would
        // give 2.67; the expected 2.68 rounds the decimal figure as written.
        QTest::newRow("binary half rounds up") << QVariant(2.675) << 2 << "2.68";
        QTest::newRow("one decimal") << QVariant(1.05) << 1 << "1.1";
        QTest::newRow("carry into integer") << QVariant(9.999) << 2 << "10.00";
        QTest::newRow("small number") << QVariant(0.004) << 2 << "0.00";
        // The minus sign must go when the rounded value is zero: "0.00", not "-0.00".
        QTest::newRow("negative to zero drops sign") << QVariant(-0.001) << 2 << "0.00";
        QTest::newRow("ten integer digits") << QVariant(12345678901.5) << 1 << "12345678901.5";
        QTest::newRow("text number") << QVariant(QStringLiteral(" 3.14159 ")) << 2 << "3.14";
        QTest::newRow("empty text unchanged") << QVariant(QString()) << 2 << "";
        QTest::newRow("word unchanged") << QVariant(QStringLiteral("abc")) << 2 << "abc";
        QTest::newRow("five decimals") << QVariant(0.123456) << 5 << "0.12346";
    }
    void formatDec()
    {
        QFETCH(QVariant, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(FormatDec(value, decimals), expected);
    }

    void fitFinYrDate()
    {
        MsgRecorder boxes;
        QCOMPARE(FitFinYrDate(G.dtFrDt, G.dtToDt, QDate(2024, 3, 31)), G.dtFrDt);
        QCOMPARE(boxes.last().text, QStringLiteral("Date is ealier than the selected financial year. 01-04-2024 will be assigned."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation message"));
        QCOMPARE(boxes.last().icon(), int(vbInformation));
        QCOMPARE(FitFinYrDate(G.dtFrDt, G.dtToDt, QDate(2025, 4, 1)), G.dtToDt);
        QCOMPARE(boxes.last().text, QStringLiteral("Date is after the selected financial year. 31-03-2025 will be assigned."));
        // Cleared so that the closing isEmpty speaks for the two in-range calls alone. Both end
        // days belong to the year and come back unchanged, with no box.
        boxes.clear();
        QCOMPARE(FitFinYrDate(G.dtFrDt, G.dtToDt, G.dtFrDt), G.dtFrDt);
        QCOMPARE(FitFinYrDate2(G.dtFrDt, G.dtToDt, G.dtToDt), G.dtToDt);
        QVERIFY(boxes.isEmpty());
    }

    void yearTests()
    {
        QVERIFY(IsInFinYr(G.dtToDt));
        QVERIFY(!IsInFinYr(G.dtFrDt.addDays(-1)));
        QVERIFY(!IsInFinYr(G.dtToDt.addDays(1)));
        QCOMPARE(FitFinYrEnd(QDate(2024, 1, 1)), G.dtToDt);  // before the year: the last day
        QCOMPARE(FitFinYrEnd(QDate(2024, 9, 9)), QDate(2024, 9, 9));
        MsgRecorder boxes;
        QVERIFY(ValidFinYrDate(G.dtFrDt));
        QVERIFY(boxes.isEmpty());
        QVERIFY(!ValidFinYrDate(QDate(2025, 4, 1)));
        QCOMPARE(boxes.last().text, QStringLiteral("Date is out of financial year"));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation Message"));
    }

    // The choice falls through in order: the last document's date if it lies in the year, then
    // today if that does, then the first day of a year still to come or the last day of one
    // already over. The years are built around the current date, so the test does not go stale.
    void defaultDocumentDate()
    {
        G.dtLastDocDt = QDate(2024, 6, 15);
        QCOMPARE(GetDefDocDate(), QDate(2024, 6, 15));
        G.dtLastDocDt = QDate(2023, 6, 15);  // outside the year: not set
        const QDate today = QDate::currentDate();
        G.dtFrDt = today.addDays(-10);
        G.dtToDt = today.addDays(10);
        QCOMPARE(GetDefDocDate(), today);
        G.dtFrDt = today.addDays(5);
        QCOMPARE(GetDefDocDate(), G.dtFrDt);
        G.dtFrDt = today.addDays(-30);
        G.dtToDt = today.addDays(-5);
        QCOMPARE(GetDefDocDate(), G.dtToDt);
    }

    void daysInMonth()
    {
        QCOMPARE(DaysInMonth(2, 1900), 28);
        QCOMPARE(DaysInMonth(2, 2000), 29);
        QCOMPARE(DaysInMonth(2, 2024), 29);
        QCOMPARE(DaysInMonth(4, 2003), 30);
        QCOMPARE(DaysInMonth(12, 2003), 31);
        QCOMPARE(DaysInMonth(13, 2003), 0);
        QCOMPARE(DaysInMonth(0, 2003), 0);
    }

    void textHelpers()
    {
        // Text longer than the width is cut whatever the alignment letter, so X passes here; on a
        // short text an unknown letter, such as C below, gives an empty text.
        QCOMPARE(PadText(QStringLiteral("abcdef"), 3, QStringLiteral("X")), QStringLiteral("abc"));
        QCOMPARE(PadText(QStringLiteral("ab"), 4, QStringLiteral("R")), QStringLiteral("  ab"));
        QCOMPARE(PadText(QStringLiteral("ab"), 4, QStringLiteral("l")), QStringLiteral("ab  "));
        QCOMPARE(PadText(QStringLiteral("ab"), 4, QStringLiteral("C")), QString());
        QCOMPARE(RepeatStr(QStringLiteral("-="), 3), QStringLiteral("-=-=-="));
        QCOMPARE(RepeatStr(QStringLiteral("-"), 0), QString());
        QCOMPARE(SpaceStr(2), QStringLiteral("  "));
        QCOMPARE(DigitsInWords(12.5), QStringLiteral("** One Two Point Five **"));
        QCOMPARE(DigitsInWords(0.5), QStringLiteral("** Point Five **"));
        QCOMPARE(DigitsInWords(-40), QStringLiteral("** Four Zero **"));
        QCOMPARE(SplitAmount(123.45), 0);
    }

    // The filter gets the text so far and a key code, and returns the code to let the key through
    // or 0 to swallow it. A point passes only while the text has none.
    void numKeyFilter()
    {
        QCOMPARE(NumKeyFilter(QStringLiteral("12"), '.'), int('.'));
        QCOMPARE(NumKeyFilter(QStringLiteral("1.2"), '.'), 0);
        QCOMPARE(NumKeyFilter(QStringLiteral("1.2"), 'a'), 0);
        QCOMPARE(NumKeyFilter(QStringLiteral("1.2"), '7'), int('7'));
        QCOMPARE(NumKeyFilter(QStringLiteral("1.2"), 8), 8);    // Backspace
        QCOMPARE(NumKeyFilter(QStringLiteral("1.2"), 13), 13);  // Enter
        QCOMPARE(NumKeyFilter(QStringLiteral("1.2"), '-'), 0);
    }

    // Mode 1 goes up to the next step, mode 2 to the nearest. With step 0.25, 0.6 is two steps and
    // 0.1 over: up gives 0.75, nearest gives 0.5 because 0.1 is under half a step. 0.625 is
    // exactly half a step over and goes up.
    void roundToStep_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("expected");
        QTest::newRow("zero stays zero") << 0.05 << 0.0 << 1 << 0.0;
        QTest::newRow("below a step, up") << 0.05 << 0.01 << 1 << 0.05;
        QTest::newRow("below half a step, nearest") << 0.05 << 0.01 << 2 << 0.0;
        QTest::newRow("on a step, up") << 0.25 << 0.5 << 1 << 0.5;
        QTest::newRow("past a step, up") << 0.25 << 0.6 << 1 << 0.75;
        QTest::newRow("past a step, nearest down") << 0.25 << 0.6 << 2 << 0.5;
        QTest::newRow("past a step, nearest up") << 0.25 << 0.625 << 2 << 0.75;
        QTest::newRow("unknown mode drops") << 0.25 << 0.6 << 7 << 0.0;
    }
    void roundToStep()
    {
        QFETCH(double, step);
        QFETCH(double, value);
        QFETCH(int, mode);
        QFETCH(double, expected);
        QCOMPARE(RoundToStep(step, value, mode), expected);
        int zero = 0;
        RoundToStep(step, value, zero);
        QCOMPARE(zero, 1);  // mode 0 becomes 1 in the caller's variable too
    }

    void roundAmount()
    {
        TestInstallation inst;
        setYear();
        MsgRecorder boxes;
        // The last argument is the rule itself, here 5 for a step of 0.50; -1 in the calls below
        // has the rule read from the company's NewRes1.
        QCOMPARE(RoundAmount(G.cnSys, G.intNewId, 10.30, 5), 10.50);  // a given rule rounds up
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '00052' where NewId = ?"), {G.intNewId});
        // The fourth character of NewRes1 is the step code and the fifth the mode, so 00052 means
        // nearest 0.50. 10.20 is less than 0.25 past 10.00 and goes down; 10.25 is half a step
        // past and goes up.
        QCOMPARE(RoundAmount(G.cnSys, G.intNewId, 10.20, -1), 10.00);
        QCOMPARE(RoundAmount(G.cnSys, G.intNewId, 10.25, -1), 10.50);
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '0006' where NewId = ?"), {G.intNewId});
        QCOMPARE(RoundAmount(G.cnSys, G.intNewId, 10.01, -1), 11.0);  // no mode: up
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '000' where NewId = ?"), {G.intNewId});
        QCOMPARE(RoundAmount(G.cnSys, G.intNewId, 10.33, -1), 10.33);  // no step code: unchanged
        QCOMPARE(RoundAmount(G.cnSys, 99, 10.33, -1), 10.33);           // no company: unchanged
        QVERIFY(boxes.isEmpty());
        // An unknown rule leaves the amount unchanged, as a missing one does, but says so in a
        // box.
        QCOMPARE(RoundAmount(G.cnSys, G.intNewId, 10.33, 9), 10.33);
        QCOMPARE(boxes.last().text, QStringLiteral("Rounding value is not given properly"));
        QCOMPARE(boxes.last().title, QString());
        QCOMPARE(boxes.last().style, int(vbOKOnly));
    }
};

QV_TEST_GUILESS_MAIN(TestLibDateNum)
#include "tst_LibDateNum.moc"
