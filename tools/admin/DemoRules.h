// What the program's saves store for a demo line, so that the demo's
// documents read as if they had been saved through the windows: quantities
// with the product's quantity decimals, the store posting of the moved
// quantity (a receipt's accepted one), for a note kind whose posting
// records no unit, unit 0, and for a dispatch that keeps no rate, rate 0.
#pragma once

#include "records/DocWriter.h"

#include <QHash>

namespace admin {

class DemoSaveRules {
public:
    // Reads the quantity decimals of the company's products.
    DemoSaveRules(const db::ConnPtr& mst, int newId);
    // The quantity as a save stores it: rounded to the product's decimals.
    double qty(qint64 prdId, double q) const;
    // A receipt note or a receipt from production moves its accepted quantity.
    static bool movesAccepted(int kind);
    // The store posting line's own columns for the moved quantity.
    static docs::Row posting(int kind, double moved);
    // A line's rate as the kind's window saves it: none for a dispatch whose
    // lines keep no rate.
    static double rate(int kind, double drawn);

private:
    QHash<qint64, int> m_decimals;
};

}  // namespace admin
