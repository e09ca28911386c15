/*
 * Carries rows of one database into another by matching names held in memory instead of querying
 * for each row. The source is first checked for the tables and columns a copy needs, then read
 * whole; NameIndex and RefMap turn its names and keys into target keys, and KeyCounter numbers
 * what is new. RowCopier joins these: its column makers build one closure per target column, the
 * first use loads the indexes, each row is then matched or queued, and flush() writes the queue
 * and then the key mark. Columns must therefore be set before the first row is handled.
 */
#include "merge/RowCopier.h"

#include "platform/db/SqlName.h"

#include <QRegularExpression>

namespace merge {

QString Text(const SrcRow& row, const QString& column)
{
    // Rows are keyed by lower-case column names, so the look-up lowers its argument too. A column
    // that was not read gives the same empty text as a null.
    const QVariant v = row.value(column.toLower());
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}

qint64 Long(const SrcRow& row, const QString& column)
{
    const QVariant v = row.value(column.toLower());
    if (!v.isValid() || v.isNull())
        return 0;
    // Going through double accepts keys held as reals or as text such as "12.0", which gives 12. A
    // fraction is dropped, and text that is no number gives 0.
    return qint64(v.toDouble());
}

int ColumnWidth(schema::DbKind kind, const QString& table, const QString& column)
{
    // table.column (lower case) -> width, one catalogue per kind of file, read
    // from the schema the program carries.
    static QHash<int, QHash<QString, int>> catalogues;
    // The schema is parsed only on the first call for a kind; later calls are two hash look-ups,
    // cheap enough to make for each column.
    auto it = catalogues.find(int(kind));
    if (it == catalogues.end()) {
        QHash<QString, int> widths;
        // The schema text is run in a scratch database, so the column types come from the
        // database's own parsing and not from a search through the script.
        auto model = db::Connection::openMemory();
        model->execScript(schema::schemaText(kind));
        // The pattern is anchored at the start: "VARCHAR(40)" gives 40, while a type that merely
        // contains the word does not match and so counts as having no width.
        static const QRegularExpression varchar(QStringLiteral("^\\s*VARCHAR\\s*\\(\\s*(\\d+)\\s*\\)"),
                                                QRegularExpression::CaseInsensitiveOption);
        for (const db::SchemaObject& o : model->schemaObjects()) {
            if (o.type != QLatin1String("table"))
                continue;
            for (const db::ColumnInfo& c : model->columnInfo(o.name)) {
                const auto m = varchar.match(c.type);
                if (m.hasMatch())
                    widths.insert(o.name.toLower() + QLatin1Char('.') + c.name.toLower(), m.captured(1).toInt());
            }
        }
        it = catalogues.insert(int(kind), widths);
    }
    // An unknown table or column also gives 0, which Cut() takes as no limit.
    return it->value(table.toLower() + QLatin1Char('.') + column.toLower(), 0);
}

QString Cut(const QString& text, int width)
{
    // With width 4, "Hardware" becomes "Hard"; text of exactly the width is returned as it is.
    return width > 0 && text.size() > width ? text.left(width) : text;
}

QString NameKey(const QString& name)
{
    // " Steel " and "STEEL" share one key, but spaces inside a name still count. Index entries and
    // look-ups must both pass through here, or equal names would miss each other.
    return name.trimmed().toUpper();
}

void RequireSource(const Run& run, const QString& table, const QStringList& columns)
{
    // Names go into statement text: only plain ones.
    db::requireSqlNames(table, columns);
    // SourceLacks thrown inside the read is not a DbError, so it passes through FromSource
    // unchanged; only database errors turn into SourceFailed.
    FromSource(run.src, [&] {
        if (!run.src->tableExists(table))
            throw SourceLacks{QStringLiteral("table %1").arg(table), run.src->path()};
        QStringList have;
        for (const QString& c : run.src->columnsOf(table))
            have << c.toLower();
        // All lacking columns are gathered before throwing, so one message names them together.
        QStringList lacking;
        for (const QString& c : columns)
            if (!have.contains(c.toLower()) && !lacking.contains(c))
                lacking << c;
        if (!lacking.isEmpty())
            throw SourceLacks{QStringLiteral("column %1 of table %2").arg(lacking.join(QStringLiteral(", ")), table),
                              run.src->path()};
    });
}

QString CheckSource(const db::ConnPtr& src, const QStringList& tables)
{
    QStringList wanted, lacking;
    for (const QString& t : tables)
        if (!wanted.contains(t, Qt::CaseInsensitive))
            wanted << t;
    for (const QString& t : wanted)
        if (!src->tableExists(t))
            lacking << t;
    if (lacking.isEmpty())
        return QString();
    // The tests run from the narrowest cause to the widest: an empty file also has no tables and
    // lacks every wanted one, so it must be recognised first.
    if (src->isEmptyFile())
        return QStringLiteral("the file is empty");
    if (src->schemaObjects().isEmpty())
        return QStringLiteral("the database holds no tables");
    // Lacking all of the wanted tables is taken as a foreign database; lacking one of three, say,
    // names just that table in the message below.
    if (lacking.size() == wanted.size())
        return QStringLiteral("it is not a database of this program (none of the tables the merge reads is there)");
    return QStringLiteral("it lacks the table%1 %2").arg(lacking.size() > 1 ? QStringLiteral("s") : QString(),
                                                        lacking.join(QStringLiteral(", ")));
}

db::ConnPtr EmptyLike(const db::ConnPtr& src)
{
    auto cn = db::Connection::openMemory(src->path());
    QStringList script;
    for (const db::SchemaObject& o : src->schemaObjects()) {
        if (o.type != QLatin1String("table"))
            continue;
        QStringList columns;
        // Columns are declared by name alone, without types or constraints, which is enough for
        // statements that only read. Quoting lets names that are not plain identifiers through.
        for (const db::ColumnInfo& c : src->columnInfo(o.name))
            columns << cn->quoteName(c.name);
        if (!columns.isEmpty())
            script << QStringLiteral("create table %1 (%2)").arg(cn->quoteName(o.name), columns.join(QStringLiteral(", ")));
    }
    if (!script.isEmpty())
        cn->execScript(script.join(QStringLiteral(";\n")));
    return cn;
}

QList<SrcRow> ReadSource(const Run& run, const QString& table, const QStringList& columns, const QString& keyColumn,
                         const QString& companyColumn)
{
    QStringList cols = columns;
    // The key is added when the caller left it out, because the rows are ordered by it and callers
    // look it up in the row.
    if (!cols.contains(keyColumn, Qt::CaseInsensitive))
        cols.prepend(keyColumn);
    // This must come before the statement is built: it checks that the names are plain as well as
    // present. The company column is checked too, though it only filters and is not selected.
    RequireSource(run, table, cols + (companyColumn.isEmpty() ? QStringList() : QStringList{companyColumn}));
    QString sql = QStringLiteral("select %1 from %2").arg(cols.join(QStringLiteral(", ")), table);
    QVariantList params;
    if (!companyColumn.isEmpty()) {
        sql += QStringLiteral(" where %1 = ?").arg(companyColumn);
        params << run.srcNewId;
    }
    sql += QStringLiteral(" order by %1").arg(keyColumn);
    return FromSource(run.src, [&] {
        QList<SrcRow> rows;
        db::Recordset rs = run.src->query(sql, params);
        while (rs.next()) {
            SrcRow r;
            // Names are lowered here so that Text() and Long() find them however the source spells
            // its columns.
            for (int i = 0; i < rs.columnCount(); ++i)
                r.insert(rs.columnName(i).toLower(), rs.value(i));
            rows << r;
        }
        return rows;
    });
}

void NameIndex::load(const Run& run, const QString& table, const QString& keyColumn, const QString& nameColumn,
                     const QString& companyColumn)
{
    // Loading starts afresh, so names put in by add() since an earlier load are forgotten.
    m_keys.clear();
    db::requireSqlNames(table, {keyColumn, nameColumn});
    if (!companyColumn.isEmpty())
        db::requireSqlName(companyColumn);
    QString sql = QStringLiteral("select %1, %2 from %3").arg(keyColumn, nameColumn, table);
    QVariantList params;
    if (!companyColumn.isEmpty()) {
        sql += QStringLiteral(" where %1 = ?").arg(companyColumn);
        params << run.newId;
    }
    // In key order, so that of two rows of one name the first one answers,
    // as a look-up of the first matching row would.
    sql += QStringLiteral(" order by %1").arg(keyColumn);
    db::Recordset rs = run.dst->query(sql, params);
    while (rs.next()) {
        // A null name is indexed as the empty name, so contains() can answer yes for an empty name
        // too.
        const QString k = NameKey(rs.value(1).isNull() ? QString() : rs.value(1).toString());
        // Keeping the first entry gives the lowest key: if rows 5 and 9 are both "Bolt", the name
        // answers 5.
        if (!m_keys.contains(k))
            m_keys.insert(k, qint64(rs.value(0).toDouble()));
    }
}

void NameIndex::add(const QString& name, qint64 key)
{
    // A name already present keeps its key, the same rule as in load().
    const QString k = NameKey(name);
    if (!m_keys.contains(k))
        m_keys.insert(k, key);
}

void RefMap::load(const Run& run, const QString& table, const QString& keyColumn, const QString& nameColumn,
                  bool byCompany)
{
    loadBy(run, table, keyColumn, nameColumn, byCompany ? QStringLiteral("NewId") : QString());
}

void RefMap::loadBy(const Run& run, const QString& table, const QString& keyColumn, const QString& nameColumn,
                    const QString& companyColumn)
{
    m_srcNames.clear();
    // A source without the table or its columns cannot say what its keys
    // name: the step stops rather than store 0 for every one.
    RequireSource(run, table, {keyColumn, nameColumn});
    FromSource(run.src, [&] {
        // The source side is read for all companies, since a key alone must find its name; only
        // the target side below is limited to the current company.
        db::Recordset rs = run.src->query(QStringLiteral("select %1, %2 from %3").arg(keyColumn, nameColumn, table));
        while (rs.next())
            m_srcNames.insert(qint64(rs.value(0).toDouble()), rs.value(1).isNull() ? QString() : rs.value(1).toString());
    });
    m_table = table;
    // The width belongs to the target's name column. map() and need() cut the source name to it,
    // so a long name still meets the shortened one that was stored.
    m_width = ColumnWidth(run.kind, table, nameColumn);
    m_target.load(run, table, keyColumn, nameColumn, companyColumn);
}

qint64 RefMap::map(qint64 srcKey, qint64 missing) const
{
    const auto it = m_srcNames.constFind(srcKey);
    if (it == m_srcNames.constEnd())
        return missing;
    // Source key 7 named "Steel" gives 31 when the target's "Steel" is row 31. A target key of 0
    // or less counts as no match.
    const qint64 k = m_target.find(Cut(*it, m_width));
    return k > 0 ? k : missing;
}

qint64 RefMap::need(qint64 srcKey, const QString& role) const
{
    if (srcKey == 0)
        return 0;
    const auto it = m_srcNames.constFind(srcKey);
    // A product the source does not hold leaves a stock line or posting of
    // nothing; other keys that no source row holds (the saves keep some
    // fixed accounts that no master lists) name nothing and stay 0.
    if (it == m_srcNames.constEnd() ? m_table.compare(QLatin1String("PrdMst"), Qt::CaseInsensitive) != 0
                                    : it->trimmed().isEmpty())
        return 0;
    if (it != m_srcNames.constEnd()) {
        const qint64 k = m_target.find(Cut(*it, m_width));
        if (k > 0)
            return k;
    }
    static const QHash<QString, QString> masters = {
        {QStringLiteral("actmst"), QStringLiteral("account")},
        {QStringLiteral("prdmst"), QStringLiteral("product")},
        {QStringLiteral("unitmst"), QStringLiteral("unit")},
        {QStringLiteral("gdnmst"), QStringLiteral("godown")},
        {QStringLiteral("costmst"), QStringLiteral("cost centre")},
        {QStringLiteral("packmst"), QStringLiteral("packing method")},
        {QStringLiteral("natrmvmst"), QStringLiteral("nature of removal")},
        {QStringLiteral("cngeecat"), QStringLiteral("consignee category")},
        {QStringLiteral("spfldmst"), QStringLiteral("extra field")},
        {QStringLiteral("termmst"), QStringLiteral("term")},
    };
    const QString master = masters.value(m_table.toLower(), m_table);
    // The key is passed on only here. As key 0 returned early, it is never 0, and text() relies on
    // that to tell the two failures apart.
    if (it == m_srcNames.constEnd())
        throw Unmatched{master, role, QString(), QString(), srcKey};
    throw Unmatched{master, role, it->trimmed(), QString()};
}

QString Unmatched::text() const
{
    QString where = document.isEmpty() ? QStringLiteral("A source document") : document;
    where[0] = where[0].toUpper();
    if (missingKey != 0)
        return QStringLiteral("%1 names the %2 with the key %3, and the source's masters have no %4 of that key: "
                              "the source is damaged. Repair the source's masters or remove that document there first.")
            .arg(where, role)
            .arg(missingKey)
            .arg(master);
    // All four texts go in through one arg() call, so a percent sign followed by a digit inside a
    // name is not taken for a place marker.
    return QStringLiteral("%1 names the %2 \"%3\", and the current masters have no %4 of that name. "
                          "Merge or add that %4 first.")
        .arg(where, role, name, master);
}

KeyCounter::KeyCounter(const Run& run, const QString& table, const QString& keyColumn, qint64 floor)
    : m_cn(run.dst), m_table(table.toUpper())
{
    qint64 top = 0;
    {
        db::requireSqlNames(table, {keyColumn});
        // The largest key is taken over the whole table, not one company's rows. An empty table
        // gives null and leaves top at 0.
        db::Recordset rs = run.dst->query(QStringLiteral("select max(%1) from %2").arg(keyColumn, table));
        if (rs.next() && !rs.value(0).isNull())
            top = qint64(rs.value(0).toDouble());
    }
    m_marked = run.dst->tableExists(QStringLiteral("KeyMark"));
    if (m_marked) {
        db::Recordset rs = run.dst->query(QStringLiteral("select max(LastKey) from KeyMark where TblName = ?"), {m_table});
        if (rs.next() && !rs.value(0).isNull())
            top = qMax(top, qint64(rs.value(0).toDouble()));
    }
    // With a largest key of 40, a mark of 45 and a floor of 1, counting starts at 46; with a floor
    // of 100 it starts at 100.
    m_next = m_first = qMax(top + 1, floor);
}

qint64 KeyCounter::next()
{
    return m_next++;
}

void KeyCounter::record()
{
    // Without a mark table, or when no key was given since the last call, there is nothing to
    // write.
    if (!m_marked || m_next == m_first)
        return;
    // If counting began at 46 and three keys were given, m_next is 49 and the mark becomes 48.
    // Overwriting cannot lower it, as counting began above the old mark.
    m_cn->exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values (?, ?) "
                              "on conflict (TblName) do update set LastKey = excluded.LastKey"),
               {m_table, m_next - 1});
    m_first = m_next;
}

