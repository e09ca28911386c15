// Writes single postings into the opened test installation's year database,
// for products of their own (ids from 90001 up) that the demo never touches,
// through the program's writer of document records.
#pragma once

#include "core/Context.h"
#include "records/DocWriter.h"
#include "platform/db/Database.h"

#include <QDate>

class Postings {
public:
    // A product that no other row names yet.
    qint64 newProduct() { return ++m_prd; }

    // One store posting (SF1 header and one SF2 line).
    void store(int kind, const QDate& date, qint64 prd, double qty, qint64 party = 0, int newId = -1, int oldId = -1)
    {
        docs::Document doc = head(kind, date, party, newId, oldId);
        doc.header = false;
        doc.lines = {line(prd, qty)};
        write(doc);
    }

    // One shop-floor posting (PSF1 header and one PSF2 line).
    void floor(int kind, const QDate& date, qint64 prd, double qty)
    {
        docs::Document doc = head(kind, date, 0);
        doc.header = false;
        doc.storePosting = false;
        doc.floorPosting = true;
        doc.lines = {line(prd, qty)};
        write(doc);
    }

    // One document of a party: header, one line (received qty, accepted qty3)
    // and its store posting of the accepted quantity.
    void document(int kind, const QDate& date, qint64 prd, double qty, qint64 party, double qty3 = -1)
    {
        docs::Document doc = head(kind, date, party);
        doc.sp.insert(QStringLiteral("SttsId"), QStringLiteral("1"));
        docs::DocLine l = line(prd, qty);
        l.det.insert(QStringLiteral("Qty3"), qty3 < 0 ? qty : qty3);
        l.post.insert(QStringLiteral("Qty"), qty3 < 0 ? qty : qty3);
        doc.lines = {l};
        write(doc);
    }

    void opening(qint64 prd, double qty)
    {
        G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty) values (?,?,?,85,?,?)"),
                       {nextId(QStringLiteral("OpStk")), G.intNewId, G.intOldId, prd, qty});
    }

    void partyOpening(qint64 prd, qint64 party, double qty)
    {
        G.cnYear->exec(QStringLiteral("insert into OpStkPrty (OpStkPrtyId, PrdId, ActId, NewId, OldId, Qty) values (?,?,?,?,?,?)"),
                       {nextId(QStringLiteral("OpStkPrty")), prd, party, G.intNewId, G.intOldId, qty});
    }

private:
    docs::Document head(int kind, const QDate& date, qint64 party, int newId = -1, int oldId = -1)
    {
        docs::Document doc;
        doc.sp = {{QStringLiteral("NewId"), newId < 0 ? G.intNewId : newId},
                  {QStringLiteral("OldId"), oldId < 0 ? G.intOldId : oldId},
                  {QStringLiteral("DocId"), kind},
                  {QStringLiteral("DocPref"), QStringLiteral("T")},
                  {QStringLiteral("DocNo"), ++m_no},
                  {QStringLiteral("DocDate"), date},
                  {QStringLiteral("Act1Id"), party}};
        return doc;
    }
    static docs::DocLine line(qint64 prd, double qty)
    {
        return {{{QStringLiteral("PrdId"), prd}, {QStringLiteral("Qty"), qty}}, {}, {}};
    }
    static void write(docs::Document& doc)
    {
        db::Transaction tr(G.cnYear);
        docs::DocWriter(G.cnYear).write(doc);
        tr.commit();
    }
    qint64 nextId(const QString& table)
    {
        auto rs = G.cnYear->query(QStringLiteral("select coalesce(max(%1Id), 0) + 1 from %1").arg(table));
        rs.next();
        return rs.value(0).toLongLong();
    }
    qint64 m_prd = 90000;
    int m_no = 0;
};
