// Fixtures shared by the test programs: a message box recorder and a
// throw-away installation opened through the working context.
#pragma once

#include "admin/Demo.h"
#include "core/Context.h"
#include "platform/db/Server.h"
#include "platform/ui/MsgBox.h"
#include "support/FocusKeys.h"
#include "support/TestOutputs.h"

#include <QList>
#include <functional>
#include <QQueue>
#include <QTemporaryDir>

// Records every message box; answers questions from a queue. A question with
// no queued answer fails the running test and gets the box's default answer.
class MsgRecorder {
public:
    MsgRecorder();
    ~MsgRecorder();
    MsgRecorder(const MsgRecorder&) = delete;
    MsgRecorder& operator=(const MsgRecorder&) = delete;

    void answer(int reply) { m_answers.enqueue(reply); }
    // A test whose own transaction plays another workstation's lock: a box
    // while it is open is then expected, not a fault.
    void allowBoxesWhileOtherTransactionOpen() { m_transactionOfAnotherWorkstation = true; }
    const QList<ui::MsgRequest>& messages() const { return m_messages; }
    int count() const { return int(m_messages.size()); }
    const ui::MsgRequest& last() const { return m_messages.last(); }
    bool isEmpty() const { return m_messages.isEmpty(); }
    void clear() { m_messages.clear(); }
    // All texts, one a line, for failure output.
    QString dump() const;

private:
    QList<ui::MsgRequest> m_messages;
    QQueue<int> m_answers;
    ui::MsgBoxHandler m_previous;
    bool m_transactionOfAnotherWorkstation = false;
};

// The back end the tests run on. Without QV_TEST_SERVER they use local files;
// with it ("host=SOCKETDIR port=N user=NAME", set by scripts/test-server.sh)
// a scratch folder is a server installation with a database of its own.
bool TestOnServer();
db::ServerAddress TestServerAddress(const QString& database = QStringLiteral("postgres"));
// The same server over TCP on the loopback (QV_TEST_SERVER_TCP, set by
// scripts/test-server.sh); its password file (QV_TEST_SERVER_PASSFILE) is
// handed to libpq (PGPASSFILE) on the way. An empty host when the server
// takes no TCP connections.
db::ServerAddress TestServerTcpAddress(const QString& database = QStringLiteral("postgres"));

// A temporary installation folder: database files opened by path in it are
// files, or schemas of a fresh server database that is dropped with the folder
// (on the test server, when there is one; `onServer` false keeps it on files).
class ScratchFolder {
public:
    explicit ScratchFolder(bool onServer = TestOnServer());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_database;   // the server database, when on a server
};

// A demo installation in a scratch folder, opened into the working context
// as the company choice does (company and year chosen, nobody logged in).
// On the test server the demo of each size and year is made once for the
// whole run (the first program that asks makes it, the others wait for it)
// and each installation is a copy of its database and folder.
class TestInstallation {
public:
    // scale: number of stock documents of the demo year (0 for masters only).
    explicit TestInstallation(int scale = 0, const QDate& yearStart = QDate(2024, 4, 1));
    ~TestInstallation();

    QString folder() const { return m_dir.path(); }
    const admin::DemoResult& demo() const { return m_demo; }
    // Re-opens the company and year into the context (after a reset).
    void open();

    static constexpr const char* kPassword = "test-supervisor";

private:
    ScratchFolder m_dir;   // on the test server when QV_TEST_SERVER is set
    admin::DemoResult m_demo;
};

// The rows of a statement as one text: values joined by `columnSep`, rows by
// `rowSep`; a null is empty, a whole number held as a real reads "7.0" as a
// file gives it, so one expectation serves both back ends.
QString RowsText(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {},
                 const QString& columnSep = QStringLiteral(":"), const QString& rowSep = QStringLiteral(" "));

// The source folder's report templates.
QString SourceTemplateDir();

// The company settings that a sales or process dispatch's save is held to
// (a note window reads them when it loads, or through LoadSettings): the
// stock control, the eighth character of NewRes1 ("0" none, "1" refuse, "2"
// ask), and the production setting SysSet.Set1 ("12" makes no automatic
// documents, "32" the issue and receipt).
void SetStockControl(const QString& control);
void SetProductionSetting(const QString& set1);


// A trigger that refuses a write, made in the dialect of the connection's back
// end and dropped again with the object: the write (`event` "insert",
// "update" or "delete") on `table` fails with `message` as a Constraint
// error, or only when `condition` (an SQL condition over new./old.) holds.
class FaultTrigger {
public:
    FaultTrigger(db::ConnPtr cn, const QString& name, const QString& table, const QString& event,
                 const QString& message, const QString& condition = QString());
    ~FaultTrigger();
    FaultTrigger(const FaultTrigger&) = delete;
    FaultTrigger& operator=(const FaultTrigger&) = delete;

private:
    db::ConnPtr m_cn;
    QString m_name;
    QString m_table;
};

// A check that the database makes only at the commit of a transaction that
// inserted into `table`, made in the dialect of the connection's back end and
// dropped again with the object: every statement of the write goes through
// and its COMMIT is refused. On a server, a deferred constraint trigger that
// raises `message`; on files, a deferred foreign key that the insert breaks
// (the connection enforcing foreign keys meanwhile), which SQLite words itself.
// words(): the database's own words of the refusal.
class CommitRefusal {
public:
    CommitRefusal(db::ConnPtr cn, const QString& name, const QString& table, const QString& message);
    ~CommitRefusal();
    CommitRefusal(const CommitRefusal&) = delete;
    CommitRefusal& operator=(const CommitRefusal&) = delete;

    QString words() const;

private:
    db::ConnPtr m_cn;
    QString m_name;
    QString m_table;
    QString m_message;
};

// The first row of a statement with its fields read by name without regard to
// case (a server gives column names in lower case); empty when there is none.
struct FirstRow {
    db::Table rows;
    bool isEmpty() const { return rows.isEmpty(); }
    QVariant value(const QString& name) const
    {
        return rows.isEmpty() || rows.indexOf(name) < 0 ? QVariant() : rows.value(0, name);
    }
};
inline FirstRow ReadFirstRow(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {})
{
    return {cn->fetchAll(sql, params)};
}

// Runs `save` while another session of this process holds the year's write
// lock (with `exclusive`, the notes' table SP too, in ACCESS EXCLUSIVE: a
// server's lock), the year's busy timeout cut to 200 ms meanwhile: a save
// that meets a busy workstation. What `rec` took before is cleared.
void SaveWhileYearHeld(MsgRecorder& rec, const std::function<void()>& save, bool exclusive = false);
// The id that the busy words `busy` of such a save name (what follows
// them: they end "Id:"); empty, the box said, when it gave other words or
// more than one box.
QString IdNamedByBusySave(MsgRecorder& rec, const QString& busy, const std::function<void()>& save);