// Only a reference to the run is kept, so the run must outlive the copier. The column makers need
// the table name from the definition, which is why columns can be set after construction.
RowCopier::RowCopier(Run& run, TableDef def) : m_run(run), m_def(std::move(def)) {}

Column RowCopier::cut(const QString& column) const
{
    const int w = ColumnWidth(m_run.kind, m_def.table, column);
    return {column, [column, w](const SrcRow& r) { return QVariant(Cut(Text(r, column), w)); }, {column}};
}

Column RowCopier::text(const QString& column) const
{
    return {column, [column](const SrcRow& r) { return QVariant(Text(r, column)); }, {column}};
}

Column RowCopier::value(const QString& column) const
{
    return {column,
            [column](const SrcRow& r) {
                const QVariant v = r.value(column.toLower());
                // A column absent from the row is bound as null instead of as an invalid value.
                return v.isValid() ? v : QVariant::fromValue(nullptr);
            },
            {column}};
}

Column RowCopier::fixed(const QString& column, const QVariant& v) const
{
    // No source column is listed as read, so the source need not have this one.
    return {column, [v](const SrcRow&) { return v; }, {}};
}

Column RowCopier::code(const QString& column)
{
    const int w = ColumnWidth(m_run.kind, m_def.table, column);
    // The closure and m_codes share one index. It is empty when the column is made; prepare()
    // fills it and findOrAdd() extends it, and the closure sees both.
    auto& slot = m_codes[column.toLower()];
    if (!slot)
        slot = std::make_shared<NameIndex>();
    std::shared_ptr<NameIndex> index = slot;
    return {column,
            [column, w, index](const SrcRow& r) {
                const QString c = Cut(Text(r, column), w);
                // If a current row already bears "A1", the new row is stored with an empty code,
                // while the row itself is still added.
                if (index->find(c) > 0)
                    return QVariant(QString());
                return QVariant(c);
            },
            {column}};
}

