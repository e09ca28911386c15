/*
 * Stores a document across its tables, inside a transaction that the caller opens and ends. The SP
 * row comes first because its SPId goes into the rows after it; then each posting (SF1 and SF2 for
 * the store, PSF1 and PSF2 for the floor) is written, followed by the MdlsDefM register row that
 * names it, then the SPDet lines and extra fields. A rewrite finds the old postings through those
 * register rows, updates the head rows in place and inserts the lines anew. Offers, executions and
 * ties between documents use the same addRow and updateRow. The writer also remembers column
 * lookups and the documents and offers it added.
 */
#include "records/DocWriter.h"

#include "core/LibFun01.h"
#include "engine/StockSum.h"
#include "platform/db/Keys.h"

#include <QMutex>

#include <map>
#include <memory>


namespace docs {

namespace {

// Goes into EngnDat of each register row, for store and floor postings alike.
const QString kEngineFile = QStringLiteral("FY042003.MDB");

// Table and column names come from the program's code, never from input;
// anything else is refused before it reaches the statement text.
void checkName(const QString& name)
{
    // An empty name is refused too. isLetterOrNumber accepts letters of other scripts, so the test
    // below 128 narrows the set to ASCII letters, digits and the underscore.
    bool ok = !name.isEmpty();
    for (QChar c : name)
        ok = ok && (c.isLetterOrNumber() || c == QLatin1Char('_')) && c.unicode() < 128;
    if (!ok)
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("Not a column or table name: '%1'").arg(name));
}

bool sameName(const QString& a, const QString& b)
{
    // Names of different length are told apart without the case-folding comparison.
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The row without the named columns (keys, and what a rewrite keeps).
Row without(Row row, std::initializer_list<const char*> columns)
{
    // Works on its own copy, so the caller's row stays whole. erase returns the next iterator,
    // which is why the loop header does not advance.
    for (const char* c : columns)
        for (auto it = row.begin(); it != row.end();)
            it = sameName(it.key(), QLatin1String(c)) ? row.erase(it) : std::next(it);
    return row;
}

// The value of a column named without regard to case; invalid when absent.
QVariant valueOf(const Row& row, const QString& column)
{
    // The exact spelling is looked up first; the scan over the whole row runs only when that finds
    // nothing.
    auto it = row.constFind(column);
    if (it != row.constEnd())
        return it.value();
    for (auto j = row.constBegin(); j != row.constEnd(); ++j)
        if (sameName(j.key(), column))
            return j.value();
    return {};
}

// A column that is present but holds an invalid QVariant counts as missing, so tie may still fill
// it.
bool hasKey(const Row& row, const QString& column) { return valueOf(row, column).isValid(); }

// Sets a column, replacing an entry of the same name in another case.
void put(Row& row, const QString& column, const QVariant& value)
{
    if (auto exact = row.find(column); exact != row.end()) {
        *exact = value;
        return;
    }
    // Entries in another case must go before the insert: a row holding both DocNo and docno would
    // make addRow name the same column twice in one statement.
    for (auto it = row.begin(); it != row.end();)
        it = sameName(it.key(), column) ? row.erase(it) : std::next(it);
    row.insert(column, value);
}

// A table's columns (lower case), read once while the connection lives: each
// document's writer asks for the same few tables, and on a server the
// catalog read is a round trip of half a millisecond. The schema of an open
// connection is brought up to date when it is opened, before any write.
QSet<QString> columnsOf(const db::ConnPtr& cn, const QString& table)
{
    // Guards the map below, which all writers of the process share.
    static QMutex lock;
    // Kept by the connection's own control block: a connection opened later
    // at the same address never finds the lists of a closed one.
    static std::map<std::weak_ptr<db::Connection>, QHash<QString, QSet<QString>>, std::owner_less<>> lists;
    const QString name = table.toLower();
    {
        // The lock is let go before the catalog read, so a slow server does not hold up other
        // threads. Two threads may then read the same table at once; the later one just stores its
        // list over the earlier.
        QMutexLocker locker(&lock);
        if (auto it = lists.find(cn); it != lists.end())
            if (auto t = it->second.constFind(name); t != it->second.constEnd())
                return *t;
    }
    QSet<QString> cols;
    for (const QString& c : cn->columnsOf(table))
        cols << c.toLower();
    if (cols.isEmpty())
        return cols;   // no such table (yet): asked again next time
    QMutexLocker locker(&lock);
    // Entries of closed connections are dropped whenever a new list is stored, which keeps the map
    // from growing with each reconnect.
    std::erase_if(lists, [](const auto& entry) { return entry.first.expired(); });
    lists[cn].insert(name, cols);
    return cols;
}

}  // namespace

DocWriter::DocWriter(db::ConnPtr cn) : m_cn(RequireConn(cn)) {}

// A document spans several tables, and a failure halfway can only be undone by the caller's
// rollback. The writer itself neither begins nor commits anything.
void DocWriter::requireTransaction() const
{
    if (m_cn->transactionDepth() == 0)
        throw db::DbError(db::ErrorKind::Misuse, 0,
                          QStringLiteral("Document rows are written inside the caller's transaction"));
}

bool DocWriter::hasColumn(const QString& table, const QString& column)
{
    // The answers are kept by the names as asked: the writer asks the same few again for every line.
    const QString asked = table + QLatin1Char('.') + column;
    if (auto known = m_asked.constFind(asked); known != m_asked.constEnd())
        return known.value();
    // Second level of the lookup: the table's whole column list, fetched once per writer through
    // columnsOf. An empty list is kept here as well, so a table created after the first question
    // still answers false to this writer.
    auto it = m_columns.find(table);
    if (it == m_columns.end())
        it = m_columns.insert(table, columnsOf(m_cn, table));
    // The lists hold lower-case names, so the column asked for is lowered too.
    const bool has = it->contains(column.toLower());
    m_asked.insert(asked, has);
    return has;
}

// Fills in a default. A value the row already has wins, an invalid value is not written, and a
// column the table lacks is passed over, so one list of columns can serve tables that differ.
void DocWriter::tie(Row& row, const QString& table, const QString& column, const QVariant& value)
{
    if (!hasKey(row, column) && value.isValid() && hasColumn(table, column))
        row.insert(column, value);
}

// addRow takes its key from here, so this one check puts every insert under the transaction rule.
qint64 DocWriter::nextKey(const QString& table, const QString& keyColumn)
{
    requireTransaction();
    return db::nextKey(m_cn, table, keyColumn);
}

// Removes a document with all its rows. The order matters: the postings are found by a subquery on
// MdlsDefM, so the register rows may go only after both postings have gone. A zero or negative id
// does nothing.
void DocWriter::erase(qint64 spId)
{
    requireTransaction();
    if (spId <= 0)
        return;
    // The postings are found from the document's register rows, never from
    // ids a window kept.
    for (const char* t : {"SF", "PSF"}) {
        const QString head = QLatin1String(t) + QStringLiteral("1");
        const QString line = QLatin1String(t) + QStringLiteral("2");
        const int engine = head == QLatin1String("SF1") ? kEngineStore : kEngineFloor;
        const QString ids = QStringLiteral("(select EngnFrTrnId from MdlsDefM where MdlId = ? and EngnId = ? and MdlFrTrnId = ?)");
        // Only store postings count in the stock summary, and they are taken out of it while their
        // SF1 and SF2 rows still stand.
        if (engine == kEngineStore) {
            QList<qint64> sf1;
            auto rs = m_cn->query(QStringLiteral("select SF1Id from SF1 where SF1Id in %1").arg(ids), {kModuleId, engine, spId});
            while (rs.next())
                sf1 << rs.lng(QStringLiteral("SF1Id"));
            // Lets go of the finished query before removePosting works on the same connection.
            rs = db::Recordset();
            for (qint64 id : sf1)
                stocksum::removePosting(m_cn, id);
        }
        // For the store this reads "delete from SF2 where SF1Id in (...)": the line table is
        // filtered by its head's key. The lines go before the head.
        m_cn->exec(QStringLiteral("delete from %1 where %2Id in %3").arg(line, head, ids), {kModuleId, engine, spId});
        m_cn->exec(QStringLiteral("delete from %1 where %1Id in %2").arg(head, ids), {kModuleId, engine, spId});
    }
    // No engine is named, so the store's and the floor's register rows both go.
    m_cn->exec(QStringLiteral("delete from MdlsDefM where MdlId = ? and MdlFrTrnId = ?"), {kModuleId, spId});
    // Rows with the same SPId under another SpFldDocType are left alone.
    m_cn->exec(QStringLiteral("delete from SpFldDet where SpFldDocType = '1' and SPId = ?"), {spId});
    m_cn->exec(QStringLiteral("delete from SPDet where SPId = ?"), {spId});
    m_cn->exec(QStringLiteral("delete from SP where SPId = ?"), {spId});
}

qint64 DocWriter::addRow(const QString& table, const QString& keyColumn, Row row)
{
    const qint64 key = nextKey(table, keyColumn);
    // Replaces any key the caller's row carried, so a row copied from elsewhere can be passed in
    // and still gets its own key.
    put(row, keyColumn, key);
    // Values bound by position in the map's order of columns: the same
    // columns give the same text, so the connection's prepared statement is
    // found again for every row of a table.
    QString sql = QStringLiteral("insert into ") + table + QStringLiteral(" (");
    QString marks;
    QVariantList values;
    values.reserve(row.size());
    marks.reserve(row.size() * 3);
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        checkName(it.key());
        // An empty value list marks the first column, which takes no comma before it.
        if (!values.isEmpty()) {
            sql += QStringLiteral(", ");
            marks += QStringLiteral(", ");
        }
        sql += it.key();
        marks += QLatin1Char('?');
        values << it.value();
    }
    sql += QStringLiteral(") values (") + marks + QLatin1Char(')');
    m_cn->exec(sql, values);
    return key;
}

