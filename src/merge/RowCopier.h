// The row copier of the merge: copies the rows of one table of another
// installation's database into the current company's database, row by row
// but with every look-up answered from memory.
//
// Per step the target's names and codes are read once into maps, the source
// rows in one query; a reference is re-mapped by name (source key -> source
// name -> target key); new keys come from one "largest plus one" and a
// counter inside the step's transaction; text is cut to the width the
// program's schema declares for the target column (a server refuses longer
// text, a file keeps the same result); values are always bound.
#pragma once

#include "platform/db/Database.h"
#include "schema/Schema.h"

#include <QHash>
#include <QVariant>
#include <functional>
#include <memory>

namespace merge {

// A source row: column names in lower case.
using SrcRow = QHash<QString, QVariant>;

QString Text(const SrcRow& row, const QString& column);
qint64 Long(const SrcRow& row, const QString& column);

// The width the program's schema declares for a text column (VARCHAR(n)), 0
// when the column has none or is not text. Read once per kind of file.
int ColumnWidth(schema::DbKind kind, const QString& table, const QString& column);
// The text cut to the width (0: uncut).
QString Cut(const QString& text, int width);
// How a name is compared: trimmed, in upper case.
QString NameKey(const QString& name);

// A source that lacks a table or a column that a step reads: the step is
// skipped and the lack reported in the log.
struct SourceLacks {
    QString what;
    QString file;   // the path of the source connection that lacks it
};

// A document's reference to a master that the source names (a non-zero key
// whose source row has a name) and the current masters lack, or a product
// key that no row of the source's masters holds (a damaged source): the
// document step stops and is undone rather than store 0 for it, so that the
// master can be merged or added first.
struct Unmatched {
    QString master;     // what the master is ("product", "account", ...)
    QString role;       // what the document calls it ("party", "unit of a line", ...)
    QString name;       // the source's name
    QString document;   // the document or row it was met in (set by the step)
    qint64 missingKey = 0;   // the key when the source's masters hold no row of it
    QString text() const;
};

// A read of the source that failed: the path of the connection it was read
// through (which names the file) and the database's error.
struct SourceFailed {
    QString file;
    db::DbError error;
};

// Runs a read of the source; its database error becomes SourceFailed, so
// that a failed step tells the source's file from the current one's.
template <class F>
auto FromSource(const db::ConnPtr& src, F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const db::DbError& e) {
        throw SourceFailed{src->path(), e};
    }
}

// Why a source database cannot serve a run that reads `tables` of it (the
// file is empty, it is no database of this program, or it lacks some of
// them); empty when it can.
QString CheckSource(const db::ConnPtr& src, const QStringList& tables);

// A database in memory with the tables and columns of `src` and no rows,
// named as `src` is (path()): the steps run over it read what they would
// read of the source, so that whatever the source lacks shows before a run
// writes anything.
db::ConnPtr EmptyLike(const db::ConnPtr& src);

// What every step works on.
struct Run {
    db::ConnPtr src;            // the source database, opened read-only
    db::ConnPtr dst;            // the current company's database
    schema::DbKind kind = schema::DbKind::Mst;
    qint64 srcNewId = 0;        // source company
    qint64 newId = 0;           // current company
    qint64 oldId = 0;           // current year
    // Progress of the step's rows: (done, total).
    std::function<void(int, int)> progress;
    // Progress of the sub-steps of one row (a product): (step, of); -1 hides it.
    std::function<void(int, int)> subProgress;
};

// Throws SourceLacks when the source has not the table or one of the columns.
void RequireSource(const Run& run, const QString& table, const QStringList& columns);

// The source rows of a table (only the columns named), in key order, of the
// source company when `companyColumn` is given.
QList<SrcRow> ReadSource(const Run& run, const QString& table, const QStringList& columns, const QString& keyColumn,
                         const QString& companyColumn = QString());

// Names (or codes) of a target table read once: name key -> row key.
class NameIndex {
public:
    NameIndex() = default;
    // Rows of the current company when `companyColumn` is given, else all.
    void load(const Run& run, const QString& table, const QString& keyColumn, const QString& nameColumn,
              const QString& companyColumn = QString());
    qint64 find(const QString& name) const { return m_keys.value(NameKey(name), 0); }
    bool contains(const QString& name) const { return m_keys.contains(NameKey(name)); }
    // A name stored by this step: later rows of the same name find it.
    void add(const QString& name, qint64 key);

private:
    QHash<QString, qint64> m_keys;
};

