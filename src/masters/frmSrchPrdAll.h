// "Search Product" (full): finds one product of the current company by a name
// or code pattern, by its attributes, by its extra-field values or by a
// supplier, and hands its id back in G.lngSelPrdId (0 after Cancel).
//
// With multiple choice (frmSrchMultiPrd) the result rows carry check boxes and
// Ok also hands back the ticked ids, in list order, in G.strSelPrdIds.
#pragma once

#include "masters/LookupDialog.h"
#include "platform/db/Database.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
namespace ui {
class ComboBox;
class FlexGrid;
class ListView;
}

class frmSrchPrdAll : public LookupDialog {
    Q_OBJECT
public:
    explicit frmSrchPrdAll(QWidget* parent = nullptr) : frmSrchPrdAll(parent, false) {}

    QRadioButton* optPrdSel0 = nullptr;
    QRadioButton* optPrdSel1 = nullptr;
    QLineEdit* txtPrdName = nullptr;
    QLineEdit* TxtPrdCode = nullptr;
    ui::ListView* lvwPrd = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QGroupBox* fr1 = nullptr;
    ui::ComboBox* cmbPrd[5] = {};   // cmbPrd1 .. cmbPrd5
    QLabel* lbl[5] = {};            // lbl1 .. lbl5
    QPushButton* cmdShow1 = nullptr;
    QGroupBox* fr2 = nullptr;
    ui::FlexGrid* Fg = nullptr;
    QLineEdit* txtGrid = nullptr;
    QPushButton* cmdShow2 = nullptr;
    QGroupBox* fr3 = nullptr;
    QLineEdit* txtPrdSrc = nullptr;
    ui::ComboBox* cmbPrdSrc = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* ChSelAll = nullptr;   // multiple choice only

    // The current product id (what Ok hands back).
    qint32 currentPrdId() const { return m_curId; }

protected:
    frmSrchPrdAll(QWidget* parent, bool multi);
    void showEvent(QShowEvent* e) override;

private:
    void FillSrchCombos();
    void SetupGrid();
    void EnableAttrShow();
    void ShowGridEditor(int key, bool numeric);
    bool ExtraGridCanLeave() const { return true; }
    void ShowPrdBySource();

    void patternSearch(QLineEdit* box, const QString& column, bool& cancel);
    void attrValidate(int i, bool& cancel);
    void sourceValidate(bool byCode, bool& cancel);
    void showAttributes();
    void showExtraFields();
    // Replaces the list with the rows of a statement (PrdCode, PrdName and the
    // id in its third column).
    void fillList(const QString& sql, const QVariantList& params);
    void gridKeyPress(int& key);
    void editorKeyPress(int& key);
    void closeEditor();
    void pickSelected();
    void okClick();

    bool m_multi = false;
    db::ConnPtr m_cn;
    qint32 m_curId = 0;
    QString m_lastSql;
};
