// Shortage (kind 82) and excess (kind 83) documents as data: a store stock
// posting alone, one SF1 header with its SF2 lines, numbered in SF1 per
// company, year, kind and prefix (prefixes compared trimmed and in any case).
//
// Every routine works on the working context's company, year and year
// connection and throws db::DbError on a failed read or write, so a check
// never takes a failure for "not found". The writes go through the document
// writer inside one transaction of their own.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace stkadj {

struct Line {
    int srNo = 0;
    qint64 prdId = 0;
    double qty = 0;
    qint64 unitId = 0;
    double rate = 0;
};

struct Draft {
    int docId = 82;
    qint64 sf1Id = 0;  // 0: a new document
    QString prefix;    // stored as typed
    double docNo = 0;
    QDate date;
    QList<Line> lines;
    qint64 version = 0;  // an edited document's version when it was shown (SF1.Ver)
    // Unanswered: the commit's error (with its check) and the document's id
    // should it have been kept.
    std::optional<db::DbError> unanswered;
    qint64 unansweredId = 0;
};

// The prefix of the kind's latest dated document of the year ("" for none).
QString LatestPrefix(int docId);
// The largest number of the prefix plus one (1 for a new prefix).
double NextNo(int docId, const QString& prefix);
// The SF1Id of the document of that prefix and number; 0 when none.
qint64 FindNo(int docId, const QString& prefix, double docNo);

struct Saved {
    qint64 sf1Id = 0;
    qint64 version = 0;
    QString prefix;
    double docNo = 0;
    QDate date;
    QList<Line> lines;  // in SrNo order
};
// The document of the kind with its lines; no value when it does not exist.
std::optional<Saved> Read(qint64 sf1Id, int docId);

// The documents of the kind in the year (of the prefix when byPrefix), in
// the order they were entered.
struct SeriesEntry {
    qint64 sf1Id = 0;
    double docNo = 0;
};
QList<SeriesEntry> ReadSeries(int docId, const QString& prefix, bool byPrefix);

// What a save or a delete did.
// Unanswered: the commit was sent and its answer never came (see Draft).
enum class SaveResult { Saved, Gone, Stale, Unanswered };
// Writes the document in one transaction: a new one takes the next key and,
// when its number was taken meanwhile, the next free number of its series
// (draft.docNo is updated); an edited one keeps its key, prefix and number
// and gets its lines anew. An edited document that no longer exists (Gone)
// or was saved again since it was shown (Stale) writes nothing. Sets
// draft.sf1Id and draft.version (the version stored).
SaveResult Save(Draft& draft);

// Deletes the document's lines and header in one transaction, when it is
// still at the version shown (Saved); else nothing (Gone, Stale).
SaveResult Delete(qint64 sf1Id, qint64 version);

// The version of a saved document as it stands; no value when it is gone.
std::optional<qint64> CurrentVersion(qint64 sf1Id);

// A document number as a window shows it.
QString NoText(double docNo);

}  // namespace stkadj
