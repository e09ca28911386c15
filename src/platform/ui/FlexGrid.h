// The grid of the entry windows: a QTableWidget driven the way the windows
// drive their grids.
//
// Rows and columns are counted with the fixed ones: row 0 is the heading row
// (shown as the table's header) when FixedRows is 1, column 0 the fixed
// column ("Sr.") when FixedCols is 1. Widths are in twips (15 to a pixel); a
// width of 0 hides a column but the cursor still walks through it, as Right
// and Enter cycles rely on, unless setSkipHiddenCols(true) keeps the keys to
// the columns shown. The grid takes no typing of its own: keys reach
// the window through keyDown and keyPress, and in-cell editors
// (CellEditor.h) are laid over the current cell. A new grid is tagged
// "NOENTER": Enter reaches its keyPress and does not move the focus.
//
// Events, in the order the windows rely on:
//   a move of the current cell (keys, mouse, Row/Col set by code):
//     beforeMove(newRow, newCol, cancel)   keys and mouse only; cancel keeps the cell
//     leaveCell()                          Row/Col still the old cell
//     enterCell()                          Row/Col the new cell
//   a key: keyDown(code, shift), then keyPress(ascii) when it types a character
//          (or is Backspace, Enter, Escape; a control character such as Ctrl+A's does nothing)
//   focus: ui::events(grid)->gotFocus / lostFocus / validate (Controls.h)
// The current cell is coloured &HFFFFC0 on enterCell and when the grid gets
// the focus, and white on leaveCell (autoCellColour, on by default).
//
// A row, column or width out of range is a fault of the calling code: it
// raises std::out_of_range instead of being ignored. The table's own size,
// content and current-cell calls (rowCount, setRowCount, clear, item, ...)
// are hidden, since they bypass the fixed rows, the current cell and the events.
#pragma once

#include <QColor>
#include <QTableWidget>

namespace ui {

// VB colours are &HBBGGRR.
QColor vbColor(quint32 bgr);
inline const QColor kCurrentCellColour = QColor(0xC0, 0xFF, 0xFF);  // &HFFFFC0
inline const QColor kWhite = QColor(0xFF, 0xFF, 0xFF);

// Column alignments of the grid (the values of the original constants).
enum FlexAlign : int {
    flexAlignLeftCenter = 1,
    flexAlignCenterCenter = 4,
    flexAlignRightCenter = 7,
    flexAlignGeneral = 9,
};

class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);

    // ---- size
    int rows() const { return rowCount() + m_fixedRows; }
    void setRows(int n);
    int cols() const { return columnCount(); }
    void setCols(int n);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);  // 0 or 1
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int n);

    // ---- text
    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    QString text() const { return textMatrix(m_row, m_col); }
    void setText(const QString& t) { setTextMatrix(m_row, m_col, t); }
    // Empties every cell (headings too) and drops the cell colours and marks; keeps the size.
    void clearGrid();
    // A mark a cell carries beside its text, not shown (ItemGrid: the cell's
    // editor was opened); a row's cells are new, unmarked, once it is removed.
    bool cellMarked(int row, int col) const;
    void setCellMarked(int row, int col, bool on);
    // "|"-separated headings; a leading "<", ">" or "^" aligns the column left,
    // right or centre; each heading's text (blanks included) sets its width.
    void setFormatString(const QString& fs);
    // Adds a row with tab-separated cell texts, at the end or before `index`.
    void addItem(const QString& tabbed, int index = -1);
    void removeItem(int row);

    // ---- current cell
    int row() const { return m_row; }
    int col() const { return m_col; }
    void setRow(int r);
    void setCol(int c);
    void setRowCol(int r, int c);
    QColor cellBackColor() const;
    void setCellBackColor(const QColor& c);
    void setCellBackColor(int row, int col, const QColor& c);
    QColor cellBackColorAt(int row, int col) const;
    // Text colour and boldness of a cell (the current one without row and column).
    void setCellForeColor(const QColor& c) { setCellForeColor(m_row, m_col, c); }
    void setCellForeColor(int row, int col, const QColor& c);
    QColor cellForeColorAt(int row, int col) const;
    void setCellFontBold(bool on) { setCellFontBold(m_row, m_col, on); }
    void setCellFontBold(int row, int col, bool on);
    bool cellFontBoldAt(int row, int col) const;
    bool autoCellColour() const { return m_autoColour; }
    void setAutoCellColour(bool on) { m_autoColour = on; }
    int topRow() const;
    void setTopRow(int r);

    // ---- geometry (pixels, in the grid's own coordinates)
    QRect cellRect(int row, int col) const;
    QRect cellRect() const { return cellRect(m_row, m_col); }
    int cellLeft() const { return cellRect().left(); }
    int cellTop() const { return cellRect().top(); }
    int cellWidth() const { return cellRect().width(); }
    int cellHeight() const { return cellRect().height(); }

    // ---- columns and rows (twips)
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    int colAlignment(int col) const;
    void setColAlignment(int col, int flexAlign);
    int rowHeightTw(int row) const;
    void setRowHeightTw(int row, int twips);
    void setRowHeightMin(int pixels);
    // On: the arrow keys, Home and End pass over columns of width 0, so that
    // keys (and the Enter steps that send them) never make a hidden column
    // current; code may still set one. Off by default.
    void setSkipHiddenCols(bool on) { m_skipHidden = on; }
    bool skipsHiddenCols() const { return m_skipHidden; }
    // The first column from `col` on, going by `step` (1 or -1), that keys may
    // make current: `col` itself when it lies in the columns after the fixed
    // ones and is not skipped as hidden; -1 when the edge comes first.
    int keyCol(int col, int step) const;

signals:
    void enterCell();
    void leaveCell();
    void beforeMove(int newRow, int newCol, bool& cancel);
    void keyDown(int& keyCode, int shift);
    void keyPress(int& keyAscii);
    void click();
    void dblClick();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers mods) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    using QTableWidget::clear;
    using QTableWidget::clearContents;
    using QTableWidget::columnCount;
    using QTableWidget::currentColumn;
    using QTableWidget::currentRow;
    using QTableWidget::insertColumn;
    using QTableWidget::insertRow;
    using QTableWidget::item;
    using QTableWidget::removeColumn;
    using QTableWidget::removeRow;
    using QTableWidget::rowCount;
    using QTableWidget::setColumnCount;
    using QTableWidget::setCurrentCell;
    using QTableWidget::setItem;
    using QTableWidget::setRowCount;
    using QTableWidget::takeItem;

    void requireCell(int row, int col, const char* what) const;
    void requireCol(int col, const char* what) const;
    void requireRow(int row, const char* what) const;
    QTableWidgetItem* cell(int row, int col, bool create);
    const QTableWidgetItem* cell(int row, int col) const;
    void styleItem(QTableWidgetItem* it, int col, bool fixed) const;
    void onCurrentChanged(int curRow, int curCol);
    void resetCurrent();
    Qt::Alignment alignmentOf(int col) const;

    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_row = 0;
    int m_col = 0;
    bool m_quiet = false;
    bool m_inLeave = false;
    bool m_autoColour = true;
    bool m_skipHidden = false;
    QList<int> m_colAlign;
};

}  // namespace ui
