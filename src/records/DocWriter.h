// The one writer of document records in the year database: the header (SP)
// and its lines (SPDet), the store posting (SF1/SF2), the shop-floor posting
// (PSF1/PSF2), the posting register (MdlsDefM), the extra-field values
// (SpFldDet), the ties to automatic documents (System) and the link offers
// (LnkNew1/LnkNew2) and executions (LnkTrn1/LnkTrn2/LnkTrn3).
//
// A document is data: each row is a map of column to value, so a column that
// a table gains is written by naming it, with no change here. The writer adds
// the keys and the columns that tie the rows together; a tie column that the
// table does not have (yet) is left out, a column that the caller names is
// always written (a misspelt one fails).
//
// Every call writes inside the caller's open write transaction on the
// connection (db::Transaction): a new key is the largest key plus one, read
// just before the row is added, and a key of 0 is never written. Errors are
// db::DbError; the caller rolls back and reports after the rollback.
#pragma once

#include "platform/db/Database.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace docs {

using Row = QVariantMap;  // column -> value

// One line of a document.
struct DocLine {
    Row det;    // SPDet columns; SPDetId and SPId are the writer's, SrNo defaults to the line's position
    Row post;   // SF2 columns over those taken from det (SrNo, PrdId, Qty, UnitId, Rate)
    Row floor;  // PSF2 columns over the same
};

// An extra header field's value.
struct FieldValue {
    qint64 fieldId = 0;  // SpFldMst.SPFldId
    QString value;
};

struct Document {
    // 0: a new document. Otherwise the saved document to rewrite: its SP, SF1,
    // PSF1 and register rows keep their keys (and their prefix and number),
    // its lines, postings lines and field values are written anew.
    qint64 spId = 0;
    // false: postings alone (shortage and excess: SF1/SF2), with no SP, no lines
    // in SPDet and no register row; their columns are still taken from sp.
    bool header = true;
    // SF1/SF2 and, with a header, its register row; false for a document
    // that moves no stock (a quotation: header and lines alone).
    bool storePosting = true;
    bool floorPosting = false;  // also a shop-floor posting (production)
    Row sp;                     // SP columns
    Row sf1;                    // SF1 columns over those taken from sp
    Row psf1;                   // PSF1 columns over those taken from sp
    QList<DocLine> lines;
    QList<FieldValue> fields;   // one SpFldDet row each

    // Set by the writer (sf1Id and psf1Id are also read to rewrite postings alone).
    qint64 sf1Id = 0;
    qint64 psf1Id = 0;
    qint64 mdlDefMId = 0;       // register row of the store posting
    qint64 floorMdlDefMId = 0;  // register row of the shop-floor posting
};

// One line of a document made from links: the source offer it was taken from
// and its LnkTrn3 columns (PrdId, Qty, Rate, ...; SrNo defaults to its position).
struct ExecLine {
    qint64 lnkNew1Id = 0;
    Row row;
};

class DocWriter {
public:
    explicit DocWriter(db::ConnPtr cn);

    // Writes a whole document (header, lines, postings, register rows, field
    // values); fills doc.spId and the posting and register keys.
    void write(Document& doc);

    // Posts a saved document again: its store and shop-floor postings and
    // their register rows are rewritten from doc (header values and lines as
    // the document holds them); SP, SPDet and the field values are not
    // touched. doc.spId names the document, which must exist.
    void writePostings(Document& doc);

    // The offer of a document under one link definition: the LnkNew1 row with
    // the head's AgQDefId, DocType, TrnId, NewId and OldId is rewritten (or added)
    // and its lines replaced by `lines` (LnkNew2; SrNo defaults to the position).
    qint64 writeOffer(const Row& head, const QList<Row>& lines);

    // The execution rows of a document made from links: its LnkTrn1 row (TrnId
    // the document, DocType "1" unless given), one LnkTrn2 row per distinct
    // source offer, copied from that offer, and one LnkTrn3 row per line.
    // A source offer that no longer exists fails the write (ErrorKind::Constraint).
    qint64 writeExecution(qint64 spId, const Row& head, const QList<ExecLine>& lines);

    // Ties an automatic document to the document that made it (System).
    qint64 writeTie(qint64 srcSpId, int srcDocId, qint64 dstSpId, int dstDocId);

    // Removes a document: its lines, field values, store and shop-floor
    // postings (found through its register rows) and the register rows. The
    // links and automatic documents are the caller's. Nothing for spId 0.
    void erase(qint64 spId);

    // Adds one row with a new key (db::nextKey) and returns the key.
    qint64 addRow(const QString& table, const QString& keyColumn, Row row);
    // Rewrites the named columns of the row with that key.
    void updateRow(const QString& table, const QString& keyColumn, qint64 key, const Row& row);

    // A key never given before in the table (db::nextKey), in the open transaction.
    qint64 nextKey(const QString& table, const QString& keyColumn);

    // Whether this writer added the document (write() with spId 0): its key
    // was never given before, so no row names it but those this writer wrote.
    bool added(qint64 spId) const { return spId > 0 && m_added.contains(spId); }

    static constexpr int kModuleId = 19;  // MdlsDefM.MdlId of this system's postings
    static constexpr int kEngineStore = 2;
    static constexpr int kEngineFloor = 3;

private:
    bool hasColumn(const QString& table, const QString& column);
    // Sets the column when the table has it and the caller has not set it.
    void tie(Row& row, const QString& table, const QString& column, const QVariant& value);
    void requireTransaction() const;
    Row postingHead(const Document& doc, const Row& over, const QString& table, const QString& prefixColumn);
    // A document's register row of an engine and the posting it names.
    struct Register {
        qint64 id = 0, posting = 0;
    };
    // reg: the saved header's register row, whose posting is rewritten (none: a new posting).
    qint64 writePosting(Document& doc, bool floor, const Register& reg);
    qint64 writeRegister(qint64 existing, const Document& doc, int engine, qint64 postingId);
    Register registerRow(qint64 spId, int engine);
    // The postings and register rows of a document whose SP row is written.
    void postDocument(Document& doc, bool rewrite);

    db::ConnPtr m_cn;
    QHash<QString, QSet<QString>> m_columns;  // table (lower case) -> its columns (lower case)
    QHash<QString, bool> m_asked;             // "table.column" as asked -> whether the table has it
    QSet<qint64> m_added;                     // the documents this writer added
    QHash<QString, qint64> m_offers;          // the offers it added for them: their head's keys -> LnkNew1Id
};

}  // namespace docs
