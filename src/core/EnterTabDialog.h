// A dialog of the application shell: keys previewed by the window with Enter
// acting as Tab (a button pressed by Enter is clicked), as in every window.
#pragma once

#include <QDialog>

class EnterTabDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnterTabDialog(QWidget* parent = nullptr, Qt::WindowFlags f = {});
};

// Twips to pixels.
constexpr int Twips(int t) { return t / 15; }
