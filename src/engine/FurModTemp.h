// Routines for a trade in weighed goods: opening, inward, outward and closing
// weights of a product, a product group or a category; bill numbering series;
// an account's balance; the names of fineness grades. They work on tables of
// their own (Trn1, Trn1Det, Trn4, TblNo, ActOpBal, ActOBDet, PrdCat, PrdGrp).
//
// status: 1, 2 or 3 that status, 4 statuses 1 and 3, 5 every status.
// what: 1 gross weight, 2 net weight, 3 pieces. scope: 1 category, 2 group,
// 3 product. Database errors, and a status or scope outside these, reach the
// caller as db::DbError.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

QString GetFineName(int code);
bool Trn1DocNoExists(int trnCode, int sttsId, qint64 docNo, const db::ConnPtr& cn);
// The product ids of a category (kind 1) or group (kind 2), joined by commas; "" when none.
QString GetPrdIdList(int kind, qint64 id, const db::ConnPtr& cn);
// The numbering series of the kind started most recently on or before the
// date (company masters); 0 after the message that none is defined.
qint64 GetBillNoId(int trnCode, const QDate& date);
// The next bill number of that series (year file); 0 when there is no series.
qint64 GetNextBillNo(int trnCode, int sttsId, const QDate& date);

double GetPrdOpWeight(qint64 prdId, const db::ConnPtr& cn, int status, int what, const QString& newIdText);
double GetCatOpWeight(const QString& prdIdList, const db::ConnPtr& cn, int status, int what);
double GetGrpOpWeight(const QString& prdIdList, const db::ConnPtr& cn, int status, int what);
double GetInWeight(int scope, qint64 id, const QDate& fromDate, const QDate& toDate, const db::ConnPtr& cn,
                   const db::ConnPtr& listCn, int status, int what, const QString& newIdText);
double GetOutWeight(int scope, qint64 id, const QDate& fromDate, const QDate& toDate, const db::ConnPtr& cn,
                    const db::ConnPtr& listCn, int status, int what, const QString& newIdText);
// Opening (by what) plus inward less outward gross weights up to the date.
double GetClosingWeight(int scope, qint64 id, const QDate& date, const db::ConnPtr& cn, const db::ConnPtr& listCn,
                        int status, int what, const QString& newIdText);
// The account's balance at the end of the day before the date (not before
// the year's first day): its opening plus its debits less its credits.
double GetActBalance(qint64 actId, const QDate& date, const db::ConnPtr& cn, int newId, int oldId, int sttsId);
