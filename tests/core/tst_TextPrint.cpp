// Text columns and amounts in words: the worked figures, the rounding of
// paise, the cut of a column in the caller's variable, centring, the wide
// columns, placing a text on a drawing surface and the fills.
#include "core/mdlTextPrint.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

// Checks the text functions by comparing whole returned strings, so every doubled, leading or
// trailing blank counts unless a test strips it first. The amounts run from a data table, one row
// at a time; the other slots build their own input and share nothing. Where a function shortens or
// rewrites its argument, the test passes a named variable and checks it after the call as well.
class TestTextPrint : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with amountsInWords through the _data suffix, so both must be renamed
    // together. Column names and types have to match the QFETCH lines, and each row must stream
    // its values in column order.
    void amountsInWords_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("words");
        // The worked table, blanks as they stand.
        QTest::newRow("1500 Indian") << 1500.0 << 0 << "Rupees One Thousand  Five Hundred";
        QTest::newRow("1500 intl") << 1500.0 << 1 << " One Thousand  Five Hundred ";
        QTest::newRow("20 Indian") << 20.0 << 0 << "Rupees Twenty-";
        QTest::newRow("20 intl") << 20.0 << 1 << " Twenty-";
        QTest::newRow("0.05 Indian") << 0.05 << 0 << "Paise Five";
        QTest::newRow("0.05 intl") << 0.05 << 1 << " Five";
        QTest::newRow("110000 Indian") << 110000.0 << 0 << "Rupees One Lakh  Ten Thousand";
        QTest::newRow("110000 intl") << 110000.0 << 1 << " One Hundred  Ten Thousand ";
        // Mode 0 groups by two digits above the thousands: 1 | 23 | 45 | 678. Mode 1 below groups
        // by three: 12 | 345 | 678.
        QTest::newRow("12345678 Indian") << 12345678.0 << 0
                                         << "Rupees One Crore  Twenty- Three Lakh  Fourty- Five Thousand  Six Hundred  Seventy- Eight";
        QTest::newRow("12345678 intl") << 12345678.0 << 1
                                       << " Twelve Million  Three Hundred  Fourty- Five Thousand  Six Hundred  Seventy- Eight";
        QTest::newRow("-15.75 Indian") << -15.75 << 0 << "Negative Rupees Fifteen And Paise Seventy- Five";
        QTest::newRow("-15.75 intl") << -15.75 << 1 << "Negative  Fifteen and  Seventy- Five";
        // Zero groups add no words; tens and teens at the thousands place.
        QTest::newRow("1000") << 1000.0 << 0 << "Rupees One Thousand";
        QTest::newRow("100000") << 100000.0 << 0 << "Rupees One Lakh";
        QTest::newRow("10000") << 10000.0 << 0 << "Rupees Ten Thousand";
        QTest::newRow("15000") << 15000.0 << 0 << "Rupees Fifteen Thousand";
        QTest::newRow("20000") << 20000.0 << 0 << "Rupees Twenty- Thousand";
        QTest::newRow("1000000 intl") << 1000000.0 << 1 << " One Million ";
        QTest::newRow("0.5") << 0.5 << 0 << "Paise Fifty-";
        // Paise rounded first, halves to the even paisa, carried into rupees.
        QTest::newRow("10.995 carries") << 10.995 << 0 << "Rupees Eleven";
        // 1098.5 paise lies midway between 1098 and 1099, and the even one wins, hence 98. In the
        // row above, 1099.5 goes to 1100, which is eleven rupees with no paise left.
        QTest::newRow("10.985 to even") << 10.985 << 0 << "Rupees Ten And Paise Ninety- Eight";
        QTest::newRow("99.999") << 99.999 << 1 << " One Hundred ";
        // Below one paisa: no words after the currency word.
        QTest::newRow("0.004 Indian") << 0.004 << 0 << "Rupees ";
        QTest::newRow("0.004 intl") << 0.004 << 1 << "";
        // Only an exact zero gets these words. 0.004 also rounds to no paise, yet gives a
        // different text.
        QTest::newRow("zero") << 0.0 << 1 << "Zero Ruppes";
        // The error comes back as the returned text, and a negative amount puts no "Negative"
        // before it.
        QTest::newRow("bad mode") << 12.0 << 2 << "Conversion Value is incorrect";
        QTest::newRow("bad mode negative") << -12.0 << 3 << "Conversion Value is incorrect";
    }
    void amountsInWords()
    {
        QFETCH(double, amount);
        QFETCH(int, mode);
        QFETCH(QString, words);
        QCOMPARE(AmtInWords(amount, mode), words);
    }

    void numbersInWords()
    {
        QCOMPARE(NumInWords(0, 0), QStringLiteral("Zero"));
        // The fraction is read as two digits, so .5 is fifty and not five.
        QCOMPARE(NumInWords(12.5, 0), QStringLiteral("Twelve Point Fifty-"));
        QCOMPARE(NumInWords(0.25, 0), QStringLiteral("Point Twenty- Five"));
        QCOMPARE(NumInWords(7, 0), QStringLiteral("Seven"));
        QCOMPARE(NumInWords(-7, 1), QStringLiteral("Negative  Seven"));
        // Split as 12 | 34 | 56 | 78 | 90 | 123. simplified() trims the ends and reduces runs of
        // blanks to one, so this check leaves the exact spacing open.
        QCOMPARE(DigitsInWords(QStringLiteral("1234567890123")).simplified(),
                 QStringLiteral("Twelve Kharab Thirty- Four Arab Fifty- Six Crore Seventy- Eight Lakh Ninety- Thousand One Hundred "
                                "Twenty- Three"));
        QCOMPARE(DigitWord(5, 2), QStringLiteral("Fifty-"));
        // Place 3 gives the bare digit word; "Hundred" is not part of it.
        QCOMPARE(DigitWord(1, 3), QStringLiteral("One"));
        QCOMPARE(DigitWord(0, 1), QString());
        // 20 is no single digit, so the result is empty.
        QCOMPARE(DigitWord(20, 2), QString());
    }

    void columns()
    {
        MsgRecorder msgs;
        // A long text is cut, in the caller's variable too.
        QString t = QStringLiteral("ABCDEFG");
        QCOMPARE(AlignText(5, t, 1), QStringLiteral("ABCDE"));
        QCOMPARE(t, QStringLiteral("ABCDE"));
        QCOMPARE(AlignText(6, QStringLiteral("ab"), 0), QStringLiteral("ab    "));
        QCOMPARE(AlignText(6, QStringLiteral("ab"), 1), QStringLiteral("    ab"));
        // Centring: an odd remainder gives one character less.
        QCOMPARE(AlignText(10, QStringLiteral("abc"), 2), QStringLiteral("   abc   "));
        QCOMPARE(AlignText(9, QStringLiteral("abc"), 2), QStringLiteral("   abc   "));
        QString w = QStringLiteral("xyz");
        // Width 0 cuts the whole text away and empties the variable, without a message.
        QCOMPARE(AlignText(0, w, 0), QString());
        QVERIFY(w.isEmpty());
        // Must stay ahead of the wrong code below, whose count of 1 relies on nothing being
        // recorded so far.
        QVERIFY(msgs.isEmpty());
        // A wrong code: the message, the cut made, "".
        QString c = QStringLiteral("abcdef");
        QCOMPARE(AlignText(3, c, 5), QString());
        QCOMPARE(c, QStringLiteral("abc"));
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.last().text, QStringLiteral("Alignment value is wrong 0=Left , 1=Right , 2=Center"));
        QCOMPARE(msgs.last().title, QStringLiteral("Error"));
        QCOMPARE(msgs.last().icon(), int(ui::vbCritical));
    }

    void wideColumns()
    {
        QString odd = QStringLiteral("abc");
        // The result is twice the width: 4 gives 8 characters. The odd text first gains one blank,
        // which the caller's variable keeps, and four more follow.
        QCOMPARE(AlignTextWide(4, odd, 0), QStringLiteral("abc ") + QString(4, QLatin1Char(' ')));
        QCOMPARE(odd, QStringLiteral("abc "));
        QString r = QStringLiteral("abc");
        QCOMPARE(AlignTextWide(3, r, 1), QStringLiteral("   abc"));
        QString c = QStringLiteral("abcd");
        // Eight characters less four leaves four blanks, two on each side.
        QCOMPARE(AlignTextWide(4, c, 2), QStringLiteral("  abcd  "));
        // Never cut; no blanks when the text is wider.
        QString l = QStringLiteral("abcdefgh");
        QCOMPARE(AlignTextWide(2, l, 0), QStringLiteral("abcdefgh"));
    }

    void placingOnASurface()
    {
        TextSurface s;
        s.textWidth = [](const QString& t) { return 100.0 * t.size(); };   // 100 units a character
        QCOMPARE(PrintTextAt(s, 360, 1000, QStringLiteral("abc"), 1, 50), QStringLiteral("abc"));
        // Right aligned, the text starts at 360 + 1000 - 300 = 1060, so that it ends at the
        // column's right edge.
        QCOMPARE(s.currentX, 360 + 1000 - 300.0);
        QCOMPARE(s.currentY, 50.0);
        PrintTextAt(s, 360, 1000, QStringLiteral("abc"), 2, 60);
        // Centred, half of the free 700 units goes before the text.
        QCOMPARE(s.currentX, 360 + 350.0);
        // Wider than the column: the fitting beginning, placed left.
        QCOMPARE(PrintTextAt(s, 500, 450, QStringLiteral("abcdefgh"), 1, 70), QStringLiteral("abcd"));
        // Four characters take 400 of the 450 units and a fifth would need 500. Right alignment
        // would have started at 550, so 500 shows that code 1 is dropped once the text is cut.
        QCOMPARE(s.currentX, 500.0);
        QCOMPARE(PrintTextAt(s, 10, 0, QString(), 0, 20), QString());
        // An empty text in a column of no width still moves the position.
        QCOMPARE(s.currentX, 10.0);
        QCOMPARE(s.currentY, 20.0);
    }

    void fillsAndReturns()
    {
        QCOMPARE(AlignLeftFill(6, QStringLiteral("ab"), QStringLiteral(".")), QStringLiteral("ab...."));
        QCOMPARE(AlignRightFill(6, QStringLiteral("ab"), QStringLiteral("-")), QStringLiteral("----ab"));
        QCOMPARE(AlignLeftFill(2, QStringLiteral("abcdef"), QStringLiteral(".")), QStringLiteral("ab"));
        // The fill is repeated whole for each missing character, so a two-character fill makes the
        // result 6 long for a width of 4.
        QCOMPARE(AlignRightFill(4, QStringLiteral("ab"), QStringLiteral("xy")), QStringLiteral("xyxyab"));
        // A carriage return and the character after it become one blank, whatever that character
        // is: the X is lost just like the line feed.
        QString t = QStringLiteral("one\r\ntwo\rXthree");
        QCOMPARE(CrToSpace(t), QStringLiteral("one two three"));
        QCOMPARE(t, QStringLiteral("one two three"));
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
QV_TEST_MAIN(TestTextPrint)
#include "tst_TextPrint.moc"
