/*
 * A table whose row numbers include the heading: with one fixed row, row 0 is the horizontal
 * header and row r is table row r - m_fixedRows. Cell access goes through cell(), which does this
 * translation and makes items when first needed. m_row and m_col hold the current cell in grid
 * numbers and follow Qt's own current cell through onCurrentChanged, which emits leaveCell and
 * enterCell. Changes of size raise m_quiet to silence that path, then call resetCurrent to bring
 * both positions back in step. Keys and clicks ask beforeMove first; moves made by code do not.
 */
#include "platform/ui/FlexGrid.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <stdexcept>

namespace ui {

namespace {
// The item role of a cell's mark (cellMarked).
constexpr int kMarkRole = Qt::UserRole + 1;
}  // namespace

QColor vbColor(quint32 bgr)
{
    // The lowest byte is red and the third is blue: 0xFF8000 gives red 0, green 128, blue 255.
    // Bits above the third byte are ignored.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
    // Grids handle Enter themselves.
    setTag(this, QString::fromLatin1(kNoEnter));
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // A minimum of 0 lets a column shrink to nothing; width 0 is what keyCol and moveCursor treat
    // as hidden.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int r, int c, int, int) { onCurrentChanged(r, c); });
    setCols(2);
    setRows(2);
}

// ------------------------------------------------------------------ cells

void FlexGrid::requireRow(int row, const char* what) const
{
    // Callers' row numbers are checked here before use, so a wrong one throws with the grid's name
    // and the allowed range instead of being quietly ignored.
    if (row < 0 || row >= rows())
        throw std::out_of_range(QStringLiteral("%1 %2: row %3 outside 0..%4")
                                    .arg(objectName(), QLatin1String(what))
                                    .arg(row)
                                    .arg(rows() - 1)
                                    .toStdString());
}

void FlexGrid::requireCol(int col, const char* what) const
{
    if (col < 0 || col >= columnCount())
        throw std::out_of_range(QStringLiteral("%1 %2: column %3 outside 0..%4")
                                    .arg(objectName(), QLatin1String(what))
                                    .arg(col)
                                    .arg(columnCount() - 1)
                                    .toStdString());
}

void FlexGrid::requireCell(int row, int col, const char* what) const
{
    requireRow(row, what);
    requireCol(col, what);
}

Qt::Alignment FlexGrid::alignmentOf(int col) const
{
    // General alignment, and a column the list does not reach yet, both end up left aligned.
    const int a = col >= 0 && col < m_colAlign.size() ? m_colAlign.at(col) : flexAlignGeneral;
    switch (a) {
    case flexAlignRightCenter:
        return Qt::AlignRight | Qt::AlignVCenter;
    case flexAlignCenterCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void FlexGrid::styleItem(QTableWidgetItem* it, int col, bool fixed) const
{
    it->setTextAlignment(alignmentOf(col));
    // Fixed cells cannot be selected and take the button colour. Both branches set the background,
    // so restyling a cell discards any colour given to it before.
    if (fixed) {
        it->setFlags(Qt::ItemIsEnabled);
        it->setBackground(palette().color(QPalette::Button));
    } else {
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        it->setBackground(kWhite);
    }
}

// The one place that maps a grid position to its item. A position outside the grid gives null; so
// does a cell without an item, unless create is set. New items belong to the table, which deletes
// them.
QTableWidgetItem* FlexGrid::cell(int row, int col, bool create)
{
    if (col < 0 || col >= columnCount() || row < 0 || row >= rows())
        return nullptr;
    if (row < m_fixedRows) {
        QTableWidgetItem* h = horizontalHeaderItem(col);
        if (!h && create) {
            h = new QTableWidgetItem;
            h->setTextAlignment(alignmentOf(col));
            setHorizontalHeaderItem(col, h);
        }
        return h;
    }
    QTableWidgetItem* it = item(row - m_fixedRows, col);
    if (!it && create) {
        it = new QTableWidgetItem;
        styleItem(it, col, col < m_fixedCols);
        setItem(row - m_fixedRows, col, it);
    }
    return it;
}

const QTableWidgetItem* FlexGrid::cell(int row, int col) const
{
    // The reading form makes nothing: a cell never written stays without an item, and its callers
    // answer with a default such as empty text or white.
    if (col < 0 || col >= columnCount() || row < 0 || row >= rows())
        return nullptr;
    if (row < m_fixedRows)
        return horizontalHeaderItem(col);
    return item(row - m_fixedRows, col);
}

QString FlexGrid::textMatrix(int row, int col) const
{
    requireCell(row, col, "TextMatrix");
    const QTableWidgetItem* it = cell(row, col);
    return it ? it->text() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text)
{
    requireCell(row, col, "TextMatrix");
    if (QTableWidgetItem* it = cell(row, col, true))
        it->setText(text);
}

void FlexGrid::clearGrid()
{
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* h = horizontalHeaderItem(c))
            h->setText(QString());
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) {
                // Clearing keeps the items and the grid's size. Colours, bold and marks of table
                // cells go back to their defaults, while a heading loses its text alone.
                it->setText(QString());
                it->setData(Qt::ForegroundRole, QVariant());
                it->setData(Qt::FontRole, QVariant());
                it->setData(kMarkRole, QVariant());
                styleItem(it, c, c < m_fixedCols);
            }
}

bool FlexGrid::cellMarked(int row, int col) const
{
    requireCell(row, col, "CellMarked");
    const QTableWidgetItem* it = cell(row, col);
    return it && it->data(kMarkRole).toBool();
}

void FlexGrid::setCellMarked(int row, int col, bool on)
{
    requireCell(row, col, "CellMarked");
    // An item is made just to set a mark; taking a mark off a cell that has no item needs nothing.
    if (QTableWidgetItem* it = cell(row, col, on))
        it->setData(kMarkRole, on ? QVariant(true) : QVariant());
}

void FlexGrid::setFormatString(const QString& fs)
{
    // One part per column, led by an optional alignment sign: "<Name|>Qty|^Unit" gives left, right
    // and centred columns. Columns are added when there are more parts than columns, but none are
    // taken away when there are fewer.
    const QStringList parts = fs.split(QLatin1Char('|'));
    if (parts.size() > columnCount())
        setCols(int(parts.size()));
    for (int i = 0; i < parts.size(); ++i) {
        QString s = parts.at(i);
        int align = flexAlignGeneral;
        if (s.startsWith(QLatin1Char('<'))) {
            align = flexAlignLeftCenter;
            s.remove(0, 1);
        } else if (s.startsWith(QLatin1Char('>'))) {
            align = flexAlignRightCenter;
            s.remove(0, 1);
        } else if (s.startsWith(QLatin1Char('^'))) {
            align = flexAlignCenterCenter;
            s.remove(0, 1);
        }
        setColAlignment(i, align);
        if (m_fixedRows > 0)
            setTextMatrix(0, i, s);
        // The column is fitted to its heading with 8 pixels to spare, so an empty part leaves a
        // column 8 pixels wide.
        horizontalHeader()->resizeSection(i, fontMetrics().horizontalAdvance(s) + 8);
    }
}

void FlexGrid::addItem(const QString& tabbed, int index)
{
    m_quiet = true;
    // The index counts the heading row: with one fixed row, index 3 inserts at table row 2. An
    // index that falls on the heading or past the end appends the row.
    const int r = (index < m_fixedRows || index > rows()) ? rowCount() : index - m_fixedRows;
    insertRow(r);
    const QStringList texts = tabbed.split(QLatin1Char('\t'));
    for (int c = 0; c < columnCount(); ++c) {
        // Columns beyond the given texts are left blank, and texts beyond the last column are
        // dropped.
        auto* it = new QTableWidgetItem(c < texts.size() ? texts.at(c) : QString());
        styleItem(it, c, c < m_fixedCols);
        setItem(r, c, it);
    }
    m_quiet = false;
    // Qt's current cell moves down with its row when one is inserted above it; this puts it back
    // on the row and column numbers held in m_row and m_col.
    resetCurrent();
}

void FlexGrid::removeItem(int row)
{
    requireRow(row, "RemoveItem");
    if (row < m_fixedRows)
        throw std::out_of_range(QStringLiteral("%1 RemoveItem: row %2 is a fixed row").arg(objectName()).arg(row).toStdString());
    m_quiet = true;
    removeRow(row - m_fixedRows);
    m_quiet = false;
    resetCurrent();
}

// ------------------------------------------------------------------- size

void FlexGrid::setRows(int n)
{
    // The count includes the heading row, so it cannot go below the number of fixed rows.
    n = qMax(n, m_fixedRows);
    const int old = rowCount();
    m_quiet = true;
    setRowCount(n - m_fixedRows);
    // Cells without an item have no background of their own, so the fixed columns of new rows get
    // items at once to show the button colour.
    for (int r = old; r < rowCount(); ++r)
        for (int c = 0; c < qMin(m_fixedCols, columnCount()); ++c)
            cell(r + m_fixedRows, c, true);
    m_quiet = false;
    resetCurrent();
}

void FlexGrid::setCols(int n)
{
    n = qMax(n, m_fixedCols);
    const int old = columnCount();
    m_quiet = true;
    setColumnCount(n);
    // The list grows but is not cut when columns go, so a column taken away and added again keeps
    // its alignment.
    while (m_colAlign.size() < n)
        m_colAlign << flexAlignGeneral;
    for (int c = old; c < n; ++c) {
        cell(0, c, true);  // an empty heading, not a column number
        // Without a heading row, cell(0, c) means the first table row, so the hidden header needs
        // its own item for when it is shown again.
        if (m_fixedRows == 0 && !horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem);
        if (c < m_fixedCols)
            for (int r = 0; r < rowCount(); ++r)
                cell(r + m_fixedRows, c, true);
    }
    m_quiet = false;
    resetCurrent();
}

void FlexGrid::setFixedRows(int n)
{
    // Qt has one horizontal header, so the grid holds either no heading row or one.
    n = qBound(0, n, 1);
    if (n == m_fixedRows)
        return;
    m_quiet = true;
    if (n == 0) {
        // The heading row becomes an ordinary first row.
        insertRow(0);
        // Just the text moves between header and table. One table row more and one heading row
        // fewer leave the caller's row numbers as they were.
        for (int c = 0; c < columnCount(); ++c) {
            auto* it = new QTableWidgetItem(horizontalHeaderItem(c) ? horizontalHeaderItem(c)->text() : QString());
            styleItem(it, c, c < m_fixedCols);
            setItem(0, c, it);
            if (horizontalHeaderItem(c))
                horizontalHeaderItem(c)->setText(QString());
        }
        m_fixedRows = 0;
        horizontalHeader()->hide();
    } else {
        for (int c = 0; c < columnCount(); ++c) {
            const QString t = item(0, c) ? item(0, c)->text() : QString();
            auto* h = new QTableWidgetItem(t);
            h->setTextAlignment(alignmentOf(c));
            setHorizontalHeaderItem(c, h);
        }
        // Its texts are in the header now; left in place, the row would appear twice.
        if (rowCount() > 0)
            removeRow(0);
        m_fixedRows = 1;
        horizontalHeader()->show();
    }
    m_quiet = false;
    resetCurrent();
}

void FlexGrid::setFixedCols(int n)
{
    n = qBound(0, n, columnCount());
    m_fixedCols = n;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = (c < n ? cell(r + m_fixedRows, c, true) : item(r, c)))
                styleItem(it, c, c < n);
    resetCurrent();
}

