// The item-grid controller: the event choreography that every entry grid
// shares, built once over the toolkit's grid (ui::FlexGrid), its text editor
// and its combo editors. A window describes its grid by a column table and a
// few rules; the controller does the rest:
//
//   key gate     a character typed on a cell passes the window's tests, the
//                column's kind and the "fill this first" gates, else it is dropped
//   editors      the text box or the column's combo opens over the current cell
//                with the first text of the key (Space, Backspace, a character)
//   Enter cycle  Enter on the grid moves by the column's steps; on a grid that
//                skips hidden columns, Enter that passes over the hidden column
//                ending the cycle takes that column's steps; on the line's last
//                column shown, Enter (and a commit there) goes on to the first
//                column of the next line, whatever the column's steps
//   commit       Enter in an editor runs the column's rule; an accepted value is
//                written into the cell in the column's form and the cursor moves
//                by the column's steps; a refused one keeps the editor open
//   row check    leaving a row, or the grid, runs the window's row check; a
//                failing row takes the cursor (or the focus) back
//   deletion     Delete on a product line asks, moves the lines below up and
//                keeps the numbering; the window recalculates
//   entry row    the grid always ends with one empty, numbered entry row
//
// Row 0 holds the headings and column 0 the line numbers; every cell holds
// text. The window keeps its own state (document on view, linked, ...) and
// tells the controller through the rules.
#pragma once

#include "platform/ui/FlexGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace ui {

// How a column is edited.
enum class CellKind {
    Text = 0,    // the text box, left aligned, any character
    Number = 1,  // the text box, right aligned, digits "." "/" only
    List = 2,    // the column's combo box
    Locked = 3   // not at all (hidden ids, values carried for checks)
};

// One step of a cursor move. Key strokes act after the current handler has
// returned (each cell change runs the row check); the Col steps act at once.
// On a grid that skips hidden columns (FlexGrid::setSkipHiddenCols) every
// step passes over them to the next column shown.
enum class Step {
    Right,     // a Right stroke: one column on (nowhere at the last column)
    Home,      // a Home stroke: the first column after the line numbers
    Down,      // a Down stroke: the next row (nowhere on the last row)
    Tab,       // a Tab stroke: the focus leaves the grid
    NextCol,   // the next column at once (stays at the last column)
    FirstCol,  // the first column after the line numbers at once
};

// How an accepted text is written into its cell.
enum class Store {
    AsTyped,      // the text itself
    Plain,        // its numeric value without fixed decimals ("007" 7, "12.50" 12.5)
    Decimals,     // its numeric value with `decimals` decimals (below 1: two)
    RowDecimals,  // with the decimals held in the row's column `decimals`
    Trimmed,      // the text without its surrounding blanks
    ByRule,       // as the column's rule wrote the cell (a rounded quantity, an amount from the rate kept)
};

struct ItemColumn {
    int col = 0;
    CellKind kind = CellKind::Locked;
    QComboBox* list = nullptr;  // List: the combo laid over the cell
    Store store = Store::Decimals;
    int decimals = 2;
    // The column's commit rule: the row and the editor's text (a combo's text
    // for a list column); answers whether the value may be written, after
    // writing what it writes itself or showing why not. Runs also on an empty
    // text (whose answer is not used). Empty: every value is accepted.
    std::function<bool(int row, const QString& text)> commit;
    // Enter on the grid (no editor open) and the move after an accepted
    // commit; on the last column shown both go to the next line instead.
    QList<Step> onEnter{Step::Right};
    QList<Step> afterCommit{Step::NextCol};
};

// A test made before an editor opens on the columns fromCol..toCol: the
// row's cell valueCol must be filled (positive false) or read above 0
// (positive true), else `message` is shown (information icon, "Validation
// message"), the grid keeps the focus and the key is dropped; with
// toValueCell the cursor goes to the row's valueCol cell, the one to fill.
struct KeyGate {
    int fromCol = 0;
    int toCol = 0;
    int valueCol = 0;
    bool positive = false;
    QString message;
    bool toValueCell = false;
};

