// The working context: start values, company files, header texts and the
// company choice's connections.
#include "admin/Installation.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QTest>

// Checks the global working context G: the paths InitGlobals builds, the connections and header
// texts that a company choice fills in, and the status flags with their label colour. The path
// test sets G up by hand on a made-up folder and compares text only. The company tests build a
// TestInstallation, which leaves G on the demo company with its files open, then change rows
// through G.cnSys and load again to see what G takes over and what it keeps.
class TestContext : public QObject {
    Q_OBJECT
private slots:
    void initGlobalsAndResolvedPaths()
    {
        ResetContext();
        // The folder has to be set before InitGlobals, which puts it in front of the database
        // names.
        G.strAppPath = QStringLiteral("/opt/qv");
        InitGlobals();
        QCOMPARE(G.strSysDb, QStringLiteral("/opt/qv/QVSYSDB.MDB"));
        QCOMPARE(G.strDatSetDb, QStringLiteral("/opt/qv/QVDATSet1.mdb"));
        QCOMPARE(G.strWorkDb, QStringLiteral("/opt/qv/DataWork.mdb"));
        QCOMPARE(G.strSettingsDb, QStringLiteral("/opt/qv/Settings.mdb"));
        QCOMPARE(G.strEngnDat, QStringLiteral("FY042003.MDB"));
        QCOMPARE(G.strSttsId, QStringLiteral("1"));
        QCOMPARE(G.intNewId, qint16(0));
        QCOMPARE(G.intUserId, qint16(0));
        QVERIFY(!G.cnMst);

        QCOMPARE(CompanyFilePath(QLatin1Char('M'), 7), QStringLiteral("/opt/qv/M7.sdb"));
        QCOMPARE(CompanyFilePath(QLatin1Char('F'), 12), QStringLiteral("/opt/qv/F12.sdb"));

        // Names from the database stay inside the program folder.
        QCOMPARE(ResolveInAppPath(QStringLiteral("Y1.sdb")), QStringLiteral("/opt/qv/Y1.sdb"));
        // A backslash counts as a folder separator too, so a name stored in Windows style leads to
        // the same file.
        QCOMPARE(ResolveInAppPath(QStringLiteral("Data\\Y1.sdb")), QStringLiteral("/opt/qv/Data/Y1.sdb"));
        // An empty result means refused. "Data/../../x" starts inside the folder but would end at
        // /opt/x, so looking at the start of a name is not enough.
        const char* refused[] = {"", "/etc/passwd", "../Y1.sdb", "Data/../../x", "C:\\Y1.MDB", "..\\..\\x"};
        for (const char* r : refused)
            QVERIFY2(ResolveInAppPath(QString::fromLatin1(r)).isEmpty(), r);
        // A reset clears the derived paths but keeps the program folder, the one value InitGlobals
        // needs to build them again.
        ResetContext();
        QCOMPARE(G.strAppPath, QStringLiteral("/opt/qv"));
        QVERIFY(G.strSysDb.isEmpty());
    }

    void companyChoiceOpensEveryFile()
    {
        TestInstallation inst;
        QCOMPARE(int(G.intNewId), inst.demo().newId);
        QCOMPARE(G.dtFrDt, QDate(2024, 4, 1));
        QCOMPARE(G.dtToDt, QDate(2025, 3, 31));
        QCOMPARE(G.strMstDb, QDir(inst.folder()).filePath(QStringLiteral("M1.sdb")));
        QCOMPARE(G.strYearDb, QDir(inst.folder()).filePath(QStringLiteral("Y1.sdb")));
        // Both names hold one connection object, so work done through either belongs to the same
        // transaction.
        QVERIFY(G.cnYear && G.cnYear2 == G.cnYear);
        QVERIFY(G.cnWork && G.cnWork2 == G.cnWork);
        QVERIFY(G.cnMst2 == G.cnMst);
        QVERIFY(G.cnSys == G.cnSys2);
        QCOMPARE(G.strCompName, QStringLiteral("Quorvel Demo Engineering Works"));
        QCOMPARE(G.strCompCity, QStringLiteral("Pune"));
        QVERIFY(G.strCompCountry.isEmpty());

        // A second choice replaces the connections of the first.
        std::weak_ptr<db::Connection> firstYear = G.cnYear;
        const int second = admin::AddCompany(inst.folder(), admin::CompanyInfo{QStringLiteral("Second Co")});
        const int year = admin::AddYear(inst.folder(), second, QDate(2024, 4, 1), QDate(2025, 3, 31));
        OpenCompanyConnections(qint16(second), qint16(year), G.cnSys);
        // The weak pointer does not keep the connection alive. It expires only once G.cnYear and
        // G.cnYear2 have both let go of the first company's year file.
        QVERIFY(firstYear.expired());
        QCOMPARE(G.strCompName, QStringLiteral("Second Co"));
        QVERIFY(G.cnYear2 == G.cnYear);
    }

    void nullHeaderColumnsAreEmptyText()
    {
        TestInstallation inst;
        G.cnSys->exec(QStringLiteral("update NewMst set NewAdd2 = null, NewState = null, NewPhone = null, CSTNo = null where NewId = ?"),
                      {G.intNewId});
        // The update changes only the table; G shows the nulls after this load.
        LoadCompanyGlobals(G.intNewId, G.cnSys);
        QCOMPARE(G.strCompAdd2, QString());
        QCOMPARE(G.strCompState, QString());
        QCOMPARE(G.strCSTNo, QString());
        MsgRecorder boxes;
        // No company has the id 99: the user gets a message and the header texts loaded before
        // stay.
        LoadCompanyGlobals(99, G.cnSys);
        QCOMPARE(boxes.last().text, QStringLiteral("Not found any company defined till now, Please create the firm and then proceed."));
        QCOMPARE(boxes.last().title, QStringLiteral("First message"));
        QCOMPARE(G.strCompName, QStringLiteral("Quorvel Demo Engineering Works"));  // kept
    }

    void statusFlagsFlipAndColour()
    {
        QWidget w;
        auto* lbl = new QLabel(&w);
        lbl->setObjectName(QStringLiteral("lblStts"));
        // Only the parent widget is passed, and the label is found by its object name. The first
        // call gives flag 1 and green, the second flag 2 and red.
        ToggleStatusFlag(&w, 5);
        QCOMPARE(StatusFlag(5), 1);
        QCOMPARE(lbl->palette().color(QPalette::Window), QColor(0, 255, 0));
        ToggleStatusFlag(&w, 5);
        QCOMPARE(StatusFlag(5), 2);
        QCOMPARE(lbl->palette().color(QPalette::Window), QColor(255, 0, 0));
        ToggleStatusFlag(&w, 3);  // not a status code
        QCOMPARE(StatusFlag(3), 0);
        QCOMPARE(StatusFlag(1), 0);  // each code keeps its own flag
    }

    void yearFileOutsideTheFolderIsRefused()
    {
        TestInstallation inst;
        G.cnSys->exec(QStringLiteral("update OldMst set DbName = '../elsewhere.sdb' where OldId = ?"), {G.intOldId});
        // This copy is what G.cnYear is compared with after the throw.
        auto year = G.cnYear;
        QVERIFY_THROWS_EXCEPTION(db::DbError, OpenCompanyConnections(G.intNewId, G.intOldId, G.cnSys));
        QVERIFY(G.cnYear == year);  // the previous company stays in place
    }
};

QV_TEST_MAIN(TestContext)
#include "tst_Context.moc"
