// The automatic production documents of a sales dispatch (kinds 128 and 209):
// by the company's production mode, the dispatch's save also writes an issue
// to production (179) of the inputs that the bills of the sold products
// consume, and in the fuller mode a receipt from production (180) of the
// sold products. Both carry the prefix "Auto", are numbered per kind, are
// tied to the dispatch by a System row and change only through it.
//
//   PlanAutoProduction  before the dispatch's transaction: chooses each
//                       line's bill, scales its inputs, and refuses (with a
//                       message) a bill without an output quantity, an input
//                       above its stock under the stock-control mode, and an
//                       edited dispatch whose automatic document has vanished
//   SaveAutoProduction  inside the dispatch's transaction, after its rows:
//                       SaveAutoIssueToPdn, then SaveAutoRctFromPdn
//   DeleteAutoDocs      inside the dispatch's delete: both documents, their
//                       postings, register rows and ties
//
// Mode "2" makes the issue when a line has a bill, "3" the issue when a line
// has a bill and always the receipt; any other mode makes nothing. An edited
// dispatch keeps the SPId, prefix and number of its automatic documents and
// gets their lines anew; one that no longer has a line with a bill loses its
// issue; one that needs a document it never had gets a new one.
#pragma once

#include "records/DocWriter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace notes {

inline constexpr int kAutoIssueKind = 179;
inline constexpr int kAutoReceiptKind = 180;

// The dispatch as its automatic documents follow it.
struct SaleLine {
    int srNo = 0;
    qint64 prdId = 0, unitId = 0;
    double qty = 0, rate = 0;
    QString remark;
};
struct Sale {
    int kind = 128;
    qint64 spId = 0;   // the saved dispatch being edited; 0 for a new one
    qint64 sf1Id = 0;  // its store posting as saved (its stock goes back in the test)
    QDate date;
    qint64 partyId = 0, partyGroup = 0;  // the party account; 0 for an issue to a department
    QString remark;
    QList<SaleLine> lines;
};
// The sale of a dispatch document as its save will write it.
Sale SaleOf(const docs::Document& dispatch, int kind, qint64 savedSf1Id);

struct AutoPlan {
    Sale sale;
    bool issue = false;      // write the automatic issue
    bool dropIssue = false;  // remove the dispatch's automatic issue (no line with a bill)
    bool receipt = false;    // write the automatic receipt
    QList<docs::DocLine> issueLines;
};

// No value when the save may not go on; the operator has been told why. A
// failed read raises db::DbError (the caller reports it).
std::optional<AutoPlan> PlanAutoProduction(const Sale& sale, const QString& sysSet1, const QString& stkCtrl);

// Inside the open transaction, after the dispatch's own rows; dispatchSpId is
// the dispatch's SPId. Errors are db::DbError (the caller rolls back).
void SaveAutoProduction(docs::DocWriter& w, const db::ConnPtr& cn, const AutoPlan& plan, qint64 dispatchSpId);
void SaveAutoIssueToPdn(docs::DocWriter& w, const db::ConnPtr& cn, const AutoPlan& plan, qint64 dispatchSpId);
void SaveAutoRctFromPdn(docs::DocWriter& w, const db::ConnPtr& cn, const AutoPlan& plan, qint64 dispatchSpId, int kind);

// Inside the delete's open transaction: every automatic document of the
// dispatch with its lines, postings, register rows and tie.
void DeleteAutoDocs(const db::ConnPtr& cn, qint64 dispatchSpId, int dispatchKind);

}  // namespace notes
