// The company's previous financial year: found by its last day, its file
// opened only inside the program folder.
#include "engine/PrevYear.h"
#include "admin/Installation.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace ui;

// Each test registers its own earlier years beside the working one, then asks for the year before
// a given first day. HasPrevYear only looks the year up, while OpenPrevYearConn also opens its
// file, so the two can differ when the file cannot be reached.
class TestPrevYear : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

    void addYear(int oldId, int newId, const QDate& from, const QDate& to, const QString& dbName)
    {
        G.cnSys->exec(QStringLiteral("insert into OldMst (OldId, NewId, OldFrDt, OldToDt, DbName) values (?,?,?,?,?)"),
                      {oldId, newId, from, to, dbName});
    }

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    // Leaves only the working year's row. Qt Test also calls init() before each data row, so the
    // year added for one row cannot be found by the next.
    void init() { G.cnSys->exec(QStringLiteral("delete from OldMst where OldId <> ?"), {G.intOldId}); }

    void findsTheYearEndingTheDayBefore_data()
    {
        QTest::addColumn<QDate>("frDt");
        QTest::addColumn<QDate>("lastDay");
        // Added to the working company's id, so 1 registers the year under a company that is not
        // asked for.
        QTest::addColumn<int>("company");  // 0 the working company, 1 another one
        QTest::addColumn<bool>("found");
        QTest::newRow("year ends the day before") << QDate(2024, 4, 1) << QDate(2024, 3, 31) << 0 << true;
        QTest::newRow("1 January: 31 December") << QDate(2024, 1, 1) << QDate(2023, 12, 31) << 0 << true;
        QTest::newRow("1 March of a leap year") << QDate(2024, 3, 1) << QDate(2024, 2, 29) << 0 << true;
        // The match is on the exact day before: a year ending on 30 March does not precede one
        // starting on 1 April.
        QTest::newRow("a gap of one day") << QDate(2024, 4, 1) << QDate(2024, 3, 30) << 0 << false;
        QTest::newRow("another company's year") << QDate(2024, 4, 1) << QDate(2024, 3, 31) << 1 << false;
    }
    void findsTheYearEndingTheDayBefore()
    {
        QFETCH(QDate, frDt);
        QFETCH(QDate, lastDay);
        QFETCH(int, company);
        QFETCH(bool, found);
        const int newId = G.intNewId + company;
        // A full year is built backwards from its last day: 31 March 2024 gives 1 April 2023. From
        // 29 February 2024 addYears yields 28 February 2023, so that year starts on 1 March.
        const int prev = admin::AddYear(inst->folder(), newId, lastDay.addYears(-1).addDays(1), lastDay,
                                         admin::YearCheck::DatesOnly);
        MsgRecorder boxes;
        QCOMPARE(HasPrevYear(frDt, G.intNewId, G.intOldId, G.cnSys), found);
        const db::ConnPtr cn = OpenPrevYearConn(frDt, G.intNewId, 0, G.cnSys);
        // Having no previous year is a normal answer: a null connection and no message.
        QCOMPARE(bool(cn), found);
        if (cn)
            QCOMPARE(db::schemaForFile(cn->path()), db::schemaForFile(QStringLiteral("Y%1.sdb").arg(prev)));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void fileNameIsTrimmedAndKeptInTheFolder()
    {
        const int prev = admin::AddYear(inst->folder(), G.intNewId, QDate(2023, 4, 1), QDate(2024, 3, 31), admin::YearCheck::DatesOnly);
        // Spaces around the stored name must not keep the file from being found.
        G.cnSys->exec(QStringLiteral("update OldMst set DbName = ? where OldId = ?"),
                      {QStringLiteral("  Y%1.sdb  ").arg(prev), prev});
        MsgRecorder boxes;
        db::ConnPtr cn = OpenPrevYearConn(QDate(2024, 4, 1), G.intNewId, 0, G.cnSys);
        QVERIFY(cn);
        QCOMPARE(db::schemaForFile(cn->path()), db::schemaForFile(QStringLiteral("Y%1.sdb").arg(prev)));
        // A fresh connection each call, the caller's to close.
        QVERIFY(OpenPrevYearConn(QDate(2024, 4, 1), G.intNewId, 0, G.cnSys) != cn);
        QVERIFY(boxes.isEmpty());

        // A name that leaves the program folder is never opened.
        const QString outside = QFileInfo(inst->folder()).dir().filePath(QStringLiteral("elsewhere.sdb"));
        // Two names lead outside the folder and the third stays inside but has no file. All three
        // must end the same way, with a null connection and one message.
        for (const QString& name : {QStringLiteral("../elsewhere.sdb"), outside, QStringLiteral("missing.sdb")}) {
            G.cnSys->exec(QStringLiteral("update OldMst set DbName = ? where OldId = ?"), {name, prev});
            // Cleared on each pass so that the count of 1 belongs to the current name.
            boxes.clear();
            QVERIFY2(!OpenPrevYearConn(QDate(2024, 4, 1), G.intNewId, 0, G.cnSys), qPrintable(name));
            QCOMPARE(boxes.count(), 1);
            QVERIFY2(boxes.last().text.startsWith(QStringLiteral("(Util-01/19 Last connection) ")),
                     qPrintable(boxes.last().text));
            QCOMPARE(boxes.last().title, QStringLiteral("Information message"));
            QCOMPARE(boxes.last().icon(), int(vbInformation));
            // The year still exists: only its file cannot be reached.
            QVERIFY(HasPrevYear(QDate(2024, 4, 1), G.intNewId, 0, G.cnSys));
        }
        // Opening a database can create a file that is missing, so these checks make sure that the
        // refused names left nothing on disk.
        QVERIFY(!QFile::exists(outside));
        QVERIFY(!QFile::exists(inst->folder() + QStringLiteral("/missing.sdb")));
    }

    // Both years end on 31 March 2024, so the last day alone does not decide. The year added first
    // is expected, which here is also the one that starts earlier.
    void twoYearsEndingTheSameDay()
    {
        const int first = admin::AddYear(inst->folder(), G.intNewId, QDate(2023, 4, 1), QDate(2024, 3, 31), admin::YearCheck::DatesOnly);
        admin::AddYear(inst->folder(), G.intNewId, QDate(2023, 10, 1), QDate(2024, 3, 31), admin::YearCheck::DatesOnly);
        const db::ConnPtr cn = OpenPrevYearConn(QDate(2024, 4, 1), G.intNewId, 0, G.cnSys);
        QVERIFY(cn);
        QCOMPARE(db::schemaForFile(cn->path()), db::schemaForFile(QStringLiteral("Y%1.sdb").arg(first)));
    }

    void queryFailureIsReported()
    {
        auto broken = db::Connection::openMemory();  // no OldMst table
        MsgRecorder boxes;
        // False is also the answer when there is no previous year; only the message tells a failed
        // query from that case.
        QVERIFY(!HasPrevYear(QDate(2024, 4, 1), G.intNewId, 0, broken));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("(Util-01/20 Check Last Year) ")), qPrintable(boxes.last().text));
        QCOMPARE(boxes.last().title, QStringLiteral("Information message"));
        QVERIFY(!OpenPrevYearConn(QDate(2024, 4, 1), G.intNewId, 0, broken));
        // The recorder was not cleared, so 2 means that the second call added exactly one message
        // of its own.
        QCOMPARE(boxes.count(), 2);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Util-01/19 Last connection) ")));
    }
};

QV_TEST_GUILESS_MAIN(TestPrevYear)
#include "tst_PrevYear.moc"
