// Store stock of a product: the balance at a date, and the quantities moved
// by a class of document kinds or by type code, and the physical count.
//
// Every routine reads the year database through the connection it is given;
// none writes. The balances and quantities of one product read the stock
// summary (engine/StockSum), kept with the postings by the document writer. Each routine keeps its own fixed lists of document kinds
// (StockKinds below); they are not derived from DocIdDef or from each other.
//
// An unknown balance: the balance routines that report a failed query and go
// on (GetOpClStk and the group variants) return kStockUnknown, a quiet NaN,
// instead of the sums that did not fail. Test it with StockKnown(); a stock
// check must refuse when the stock is not known. The routines without a
// handler of their own (GetStkQtyByKind, GetStkQtyByDocType, GetPhysStkQty)
// throw db::DbError to their caller.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <utility>
#include <limits>

// A stock quantity that could not be computed: a query failed and was reported.
inline constexpr double kStockUnknown = std::numeric_limits<double>::quiet_NaN();
inline bool StockKnown(double qty) { return !std::isnan(qty); }

using KindList = QList<int>;

// The kind of a physical count (PhysStk.DocId).
inline constexpr int kPhysCountKind = 198;

namespace StockKinds {

// The direction of stock for the balance: kinds that add and kinds that take.
// A kind in neither list (85 opening stock, 219, ...) never moves the balance.
const KindList& BalanceReceipts();
const KindList& BalanceIssues();
// The kinds that move the balance one way only, each list in ascending order
// (a kind in both lists counts neither way).
struct OneWay {
    KindList receipts, issues;
};
const OneWay& BalanceOneWay();
// The direction of a posting of the kind in the store balance: +1 adds, -1
// takes, 0 moves nothing (a kind in neither list or in both). The stock
// ledgers take their lines' directions from here, so a ledger's closing
// balance is the store balance. A look-up in a table, cheap per line.
int BalanceDirection(int kind);

// The eight classes of GetStkQtyByKind ("REC", "ISS", "PRT", "SRT", "SAL",
// "PUR", "DC", "GRN"); an empty list for any other name. Upper case only.
QStringList MovementClasses();
const KindList& MovementClass(const QString& cls);

// The fixed classes of GetStkQtyByDocType ("PDN", "EXC", "SHT"), matched
// exactly; an empty list (no posting) for anything else.
const KindList& DocTypeClass(const QString& cls);

// The kinds whose DocIdDef type code (trimmed, any case) is in a list such
// as "'MRNS', 'PURC'", read on the definitions connection, each code bound.
// Throws db::DbError when the read fails.
KindList KindsOfTypeCodes(const db::ConnPtr& datSet, const QString& typeList);

// "DocId in (1,2,3)" for a list of the program's own kinds.
QString InClause(const QString& column, const KindList& kinds);

// A quantity as the store balance counts it, by the kind in `kindColumn`:
// "CASE WHEN <receipt> THEN qty WHEN <issue> THEN -qty ELSE 0 END" (a kind in
// both lists counts neither way).
QString BalanceSignedQty(const QString& kindColumn, const QString& qty);
// "<kindColumn> IN (...)": the kinds that move the balance either way.
QString BalanceMoves(const QString& kindColumn);

}  // namespace StockKinds

// Store stock of one product. Which: "OP" (before the day FrDate) or "CL"
// (up to and including the day ToDate), in any case. Every balance starts at
// the year's first day. kStockUnknown when a query failed (reported under
// "Information message").
double GetOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                  const QString& Which, int NewId, int OldId);
// The closing store stock of the product on the date in the open company and
// year; a failed read raises db::DbError and shows nothing (for use inside a
// write transaction).
double ClosingStockOrThrow(const QDate& date, qint64 PrdId, const db::ConnPtr& Conn);
// The closing stocks of several products on the date, read in one statement
// (each product given once in the answer, 0 for one without stock rows); a
// failed read raises db::DbError.
QHash<qint64, double> ClosingStocksOrThrow(const QDate& date, const QList<qint64>& PrdIds, const db::ConnPtr& Conn);
// The same before the day (the opening side).
double OpeningStockOrThrow(const QDate& date, qint64 PrdId, const db::ConnPtr& Conn);
// The same balance for a product group and for a main group.
double GetGrpOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpId, const db::ConnPtr& Conn,
                     const QString& Which, int NewId, int OldId);
double GetMainGrpOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpMnId, const db::ConnPtr& Conn,
                         const QString& Which, int NewId, int OldId);

// Quantity of the product moved from FrDate to ToDate (both included) by one
// class of kinds, in any case. Throws db::DbError on a database error and for
// a class outside the eight.
double GetStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                       const QString& Kind, int NewId, int OldId);
// Quantity moved by the kinds whose DocIdDef type code is in DocTypeList
// ("'MRNS','PURC'"); when the list is empty or matches no kind, by the class
// Kind ("PDN", "EXC", "SHT", exactly; anything else moves nothing).
double GetStkQtyByDocType(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                          const QString& Kind, int NewId, int OldId, const QString& DocTypeList);
// The physically counted quantity of the product on the day ToDate.
double GetPhysStkQty(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                     const QString& Kind, int NewId, int OldId);
// Class quantities of a product group and a main group; kStockUnknown when a
// query failed (reported).
double GetGrpStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpId, const db::ConnPtr& Conn,
                          const QString& Kind, int NewId, int OldId);
double GetMainGrpStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdGrpMnId, const db::ConnPtr& Conn,
                              const QString& Kind, int NewId, int OldId);

namespace engine_detail {
// Runs a query on a connection that may be missing (the error a missing
// connection gives, as a db::DbError).
db::Recordset Query(const db::ConnPtr& cn, const QString& sql, const QVariantList& params);
// The sum in the first column of a query; Null and no row give 0.
double SumOf(const db::ConnPtr& cn, const QString& sql, const QVariantList& params);
// Reports a failed step the way the engine's routines do: the tag, the
// error's description, number and source, under "Information message".
void ReportStep(const QString& tag, const std::exception& e);
// The statement of GetOpClStk for one product's balance from `from` up to,
// not including, `upTo`, with its parameters: its opening stock and its
// receipts less issues from the stock summary's month and day rows.
std::pair<QString, QVariantList> BalanceStatement(qint64 prdId, const QDate& from, const QDate& upTo);
}  // namespace engine_detail