// Changes only the columns that the row names; the others keep their saved values. The key column
// is skipped even when the row holds it, so a row cannot be moved to another key.
void DocWriter::updateRow(const QString& table, const QString& keyColumn, qint64 key, const Row& row)
{
    requireTransaction();
    checkName(table);
    checkName(keyColumn);
    QStringList sets;
    QVariantList values;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (sameName(it.key(), keyColumn))
            continue;
        checkName(it.key());
        sets << it.key() + QStringLiteral(" = ?");
        values << it.value();
    }
    // With no columns left there would be nothing after "set", and the statement would not parse.
    if (values.isEmpty())
        return;
    // Bound last because its placeholder stands in the where clause, after those of the set list.
    values << key;
    m_cn->exec(QStringLiteral("update %1 set %2 where %3 = ?").arg(table, sets.join(QStringLiteral(", ")), keyColumn), values);
}

// Finds the register row of one engine's posting; should there be several, the one with the lowest
// MdlDefMId is taken. Without one the result is a default Register, whose id the callers compare
// with 0.
DocWriter::Register DocWriter::registerRow(qint64 spId, int engine)
{
    auto rs = m_cn->query(QStringLiteral("select MdlDefMId, EngnFrTrnId from MdlsDefM where MdlId = ? and EngnId = ? and "
                                         "MdlFrTrnId = ? order by MdlDefMId"),
                          {kModuleId, engine, spId});
    if (!rs.next())
        return {};
    return {rs.value(0).toLongLong(), rs.value(1).toLongLong()};
}