struct ItemGridRules {
    // Whether the grid's cells may be edited at all (a new document, or a
    // saved one opened with Edit). Typing, Enter and Delete do nothing else.
    std::function<bool()> canEdit;
    // The window's tests of every key, Enter included, after canEdit (a
    // link-only rule, a rates-only edit, its own Enter move): false drops it.
    std::function<bool(int row, int col, int key)> keyAllowed;
    // The window's tests of a typed key on a cell, after Enter (columns of a
    // linked document, a loaded bill of materials, a password): false drops it.
    std::function<bool(int row, int col)> cellAllowed;
    // The row check (a row without a product should pass); empty: passes.
    std::function<bool(int row)> validateRow;
    // The window's tests of the Delete key beyond canEdit; empty: allowed.
    std::function<bool(int row, int col)> deleteAllowed;
    // Runs after a line was removed (the net amount, ...).
    std::function<void()> afterDelete;
};

class ItemGrid : public QObject {
    Q_OBJECT
public:
    // idCol: the hidden product-id column (a row has a product when it is not
    // empty). The editors are controls of the window; the controller prepares
    // them (hidden, "NOENTER", causing no check).
    ItemGrid(ui::FlexGrid* grid, QLineEdit* textEditor, QList<ItemColumn> columns, int idCol, ItemGridRules rules,
             QObject* parent = nullptr);

    void setGates(QList<KeyGate> gates) { m_gates = std::move(gates); }
    // The first gate that keeps an editor from opening on the cell as the
    // row stands, or null when none does.
    const KeyGate* closedGate(int row, int col) const;
    // The columns on which Delete removes a line (default: 1 and 2).
    void setDeleteColumns(QList<int> cols) { m_deleteCols = std::move(cols); }

    ui::FlexGrid* grid() const { return m_fg; }
    const ItemColumn* column(int col) const;

    // Set by an Enter in an editor until the next editor opens; a rule may
    // clear it (leaving the editor then hides it as a plain leave does).
    bool enterKey() const { return m_enterKey; }
    void setEnterKey(bool on) { m_enterKey = on; }
    int prevRow() const { return m_prevRow; }

    bool hasProduct(int row) const;
    // Whether the user opened the cell's editor since the line was made (a
    // rate typed over, say, against one the window proposed). Marks move
    // with their lines on deleteRow.
    bool opened(int row, int col) const;
    // Adds the numbered entry row when the last row has a product.
    void ensureEntryRow();
    // Removes a line: the rows below move up (all columns but the numbers),
    // the last row goes, then afterDelete.
    void deleteRow(int row);
    // The headings and one empty entry row numbered "1"; editors hidden.
    void clearLines();
    void hideEditors();
    // Runs steps as the Enter cycle and the commits do.
    void move(const QList<Step>& steps);

    // The numeric value of a cell's text: the number it begins with, else 0.
    static double value(const QString& text);
    // The text an accepted value is written as.
    QString stored(const ItemColumn& c, int row, const QString& text) const;

private:
    // Enter's steps on a column (no editor open), and the steps after a commit.
    QList<Step> enterSteps(int col) const;
    QList<Step> commitSteps(const ItemColumn& c) const;
    // The last column of width above 0 (0 when none).
    int lastShownCol() const;
    // Home, then Down: the first column of the next line.
    static QList<Step> nextLine();
    void gridKeyPress(int& key);
    void gridKeyDown(int& code, int shift);
    void gridEnterCell();
    void gridValidate(bool& cancel);
    void textKeyPress(int& key);
    void textLostFocus();
    void listKeyPress(const ItemColumn& c, int& key);
    void listLostFocus(QComboBox* list);
    bool passesRowCheck(int row);
    void backToGrid();

    QPointer<ui::FlexGrid> m_fg;
    QPointer<QLineEdit> m_txt;
    QList<ItemColumn> m_columns;
    int m_idCol;
    ItemGridRules m_rules;
    QList<KeyGate> m_gates;
    QList<int> m_deleteCols{1, 2};
    bool m_enterKey = false;
    int m_prevRow = 0;
};

}  // namespace ui
