// What the production entries and the automatic production documents of a
// sales dispatch share: the bills of materials as they are read from the
// masters, and the header and line rows of a production document (kinds 179
// to 182) as the document writer takes them.
//
// The bill readers use the working context's company, location and masters
// connection and throw db::DbError on a failed read.
#pragma once

#include "records/DocWriter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace docs {

// A bill of materials with its input lines.
struct Bill {
    qint64 bom1Id = 0;
    QString name;  // prefix and number, as the operator knows it
    QString prefix;
    double docNo = 0;
    double opQty = 0;  // the output quantity that the input quantities make
    struct Input {
        qint64 prdId = 0, unitId = 0;
        double qty = 0, rate = 0;
    };
    QList<Input> inputs;
};
// A bill with its lines in SrNo order; no value when it does not exist.
std::optional<Bill> ReadBill(qint64 bom1Id);
// The newest bill of the product, whatever its date: by date, then the
// larger BOM1Id.
std::optional<Bill> NewestBill(qint64 prdId);
// The newest bill of the product dated on or before the date that has lines
// (the automatic issues).
std::optional<Bill> NewestBillOnOrBefore(qint64 prdId, const QDate& date);
// Why a bill without an output quantity cannot scale its inputs.
QString NoOutputQuantityText(const Bill& bill);
// A save over a document (a production entry, a stock adjustment, the
// opening stock) that was saved again on another computer since it was shown.
QString ChangedSinceShownText();

// The SP columns that every production document writes: the kind, date,
// party and its group, the narration, the user, and fixed values elsewhere
// (the dates the window does not fill are today; Grp2Id 6, Act2Id 2).
Row PdnHeaderRow(const QDate& date, int docId, qint64 partyId, qint64 partyGroup, const QString& narration);
// The SPDet columns of a production line; the long set's other quantities 0.
Row PdnLineRow(int srNo, qint64 prdId, double qty, qint64 unitId, double rate, const QString& remark, double qtyRej,
               double qtyOk);

}  // namespace docs
