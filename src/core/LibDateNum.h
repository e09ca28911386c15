// The common library's date, number and text helpers.
//
// Dates are compared by whole days; the financial year is the working
// context's dtFrDt to dtToDt.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

// A number with a fixed count of decimals (below 1 means 2), half away from
// zero; text that does not read as a number comes back unchanged.
QString FormatDec(const QVariant& value, int decimals);
// Rounds half away from zero on the decimal digits of the number.
double RoundDec(double value, int decimals);

QDate FitFinYrDate(const QDate& first, const QDate& last, const QDate& date);
QDate FitFinYrDate2(const QDate& first, const QDate& last, const QDate& date);
bool IsInFinYr(const QDate& date);
QDate FitFinYrEnd(const QDate& date);
bool ValidFinYrDate(const QDate& date);
int DaysInMonth(int month, int year);
QDate GetDefDocDate();

QString RepeatStr(const QString& text, int count);
QString SpaceStr(int count);
QString PadText(const QString& text, int width, const QString& side);
QString DigitsInWords(double number);
int SplitAmount(double number);
int NumKeyFilter(const QString& boxText, int keyCode);
double RoundAmount(const db::ConnPtr& cn, int newId, double amount, long rule);
double RoundToStep(double step, double value, int& mode);
