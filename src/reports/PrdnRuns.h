// The runs of the production reports in the work database: the material
// requirement (TrnTmp, TrnDetTmp and TrnDet2), the production report (Prdn1
// and Prdn2), the production variance (TmpPrdVar) and the consumption (Cons).
//
// Each fill reads everything first (documents, bills, names, stock and
// rates in a few set-based statements) and then writes the run's rows
// through db::RunWrite on the work file, keys from blocks of the run's own
// (workruns::RunKeys). A fill throws db::DbError; nothing of the run is
// kept then. Lines that a bill with an output quantity of 0 cannot
// convert are left out and named in the result's `problems`.
#pragma once

#include "reports/LinkRptRun.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

using RunProgress = std::function<void(int value, int maximum)>;

// ------------------------------------------------------ material requirement

struct MtrlRqmtOptions {
    qint32 agQDefId = 0;      // a link whose source is an order
    QDate from, to;           // the offers' dates; `to` also dates bills, executions and stock
    int newId = 0;
    QDate yearStart;          // the first day of the financial year (stock balances)
};

// An order (or schedule) with something pending, as the window lists it.
struct PendingOrder {
    qint64 trnId = 0;         // TrnTmp.TrnId of the run
    QString ordNo;
    QDate date;
    QString partyName;
};

// Closing store stock of every product at a day, read in one pass: Show
// reads it, and Ok takes it again for the components while the day stays.
struct ClosingStock {
    QDate day;
    QHash<qint64, double> qty;
};

struct MtrlPendingResult {
    int offers = 0;           // TrnTmp rows written
    int lines = 0;            // TrnDetTmp rows written
    QList<PendingOrder> orders;   // those with a pending line, in TrnTmp order
    ClosingStock closing;     // every product's closing stock at `to`
};

// Show: every order and schedule offered under the link within the dates,
// with each product's quantity still pending up to `to`, into TrnTmp and
// TrnDetTmp of run `runId`. progress steps once per offer.
MtrlPendingResult FillMtrlPending(const MtrlRqmtOptions& o, qint32 runId, const LinkRunConnections& cn,
                                  const RunProgress& progress = {}, QStringList* failed = nullptr);

struct ExplosionResult {
    int lines = 0;            // pending lines exploded
    int rows = 0;             // TrnDet2 rows written
    QStringList problems;     // bills on their own path, too deep, or with an output of 0
};

// The deepest level a bill explodes to; a deeper path is cut and reported.
inline constexpr int kMaxBillDepth = 32;

// Ok: the pending lines of the chosen orders (TrnTmp.TrnId of the run)
// exploded through the bills in force at `o.to`, every component at every
// depth with its unrounded quantity, into TrnDet2 (the run's earlier rows
// are replaced). progress steps once per pending line.
// `closing`, when given for `o.to`, is used instead of reading the stock again.
ExplosionResult FillRequirement(const MtrlRqmtOptions& o, qint32 runId, const QList<qint64>& orders,
                                const LinkRunConnections& cn, const RunProgress& progress = {},
                                const ClosingStock* closing = nullptr);

// ------------------------------------------------------------- production

struct PrdnRunConnections {
    db::ConnPtr year, mst, work;
    int newId = 0, oldId = 0;
    QDate yearStart;
};

struct PrdnOptions {
    QDate from, to;
    qint64 partyId = 0;       // 0: in house (every production document)
    qint64 prdId = 0;         // 0: every product; else its receipts and the issues of its inputs made for it
};

struct PrdnResult {
    int receipts = 0, issues = 0, inputs = 0;   // Prdn1 rows, Prdn2 issue rows, Prdn2 rows added for inputs
    QStringList problems;
    QString stage;            // the step the run failed in, for the error box
    // With a product chosen: the issues of each of its inputs in the period
    // left out as made for other products or for no product, in input order.
    struct LeftOut {
        qint64 prdId = 0;
        QString name;
        int lines = 0;
        double qty = 0;
    };
    QList<LeftOut> leftOut;
};

// Receipts from production (180, 182) with the quantity they put into stock into Prdn1, issues to production (179,
// 181) into Prdn2, and each receipt's inputs by the bill in force at From
// added to Prdn2's BOMQty (the first row of the input, or a row of its own).
// With a product chosen, only its receipts, and of the issues of the inputs
// of its bills in force on some day of the period only those made for it:
// an issue whose document names one of its bills, and an automatic issue
// line tied to a line of the product (of its receipt, or of the sale whose
// receipt it is) with the same line number. Any other issue of those
// inputs (made for another product, or for none that can be told) is
// left out and counted in `leftOut`.
// stage(label) names each step as it starts.
PrdnResult FillPrdnRun(const PrdnOptions& o, qint32 runId, const PrdnRunConnections& cn, const RunProgress& progress = {},
                       const std::function<void(const QString&)>& stage = {});

// The report's last line with a product chosen: what of its inputs' issues
// the run left out ("Left out as issued for other products or for no
// product: ..."), or that it left out none.
QString PrdnLeftOutText(const PrdnResult& r);

// --------------------------------------------------------- production variance

struct PrdVarOptions {
    bool byBatch = false;
    QString batch;            // compared trimmed and without regard to case
    QDate from, to;           // whole months, from the month of `from` to that of `to`
};

// One TmpPrdVar row per production line (kinds 179 to 182) set against the
// bill its document names (an input on several of its lines with their
// sum), in batch, date and line order. An issue line
// whose bill has an output quantity of 0 is left out and named in
// `problems` (once per bill); the count of rows written is returned.
int FillPrdVarRun(const PrdVarOptions& o, qint32 runId, const PrdnRunConnections& cn, const RunProgress& progress = {},
                  QStringList* problems = nullptr);

// ------------------------------------------------------------- consumption

struct ConsOptions {
    QDate from, to;
    qint64 prdId = 0;         // 0: every product
};

// One Cons row per line of the issues to production (179) and dispatches for
// process (130) of the company and year, valued at the product's daily
// weighted-average rate of the document's date (0 when none). Returns the
// number of rows; with no line nothing is written.
int FillConsRun(const ConsOptions& o, qint32 runId, const PrdnRunConnections& cn, const RunProgress& progress = {});
