// The date searches of the product rate and tax windows: the dates on which a
// product has rows, earliest first; Ok puts the chosen date into the asking
// window's date picker DTPDate.
#pragma once

#include "core/EnterTabDialog.h"

#include <QDate>
#include <QPointer>

class QPushButton;
namespace ui { class ListView; }

class DateSearchDialog : public EnterTabDialog {
    Q_OBJECT
public:
    struct Kind {
        const char* className;
        const char* caption;
        const char* heading;
        const char* table;
        const char* dateColumn;
        const char* emptyMessage;
    };

    // Fills the list with the product's dates; with none, says so and leaves
    // only Cancel working.
    void PopListView(qint64 lngPrdId);
    QDate chosenDate() const { return m_chosen; }

    ui::ListView* lvwDoc;
    QPushButton* cmdOk;       // cmdDoc(0)
    QPushButton* cmdCancel;   // cmdDoc(1)

protected:
    DateSearchDialog(const Kind& kind, QWidget* owner);

private:
    void takeSelected();
    const Kind& m_kind;
    QPointer<QWidget> m_owner;
    QDate m_chosen;
};

class frmSearchRate : public DateSearchDialog {
    Q_OBJECT
public:
    explicit frmSearchRate(QWidget* owner);
};

class frmSearchTax : public DateSearchDialog {
    Q_OBJECT
public:
    explicit frmSearchTax(QWidget* owner);
};
