// The one design of the small pick-one-record dialogs (link definition,
// document, bill of materials, stock voucher): the list lvwDoc, the buttons
// cmdDoc0 "&Ok" (the default button) and cmdDoc1 "&Cancel" (Esc), and the id
// of the current choice, taken from the list's id column on a click and on
// the release of a navigation key.
#pragma once

#include "masters/LookupDialog.h"

#include <QSet>

namespace ui { class ListView; }

class SearchListDialog : public LookupDialog {
    Q_OBJECT
public:
    ui::ListView* lvwDoc = nullptr;
    QPushButton* cmdDoc0 = nullptr;
    QPushButton* cmdDoc1 = nullptr;

    // The id Ok hands back.
    qint32 currentChoice() const { return m_choice; }

protected:
    // idColumn: the list column holding the id; navKeys: the key codes whose
    // release makes the selected line the current choice.
    SearchListDialog(QWidget* parent, int idColumn, QSet<int> navKeys);

    // After the list is filled: with lines, take the first line's id; with none, show the message and disable the list and Ok.
    void finishFill(const QString& noneText, const QString& noneTitle);

    virtual void okClick() = 0;
    virtual void cancelClick() = 0;

    qint32 m_choice = 0;

private:
    void takeSelected();
    int m_idCol;
    QSet<int> m_navKeys;
};
