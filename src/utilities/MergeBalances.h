// The accounts side of the merge: opening balances of accounts and the
// accounts vouchers (cash deposits, cash withdrawals, receipts, payments,
// journals, debit and credit notes) of another installation's company and
// year, copied into the current company and year.
//
// Accounts, groups, banks and cost centres are re-mapped by name; a balance
// or voucher the current year holds already is not copied again. Every amount
// a copied row puts on an account that keeps bills (its group is none of
// cash, bank, income, expense, sales, purchase) becomes an open bill of its
// own with nothing adjusted, through the bill-wise service. What the service
// refuses (a negative amount) is not booked; the refusal comes back in
// `refused` for the log, and the step goes on.
#pragma once

#include "merge/DocSteps.h"

namespace merge {

// Opening balances, when the source year begins inside the current one. A
// balance whose account the current masters lack is left out and named in
// `skipped` (a line of the log each).
int ImpOpBal(DocRun& run, QStringList* refused, QStringList* skipped = nullptr);

// Cash deposits (kind 62) with their notes, or cash withdrawals (kind 63):
// every line goes to the cash account 1 of group 2; no bill is booked.
int ImpCashDep(DocRun& run, QStringList* refused);
int ImpCashWd(DocRun& run, QStringList* refused);

// Vouchers of the kinds (codes "15", "67", ...) with their lines and the
// parts of each line; the header's and every line's amount booked as bills.
int ImpVouchers(DocRun& run, const QStringList& codes, QStringList* refused);

// The voucher kinds of a check box of the merge window ("ChReceipt" gives
// "15", "67"); empty for a box that is not a voucher box.
QStringList VoucherCodes(const QString& box);

}  // namespace merge