// ---------------------------------------------------------- current cell

void FlexGrid::resetCurrent()
{
    // Brings the current cell back inside the grid without emitting leaveCell or enterCell. If row
    // 5 was the last of six and one row goes, m_row becomes 4. The flag is a plain bool and ends
    // up false here, so a caller that still needs quiet afterwards must raise it again.
    m_quiet = true;
    // With no table cells there is nothing for Qt to make current, so just the two numbers are
    // brought into range.
    if (rowCount() == 0 || columnCount() == 0) {
        m_row = qMax(0, rows() - 1);
        m_col = qBound(0, m_col, qMax(0, columnCount() - 1));
    } else {
        const int r = qBound(m_fixedRows, m_row, rows() - 1);
        int c = qBound(0, m_col, columnCount() - 1);
        // The current cell stays out of the fixed columns as long as an ordinary column exists.
        if (c < m_fixedCols && columnCount() > m_fixedCols)
            c = m_fixedCols;
        m_row = r;
        m_col = c;
        if (currentRow() != r - m_fixedRows || currentColumn() != c)
            setCurrentCell(r - m_fixedRows, c);
    }
    m_quiet = false;
}

void FlexGrid::onCurrentChanged(int curRow, int curCol)
{
    // Follows Qt's current cell. The order matters: during leaveCell m_row and m_col still name
    // the old cell, so a handler can read or store what is being left; they change before
    // enterCell, whose handlers see the new one.
    if (m_quiet || curRow < 0 || curCol < 0)
        return;
    const int r = curRow + m_fixedRows;
    if (r == m_row && curCol == m_col)
        return;
    if (!m_inLeave) {
        // With m_autoColour on, the cell being left turns white whatever colour it had before the
        // highlight.
        if (m_autoColour)
            setCellBackColor(m_row, m_col, kWhite);
        // A move made inside a leaveCell handler comes back into this method; the flag stops a
        // second leaveCell, and the inner call goes straight on to enter its cell.
        m_inLeave = true;
        emit leaveCell();
        m_inLeave = false;
        // A leaveCell handler may have moved the cell itself; that move has
        // entered its cell already.
        if (currentRow() + m_fixedRows != r || currentColumn() != curCol)
            return;
    }
    m_row = r;
    m_col = curCol;
    if (m_autoColour)
        setCellBackColor(m_row, m_col, kCurrentCellColour);
    emit enterCell();
}

