// The link model: what a saved document offers to later documents, what a
// document made from links took, and what is still pending. Every save and
// deletion of a note goes through these routines, inside the caller's
// transaction on the year connection (they write through DocWriter).
//
//   offers      one LnkNew1 row per link definition (AgQDef) whose base is the
//               document's kind, its LnkNew2 lines replaced at every save
//   executions  LnkTrn1 for the document, LnkTrn2 per distinct source offer
//               (a copy of it), LnkTrn3 per line under its own source's row
//   pending     offered less taken, tied by AgQDefId, TrnId, DocType and the
//               product, counted over the year files given
#pragma once

#include "records/DocWriter.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

namespace docs::links {

// The offering (or executing) document as the link rows repeat it.
struct LinkDoc {
    qint64 spId = 0;
    qint64 sf1Id = 0;
    int docId = 0;
    QString docPref;
    double docNo = 0;
    QDate docDate;
    qint64 actId = 0;   // the party (0: none)
    double docAmt = 0;  // the net amount in the kinds that carry amounts, else 0
};

// One line of the document, in grid order. A document made from a bill of
// materials offers one line of the bill's output instead of its lines: a
// product that none of its lines holds, at line number 0.
struct LinkLine {
    qint64 prdId = 0;
    double qty = 0;
    double rate = 0;       // 0 in the kinds without rates
    QString ext;           // the remark where the kind offers one
    qint64 lnkNew1Id = 0;  // a line made from a link: its source offer
    int srNo = -1;         // the line number written; -1: its place in the list
};

// What an offer's or an execution's head repeats of its document.
struct LinkHead {
    int newId = 0, oldId = 0;   // the document's company and year
    qint64 agQDefId = 0;
    QString docType = QStringLiteral("1");   // "1" a note, "2" an order
    qint64 trnId = 0;           // its SPId (or the order's id)
    int docId = 0;
    QString docPref;
    double docNo = 0;
    QDate docDate;
    qint64 grpId = 0, actId = 0;
    double docAmt = 0;
    int userId = 0;
};
// The head of an offer (LnkNew1), its posting head and its dates.
Row OfferRow(const LinkHead& h, qint64 sf1Id, const QDate& frDt, const QDate& toDt);
// The head of an execution (LnkTrn1).
Row ExecutionRow(const LinkHead& h);
// An offered (LnkNew2, ext column "LnkNew2Ext") or taken (LnkTrn3, "LnkTrn3Ext")
// line: product, quantity, rate, amount (rate x quantity) and the remark.
Row LineRow(const LinkLine& l, const QString& extColumn);

// The link definitions whose base is the kind (DocType1 "1"), from the masters.
QList<qint64> OfferDefinitions(const db::ConnPtr& mst, int newId, int docId);

// Writes the document's offers: the offer of every current definition is
// rewritten or added (both dates today), and the lines of EVERY offer of the
// document (type "1", its id, company and year) are replaced by `lines`, so
// a re-save never leaves duplicate or stale offered lines. Returns the offers.
QList<qint64> WriteOffers(DocWriter& w, const db::ConnPtr& mst, const LinkDoc& doc, const QList<LinkLine>& lines);

// Writes the executions of a document made from links under definition
// agQDefId; every line needs its source offer (a missing one throws
// db::DbError Constraint, which fails the whole save). Returns LnkTrn1Id.
qint64 WriteExecutions(DocWriter& w, qint64 agQDefId, const LinkDoc& doc, const QList<LinkLine>& lines);

// Removes the document's offers (LnkNew1 of type "1" and its id, with their
// lines, whatever their definition) and its executions (LnkTrn1/2/3).
void DeleteLinks(const db::ConnPtr& year, qint64 spId);

// Offered less taken for one offer (LnkNew1Id in the first year file) and
// product; the executions are counted in every year file given.
double PendingQty(const QList<db::ConnPtr>& years, qint64 lnkNew1Id, qint64 prdId);

// Whether any document took lines from the document (type "1", its SPId),
// counted in every year file given: a taking (LnkTrn2) of the id whose copied
// date lies in the document's year, from..to (ids restart in every year file,
// so the date tells the document from a namesake of another year); the edit
// and delete guards read it.
bool OffersTaken(const QList<db::ConnPtr>& years, qint64 spId, const QDate& from, const QDate& to);

}  // namespace docs::links
