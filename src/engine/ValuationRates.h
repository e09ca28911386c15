// The valuation rates of the stock reports for many products at once: a
// chain of steps, each asked only for the products that the steps before it
// left at 0, each step one statement over all products (the newest line of
// the step's kinds per product, the newest general master rate, the first
// opening-stock row), not one query per product.
//
// A chain is data: the reports differ in the order of the steps, in their
// kind lists and in whether the opening rate or kind 147 is tried, so each
// report hands its own chain. A step "found" a rate when the rate is not 0.
#pragma once

#include "engine/Stock.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace valrates {

enum class Step {
    LastLine,        // the rate of the newest document line of the kinds (GetValRate "Tns")
    MasterPurchase,  // the general master purchase rate (GetValRate "Mst", "Pur")
    MasterSale,      // the general master sales rate (GetValRate "Mst", "Sal")
    LastNet,         // the net rate of the newest line of the kinds (GetLastNetRate)
    RevisedNet,      // the revised net rate of the newest line (GetRevRateNet)
    OpeningRate,     // the rate of the product's first opening-stock row of kinds 84, 85, 98, 99
};

struct RateStep {
    Step step = Step::LastLine;
    QString kinds;   // "1,6,8": the document kinds of the line steps
};
using RateChain = QList<RateStep>;

struct RateSources {
    db::ConnPtr mst, year;
    int newId = 0, oldId = 0;
};

// The rate of each product as on the date (whole day included); a product
// for which no step finds a rate is missing from the answer (rate 0). Throws
// db::DbError when a statement fails.
QHash<qint64, double> ValuationRates(const RateSources& src, const QDate& date, const RateChain& chain,
                                     const QList<qint64>& products);

// The net rate of one line: amount = Qty x Rate - Disc1Val - Disc2Val, each
// percentage (DiscRate, STaxRate, AddOthRate, LessOthRate) taken on that
// amount, divided by the quantity. A quantity of 0 (or a result that is not
// a number) gives 0, silently: the chain goes on to its next step.
double NetLineRate(double qty, double rate, double disc1Val, double disc2Val, double discRate, double sTaxRate,
                   double addOthRate, double lessOthRate);

}  // namespace valrates

// The net purchase rate of the product's newest document line of the kinds on
// or before the date, of the working company and year (NetLineRate); 0 when
// there is none. Throws db::DbError when the read fails.
double GetLastNetRate(const db::ConnPtr& cnYear, const QDate& rateDate, qint64 prdId, const QString& docIdList);

// The report's kind lists.
namespace valrates {
// The purchase kinds without and with the purchase kind 147.
extern const char* const kPurchase19;
extern const char* const kPurchase20;
extern const char* const kSales;
}  // namespace valrates
