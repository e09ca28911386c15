// In-cell editors: a text box, combo box or date picker laid over the current
// cell of a FlexGrid. The editor is an ordinary control of the window (a
// sibling of the grid, hidden while no cell is edited). prepareCellEditor
// tags it "NOENTER" (it handles Enter itself) and makes it not cause checks,
// so moving from the grid into it does not run the grid's check.
//
// The opening rule of the key that was typed on the cell:
//   Space      the cell's text (all of it selected in a text box)
//   Backspace  the cell's text less its last character; nothing opens on an
//              empty cell
//   other      that character; a numeric text box takes only "+,-./" and the
//              digits (codes 43 to 57) and opens empty for any other key
//   a control character (Enter, Escape, Ctrl+A): nothing opens
#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

namespace ui {

class DatePicker;
class FlexGrid;

void prepareCellEditor(QWidget* editor);

// Places the editor over the grid's current cell, in the editor's parent's
// coordinates. keepHeight keeps the editor's own height (combo boxes).
void placeOverCell(QWidget* editor, const FlexGrid* grid, bool keepHeight = false);

// Opens the text box over the current cell for the key typed on it; false
// when nothing opens. The editor is shown and given the focus, aligned
// right for a number and left for text.
// numericFrom: the lowest key code that starts a number (43, "+", in the
// item grids; 46, ".", in the masters' grids); the highest is 57, "9".
bool openTextEditor(QLineEdit* editor, FlexGrid* grid, int keyAscii, bool numeric, int numericFrom = 43);
// The same for a combo box (its own height; the list opens on its own when it
// is a ui::ComboBox with openOnFocus).
bool openComboEditor(QComboBox* editor, FlexGrid* grid, int keyAscii);
// The same for a date picker: it starts from the cell's date (today when the
// cell holds none); a digit typed on the cell goes on into the picker.
bool openDateEditor(DatePicker* editor, FlexGrid* grid, int keyAscii);

// Keys a numeric editor keeps: ".", "/", the digits and Backspace.
bool isNumericEditorKey(int keyAscii);
// A number editor's text as its keys make it: blanks around an optional sign,
// digits, points and "/". Pasted texts such as "nan", "inf", "1e9" or "12abc"
// are not: they would be read as another number than the one shown.
bool isNumericEditorText(const QString& text);

// The opening text for a key, by the rule above (numeric: see above).
// Returns false when nothing opens.
bool editorStartText(const QString& cellText, int keyAscii, bool numeric, QString& text, bool& selectAll,
                     int numericFrom = 43);

}  // namespace ui
