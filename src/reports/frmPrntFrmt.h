// "Document Print Format Definition": for each document of the definitions'
// FormList the working company chooses its window (graphics) format with the
// heading printed on the document, and at most one text format, from the
// formats of FrmtList; the choice is written to PrnFrmt. The window holds
// its own connections to the settings and definitions files and closes them
// when it unloads.
#pragma once

#include "platform/db/Database.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
namespace ui {
class ComboBox;
}

class frmPrntFrmt : public QWidget {
    Q_OBJECT
public:
    explicit frmPrntFrmt(QWidget* parent = nullptr);
    ~frmPrntFrmt() override;

    // Shows the formats and the company's choice of the chosen document.
    void lstPrntClick();
    // Shows the chosen window format's file, description and heading.
    void cboPrntClick();
    // Writes the choice; false when nothing was written.
    bool cmdsaveClick();

    // The document kind shown (0 before one is chosen).
    int docId() const { return m_docId; }

    QListWidget* lstPrnt = nullptr;
    ui::ComboBox* cboPrnt = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtNewName = nullptr;
    ui::ComboBox* cboText = nullptr;
    QPlainTextEdit* txtPrnt = nullptr;
    QPushButton* cmdsave = nullptr;
    QPushButton* cmdclose = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void fillDocuments();
    void reportError(const db::DbError& e);

    db::ConnPtr m_cnSet;     // the company's settings file
    db::ConnPtr m_cnDatSet;  // the definitions file
    int m_docId = 0;
    bool m_filling = false;
};