// A reference re-mapped by name: the source's key -> name map and the
// target's name -> key map, each read once.
class RefMap {
public:
    RefMap() = default;
    // Both throw SourceLacks when the source has not the table or its
    // columns: its keys cannot be looked up, and never become 0.
    void load(const Run& run, const QString& table, const QString& keyColumn, const QString& nameColumn,
              bool byCompany);
    // The same with the target's rows of the current company in `companyColumn`
    // (empty: all rows).
    void loadBy(const Run& run, const QString& table, const QString& keyColumn, const QString& nameColumn,
                const QString& companyColumn);
    // The target key of the source key's name; `missing` when the source has
    // no such row or the target no row of that name.
    qint64 map(qint64 srcKey, qint64 missing = 0) const;
    // The target key of a reference that must be matched: 0 when the source
    // names nothing (key 0, an empty name, a key of another master that no
    // source row holds), else the key of the target row of that name; throws
    // Unmatched when there is none, or when the source's products have no
    // row of a product key.
    qint64 need(qint64 srcKey, const QString& role) const;
    QString sourceName(qint64 srcKey) const { return m_srcNames.value(srcKey); }
    bool hasSource(qint64 srcKey) const { return m_srcNames.contains(srcKey); }
    NameIndex& target() { return m_target; }

private:
    QHash<qint64, QString> m_srcNames;
    NameIndex m_target;
    QString m_table;
    int m_width = 0;   // the target name column's width (names are matched as stored)
};

// Keys of one table: the largest key plus one, read once, then a counter;
// never below `floor`. In a file that marks the keys it gave out (KeyMark,
// the year files) it also stays above the mark, and record() moves the mark
// up to the last key given, so that a key freed by a delete is never reused.
class KeyCounter {
public:
    KeyCounter(const Run& run, const QString& table, const QString& keyColumn, qint64 floor = 1);
    qint64 next();
    void record();

private:
    db::ConnPtr m_cn;
    QString m_table;
    bool m_marked = false;
    qint64 m_first;
    qint64 m_next;
};

// One column that a copier writes: its target name and how its value is made
// from the source row.
struct Column {
    QString target;
    std::function<QVariant(const SrcRow&)> value;
    QStringList reads;   // the source columns it reads
};

// How a table is copied.
struct TableDef {
    QString table;           // target table (the source table of the same name)
    QString key;             // key column
    QString name;            // the column rows are matched by; empty: every row is added
    QString company;         // company column of the table; empty when it has none
    qint64 keyFloor = 1;     // reserved keys below this
    QList<Column> columns;   // besides the key (the company column is written when given)
};

// Copies rows of one table. Rows are gathered and written in batches;
// flush() (also done by run()) writes what is pending.
class RowCopier {
public:
    RowCopier(Run& run, TableDef def);

    // Column makers, cut to the target column's width where they say so.
    Column cut(const QString& column) const;        // text cut to the target width
    Column text(const QString& column) const;       // text uncut (types, flags)
    Column value(const QString& column) const;      // number or date as it stands
    Column fixed(const QString& column, const QVariant& v) const;
    // A code kept only when no current row bears it already (else empty).
    Column code(const QString& column);
    Column ref(const QString& column, const RefMap& map, qint64 missing = 0) const;
    void setColumns(QList<Column> columns) { m_def.columns = std::move(columns); }

    // Every source row (of the source company) not matched in the target:
    // added. Returns the number added.
    int copyAll();
    // One source row: the key of the target row of its name, added when
    // missing (`added` tells which). Rows without a name column are always added.
    qint64 findOrAdd(const SrcRow& row, bool* added = nullptr);
    void flush();

    // The source columns the row copy reads (the name and every column's).
    const QStringList& sourceColumns()
    {
        prepare();
        return m_reads;
    }
    // Called with the source row and its new key after each row added.
    std::function<void(const SrcRow&, qint64)> onAdded;
    NameIndex& names() { return m_names; }

private:
    void prepare();

    Run& m_run;
    TableDef m_def;
    NameIndex m_names;
    QHash<QString, std::shared_ptr<NameIndex>> m_codes;   // code column -> its codes
    std::unique_ptr<KeyCounter> m_keys;
    std::unique_ptr<db::InsertBatch> m_batch;
    QStringList m_reads;
    int m_nameWidth = 0;
    bool m_prepared = false;
};

}  // namespace merge
