// Weighted-average rates of the store stock: the daily rate kept in WTRate
// by the saves of receipts, issues and production, and the moving average
// over the document and order kinds chosen in WTRateDocSet.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// What a day's weighted-average rate is worked out from: the rate of the
// product's latest day before it (its opening-stock rate when it has none),
// and for a receipt its store stock before the day, the day's receipts and
// the newest purchase order's landed rate on the day.
struct DayRateInputs {
    double prevRate = 0, openQty = 0, dayReceipts = 0, orderRate = 0;
};
// A day's row: BalQty, the day's net movement, and WTRate.
struct DayRate {
    double balQty = 0, rate = 0;
};
// The day's row after one more line of the day: mode 1 a receipt (the stock
// before the day at the previous rate and the day's receipts at the order's
// rate), 2 an issue (the previous rate), 3 and 4 undo one (BalQty alone).
DayRate NextDayRate(const DayRate& day, int mode, double qty, const DayRateInputs& in);

// One store line as the daily rate takes it: mode 1 a receipt, 2 an issue
// (the rate passes other modes over); kind is its document kind, by which
// every line moves the stock balance and the receipts of its day.
struct RateLine {
    QDate date;
    int mode = 0;
    double qty = 0;
    int kind = 0;
};
struct DailyRow {
    QDate date;
    double balQty = 0, rate = 0;
};
// What a product's daily rates take besides its lines: its opening stock
// (the exact sum of its OpStk rows) and the rate of its first OpStk row, and
// the landed rate of each purchase order or buying requisition with a line
// of the product (its first line in the order), in date and order-key
// order, so the newest order on or before a day is the last one not after it.
struct RateSources {
    double openingQty = 0, openingRate = 0;
    QList<std::pair<QDate, double>> orders;
};
// The sources of the products firstPrd..lastPrd (ids) of the company and
// year, read in two statements on cn by the product indexes of the openings
// and the order lines; a product with neither has none. Errors are db::DbError.
QHash<qint64, RateSources> ReadRateSources(const db::ConnPtr& cn, int newId, int oldId, qint64 firstPrd, qint64 lastPrd);
// The statement with which ReadRateSources reads the orders of the products
// firstPrd..lastPrd on cn, and its values: the order lines of the range by
// SPOrdDet's product index, each order by its key.
struct RateOrdersRead {
    QString sql;
    QVariantList values;
};
RateOrdersRead RateOrdersStatement(const db::ConnPtr& cn, int newId, int oldId, qint64 firstPrd, qint64 lastPrd);
// The same read as the orders and their lines plainly joined: a file's
// form, which a server plans by a scan of the year's orders.
RateOrdersRead JoinedRateOrders(int newId, int oldId, qint64 firstPrd, qint64 lastPrd);
// The product's daily rows as UpdWTRateIn leaves them when the product's
// stored lines (all of them, in date and posting order) go through it one
// by one with no row of the product in WTRate: one row for each day a
// receipt or issue moved. A receipt day's stock before the day and the
// day's receipts are summed from the lines (the stock summary that the
// balance reads holds their sums), the lines before yearStart left out as
// the balance leaves them; nothing is read.
QList<DailyRow> ReplayDailyRates(const RateSources& src, const QList<RateLine>& lines, const QDate& yearStart);
// Inserts daily rows of the company (G.intNewId) on cn, each list of rows
// for its product, keyed after the largest WTRId; none of their days may
// have a row yet. Errors are db::DbError.
void WriteDailyRows(const db::ConnPtr& cn, const QList<std::pair<qint64, QList<DailyRow>>>& products);

// Updates the company's row of the product and day in WTRate, in a
// transaction of its own on the year connection. mode 1 a receipt (the day's
// rate is recomputed from the stock before the day and the day's receipts at
// the newest purchase order's landed rate), 2 an issue (the day takes the
// previous day's rate), 3 undo a receipt, 4 undo an issue (only BalQty
// moves; nothing is written when the day has no row). qty moves BalQty.
// sf1Id is not read. An error is reported under "Informative message" and
// rolls the whole update back.
void UpdWTRate(const QDate& docDate, qint64 prdId, int mode, double qty, qint64 sf1Id);
// The same update inside the caller's transaction on cn (a savepoint); an
// error raises db::DbError and shows nothing.
void UpdWTRateIn(const db::ConnPtr& cn, const QDate& docDate, qint64 prdId, int mode, double qty);

// A stored line as the daily weighted-average rate sees it.
struct RateMove {
    QDate date;
    qint64 prdId = 0;
    double qty = 0;
};
// The quantities a stored document moved, line by line: a receipt's accepted
// quantity (Qty3), an issue's quantity (Qty).
QList<RateMove> StoredRateMoves(const db::ConnPtr& cn, qint64 spId, bool receipt);
// Inside the caller's transaction: the daily rows follow the change from the
// lines as stored before (empty for a new document) to the lines as stored
// now (empty for a deletion), netted per day and product: a net addition is
// a receipt (mode 1) or an issue (2), a net removal undoes one (3, 4).
void UpdateDailyRates(const db::ConnPtr& cn, bool receipt, const QList<RateMove>& before, const QList<RateMove>& after);

// The open rows of one moving-average run: the work connection and the run id.
struct WTRateTmpRows {
    db::ConnPtr cn;
    qint64 runId = 0;
    qint64 added = 0;   // rows of the run so far: a row's SeqNo keeps the order they were added in
};

// Adds one movement row of the run to WTRateTmp.
void AddWTRateTmp(const QDate& docDate, qint64 docId, const QString& erpDocType, qint64 prdId, double rate,
                  const QString& inOut, double inQty, double outQty, WTRateTmpRows& rows);

// The moving weighted-average rate of the product at the date, positive, two
// decimals: the opening stock, then the lines of the chosen kinds in date
// order, receipts at their landed rate, issues at the running average.
// mode 1 leaves out the document SPId = excludeId, mode 2 the order SPOrdId =
// excludeId. The movements are written to WTRateTmp under a run id of their
// own; the previous run's rows are deleted first. A database error rolls the
// run back and reaches the caller as db::DbError.
double GetWTAvgRate(int newId, int oldId, qint64 prdId, const QDate& asOnDate, const db::ConnPtr& yearConn,
                    const db::ConnPtr& workConn, qint64 excludeId, int mode);

// The run id of the last computation (0 before the first one).
qint64 LastWTRateRunId();