// Builds the head row of a posting. What the document gives for the posting itself comes first,
// and the gaps are filled from the SP row, for instance Act1Id as PartyId. Since tie does the
// filling, a column that the posting table lacks is left out.
Row DocWriter::postingHead(const Document& doc, const Row& over, const QString& table, const QString& prefixColumn)
{
    Row head = over;
    const Row& sp = doc.sp;
    for (const char* c : {"NewId", "OldId", "LocId", "DocId", "DocDate", "UserId"})
        tie(head, table, QLatin1String(c), valueOf(sp, QLatin1String(c)));
    tie(head, table, prefixColumn, valueOf(sp, QStringLiteral("DocPref")));
    tie(head, table, QStringLiteral("DocNo"), valueOf(sp, QStringLiteral("DocNo")));
    tie(head, table, QStringLiteral("PartyId"), valueOf(sp, QStringLiteral("Act1Id")));
    // Only a document with a header gets this default status; a posting written alone has just the
    // status its own row gives.
    if (doc.header)
        tie(head, table, QStringLiteral("SttsId"), QStringLiteral("1"));
    return head;
}

// Writes or rewrites one posting with its lines and returns its id, which the caller then puts in
// the register.
qint64 DocWriter::writePosting(Document& doc, bool floor, const Register& reg)
{
    const QString table = floor ? QStringLiteral("PSF1") : QStringLiteral("SF1");
    const QString lineTable = floor ? QStringLiteral("PSF2") : QStringLiteral("SF2");
    const QString key = table + QStringLiteral("Id");
    const QString lineKey = lineTable + QStringLiteral("Id");
    const Row head = postingHead(doc, floor ? doc.psf1 : doc.sf1, table, QStringLiteral("DocPrefix"));

    qint64 id = 0;
    if (doc.header) {
        // With a header the register decides which posting is rewritten, whatever ids the document
        // carries. A register row naming posting 0 leads to a new posting, and writeRegister then
        // points that same row at it.
        id = reg.id != 0 ? reg.posting : 0;
    } else {
        // Without a header there is no register row to ask, so the document's own id decides; 0
        // means a new posting.
        id = floor ? doc.psf1Id : doc.sf1Id;
    }
    if (id != 0) {
        // The summary loses the posting as it stood and gains it as rewritten.
        if (!floor)
            stocksum::removePosting(m_cn, id);
        // The posting keeps the prefix and number it was first saved with, even when the document
        // now carries others.
        updateRow(table, key, id, without(head, {"DocPrefix", "DocNo"}));
        m_cn->exec(QStringLiteral("delete from %1 where %2 = ?").arg(lineTable, key), {id});
    } else {
        id = addRow(table, key, head);
    }
    for (int i = 0; i < doc.lines.size(); ++i) {
        const DocLine& line = doc.lines.at(i);
        Row row = floor ? line.floor : line.post;
        // The posting line's own values win over those of the document line.
        for (const char* c : {"SrNo", "PrdId", "Qty", "UnitId", "Rate"})
            tie(row, lineTable, QLatin1String(c), valueOf(line.det, QLatin1String(c)));
        // Takes effect only when neither row gave a SrNo. Two lines that both carry SrNo 1, such
        // as two inputs of one dispatch row, both keep 1, while a third line without a number gets
        // 3.
        tie(row, lineTable, QStringLiteral("SrNo"), i + 1);
        put(row, key, id);
        addRow(lineTable, lineKey, row);
    }
    // Called after the last line is inserted, so that the summary takes in the whole posting.
    if (!floor)
        stocksum::addPosting(m_cn, id);
    return id;
}