void FlexGrid::setRow(int r)
{
    // setRowCol changes both numbers in one move, giving one leaveCell and enterCell pair; calling
    // setRow and then setCol would pass through a cell in between.
    setRowCol(r, m_col);
}

void FlexGrid::setCol(int c)
{
    setRowCol(m_row, c);
}

void FlexGrid::setRowCol(int r, int c)
{
    requireCell(r, c, "Row/Col");
    if (r < m_fixedRows)  // a heading row never becomes the current cell
        return;
    if (r == m_row && c == m_col)
        return;
    // m_row and m_col are not set here: Qt's signal reaches onCurrentChanged, which updates them
    // after leaveCell.
    setCurrentCell(r - m_fixedRows, c);
}

QColor FlexGrid::cellBackColor() const
{
    return cellBackColorAt(m_row, m_col);
}

QColor FlexGrid::cellBackColorAt(int row, int col) const
{
    requireCell(row, col, "CellBackColor");
    const QTableWidgetItem* it = cell(row, col);
    // A cell without an item or without a brush counts as white, the colour styleItem gives
    // ordinary cells.
    if (!it || it->background().style() == Qt::NoBrush)
        return kWhite;
    return it->background().color();
}

void FlexGrid::setCellBackColor(const QColor& c)
{
    setCellBackColor(m_row, m_col, c);
}

