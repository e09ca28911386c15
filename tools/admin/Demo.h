// The demo data set: a ready installation with one company and year,
// realistic masters and a year of stock postings, for trying the program and
// for benchmarks.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

namespace admin {

struct DemoOptions {
    int scale = 500;          // number of stock documents of the year
    QString password;         // supervisor password; empty: a random one
    QDate yearStart;          // first day of the financial year; invalid: the April 1st before today
    quint32 seed = 20240401;  // the same seed gives the same data
};

struct DemoResult {
    int newId = 0;
    int oldId = 0;
    QDate from, to;
    QString password;
    int products = 0;
    int documents = 0;
    qint64 postingLines = 0;
};

DemoResult MakeDemo(const QString& folder, const DemoOptions& options);

// Parts of the demo, each filling its own tables; called by MakeDemo in this
// order. Other demo parts add themselves here.
struct DemoContext {
    QString folder;
    DemoOptions options;
    DemoResult* result = nullptr;
    db::ConnPtr sys, datSet, mst, set, sec, year;
};
void DemoMasters(DemoContext& dc);
void DemoStock(DemoContext& dc);
void DemoOpening(DemoContext& dc);
void DemoRates(DemoContext& dc);
void DemoAccounts(DemoContext& dc);
void DemoNotes(DemoContext& dc);
// Values of the required extra fields for every note of the year that lacks them.
void DemoNoteFieldValues(DemoContext& dc);
void DemoProduction(DemoContext& dc);
void DemoAutoProduction(DemoContext& dc);
void DemoCustomisation(DemoContext& dc);
void DemoLinks(DemoContext& dc);
// Purchase and sales bills with rates and varied maximum levels, for the valuation reports.
void DemoValuation(DemoContext& dc);
// Order marks and delivery schedules with their offers.
void DemoSchedules(DemoContext& dc);
// Job work of one bill of materials: sent for process, received back, invoiced, rejected, made in house.
void DemoJobWork(DemoContext& dc);
// Receipts on the days a product's store stock would fall below its level:
// below zero for none, below the reorder level for what automatic issues draw on.
void DemoReplenish(DemoContext& dc);
// Batches, bills and daily weighted-average rates for the production reports.
void DemoProductionFigures(DemoContext& dc);
// Opening balances of accounts and one accounts voucher of each kind, with their open bills.
void DemoVouchers(DemoContext& dc);

}  // namespace admin
