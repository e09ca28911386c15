// Production documents as data: an issue to production (179) or a receipt
// from production (180), their save in one transaction on the year database
// (header, lines, store and shop-floor postings, register rows, extra-field
// values and, for a receipt in automatic mode, the automatic issue of the
// inputs by the bills of materials with its tie), their deletion, and the
// weighted-average updates that follow a commit.
//
// The bills are read before the transaction; under the write lock the save
// checks what another workstation can change (the document still there and
// at the version shown, the company's automatic-issue setting, stock control
// and monthly issue control as they stand now, the stock the issue leaves and
// the month's issues it makes) and writes through docs::DocWriter. A refusal comes back as data: the save shows nothing.
#pragma once

#include "records/DocWriter.h"
#include "records/PdnRecords.h"
#include "engine/WTRate.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace pdn {

inline constexpr int kIssue = 179;
inline constexpr int kReceipt = 180;
inline constexpr int kBomIssue = 181;
inline constexpr int kBomReceipt = 182;
inline bool IsReceiptKind(int docId) { return docId == kReceipt || docId == kBomReceipt; }
inline bool IsBomKind(int docId) { return docId == kBomIssue || docId == kBomReceipt; }

struct PdnLine {
    int srNo = 0;
    qint64 prdId = 0;
    qint64 unitId = 0;
    double qty = 0;     // issued or produced
    double qtyRej = 0;  // receipts
    double qtyOk = 0;   // receipts: accepted; issues: the quantity issued
    double rate = 0;
    QString remark;
    double perBill = 0;  // by bill: the bill line's input quantity per batch
};

// The header of a document by bill of materials (181, 182).
struct BomHead {
    qint64 bom1Id = 0;    // the chosen bill
    qint64 prdId = 0;     // its output product
    qint64 unitId = 0;    // the output unit (receipt)
    QString batchNo;
    double batchSize = 0;
    double qtyPrd = 0, qtyRej = 0;
    double qty = 0;       // accepted: produced less rejected
    double rate = 0;
};

struct PdnDoc {
    int docId = kIssue;
    qint64 spId = 0;  // 0: a new document; else the saved one to rewrite
    QString prefix;   // as typed
    double docNo = 0;
    QDate date;
    qint64 partyId = 0;
    QString narration;
    QList<PdnLine> lines;
    QList<docs::FieldValue> fields;
    qint64 version = 0;      // an edited document's version when it was shown (SP.Ver)
    // Under the asking stock control: the balance (as the postings hold it)
    // at which the operator accepted issuing a product beyond its stock.
    QHash<qint64, double> acceptedStock;
    // Under the asking monthly control: the month's issues of a product
    // (this document's included) that the operator accepted beyond its limit.
    QHash<qint64, double> acceptedMonth;
    bool dailyRates = false; // the save keeps the daily weighted-average rows
    BomHead bom;             // 181 and 182
};

// The rows of a saved production document, found by its register rows, and
// for a receipt those of its automatic issue and the tie (0 when missing).
struct PdnIds {
    qint64 spId = 0, sf1Id = 0, psf1Id = 0, mdlStore = 0, mdlFloor = 0;
    qint64 autoSpId = 0, autoSf1Id = 0, autoPsf1Id = 0, autoMdlStore = 0, autoMdlFloor = 0, systemId = 0;
};
PdnIds ReadPdnIds(qint64 spId, int docId);

// A document or bill number as shown: a whole number.
QString DocNumberText(double no);

// Bills of materials (read by the document layer, shared with the
// automatic production documents of a sales dispatch).
using docs::Bill;
using docs::NewestBill;
using docs::NewestBillOnOrBefore;
using docs::ReadBill;

// One line of the automatic issue of a receipt by bill: a component of any
// level with its quantity, and the bill it comes from ("BOM: ..." remark).
struct ExplodedLine {
    qint64 prdId = 0, unitId = 0;
    double qty = 0, rate = 0;
    QString remark;
    int level = 1;
};
// The components of batchSize batches of the bill, level by level (breadth
// first): every input of the bill times the batch size, and every input that
// has a bill of its own expanded once per whole unit of it (rounded half to
// even). A product that comes again on its own branch (a cycle) leaves
// `cycleProduct` with its name and no lines.
struct Explosion {
    QList<ExplodedLine> lines;
    QString cycleProduct;
};
Explosion ExplodeBom(qint64 bom1Id, double batchSize);

// The production windows' automatic-issue setting: the first character of
// the company's SysSet.Set1 ("2": a receipt also writes its automatic issue);
// empty when none is stored. Raises db::DbError when it can not be read.
QString AutoIssueSetting();

