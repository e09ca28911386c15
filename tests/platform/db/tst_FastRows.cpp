// Typed reading and writing of many rows (RowReader, RowWriter): what they
// write and read is what Recordset and Connection write and read, on the back
// end that the test support selects; their refusals and errors.
#include "platform/db/Database.h"
#include "platform/db/FastRows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace db;

namespace {

ConnPtr scratch(const ScratchFolder& dir)
{
    auto cn = Connection::open(dir.filePath(QStringLiteral("t.db")), Connection::Mode::CreateIfMissing);
    cn->execScript(QStringLiteral("create table T (Id integer primary key, N integer, D double, S varchar(40) collate nocase, "
                                  "V varchar(20), B integer)"));
    return cn;
}

// The rows of T as Recordset reads them: one text a row.
QStringList rowsOf(const ConnPtr& cn)
{
    QStringList out;
    auto rs = cn->query(QStringLiteral("select Id, N, D, S, V, B from T order by Id"));
    while (rs.next()) {
        QStringList cells;
        for (int i = 0; i < 6; ++i)
            cells << (rs.value(i).isNull() ? QStringLiteral("<null>") : rs.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

class TestFastRows : public QObject {
    Q_OBJECT
private slots:
    // Rows written in full statements and a rest of two sizes read back the
    // same through Recordset and RowReader: whole numbers, decimals, texts
    // with other scripts, a null QString as the empty text, Null, a date.
    void writtenRowsReadBackTheSame()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        // Tabs, line breaks and backslashes, before and after other scripts.
        const QStringList texts = {QStringLiteral("Ganesh"), QStringLiteral("Ganesh"), QStringLiteral("गणेश ट्रेडर्स"),
                                   QString(), QStringLiteral("Ganesh"), QStringLiteral(""),
                                   QStringLiteral("a\tb\\c\r\nd"), QStringLiteral("x\\गणेश\tब\\N\n")};
        QStringList expected;
        {
            Transaction t(cn);
            RowWriter w(cn, QStringLiteral("T"),
                        {QStringLiteral("Id"), QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("S"), QStringLiteral("V"),
                         QStringLiteral("B")});
            // 100 rows a statement for six columns: 2 full statements and
            // a rest of 37, then 5 more rows on a rest statement of its own.
            for (int id = 1; id <= 242; ++id) {
                const QString s = texts.at(id % texts.size());
                w.add(qint64(id)).add(id * 1000003LL).add(id / 8.0).add(s);
                if (id % 3 == 0)
                    w.addNull();
                else
                    w.add(QVariant(QDate(2024, 4, 1).addDays(id)));
                w.add(id % 2 == 0).endRow();
                expected << QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(id)
                                .arg(id * 1000003LL)
                                .arg(QVariant(id / 8.0).toString(), s,
                                     id % 3 == 0 ? QStringLiteral("<null>") : QDate(2024, 4, 1).addDays(id).toString(Qt::ISODate))
                                .arg(id % 2 == 0 ? 1 : 0);
                if (id == 237)
                    w.flush();
            }
            w.flush();
            t.commit();
        }
        QCOMPARE(rowsOf(cn), expected);

        // RowReader: the typed accessors and value() as Recordset reads them,
        // texts that repeat the row before included.
        RowReader r(cn, QStringLiteral("select Id, N, D, S, V, B from T where Id >= ? order by Id"), {1});
        auto rs = cn->query(QStringLiteral("select Id, N, D, S, V, B from T where Id >= ? order by Id"), {1});
        int rows = 0;
        while (r.next()) {
            QVERIFY(rs.next());
            ++rows;
            QCOMPARE(r.int64(0), rs.value(0).toLongLong());
            QCOMPARE(r.int64(1), rs.value(1).toLongLong());
            QCOMPARE(r.real(2), rs.value(2).toDouble());
            QCOMPARE(r.text(3), rs.value(3).toString());
            QCOMPARE(r.isNull(4), rs.value(4).isNull());
            for (int i = 0; i < 6; ++i)
                QCOMPARE(r.value(i), rs.value(i));
        }
        QVERIFY(!rs.next());
        QCOMPARE(rows, 242);
        QVERIFY(!r.next());   // and stays at the end
    }

    // Values that a back end could not keep whole are refused before
    // anything is written; so are a row of the wrong length and, on a file,
    // rows outside a transaction. A key clash is a Constraint error and the
    // caller's transaction takes nothing.
    void refusalsAndErrors()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        const QStringList cols = {QStringLiteral("Id"), QStringLiteral("S")};
        struct Case {
            const char* name;
            std::function<void(RowWriter&)> row;
        };
        const QList<Case> cases = {
            {"control character", [](RowWriter& w) { w.add(qint64(1)).add(QStringLiteral("a\x01")); }},
            {"not finite", [](RowWriter& w) { w.add(qint64(1)).add(std::numeric_limits<double>::infinity()); }},
            {"too many values", [](RowWriter& w) { w.add(qint64(1)).add(QStringLiteral("a")).add(qint64(2)); }},
            {"too few values", [](RowWriter& w) { w.add(qint64(1)).endRow(); }},
        };
        for (const Case& c : cases) {
            Transaction t(cn);
            RowWriter w(cn, QStringLiteral("T"), cols);
            try {
                c.row(w);
                w.endRow();
                w.flush();
                QFAIL(c.name);
            } catch (const DbError& e) {
                QVERIFY2(e.kind() == ErrorKind::Misuse, c.name);
            }
        }
        QVERIFY_THROWS_EXCEPTION(DbError, RowWriter(cn, QStringLiteral("T; drop table T"), cols));
        if (!cn->isServer()) {
            RowWriter w(cn, QStringLiteral("T"), cols);
            w.add(qint64(1)).add(QStringLiteral("a")).endRow();
            try {
                w.flush();
                QFAIL("written outside a transaction");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), ErrorKind::Misuse);
            }
        }
        try {
            Transaction t(cn);
            RowWriter w(cn, QStringLiteral("T"), cols);
            for (int id : {1, 2, 2})
                w.add(qint64(id)).add(QStringLiteral("x")).endRow();
            w.flush();
            t.commit();
            QFAIL("a key written twice");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), ErrorKind::Constraint);
        }
        QCOMPARE(rowsOf(cn), QStringList());
    }

    // A fraction for a whole-number column is stored as a statement's
    // parameter stores it (rounded on a server, kept on a file), in a batch
    // with other rows; so is a value of bytes.
    void fractionsAndBytesAsParametersStoreThem()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        cn->execScript(QStringLiteral("create table U (Id integer primary key, N integer, P bytea)"));
        // A batch of fractions, then one of bytes.
        const QVariant null = QVariant::fromValue(nullptr);
        const QList<QVariantList> rows = {{1, 2.5, null}, {2, 3.5, null}, {3, -1.5, null},
                                          {4, 7, QByteArray("\x00\x01\\x", 4)}, {5, 1, QByteArray()}};
        for (int viaWriter : {0, 1}) {
            cn->exec(QStringLiteral("delete from U"));
            Transaction t(cn);
            RowWriter w(cn, QStringLiteral("U"), {QStringLiteral("Id"), QStringLiteral("N"), QStringLiteral("P")});
            for (const QVariantList& r : rows) {
                if (!viaWriter) {
                    cn->exec(QStringLiteral("insert into U (Id, N, P) values (?, ?, ?)"), r);
                    continue;
                }
                w.add(r.at(0).toLongLong());
                if (r.at(1).metaType().id() == QMetaType::Double)
                    w.add(r.at(1).toDouble());
                else
                    w.add(r.at(1));
                w.add(r.at(2)).endRow();
                if (r.at(0).toInt() == 3)
                    w.flush();
            }
            w.flush();
            t.commit();
            static QString first;
            QString now;
            auto rs = cn->query(QStringLiteral("select Id, N, P from U order by Id"));
            while (rs.next())
                now += QStringLiteral("%1|%2|%3;").arg(rs.value(0).toString(), rs.value(1).toString(),
                                                      QString::fromLatin1(rs.value(2).toByteArray().toHex()));
            if (!viaWriter)
                first = now;
            else
                QCOMPARE(now, first);
        }
    }

    // Every kind of value the back end hands out (whole numbers of each
    // width and sign, decimals, a sum of whole and of fractional numbers,
    // truth values, Null, long and other-script texts) reads through the
    // typed accessors and value() as through Recordset; a run again with
    // other values starts from its first row, and a run with no rows ends at once.
    void readerReadsEveryKindAsRecordset()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        {
            Transaction t(cn);
            const QList<QVariantList> rows = {
                {1, -7, -0.5, QStringLiteral("गणेश"), QStringLiteral("x"), 1},
                {2, 2147483647, 1e-7, QStringLiteral("Ganesh Traders"), QVariant::fromValue(nullptr), 0},
                {3, -2147483647, 12345678.125, QString(), QStringLiteral("y"), 1},
                {4, 0, 3.0, QStringLiteral("Ganesh Traders"), QStringLiteral("y"), 0},
            };
            for (const QVariantList& r : rows)
                cn->exec(QStringLiteral("insert into T (Id, N, D, S, V, B) values (?, ?, ?, ?, ?, ?)"), r);
            t.commit();
        }
        const QString sql = QStringLiteral(
            "select Id, N, D, S, V, B, cast(Id as smallint), cast(N as integer), D + 0.25, "
            "(select sum(Id) from T), (select sum(D) from T), B = 1, cast(null as integer), cast(N as bigint) * 3000000019, (select sum(cast(N as bigint)) from T), cast(D as numeric), "
            "upper(S) || '-' || cast(Id as varchar(10)) from T where Id >= ? order by 1");
        const int columns = 17;
        for (int from : {1, 3, 5}) {
            // Run again in the middle of another run.
            RowReader r(cn, sql, {2});
            QVERIFY(r.next());
            r.restart({from});
            auto rs = cn->query(sql, {from});
            QCOMPARE(r.columnCount(), columns);
            int rows = 0;
            while (r.next()) {
                QVERIFY(rs.next());
                ++rows;
                for (int i = 0; i < columns; ++i) {
                    const QVariant v = rs.value(i);
                    const QByteArray at = QByteArray::number(rows) + "/" + QByteArray::number(i);
                    QVERIFY2(r.value(i) == v && r.value(i).metaType() == v.metaType(),
                             (at + " " + r.value(i).metaType().name() + " " + v.metaType().name()).constData());
                    QVERIFY2(r.isNull(i) == v.isNull(), at.constData());
                    // Each accessor on the values it is used for.
                    const int type = v.metaType().id();
                    if (v.isNull() || type == QMetaType::LongLong)
                        QVERIFY2(r.int64(i) == v.toLongLong(), at.constData());
                    if (v.isNull() || type == QMetaType::LongLong || type == QMetaType::Double)
                        QVERIFY2(r.real(i) == v.toDouble(), at.constData());
                    if (v.isNull() || type == QMetaType::QString) {
                        QVERIFY2(r.text(i) == v.toString(), at.constData());
                        QVERIFY2(r.utf8(i) == v.toString().toUtf8(), at.constData());
                    }
                }
            }
            QVERIFY(!rs.next());
            QCOMPARE(rows, from == 5 ? 0 : 5 - from);
            QVERIFY(!r.next());
        }
    }

    // Writers and readers take their statements from the connection's
    // cache and hand them back: writers one after the other with rests of
    // other sizes, and two readers of one statement open at once, each
    // reading its own rows, keep every row as written.
    void statementsTakenAgainKeepTheirRows()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        const QStringList cols = {QStringLiteral("Id"), QStringLiteral("N"), QStringLiteral("S")};
        QStringList expected;
        int id = 0;
        for (int rows : {150, 130, 7, 100}) {
            Transaction t(cn);
            RowWriter w(cn, QStringLiteral("T"), cols);
            for (int k = 0; k < rows; ++k) {
                ++id;
                const QString s = k % 4 == 0 ? QString() : QStringLiteral("गणेश %1 ").arg(id).repeated(k % 5);
                w.add(qint64(id)).add(qint64(rows)).add(s).endRow();
                expected << QStringLiteral("%1|%2|%3").arg(id).arg(rows).arg(s);
            }
            w.flush();
            t.commit();
        }
        QStringList read;
        auto rs = cn->query(QStringLiteral("select Id, N, S from T order by Id"));
        while (rs.next())
            read << QStringLiteral("%1|%2|%3").arg(rs.value(0).toLongLong()).arg(rs.value(1).toLongLong()).arg(rs.value(2).toString());
        QCOMPARE(read, expected);

        const QString sql = QStringLiteral("select Id, S from T where N = ? order by Id");
        for (int round = 0; round < 2; ++round) {
            RowReader a(cn, sql, {150});
            RowReader b(cn, sql, {7});
            int na = 0, nb = 0;
            bool moreA = true, moreB = true;
            while (moreA || moreB) {
                if (moreA && (moreA = a.next())) {
                    QCOMPARE(a.int64(0), qint64(1 + na));
                    ++na;
                }
                if (moreB && (moreB = b.next())) {
                    QCOMPARE(b.int64(0), qint64(281 + nb));
                    QCOMPARE(QString::fromUtf8(b.utf8(1)), expected.at(280 + nb).section(QLatin1Char('|'), 2));
                    ++nb;
                }
            }
            QCOMPARE(na, 150);
            QCOMPARE(nb, 7);
        }
    }

    // A long run's larger page cache lasts for its scope: the shared
    // connection gets its own setting back, the named database only is set.
    void pageCacheScopeGivesTheSettingBack()
    {
        ScratchFolder dir;
        auto cn = scratch(dir);
        if (!cn->handle())
            QSKIP("a server sizes its own buffers");
        ScratchFolder other;
        scratch(other);
        const QString alias = cn->attach(other.filePath(QStringLiteral("t.db")));
        auto size = [&](const QString& schema) {
            auto rs = cn->query(QStringLiteral("PRAGMA %1.cache_size").arg(schema));
            return rs.next() ? rs.value(0).toLongLong() : 0;
        };
        cn->execScript(QStringLiteral("PRAGMA main.cache_size = -3000"));
        const qint64 attached = size(alias);
        {
            PageCacheScope scope(cn, 64);
            QCOMPARE(size(QStringLiteral("main")), -65536);
            QCOMPARE(size(alias), attached);
            {
                PageCacheScope inner(cn, 8, alias);
                QCOMPARE(size(alias), -8192);
            }
            QCOMPARE(size(alias), attached);
        }
        QCOMPARE(size(QStringLiteral("main")), -3000);
    }
};

QV_TEST_MAIN(TestFastRows)
#include "tst_FastRows.moc"
