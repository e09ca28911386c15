// Writes single postings into the opened test installation's year database,
// for products of their own (ids from 90001 up) that the demo never touches.
#pragma once

#include "core/Context.h"
#include "platform/db/Database.h"

#include <QDate>

class Postings {
public:
    // A product that no other row names yet.
    qint64 newProduct() { return ++m_prd; }

    // One store posting (SF1 header and one SF2 line).
    void store(int kind, const QDate& date, qint64 prd, double qty, qint64 party = 0, int newId = -1, int oldId = -1)
    {
        const qint64 id = nextId(QStringLiteral("SF1"));
        G.cnYear->exec(QStringLiteral("insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate, PartyId) "
                                      "values (?,?,?,?,'T',?,?,?)"),
                       {id, newId < 0 ? G.intNewId : newId, oldId < 0 ? G.intOldId : oldId, kind, id, date, party});
        G.cnYear->exec(QStringLiteral("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?,?,1,?,?)"),
                       {nextId(QStringLiteral("SF2")), id, prd, qty});
    }

    // One shop-floor posting (PSF1 header and one PSF2 line).
    void floor(int kind, const QDate& date, qint64 prd, double qty)
    {
        const qint64 id = nextId(QStringLiteral("PSF1"));
        G.cnYear->exec(QStringLiteral("insert into PSF1 (PSF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate) "
                                      "values (?,?,?,?,'T',?,?)"),
                       {id, G.intNewId, G.intOldId, kind, id, date});
        G.cnYear->exec(QStringLiteral("insert into PSF2 (PSF2Id, PSF1Id, SrNo, PrdId, Qty) values (?,?,1,?,?)"),
                       {nextId(QStringLiteral("PSF2")), id, prd, qty});
    }

    // One document (SP header and one SPDet line) of a party.
    void document(int kind, const QDate& date, qint64 prd, double qty, qint64 party, double qty3 = -1)
    {
        const qint64 id = nextId(QStringLiteral("SP"));
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId) "
                                      "values (?,?,?,?,'T',?,?,?,'1')"),
                       {id, G.intNewId, G.intOldId, kind, id, date, party});
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty3) values (?,?,1,?,?,?)"),
                       {nextId(QStringLiteral("SPDet")), id, prd, qty, qty3 < 0 ? qty : qty3});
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
    qint64 nextId(const QString& table)
    {
        auto rs = G.cnYear->query(QStringLiteral("select coalesce(max(%1Id), 0) + 1 from %1").arg(table));
        rs.next();
        return rs.value(0).toLongLong();
    }
    qint64 m_prd = 90000;
};
