#include "support/DispatchWorker.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchSave.h"
#include "documents/NoteSave.h"
#include "documents/SaveFate.h"
#include "records/NoteDoc.h"
#include "records/NoteKinds.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "support/ProcessEnd.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WorkerLines.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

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

// The words of a lost server session, a write's or a read's (a read of the
// next number, a save's checks before its write): never those of a wait
// that the user left.
bool lostWords(const QString& text)
{
    return db::isLostSessionMessage(text) && !db::isNoAnswerMessage(text);
}

}  // namespace

namespace {
// A pause of `ms` in which the program's events are handled, as they are
// while a user looks at a window.
void idleFor(int ms)
{
    QEventLoop idle;
    QTimer::singleShot(ms, &idle, &QEventLoop::quit);
    idle.exec();
}

// A pause between two tries, as a user's between two clicks: the program
// waits for him meanwhile, so the next try is an action of its own.
void pauseAsUser() { idleFor(20); }
}  // namespace

void OpenWorkerInstallation()
{
    const int busyMs = envInt("QV_WORKER_BUSY_MS", -1);
    ResetContext();
    G.strAppPath = qEnvironmentVariable("QV_WORKER_FOLDER");
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(envInt("QV_WORKER_COMPANY", 0)), qint16(envInt("QV_WORKER_YEAR", 0)), G.cnSys);
    if (busyMs >= 0)
        G.cnYear->setBusyTimeout(busyMs);
    if (qEnvironmentVariable("QV_WORKER_HOLD") == QLatin1String("1")) {
        SayLine("opened");
        while (ReadLine() != "go") {
            if (std::feof(stdin) || std::ferror(stdin))
                throw std::runtime_error("the worker's input ended before the line \"go\"");
        }
    }
}

