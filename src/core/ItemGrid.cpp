/*
 * Runs an entry grid's keyboard cycle, from a typed key through an editor and its commit to the
 * next cell. A key that passes the tests in gridKeyPress opens the text box or a combo. Enter
 * there goes to textKeyPress or listKeyPress, which run the column's rule, write the text in the
 * form stored() gives, hand the focus back to the grid and then move the cursor. Two fields link
 * the handlers: m_enterKey separates an Enter from a plain leave of the text box, and m_prevRow
 * holds the row whose check is due. The grid's leave event must set m_prevRow before its enter
 * event reads it.
 */
#include "core/ItemGrid.h"

#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

namespace ui {

// With no parent given, the grid becomes the parent, so the controller is destroyed along with it.
ItemGrid::ItemGrid(ui::FlexGrid* grid, QLineEdit* textEditor, QList<ItemColumn> columns, int idCol,
                   ItemGridRules rules, QObject* parent)
    : QObject(parent ? parent : grid), m_fg(grid), m_txt(textEditor), m_columns(std::move(columns)), m_idCol(idCol),
      m_rules(std::move(rules))
{
    ui::prepareCellEditor(m_txt);
    ui::setDiscardApostrophe(m_txt);
    connect(m_fg, &ui::FlexGrid::keyPress, this, &ItemGrid::gridKeyPress);
    connect(m_fg, &ui::FlexGrid::keyDown, this, &ItemGrid::gridKeyDown);
    // Records the row before the cursor moves; gridEnterCell compares it with the new row to tell
    // a row change from a move within the line.
    connect(m_fg, &ui::FlexGrid::leaveCell, this, [this] { m_prevRow = m_fg->row(); });
    connect(m_fg, &ui::FlexGrid::enterCell, this, &ItemGrid::gridEnterCell);
    connect(ui::events(m_fg), &ui::ControlEvents::validate, this, &ItemGrid::gridValidate);
    connect(ui::events(m_txt), &ui::ControlEvents::keyPress, this, &ItemGrid::textKeyPress);
    connect(ui::events(m_txt), &ui::ControlEvents::lostFocus, this, &ItemGrid::textLostFocus);
    QList<QComboBox*> lists;
    for (const ItemColumn& c : m_columns) {
        // A combo shared by several columns is prepared and connected once; a second connection
        // would run its handlers twice for each event.
        if (c.kind != CellKind::List || !c.list || lists.contains(c.list))
            continue;
        lists << c.list;
        QComboBox* list = c.list;
        ui::prepareCellEditor(list);
        connect(ui::events(list), &ui::ControlEvents::keyPress, this, [this, list](int& key) {
            // A combo may serve several columns: the current column's entry decides.
            if (const ItemColumn* col = column(m_fg->col()); col && col->list == list)
                listKeyPress(*col, key);
        });
        connect(ui::events(list), &ui::ControlEvents::lostFocus, this, [this, list] { listLostFocus(list); });
    }
}

// The result points into m_columns. Null means the column has no entry, which gridKeyPress treats
// like a locked column.
const ItemColumn* ItemGrid::column(int col) const
{
    for (const ItemColumn& c : m_columns)
        if (c.col == col)
            return &c;
    return nullptr;
}

double ItemGrid::value(const QString& text) { return Val(text); }

// Gates are tried in list order, so the earlier one supplies the message when several are closed.
// A cell holding "0" closes a positive gate but satisfies a plain one, which asks only that the
// cell is not empty.
const KeyGate* ItemGrid::closedGate(int row, int col) const
{
    for (const KeyGate& g : m_gates) {
        if (col < g.fromCol || col > g.toCol)
            continue;
        const QString v = m_fg->textMatrix(row, g.valueCol);
        if (g.positive ? value(v) <= 0 : v.isEmpty())
            return &g;
    }
    return nullptr;
}

// The bounds test lets callers pass any row: the heading row and rows past the end answer false.
bool ItemGrid::hasProduct(int row) const
{
    return row >= 1 && row < m_fg->rows() && !m_fg->textMatrix(row, m_idCol).isEmpty();
}

bool ItemGrid::opened(int row, int col) const
{
    return row >= 1 && row < m_fg->rows() && m_fg->cellMarked(row, col);
}

QString ItemGrid::stored(const ItemColumn& c, int row, const QString& text) const
{
    switch (c.store) {
    case Store::AsTyped:
        return text;
    case Store::Trimmed:
        return text.trimmed();
    case Store::Plain:
        return QLocale::c().toString(value(text), 'g', 15);
    case Store::Decimals:
        return FormatDec(value(text), c.decimals);
    // Here `decimals` is a column index, not a count: with decimals = 9, a row holding "3" in
    // column 9 gets three decimals.
    case Store::RowDecimals:
        return FormatDec(value(text), int(value(m_fg->textMatrix(row, c.decimals))));
    // Returns what the cell already holds, so the caller's write leaves the rule's own text in
    // place.
    case Store::ByRule:
        return m_fg->textMatrix(row, c.col);
    }
    return text;
}

// ------------------------------------------------------------------ rows

void ItemGrid::ensureEntryRow()
{
    // With 3 rows and a product in row 2, the grid grows to 4 rows and row 3 is numbered "3". A
    // grid with only its heading row gets row 1 the same way.
    const int last = m_fg->rows() - 1;
    if (last >= 1 && !hasProduct(last))
        return;
    m_fg->setRows(last + 2);
    m_fg->setTextMatrix(last + 1, 0, QString::number(last + 1));
}

void ItemGrid::deleteRow(int row)
{
    // The last row that has one below it to copy from. With 5 rows, deleting row 2 copies row 3
    // into 2 and row 4 into 3, then drops row 4. Column 0 is not copied, so the numbers stay in
    // sequence.
    const int lastLine = m_fg->rows() - 2;
    for (int r = row; r <= lastLine; ++r)
        for (int c = 1; c < m_fg->cols(); ++c) {
            m_fg->setTextMatrix(r, c, m_fg->textMatrix(r + 1, c));
            m_fg->setCellMarked(r, c, m_fg->cellMarked(r + 1, c));
        }
    m_fg->setRows(m_fg->rows() - 1);
    // Keeps the remembered row inside the shortened grid, as a later row check may use it.
    if (m_prevRow >= m_fg->rows())
        m_prevRow = m_fg->rows() - 1;
    if (m_rules.afterDelete)
        m_rules.afterDelete();
}

void ItemGrid::clearLines()
{
    hideEditors();
    m_fg->setRows(1);
    m_fg->setRows(2);
    m_fg->setTextMatrix(1, 0, QStringLiteral("1"));
    m_prevRow = 0;
    m_enterKey = false;
}

void ItemGrid::hideEditors()
{
    m_txt->clear();
    m_txt->hide();
    for (const ItemColumn& c : m_columns)
        if (c.list)
            c.list->hide();
}

// Posted strokes wait until the handler returns, while the Col steps act inside this loop. In a
// mixed list the Col steps therefore take effect first: {Right, NextCol} from column 3 sets column
// 4 now and strokes Right from there later.
void ItemGrid::move(const QList<Step>& steps)
{
    for (Step s : steps) {
        switch (s) {
        case Step::Right:
            ui::postKey(Qt::Key_Right);
            break;
        case Step::Home:
            ui::postKey(Qt::Key_Home);
            break;
        case Step::Down:
            ui::postKey(Qt::Key_Down);
            break;
        case Step::Tab:
            ui::postKey(Qt::Key_Tab);
            break;
        case Step::NextCol:
            // A grid that keeps its keys to the shown columns passes over hidden ones.
            if (const int c = m_fg->keyCol(m_fg->col() + 1, 1); c >= 0)
                m_fg->setCol(c);
            break;
        case Step::FirstCol:
            if (const int c = m_fg->keyCol(m_fg->fixedCols(), 1); c >= 0)
                m_fg->setCol(c);
            break;
        }
    }
}

int ItemGrid::lastShownCol() const
{
    for (int c = m_fg->cols() - 1; c > 0; --c)
        if (m_fg->colWidth(c) > 0)
            return c;
    return 0;
}

QList<Step> ItemGrid::nextLine() { return {Step::Home, Step::Down}; }

// The comparison is >= because a commit may come from a hidden column beyond the last one shown.
QList<Step> ItemGrid::commitSteps(const ItemColumn& c) const
{
    return c.col >= lastShownCol() ? nextLine() : c.afterCommit;
}

QList<Step> ItemGrid::enterSteps(int col) const
{
    // The line ends at its last column shown (or a hidden one beyond it):
    // Enter goes on to the next line, never nowhere.
    if (col >= lastShownCol())
        return nextLine();
    const QList<Step> right{Step::Right};
    const ItemColumn* c = column(col);
    const QList<Step> steps = c ? c->onEnter : right;
    if (!m_fg->skipsHiddenCols() || steps != right)
        return steps;
    // The Right stroke passes over hidden columns. When one of them ends the
    // cycle (a hidden remark, say), Enter does what it does there: Enter on
    // each hidden column in turn would have come to it.
    const int next = m_fg->keyCol(col + 1, 1);
    // Example: column 3 is current, 4 is hidden with steps {Home, Down}, and 5 is shown. The scan
    // covers only column 4 and returns its steps, so Enter starts the next line instead of
    // stopping at 5. Hidden columns with the default Right are passed over.
    for (int h = col + 1, end = next < 0 ? m_fg->cols() : next; h < end; ++h)
        if (const ItemColumn* hc = column(h); hc && hc->onEnter != right)
            return hc->onEnter;
    return steps;
}

void ItemGrid::backToGrid()
{
    if (m_fg->isEnabled())
        m_fg->setFocus();
}

bool ItemGrid::passesRowCheck(int row)
{
    // A row that no longer exists (removed meanwhile) has nothing to check.
    if (!m_rules.validateRow || row < 1 || row >= m_fg->rows())
        return true;
    // A document on view takes no typing, so its rows are not checked either.
    if (m_rules.canEdit && !m_rules.canEdit())
        return true;
    return m_rules.validateRow(row);
}

// ------------------------------------------------------------ grid events

void ItemGrid::gridKeyPress(int& key)
{
    const int row = m_fg->row(), col = m_fg->col();
    if ((m_rules.canEdit && !m_rules.canEdit()) || (m_rules.keyAllowed && !m_rules.keyAllowed(row, col, key))) {
        key = 0;
        return;
    }
    // Enter is handled before the column's kind and the gates are tested, so the cursor can still
    // leave a locked or gated cell.
    if (key == ui::vbKeyReturn) {
        move(enterSteps(col));
        key = 0;
        return;
    }
    const ItemColumn* c = column(col);
    if ((m_rules.cellAllowed && !m_rules.cellAllowed(row, col)) || !c || c->kind == CellKind::Locked) {
        key = 0;
        return;
    }
    if (const KeyGate* g = closedGate(row, col)) {
        ui::MsgBox(g->message, ui::vbInformation, QStringLiteral("Validation message"));
        m_fg->setFocus();
        if (g->toValueCell)
            m_fg->setCol(g->valueCol);
        key = 0;
        return;
    }
    if (key == '\'')
        key = 0;  // opens the editor empty
    // Cleared before an editor opens, so that leaving the text box without Enter discards its text
    // in textLostFocus.
    m_enterKey = false;
    bool open = false;
    if (c->kind == CellKind::List) {
        if (c->list)
            open = ui::openComboEditor(c->list, m_fg, key);
    } else {
        open = ui::openTextEditor(m_txt, m_fg, key, c->kind == CellKind::Number);
    }
    // The mark is set on opening, whether or not a value is committed afterwards; opened() reads
    // it.
    if (open)
        m_fg->setCellMarked(row, col, true);
    m_enterKey = false;
    key = 0;
}

void ItemGrid::gridKeyDown(int& code, int)
{
    if (code != ui::vbKeyDelete)
        return;
    const int row = m_fg->row(), col = m_fg->col();
    // The product id must read above 0, which keeps the empty entry row from being deleted.
    if ((m_rules.canEdit && !m_rules.canEdit()) || !m_deleteCols.contains(col) ||
        value(m_fg->textMatrix(row, m_idCol)) <= 0 || (m_rules.deleteAllowed && !m_rules.deleteAllowed(row, col)))
        return;
    code = 0;
    if (ui::MsgBox(QStringLiteral("Are you sure to delete the product?"),
                   ui::vbQuestion | ui::vbYesNo | ui::vbDefaultButton2) == ui::vbYes)
        deleteRow(row);
    m_fg->setFocus();
}

void ItemGrid::gridEnterCell()
{
    // Also closes a text box that a refused commit left open: textLostFocus passes over it while
    // m_enterKey is set. Its text is dropped, not stored.
    if (m_txt->isVisible()) {
        m_txt->clear();
        m_txt->hide();
    }
    if (m_fg->row() != m_prevRow && !passesRowCheck(m_prevRow)) {
        m_fg->setRow(m_prevRow);
        m_fg->setFocus();
    }
}

// Leaving the grid changes no cell, so the current row is checked here; setting cancel holds the
// focus.
void ItemGrid::gridValidate(bool& cancel)
{
    m_prevRow = m_fg->row();
    if (!passesRowCheck(m_prevRow)) {
        cancel = true;
        m_fg->setFocus();
    }
}

// ---------------------------------------------------------------- editors

void ItemGrid::textKeyPress(int& key)
{
    const ItemColumn* c = column(m_fg->col());
    if (key != ui::vbKeyReturn) {
        if (c && c->kind == CellKind::Number && !ui::isNumericEditorKey(key))
            key = 0;
        return;
    }
    key = 0;
    // Set before the rule runs, so a focus loss during the commit, such as from a message, does
    // not make textLostFocus clear the box.
    m_enterKey = true;
    const int row = m_fg->row();
    const QString text = m_txt->text();
    if (text.isEmpty()) {
        // The rule sees the emptied value (a code emptied removes its line);
        // the cell is not written and the cursor stays.
        if (c && c->commit)
            c->commit(row, text);
        m_txt->hide();
        backToGrid();
        return;
    }
    // A pasted text that is no number is refused, never stored as 0.
    if (c && c->kind == CellKind::Number && !ui::isNumericEditorText(text)) {
        ui::MsgBox(QStringLiteral("Please enter a number."), ui::vbInformation, QStringLiteral("Validation message"));
        m_txt->setFocus();
        return;
    }
    if (c && c->commit && !c->commit(row, text)) {
        m_txt->setFocus();
        return;
    }
    // The rule may have removed rows, so the row is tested again before writing.
    if (row < m_fg->rows())
        m_fg->setTextMatrix(row, m_fg->col(), c ? stored(*c, row, text) : text);
    m_txt->clear();
    m_txt->hide();
    backToGrid();
    if (c)
        move(commitSteps(*c));
}

void ItemGrid::textLostFocus()
{
    if (m_enterKey)
        return;
    m_txt->clear();
    m_txt->hide();
    backToGrid();
}

void ItemGrid::listKeyPress(const ItemColumn& c, int& key)
{
    if (key != ui::vbKeyReturn)
        return;
    key = 0;
    m_enterKey = true;
    const int row = m_fg->row();
    const QString text = c.list->currentText();
    // The rule comes before the isEmpty test so that it also runs on an empty text. Only a refused
    // non-empty text keeps the combo open; an empty one closes it with the cell unwritten and the
    // cursor in place.
    if (c.commit && !c.commit(row, text) && !text.isEmpty()) {
        c.list->setFocus();
        return;
    }
    if (!text.isEmpty() && row < m_fg->rows())
        m_fg->setTextMatrix(row, c.col, stored(c, row, text));
    c.list->hide();
    backToGrid();
    if (!text.isEmpty())
        move(commitSteps(c));
}

// Leaving the combo without Enter writes nothing to the cell.
void ItemGrid::listLostFocus(QComboBox* list)
{
    list->hide();
    backToGrid();
}

}  // namespace ui
