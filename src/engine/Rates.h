// Rates of a product: the dated rates of the rate master (general and party),
// the valuation rates of the stock reports, the dated taxes, the landed rates
// of document and order lines, and the opening-stock rate.
//
// Dates are compared by whole days, "on or before" including the day itself.
// No rate is rounded here.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

// ---- dated and valuation rates ------------------------------------------

// The default rate of a line from PrtyWRate on the masters connection: the
// party's newest set on or before the date when the party has one, else the
// newest general set. actId is set to 0 when the general set was used (also
// for a party id that is not above 0). rateKind: 1 purchase, 2 sales, 3 MRP;
// any other kind gives 0.
double GetPrdRate(const QDate& rateDate, qint64 prdId, qint64& actId, int rateKind);
// The same look-up; the last argument is not read.
double GetPrdRateMst(const QDate& rateDate, qint64 prdId, qint64& actId, int rateKind, qint64 extra = 0);

// The rate by which a stock report values a quantity. source (trimmed, any
// case): "TNS" the newest document line of the kinds in docIdList, "MST" the
// general master rate (rateSide exactly "Pur" or "Sal"), "PO" the newest order
// line of the kinds. cn reaches the source's tables: the year database for
// TNS and PO, the masters database for MST. Another source shows "Enter
// parameters properly." and gives 0.
double GetValRate(const db::ConnPtr& cn, const QDate& rateDate, qint64 prdId, const QString& docIdList,
                  const QString& source, const QString& rateSide);
// Like GetValRate for the company and year given; sources exactly "Tns" and "Mst".
double GetValRateYr(const db::ConnPtr& cn, int newId, int oldId, const QDate& rateDate, qint64 prdId,
                    const QString& docIdList, const QString& source, const QString& rateSide);
// The rate of the newest document line of the kinds on or before the date; 0 when none.
double GetLastTrnRate(const db::ConnPtr& cn, int newId, int oldId, const QString& docIdList, qint64 prdId,
                      const QDate& rateDate);
// kind 1 the mark-up rate, 2 the discount rate of the party's newest row on or
// before the date; without a party (0) or a row of it, of the product's newest
// row of any kind. A negative party or another kind gives 0 without reading.
double GetPrtyMarkRate(const db::ConnPtr& cn, int newId, qint64 prdId, qint64 actId, const QDate& rateDate, int kind);
// The newest PrdTax entry of the product and tax on or before the date:
// mode 1 as a percentage of amount, mode 2 as an amount.
double GetPrdTaxVal(qint64 prdId, int newId, const QDate& rateDate, double amount, int taxId, int mode);

// A list of document kinds "1, 6,8": the kinds as numbers, blanks ignored.
// Throws db::DbError (Syntax) for an entry that is not a whole number.
QList<int> ParseDocIdList(const QString& docIdList);

// ---- landed and order rates --------------------------------------------

// The landed rate by percentages of one line: excise on the rate, the
// header's further tax on the excise, packing, less the other deductions
// taken on the plain rate, then sales tax.
double LandedRateByPercent(double rate, double edRate, double etRate, double packChrgRate, double lessOthRate,
                           double sTaxRate);

// The landed rate of the product's first line of a document (kind 1, trnId an
// SPId) or an order (kind 2, trnId an SPOrdId) into rate; 0 when the header,
// the lines or the product's line is missing. method 1 by percentages; any
// other method spreads the header's net charges over the total quantity.
// newId and oldId are not read.
void GetLandedRate(double& rate, qint64 trnId, qint64 prdId, const db::ConnPtr& cn, int newId, int oldId, int kind,
                   int method);
// The landed rate of the newest purchase order or buying requisition line of
// the product dated on or before the date (working company and year); 0 when none.
double GetLastPORate(qint64 prdId, const QDate& asOnDate);
// The same without a date bound, for the company and year given.
double GetLatestPOLandedRate(int newId, int oldId, qint64 prdId, const db::ConnPtr& cn);
// The spreading method of GetLandedRate as a function; the middle arguments are not read.
double GetLandedRateSpread(qint64 trnId, qint64 prdId, const db::ConnPtr& cn, qint64 extra1, qint64 extra2, int kind);
// The rate of the product's first opening-stock row of the working year; 0 when none.
double GetOpStkRate(qint64 prdId, qint64 extra = 0);
