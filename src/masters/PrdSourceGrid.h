// The suppliers of a product in the product dialog: the grid fgSource, one
// line per supplier (from a date, the party by its code or name, the
// supplier's own code) and always one empty last line, with its in-cell
// editors DTPDate, txtSGrid and cmbAct. Parties are the company's accounts
// of the party group types.
#pragma once

#include "platform/db/Database.h"

#include <QObject>

class QLineEdit;
class QWidget;
namespace ui {
class ComboBox;
class DatePicker;
class FlexGrid;
}

class PrdSourceGrid : public QObject {
    Q_OBJECT
public:
    enum Col { ColSr = 0, ColDate = 1, ColCode = 2, ColName = 3, ColSupplCode = 4, ColActId = 5 };
    static constexpr const char* kDateFormat = "dd/MMM/yyyy";

    explicit PrdSourceGrid(QWidget* window);

    ui::FlexGrid* fgSource;
    ui::DatePicker* DTPDate;
    QLineEdit* txtSGrid;
    ui::ComboBox* cmbAct;

    // The party names of the company.
    void fillAccounts();
    // One empty line numbered 1; the date picker shows today.
    void reset();
    // The product's supplier lines, then the empty last line.
    void fillFor(qint64 prdId);
    // Every line but the last must name a party.
    bool check();
    // Writes one PrdSource row per line but the last inside the caller's transaction.
    void write(const db::ConnPtr& cn, qint64 prdId) const;
    void hideEditors();

private:
    void fgKeyPress(int& key);
    void commitDate();
    void txtSGridKeyPress(int& key);
    void cmbActKeyPress(int& key);
    bool ValidateSourceRow(int row);
    // The party of a code or name; 0 (after the message) when it is none.
    qint64 findParty(const char* column, const QString& text, const QString& notFound);
    void setParty(qint64 actId);
    void DelGridRow(int row);
    void backToGrid(QWidget* editor);

    QWidget* m_window;
    bool m_enterActed = false;
    int m_prevRow = 1;
};
