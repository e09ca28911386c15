// The stock ledger runs: for each chosen product its balance at the start of
// the period (an opening row when it is not 0) and then every store posting
// line of the period in date order, each with its receipt or issue and the
// running balance, written as one run of rows of StkLdgr in the work
// database.
//
// Set-based: the masters (products with their groups and unit, parties,
// departments) are read once into maps, the openings and
// the line counts of every product come from one grouped pass, and the lines
// from one query in date order; the balance runs in C++ and the rows are
// written through db::RunWrite under the run id. Each product's rows get
// consecutive TempIds in the order the products are taken, so a reader that
// sorts a run by TempId reads each product's ledger in order.
//
// Four forms, as the dialogs write them:
//   Tree     the ledger tree dialogs: products in the given order (an id
//            listed twice gives its rows twice), every column;
//   Groups   the group tree dialog: the products of the chosen groups, fewer
//            columns, production kinds named in PartyName;
//   Product  one product: its location on every row, production and
//            adjustments named;
//   Party    one party's postings (all its products, or one): the opening is
//            what the party received less what it was issued before the
//            period; PartyName is the party.
//
// Every form takes a line's receipt or issue from the store balance's kind
// directions (StockKinds::BalanceDirection), as its opening does: a ledger
// ends at the stock position, and a kind that moves no balance gives a row
// with blank quantities that leaves the balance as it was.
#pragma once

#include "platform/db/Runs.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

enum class LedgerForm { Tree, Groups, Product, Party };

struct StkLdgOptions {
    LedgerForm form = LedgerForm::Tree;
    QDate from, to;
    QList<qint64> products;   // Tree, Product; Party: the one chosen product (empty: all)
    QList<qint64> groupIds;   // Groups
    qint64 partyId = 0;       // Party
    QString partyName;        // Party: written into every row
    int newId = 0, oldId = 0;
    QDate yearStart;          // every balance starts here
};

struct StkLdgConnections {
    db::ConnPtr mst, year, work;
    db::ConnPtr datSet;   // the definitions: not read by the runs
};

// Writes the run under runId through db::RunWrite on the work connection;
// on any error nothing of the run is kept (no row of the run stays) and the
// db::DbError reaches the caller. progress(value, maximum) steps as the
// lines are written. Returns the number of rows written.
int FillStkLdgr(const StkLdgOptions& o, qint32 runId, const StkLdgConnections& cn,
                const std::function<void(int, int)>& progress = {});
