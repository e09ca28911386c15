// The user list of the company: new, edit and print of the users; the
// entry itself is frmUserEntry.
#pragma once

#include "platform/db/Database.h"

#include <QWidget>

class QLabel;
class QPushButton;
namespace ui { class ListView; }

class frmUserMaster : public QWidget {
    Q_OBJECT
public:
    explicit frmUserMaster(QWidget* parent = nullptr);

    // Refills the list from UserMst of the company, by name.
    void FillList();
    // The buttons: 0 New, 1 Edit, 2 Delete, 3 Print, 4 Close.
    void Command1_Click(int index);

    // The company's users file, shared with the entry dialog.
    db::ConnPtr cnSecure;
    ui::ListView* lvwTermMst;
    QPushButton* Command1[5];
    QLabel* lblTermId;   // hidden: the user handed to the entry dialog

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_placed = false;
};
