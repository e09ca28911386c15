// What the printed documents have room for: the largest quantity, rate and
// amount a line, and a document's totals, may hold so that every figure of
// a saved document prints whole. The entry windows refuse more, in words,
// as the figure is typed (a line) and at the save (the totals); the
// layouts' figure columns are as wide as these figures (tst_DocPrint prints
// the largest of them through every layout that prints a document's lines).
#pragma once

#include "platform/db/FigureSum.h"

#include <QString>

#include <optional>

namespace paper {

// Digits a printed figure holds, its whole part and its decimals together.
// A quantity prints with its product's decimals, or as many as it holds when
// more (up to 9): 999999999.999, 9999999999.99 or 999.999999999; columns
// of 13 characters, 16 with thousands separators.
inline constexpr int kQtyDigits = 12;
// A rate keeps two decimals: up to 99999999.99 (11 characters).
inline constexpr int kRateDigits = 10;
// An amount, of a line or of a document, two decimals: up to
// 99999999999.99 (14 characters, 17 with thousands separators).
inline constexpr int kAmountDigits = 13;

// The largest quantity printed with `shownDecimals` decimals, as text.
QString LargestQtyText(int shownDecimals);
QString LargestRateText();
QString LargestAmountText();

// Why a figure does not fit on paper, in words, or nothing when it fits.
// A line's quantity of a product keeping `decimals` (`what` names it in the
// words: "Maximum level can not be more than ..." for a product's level):
std::optional<QString> QtyRefusal(double qty, int decimals, const QString& what = QStringLiteral("Quantity"));
std::optional<QString> RateRefusal(double rate);
// An amount as the line shows it (quantity x rate, two decimals).
std::optional<QString> AmountRefusal(double amount);
// A line's quantity, rate and amount (quantity x rate, as the line shows
// it): the first refusal, or nothing.
std::optional<QString> LineRefusal(double qty, int decimals, double rate);

// Totals of a document as its prints add them: the registers total a
// document's quantities whatever their units (a note's own print totals
// them per unit, which is never more), and its amounts. A quantity total
// prints with the most decimals of its lines, or with fewer when its
// column has no room for them, down to the fewest its lines print with
// (999.00 and 1.123456789 print a total of 1000.12345679): it has room on
// paper when it fits the column at those fewest decimals.
class Totals {
public:
    // A line's quantity (of a product keeping `decimals`) and amount, each
    // added as printed.
    void add(double qty, int decimals, double amount);
    // The first total the paper has no room for, in words, or nothing.
    std::optional<QString> refusal() const;

private:
    db::FigureSum m_qty;
    int m_most = -1;
    int m_fewest = -1;
    db::FigureSum m_amount;
};

// Shows a refusal as the windows show their validation messages (title
// "Validation message") and answers false; nothing to show answers true.
bool Fits(const std::optional<QString>& refusal);

}  // namespace paper
