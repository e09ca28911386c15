// "Product Selection": the pending lines that a party's earlier documents
// still offer under one link definition, one line per base document and
// product with a pending quantity above zero. The operator ticks lines; Done
// calls ShowGrid on the window that asked, while the dialog is still open,
// and that window reads the ticked lines from ArrSelPrd.
//
// The asking window offers
//     Q_INVOKABLE void ShowGrid(QProgressBar* pg);
// called by name. ArrSelPrd (of frmPrdOrdSel::Current()) holds, from row 1
// on, every line ticked at least once, in the order first recorded:
//   0 PrdId, 1 pending quantity as listed, 2 rate as listed, 3 LnkNew2Id,
//   4 LnkNew1Id, 5 "1" ticked / "0" no longer ticked, 6 POSrNo, 7 DocQty,
//   8 SpDetId.
#pragma once

#include "masters/LookupDialog.h"

#include <QDate>
#include <QPointer>

class QCheckBox;
class QLabel;
class QProgressBar;
namespace ui {
class FlexGrid;
class ListView;
}

class frmPrdOrdSel : public LookupDialog {
    Q_OBJECT
public:
    // The single instance, created when needed; Done and Close discard it.
    static frmPrdOrdSel* Instance(QWidget* parent = nullptr);
    // The open instance, or nullptr.
    static frmPrdOrdSel* Current();

    // Fills the list with the pending lines of the party whose ActId the
    // caller has put into lblCustName's tag, offered under link definition
    // QVAgQDefId up to the date QVDate. QVOldId is accepted and not used.
    // QVFormName is the window whose ShowGrid Done calls.
    void PopListView(qint32 QVAgQDefId, qint16 QVNewId, qint16 QVOldId, const QDate& QVDate, QWidget* QVFormName);

    QLabel* lblCust = nullptr;
    QLabel* lblCustName = nullptr;
    ui::ListView* LvwLnkNew2 = nullptr;
    QProgressBar* pg = nullptr;
    QCheckBox* ChSelAll = nullptr;
    QPushButton* CmdDone = nullptr;
    QPushButton* CmdReset = nullptr;
    QPushButton* CmdClose = nullptr;
    ui::FlexGrid* ArrSelPrd = nullptr;   // the selection table; never shown

    // List columns.
    enum Col {
        cSrNo, cPrdCode, cPrdName, cBalQty, cRate, cPrdId, cLnkNew2Id, cLnkNew1Id, cPOSrNo, cDocQty, cDocDate, cDocNo,
        cTrnId, cSpDetId
    };

protected:
    // The title bar's close box discards the dialog as Close does.
    void reject() override { discard(); }

private:
    explicit frmPrdOrdSel(QWidget* parent);
    // Brings the selection table up to the ticks of the list.
    void syncSelection();
    int findSelRow(const QString& lnkNew2Id, const QString& lnkNew1Id) const;
    void appendSelRow(int line);
    void done_();
    void discard();

    qint32 m_agQDefId = 0;
    QPointer<QWidget> m_form;
    int m_nextSelRow = 1;
    static QPointer<frmPrdOrdSel> s_instance;
};
