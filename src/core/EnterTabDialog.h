// A dialog whose Enter key moves to the next control, as in every window of
// the program; on a button Enter presses it.
#pragma once

#include <QDialog>

class EnterTabDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// Twips to pixels.
constexpr int Twips(int t) { return t / 15; }
