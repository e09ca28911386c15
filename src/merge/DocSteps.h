// The document steps of the merge: dispatch and receipt notes, quotations,
// stock adjustments and opening stock of another installation's company and year,
// copied into the current company and year. Every document goes through the
// document writer (the same rows a save writes: header, lines, store posting,
// register row, field values, offers under the current link definitions),
// every master reference is re-mapped by name, and a document the current
// year already holds (same kind, prefix and number) is not copied again.
#pragma once

#include "merge/MasterSteps.h"

#include <QDate>

namespace merge {

struct DocRun {
    db::ConnPtr srcYear;   // the source year, opened read-only
    db::ConnPtr srcMst;    // the source company's masters, opened read-only
    db::ConnPtr year;      // the current year (every write)
    db::ConnPtr mst;       // the current company's masters (look-ups, link definitions)
    qint64 srcNewId = 0, srcOldId = 0;
    qint64 newId = 0, oldId = 0;
    QDate frDt, toDt;      // the current year
    QDate srcFrDt;         // the first day of the source year
    qint64 userId = 0;
    qint64 locId = 0;
    QString sttsId = QStringLiteral("1");
    std::function<void(int, int)> progress;   // (done, total)
    std::function<void(int, int)> subProgress;   // (done, total); done < 0 hides it
};

// The kinds of a type code ("DLCH", "MRNS", "EXST", "SHST") in the
// definitions database, in the order read.
QList<int> KindsOfType(const db::ConnPtr& datSet, const QString& typeCode);

// Dispatch notes (receipt = false) or receipt notes of the kinds; returns
// the number of documents copied. A receipt posts its accepted quantity.
// The notes made from a link stay behind, each named in `linked` (a line of
// the log each). A note with a figure its print has no room for (a line's
// quantity, rate or amount, or a total) is left out too and named in
// `skipped` with the words its save would show.
int ImpDCGRN(DocRun& run, const QList<int>& kinds, bool receipt, QStringList* linked = nullptr, QStringList* skipped = nullptr);
// Shortages and excesses of the kinds (store postings alone); an entry its
// print has no room for is left out and named in `skipped`, as a note.
int ImpStkAdj(DocRun& run, const QList<int>& kinds, QStringList* skipped = nullptr);
// The store's opening stock, when the source year begins inside the current
// one. A row whose product the current masters lack is left out and named in
// `skipped` (a line of the log each).
int ImpOpStk(DocRun& run, QStringList* skipped = nullptr);
// Quotations (kind 77) with their lines and terms: no posting, no offer, no
// register row.
int ImpQuotation(DocRun& run);
// Orders of one kind (1 sales, 2 purchase) with their lines, terms, field
// values, offers and delivery schedules; returns the number of orders copied
// (schedules are not counted). The orders made from a link stay behind,
// each named in `linked`.
int ImpOrders(DocRun& run, int kind, QStringList* linked = nullptr);

// The tables that a document step reads of the source year and of the
// source masters, by the step's name ("ImpDCGRN", ..., the accounts steps
// "ImpOpBal", "ImpCashDep", "ImpCashWd", "ImpVouchers" too).
struct StepTables {
    QStringList year, masters;
};
StepTables TablesOf(const QString& step);

// Runs a step in one transaction on run.year: a source lacking a table or
// column is logged and the step skipped (count 0); a database error, or a
// master the source names and the current masters lack, rolls the step back,
// is logged and fails the outcome.
Outcome RunDocStep(DocRun& run, const QString& name, const std::function<int(DocRun&)>& step, int* count,
                   const std::function<void(const QString&)>& line);

}  // namespace merge
