// The demo's links: link definitions, offers of documents to later ones and
// the executions of documents made from them, across two financial years.
// The row writers are shared with the benchmarks and the test fixtures.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

namespace admin {

struct LinkDef {
    qint32 id = 0;
    QString name;
    QString docType1 = QStringLiteral("1");
    int docId1 = 0;
    QString docType2 = QStringLiteral("1");
    int docId2 = 0;
    QString baseEdit;
};
void AddLinkDef(const db::ConnPtr& mst, int newId, const LinkDef& d);

struct LinkLine {
    int srNo = 0;
    qint64 prdId = 0;
    double qty = 0;
    double rate = 0;
};

// A document's header as the link rows carry it.
struct LinkDoc {
    int newId = 0;
    int oldId = 0;          // the document's own year
    qint32 agQDefId = 0;
    QString docType = QStringLiteral("1");
    qint64 trnId = 0;       // SPId (type "1") or the order's id
    qint64 sf1Id = 0;
    int docId = 0;
    QString docPref;
    double docNo = 0;
    QDate docDate;
    qint64 actId = 0;
    qint64 grpId = 0;
};

// Writes an offer (LnkNew1 and its LnkNew2 lines) into a year file, inside
// the caller's transaction; keys are the largest plus one. A copy of an
// earlier year's offer is the same call with that year's document. Returns
// the LnkNew1Id.
qint64 WriteLinkOffer(const db::ConnPtr& year, const LinkDoc& doc, const QList<LinkLine>& lines);

// Writes the executions of a document made from links: its LnkTrn1 row, one
// LnkTrn2 copy of each source offer (a LnkNew1Id of the same file) and one
// LnkTrn3 row per line, inside the caller's transaction. Returns the LnkTrn1Id.
struct TakenLine {
    qint64 source = 0;   // LnkNew1Id
    LinkLine line;
};
qint64 WriteLinkExecution(const db::ConnPtr& year, const LinkDoc& doc, const QList<TakenLine>& lines);

}  // namespace admin
