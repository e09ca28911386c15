// The search-pattern rules of the product searches, shared by every name and
// code box that searches products (frmSrchPrd, frmSrchPrdAll, frmSrchMultiPrd).
//
// Patterns: plain text finds the values that start with it; a leading "*"
// finds the values that contain the rest; k leading "?" skip k positions and
// the rest must match from there. A "?" after other characters is refused.
// Comparisons are trimmed and in upper case; the typed text always reaches
// SQL as a bound parameter.
#pragma once

#include <QString>
#include <QVariantList>

class QLineEdit;
class QWidget;

// The typing rules of a pattern box, applied to one key (character code) about
// to go into the box: sets the key to 0 when it is to be discarded.
void PrdPatternKeyPress(const QString& text, bool wasEmpty, int& keyAscii);

// Hooks the typing rules onto a box (its key-press event).
void AttachPrdPatternRules(QLineEdit* box);

// A search condition on one column of PrdMst.
struct PrdPatternCond {
    bool ok = true;          // false: the pattern is refused
    QString where;           // condition with "?" placeholders, starting with " And "
    QVariantList params;
};

// The condition for text T on the column ("PrdName" or "PrdCode").
PrdPatternCond PrdPatternCondition(const QString& text, const QString& column);

// The refusal of a bad question-mark pattern: the message under
// "Validation Message".
void ShowPrdPatternRefusal();
