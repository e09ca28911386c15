// The date picker: a date box with a custom format ("dd/MM/yyyy"), a drop-down
// calendar and, when allowed, an empty (unchecked) state.
//
// Tab and Enter leave the box at once (they do not walk its day, month and
// year parts). With setAllowEmpty(true), Delete empties the box and typing a
// digit into an empty box starts a date again; date() is then invalid.
#pragma once

#include <QDateEdit>

namespace ui {

class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    // The display and typing format, Qt's notation ("dd/MM/yyyy", "MMM-yyyy").
    void setCustomFormat(const QString& format) { setDisplayFormat(format); }
    QString customFormat() const { return displayFormat(); }

    // The empty state.
    void setAllowEmpty(bool on);
    bool allowEmpty() const { return m_allowEmpty; }
    bool isEmpty() const;
    void setEmpty();
    // The date, or an invalid QDate when the box is empty.
    QDate value() const;
    // Sets the date; an invalid date empties a box that allows it.
    void setValue(const QDate& d);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_allowEmpty = false;
};

}  // namespace ui
