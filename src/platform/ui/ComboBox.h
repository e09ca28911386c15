// The combo box of the windows: a typed-into box with a drop-down list whose
// entries may carry an id (item data), and whose list drops down as soon as
// the box gets the focus (openOnFocus, on by default). Adding entries selects
// none of them: a new box shows no entry until one is chosen. The windows'
// Click of a combo box is currentIndexChanged (the operator's choice and a
// selection by code alike).
//
// While the list is open, typing goes on into the box and the list follows
// the text (the first entry that begins with it is highlighted); Enter picks
// the highlighted entry, closes the list and then reaches the box as an Enter
// (so Enter-as-Tab and the box's own Enter handler see it). A typed-into box
// left empty picks nothing on Enter unless the user moved to an entry in the
// list (its arrow keys, the pointer): the entry the list happens to stand on
// is nobody's choice. In a list that shows no entry chosen the first Down
// reaches the first entry.
//
// The list never lies over a push button of the box's window (Ok, Cancel):
// it drops down only as far as the room above the buttons below the box, or
// up when there is more room there, so a click meant for a button never
// picks an entry. A press outside the open list (and outside the box) closes
// the list and goes on to what lies there: one click on Ok closes the list
// and presses Ok, on every platform.
#pragma once

#include <QComboBox>

class QMouseEvent;

namespace ui {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr, bool editable = true);

    void addItem(const QString& text, qint64 id);
    using QComboBox::addItem;
    // The id of an entry (0 when it carries none); -1 as index: the current entry.
    qint64 itemId(int index = -1) const;
    int findId(qint64 id) const;

    int listIndex() const { return currentIndex(); }
    // -1 leaves no entry selected and empties the text.
    void setListIndex(int index);
    void setText(const QString& text);
    QString text() const { return currentText(); }

    bool openOnFocus() const { return m_openOnFocus; }
    void setOpenOnFocus(bool on) { m_openOnFocus = on; }

    // Drops the list down after the current event (the synthetic F4).
    void dropDownLater();

    void showPopup() override;
    void hidePopup() override;
    // Whether the list is down (however it was closed: Escape, a click elsewhere).
    bool isPopupOpen() const;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void followText();
    void keepButtonsFree();
    bool pressOutsideList(QMouseEvent* e);

    bool m_openOnFocus = true;
    bool m_listMoved = false;   // the user moved in the list since it dropped down
};

}  // namespace ui