// Ties a document to a posting. The from and to columns take the same value because a row covers
// one document and one posting: document 100 with posting 57 gives 100 in both MdlFrTrnId and
// MdlToTrnId, and 57 in both EngnFrTrnId and EngnToTrnId. doc.spId must be set by now.
qint64 DocWriter::writeRegister(qint64 existing, const Document& doc, int engine, qint64 postingId)
{
    const QVariant date = valueOf(doc.sp, QStringLiteral("DocDate"));
    Row row{{QStringLiteral("MdlId"), kModuleId},
            {QStringLiteral("MdlEntType"), QStringLiteral("1")},
            {QStringLiteral("MdlFrDate"), date},
            {QStringLiteral("MdlToDate"), date},
            {QStringLiteral("MdlFrTrnId"), doc.spId},
            {QStringLiteral("MdlToTrnId"), doc.spId},
            {QStringLiteral("EngnId"), engine},
            {QStringLiteral("EngnDat"), kEngineFile},
            {QStringLiteral("EngnEntType"), QStringLiteral("1")},
            {QStringLiteral("EngnFrTrnId"), postingId},
            {QStringLiteral("EngnToTrnId"), postingId}};
    if (existing != 0) {
        updateRow(QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId"), existing, row);
        return existing;
    }
    return addRow(QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId"), row);
}

// Each posting is written before its register row, which needs the posting's id. A posting whose
// flag is off is neither written nor removed, so on a rewrite an earlier one stays as it was.
void DocWriter::postDocument(Document& doc, bool rewrite)
{
    if (doc.storePosting) {
        const Register storeReg = rewrite ? registerRow(doc.spId, kEngineStore) : Register{};
        doc.sf1Id = writePosting(doc, false, storeReg);
        doc.mdlDefMId = writeRegister(storeReg.id, doc, kEngineStore, doc.sf1Id);
    }
    if (doc.floorPosting) {
        const Register floorReg = rewrite ? registerRow(doc.spId, kEngineFloor) : Register{};
        doc.psf1Id = writePosting(doc, true, floorReg);
        doc.floorMdlDefMId = writeRegister(floorReg.id, doc, kEngineFloor, doc.psf1Id);
    }
}

// Posts a saved document again without touching its SP, SPDet or SpFldDet rows.
void DocWriter::writePostings(Document& doc)
{
    requireTransaction();
    if (doc.spId <= 0 || !m_cn->query(QStringLiteral("select 1 from SP where SPId = ?"), {doc.spId}).next())
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("Document %1 to post does not exist").arg(doc.spId));
    // Makes writePosting look the postings up in the register instead of using the ids in doc.
    doc.header = true;
    postDocument(doc, true);
}

void DocWriter::write(Document& doc)
{
    requireTransaction();
    // A document without a header consists of its postings alone: no SP row, no lines in SPDet and
    // no register row. The empty Register is not read on this path.
    if (!doc.header) {
        if (doc.storePosting)
            doc.sf1Id = writePosting(doc, false, {});
        if (doc.floorPosting)
            doc.psf1Id = writePosting(doc, true, {});
        return;
    }
    const QString sp = QStringLiteral("SP");
    // A new document's key was never given before: it has no register rows to find.
    const bool rewrite = doc.spId != 0;
    if (rewrite) {
        // An update that matches no row raises no error, so without this check the lines would be
        // inserted under a header that does not exist.
        auto rs = m_cn->query(QStringLiteral("select 1 from SP where SPId = ?"), {doc.spId});
        if (!rs.next())
            throw db::DbError(db::ErrorKind::Misuse, 0,
                              QStringLiteral("Document %1 to rewrite does not exist").arg(doc.spId));
        // The saved prefix and number stay; writePosting leaves out the same two for the postings,
        // so document and postings keep agreeing.
        updateRow(sp, QStringLiteral("SPId"), doc.spId, without(doc.sp, {"DocPref", "DocNo"}));
        m_cn->exec(QStringLiteral("delete from SPDet where SPId = ?"), {doc.spId});
        m_cn->exec(QStringLiteral("delete from SpFldDet where SPId = ? and SpFldDocType = '1'"), {doc.spId});
    } else {
        doc.spId = addRow(sp, QStringLiteral("SPId"), doc.sp);
        // writeOffer relies on this to skip its search for documents that are new in this writer.
        m_added.insert(doc.spId);
    }
    postDocument(doc, rewrite);
    for (int i = 0; i < doc.lines.size(); ++i) {
        Row row = doc.lines.at(i).det;
        tie(row, QStringLiteral("SPDet"), QStringLiteral("SrNo"), i + 1);
        // Overrides an SPId carried over in the line, for example when the lines came from another
        // document.
        put(row, QStringLiteral("SPId"), doc.spId);
        addRow(QStringLiteral("SPDet"), QStringLiteral("SPDetId"), row);
    }
    for (const FieldValue& f : doc.fields)
        addRow(QStringLiteral("SpFldDet"), QStringLiteral("SpFldDetId"),
               {{QStringLiteral("SPId"), doc.spId},
                {QStringLiteral("SpFldDocType"), QStringLiteral("1")},
                {QStringLiteral("SPFldId"), f.fieldId},
                {QStringLiteral("SpFldVal"), f.value}});
}

// Writes an offer, or rewrites it when one with the same AgQDefId, DocType, TrnId, NewId and OldId
// exists. A rewrite keeps LnkNew1Id, by which executions refer to their source, and replaces the
// LnkNew2 lines.
qint64 DocWriter::writeOffer(const Row& head, const QList<Row>& lines)
{
    requireTransaction();
    QVariant docType = valueOf(head, QStringLiteral("DocType"));
    if (!docType.isValid())
        docType = QStringLiteral("1");
    // The order must match the placeholders of the query below, and position 2 must remain TrnId,
    // which is read by index.
    const QVariantList which{valueOf(head, QStringLiteral("AgQDefId")), docType, valueOf(head, QStringLiteral("TrnId")),
                             valueOf(head, QStringLiteral("NewId")), valueOf(head, QStringLiteral("OldId"))};
    // The five values as one text, such as "4|1|100|2|1", serve as the key in m_offers.
    const QString offer = QVariant(which).toStringList().join(QLatin1Char('|'));
    qint64 id = 0;
    if (docType.toString() == QLatin1String("1") && added(which.at(2).toLongLong())) {
        // A document this writer added has only the offers it wrote.
        id = m_offers.value(offer, 0);
    } else {
        auto rs = m_cn->query(QStringLiteral("select LnkNew1Id from LnkNew1 where AgQDefId = ? and DocType = ? and TrnId = ? "
                                             "and NewId = ? and OldId = ? order by LnkNew1Id"),
                              which);
        id = rs.next() ? rs.lng(QStringLiteral("LnkNew1Id")) : 0;
    }
    Row row = head;
    // Stores the type that was searched for, so an offer saved with the default "1" is found again
    // next time.
    put(row, QStringLiteral("DocType"), docType);
    if (id != 0) {
        updateRow(QStringLiteral("LnkNew1"), QStringLiteral("LnkNew1Id"), id, row);
        m_cn->exec(QStringLiteral("delete from LnkNew2 where LnkNew1Id = ?"), {id});
    } else {
        id = addRow(QStringLiteral("LnkNew1"), QStringLiteral("LnkNew1Id"), row);
        m_offers.insert(offer, id);
    }
    for (int i = 0; i < lines.size(); ++i) {
        Row line = lines.at(i);
        tie(line, QStringLiteral("LnkNew2"), QStringLiteral("SrNo"), i + 1);
        put(line, QStringLiteral("LnkNew1Id"), id);
        addRow(QStringLiteral("LnkNew2"), QStringLiteral("LnkNew2Id"), line);
    }
    return id;
}

// Records what a document takes from offers, on three levels: one LnkTrn1 row for the document,
// one LnkTrn2 row for each source offer and one LnkTrn3 row for each line. It only adds rows; an
// earlier execution of the document is not looked for.
qint64 DocWriter::writeExecution(qint64 spId, const Row& head, const QList<ExecLine>& lines)
{
    requireTransaction();
    Row row = head;
    tie(row, QStringLiteral("LnkTrn1"), QStringLiteral("DocType"), QStringLiteral("1"));
    put(row, QStringLiteral("TrnId"), spId);
    const qint64 trn1 = addRow(QStringLiteral("LnkTrn1"), QStringLiteral("LnkTrn1Id"), row);

    // Lines from offers 7, 7 and 9 give two LnkTrn2 rows and three LnkTrn3 rows.
    QHash<qint64, qint64> trn2Of;  // source offer -> its LnkTrn2 row
    for (int i = 0; i < lines.size(); ++i) {
        const ExecLine& line = lines.at(i);
        auto found = trn2Of.constFind(line.lnkNew1Id);
        if (found == trn2Of.constEnd()) {
            const db::Table src = m_cn->fetchAll(QStringLiteral("select * from LnkNew1 where LnkNew1Id = ?"), {line.lnkNew1Id});
            // By now the LnkTrn1 row and perhaps some lines are written, so the caller has to roll
            // back after this error. The message counts lines from 1.
            if (src.isEmpty() || line.lnkNew1Id == 0)
                throw db::DbError(db::ErrorKind::Constraint, 0,
                                  QStringLiteral("The source of line %1 no longer exists").arg(i + 1));
            // A copy of the source offer, in the current company and year.
            Row copy;
            // Columns are matched by name, so only those that LnkTrn2 also has are copied. The
            // source's own key and LnkNew1Ext are left out.
            for (int c = 0; c < src.columns.size(); ++c) {
                const QString& col = src.columns.at(c);
                if (col.compare(QLatin1String("LnkNew1Id"), Qt::CaseInsensitive) == 0
                    || col.compare(QLatin1String("LnkNew1Ext"), Qt::CaseInsensitive) == 0
                    || !hasColumn(QStringLiteral("LnkTrn2"), col))
                    continue;
                copy.insert(col, src.rows.first().at(c));
            }
            // put rather than tie, because the copy already holds the source's company and year,
            // and tie would leave those standing.
            for (const char* c : {"NewId", "OldId"})
                if (hasColumn(QStringLiteral("LnkTrn2"), QLatin1String(c)))
                    put(copy, QLatin1String(c), valueOf(head, QLatin1String(c)));
            tie(copy, QStringLiteral("LnkTrn2"), QStringLiteral("LnkTrn2Ext"), QString());
            put(copy, QStringLiteral("LnkTrn1Id"), trn1);
            found = trn2Of.insert(line.lnkNew1Id, addRow(QStringLiteral("LnkTrn2"), QStringLiteral("LnkTrn2Id"), copy));
        }
        Row taken = line.row;
        tie(taken, QStringLiteral("LnkTrn3"), QStringLiteral("LnkTrn1Id"), trn1);
        tie(taken, QStringLiteral("LnkTrn3"), QStringLiteral("SrNo"), i + 1);
        put(taken, QStringLiteral("LnkTrn2Id"), found.value());
        addRow(QStringLiteral("LnkTrn3"), QStringLiteral("LnkTrn3Id"), taken);
    }
    return trn1;
}

// Adds a System row that leads from a source document to the one made from it. It does not look
// for an existing tie, so a caller that rewrites the target has to update the old row instead, as
// writeAutoDoc does.
qint64 DocWriter::writeTie(qint64 srcSpId, int srcDocId, qint64 dstSpId, int dstDocId)
{
    return addRow(QStringLiteral("System"), QStringLiteral("SystemId"),
                  {{QStringLiteral("ScrType"), QStringLiteral("1")},
                   {QStringLiteral("ScrId"), srcSpId},
                   {QStringLiteral("ScrDocId"), srcDocId},
                   {QStringLiteral("DstType"), 1},
                   {QStringLiteral("DstId"), dstSpId},
                   {QStringLiteral("DstDocId"), dstDocId},
                   {QStringLiteral("SysExt"), QStringLiteral(" ")}});
}

}  // namespace docs