int RunDispatchWorker()
{
    const int newId = envInt("QV_WORKER_COMPANY", 0);
    const int kind = envInt("QV_WORKER_KIND", 128);
    const int count = envInt("QV_WORKER_COUNT", 20);
    const QString prefix = qEnvironmentVariable("QV_WORKER_PREFIX", QStringLiteral("W/"));
    const QString stock = qEnvironmentVariable("QV_WORKER_STOCK", QStringLiteral("0"));
    OpenWorkerInstallation();

    // Every message is recorded; the busy one is expected, any other ends the run.
    QStringList messages;
    ui::setMsgBoxHandler([&messages](const ui::MsgRequest& r) {
        messages << r.text;
        return ui::defaultAnswer(r);
    });
    const qint64 party = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {newId})));
    QString prdId, unitId;
    {
        auto prd = G.cnMst->query(
            QStringLiteral("select PrdId, PrdUnit1Id from PrdMst where NewId = ? order by PrdId limit 1"), {newId});
        if (party <= 0 || !prd.next()) {
            say(QStringLiteral("message: the company has no party or no product"));
            return 1;
        }
        prdId = prd.str(QStringLiteral("PrdId"));
        unitId = prd.str(QStringLiteral("PrdUnit1Id"));
    }

    RegisterNoteWindows();
    const NoteKind* k = NoteKindOf(kind);
    std::unique_ptr<frmNote> w(CreateNoteWindow(QString::fromLatin1(k->className), kind));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->isLoaded())
        w->AssignId(qint16(kind));
    const GridColumns& c = ColumnsOf(k->family);
    int saved = 0, busy = 0;
    for (int i = 0; i < count; ++i) {
        w->blnNewDoc = true;
        w->TxtDocPrefix->setText(prefix);
        // A number read over a lost session is reported and left at 0: the
        // prefix is entered again, as a user would.
        // A server that restarts may keep refusing for a while on a loaded
        // machine: the worker goes on trying for two minutes.
        QDeadlineTimer lostFor(kProgramWaitMs);
        for (;;) {
            messages.clear();
            w->ValidatePrefix();
            if (messages.size() == 1 && lostWords(messages.first()) && !lostFor.hasExpired()) {
                say(QStringLiteral("lost"));
                pauseAsUser();
                continue;
            }
            if (!messages.isEmpty()) {
                say(QStringLiteral("while the number was proposed:"));
                for (const QString& m : messages)
                    say(QStringLiteral("message: ") + m);
                return 1;
            }
            break;
        }
        w->DTPDate->setValue(G.dtFrDt.addDays(stock == QLatin1String("1") ? 27 : i % 28));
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
        // A lost session met while the note was filled in (the party's
        // masters read as it is entered) is told in its box as well: the
        // save then opens a new session without a word.
        auto sayIfLost = [&] {
            if (std::any_of(messages.cbegin(), messages.cend(), lostWords))
                say(QStringLiteral("lost"));
        };
        sayIfLost();
        // A refused save keeps what was typed; Save is pressed again.
        lostFor.setRemainingTime(120000);
        for (int attempt = 0;; ++attempt) {
            messages.clear();
            if (DispatchSave::SaveDoc(*w)) {
                sayIfLost();   // met after the note was stored
                const qint64 spId = G.lngPrnTrnId;
                // The number as stored; a session lost right after the save is
                // opened again for the reading. That counts as a lost session
                // too: the loss may first be met here, and the other
                // connections then open again before their next statement.
                QVariant no;
                for (QDeadlineTimer readFor(kProgramWaitMs);;) {
                    try {
                        auto rs = G.cnYear->query(QStringLiteral("select DocNo from SP where SPId = ?"), {spId});
                        no = rs.next() ? rs.value(0) : QVariant();
                        break;
                    } catch (const db::DbError& e) {
                        if (!e.isConnectionLost() || readFor.hasExpired())
                            throw;
                        say(QStringLiteral("lost"));
                        pauseAsUser();
                    }
                }
                say(QStringLiteral("saved %1 %2").arg(DocNoText(no)).arg(spId));
                ++saved;
                break;
            }
            if (stock == QLatin1String("1") && messages.size() == 1 &&
                (messages.first().startsWith(QStringLiteral("Sorry, In ")) ||
                 messages.first().startsWith(QStringLiteral("The stock of ")))) {
                say(QStringLiteral("refused"));
                break;
            }
            if (messages.size() == 1 && messages.first().startsWith(kBusyText) && attempt < 500) {
                say(QStringLiteral("busy"));
                ++busy;
                pauseAsUser();
                continue;
            }
            // A lost server session is reported in one plain box; Save is pressed again.
            const bool lost = messages.size() == 1 && (messages.first() == save::LostSaveText() || lostWords(messages.first()));
            if (lost && !lostFor.hasExpired()) {
                say(QStringLiteral("lost"));
                pauseAsUser();
                continue;
            }
            for (const QString& m : messages)
                say(QStringLiteral("message: ") + QString(m).replace(QLatin1Char('\r'), QLatin1Char(' ')));
            if (!docwin::SaveFateAwaited(w.get()))
                return 1;
            // A commit whose answer never came: the window says whether the
            // note was kept once the server answers; the worker waits for it.
            messages.clear();
            QDeadlineTimer told(kProgramWaitMs);
            while (docwin::SaveFateAwaited(w.get()) && !told.hasExpired())
                idleFor(kPollMs);
            for (const QString& m : messages)
                say(QStringLiteral("message: ") + QString(m).replace(QLatin1Char('\r'), QLatin1Char(' ')));
            if (docwin::SaveFateAwaited(w.get()))
                return 1;
            break;
        }
    }
    say(QStringLiteral("worker done saved=%1 busy=%2").arg(saved).arg(busy));
    w.reset();
    ResetContext();
    return 0;
}

std::unique_ptr<QProcess> StartWorker(const TestInstallation& inst, const QString& slot,
                                      const QProcessEnvironment& extra, const QStringList& launcher)
{
    auto p = std::make_unique<ChildProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_WORKER_FOLDER"), inst.folder());
    env.insert(QStringLiteral("QV_WORKER_COMPANY"), QString::number(inst.demo().newId));
    env.insert(QStringLiteral("QV_WORKER_YEAR"), QString::number(inst.demo().oldId));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(extra);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    if (launcher.isEmpty())
        p->start(QCoreApplication::applicationFilePath(), {slot});
    else
        p->start(launcher.first(), launcher.mid(1) << QCoreApplication::applicationFilePath() << slot);
    return p;
}