Column RowCopier::ref(const QString& column, const RefMap& map, qint64 missing) const
{
    // The map is captured by reference: it must outlive the copier's use and be loaded before the
    // first row is copied, though not necessarily before this call.
    return {column, [column, &map, missing](const SrcRow& r) { return QVariant(map.map(Long(r, column), missing)); },
            {column}};
}

void RowCopier::prepare()
{
    // Indexes, key counter and batch are built once, on first use. Columns set after that would no
    // longer agree with the batch's column list.
    if (m_prepared)
        return;
    m_prepared = true;
    if (!m_def.name.isEmpty()) {
        m_names.load(m_run, m_def.table, m_def.key, m_def.name, m_def.company);
        m_nameWidth = ColumnWidth(m_run.kind, m_def.table, m_def.name);
    }
    // m_codes is keyed in lower case, so the column's own spelling is looked up among the
    // definitions before it goes into a statement.
    for (auto it = m_codes.begin(); it != m_codes.end(); ++it) {
        QString col;
        for (const Column& c : m_def.columns)
            if (c.target.toLower() == it.key())
                col = c.target;
        (*it)->load(m_run, m_def.table, m_def.key, col, m_def.company);
    }
    m_keys = std::make_unique<KeyCounter>(m_run, m_def.table, m_def.key, m_def.keyFloor);
    // The order is key, company if there is one, then the columns as defined. findOrAdd() must
    // build its values in the same order.
    QStringList cols{m_def.key};
    if (!m_def.company.isEmpty())
        cols << m_def.company;
    for (const Column& c : m_def.columns)
        cols << c.target;
    m_batch = std::make_unique<db::InsertBatch>(m_run.dst, m_def.table, cols);
    m_reads.clear();
    if (!m_def.name.isEmpty())
        m_reads << m_def.name;
    for (const Column& c : m_def.columns)
        for (const QString& r : c.reads)
            if (!m_reads.contains(r, Qt::CaseInsensitive))
                m_reads << r;
}

