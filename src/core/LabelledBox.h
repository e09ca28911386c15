// A row of a form: a caption label and its text box, which selects its whole
// text on focus (the label "lbl<name>" is the box's buddy, so its access key
// reaches the box).
#pragma once

class QGridLayout;
class QLineEdit;
class QWidget;

QLineEdit* AddLabelledBox(QGridLayout* grid, QWidget* form, const char* name, const char* caption);
