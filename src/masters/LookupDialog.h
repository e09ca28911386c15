// The frame of the modal look-up dialogs: keys previewed with Enter as Tab,
// no minimise or maximise button, placed and sized in twips, Esc pressing
// the dialog's cancel button. Closing by the title bar's close box only
// closes: the hand-over slot keeps its value.
#pragma once

#include "core/EnterTabDialog.h"

class QPushButton;
namespace ui { class ListView; }

class LookupDialog : public EnterTabDialog {
    Q_OBJECT
public:
    explicit LookupDialog(QWidget* parent = nullptr);

protected:
    // Left, top, width and height in twips.
    void placeTwips(int left, int top, int width, int height);
    // The button that Esc presses.
    void setCancelButton(QPushButton* b) { m_cancel = b; }
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPushButton* m_cancel = nullptr;
};

#include <functional>

// Calls f with the virtual key code of every key released in the control
// (the list's KeyUp: the selection has already moved).
void OnKeyUp(QWidget* control, std::function<void(int)> f);

// Widens the shown columns whose heading does not fit its width.
void FitHeadings(ui::ListView* lvw);

// Header clicks sort a list view ascending by the clicked column (by its sort
// key column where one is set), as the look-up lists do.
void SortAscendingOnHeaderClick(ui::ListView* lvw);
