// Several processes saving dispatch notes of one shared numbering series into
// one year file at once: no number is given twice, and a save that finds the
// file locked by another writer is reported as another user's work and saves
// when tried again.
//
// The saving is done by workers: this program started again
// (support/DispatchWorker.h).
#include "core/Context.h"
#include "core/LibFun01.h"
#include "support/DispatchWorker.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <memory>

class TestDispatchNumbering : public QObject {
    Q_OBJECT
private slots:
    // Not a test: the worker's entry (see support/DispatchWorker.h).
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
        std::exit(RunDispatchWorker());
    }

    // Two processes, each saving notes of its own kind of one shared series.
    // The test holds the year file's write lock while they start, so each of
    // them first finds the file busy; every save then succeeds and the
    // numbers of the series are all different.
    void twoProcessesShareOneSeries()
    {
        constexpr int kPerWorker = 25;
        TestInstallation inst;
        G.cnSet->exec(QStringLiteral("insert into GDNSr (GDNSrId, NewId, GDNDocId) values (91, ?, 158), (92, ?, 159)"),
                      {G.intNewId, G.intNewId});
        std::unique_ptr<QProcess> a, b;
        {
            db::Transaction hold(G.cnYear);
            a = StartDispatchWorker(inst, {158, kPerWorker, QStringLiteral("W/"), 200});
            b = StartDispatchWorker(inst, {159, kPerWorker, QStringLiteral("W/"), 200});
            QVERIFY(a->waitForStarted(kProgramWaitMs) && b->waitForStarted(kProgramWaitMs));
            // Both workers see the lock before it is let go.
            QByteArray outA, outB;
            QElapsedTimer t;
            t.start();
            while ((!outA.contains("busy") || !outB.contains("busy")) && t.elapsed() < kProgramWaitMs) {
                a->waitForReadyRead(kPollMs);
                b->waitForReadyRead(kPollMs);
                outA += a->readAllStandardOutput();
                outB += b->readAllStandardOutput();
                QVERIFY2(a->state() == QProcess::Running && b->state() == QProcess::Running,
                         (outA + outB + a->readAllStandardError() + b->readAllStandardError()).constData());
            }
            QVERIFY2(outA.contains("busy") && outB.contains("busy"), (outA + "\n" + outB).constData());
            hold.rollback();
            QVERIFY(a->waitForFinished(kProgramWaitMs) && b->waitForFinished(kProgramWaitMs));
            outA += a->readAllStandardOutput();
            outB += b->readAllStandardOutput();
            QVERIFY2(a->exitCode() == 0 && b->exitCode() == 0,
                     (outA + "\n" + outB + "\n" + a->readAllStandardError() + b->readAllStandardError()).constData());
            QVERIFY2(outA.contains(QByteArray("worker done saved=") + QByteArray::number(kPerWorker)), outA.constData());
            QVERIFY2(outB.contains(QByteArray("worker done saved=") + QByteArray::number(kPerWorker)), outB.constData());
            // What each worker says it saved is what the file holds.
            QSet<QString> numbers;
            for (const QByteArray& out : {outA, outB})
                for (const QByteArray& line : out.split('\n'))
                    if (line.startsWith("saved "))
                        numbers.insert(QString::fromLatin1(line.split(' ').at(1)));
            QCOMPARE(numbers.size(), 2 * kPerWorker);
        }
        const auto one = [](const QString& sql) { return Val(GetFldVal(G.cnYear, sql)); };
        QCOMPARE(one(QStringLiteral("select count(*) from SP where DocId in (158, 159)")), 2.0 * kPerWorker);
        QCOMPARE(one(QStringLiteral("select count(*) from (select DocPref, DocNo from SP where DocId in (158, 159) "
                                    "group by DocPref, DocNo) n")),
                 2.0 * kPerWorker);
        QCOMPARE(one(QStringLiteral("select count(distinct DocId) from SP where DocId in (158, 159)")), 2.0);
        // Every note has its lines, its posting and its register row.
        QCOMPARE(one(QStringLiteral("select count(*) from SPDet d join SP h on h.SPId = d.SPId where h.DocId in (158, 159)")),
                 2.0 * kPerWorker);
        QCOMPARE(one(QStringLiteral("select count(*) from MdlsDefM m join SP h on h.SPId = m.MdlFrTrnId "
                                    "where m.MdlId = 19 and h.DocId in (158, 159)")),
                 2.0 * kPerWorker);
    }
};

QV_TEST_MAIN(TestDispatchNumbering)
#include "tst_DispatchNumbering.moc"
