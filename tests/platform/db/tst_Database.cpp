// The database layer: fields by name, bound values, transactions, error
// kinds, waits for a busy file, and three writer processes taking keys in
// one file. Runs on the back
// end that the test support selects (files, or a server with QV_TEST_SERVER).
#include "core/LibFun01.h"
#include "platform/db/Database.h"
#include "platform/db/Keys.h"
#include "platform/db/Runs.h"
#include "platform/db/SchemaPath.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "platform/db/WholeTransaction.h"
#include "support/CleanUp.h"
#include "support/ProcessEnd.h"
#include "support/RawSession.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

using namespace db;

namespace {

// The body of a writer process: takes `count` keys as largest-plus-one
// inside its own write transactions and inserts them.
int runWriter(const QString& path, int count)
{
    auto cn = Connection::open(path);
    cn->setBusyTimeout(20000);
    for (int i = 0; i < count; ++i) {
        Transaction tr(cn);
        const qint64 id = RequireKey(GetNextId(cn, QStringLiteral("select max(KeyId) from Keys")), QStringLiteral("Keys"));
        cn->exec(QStringLiteral("insert into Keys (KeyId, Who) values (?, ?)"), {id, QCoreApplication::applicationPid()});
        tr.commit();
    }
    return 0;
}

ConnPtr scratch(const ScratchFolder& dir, const QString& name = QStringLiteral("t.db"))
{
    return Connection::open(dir.filePath(name), Connection::Mode::CreateIfMissing);
}

}  // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    // The words of a server's refusal to open a schema: the store as its
    // opener named it and the schema; the first ten things in the text and
    // every one in the details, the schema's own first, then public's, then
    // the marks'; by kind (the schema's owner, triggers, keys, objects,
    // then rights); names in their natural order (t2 before t10). What
    // keeps nothing closed (a right this session takes back) is not named.
    void aRefusalListsEveryThingInOrder()
    {
        using Kind = db::PathProblem::Kind;
        auto problem = [](Kind kind, const QString& schema, const QString& table, const QString& what, bool refuses = true) {
            db::PathProblem p;
            p.kind = kind;
            p.schema = schema;
            p.table = table;
            p.what = what;
            p.role = QStringLiteral("clerk");
            p.owner = QStringLiteral("stores");
            p.quotedSchema = schema;   // as the server quotes a plain name
            p.refuses = refuses;
            return p;
        };
        QList<db::PathProblem> problems;
        for (int i : {10, 2, 11, 1, 3, 12, 4, 5, 6, 7, 8, 9})
            problems << problem(Kind::Right, QStringLiteral("y7"), QStringLiteral("t%1").arg(i), QStringLiteral("TRIGGER"));
        problems << problem(Kind::Right, QStringLiteral("y7"), QStringLiteral("t1"), QStringLiteral("TRUNCATE"), false)
                 << problem(Kind::Object, QStringLiteral("public"), QString(), QStringLiteral("function public.f()"))
                 << problem(Kind::Trigger, QStringLiteral("y7"), QStringLiteral("sp"), QStringLiteral("spy"))
                 << problem(Kind::Marks, QStringLiteral("qv_marks"), QString(), QString());
        db::nameStore(QStringLiteral("/x/Y7.mdb"), QStringLiteral("the data of Lakeside Stores, year 2024-2025"));
        QString details;
        const QString words = db::pathProblemMessage(QStringLiteral("y7"), problems, &details);
        const QStringList right = {
            QStringLiteral("the trigger spy on the table y7.sp, which the program did not make"),
            QStringLiteral("the right TRIGGER on the table y7.t1, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t2, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t3, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t4, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t5, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t6, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t7, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t8, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t9, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t10, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t11, given to clerk"),
            QStringLiteral("the right TRIGGER on the table y7.t12, given to clerk"),
            QStringLiteral("the function public.f() of the role clerk"),
            QStringLiteral("the schema qv_marks of the commit marks, which belongs to the role clerk (remove it, DROP SCHEMA "
                           "qv_marks CASCADE, or give it to the installation's owner stores)")};
        QCOMPARE(details.split(QLatin1Char('\n')), right);
        QCOMPARE(words, QStringLiteral("The program does not open the data of Lakeside Stores, year 2024-2025 (the schema y7 on the "
                                       "database server): roles other than the installation's owner could put their own code "
                                       "there, which every workstation's session would run. The server's administrator must "
                                       "first take away %1; and 5 more, which the details list with these.")
                            .arg(right.mid(0, 10).join(QStringLiteral("; "))));
        // A schema no opener named is named by the server's name alone.
        QVERIFY(db::pathProblemMessage(QStringLiteral("z9"), {problem(Kind::Create, QStringLiteral("z9"), QString(), QString())}, nullptr)
                    .startsWith(QStringLiteral("The program does not open the schema z9 on the database server: ")));
        // The marks alone: they are what is not opened. A name that the
        // server gave unquoted is quoted in the statement the words give.
        db::PathProblem marks = problem(Kind::Marks, QStringLiteral("qv_marks"), QString(), QString());
        db::PathProblem owner = problem(Kind::Owner, QStringLiteral("2024"), QString(), QString());
        owner.quotedSchema.clear();
        QVERIFY(db::pathProblemMessage(QStringLiteral("y7"), {marks}, nullptr)
                    .startsWith(QStringLiteral("The program does not open the commit marks (the schema qv_marks on the database server): ")));
        QVERIFY(db::pathProblemMessage(QStringLiteral("2024"), {owner}, nullptr)
                    .contains(QStringLiteral("(give it to the installation's owner: ALTER SCHEMA \"2024\" OWNER TO \"stores\")")));
        // A default privilege, of a schema or of the whole database.
        db::PathProblem given = problem(Kind::Default, QStringLiteral("y7"), QString(), QStringLiteral("TRIGGER"));
        given.grantor = QStringLiteral("stores");
        db::PathProblem everywhere = given;
        everywhere.schema.clear();
        QString listed;
        db::pathProblemMessage(QStringLiteral("y7"), {everywhere, given}, &listed);
        QCOMPARE(listed.split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("the default privilege TRIGGER on tables that the role stores makes in the schema y7, given to clerk"),
                              QStringLiteral("the default privilege TRIGGER on tables that the role stores makes anywhere in the "
                                             "database, given to clerk")}));
    }

    void fieldsByNameAndValues()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table T (Id integer primary key, Name varchar(20) collate nocase, D varchar(10), Amt double, Note varchar(10))"));
        cn->exec(QStringLiteral("insert into T values (?,?,?,?,?)"),
                 {1, QStringLiteral("D'Souza & Sons"), QDate(2024, 4, 1), 12.5, QVariant()});
        cn->exec(QStringLiteral("insert into T values (?,?,?,?,?)"), {2, QString(), QDate(), 0, QStringLiteral("x")});

        // An apostrophe travels as a value and finds its row without regard to case.
        auto rs = cn->query(QStringLiteral("select * from T where Name = ?"), {QStringLiteral("d'souza & SONS")});
        QVERIFY(rs.next());
        QCOMPARE(rs["id"].toInt(), 1);
        QCOMPARE(rs.str(QStringLiteral("NAME")), QStringLiteral("D'Souza & Sons"));
        QCOMPARE(rs.date(QStringLiteral("d")), QDate(2024, 4, 1));
        QCOMPARE(rs.num(QStringLiteral("Amt")), 12.5);
        QVERIFY(rs.isNull(QStringLiteral("Note")));
        QCOMPARE(rs.str(QStringLiteral("Note")), QString());
        QVERIFY_THROWS_EXCEPTION(DbError, rs.value(QStringLiteral("NoSuchField")));
        QVERIFY(!rs.next());

        // A null QString is stored as the empty text, never as Null.
        QCOMPARE(cn->query(QStringLiteral("select count(*) from T where Name = ''")).isEmpty(), false);
        auto r2 = cn->query(QStringLiteral("select Name is null from T where Id = 2"));
        QVERIFY(r2.next());
        QCOMPARE(r2.value(0).toInt(), 0);

        // A wrong number of values is refused before anything runs.
        QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(QStringLiteral("delete from T where Id = ?"), {}));
    }

    void namedParameters()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table T (Id integer primary key, Qty double, Name varchar(20))"));
        // Values by name, in any order and without regard to case; one name used twice.
        QCOMPARE(cn->exec(QStringLiteral("insert into T (Id, Qty, Name) values (:Id, :Qty, :Name)"),
                          Named({{QStringLiteral("name"), QStringLiteral("O'Brien")}, {QStringLiteral("QTY"), 2.5},
                                 {QStringLiteral("Id"), 1}})),
                 1);
        auto rs = cn->query(QStringLiteral("select Name from T where Qty = :q and Id < :q"), Named({{QStringLiteral("q"), 2.5}}));
        QVERIFY(rs.next());
        QCOMPARE(rs.str(QStringLiteral("Name")), QStringLiteral("O'Brien"));

        // A missing value, a value without a parameter and a mix of the two
        // forms are refused before anything runs.
        const QString ins = QStringLiteral("insert into T (Id, Qty) values (:Id, :Qty)");
        QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(ins, Named({{QStringLiteral("Id"), 2}})));
        QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(ins, Named({{QStringLiteral("Id"), 2}, {QStringLiteral("Qty"), 1},
                                                               {QStringLiteral("Qtty"), 1}})));
        QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(ins, {2, 1}));
        QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(QStringLiteral("insert into T (Id) values (?)"), Named({{QStringLiteral("Id"), 2}})));
        auto n = cn->query(QStringLiteral("select count(*) from T"));
        n.next();
        QCOMPARE(n.value(0).toInt(), 1);
    }

    void statementCacheKeepsHotStatements()
    {
        // One owner of the handle: a copy would close it twice.
        QVERIFY(!std::is_copy_constructible_v<Connection>);
        QVERIFY(!std::is_copy_assignable_v<Connection>);

        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table T (Id integer primary key)"));
        const QString hot = QStringLiteral("select count(*) from T where Id > ?");
        // A hot statement first used after many one-off ones.
        for (int i = 0; i < 200; ++i)
            cn->query(QStringLiteral("select %1 - 1").arg(i)).next();
        cn->query(hot, {0}).next();
        const qint64 before = cn->statementsPrepared();
        // Many one-off statements between uses of the hot one: it stays prepared.
        for (int i = 0; i < 500; ++i) {
            cn->query(QStringLiteral("select %1 from T").arg(i)).next();
            cn->query(hot, {i}).next();
        }
        QCOMPARE(cn->statementsPrepared() - before, 500);
        // A statement still open in a recordset is never evicted under it.
        auto open = cn->query(QStringLiteral("select 1 union all select 2"));
        QVERIFY(open.next());
        for (int i = 0; i < 200; ++i)
            cn->query(QStringLiteral("select %1 + 1000").arg(i)).next();
        QVERIFY(open.next());
        QCOMPARE(open.value(0).toInt(), 2);

        // A cached "select *" over a table that has changed reads the new columns.
        open = Recordset();
        const QString all = QStringLiteral("select * from T");
        // (A server gives the names in lower case.)
        QCOMPARE(cn->fetchAll(all).columns.join(QLatin1Char(',')).toLower(), QStringLiteral("id"));
        cn->execScript(QStringLiteral("drop table T; create table T (Id integer primary key, Name varchar(10)); insert into T values (1, 'a')"));
        const Table t = cn->fetchAll(all);
        QCOMPARE(t.columns.join(QLatin1Char(',')).toLower(), QStringLiteral("id,name"));
        QCOMPARE(t.value(0, QStringLiteral("Name")).toString(), QStringLiteral("a"));
    }

    void nestedLoopsOverOneStatement()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table N (Id integer primary key); insert into N values (1),(2),(3);"));
        const QString sql = QStringLiteral("select Id from N order by Id");
        int pairs = 0;
        auto outer = cn->query(sql);
        while (outer.next()) {
            auto inner = cn->query(sql);  // the same text while the first is open
            while (inner.next())
                ++pairs;
        }
        QCOMPARE(pairs, 9);
        auto rs = cn->query(QStringLiteral("select Id from N where Id > 5"));
        QVERIFY(rs.isEmpty());
        auto rs2 = cn->query(sql);
        QVERIFY(!rs2.isEmpty());
        QVERIFY(rs2.next());
        QCOMPARE(rs2.value(0).toInt(), 1);  // looking ahead loses no row
    }

    void transactionsRollBackOnEveryPath()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table K (Id integer primary key)"));
        try {
            Transaction tr(cn);
            cn->exec(QStringLiteral("insert into K values (1)"));
            cn->exec(QStringLiteral("insert into K values (1)"));  // key clash
            tr.commit();
            QFAIL("a duplicate key was accepted");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), ErrorKind::Constraint);
        }
        QCOMPARE(cn->transactionDepth(), 0);
        QVERIFY(cn->query(QStringLiteral("select * from K")).isEmpty());

        // A savepoint rolls back alone; the outer transaction keeps its rows.
        {
            Transaction outer(cn);
            cn->exec(QStringLiteral("insert into K values (10)"));
            {
                Transaction inner(cn);
                cn->exec(QStringLiteral("insert into K values (11)"));
            }
            outer.commit();
        }
        auto rs = cn->query(QStringLiteral("select count(*), max(Id) from K"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 1);
        QCOMPARE(rs.value(1).toInt(), 10);
    }

    // A statement that fails inside a transaction and is caught fails alone:
    // the transaction keeps what it wrote before and after, on both back ends.
    void caughtFailureLeavesTheTransactionUsable()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table K (Id integer primary key, Name varchar(10))"));
        const QList<std::pair<const char*, ErrorKind>> failures = {
            {"select * from NoSuchTable", ErrorKind::MissingTable},
            {"insert into K (Id, Name) values (1, 'again')", ErrorKind::Constraint},
            {"update K set NoSuchColumn = 1", ErrorKind::Syntax},
        };
        {
            Transaction tr(cn);
            cn->exec(QStringLiteral("insert into K (Id, Name) values (?, ?)"), {1, QStringLiteral("first")});
            int n = 2;
            for (const auto& [sql, kind] : failures) {
                try {
                    cn->query(QString::fromLatin1(sql)).next();
                    QFAIL(sql);
                } catch (const DbError& e) {
                    QCOMPARE(int(e.kind()), int(kind));
                }
                cn->exec(QStringLiteral("insert into K (Id, Name) values (?, ?)"), {n++, QStringLiteral("after")});
            }
            try {   // a script that fails half-way is undone whole
                cn->execScript(QStringLiteral("insert into K values (90, 'x'); insert into Nowhere values (1)"));
                QFAIL("a script into a missing table ran");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::MissingTable);
            }
            {
                Transaction inner(cn);   // a savepoint still rolls back alone
                cn->exec(QStringLiteral("insert into K (Id, Name) values (50, 'inner')"));
                try {
                    cn->exec(QStringLiteral("insert into K (Id, Name) values (50, 'twice')"));
                    QFAIL("a duplicate key was accepted");
                } catch (const DbError& e) {
                    QCOMPARE(e.kind(), ErrorKind::Constraint);
                }
            }
            tr.commit();
        }
        QCOMPARE(cn->transactionDepth(), 0);
        auto rs = cn->query(QStringLiteral("select count(*), max(Id) from K"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 4);
        QCOMPARE(rs.value(1).toInt(), 4);
    }

    // Inside a WholeTransaction the caller gives the transaction up on any
    // failure: a nested transaction still rolls back alone, the statements
    // after the scope fail alone again, and on a server a failure caught
    // inside the scope fails the whole transaction (its commit is refused,
    // nothing is kept) instead of being passed over. A server sends one-row
    // inserts there without waiting: the next statement that waits reads
    // them (and raises a failure of theirs).
    void wholeTransactionFailsWhole()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table K (Id integer primary key, Name varchar(10))"));
        cn->exec(QStringLiteral("insert into K (Id, Name) values (1, 'kept')"));
        auto duplicate = [&] {
            try {
                cn->exec(QStringLiteral("insert into K (Id, Name) values (1, 'twice')"));
                cn->query(QStringLiteral("select 1")).next();
                QFAIL("a duplicate key was accepted");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::Constraint);
            }
        };
        auto names = [&] {
            QStringList out;
            for (auto rs = cn->query(QStringLiteral("select Name from K order by Id")); rs.next();)
                out << rs.str(QStringLiteral("Name"));
            return out.join(QLatin1Char(','));
        };
        {   // a savepoint inside the scope, and the statements after the scope
            Transaction tr(cn);
            {
                WholeTransaction whole(cn);
                for (int id : {20, 21, 22})
                    QCOMPARE(cn->exec(QStringLiteral("insert into K (Id, Name) values (?, ?)"), {id, QStringLiteral("queued")}), 1);
                QCOMPARE(cn->exec(QStringLiteral("update K set Id = Id - 18, Name = 'two' where Id = 20")), 1);
                QCOMPARE(cn->exec(QStringLiteral("delete from K where Id > 20")), 2);
                {
                    Transaction inner(cn);
                    cn->exec(QStringLiteral("insert into K (Id, Name) values (3, 'inner')"));
                    duplicate();
                }
                {   // a queued insert's failure met by the savepoint's release
                    Transaction inner(cn);
                    try {
                        const QString insert = QStringLiteral("insert into K (Id, Name) values (?, ?)");
                        cn->exec(insert, {3, QStringLiteral("inner")});
                        cn->exec(insert, {2, QStringLiteral("twice")});
                        cn->exec(insert, {5, QStringLiteral("behind")});
                        inner.commit();
                        QFAIL("a duplicate key was accepted");
                    } catch (const DbError& e) {
                        QCOMPARE(e.kind(), ErrorKind::Constraint);
                        QVERIFY(e.source().startsWith(QLatin1String("insert into K")));
                    }
                }
            }
            duplicate();
            cn->exec(QStringLiteral("insert into K (Id, Name) values (4, 'four')"));
            tr.commit();
        }
        QCOMPARE(names(), QStringLiteral("kept,two,four"));
        {   // an exception that leaves the transaction takes all of it back
            try {
                Transaction tr(cn);
                WholeTransaction whole(cn);
                cn->exec(QStringLiteral("insert into K (Id, Name) values (5, 'five')"));
                cn->exec(QStringLiteral("insert into K (Id, Name) values (1, 'twice')"));
                tr.commit();
                QFAIL("a duplicate key was accepted");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::Constraint);
            }
        }
        QCOMPARE(cn->transactionDepth(), 0);
        QCOMPARE(names(), QStringLiteral("kept,two,four"));
        if (!cn->isServer())
            return;
        {   // a failure caught and passed over inside the scope: the commit is refused
            Transaction tr(cn);
            WholeTransaction whole(cn);
            cn->exec(QStringLiteral("insert into K (Id, Name) values (6, 'six')"));
            duplicate();
            QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(QStringLiteral("insert into K (Id, Name) values (7, 'seven')")));
            QVERIFY_THROWS_EXCEPTION(DbError, tr.commit());
        }
        QCOMPARE(cn->transactionDepth(), 0);
        QCOMPARE(names(), QStringLiteral("kept,two,four"));
        // A statement prepared for the first time inside the scope, the session's second.
        Transaction tr(cn);
        {
            WholeTransaction whole(cn);
            cn->exec(QStringLiteral("update K set Name = ? where Id = ?"), {QStringLiteral("FOUR"), 4});
            QCOMPARE(cn->lastInsertId(), 0);   // no sequence used: its failure stays its own
        }
        QVERIFY_THROWS_EXCEPTION(DbError, cn->query(QStringLiteral("select * from NoSuchTable")).next());
        tr.commit();
        QCOMPARE(names(), QStringLiteral("kept,two,FOUR"));
    }

    // Inside a WholeTransaction a server sends the rows of consecutive
    // one-row inserts of one statement as inserts of many rows: every row
    // arrives as given and in order, whatever its values (quotes, "$1", tabs,
    // Null, fractions, texts of digits), across runs broken by another
    // statement, by a read or by a change of a value's type; and a row that
    // clashes fails the whole transaction with the server's own text, whether
    // a later statement or the commit meets it.
    void mergedInsertsKeepEveryRowAndFailWhole()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table M (Id integer primary key, Name varchar(20), Amt double, Note varchar(10))"));
        cn->execScript(QStringLiteral("create table O (Id integer primary key, M integer)"));
        auto one = [&](const QString& sql) {
            auto rs = cn->query(sql);
            return rs.next() ? rs.value(0).toInt() : -1;
        };
        const QString insert = QStringLiteral("insert into M (Id, Name, Amt, Note) values (?, ?, ?, ?)");
        const QStringList names{QStringLiteral("D'Souza"), QStringLiteral("$1 and $12"), QStringLiteral("tab\there"),
                                QStringLiteral("\"quoted\""), QStringLiteral("0042"), QStringLiteral("Ärger -- not a comment")};
        QList<QVariantList> want;
        {
            Transaction tr(cn);
            WholeTransaction whole(cn);
            for (int id = 1; id <= 150; ++id) {
                // Every 7th row has no note (another value type on a server).
                const QVariantList row{id, names.at(id % names.size()), id / 8.0,
                                       id % 7 == 0 ? QVariant() : QVariant(QStringLiteral("n%1").arg(id))};
                QCOMPARE(cn->exec(insert, row), 1);
                want << row;
                if (id % 50 == 0)
                    cn->exec(QStringLiteral("insert into O (Id, M) values (?, ?)"), {id, id});
                if (id == 100) {   // a read in the middle sees every row before it
                    auto rs = cn->query(QStringLiteral("select count(*), sum(Id) from M"));
                    QVERIFY(rs.next());
                    QCOMPARE(rs.value(0).toInt(), 100);
                    QCOMPARE(rs.value(1).toInt(), 5050);
                }
            }
            tr.commit();
        }
        QList<QVariantList> got;
        for (auto rs = cn->query(QStringLiteral("select Id, Name, Amt, Note from M order by Id")); rs.next();)
            got << QVariantList{rs.value(0).toInt(), rs.str(QStringLiteral("Name")), rs.num(QStringLiteral("Amt")),
                                rs.isNull(QStringLiteral("Note")) ? QVariant() : QVariant(rs.str(QStringLiteral("Note")))};
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i), want.at(i));
        QCOMPARE(one(QStringLiteral("select count(*) from O")), 3);

        auto count = [&] { return one(QStringLiteral("select count(*) from M")); };
        // Row 77 of a run of 40 clashes: met by the commit, then by a later statement.
        for (const bool byCommit : {true, false}) {
            try {
                Transaction tr(cn);
                WholeTransaction whole(cn);
                for (int id = 151; id <= 190; ++id)
                    cn->exec(insert, {id == 170 ? 77 : id, QStringLiteral("late"), 1.5, QStringLiteral("x")});
                if (!byCommit)
                    cn->exec(QStringLiteral("update O set M = 0"));
                tr.commit();
                QFAIL("a duplicate key was accepted");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::Constraint);
                QVERIFY2(e.description().contains(cn->isServer() ? QStringLiteral("=(77)") : QStringLiteral("M.Id")),
                         qPrintable(e.description()));
                if (cn->isServer())
                    QVERIFY(e.source().startsWith(QLatin1String("insert into M")));
            }
            QCOMPARE(cn->transactionDepth(), 0);
            QCOMPARE(count(), 150);
            QCOMPARE(one(QStringLiteral("select count(*) from O where M = 0")), 0);
        }
        // The session goes on: the same statements again, now whole.
        {
            Transaction tr(cn);
            WholeTransaction whole(cn);
            for (int id = 151; id <= 190; ++id)
                cn->exec(insert, {id, QStringLiteral("late"), 1.5, QStringLiteral("x")});
            tr.commit();
        }
        QCOMPARE(count(), 190);
        // Rows without their key, merged, still take the largest plus one each.
        {
            Transaction tr(cn);
            WholeTransaction whole(cn);
            for (int i = 0; i < 5; ++i)
                cn->exec(QStringLiteral("insert into O (M) values (?)"), {1000 + i});
            tr.commit();
        }
        QCOMPARE(one(QStringLiteral("select count(distinct Id) from O where M >= 1000 and Id between 151 and 155")), 5);
    }

    void keyLeftOutTakesTheLargestPlusOne()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table R (RId integer primary key, Name varchar(10) collate nocase)"));
        cn->exec(QStringLiteral("insert into R (RId, Name) values (?, ?)"), {41, QStringLiteral("given")});
        cn->exec(QStringLiteral("insert into R (Name) values (?)"), {QStringLiteral("taken")});
        auto rs = cn->query(QStringLiteral("select RId from R where Name = ?"), {QStringLiteral("TAKEN")});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 42);
    }

    // The planner's statistics of one database: on a server only its own
    // schema's tables, never another database of the installation.
    void keyMarksAreWrittenAtCommit()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table KeyMark (TblName varchar(64) primary key, LastKey integer not null default 0);"
                                      "create table T (TId integer primary key)"));
        auto mark = [&] {
            auto rs = cn->query(QStringLiteral("select LastKey from KeyMark where TblName = 'T'"));
            return rs.next() ? rs.value(0).toLongLong() : -1;
        };
        auto take = [&] { return nextKey(cn, QStringLiteral("T"), QStringLiteral("TId")); };
        QVERIFY_THROWS_EXCEPTION(DbError, take());   // only inside a transaction
        {
            // Many keys in one transaction: the mark is written once, at the commit.
            Transaction tr(cn);
            for (int i = 1; i <= 3000; ++i)
                cn->exec(QStringLiteral("insert into T values (?)"), {take()});
            QCOMPARE(mark(), -1);
            cn->exec(QStringLiteral("delete from T where TId > 2990"));
            QCOMPARE(take(), 3001);   // a freed key is not given again
            tr.commit();
        }
        QCOMPARE(mark(), 3001);
        {
            // Rolled back: the mark stays where the last commit left it.
            Transaction tr(cn);
            cn->exec(QStringLiteral("delete from T"));
            QCOMPARE(take(), 3002);
        }
        QCOMPARE(mark(), 3001);
        {
            // A mark raised meanwhile by another writer of marks is not lowered.
            Transaction tr(cn);
            QCOMPARE(take(), 3002);
            cn->exec(QStringLiteral("update KeyMark set LastKey = 5000 where TblName = 'T'"));
            QCOMPARE(take(), 5001);
            cn->exec(QStringLiteral("update KeyMark set LastKey = 9000 where TblName = 'T'"));
            tr.commit();
        }
        QCOMPARE(mark(), 9000);
    }

    // Inside a CountedKeys scope a table's key is read once, then counted up:
    // a mark raised meanwhile is not seen until the scope ends, the commit
    // or a rollback, after which the key is read again.
    void countedKeysAreReadOncePerScopeAndTransaction()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table KeyMark (TblName varchar(64) primary key, LastKey integer not null default 0);"
                                      "create table A (AId integer primary key); create table B (BId integer primary key)"));
        cn->exec(QStringLiteral("insert into A values (7)"));
        cn->exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values ('B', 20)"));
        auto take = [&](const char* t) {
            const QString table = QLatin1String(t);
            const qint64 k = nextKey(cn, table, table + QStringLiteral("Id"));
            cn->exec(QStringLiteral("insert into %1 values (?)").arg(table), {k});
            return k;
        };
        auto raise = [&](const char* t, int to) {
            cn->exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values (?, ?) "
                                    "on conflict (TblName) do update set LastKey = excluded.LastKey"),
                     {QLatin1String(t), to});
        };
        auto mark = [&](const char* t) {
            auto rs = cn->query(QStringLiteral("select LastKey from KeyMark where TblName = ?"), {QLatin1String(t)});
            return rs.next() ? rs.value(0).toLongLong() : -1;
        };
        {
            CountedKeys keys(cn);
            {
                // Two tables taken in turn: each starts from its own largest key or mark.
                Transaction tr(cn);
                QList<qint64> got;
                for (int i = 0; i < 3; ++i)
                    got << take("A") << take("B");
                QCOMPARE(got, (QList<qint64>{8, 21, 9, 22, 10, 23}));
                {
                    // A nested scope changes nothing; a savepoint rolled back keeps the counters above its rows.
                    CountedKeys inner(cn);
                    Transaction nested(cn);
                    QCOMPARE(take("A"), 11);
                }
                QCOMPARE(take("A"), 12);
                raise("A", 100);           // only the writer gives keys here: the counter goes on
                QCOMPARE(take("A"), 13);
                tr.commit();
            }
            QCOMPARE(mark("A"), 100);      // never lowered
            QCOMPARE(mark("B"), 23);
            {
                // The commit forgot the counters: the next transaction reads again.
                Transaction tr(cn);
                QCOMPARE(take("A"), 101);
                QCOMPARE(take("A"), 102);
                // Rolled back below: its counters go with it.
            }
            raise("B", 60);
            cn->exec(QStringLiteral("insert into A values (300)"));
            {
                Transaction tr(cn);
                QCOMPARE(take("A"), 301);
                QCOMPARE(take("B"), 61);
                tr.commit();
            }
        }
        Transaction tr(cn);
        QCOMPARE(take("B"), 62);
        raise("B", 90);
        QCOMPARE(take("B"), 91);           // outside a scope every key is read
        {
            CountedKeys keys(cn);
            QCOMPARE(take("B"), 92);
            raise("B", 200);
            QCOMPARE(take("B"), 93);
        }
        QCOMPARE(take("B"), 201);          // the scope ended: read again
        tr.commit();
        QCOMPARE(mark("B"), 201);
    }

    // The tables a scope names are read together at the first key of any of
    // them; each still starts above its own largest key and mark, and a
    // table not named is read alone.
    void countedKeysReadNamedTablesTogether()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table KeyMark (TblName varchar(64) primary key, LastKey integer not null default 0);"
                                      "create table A (AId integer primary key); create table B (BId integer primary key);"
                                      "create table C (CId integer primary key)"));
        cn->exec(QStringLiteral("insert into A values (5)"));
        cn->exec(QStringLiteral("insert into B values (3)"));
        cn->exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values ('B', 40)"));
        cn->exec(QStringLiteral("insert into C values (70)"));
        auto take = [&](const char* t) {
            const QString table = QLatin1String(t);
            const qint64 k = nextKey(cn, table, table + QStringLiteral("Id"));
            cn->exec(QStringLiteral("insert into %1 values (?)").arg(table), {k});
            return k;
        };
        QVERIFY_THROWS_EXCEPTION(DbError, CountedKeys(cn, {{QStringLiteral("A; drop table B"), QStringLiteral("AId")}}));
        for (int round = 0; round < 2; ++round) {
            Transaction tr(cn);
            CountedKeys keys(cn, {{QStringLiteral("A"), QStringLiteral("AId")}, {QStringLiteral("B"), QStringLiteral("BId")}});
            const qint64 a = take("A"), b = take("B"), c = take("C");
            QCOMPARE(take("A"), a + 1);
            QCOMPARE(take("B"), b + 1);
            QCOMPARE(take("C"), c + 1);
            QCOMPARE(QList<qint64>({a, b, c}), round == 0 ? QList<qint64>({6, 41, 71}) : QList<qint64>({8, 43, 73}));
            tr.commit();
        }
        // A nested scope's own names end with it: the outer scope reads that table again.
        Transaction tr(cn);
        CountedKeys outer(cn);
        {
            CountedKeys inner(cn, {{QStringLiteral("C"), QStringLiteral("CId")}});
            QCOMPARE(take("A"), 10);
            QCOMPARE(take("C"), 75);
        }
        cn->exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values ('C', 90) "
                                "on conflict (TblName) do update set LastKey = excluded.LastKey"));
        QCOMPARE(take("C"), 91);
        tr.commit();
    }

    // The key under which a failed write was writing a new row: the first
    // key its transaction gave the table, kept after the rollback whatever
    // another writer took since; a table it gave none, the key to be given
    // now; both forgotten when the next write transaction begins or one
    // commits. A write refused as it began gave none. On a server, with
    // another session holding the table, nothing, and at once: the read does
    // not wait behind that lock (the connection's lock wait as it was).
    void theKeyOfAFailedWriteIsTheOneItGave()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table KeyMark (TblName varchar(64) primary key, LastKey integer not null default 0);"
                                      "create table T (TId integer primary key); create table U (UId integer primary key)"));
        cn->exec(QStringLiteral("insert into T values (4)"));
        auto failed = [&](const char* t) {
            const QString table = QLatin1String(t);
            return keyOfFailedWrite(cn, table, table + QStringLiteral("Id"));
        };
        auto take = [&] { return nextKey(cn, QStringLiteral("T"), QStringLiteral("TId")); };
        const std::optional<qint64> none;
        QCOMPARE(failed("T"), std::optional<qint64>(5));
        {
            Transaction tr(cn);
            QCOMPARE(take(), 5);
            QCOMPARE(take(), 6);
            // rolled back
        }
        auto other = scratch(dir);
        other->exec(QStringLiteral("insert into T values (9)"));
        QCOMPARE(failed("T"), std::optional<qint64>(5));
        QCOMPARE(failed("U"), std::optional<qint64>(1));
        {
            Transaction tr(cn);   // gives no key before it ends
        }
        QCOMPARE(failed("T"), std::optional<qint64>(10));
        {
            Transaction tr(cn);
            cn->exec(QStringLiteral("insert into T values (?)"), {take()});
            tr.commit();
        }
        QCOMPARE(failed("T"), std::optional<qint64>(11));
        {
            Transaction tr(cn);
            QCOMPARE(take(), 11);
        }
        // Refused as it began: the keys of the write before are not its own.
        other->exec(QStringLiteral("insert into T values (15)"));
        QCOMPARE(failed("T"), std::optional<qint64>(11));
        const int busyMs = cn->busyTimeout();
        cn->setBusyTimeout(100);
        auto restore = CleanUp([&] { cn->setBusyTimeout(busyMs); });
        {
            Transaction held(other);
            QVERIFY_THROWS_EXCEPTION(DbError, Transaction{cn});
            QCOMPARE(failed("T"), std::optional<qint64>(16));
        }
        if (!TestOnServer())
            return;
        cn->setBusyTimeout(60 * 1000);
        {
            Transaction held(other, Transaction::Lock::Rows);
            other->execScript(QStringLiteral("LOCK TABLE T IN ACCESS EXCLUSIVE MODE"));
            QElapsedTimer t;
            t.start();
            QCOMPARE(failed("T"), none);
            QVERIFY2(t.elapsed() < 30 * 1000, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(failed("U"), std::optional<qint64>(1));
        }
        QCOMPARE(cn->busyTimeout(), 60 * 1000);
        QCOMPARE(failed("T"), std::optional<qint64>(16));
    }

    void analyzeTakesItsOwnTablesOnly()
    {
        ScratchFolder dir;
        auto a = scratch(dir, QStringLiteral("a.db"));
        auto b = scratch(dir, QStringLiteral("b.db"));
        for (const auto& cn : {a, b}) {
            cn->execScript(QStringLiteral("create table R (RId integer primary key, Name varchar(10)); "
                                          "create index RName on R (Name)"));
            cn->exec(QStringLiteral("insert into R (RId, Name) values (1, 'x'), (2, 'y'), (3, 'z')"));
        }
        analyzeDatabase(a);
        if (!a->isServer()) {
            QVERIFY(!a->query(QStringLiteral("select 1 from sqlite_stat1 where tbl = 'R'")).isEmpty());
            QVERIFY(!b->tableExists(QStringLiteral("sqlite_stat1")));
            return;
        }
        const QString rows = QStringLiteral("select c.reltuples from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                            "where n.nspname = ? and c.relname = 'r'");
        QCOMPARE(a->fetchAll(rows, {a->schemaName()}).value(0, QStringLiteral("reltuples")).toDouble(), 3.0);
        QCOMPARE(a->fetchAll(rows, {b->schemaName()}).value(0, QStringLiteral("reltuples")).toDouble(), -1.0);
    }

    // A run written after the statistics were taken: refreshed, a server
    // counts its rows (planned for none, a large run's read ran for minutes);
    // a run that wrote nothing, or an unchecked name, takes no statement.
    void runStatisticsCountANewRun()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table Run (Id integer primary key, RunId integer, Qty double); "
                                      "create index RunRun on Run (RunId)"));
        auto fill = [&](int run, int from, int count) {
            Transaction t(cn);
            InsertBatch rows(cn, QStringLiteral("Run"), {QStringLiteral("Id"), QStringLiteral("RunId"), QStringLiteral("Qty")});
            for (int i = 0; i < count; ++i)
                rows.add({from + i, run, 1.5});
            rows.flush();
            t.commit();
        };
        fill(1, 1, 500);
        analyzeDatabase(cn);
        fill(2, 1001, 2000);
        QVERIFY_THROWS_EXCEPTION(DbError, refreshRunStatistics(cn, {QStringLiteral("Run; drop table Run")}, 1));
        refreshRunStatistics(cn, {QStringLiteral("Run")}, 2000);
        if (!cn->isServer())
            return;
        const QString plan = cn->fetchAll(QStringLiteral("explain select * from Run where RunId = 2")).rows.value(0).value(0).toString();
        QVERIFY2(plan.contains(QStringLiteral(" rows=2000 ")), qPrintable(plan));
    }

    // What one back end could not keep whole is refused by both, before
    // anything is written: text with a NUL or another control character, and
    // numbers that are not finite. Tabs and line breaks are text.
    void valuesBothBackEndsKeepWhole()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table T (Id integer primary key, Note varchar(40), Qty double)"));
        const struct {
            const char* name;
            QVariant note, qty;
        } refused[] = {
            {"NUL", QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), 1.0},
            {"escape", QString(QStringLiteral("ab") + QChar(0x1b)), 1.0},
            {"bell", QString(QChar(7)), 1.0},
            {"infinity", QStringLiteral("x"), std::numeric_limits<double>::infinity()},
            {"minus infinity", QStringLiteral("x"), -std::numeric_limits<double>::infinity()},
            {"not a number", QStringLiteral("x"), std::numeric_limits<double>::quiet_NaN()},
        };
        for (const auto& c : refused) {
            try {
                cn->exec(QStringLiteral("insert into T (Id, Note, Qty) values (1, ?, ?)"), {c.note, c.qty});
                QFAIL(c.name);
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::Misuse);
            }
            try {
                cn->exec(QStringLiteral("insert into T (Id, Note, Qty) values (1, :n, :q)"),
                         Named({{QStringLiteral("n"), c.note}, {QStringLiteral("q"), c.qty}}));
                QFAIL(c.name);
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::Misuse);
            }
            QVERIFY_THROWS_EXCEPTION(DbError, cn->insertRows(QStringLiteral("T"), {QStringLiteral("Id"), QStringLiteral("Note"), QStringLiteral("Qty")},
                                                             {{2, QStringLiteral("fine"), 1.0}, {3, c.note, c.qty}}));
            QCOMPARE(cn->fetchAll(QStringLiteral("select count(*) from T")).rows.at(0).at(0).toInt(), 0);
        }
        const QString kept = QStringLiteral("line 1\r\nline 2\tend \u20b9");
        cn->exec(QStringLiteral("insert into T (Id, Note, Qty) values (1, ?, ?)"), {kept, 1e300});
        auto rs = cn->query(QStringLiteral("select Note, Qty from T"));
        QVERIFY(rs.next());
        QCOMPARE(rs.str(QStringLiteral("Note")), kept);
        QCOMPARE(rs.num(QStringLiteral("Qty")), 1e300);
    }

    // A long run of rows (which a server streams) stores every value as the
    // same row written by a statement of its own would: Null, the empty text,
    // escapes, fractions, whole doubles in a whole-number column, dates; a
    // fraction for a whole-number column is taken as a parameter takes it.
    // A clash fails the whole run alone, and the transaction goes on.
    void longRunsStoreWhatStatementsStore()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        for (const char* t : {"One", "Run"})
            cn->execScript(QStringLiteral("create table %1 (Id integer primary key, N integer, Name varchar(40), Qty double, "
                                          "D date)")
                               .arg(QLatin1String(t)));
        const QStringList cols{QStringLiteral("Id"), QStringLiteral("N"), QStringLiteral("Name"), QStringLiteral("Qty"),
                               QStringLiteral("D")};
        const QStringList names{QString(), QStringLiteral("tab\there"), QStringLiteral("back\\slash \\N"),
                                QStringLiteral("line 1\r\nline 2"), QStringLiteral("\u20b9 rupee"), QStringLiteral("plain")};
        for (bool fraction : {false, true}) {
            cn->execScript(QStringLiteral("delete from One; delete from Run"));
            QList<QVariantList> rows;
            for (int i = 1; i <= 1500; ++i)
                rows.append(QVariantList{i, fraction && i == 700 ? QVariant(2.5) : QVariant(double(i * 3)),
                                         i % 11 == 0 ? QVariant() : QVariant(names.at(i % names.size())),
                                         i % 13 == 0 ? QVariant(1e300) : QVariant(i * 0.1 - 7),
                                         i % 17 == 0 ? QVariant(QDate()) : QVariant(QDate(2024, 4, 1).addDays(i % 400))});
            for (QVariantList& r : rows)
                if (r.at(4).toDate().isNull())
                    r[4] = QVariant::fromValue(nullptr);
            Transaction tr(cn);
            for (const QVariantList& r : rows)
                cn->exec(QStringLiteral("insert into One (Id, N, Name, Qty, D) values (?, ?, ?, ?, ?)"), r);
            cn->insertRows(QStringLiteral("Run"), cols, rows);
            tr.commit();
            const Table one = cn->fetchAll(QStringLiteral("select Id, N, Name, Qty, D from One order by Id"));
            const Table run = cn->fetchAll(QStringLiteral("select Id, N, Name, Qty, D from Run order by Id"));
            QCOMPARE(run.size(), 1500);
            for (int i = 0; i < 1500; ++i)
                for (int c = 0; c < 5; ++c) {
                    const QVariant a = one.rows.at(i).at(c), b = run.rows.at(i).at(c);
                    if (a.isNull() != b.isNull() || a.toString() != b.toString())
                        QFAIL(qPrintable(QStringLiteral("row %1 column %2: %3 against %4").arg(i + 1).arg(cols.at(c), a.toString(), b.toString())));
                }
        }
        QList<QVariantList> clash;
        for (int i = 0; i < 1200; ++i)
            clash.append(QVariantList{5000 + i, 1, QStringLiteral("x"), 1.5, QDate(2024, 4, 1)});
        clash.append(QVariantList{1, 1, QStringLiteral("clash"), 1.5, QDate(2024, 4, 1)});
        Transaction tr(cn);
        QVERIFY_THROWS_EXCEPTION(DbError, cn->insertRows(QStringLiteral("Run"), cols, clash));
        cn->exec(QStringLiteral("insert into Run (Id, N) values (9000, 1)"));
        tr.commit();
        QCOMPARE(cn->fetchAll(QStringLiteral("select count(*) from Run")).rows.at(0).at(0).toInt(), 1501);
    }

    // Rows written together read back as written, in batches of any size,
    // with Null, empty text and a key left to the table.
    void insertRowsWritesEveryRow()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table T (Id integer primary key, Name varchar(20), Qty double, D varchar(10))"));
        for (int count : {1, 3, 300}) {
            cn->execScript(QStringLiteral("delete from T"));
            Transaction tr(cn);
            InsertBatch batch(cn, QStringLiteral("T"), {QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("D")}, 200);
            for (int i = 0; i < count; ++i)
                batch.add({i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("n%1").arg(i)), i * 0.5,
                           i % 5 == 0 ? QVariant(QString()) : QVariant(QDate(2024, 4, 1).addDays(i))});
            QCOMPARE(batch.pending(), count % 200);
            batch.flush();
            tr.commit();
            const Table t = cn->fetchAll(QStringLiteral("select Id, Name, Qty, D from T order by Id"));
            QCOMPARE(t.size(), count);
            for (int i = 0; i < count; ++i) {
                QCOMPARE(t.rows.at(i).at(0).toInt(), i + 1);
                QCOMPARE(t.rows.at(i).at(1).isNull(), i % 7 == 0);
                QCOMPARE(t.rows.at(i).at(2).toDouble(), i * 0.5);
                QCOMPARE(t.rows.at(i).at(3).toString(), i % 5 == 0 ? QString() : toIsoDate(QDate(2024, 4, 1).addDays(i)));
            }
        }
        // A clash fails the batch as a statement fails: caught, the transaction goes on.
        Transaction tr(cn);
        QVERIFY_THROWS_EXCEPTION(DbError, cn->insertRows(QStringLiteral("T"), {QStringLiteral("Id"), QStringLiteral("Name")},
                                                         {{1000, QStringLiteral("a")}, {1, QStringLiteral("clash")}}));
        cn->exec(QStringLiteral("insert into T (Id, Name) values (2000, 'b')"));
        // Names go into the statement's text: anything but a plain name is
        // refused before a statement is made, and nothing is written.
        for (const auto& [table, column] : {std::pair<QString, QString>{QStringLiteral("T (Id) values (3000); drop table T; --"),
                                                                        QStringLiteral("Name")},
                                            {QStringLiteral("T"), QStringLiteral("Name) values ('x'); --")},
                                            {QStringLiteral("T"), QString()}}) {
            try {
                cn->insertRows(table, {column}, {{QStringLiteral("y")}});
                QFAIL("a name that is not plain was taken");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::Misuse);
            }
        }
        tr.commit();
        QCOMPARE(cn->fetchAll(QStringLiteral("select count(*) from T where Id >= 1000")).rows.at(0).at(0).toInt(), 1);
        QCOMPARE(cn->fetchAll(QStringLiteral("select count(*) from T")).rows.at(0).at(0).toInt(), 301);
    }

    // The process knows whether any write transaction of any connection is open.
    void writeTransactionOpenCoversEveryConnection()
    {
        ScratchFolder dir;
        auto a = scratch(dir, QStringLiteral("a.db"));
        auto b = scratch(dir, QStringLiteral("b.db"));
        QVERIFY(!writeTransactionOpen());
        {
            Transaction ta(a);
            QVERIFY(writeTransactionOpen());
            {
                Transaction tb(b);
                Transaction nested(b);
                nested.commit();
                tb.rollback();
            }
            QVERIFY(writeTransactionOpen());
            ta.commit();
        }
        QVERIFY(!writeTransactionOpen());
        try {
            Transaction t(a);
            throw DbError(ErrorKind::Other, 1, QStringLiteral("leaves the scope"));
        } catch (const DbError&) {
        }
        QVERIFY(!writeTransactionOpen());
    }

    // The database's own facts, asked the same way on both back ends.
    void capabilities()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        QCOMPARE(cn->schemaVersion(), 0);
        cn->setSchemaVersion(12345);
        QCOMPARE(cn->schemaVersion(), 12345);
        cn->execScript(QStringLiteral("create table T (Id integer primary key, Name varchar(20) collate nocase default 'x')"));
        cn->execScript(QStringLiteral("create index T_Name on T (Name)"));
        QVERIFY(cn->indexExists(QStringLiteral("t_name")));
        QVERIFY(!cn->indexExists(QStringLiteral("T_Other")));
        QCOMPARE(cn->columnsOf(QStringLiteral("t")).join(QLatin1Char(',')).toLower(), QStringLiteral("id,name"));
        if (cn->isServer()) {   // the catalog read as the standard view spells it
            cn->execScript(QStringLiteral("create table W (A double, B varchar(5), C text default 'y', D integer, E bigint, "
                                          "F varchar(8) collate nocase)"));
            for (const QString& table : {QStringLiteral("T"), QStringLiteral("w")}) {
                QList<QStringList> view;
                for (auto rs = cn->query(QStringLiteral("select column_name, data_type, collation_name, column_default from "
                                                        "information_schema.columns where table_schema = current_schema() "
                                                        "and table_name = lower(?) order by ordinal_position"),
                                         {table});
                     rs.next();)
                    view << QStringList{rs.str(QStringLiteral("column_name")), rs.str(QStringLiteral("data_type")),
                                        rs.str(QStringLiteral("collation_name")), rs.str(QStringLiteral("column_default"))};
                QList<QStringList> mine;
                for (const ColumnInfo& c : cn->columnInfo(table))
                    mine << QStringList{c.name, c.type, c.collation, c.dflt.isNull() ? QString() : c.dflt.toString()};
                QCOMPARE(mine, view);
                QVERIFY(mine.size() >= 2);
            }
        }
        // Another database of the installation is read under the name attach gives.
        auto other = scratch(dir, QStringLiteral("other.db"));
        other->execScript(QStringLiteral("create table O (V integer)"));
        other->exec(QStringLiteral("insert into O (V) values (7)"));
        QCOMPARE(cn->attach(dir.filePath(QStringLiteral("t.db"))), cn->isServer() ? QStringLiteral("t") : QStringLiteral("main"));
        const QString q = cn->attach(dir.filePath(QStringLiteral("other.db")));
        QCOMPARE(cn->fetchAll(QStringLiteral("select V from %1.O").arg(cn->quoteName(q))).rows.at(0).at(0).toInt(), 7);
        QVERIFY_THROWS_EXCEPTION(DbError, cn->attach(dir.filePath(QStringLiteral("missing.db"))));
    }

    // A literal built for statements sent together reads back as the text
    // it was made from, whether the server reads backslashes in plain
    // literals or not.
    void aQuotedLiteralReadsBackAsItsText()
    {
        if (!TestOnServer())
            QSKIP("a file's statements take their values as parameters");
        auto c = Connection::openServer(TestServerAddress(), QStringLiteral("public"));
        const QStringList texts = {QStringLiteral("plain"), QStringLiteral("it's"), QStringLiteral("a\\b"),
                                   QStringLiteral("\\'; select 1; --"), QStringLiteral("\"x\"=r/\"o\\\\\"")};
        for (const char* setting : {"on", "off"}) {
            c->execScript(QStringLiteral("SET standard_conforming_strings = %1").arg(QLatin1String(setting)));
            for (const QString& t : texts)
                // (a text of its own under each setting: a prepared statement keeps the reading it was made with)
                QCOMPARE(c->fetchAll(QStringLiteral("SELECT %1 AS read_with_%2").arg(quoteLiteral(t), QLatin1String(setting))).rows.at(0).at(0).toString(), t);
        }
        c->execScript(QStringLiteral("RESET standard_conforming_strings"));
    }

    // A server session that breaks is reported once, plainly, and the next
    // statement opens a new one. A transaction open at that moment fails
    // whole: its commit is refused and nothing of it is kept.
    // A closed connection leaves its session to the next one to the same
    // database, with nothing of the first left on it: not its schema, its
    // settings, its temporary tables nor its session locks. A kept session
    // that was ended meanwhile is not handed out.
    void idleSessionIsReusedClean()
    {
        if (!TestOnServer())
            QSKIP("a file has no session to keep");
        ScratchFolder dir;
        scratch(dir, QStringLiteral("a.db"))->execScript(QStringLiteral("create table A (Id integer primary key)"));
        scratch(dir, QStringLiteral("b.db"))->execScript(QStringLiteral("create table B (Id integer primary key)"));
        auto admin = Connection::openServer(TestServerAddress(), QStringLiteral("public"));
        auto pidOf = [](const ConnPtr& c) { return c->fetchAll(QStringLiteral("select pg_backend_pid()")).rows.at(0).at(0).toInt(); };
        auto value = [](const ConnPtr& c, const QString& sql) { return c->fetchAll(sql).rows.at(0).at(0).toString(); };
        int first = 0;
        {
            auto a = Connection::open(dir.filePath(QStringLiteral("a.db")), Connection::Mode::ReadOnly);
            a->setBusyTimeout(1234);
            a->query(QStringLiteral("select pg_advisory_lock(77)")).next();
            first = pidOf(a);
        }
        // The lock went with the reset, before the session is taken again.
        QVERIFY(QTest::qWaitFor([&] {
            return value(admin, QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and objid = 77")) == "0";
        }, kProgramWaitMs));
        {
            auto a = Connection::open(dir.filePath(QStringLiteral("a.db")));
            QCOMPARE(pidOf(a), first);
            a->execScript(QStringLiteral("create temporary table Scratch (Id integer)"));
        }
        auto b = Connection::open(dir.filePath(QStringLiteral("b.db")));
        QCOMPARE(pidOf(b), first);
        QCOMPARE(value(b, QStringLiteral("select current_schema()")), QStringLiteral("b"));
        QCOMPARE(value(b, QStringLiteral("show default_transaction_read_only")), QStringLiteral("off"));
        QCOMPARE(value(b, QStringLiteral("select setting from pg_settings where name = 'lock_timeout'")),
                 QString::number(b->busyTimeout()));
        QCOMPARE(value(b, QStringLiteral("select count(*) from pg_tables where tablename = 'scratch'")), QStringLiteral("0"));
        b->exec(QStringLiteral("insert into B (Id) values (1)"));

        // Ended while kept: the next connection gets a new session and works.
        b.reset();
        admin->query(QStringLiteral("select pg_terminate_backend(CAST(? AS INTEGER))"), {first}).next();
        QVERIFY(QTest::qWaitFor([&] {
            return value(admin, QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(first)) == "0";
        }, kProgramWaitMs));
        auto again = Connection::open(dir.filePath(QStringLiteral("b.db")));
        QVERIFY(pidOf(again) != first);
        QCOMPARE(value(again, QStringLiteral("select count(*) from B")), QStringLiteral("1"));
    }

    void brokenSessionIsOpenedAgain()
    {
        if (!TestOnServer())
            QSKIP("a file has no session to lose");
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table T (Id integer primary key, Name varchar(20))"));
        cn->exec(QStringLiteral("insert into T (Id, Name) values (1, 'one')"));
        auto admin = Connection::openServer(TestServerAddress(), QStringLiteral("public"));
        auto sessionOf = [](const ConnPtr& c) { return c->fetchAll(QStringLiteral("select pg_backend_pid()")).rows.at(0).at(0).toInt(); };
        auto end = [&](int pid) { admin->query(QStringLiteral("select pg_terminate_backend(CAST(? AS INTEGER))"), {pid}).next(); };

        end(sessionOf(cn));
        try {
            cn->exec(QStringLiteral("update T set Name = 'one' where Id = ?"), {1});
            QFAIL("the broken session went unnoticed");
        } catch (const DbError& e) {
            QVERIFY(e.isConnectionLost());
            // What happened, and what the program does next.
            QCOMPARE(e.description(), QStringLiteral("The connection to the database server was lost, so what was under way "
                                                     "was not saved. The program connects again at its next step."));
            QVERIFY(e.source().isEmpty());
        }
        QCOMPARE(cn->fetchAll(QStringLiteral("select Name from T where Id = 1")).rows.at(0).at(0).toString(), QStringLiteral("one"));
        cn->setBusyTimeout(1234);   // the new session has the connection's settings
        QCOMPARE(cn->fetchAll(QStringLiteral("show lock_timeout")).rows.at(0).at(0).toString(), QStringLiteral("1234ms"));

        {
            Transaction tr(cn);
            cn->exec(QStringLiteral("insert into T (Id, Name) values (2, 'two')"));
            QVERIFY(writeTransactionOpen());
            end(sessionOf(cn));
            QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(QStringLiteral("insert into T (Id, Name) values (3, 'three')")));
            // Every later statement of the transaction fails too, and so does its commit.
            QVERIFY_THROWS_EXCEPTION(DbError, cn->exec(QStringLiteral("insert into T (Id, Name) values (4, 'four')")));
            try {
                tr.commit();
                QFAIL("a lost transaction was committed");
            } catch (const DbError& e) {
                QVERIFY(e.isConnectionLost());
            }
        }
        QVERIFY(!writeTransactionOpen());
        QCOMPARE(cn->fetchAll(QStringLiteral("select count(*) from T")).rows.at(0).at(0).toInt(), 1);
        Transaction tr(cn);
        cn->exec(QStringLiteral("insert into T (Id, Name) values (2, 'two')"));
        tr.commit();
        QCOMPARE(cn->fetchAll(QStringLiteral("select count(*) from T")).rows.at(0).at(0).toInt(), 2);

        // Another connection of the process asks its session before its next
        // statement: a sound one is kept; one that the server ended too is
        // opened again without a word, so one broken server is reported once.
        auto other = scratch(dir, QStringLiteral("u.db"));
        const int before = sessionOf(other);
        end(sessionOf(cn));
        QVERIFY_THROWS_EXCEPTION(DbError, cn->fetchAll(QStringLiteral("select 1")));
        QCOMPARE(sessionOf(other), before);
        end(sessionOf(cn));
        end(before);
        QVERIFY(QTest::qWaitFor([&] {
            return admin->fetchAll(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(before))
                       .rows.at(0).at(0).toInt() == 0;
        }, kProgramWaitMs));
        QVERIFY_THROWS_EXCEPTION(DbError, cn->fetchAll(QStringLiteral("select 1")));
        QVERIFY(sessionOf(other) != before);
    }

    // A session that only read and broke says what it was reading, in the
    // words the database's opener gave it (every connection to the same
    // database takes them, one opened later too; without them the
    // database's own name), and that nothing was changed: a read session, a
    // read transaction of a writing connection, a query of a writing
    // connection on its own, a report run's own rows, and a read whose wait
    // for the server the user left. A write says what was not saved.
    void aLostReadSaysWhatWasRead()
    {
        if (!TestOnServer())
            QSKIP("a file has no session to lose");
        ScratchFolder dir;
        scratch(dir)->execScript(QStringLiteral("create table T (Id integer primary key)"));
        const QString path = dir.filePath(QStringLiteral("t.db"));
        auto admin = Connection::openServer(TestServerAddress(), QStringLiteral("public"));
        auto sessionOf = [](const ConnPtr& c) { return c->fetchAll(QStringLiteral("select pg_backend_pid()")).rows.at(0).at(0).toInt(); };
        auto end = [&](int pid) { admin->query(QStringLiteral("select pg_terminate_backend(CAST(? AS INTEGER))"), {pid}).next(); };
        auto lostWords = [&](const ConnPtr& cn) {
            try {
                cn->query(QStringLiteral("select count(*) from T")).next();
            } catch (const DbError& e) {
                return e.isConnectionLost() ? e.description() : QStringLiteral("not lost: ") + e.description();
            }
            return QStringLiteral("nothing lost");
        };
        const QString readWords = QStringLiteral("The connection to the database server was lost while reading %1. Reading "
                                                 "changes nothing, so nothing was changed. The program connects again at its "
                                                 "next step.");
        {
            auto reader = Connection::open(path, Connection::Mode::ReadOnly);
            end(sessionOf(reader));
            QCOMPARE(lostWords(reader), readWords.arg(QStringLiteral("the database \"%1\"").arg(reader->schemaName())));
        }
        auto writer = Connection::open(path);
        writer->setDisplayName(QStringLiteral("the masters of Lakeside Stores"));
        auto reader = Connection::open(path, Connection::Mode::ReadOnly);   // opened after the name was given
        QCOMPARE(reader->displayName(), QStringLiteral("the masters of Lakeside Stores"));
        end(sessionOf(reader));
        QCOMPARE(lostWords(reader), readWords.arg(QStringLiteral("the masters of Lakeside Stores")));
        {
            ReadSnapshot snapshot;
            snapshot.add(writer);
            end(sessionOf(writer));
            QCOMPARE(lostWords(writer), readWords.arg(QStringLiteral("the masters of Lakeside Stores")));
        }
        // What the writing connection has under way when its session
        // breaks: its words are a read's or a write's.
        const QString read = readWords.arg(QStringLiteral("the masters of Lakeside Stores"));
        const QString lost = db::connectionLostMessage();
        QVERIFY(!lost.contains(QStringLiteral("reading")));
        std::unique_ptr<Transaction> open;   // begun before the session breaks
        int id = 0;
        const struct {
            const char* what;
            std::function<void()> before, step;
            QString words;
        } steps[] = {
            {"a query on its own", {}, [&] { writer->query(QStringLiteral("select count(*) from T")).next(); }, read},
            {"a query past a comment, a literal naming a write", {},
             [&] { writer->query(QStringLiteral("-- how many\nselect count(*) from T where 'delete' <> ''")).next(); }, read},
            {"a write on its own", {}, [&] { writer->exec(QStringLiteral("insert into T (Id) values (?)"), {++id}); }, lost},
            {"the begin of a read", {}, [&] { ReadSnapshot r; r.add(writer); }, read},
            {"the begin of a write", {}, [&] { Transaction t(writer); }, lost},
            {"the begin of a report run's own rows", {}, [&] { Transaction t(writer, Transaction::Lock::Rows); }, read},
            {"a query inside a write", [&] { open = std::make_unique<Transaction>(writer); },
             [&] { writer->query(QStringLiteral("select count(*) from T")).next(); }, lost},
            {"a report run's own rows", [&] { open = std::make_unique<Transaction>(writer, Transaction::Lock::Rows); },
             [&] { writer->exec(QStringLiteral("insert into T (Id) values (?)"), {++id}); }, read},
        };
        for (const auto& s : steps) {
            if (s.before)
                s.before();
            end(sessionOf(writer));
            QString said = QStringLiteral("nothing lost");
            try {
                s.step();
            } catch (const DbError& e) {
                said = e.isConnectionLost() ? e.description() : QStringLiteral("not lost: ") + e.description();
            }
            open.reset();
            QVERIFY2(said == s.words, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(s.what), said)));
        }

        // A read's wait that the user left says what it was reading, and
        // nothing of it speaks of saving: a read session's, a query's on its own.
        const QString left = QStringLiteral("The wait for the database server was stopped and its connection closed. The "
                                            "program was only reading the masters of Lakeside Stores, so nothing was changed.");
        QCOMPARE(db::leftReadMessage(QStringLiteral("the masters of Lakeside Stores")), left);
        QVERIFY2(db::isNoAnswerMessage(left) && db::isLostSessionMessage(left), qPrintable(left));
        QCOMPARE(db::leftWaitError(reader->readWords()).description(), left);
        // The words of a query whose wait the user leaves as soon as asked.
        auto leftWords = [](const ConnPtr& cn, const QString& sql) {
            db::setServerWaitHook([](db::ServerWait, qint64 ms) { return ms >= db::waits::kServerLeaveAskMs; });
            auto hookOff = qScopeGuard([] { db::setServerWaitHook({}); });
            try {
                cn->query(sql).next();
            } catch (const DbError& e) {
                return e.isNoAnswer() ? e.description() : QStringLiteral("not left: ") + e.description();
            }
            return QStringLiteral("the wait went on");
        };
        for (const ConnPtr& cn : {reader, writer})
            QCOMPARE(leftWords(cn, QStringLiteral("select pg_sleep(5)")), left);
        // A wait left while the connection opens its next session (its
        // opening statement held behind a lock on the server's catalogue of
        // schemas) says the same, not that a session was lost.
        QCOMPARE(lostWords(writer), QStringLiteral("nothing lost"));
        end(sessionOf(writer));
        QCOMPARE(lostWords(writer), read);
        {
            // (The catalogue of the scratch database's own.)
            RawSession hold(db::readInstallationBackend(dir.path()).address);
            hold.exec(QStringLiteral("BEGIN; LOCK TABLE pg_catalog.pg_namespace IN ACCESS EXCLUSIVE MODE"));
            QCOMPARE(leftWords(writer, QStringLiteral("select count(*) from T")), left);
        }
        QCOMPARE(lostWords(writer), QStringLiteral("nothing lost"));
    }

    // A run's lock lasts as long as the session that took it. Another
    // session of the process that breaks takes nothing from it. When its own
    // session breaks, the lock is lost and never taken again on its own
    // (another connection can take it), no row of the run is written on the
    // strength of it, and it counts as kept again only once taken anew.
    void runLockLastsAsLongAsItsSession()
    {
        if (!TestOnServer())
            QSKIP("a file's lock lasts as long as its connection");
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table R (RunId integer, V integer)"));
        auto other = scratch(dir, QStringLiteral("u.db"));
        auto rival = Connection::open(dir.filePath(QStringLiteral("t.db")));
        auto admin = Connection::openServer(TestServerAddress(), QStringLiteral("public"));
        auto sessionOf = [](const ConnPtr& c) { return c->fetchAll(QStringLiteral("select pg_backend_pid()")).rows.at(0).at(0).toInt(); };
        auto end = [&](int pid) {
            admin->query(QStringLiteral("select pg_terminate_backend(CAST(? AS INTEGER))"), {pid}).next();
            QVERIFY(QTest::qWaitFor([&] {
                return admin->fetchAll(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid))
                           .rows.at(0).at(0).toInt() == 0;
            }, kProgramWaitMs));
        };
        using L = Connection::RunLock;
        QCOMPARE(cn->lockRun(5), L::Taken);
        QVERIFY(cn->runLockKept(5));
        const int session = sessionOf(cn);

        end(sessionOf(other));
        QVERIFY_THROWS_EXCEPTION(DbError, other->fetchAll(QStringLiteral("select 1")));
        QVERIFY(cn->runLockKept(5));
        QCOMPARE(sessionOf(cn), session);
        QCOMPARE(rival->lockRun(5), L::Held);

        end(session);
        QVERIFY(!cn->runLockKept(5));
        QVERIFY(cn->runLockLost(5));
        QCOMPARE(rival->lockRun(5), L::Taken);
        try {
            RunWrite w(cn, 5, {{QStringLiteral("R"), QStringLiteral("RunId")}});
            cn->exec(QStringLiteral("insert into R (RunId, V) values (5, 1)"));
            w.commit();
            QFAIL("a run whose lock was lost was written");
        } catch (const DbError& e) {
            // A run's own rows are no save of the user's.
            QVERIFY(e.isConnectionLost());
            QVERIFY2(e.description().contains(QStringLiteral("nothing was changed")) && !e.description().contains(QStringLiteral("saved")),
                     e.what());
        }
        QCOMPARE(cn->fetchAll(QStringLiteral("select count(*) from R")).rows.at(0).at(0).toInt(), 0);
        QCOMPARE(cn->lockRun(5), L::Held);
        rival->unlockRun(5);
        QCOMPARE(cn->lockRun(5), L::Taken);
        QVERIFY(!cn->runLockLost(5));
        QVERIFY(cn->runLockKept(5));
    }

    // A server that stops answering holds a connection for seconds, not for
    // good: a session is opened with a connect timeout and keepalives that
    // give up on a silent server within two minutes, on the Unix socket of
    // the test server too.
    void serverSessionGivesUpOnASilentServer()
    {
        const auto options = ServerConnection::sessionOptions(TestServerAddress());
        auto valueOf = [&](const QByteArray& key) {
            for (const auto& [k, v] : options)
                if (k == key)
                    return v.toInt();
            return 0;
        };
        QVERIFY(valueOf("connect_timeout") > 0 && valueOf("connect_timeout") <= 30);
        QCOMPARE(valueOf("keepalives"), 1);
        QVERIFY(valueOf("keepalives_idle") > 0 && valueOf("keepalives_interval") > 0 && valueOf("keepalives_count") > 0);
        QVERIFY(valueOf("keepalives_idle") + valueOf("keepalives_interval") * valueOf("keepalives_count") <= 120);
        // Over TCP, a statement whose sending the server never acknowledges
        // fails the session once the program's limit for an answer has passed.
        QCOMPARE(valueOf("tcp_user_timeout"), db::waits::kConnectionDeadMs);
        if (!TestOnServer())
            return;
        ScratchFolder dir;
        auto cn = scratch(dir);
        auto* server = dynamic_cast<ServerConnection*>(cn.get());
        QVERIFY(server);
        for (const char* key : {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                                "tcp_user_timeout"})
            QCOMPARE(server->sessionOption(key), QByteArray::number(valueOf(key)));
    }

    // A right the login lacks is named as the server names the object and
    // as the statement uses it: a table where the statement writes it, and
    // read where it only reads it (a table the insert reads from, not the
    // one it adds to); a sequence gives numbers; a schema is used; a
    // function is run; an owner's right changes or removes.
    void aMissingRightIsNamedAsTheServerSaysIt_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("words");
        auto row = [](const char* name, const char* sql, const char* server, const char* words) {
            QTest::newRow(name) << QString::fromUtf8(sql) << QString::fromUtf8(server) << QString::fromUtf8(words);
        };
        row("insert into the table", "INSERT INTO t (k) VALUES (1)", "ERROR:  permission denied for table t", "add rows to the table t");
        row("insert, the table it reads", "insert into t select k from u where k > 0", "ERROR:  permission denied for table u",
            "read the table u");
        row("a quoted, qualified table", "UPDATE \"s\".\"T\" SET v = 1", "ERROR:  permission denied for table T", "change the table T");
        row("update reading another", "UPDATE t SET v = u.v FROM u WHERE t.k = u.k", "ERROR:  permission denied for table u",
            "read the table u");
        row("delete", "-- gone\nDELETE FROM only t WHERE k = 1", "ERROR:  permission denied for table t", "remove rows from the table t");
        row("an upsert's update is no table", "INSERT INTO t (k) VALUES (1) ON CONFLICT (k) DO UPDATE SET v = 2",
            "ERROR:  permission denied for table t", "add rows to the table t");
        row("rows locked", "SELECT k FROM t WHERE k = 1 FOR UPDATE", "ERROR:  permission denied for table t",
            "read and lock the rows of the table t");
        row("copy in", "COPY t (k, v) FROM STDIN", "ERROR:  permission denied for table t", "add rows to the table t");
        row("a view", "SELECT * FROM v", "ERROR:  permission denied for view v", "read the view v");
        row("a column", "UPDATE t SET v = 1", "ERROR:  permission denied for column \"v\" of relation \"t\"",
            "change the column v of the table t");
        row("a sequence by nextval", "SELECT nextval('t_k_seq')", "ERROR:  permission denied for sequence t_k_seq",
            "take numbers from the sequence t_k_seq");
        row("a sequence by an insert's default", "INSERT INTO t (v) VALUES (1)", "ERROR:  permission denied for sequence t_k_seq",
            "take numbers from the sequence t_k_seq");
        row("a sequence set", "SELECT setval('t_k_seq', 5)", "ERROR:  permission denied for sequence t_k_seq",
            "set the sequence t_k_seq");
        row("a sequence read", "SELECT last_value FROM t_k_seq", "ERROR:  permission denied for sequence t_k_seq",
            "read the sequence t_k_seq");
        row("a schema", "INSERT INTO s.t (k) VALUES (1)", "ERROR:  permission denied for schema s", "use the schema s");
        row("a schema made into", "CREATE TABLE s.t (k integer)", "ERROR:  permission denied for schema s",
            "make objects in the schema s");
        row("a function", "SELECT f(1)", "ERROR:  permission denied for function f", "run the function f");
        row("an owner's right", "ALTER TABLE t ADD COLUMN w integer", "ERROR:  must be owner of table t", "change the table t");
        row("an owner's right to drop", "DROP TABLE t", "ERROR:  must be owner of table t", "remove the table t");
        row("no object named", "DELETE FROM t", "ERROR:  permission denied", "remove rows from what it needs here");
    }
    void aMissingRightIsNamedAsTheServerSaysIt()
    {
        QFETCH(QString, sql);
        QFETCH(QString, server);
        QFETCH(QString, words);
        const QString said = deniedMessage(sql, server);
        QCOMPARE(said, QStringLiteral("The database server does not let this workstation's login %1, so this can not be "
                                      "done. The server's administrator can give it that right. (The server said: %2)")
                           .arg(words, server.mid(QStringLiteral("ERROR:  ").size())));
        QVERIFY(isDeniedMessage(said));
    }

    // The same from the server itself: a login with no right to a table's
    // sequence, to a function, to a schema or to another table is refused
    // in words that name the right the statement lacked on that object.
    void aServersRefusalNamesTheRightOnItsObject()
    {
        if (!TestOnServer())
            QSKIP("a server's rights");
        ScratchFolder dir;
        const db::ServerAddress owner = readInstallationBackend(dir.path()).address;
        auto admin = Connection::openServer(owner, QStringLiteral("public"));
        const QString role = QStringLiteral("qv_lacks_%1").arg(QCoreApplication::applicationPid());
        admin->execScript(QStringLiteral(
            "CREATE ROLE %1 LOGIN; CREATE SCHEMA rights; CREATE SCHEMA closed; "
            "CREATE TABLE rights.t (k serial PRIMARY KEY, v integer); CREATE TABLE rights.u (k integer); "
            "CREATE TABLE closed.c (k integer); "
            "CREATE FUNCTION rights.f(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1'; "
            "REVOKE EXECUTE ON FUNCTION rights.f(integer) FROM PUBLIC; "
            "GRANT USAGE ON SCHEMA rights TO %1; GRANT SELECT, INSERT ON rights.t TO %1")
                              .arg(role));
        auto dropped = CleanUp([&] {
            admin->execScript(QStringLiteral("DROP SCHEMA rights CASCADE; DROP SCHEMA closed CASCADE; DROP ROLE %1").arg(role));
        });
        db::ServerAddress as = owner;
        as.user = role;
        const QList<std::pair<QString, QString>> cases = {
            {QStringLiteral("INSERT INTO t (v) VALUES (1)"), QStringLiteral("take numbers from the sequence t_k_seq")},
            {QStringLiteral("SELECT f(1)"), QStringLiteral("run the function f")},
            {QStringLiteral("SELECT k FROM closed.c"), QStringLiteral("use the schema closed")},
            {QStringLiteral("INSERT INTO t (k, v) SELECT k, 1 FROM u"), QStringLiteral("read the table u")},
            {QStringLiteral("DELETE FROM t"), QStringLiteral("remove rows from the table t")},
        };
        for (const auto& [sql, words] : cases) {
            auto cn = Connection::openServer(as, QStringLiteral("rights"));
            try {
                cn->exec(sql);
                QFAIL(qPrintable(sql));
            } catch (const DbError& e) {
                QVERIFY2(e.isDenied(), e.what());
                QVERIFY2(e.description().startsWith(QStringLiteral("The database server does not let this workstation's "
                                                                   "login %1, so this can not be done.")
                                                         .arg(words)),
                         qPrintable(sql + QStringLiteral(": ") + e.description()));
            }
        }
    }

    void errorKinds()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        struct Case { const char* sql; ErrorKind kind; };
        const Case cases[] = {
            {"select * from NoSuchTable", ErrorKind::MissingTable},
            {"selec 1", ErrorKind::Syntax},
        };
        for (const auto& c : cases) {
            try {
                cn->query(QString::fromLatin1(c.sql)).next();
                QFAIL(c.sql);
            } catch (const DbError& e) {
                QCOMPARE(int(e.kind()), int(c.kind));
                QCOMPARE(e.source(), QString::fromLatin1(c.sql));
            }
        }
        try {
            Connection::open(dir.filePath(QStringLiteral("missing.db")));
            QFAIL("a missing file was opened");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), ErrorKind::CannotOpen);
        }
        QFile junk(dir.filePath(QStringLiteral("junk.db")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        try {
            Connection::open(junk.fileName());
            QFAIL("a file that is no database was opened");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), ErrorKind::CannotOpen);
        }
    }

    // A statement's error keeps the server's words (it may be shown to the
    // user) without any value of the installation's settings that stands in
    // it: the database's name and the user's left out.
    void statementErrorsCarryNoSettingsValue()
    {
        if (!TestOnServer())
            QSKIP("the settings of a server installation");
        ScratchFolder dir;
        auto cn = scratch(dir);
        auto rs = cn->query(QStringLiteral("select current_database(), current_user"));
        QVERIFY(rs.next());
        QStringList names{rs.value(0).toString()};
        if (!TestServerAddress().user.trimmed().isEmpty())
            names << rs.value(1).toString();
        for (const QString& name : names) {
            QVERIFY(!name.isEmpty());
            try {
                cn->query(QStringLiteral("select cast(cast(? as text) || ' is no number' as integer)"), {name}).next();
                QFAIL("the text was taken for a number");
            } catch (const DbError& e) {
                QVERIFY2(e.description().contains(QStringLiteral("is no number")), qPrintable(e.description()));
                QVERIFY2(!e.description().contains(name), qPrintable(e.description()));
                QVERIFY(!QString::fromUtf8(e.what()).contains(name));
            }
        }
    }

    void busyWriterGetsAnotherUserAndRollsBack()
    {
        ScratchFolder dir;
        auto a = scratch(dir);
        a->execScript(QStringLiteral("create table K (Id integer primary key)"));
        auto b = Connection::open(dir.filePath(QStringLiteral("t.db")));
        b->setBusyTimeout(100);
        Transaction holding(a);
        a->exec(QStringLiteral("insert into K values (1)"));
        try {
            Transaction tr(b);
            b->exec(QStringLiteral("insert into K values (2)"));
            tr.commit();
            QFAIL("the second writer did not wait for the first");
        } catch (const DbError& e) {
            QVERIFY(e.isBusy());
        }
        QCOMPARE(b->transactionDepth(), 0);
        holding.commit();
        // The second connection works again once the first is done.
        Transaction tr(b);
        b->exec(QStringLiteral("insert into K values (2)"));
        tr.commit();
        auto rs = a->query(QStringLiteral("select count(*) from K"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 2);
    }

    // A writer that waits for a busy file in slices (a window's run, which
    // repaints between them) stays seen as waiting between its slices, so a
    // run written in parts lets it in after its part; a delete in the
    // background never shows itself waiting, so no part ends early for it.
    // Each is asked whether to go on between its slices: there it waits.
    void slicedWaitsShowThemselvesBackgroundDeletesNever()
    {
        if (TestOnServer())
            QSKIP("a server's writers take no turns on a file");
        ScratchFolder dir;
        auto a = scratch(dir);
        a->execScript(QStringLiteral("create table R (RunId integer, V integer);"
                                     "insert into R values (7, 1), (7, 2), (8, 1)"));
        QCOMPARE(a->lockRun(1), Connection::RunLock::Taken);   // the lock file, as a work file has it
        auto b = Connection::open(dir.filePath(QStringLiteral("t.db")));
        QVERIFY(b->busyTimeout() > waits::kSliceMs);
        const QList<RunTable> tables{{QStringLiteral("R"), QStringLiteral("RunId")}};
        QList<bool> seen;
        auto twoSlices = [&] {
            seen << a->writersWaiting();
            return seen.size() < 2;
        };
        auto busy = [](const std::function<void()>& f) {
            try {
                f();
            } catch (const DbError& e) {
                return e.isBusy();
            }
            return false;
        };
        int attempts = 0;
        {
            Transaction holding(a);
            a->exec(QStringLiteral("insert into R values (9, 1)"));
            QVERIFY(busy([&] {
                waitForStore(b, [&] {
                    ++attempts;
                    Transaction t(b);
                    t.commit();
                }, twoSlices);
            }));
            QCOMPARE(seen, (QList<bool>{true, true}));
            QCOMPARE(attempts, 1);   // the slices after the first wait for the lock alone
            QVERIFY(!a->writersWaiting());   // given up: no longer waiting
            seen.clear();
            QVERIFY(busy([&] { deleteRunRows(b, 7, tables, twoSlices); }));
            QCOMPARE(seen, (QList<bool>{false, false}));
            holding.rollback();
        }
        // A wait of several slices begins its work twice: at the start, and
        // once the lock was free (the holder lets go at the third slice).
        {
            auto holding = std::make_unique<Transaction>(a);
            a->exec(QStringLiteral("insert into R values (9, 2)"));
            seen.clear();
            attempts = 0;
            waitForStore(b, [&] {
                ++attempts;
                Transaction t(b);
                b->exec(QStringLiteral("insert into R values (10, 1)"));
                t.commit();
            }, [&] {
                seen << a->writersWaiting();
                if (seen.size() == 3)
                    holding.reset();
                return true;
            });
            QCOMPARE(seen, (QList<bool>{true, true, true}));
            QCOMPARE(attempts, 2);
            QVERIFY(!a->writersWaiting());
            auto rs = a->query(QStringLiteral("select count(*) from R where RunId in (9, 10)"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toInt(), 1);   // the holder's row rolled back, the waiter's written
            a->exec(QStringLiteral("delete from R where RunId = 10"));
        }
        // With the file free the delete takes the rows of its run, and only those.
        QVERIFY(deleteRunRows(b, 7, tables, [] { return true; }));
        auto rs = a->query(QStringLiteral("select group_concat(RunId) from (select RunId from R order by RunId)"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toString(), QStringLiteral("8"));
    }

    // A writer that shows itself waiting for the whole of a delete in the
    // background and never takes its turn (its process stopped while it
    // waited) holds the delete up for one turn at a time: the delete ends
    // with every row of its run gone, and only those, while the writer still
    // shows. The run's few rows lie far apart in the table, so that the
    // delete goes in many parts.
    void aBackgroundDeleteEndsBesideAWriterThatNeverComes()
    {
        if (TestOnServer())
            QSKIP("a server shows no writers that wait: its deletes take no turns");
        ScratchFolder dir;
        auto a = scratch(dir);
        a->execScript(QStringLiteral("create table R (RunId integer, V integer)"));
        const QList<std::pair<qint64, int>> rows{{1, 7}, {2, 8}, {5000001, 7}, {10000001, 7}};
        for (const auto& [rowid, run] : rows)
            a->exec(QStringLiteral("insert into R (rowid, RunId, V) values (?, ?, 1)"), {rowid, run});
        QCOMPARE(a->lockRun(1), Connection::RunLock::Taken);   // the lock file, as a work file has it
        // The writer's mark: the first byte of the lock file, held shared
        // by a description of the file of its own.
        const QByteArray lockFile = QFile::encodeName(QFileInfo(dir.filePath(QStringLiteral("t.db"))).canonicalFilePath() + QStringLiteral("-runs"));
        const int fd = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY2(fd >= 0, lockFile.constData());
        auto closeFd = qScopeGuard([fd] { ::close(fd); });
        struct flock mark {};
        mark.l_type = F_RDLCK;
        mark.l_whence = SEEK_SET;
        mark.l_len = 1;
        QVERIFY(::fcntl(fd, F_OFD_SETLK, &mark) == 0);
        auto b = Connection::open(dir.filePath(QStringLiteral("t.db")));
        QVERIFY(b->writersWaiting());
        QElapsedTimer waited;
        waited.start();
        const bool whole = deleteRunRows(b, 7, {{QStringLiteral("R"), QStringLiteral("RunId")}},
                                         [&] { return waited.elapsed() < kProgramWaitMs; });
        QVERIFY2(whole, "the delete did not end beside a writer that shows itself waiting");
        QVERIFY(b->writersWaiting());
        auto rs = a->query(QStringLiteral("select group_concat(RunId) from R"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toString(), QStringLiteral("8"));
    }

    // Exact sums of figures in SQL, alike on both back ends: figsum groups,
    // figadd adds two values (an upsert's running sum), both read each
    // value as its figure; NULLs as sum() and + take them; quoted text and
    // other names are left alone.
    void figureSumsInSql()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table T (G integer, Qty double); "
                                      "create table S (K integer primary key, Qty double)"));
        const QList<QVariantList> rows{{1, 1000000000.555}, {1, -999999998.0}, {2, 0.1}, {2, 0.2}, {3, QVariant()},
                                       {4, 100000000.555}, {4, -99999998.0}};
        for (const QVariantList& r : rows)
            cn->exec(QStringLiteral("insert into T (G, Qty) values (?, ?)"), r);
        for (int i = 0; i < 1000; ++i)
            cn->exec(QStringLiteral("insert into T (G, Qty) values (5, 0.1)"));
        QStringList sums;
        auto rs = cn->query(QStringLiteral("select G, figsum(Qty), FIGSUM ( Qty * -1 ) from T group by G order by G"));
        auto text = [](const QVariant& v) { return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'g', 17); };
        while (rs.next())
            sums << QStringLiteral("%1: %2 %3").arg(rs.value(0).toString(), text(rs.value(1)), text(rs.value(2)));
        QCOMPARE(sums, QStringList({QStringLiteral("1: 2.5550000000000002 -2.5550000000000002"), QStringLiteral("2: 0.29999999999999999 -0.29999999999999999"),
                                    QStringLiteral("3: null null"), QStringLiteral("4: 2.5550000000000002 -2.5550000000000002"),
                                    QStringLiteral("5: 100 -100")}));
        rs = cn->query(QStringLiteral("select figadd(0.1, 0.2), figadd(figsum(Qty), 0.445), figadd(null, 1), 'figsum(x)', "
                                      "figsum(Qty) is null from T where G = ?"),
                       {1});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toDouble(), 0.3);
        QCOMPARE(rs.value(1).toDouble(), 3.0);
        QVERIFY(rs.value(2).isNull());
        QCOMPARE(rs.value(3).toString(), QStringLiteral("figsum(x)"));
        QCOMPARE(rs.value(4).toLongLong(), 0);
        // A running sum kept by an upsert stays the exact sum at any count.
        const QString upsert = QStringLiteral("insert into S (K, Qty) values (1, ?) on conflict (K) do update set Qty = figadd(S.Qty, excluded.Qty)");
        {
            Transaction tr(cn);
            for (int i = 0; i < 2000; ++i)
                cn->exec(upsert, {i % 2 == 0 ? 1000000.123 : -999999.877});
            tr.commit();
        }
        QCOMPARE(Val(GetFldVal(cn, QStringLiteral("select Qty from S where K = 1"))), 246.0);
    }

    void threeProcessesNeverDuplicateAKey()
    {
        ScratchFolder dir;
        const QString path = dir.filePath(QStringLiteral("keys.db"));
        scratch(dir, QStringLiteral("keys.db"))->execScript(QStringLiteral("create table Keys (KeyId integer primary key, Who integer)"));
        const int each = 150;
        ChildProcess p[3];
        for (QProcess& w : p)
            w.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), path, QString::number(each)});
        for (QProcess& w : p) {
            QVERIFY(w.waitForFinished(kProgramWaitMs));
            QVERIFY2(w.exitCode() == 0, w.readAllStandardError().constData());
        }
        auto cn = Connection::open(path);
        auto rs = cn->query(QStringLiteral("select count(*), count(distinct KeyId), max(KeyId), count(distinct Who) from Keys"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 3 * each);
        QCOMPARE(rs.value(1).toInt(), 3 * each);
        QCOMPARE(rs.value(2).toInt(), 3 * each);
        QCOMPARE(rs.value(3).toInt(), 3);
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        try {
            return runWriter(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
        } catch (const std::exception& e) {
            fprintf(stderr, "writer: %s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    testshard::Guarded<TestDatabase> t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_Database.moc"
