// The runs of the stock valuation, the fast, slow and non-moving items, the
// bank stock statement, the movement by product list, the stock position and
// the date-wise movement. Each reads its products in one masters query, its
// figures from one grouped pass over the year's postings (engine/StockPass)
// and its rates by one statement per step of its rate chain
// (engine/ValuationRates), then writes its rows through db::RunWrite on the
// work connection under the run id it is given. On any error nothing of the
// run is kept, so no row of the run stays, and the db::DbError
// reaches the caller, which reports it once after the rollback.
#pragma once

#include "engine/ValuationRates.h"
#include "reports/StkMntRun.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

using RunProgress = std::function<void(int, int)>;

// ---- products ------------------------------------------------------------

// The products of a run with what the rows copy from the masters. Columns:
// PrdId, PrdName, PrdCode, PrdGrpName, PrdGrpMnName, UnitSName, Location,
// PrdGrpId, PrdMinLevel, PrdMaxLevel.
struct StkProductQuery {
    int newId = 0;
    bool all = false;              // every product of the company; else those of groupIds
    QList<qint64> groupIds;
    qint64 sourceId = 0;           // > 0: only the products the supplier supplies
    qint64 locationField = 0;      // the attribute field shown as Location
    bool byName = false;           // in name order (else as the database gives them)
};
db::Table ReadStkProducts(const db::ConnPtr& mst, const StkProductQuery& q);

// ---- rate chains ----------------------------------------------------------

// The reports whose rate chains differ: the order of the steps, the purchase
// list (with or without kind 147), the opening rate and the kind-147 step.
enum class RateReport { Valuation, MovingItems, BankStatement, ByList };
// The chain of a report for its "Calculate Value By" option (0 last purchase,
// 1 last sales, 2 master purchase, 3 master sales, 4 revised purchase).
valrates::RateChain ReportRateChain(RateReport report, int method);

// ---- valuation and moving items (TempTbl1) --------------------------------

enum class MovVariant { Valuation, Fast, Slow, NonMoving };
struct StkValOptions {
    MovVariant variant = MovVariant::Valuation;
    QDate from, to;                // the valuation's as-on date is `to`
    qint64 groupId = 0;            // 0: every product of the company
    int method = 0;
    int newId = 0, oldId = 0;
    QDate yearStart;
};
// Rows in product-name order: the valuation and fast and slow write every
// product; non-moving only those without receipt and issue in the period.
int FillTempTbl1(const StkValOptions& o, qint32 runId, const StkMntConnections& cn, const RunProgress& progress = {});

// ---- bank statement and movement by product list (StkMnt) -----------------

struct StkClassOptions {
    QDate from, to;
    QList<qint64> groupIds;        // the ticked groups (tree fill)
    bool listFill = false;         // the picked products instead of the tree
    QList<qint64> pickedIds;       // in pick order; a repeated id gives one row
    qint64 sourceId = 0;
    bool sourceNarrowsRun = true;  // false: the supplier narrows only what the template shows
    // Closing filter as the movement run's (FilterClosing).
    int closing = 2, compare = 0;
    double qty = 0;
    bool withValue = false;
    int method = 0;
    RateReport rates = RateReport::BankStatement;
    double margin = 0;             // percent added to every rate
    bool names = false;            // names, groups, unit, location, DocId and MdlId 0
    bool simple = false;           // the location field's value (field 1)
    bool phyStk = false;           // the physical count of the end date
    int newId = 0, oldId = 0;
    QDate yearStart;
};
// OpQty = ClStk - RctQty + IsuQty, RctQty and IsuQty of the fixed receipt and
// issue classes.
int FillStkMntClasses(const StkClassOptions& o, qint32 runId, const StkMntConnections& cn,
                      const RunProgress& progress = {});

// The margin percent typed in the bank statement: the number at the start of
// the text (a leading sign taken, a comma ends it); 0 without one.
double LeadingNumber(const QString& text);

// ---- stock position (StkPos) ---------------------------------------------

struct StkPosOptions {
    QDate asOn;
    QList<qint64> groupIds;
    qint64 sourceId = 0;
    int position = 2;              // 0 zero, 1 non-zero, 2 all, 3 compare, 4 minimum, 5 excess
    int compare = 0;
    double qty = 0;
    int newId = 0, oldId = 0;
    QDate yearStart;
};
bool FilterPosition(const StkPosOptions& o, double balance, double minLevel, double maxLevel);
int FillStkPos(const StkPosOptions& o, qint32 runId, const StkMntConnections& cn, const RunProgress& progress = {});

// ---- date-wise movement (StkMntDtPrd) -------------------------------------

struct StkDtPrdOptions {
    QDate from, to;
    QList<QPair<qint64, QString>> products;   // the ticked products (id, name) in list order
    int newId = 0, oldId = 0;
    QDate yearStart;
};
// Per product one row per day with receipts or issues of the classes, or,
// without any in the period, one row on the start date when its opening
// stock is not 0. Only the rows of runId are replaced.
int FillStkMntDtPrd(const StkDtPrdOptions& o, qint32 runId, const StkMntConnections& cn,
                    const RunProgress& progress = {});
