// Keys typed into an entry grid's cell as the keyboard types them.
#pragma once

#include "platform/ui/FlexGrid.h"
#include "support/FocusKeys.h"

#include <QApplication>
#include <QTest>

// Types `keys` into the grid's cell: the first key opens the cell's editor,
// the rest go to the widget with the focus, Enter commits. True when the
// editor closed (the value was taken), false when it stayed open (refused).
inline bool TypeInCell(ui::FlexGrid* grid, QWidget* editor, int row, int col, const QString& keys)
{
    grid->setFocus();
    grid->setRowCol(row, col);
    QApplication::processEvents();
    for (QChar c : keys)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
    if (!editor->isVisible())
        return false;
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return !editor->isVisible();
}
