// "Search Product": finds one product of the current company by a name or
// code pattern and hands its id back in G.lngSelPrdId (0 after Cancel).
#pragma once

#include "masters/LookupDialog.h"
#include "platform/db/Database.h"

class QLabel;
class QLineEdit;
class QRadioButton;
namespace ui { class ListView; }

class frmSrchPrd : public LookupDialog {
    Q_OBJECT
public:
    explicit frmSrchPrd(QWidget* parent = nullptr);

    QRadioButton* optPrdSel0 = nullptr;   // "Product &Name"
    QRadioButton* optPrdSel1 = nullptr;   // "Product &Code"
    QLineEdit* txtPrdName = nullptr;
    QLineEdit* TxtPrdCode = nullptr;
    ui::ListView* lvwPrd = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* Label1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void search(QLineEdit* box, const QString& column, bool& cancel);
    void choose();

    db::ConnPtr m_cn;   // the dialog's own connection to the masters file
    QString m_lastSql;
};

// The help text of the product searches.
QString PrdSearchHelpText();