// The monthly issue control: the nineteenth character of the company's
// NewRes1 ("1" asks, "3" refuses an issue that takes the month's issues of a
// product past its monthly limit, PrdMinLevel; anything else: no check).
// Raises db::DbError when it can not be read.
QString MonthIssueControl();
// The month's issues of the product (kind 179, the company's year, the
// calendar month of `date`) leaving out the document exceptSpId, plus `qty`:
// the total when it is past the product's monthly limit, none otherwise.
// Raises db::DbError when a read fails.
std::optional<double> MonthBeyondLimit(const db::ConnPtr& cn, qint64 prdId, const QDate& date, qint64 exceptSpId,
                                       double qty);
// "The quantity you are issueing is more than the minimum qty."
QString BeyondMonthLimitText();
// The question of the asking control.
QString BeyondMonthLimitQuestion();

struct SaveResult {
    // Refused: a bill that can not be used; Deleted: the edited document is
    // gone; Stale: it was saved again since it was shown; Stock: an issue
    // beyond the stock under the refusing control; AskStock: one beyond the
    // stock under the asking control that the operator has not accepted at
    // this balance (ask, put the balance into acceptedStock, save again);
    // Month: an issue that takes the month's issues of a product past its
    // limit under the refusing monthly control; AskMonth: the same under the
    // asking control, not accepted at this total (ask `refusal`, put
    // monthTotal into acceptedMonth, save again).
    enum class Outcome { Saved, Refused, Deleted, Stale, Stock, AskStock, Month, AskMonth } outcome = Outcome::Saved;
    QString refusal;  // the message of Refused, Stale, Stock and Month; the question of AskMonth
    QString title;    // its title
    int line = -1;    // Stock, AskStock, Month, AskMonth: the first line of the product (0-based)
    qint64 prdId = 0;
    double balance = 0;  // Stock, AskStock: its balance at the date without this document
    double monthTotal = 0;  // Month, AskMonth: the month's issues of the product with this document
    qint64 spId = 0;
    double docNo = 0;  // the number stored (the next free one when the typed one was taken)
    qint64 autoSpId = 0;
    qint64 version = 0;  // the version stored
    // The company's settings as the save read them under the lock (empty
    // when the kind does not read it): the window keeps them for its checks.
    std::optional<QString> autoIssueSetting, stockControl, monthControl;
    // Saved, but the commit's answer never came: its error (with the check
    // that tells later whether the document was kept), the ids above being
    // the document's should it have been.
    std::optional<db::DbError> unanswered;
};
// The balance message of an issue beyond the stock ("The quantity you are
// issueing is more than balance Quantity 12.50").
QString BeyondBalanceText(double balance);

using ::RateMove;
// The accepted quantities of a saved document's lines.
QList<RateMove> SavedRateMoves(qint64 spId);

// Saves the document in one transaction. Under the write lock: an edited
// document must still be there at the version shown; a receipt writes its
// automatic issue when the company's setting is "2" now, whatever the window
// read; an issue, direct (179) or by bill (181), is held against the stock
// at its date under the company's stock control now, and a direct issue
// against the monthly limits of its products under the company's monthly
// control now (a receipt's automatic issue is checked by neither). A
// refusal writes nothing; a database error rolls everything back and
// reaches the caller as db::DbError.
SaveResult SavePdnDoc(const PdnDoc& doc);

// Deletes the document with its postings, register rows, field values and,
// for a receipt, its automatic issue and the tie, and with dailyRates its
// share of the daily weighted-average rows; one transaction. Under the write
// lock a document that is gone or no longer at the version shown is left
// alone, and so is one that a later document took from under a definition
// that forbids the delete.
enum class DeleteOutcome { Deleted, Gone, Stale, Forbidden };
DeleteOutcome DeletePdnDoc(qint64 spId, int docId, qint64 version, bool dailyRates = false);

// In a transaction of its own: the daily weighted-average rows follow the
// change from the lines as saved before (empty for a new document) to the
// lines as saved now (empty for a deletion). A day and product whose quantity
// did not change gets a call with 0; a removed line, a changed product or date
// is reversed. The saves do the same inside their own transaction.
void UpdatePdnRates(int docId, const QList<RateMove>& before, const QList<RateMove>& after);

// Whether a later document, in any year file, was made from this one under a
// link definition that forbids deleting its source ("1" or "4"). A read that
// fails raises db::DbError.
bool DeleteForbiddenByLink(qint64 spId, int docId);

}  // namespace pdn