std::unique_ptr<QProcess> StartDispatchWorker(const TestInstallation& inst, const DispatchWorkerJob& job, const QString& slot)
{
    // The numbering is under test, or the stock under the refusing control:
    // the company's settings say so, since the save holds a note to them.
    const QString stock = job.stockControl;
    if (StockControlMode() != stock)
        SetStockControl(stock);
    if (stock != QLatin1String("0") && (ProductionMode() == QLatin1String("2") || ProductionMode() == QLatin1String("3")))
        SetProductionSetting(QStringLiteral("12"));  // no automatic production
    QProcessEnvironment env;
    env.insert(QStringLiteral("QV_WORKER_KIND"), QString::number(job.kind));
    env.insert(QStringLiteral("QV_WORKER_COUNT"), QString::number(job.count));
    env.insert(QStringLiteral("QV_WORKER_PREFIX"), job.prefix);
    env.insert(QStringLiteral("QV_WORKER_BUSY_MS"), QString::number(job.busyMs));
    env.insert(QStringLiteral("QV_WORKER_STOCK"), job.stockControl);
    if (job.holdAfterOpening)
        env.insert(QStringLiteral("QV_WORKER_HOLD"), QStringLiteral("1"));
    env.insert(job.environment);
    return StartWorker(inst, slot, env, job.launcher);
}

DispatchWorkerOutput ReadDispatchWorkerOutput(const QByteArray& out)
{
    DispatchWorkerOutput r;
    for (const QByteArray& raw : out.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("saved "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            r.saved << qMakePair(parts.value(1), parts.value(2).toLongLong());
        } else if (line == QLatin1String("busy")) {
            ++r.busy;
        } else if (line == QLatin1String("lost")) {
            ++r.lost;
        } else if (line == QLatin1String("refused")) {
            ++r.refused;
        } else if (line.startsWith(QLatin1String("worker done"))) {
            r.done = true;
        } else if (line.startsWith(QLatin1String("message: "))) {
            r.messages << line.mid(9);
        }
    }
    return r;
}

QByteArray DescribeWorkerRun(QProcess& p, const QByteArray& out, const QByteArray& err)
{
    const DispatchWorkerOutput r = ReadDispatchWorkerOutput(out);
    // A process whose end has not been taken note of has no exit status or
    // code yet: it is told as running, never as a normal exit with code 0.
    QString end;
    if (p.state() != QProcess::NotRunning)
        end = QStringLiteral("still running");
    else if (p.error() == QProcess::FailedToStart)
        end = QStringLiteral("not started (%1)").arg(p.errorString());
    else
        end = QStringLiteral("exit %1 code %2")
                  .arg(p.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash"))
                  .arg(p.exitCode());
    QByteArray text = QStringLiteral("%1; saved %2 busy %3 lost %4 refused %5 done %6\n")
                          .arg(end)
                          .arg(r.saved.size())
                          .arg(r.busy)
                          .arg(r.lost)
                          .arg(r.refused)
                          .arg(r.done ? 1 : 0)
                          .toUtf8();
    for (const QString& m : r.messages)
        text += "message: " + m.left(160).toUtf8() + '\n';
    QList<QByteArray> other;
    for (const QByteArray& line : out.split('\n'))
        if (!line.startsWith("saved ") && !line.startsWith("message: ") && line != "busy" && line != "lost"
            && !line.startsWith("QWARN") && !line.startsWith('\t') && !line.trimmed().isEmpty())
            other << line;
    if (other.size() > 6)
        other = other.mid(other.size() - 6);
    for (const QByteArray& line : other)
        text += line.left(120) + '\n';
    text += "stderr: " + (err + p.readAllStandardError()).right(600);
    return text;
}