void FlexGrid::setCellBackColor(int row, int col, const QColor& c)
{
    requireCell(row, col, "CellBackColor");
    // Headings keep their look: a valid heading row is passed over quietly, while a row outside
    // the grid has already thrown.
    if (row < m_fixedRows)
        return;
    if (QTableWidgetItem* it = cell(row, col, true))
        it->setBackground(c);
}

void FlexGrid::setCellForeColor(int row, int col, const QColor& c)
{
    requireCell(row, col, "CellForeColor");
    if (QTableWidgetItem* it = cell(row, col, true))
        it->setForeground(c);
}

QColor FlexGrid::cellForeColorAt(int row, int col) const
{
    requireCell(row, col, "CellForeColor");
    const QTableWidgetItem* it = cell(row, col);
    if (!it || it->foreground().style() == Qt::NoBrush)
        return palette().color(QPalette::Text);
    return it->foreground().color();
}

void FlexGrid::setCellFontBold(int row, int col, bool on)
{
    requireCell(row, col, "CellFontBold");
    if (QTableWidgetItem* it = cell(row, col, true)) {
        // Starts from the cell's own font, so its family and size survive the change of weight.
        QFont f = it->font();
        f.setBold(on);
        it->setFont(f);
    }
}

bool FlexGrid::cellFontBoldAt(int row, int col) const
{
    requireCell(row, col, "CellFontBold");
    const QTableWidgetItem* it = cell(row, col);
    return it && it->font().bold();
}

