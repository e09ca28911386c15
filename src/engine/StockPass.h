// Store stock of many products at once: one grouped pass over a year's
// postings gives every product's opening and closing balance (the balance's
// own kind lists, as GetOpClStk counts them) and the sums of further kind
// lists over a period; a second form groups the period by product and day.
// The stock reports read their figures here instead of asking the balance
// routines once per product.
//
// Dates are whole days, as in the balance routines: the opening is the
// balance before `from`, the closing the balance up to and including `to`.
// Every value is bound. Errors reach the caller as db::DbError.
#pragma once

#include "engine/Stock.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QVector>

struct StockPassRequest {
    int newId = 0, oldId = 0;
    QDate yearStart;            // every balance starts here
    QDate from, to;             // the period, both days included
    QList<KindList> sums;       // further sums over the period, one per kind list
    QList<qint64> products;     // the products to read; empty: every product
};

struct StockFigures {
    double op = 0;              // the balance at the start of `from`
    double cl = 0;              // the balance at the end of `to`
    QVector<double> sums;       // one per kind list of the request, in its order
};

// Every product that has opening stock or a posting in the year (or, with a
// product list, those of the list among them); a product missing from the
// answer has no stock and no movement.
QHash<qint64, StockFigures> ReadStockFigures(const db::ConnPtr& year, const StockPassRequest& r);

// One day of a product's postings in the period: the balance's movement on
// that day; its sums of the request's kind lists are the product's.
struct StockDay {
    QDate day;
    QString text;               // the day as the summary keeps it ("yyyy-MM-dd"), shared by the products' days
    double balanceMove = 0;     // the day's receipts less issues as the balance counts them
};

// A product's balance at the start of the period and its days in it.
struct ProductDays {
    double op = 0;              // the balance at the start of `from`
    QList<StockDay> days;       // the days with a posting in the period, in date order
    int lists = 0;              // the request's kind lists
    QVector<double> sums;       // day by day, the day's sum of each kind list
    double sum(qsizetype day, int list) const { return sums.value(day * lists + list); }
};

// The opening and the days of each product of the request (every product
// when the list is empty), of the request's company and year only. Each
// product's rows are read once, by its key: the opening from its opening
// stock and the month rows of the whole months before `from`, the days of
// the month of `from` before it and of the period from its day rows. A
// product without opening stock or a posting up to `to` is missing.
QHash<qint64, ProductDays> ReadStockDays(const db::ConnPtr& year, const StockPassRequest& r);

// The physically counted quantity of each counted product on the day.
QHash<qint64, double> ReadPhysCounts(const db::ConnPtr& year, int newId, int oldId, const QDate& day);
