// The bill of materials in force: of the bills (BOM1 with its inputs in
// BOM2) of one output product in a company and location, the newest one
// dated on or before a date; of bills of the same date the one with the
// larger key. A bill dated after the date is never used, and a product
// without a bill dated on or before the date has none in force.
//
// The input that a quantity Q of the output consumes is Q x IPQty / OpQty of
// the bill in force (an input written on several lines of one bill counts
// with the sum of its lines). A bill whose output quantity is 0 defines no
// consumption: the conversion is refused (Conversion::ZeroOutput) and the
// caller skips the line and reports it, so a division by 0 never reaches a
// figure. RefusalText() words such a refusal for the operator.
//
// Reports that convert many lines keep one BillsInForce: it reads each
// (output, date) once. Every read is bound and raises db::DbError on a
// database error; nothing here shows a message, so it may run inside a
// write transaction.
//
//   bom::BillsInForce bills(G.cnMst, G.intNewId, G.intLocId);
//   const bom::Converted c = bills.Consumption(outputId, inputId, qty, date);
//   if (c.result == bom::Conversion::Done) use(c.qty);
//   else if (c.result == bom::Conversion::ZeroOutput) refused << bom::RefusalText(c, ...);
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace bom {

struct BillInput {
    qint64 prdId = 0;
    double qty = 0;      // per batch of the bill's output quantity
    qint64 unitId = 0;
    double rate = 0;     // the rate written on the bill's line
};

struct Bill {
    qint64 bom1Id = 0;
    qint64 outputId = 0;
    QString docPref;
    double docNo = 0;
    QDate date;
    double opQty = 0;          // the batch the inputs are given for
    QList<BillInput> inputs;   // in line order (SrNo, then key)

    bool Uses(qint64 prdId) const;
    // The input's quantity for one batch (the sum of its lines); 0 when the
    // bill does not use it.
    double InputQty(qint64 prdId) const;
    // "BOMS/3" style number of the bill as the operator knows it.
    QString NumberText() const;
};

// The bill in force of one output on a date (no bill: nothing).
std::optional<Bill> BillInForce(const db::ConnPtr& mst, int newId, int locId, qint64 outputId, const QDate& asOn);

enum class Conversion {
    Done,         // qty holds the input consumed
    NoBill,       // the output has no bill in force on the date
    NotUsed,      // the bill in force does not use the input
    ZeroOutput    // the bill's output quantity is 0: refused
};
struct Converted {
    Conversion result = Conversion::NoBill;
    double qty = 0;
    double ipQty = 0, opQty = 0;   // the bill's figures (when there is a bill)
    qint64 bom1Id = 0;
    QString billNo;
};

// Bills in force read once per output and date.
class BillsInForce {
public:
    BillsInForce(db::ConnPtr mst, int newId, int locId = 0);

    // Reads every bill of the company and location at once (two statements),
    // for a caller that will ask for many outputs; later answers come from
    // memory.
    void LoadAll();
    // The bill in force of the output on the date; nullptr when none.
    const Bill* Of(qint64 outputId, const QDate& asOn);
    // The input consumed by outputQty of the output on the date.
    Converted Consumption(qint64 outputId, qint64 inputId, double outputQty, const QDate& asOn);
    // The distinct inputs of the bills in force of the outputs on the date,
    // in the order they are met (outputs in the order given, inputs in line order).
    QList<qint64> InputsOf(const QList<qint64>& outputs, const QDate& asOn);

private:
    db::ConnPtr m_mst;
    int m_newId, m_locId;
    QHash<QPair<qint64, qint64>, std::optional<Bill>> m_cache;   // (output, julian day)
    bool m_loaded = false;
    QHash<qint64, QList<Bill>> m_all;   // LoadAll: each output's bills by date, then key
};

// "Bill of materials <no> of <output> has an output quantity of 0: <what> is
// left out." for a refused conversion.
QString RefusalText(const Converted& c, const QString& outputName, const QString& what);
QString RefusalText(const QString& billNo, const QString& outputName, const QString& what);

}  // namespace bom