int FlexGrid::topRow() const
{
    // The row under the viewport's top edge; -1 means no row lies there, and the first ordinary
    // row is given instead.
    const int r = rowAt(0);
    return r < 0 ? m_fixedRows : r + m_fixedRows;
}

void FlexGrid::setTopRow(int r)
{
    requireRow(r, "TopRow");
    if (r < m_fixedRows)
        return;
    // The current column is passed because scrollTo also brings the index's column into view. Near
    // the end of the table a row may stop short of the top.
    scrollTo(model()->index(r - m_fixedRows, qMax(0, m_col)), QAbstractItemView::PositionAtTop);
}

// --------------------------------------------------------------- geometry

QRect FlexGrid::cellRect(int row, int col) const
{
    requireCell(row, col, "CellRect");
    // Both branches answer in the grid widget's coordinates, not the viewport's, so an editor
    // placed as a child of the grid can use the rectangle as it is.
    const QPoint vp = viewport()->geometry().topLeft();
    if (row < m_fixedRows) {
        const QRect hg = horizontalHeader()->geometry();
        return QRect(vp.x() + horizontalHeader()->sectionViewportPosition(col), hg.top(),
                     horizontalHeader()->sectionSize(col), hg.height());
    }
    return visualRect(model()->index(row - m_fixedRows, col)).translated(vp);
}

int FlexGrid::colWidth(int col) const
{
    requireCol(col, "ColWidth");
    return horizontalHeader()->sectionSize(col) * 15;
}

void FlexGrid::setColWidth(int col, int twips)
{
    requireCol(col, "ColWidth");
    // 15 twips make a pixel and the division drops the rest: 1000 becomes 66 pixels and reads back
    // as 990. A negative width means the default, and 0 hides the column from key moves when
    // m_skipHidden is on.
    horizontalHeader()->resizeSection(col, twips < 0 ? horizontalHeader()->defaultSectionSize() : twips / 15);
}

int FlexGrid::colAlignment(int col) const
{
    requireCol(col, "ColAlignment");
    return col >= 0 && col < m_colAlign.size() ? m_colAlign.at(col) : flexAlignGeneral;
}

void FlexGrid::setColAlignment(int col, int flexAlign)
{
    requireCol(col, "ColAlignment");
    while (m_colAlign.size() <= col)
        m_colAlign << flexAlignGeneral;
    // Stored for items made later; the existing heading and cells are realigned below.
    m_colAlign[col] = flexAlign;
    const Qt::Alignment a = alignmentOf(col);
    if (QTableWidgetItem* h = horizontalHeaderItem(col))
        h->setTextAlignment(a);
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, col))
            it->setTextAlignment(a);
}

int FlexGrid::rowHeightTw(int row) const
{
    requireRow(row, "RowHeight");
    if (row < m_fixedRows)
        return horizontalHeader()->height() * 15;
    return QTableWidget::rowHeight(row - m_fixedRows) * 15;
}

void FlexGrid::setRowHeightTw(int row, int twips)
{
    requireRow(row, "RowHeight");
    // The heading's height can be read through rowHeightTw but is not set here; a heading row is
    // ignored.
    if (row >= m_fixedRows)
        QTableWidget::setRowHeight(row - m_fixedRows, twips / 15);
}

void FlexGrid::setRowHeightMin(int pixels)
{
    verticalHeader()->setMinimumSectionSize(pixels);
    if (verticalHeader()->defaultSectionSize() < pixels)
        verticalHeader()->setDefaultSectionSize(pixels);
    // Rows already shorter are raised as well; taller ones keep their height.
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidget::rowHeight(r) < pixels)
            QTableWidget::setRowHeight(r, pixels);
}

// ------------------------------------------------------------------ input

int FlexGrid::keyCol(int col, int step) const
{
    // Looks from col itself onwards in the direction of step, 1 or -1, and gives -1 when no usable
    // column is left. Fixed columns are passed over unless the grid has no others.
    const int first = columnCount() > m_fixedCols ? m_fixedCols : 0;
    for (int c = col; c >= first && c < columnCount(); c += step)
        if (!m_skipHidden || horizontalHeader()->sectionSize(c) > 0)
            return c;
    return -1;
}

