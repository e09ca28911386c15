// Several processes saving dispatch notes of one shared numbering series into
// one year file at once: no number is given twice, and a save that finds the
// file locked by another writer is reported as another user's work and saves
// when tried again.
//
// The program is also the worker that does the saving. Run as
//
//   QV_WORKER_FOLDER=<installation folder> QV_WORKER_COMPANY=<NewId>
//   QV_WORKER_YEAR=<OldId> [QV_WORKER_KIND=128] [QV_WORKER_COUNT=20]
//   [QV_WORKER_PREFIX=W/] [QV_WORKER_BUSY_MS=<busy timeout>]
//   tst_DispatchNumbering worker
//
// it opens the installation (files or server, as the folder's settings say),
// and saves COUNT notes of the kind through the dispatch window's own save,
// one line each, taking the number that the window proposes. It prints
// "saved <DocNo> <SPId>" for every saved note, "busy" for every save refused
// as another user's, and at the end "worker done saved=<n> busy=<m>"; it exits
// with 0, or 1 after any other message (printed as "message: ...").
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace notes;

namespace {

const QString kBusyText = QStringLiteral("Someone else on network is working on same bill");

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The worker: saves the notes and reports each outcome on stdout.
int runWorker()
{
    const QString folder = qEnvironmentVariable("QV_WORKER_FOLDER");
    const int newId = envInt("QV_WORKER_COMPANY", 0), oldId = envInt("QV_WORKER_YEAR", 0);
    const int kind = envInt("QV_WORKER_KIND", 128);
    const int count = envInt("QV_WORKER_COUNT", 20);
    const int busyMs = envInt("QV_WORKER_BUSY_MS", -1);
    const QString prefix = qEnvironmentVariable("QV_WORKER_PREFIX", QStringLiteral("W/"));
    ResetContext();
    G.strAppPath = folder;
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(newId), qint16(oldId), G.cnSys);
    if (busyMs >= 0)
        G.cnYear->setBusyTimeout(busyMs);

    // Every message is recorded; the busy one is expected, any other ends the run.
    QStringList messages;
    ui::setMsgBoxHandler([&messages](const ui::MsgRequest& r) {
        messages << r.text;
        return ui::defaultAnswer(r);
    });
    const qint64 party = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {newId})));
    auto prd = G.cnMst->query(QStringLiteral("select PrdId, PrdUnit1Id from PrdMst where NewId = ? order by PrdId limit 1"), {newId});
    if (party <= 0 || !prd.next()) {
        say(QStringLiteral("message: the company has no party or no product"));
        return 1;
    }
    const QString prdId = prd.str(QStringLiteral("PrdId")), unitId = prd.str(QStringLiteral("PrdUnit1Id"));
    prd = db::Recordset();

    RegisterNoteWindows();
    const NoteKind* k = NoteKindOf(kind);
    std::unique_ptr<frmNote> w(CreateNoteWindow(QString::fromLatin1(k->className), kind));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->isLoaded())
        w->AssignId(qint16(kind));
    // The numbering is under test, not the stock.
    w->strStkCtrl = QStringLiteral("0");
    const GridColumns& c = ColumnsOf(k->family);
    int saved = 0, busy = 0;
    for (int i = 0; i < count; ++i) {
        w->blnNewDoc = true;
        w->TxtDocPrefix->setText(prefix);
        w->ValidatePrefix();
        w->DTPDate->setValue(G.dtFrDt.addDays(i % 28));
        ui::setTag(w->TxtParty, QString::number(party));
        if (w->txtDept)
            ui::setTag(w->txtDept, QString::number(party));
        w->Fg->setRows(3);
        w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
        w->Fg->setTextMatrix(1, c.prdId, prdId);
        w->Fg->setTextMatrix(1, c.unitId, unitId);
        w->Fg->setTextMatrix(1, c.qty, QStringLiteral("1"));
        if (c.rate >= 0) {
            w->Fg->setTextMatrix(1, c.rate, QStringLiteral("10.00"));
            w->Fg->setTextMatrix(1, c.amount, QStringLiteral("10.00"));
        }
        w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        // A refused save keeps what was typed; Save is pressed again.
        for (int attempt = 0;; ++attempt) {
            messages.clear();
            if (DispatchSave::SaveDoc(*w)) {
                const qint64 spId = G.lngPrnTrnId;
                say(QStringLiteral("saved %1 %2")
                        .arg(DocNoText(GetFldVal(G.cnYear, QStringLiteral("select DocNo from SP where SPId = ?"), {spId})))
                        .arg(spId));
                ++saved;
                break;
            }
            if (messages.size() == 1 && messages.first().startsWith(kBusyText) && attempt < 500) {
                say(QStringLiteral("busy"));
                ++busy;
                QThread::msleep(20);
                continue;
            }
            for (const QString& m : messages)
                say(QStringLiteral("message: ") + QString(m).replace(QLatin1Char('\r'), QLatin1Char(' ')));
            return 1;
        }
    }
    say(QStringLiteral("worker done saved=%1 busy=%2").arg(saved).arg(busy));
    w.reset();
    ResetContext();
    return 0;
}

// Starts a worker on the installation.
std::unique_ptr<QProcess> startWorker(const TestInstallation& inst, int kind, int count, int busyMs)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_WORKER_FOLDER"), inst.folder());
    env.insert(QStringLiteral("QV_WORKER_COMPANY"), QString::number(inst.demo().newId));
    env.insert(QStringLiteral("QV_WORKER_YEAR"), QString::number(inst.demo().oldId));
    env.insert(QStringLiteral("QV_WORKER_KIND"), QString::number(kind));
    env.insert(QStringLiteral("QV_WORKER_COUNT"), QString::number(count));
    env.insert(QStringLiteral("QV_WORKER_BUSY_MS"), QString::number(busyMs));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("worker")});
    return p;
}

}  // namespace

class TestDispatchNumbering : public QObject {
    Q_OBJECT
private slots:
    // Not a test: the worker's entry (see the head of this file).
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
        std::exit(runWorker());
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
            a = startWorker(inst, 158, kPerWorker, 200);
            b = startWorker(inst, 159, kPerWorker, 200);
            QVERIFY(a->waitForStarted() && b->waitForStarted());
            // Both workers see the lock before it is let go.
            QByteArray outA, outB;
            QElapsedTimer t;
            t.start();
            while ((!outA.contains("busy") || !outB.contains("busy")) && t.elapsed() < 60000) {
                a->waitForReadyRead(100);
                b->waitForReadyRead(100);
                outA += a->readAllStandardOutput();
                outB += b->readAllStandardOutput();
                QVERIFY2(a->state() == QProcess::Running && b->state() == QProcess::Running,
                         (outA + outB + a->readAllStandardError() + b->readAllStandardError()).constData());
            }
            QVERIFY2(outA.contains("busy") && outB.contains("busy"), (outA + "\n" + outB).constData());
            hold.rollback();
            QVERIFY(a->waitForFinished(120000) && b->waitForFinished(120000));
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

QTEST_MAIN(TestDispatchNumbering)
#include "tst_DispatchNumbering.moc"
