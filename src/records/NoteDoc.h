// Reading saved notes for the note window: the prefix proposal, the next
// number, finding a document by its number, the series of a kind and prefix,
// and a whole saved document (header and lines).
//
// Prefixes are compared trimmed and in upper case on both sides, as one bound
// query: a prefix holding quotes neither breaks nor changes a look-up. Every
// routine reads the working context's company, year and year connection and
// throws db::DbError on a failed read, so that a check never takes a failure
// for "not found".
#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace notes {

// Rows as column -> value, the column names in lower case.
struct SavedNote {
    QVariantMap sp;            // the SP row
    QList<QVariantMap> lines;  // its SPDet rows in SrNo order (never empty)
};
// A column of such a row, by its name in any case.
inline QVariant Fld(const QVariantMap& row, const QString& column) { return row.value(column.toLower()); }

// The header and lines of document spId in the current company and year, of
// the kind when docId is above 0. No value when the document does not exist
// or has no lines.
std::optional<SavedNote> ReadNote(qint64 spId, int docId = 0);

// The prefix of the kind's most recently dated document in the year; "" when
// the kind has none. Ties on the date go to the larger SPId.
QString LatestPrefix(int docId);

// The largest number plus one of the prefix among the kinds (1 when none).
double NextNoteNo(const QList<int>& kinds, const QString& prefix);

// The SPId of a document of one of the kinds with the prefix and number; with
// withLines only a document that has lines counts. 0 when there is none.
qint64 FindNoteNo(const QList<int>& kinds, const QString& prefix, double docNo, bool withLines);

struct SeriesEntry {
    qint64 spId = 0;
    double docNo = 0;
};
// The saved documents of the kind (of the prefix when byPrefix) that have
// lines, ordered by prefix, number and SPId.
QList<SeriesEntry> ReadSeries(int docId, const QString& prefix, bool byPrefix);

// The kinds named by a series filter ("DocId = 128 or DocId = 131").
QList<int> KindsOfFilter(const QString& filter);

// A document number as the window shows it: a whole number without decimals.
QString DocNoText(const QVariant& docNo);

// The company settings that decide what a note's save writes. Each raises
// db::DbError when it can not be read; a setting that is not stored reads as
// the empty text.
//
// One value of a settings table as text; no row and Null read as "".
QString SettingText(const db::ConnPtr& cn, const QString& sql, const QVariantList& params);
// The production mode of the sales dispatches (SysSet.Set1): its first
// character when the second is "2", else "0"; empty when Set1 is.
QString ProductionMode();
// The stock-control mode: the eighth character of the company's NewRes1.
QString StockControlMode();
// The kinds whose numbers a new dispatch of the kind may not repeat: the
// company's shared series when the kind is in it, else the kind alone.
QList<int> NumberSeriesKinds(int kind);

}  // namespace notes
