// The link rows of a receipt: the lines it offers to later documents under
// every link definition whose base is its kind, the record of what a linked
// receipt took from its source offers (their removal is the link model's).
// All through the document writer, inside the caller's transaction.
#pragma once

#include "documents/DocWriter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace notes {

struct ReceiptLinks {
    struct Head {
        qint64 spId = 0, sf1Id = 0;
        int docId = 0;
        QString prefix;
        double docNo = 0;
        QDate date;
        qint64 party = 0;
        qint64 agQDefId = 0;  // the definition a linked receipt was made under
        double docAmt = 0;
    };
    struct Line {
        qint64 offerPrd = 0;  // what the line offers
        double offerQty = 0;
        qint64 source = 0;    // LnkNew1Id of the source offer (linked receipts)
        qint64 takenPrd = 0;  // what it takes from the source
        double takenQty = 0;
        double offerRate = 0, takenRate = 0;  // the receipt for process only
    };

    // One offer per link definition of the company whose base is the kind.
    // A bill's line (offerPrd > 0) replaces the lines: one offer line of the
    // bill's output product.
    static void writeOffers(docs::DocWriter& writer, const Head& head, const QList<Line>& lines,
                            const Line& billLine);
    // The execution rows; no value when a line's source offer is missing.
    static std::optional<qint64> writeExecution(docs::DocWriter& writer, const Head& head, const QList<Line>& lines);
};

}  // namespace notes