QModelIndex FlexGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers mods)
{
    // Qt asks here where a key should lead and goes to the index returned, so giving back the
    // current index cancels the move.
    QModelIndex idx = QTableWidget::moveCursor(action, mods);
    if (!idx.isValid())
        return idx;
    if (idx.column() < m_fixedCols && columnCount() > m_fixedCols)
        idx = model()->index(idx.row(), m_fixedCols);
    if (m_skipHidden && horizontalHeader()->sectionSize(idx.column()) == 0) {
        // Go on the way the key went; Home and End turn back at the far edge,
        // Left and Right stay where they were. Up and Down keep the column.
        const int from = currentIndex().column();
        int dir = idx.column() > from ? 1 : idx.column() < from ? -1 : 0;
        if (action == MoveHome)
            dir = 1;
        else if (action == MoveEnd)
            dir = -1;
        if (dir != 0) {
            // If column 3 is hidden and Right from 2 lands on it, dir is 1 and the search gives 4.
            // With nothing visible beyond, the cell stays in column 2.
            int c = keyCol(idx.column(), dir);
            if (c < 0 && (action == MoveHome || action == MoveEnd))
                c = keyCol(idx.column(), -dir);
            idx = model()->index(idx.row(), c < 0 ? from : c);
        }
    }
    if (idx != currentIndex()) {
        bool cancel = false;
        // A listener refuses the move by setting cancel, which is read right after the signal, so
        // it has to be connected directly. A key that leads nowhere new asks nothing.
        emit beforeMove(idx.row() + m_fixedRows, idx.column(), cancel);
        if (cancel)
            return currentIndex();
    }
    return idx;
}

void FlexGrid::keyPressEvent(QKeyEvent* e)
{
    int code = vbKeyCode(e);
    if (code != 0) {
        // A keyDown listener may set code to 0 to swallow the key; neither keyPress nor a cursor
        // move follows then.
        emit keyDown(code, vbShift(e));
        if (code == 0) {
            e->accept();
            return;
        }
    }
    int ascii = keyAscii(e);
    if (ascii != 0) {
        // Characters never edit the grid itself: the window opens its editors.
        // A control character (Ctrl+A) is no key for them: it does nothing.
        if (typesText(ascii) || ascii == vbKeyBack || ascii == vbKeyReturn || ascii == vbKeyEscape)
            emit keyPress(ascii);
        e->accept();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QTableWidget::keyPressEvent(e);
        return;
    default:
        // Other keys are left to the parent widget, so the window's own shortcuts and handlers
        // still get them.
        e->ignore();
    }
}

void FlexGrid::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    e->accept();
    if (!idx.isValid())
        return;
    int c = idx.column();
    // A click in a fixed column selects the first ordinary column of that row.
    if (c < m_fixedCols && columnCount() > m_fixedCols)
        c = m_fixedCols;
    const int r = idx.row() + m_fixedRows;
    if (r != m_row || c != m_col) {
        bool cancel = false;
        // The signal takes the grid's row number, while setCurrentCell below takes the table's.
        emit beforeMove(r, c, cancel);
        if (cancel)
            return;
        setCurrentCell(idx.row(), c);
    }
    // Comes after any leaveCell and enterCell, and also for a click on the cell already current; a
    // refused move or a press outside the cells emits none.
    emit click();
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so it
    // brings no second click().
    emit dblClick();
}

void FlexGrid::mouseMoveEvent(QMouseEvent* e)
{
    // Not passed to the base class, so dragging with the button down does not move the current
    // cell.
    e->accept();
}

void FlexGrid::focusInEvent(QFocusEvent* e)
{
    QTableWidget::focusInEvent(e);
    // Colours the current cell when focus arrives, since resetCurrent moves it without colouring.
    // Focus coming back from a closed popup is left out, and without table rows there is no cell
    // to colour.
    if (m_autoColour && rowCount() > 0 && e->reason() != Qt::PopupFocusReason)
        setCellBackColor(m_row, m_col, kCurrentCellColour);
}

}  // namespace ui
