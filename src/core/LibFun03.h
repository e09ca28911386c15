// Query routines for the accounting and excise side of the suite: excise
// opening balances, a product's trade with a party, the last sale, sales
// targets, invoice amounts, landed rates, the account effect of a kind and
// the balance of an account. They read tables that sibling modules keep and
// write nothing. Company and year of the excise, last-sale and invoice
// routines are the working context's.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

// The amount without sign, two decimals, then " Cr" (negative) or " Dr".
QString FormatDrCr(double amount);

// Opening balances before the date: PLA (debits less credits) and the excise
// register Ex1 (kind 225 less kind 226); kind 1 duty, 2 education cess,
// 3 higher education cess, any other 0.
double GetPLAOpBalEx(const QDate& date);
double GetPLAOpBalECess(const QDate& date);
double GetPLAOpBalHECess(const QDate& date);
double GetPLAOpBal(long kind, const QDate& date);
double GetExRegOpBalExcise(const QDate& date);
double GetExRegOpBalECess(const QDate& date);
double GetExRegOpBalHECess(const QDate& date);
double GetExRegOpBal(long kind, const QDate& date);

// The first product (by id) whose extra fields 6 and 7 hold the value between them; 0 when none.
qint64 FindPrdInFldRange(long value);

// Value (quantity times rate) and quantity of the product in the party's
// documents of a kind list (1 sales, 2 purchases, 3 and 4 returns, 5 kind 5)
// dated from fromDate to toDate.
double GetPrdPartyValue(qint64 actId, qint64 prdId, int newId, int oldId, const QDate& fromDate, const QDate& toDate,
                        const db::ConnPtr& cn, int list);
double GetPrdPartyQty(qint64 actId, qint64 prdId, int newId, int oldId, const QDate& fromDate, const QDate& toDate,
                      const db::ConnPtr& cn, int list);

// The newest sale (kind 93) of the product to the contact on or before the date, as text.
QString GetLastSaleText(qint64 prdId, qint64 cntId, const db::ConnPtr& cn, const QDate& date);

// Sum of the targets within the period of a party (partyMode 1) or account
// group (2), at a product level (0 none, 1 product, 2 group, 3 main group).
double GetTargetVal(const QDate& fromDate, const QDate& toDate, qint64 id, int partyMode, const db::ConnPtr& cn,
                    int productLevel, qint64 productKey);

// The amount of a document (lines and header charges) on cnYear; 0 after a
// reported failure (also when an amount is empty).
double GetInvoiceAmt(qint64 spId);

// 2 credit, 1 debit, 0 no account effect.
int GetDocActEffect(int docId);

// The landed rate of the product's first line of a document (source 1) or an
// order (source 2): its net amount per unit plus the header charges spread
// over the document quantity. 0 when the header, the lines or the line is missing.
double GetLineLandedRate(qint64 docId, qint64 prdId, const db::ConnPtr& cn, const QVariant& unused1,
                         const QVariant& unused2, long source);

// The balance of an account: opening plus debits less credits of the
// vouchers of the company, year and status; mode "OP" before the date, "CL"
// up to the date (any case), any other mode every voucher.
double GetActBal(qint64 actId, const QDate& date, const QString& mode, const db::ConnPtr& cn, const QVariant& unused,
                 int newId, int oldId, const QString& sttsId);
