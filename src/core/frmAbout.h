// The About window of the main window's "A&bout" menu.
#pragma once

#include "core/EnterTabDialog.h"

class frmAbout : public EnterTabDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
};