qint64 RowCopier::findOrAdd(const SrcRow& row, bool* added)
{
    prepare();
    if (added)
        *added = false;
    QString stored;
    if (!m_def.name.isEmpty()) {
        // Matched as it would be stored: a name longer than its column is
        // cut first, so that a second merge finds what the first one wrote.
        stored = Cut(Text(row, m_def.name), m_nameWidth);
        const qint64 found = m_names.find(stored);
        // contains() also catches a target row whose key is 0: it counts as a match and 0 is
        // returned, where find() alone would have the row added again.
        if (found > 0 || m_names.contains(stored))
            return found;
    }
    const qint64 key = m_keys->next();
    QVariantList values{key};
    if (!m_def.company.isEmpty())
        values << m_run.newId;
    for (const Column& c : m_def.columns) {
        // The value is made before its code is indexed, so a row does not clash with itself, while
        // the next source row with that code gets an empty one.
        const QVariant v = c.value(row);
        values << v;
        const auto code = m_codes.find(c.target.toLower());
        if (code != m_codes.end() && !v.toString().trimmed().isEmpty())
            (*code)->add(v.toString(), key);
    }
    m_batch->add(values);
    // A second source row of the same name now finds this key instead of being added, even while
    // the first still waits in the batch. The same goes for rows with an empty name.
    if (!m_def.name.isEmpty())
        m_names.add(stored, key);
    if (added)
        *added = true;
    // The row may still be waiting in the batch at this point, so the callback can use the key but
    // should not count on reading the row back.
    if (onAdded)
        onAdded(row, key);
    return key;
}

int RowCopier::copyAll()
{
    prepare();
    // Only the columns that the name and the column makers declared are requested, so a source is
    // not refused for lacking others.
    const QList<SrcRow> rows = ReadSource(m_run, m_def.table, m_reads, m_def.key, m_def.company);
    int count = 0;
    int done = 0;
    for (const SrcRow& r : rows) {
        bool added = false;
        findOrAdd(r, &added);
        if (added)
            ++count;
        // Progress counts every source row, matched or added, so it reaches the total even when
        // nothing is new.
        if (m_run.progress)
            m_run.progress(++done, int(rows.size()));
    }
    flush();
    return count;
}

void RowCopier::flush()
{
    // Before prepare() has run both pointers are null and this does nothing. Rows go out before
    // the mark that covers their keys; callers of findOrAdd() call this themselves after their
    // last row.
    if (m_batch)
        m_batch->flush();
    if (m_keys)
        m_keys->record();
}

}  // namespace merge
