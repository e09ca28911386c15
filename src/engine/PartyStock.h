// Stock that concerns one party rather than the store as a whole: the
// party's balance and its receipts and issues, the production kinds in the
// store and on the production floor, and the job-work balance of a party
// (material issued to it for processing less what the outputs received back
// have consumed by their bills of materials).
//
// Each routine keeps its own kind lists (PartyKinds below), not those of
// Stock.h. The stock routines throw db::DbError to their caller, also for a
// Which or Kind other than those named. The job-work routines report a failed
// step and return kStockUnknown (see Stock.h).
#pragma once

#include "engine/Stock.h"

#include <QVariant>

namespace PartyKinds {

const KindList& BalanceReceipts();  // GetPrtyOpClStk
const KindList& BalanceIssues();
const KindList& ByKindReceipts();   // GetPrtyStkQtyByKind
const KindList& ByKindIssues();
const KindList& ByKind2Receipts();  // GetPrtyStkQtyByKind2
const KindList& ByKind2Issues();
const KindList& PdnStoreReceipts();  // GetPdnStkQty
const KindList& PdnStoreIssues();
const KindList& FloorReceipts();     // GetPdnFloorQty and GetPdnFloorOpClStk: onto the floor
const KindList& FloorIssues();       // off the floor
const KindList& JobIssues();         // GetPrtyIssQty
const KindList& JobReceipts();       // GetPrtyBOMConsQty
const KindList& AcceptedQtyKinds();  // received lines counted by their accepted quantity
int JobOpeningKind();                // GetPrtyWIPOpBal: the party's opening documents

}  // namespace PartyKinds

// The party's store balance, "OP" or "CL" as GetOpClStk.
double GetPrtyOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                      const QString& Which, int NewId, int OldId, qint64 PartyId);
// The party's receipts ("REC") or issues ("ISS") of the period, both days included.
double GetPrtyStkQtyByKind(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                           const QString& Kind, qint64 PartyId, int NewId, int OldId);
double GetPrtyStkQtyByKind2(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                            const QString& Kind, int NewId, int OldId, qint64 PartyId);
// Production kinds in the store and on the production floor ("REC" or "ISS").
double GetPdnStkQty(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                    const QString& Kind, int NewId, int OldId);
double GetPdnFloorQty(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                      const QString& Kind, int NewId, int OldId);
// Balance of the production floor: its opening plus everything before (OP)
// or up to (CL) the date.
double GetPdnFloorOpClStk(const QDate& FrDate, const QDate& ToDate, qint64 PrdId, const db::ConnPtr& Conn,
                          const QString& Which, int NewId, int OldId);

// Job work. Conn reaches the year database, BOMConn the masters database.
double GetPrtyWIPOpBal(qint64 PrdId, qint64 PartyId, const QDate& AsOnDate, const QVariant& Extra,
                       const db::ConnPtr& Conn, const db::ConnPtr& BOMConn);
double GetPrtyIssQty(qint64 PrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate, const db::ConnPtr& Conn);
double GetPrtyBOMConsQty(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate,
                         const db::ConnPtr& Conn, const db::ConnPtr& BOMConn);
// Each received line consumes by its output's bill in force on the line's
// date (an input on several lines of the bill counts with their sum). A line
// whose bill has an output quantity of 0 consumes nothing; the next form
// hands such lines back so that a report can name them.
struct RefusedReceipt {
    qint64 outputId = 0;
    QDate date;
    QString docNo;    // prefix and number as the lists show them
    QString billNo;   // the bill's number as the operator knows it
};
double PrtyBOMConsumption(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate,
                          const db::ConnPtr& Conn, const db::ConnPtr& BOMConn, QList<RefusedReceipt>* refused);
// The received lines that make up that consumption, in date order: each
// line's received quantity (accepted for the receipt notes that accept, as
// the sum takes it) and the input it consumed. Throws db::DbError.
struct ConsumingReceipt {
    int kind = 0;
    QDate date;
    QString docNo;        // prefix and number as the lists show them
    qint64 outputId = 0;
    qint64 unitId = 0;
    double received = 0;
    double consumed = 0;
};
QList<ConsumingReceipt> PrtyBOMConsumingReceipts(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate,
                                                const QDate& ToDate, const db::ConnPtr& Conn,
                                                const db::ConnPtr& BOMConn, QList<RefusedReceipt>* refused);
// Further forms: the masters connection of the context as BOMConn; the same
// issue sum; the consumption with every table on Conn and the plain Qty of
// every received line.
double GetPrtyWIPOpBalMst(qint64 PrdId, qint64 PartyId, const QDate& AsOnDate, const db::ConnPtr& Conn);
double GetPrtyIssQtyAlt(qint64 PrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate, const db::ConnPtr& Conn);
double GetPrtyBOMConsQtyAlt(qint64 IPPrdId, qint64 PartyId, const QDate& FrDate, const QDate& ToDate,
                            const db::ConnPtr& Conn);
