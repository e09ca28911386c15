// The output choice of an account list: Ok and the output options carry no
// action; Close closes the window.
#pragma once

#include <QWidget>

class QPushButton;
class QRadioButton;

class frmActMstRp : public QWidget {
    Q_OBJECT
public:
    explicit frmActMstRp(QWidget* parent = nullptr);

    QPushButton* cmdOk;
    QPushButton* cmdClose;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
};
