/*
 * Lays an edit widget over the grid's current cell and starts it from the key that opened it. A
 * text or combo editor first asks editorStartText what to show, and a false answer leaves the
 * widget untouched. Otherwise the widget is placed, shown and focused before it gets its value.
 * The date editor reads the cell itself.
 */
#include "platform/ui/CellEditor.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

namespace ui {

void prepareCellEditor(QWidget* editor)
{
    setTag(editor, QString::fromLatin1(kNoEnter));
    setCausesValidation(editor, false);
    editor->hide();
}

void placeOverCell(QWidget* editor, const FlexGrid* grid, bool keepHeight)
{
    QRect r = grid->cellRect();
    QPoint topLeft = grid->mapTo(grid->window(), r.topLeft());
    // Cell and editor may have different parents, so the point goes through the window they share;
    // mapTo only accepts an ancestor.
    if (editor->parentWidget())
        topLeft = editor->parentWidget()->mapFrom(grid->window(), topLeft);
    const int h = keepHeight ? editor->sizeHint().height() : r.height();
    editor->setGeometry(topLeft.x(), topLeft.y(), r.width(), h);
    editor->raise();
}

// With "125" in the cell, Backspace starts with "12", Space with "125" all selected, and 7 with
// "7" in place of the old text.
bool editorStartText(const QString& cellText, int key, bool numeric, QString& text, bool& selectAll, int numericFrom)
{
    selectAll = false;
    if (key == vbKeyBack) {
        if (cellText.isEmpty())
            return false;
        text = cellText.left(cellText.size() - 1);
        return true;
    }
    // Enter, Escape or a control character (Ctrl+A) opens nothing: no cell
    // holds one.
    if (key > 0 && !typesText(key))
        return false;
    if (key == vbKeySpace) {
        text = cellText;
        selectAll = true;
        return true;
    }
    // 57 is '9'. A key outside the numeric range still opens the editor, but empty.
    if (!numeric || (key >= numericFrom && key <= 57))
        text = key > 0 ? QString(QChar(key)) : QString();
    else
        text.clear();
    return true;
}

bool openTextEditor(QLineEdit* editor, FlexGrid* grid, int key, bool numeric, int numericFrom)
{
    QString text;
    bool selectAll = false;
    if (!editorStartText(grid->text(), key, numeric, text, selectAll, numericFrom))
        return false;
    placeOverCell(editor, grid);
    editor->setAlignment(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    editor->setVisible(true);
    editor->setEnabled(true);
    editor->setFocus(Qt::OtherFocusReason);
    editor->setText(text);
    if (selectAll)
        editor->selectAll();
    else
        editor->setCursorPosition(int(text.size()));
    return true;
}

bool openComboEditor(QComboBox* editor, FlexGrid* grid, int key)
{
    QString text;
    bool selectAll = false;
    if (!editorStartText(grid->text(), key, false, text, selectAll))
        return false;
    placeOverCell(editor, grid, true);
    editor->setVisible(true);
    editor->setEnabled(true);
    editor->setFocus(Qt::OtherFocusReason);
    if (editor->isEditable()) {
        editor->setEditText(text);
        editor->lineEdit()->setCursorPosition(int(text.size()));
    } else {
        // MatchFixedString compares whole texts without regard to case; no match gives -1, which
        // leaves nothing selected.
        editor->setCurrentIndex(editor->findText(text, Qt::MatchFixedString));
    }
    return true;
}

bool openDateEditor(DatePicker* editor, FlexGrid* grid, int key)
{
    const QString cellText = grid->text();
    if (key == vbKeyBack && cellText.isEmpty())
        return false;
    // An empty or unreadable cell starts from today.
    QDate d = QDate::fromString(cellText.trimmed(), editor->displayFormat());
    if (!d.isValid())
        d = QDate::currentDate();
    placeOverCell(editor, grid);
    editor->setVisible(true);
    editor->setEnabled(true);
    editor->setDate(d);
    editor->setFocus(Qt::OtherFocusReason);
    // The opening digit is replayed once date and focus are set, so that it edits the date.
    if (key >= '0' && key <= '9')
        sendKey(editor, Qt::Key(key), Qt::NoModifier, QString(QChar(key)));
    return true;
}

bool isNumericEditorKey(int key)
{
    return key == vbKeyBack || key == '.' || key == '/' || (key >= '0' && key <= '9');
}

bool isNumericEditorText(const QString& text)
{
    // Checks characters, not value: "-1.5", "1/2" and an empty text pass, "1,000" does not.
    static const QRegularExpression plain(QStringLiteral("^\\s*[+-]?[0-9./]*\\s*$"));
    return plain.match(text).hasMatch();
}

}  // namespace ui
