// Figures and their exact sums: a figure is a number read on its 15
// significant digits and at most 9 decimals, as the screen reads it, and a
// sum of figures is their exact decimal sum however large or many they are.
#include "platform/db/FigureSum.h"
#include "platform/ui/Figures.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

using namespace db;

class TestFigureSum : public QObject {
    Q_OBJECT
private slots:
    void figures_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("figure");
        QTest::newRow("three decimals") << 2.555 << QStringLiteral("2.555000000");
        QTest::newRow("a billion and decimals") << 1000000000.555 << QStringLiteral("1000000000.555000000");
        QTest::newRow("a hundred million and decimals") << 100000000.555 << QStringLiteral("100000000.555000000");
        QTest::newRow("fifteen threes") << 0.333333333333333 << QStringLiteral("0.333333333");
        QTest::newRow("nine decimals") << 1.123456789 << QStringLiteral("1.123456789");
        QTest::newRow("half a billionth up") << 0.0000000015 << QStringLiteral("0.000000002");
        QTest::newRow("negative half away") << -0.0000000025 << QStringLiteral("-0.000000003");
        QTest::newRow("noise of a difference") << (100 - 97.445) << QStringLiteral("2.555000000");
        QTest::newRow("below a billionth") << 4e-10 << QStringLiteral("0.000000000");
        QTest::newRow("sixteen digits read on fifteen") << 1234567890123456.0 << QStringLiteral("1234567890123460.000000000");
        QTest::newRow("twelve digits") << 999999999999.0 << QStringLiteral("999999999999.000000000");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.000000000");
    }
    void figures()
    {
        QFETCH(double, value);
        QFETCH(QString, figure);
        FigureSum s;
        s.add(value);
        QCOMPARE(s.text(), figure);
        QCOMPARE(s.value(), figure.toDouble());
        QCOMPARE(FigureOf(value), figure.toDouble());
    }

    // The figure agrees with the screen's reading of the same number
    // (ui::RoundedDigits) on values of every size and many decimals.
    void figuresAreTheScreensReading()
    {
        QRandomGenerator rng(20261215);
        for (int i = 0; i < 200000; ++i) {
            const int scale = int(rng.bounded(24)) - 10;
            const double v = (rng.generateDouble() - 0.3) * std::pow(10.0, scale);
            FigureSum s;
            s.add(v);
            const QString screen = ui::RoundedDigits(v, 9);
            const QString expected = v < 0 && screen.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? QLatin1Char('-') + screen : screen;
            if (s.text() != expected)
                QFAIL(qPrintable(QStringLiteral("%1: %2 against %3").arg(v, 0, 'g', 17).arg(s.text(), expected)));
        }
    }

    // A balance made of large or many postings is their exact decimal sum.
    void sumsAreExact()
    {
        FigureSum big;
        big.add(1000000000.555);
        big.add(-999999998);
        QCOMPARE(big.text(3), QStringLiteral("2.555"));
        QCOMPARE(big.value(), 2.555);

        // 200,000 receipts of up to 1,000.000 and issues of all but 2.555,
        // against the same sum in whole thousandths.
        QRandomGenerator rng(7);
        FigureSum many;
        qint64 milli = 0;
        for (int i = 0; i < 100000; ++i) {
            const qint64 q = qint64(rng.bounded(1000000)) + 1;
            many.add(double(q) / 1000);
            milli += q;
        }
        many.add(-double(milli - 2555) / 1000);
        QCOMPARE(many.text(), QStringLiteral("2.555000000"));
        QCOMPARE(many.value(), 2.555);

        // Three automatic issues of a third each add to what three lines print.
        FigureSum thirds;
        for (int i = 0; i < 3; ++i)
            thirds.add(1.0 / 3);
        QCOMPARE(thirds.text(), QStringLiteral("0.999999999"));

        // A sum of more digits than a double carries keeps them all.
        FigureSum wide;
        wide.add(999999.123456789);
        wide.add(999999.123456789);
        wide.add(-1999998);
        QCOMPARE(wide.text(), QStringLiteral("0.246913578"));
        FigureSum sub;
        sub.add(5.5);
        sub.subtract(2.945);
        FigureSum both;
        both.add(sub);
        both.add(wide);
        QCOMPARE(both.text(), QStringLiteral("2.801913578"));
        QCOMPARE(both.text(2), QStringLiteral("2.80"));
        QVERIFY(FigureSum().isZero());
    }

    // A value that is not a number keeps the double's meaning.
    void oddValues()
    {
        FigureSum s;
        s.add(1.5);
        s.add(std::numeric_limits<double>::infinity());
        QVERIFY(!s.finite());
        QVERIFY(std::isinf(s.value()));
        __int128 n = 1;
        QVERIFY(!FigureNanos(std::nan(""), &n));
        QCOMPARE(int(n), 0);
        QVERIFY(!FigureNanos(1e30, &n));
    }
};

QV_TEST_GUILESS_MAIN(TestFigureSum)
#include "tst_FigureSum.moc"
