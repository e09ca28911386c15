// The look-ups of one saved record, each filled when it is first shown:
//   frmSearchDoc "Search for Document": the documents of kind G.intRptDocId
//     in the current company and year; Ok hands the SPId back in G.lngSrchId.
//   frmSearchBOM "Search for BOM Entry": the company's bills of materials;
//     Ok hands the BOM1Id back in G.lngSrchId.
//   frmSearchStk "Search for Stock": the shortage (82) or excess (83)
//     vouchers of the year; Ok writes the SF1Id into the property lngSF1Id
//     of the open window FrmShortStk or FrmExcsStk.
// Cancel hands back 0 (frmSearchStk writes nothing).
#pragma once

#include "masters/SearchListDialog.h"
#include "platform/db/Database.h"

class frmSearchDoc : public SearchListDialog {
    Q_OBJECT
public:
    explicit frmSearchDoc(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    void okClick() override;
    void cancelClick() override;

private:
    void fill();
    bool m_filled = false;
};

class frmSearchBOM : public SearchListDialog {
    Q_OBJECT
public:
    explicit frmSearchBOM(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    void okClick() override;
    void cancelClick() override;

private:
    void fill();
    bool m_filled = false;
};

class frmSearchStk : public SearchListDialog {
    Q_OBJECT
public:
    explicit frmSearchStk(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    void okClick() override;
    void cancelClick() override {}

private:
    void fill();
    bool m_filled = false;
    db::ConnPtr m_cn;   // the dialog's own connection to the year file
};
