// Keeping the dated rate table PrtyWRate up to date from a document line, and
// the tax look-ups on it.
//
// A day is compared by whole days. Every row write is one short transaction
// of its own on the masters connection; a write whose new key cannot be taken
// writes nothing. Errors are reported on screen and the routine goes on.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QVariant>

namespace ui {
class FlexGrid;
}

// The figures of one complete rate row.
struct PrtyWRateFigures {
    double salRate = 0;
    int markSel = 1;          // 1 mark-up, other discount
    int wsMethod = 0;
    double markDiscRate = 0;
    double wsRate = 0;
    double purRate = 0;
    int taxType = 0;
    double taxRate = 0;
    double mrp = 0;
    double wsQty = 0;
};

// Brings the product's (or the party's) rate history up to the figures of
// the date: a new row when the newest row is of another day and its sales
// rate differs, the newest row overwritten when it is of the same day,
// nothing otherwise. actId below 1: no party.
void UpPrtyWRate(const db::ConnPtr& cnMst, qint64 prdId, const QDate& rateDate, qint64 actId, int newId,
                 const PrtyWRateFigures& f);
// The same; for a party a change of the tax type or rate also makes a new row.
void UpPrtyWRateTax(const db::ConnPtr& cnMst, qint64 prdId, const QDate& rateDate, qint64 actId, int newId,
                    const PrtyWRateFigures& f);
// Writes a complete row (RateType 1): mode 1 a new row, mode 2 the row rowId overwritten.
void SavePrtyWRateRow(const db::ConnPtr& cnMst, qint64 rowId, int newId, qint64 prdId, qint64 actId, int mode,
                      const QDate& rateDate, const PrtyWRateFigures& f);

// Updates one figure (kind 1 sales rate, 2 purchase rate, 4 tax type, 5 tax
// rate) of the party row (updParty 1, actId above 0) and of the general row
// (updGeneral 1); the companion figures come from the grid's row.
void UpRatePrd(ui::FlexGrid* grid, int row, const db::ConnPtr& cnMst, qint64 prdId, const QDate& rateDate, qint64 actId,
               int kind, double value, int newId, int updGeneral, int updParty);
// Writes one figure (kind 1 to 6) on the row rowId (0: none) or on a new row:
// a new row when rowId's day differs from the date and its figure from value,
// else rowId is overwritten and moves to the date.
void SaveRateRow(ui::FlexGrid* grid, int row, const db::ConnPtr& cnMst, qint64 rowId, int newId, qint64 prdId,
                 qint64 actId, double value, int kind, const QDate& rateDate);

// The tax type (what 1) or rate (what 2) of the product's newest tax row on
// or before the date, else of its group's, else of its main group's; 0 when none.
double GetTaxInfo(qint64 prdId, const QDate& date, int newId, const db::ConnPtr& cnMst, int what);
// Puts the tax type and rate of the product's general rate row on or before
// the date into the grid's current row; the grid is left alone without one.
void FillGridTax(ui::FlexGrid* grid, qint64 prdId, const QDate& date, const db::ConnPtr& cnMst, int taxTypeCol,
                 int taxRateCol);
