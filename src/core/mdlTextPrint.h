// Laying out text for printing: a text filled with blanks and cut to a
// column of fixed width (AlignText, AlignTextWide for expanded print), a text
// placed in a column of a drawing surface (PrintTextAt), and amounts and
// numbers in words (AmtInWords, NumInWords) with their word builders.
//
// Alignment codes everywhere: 0 left, 1 right, 2 centre. A wrong code shows
// "Alignment value is wrong 0=Left , 1=Right , 2=Center" (critical, "Error")
// and gives "".
#pragma once

#include <QString>

#include <functional>

// The column: the text cut to width (in the caller's variable too) and
// filled with blanks. Centring puts the same count of blanks on both sides,
// so an odd remainder gives one character less than width.
QString AlignText(int width, QString& text, int align);
QString AlignText(int width, const QString& text, int align);

// For expanded (double-width) print, width counting pairs: a text of odd
// length gets one blank (after it for left, before it otherwise), in the
// caller's variable too. The text is never cut.
QString AlignTextWide(int width, QString& text, int align);

// A drawing surface in one unit (twips on a printer): its current position
// and the width of a text.
struct TextSurface {
    double currentX = 0, currentY = 0;
    std::function<double(const QString&)> textWidth;
};

// Places the text in the column from x of the given width on line y: a text
// narrower than the column is aligned in it; a wider one is cut to the
// longest beginning that fits and placed left whatever the code. Returns the
// text to print and moves the surface's position.
QString PrintTextAt(TextSurface& s, int x, int width, const QString& text, int align, int y);

// An amount in words. Mode 0: Indian words ("Rupees One Lakh", "Paise Five",
// "... And Paise ..."); mode 1: international words without a currency word.
// The amount is rounded to paise first (halves to the even paisa), and a
// rounding that reaches a whole rupee carries into the rupees. 0 gives
// "Zero Ruppes"; a negative amount "Negative " before the words; another
// mode "Conversion Value is incorrect".
QString AmtInWords(double amount, int mode);
// A number in words: "Zero" for 0, " Point " between the whole part and the
// two-digit fraction in mode 0; otherwise as AmtInWords.
QString NumInWords(double value, int mode);

// Digits in words by Indian places (thousand, lakh, crore, arab, kharab);
// words keep their own blanks, so two may stand between them.
QString DigitsInWords(const QString& digits);
// Digits in words by groups of three (thousand, million, billion, ...).
QString DigitsInWordsIntl(const QString& digits);
// The word of a digit (1 to 9) or, at a tens place (2, 5, 7, 9, 11, 13), of
// the tens ("Twenty-") or a number from 10 to 19; "" otherwise.
QString DigitWord(int number, int place);

// The text cut to width, or filled to it with the fill text repeated
// (after the text for AlignLeftFill, before it for AlignRightFill).
QString AlignLeftFill(int width, const QString& text, const QString& fill);
QString AlignRightFill(int width, const QString& text, const QString& fill);

// Each carriage return and the character after it become one blank, in the
// caller's variable, which is also returned.
QString CrToSpace(QString& text);
