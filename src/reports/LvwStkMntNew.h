// The material reconciliation of goods sent for process, for one job worker
// and a period: what it held at the start, what was sent to it, what the
// goods it returned consumed by their bills of materials, and what it must
// still hold. Opened by the stock-ledger selection window in its
// reconciliation mode (RptStkLdgTreeSel, intDecide 1), which they read
// through frmParent.
//
//   LvwStkMntNew     one row per ticked product with its four figures;
//                    a double-click or a key on a row opens the detail of it.
//   LvwStkMntNewDet  one product at a time (Previous and Next step through
//                    the chosen products): its figures and the party's
//                    receipt lines whose bill of materials in force on the
//                    line's date uses it, with the quantity consumed.
//
// Both compute on the fly and write nothing; both print their list through
// PrintLvw (text or window mode). A receipt whose bill has an output quantity
// of 0 is left out of the detail and named in one message.
#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ui {
class ListView;
}

// The four figures of one product for a party over a period (kStockUnknown
// where the inventory engine could not read one; the balance is then
// unknown too).
struct JobWorkFigures {
    double opening = 0, dispatched = 0, consumed = 0, balance = 0;
};
// `refused` (may be null) receives a line for each receipt left out of the
// consumption because its bill has an output quantity of 0.
JobWorkFigures ReadJobWorkFigures(qint64 prdId, qint64 partyId, const QDate& from, const QDate& to,
                                  QStringList* refused = nullptr);
// A figure as the lists show it: two decimals; empty when unknown.
QString JobWorkFigure(double v);

// Splits a list of product ids handed over as text: both "12,15," and
// ",12,15" give 12 and 15 (blanks are trimmed; empty pieces and pieces that
// are not ids are skipped).
QList<qint64> SplitPrdIds(const QString& text);

class LvwStkMntNew : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* frmParent READ frmParent WRITE setFrmParent)
public:
    explicit LvwStkMntNew(QWidget* parent = nullptr);

    QObject* frmParent() const { return m_parent; }
    void setFrmParent(QObject* p) { m_parent = p; }

    // Heading and rows from the opener's products, party and dates.
    void FillList();
    // A new detail window of the selected row (nothing when none is selected).
    QWidget* OpenDetail();
    void cmdOkClick();

    ui::ListView* lvwLedger = nullptr;
    QLabel* lblHdng = nullptr;
    QRadioButton *optText = nullptr, *optWinMode = nullptr;
    QPushButton *cmdOk = nullptr, *cmdClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPointer<QObject> m_parent;
    bool m_loaded = false;
};

class LvwStkMntNewDet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString strTPrdIds READ strTPrdIds WRITE setStrTPrdIds)
    Q_PROPERTY(QVariantList PrdIds READ prdIdList WRITE setPrdIdList)
    Q_PROPERTY(qint64 lngAct1Id MEMBER lngAct1Id)
    Q_PROPERTY(QDate dtFr MEMBER dtFr)
    Q_PROPERTY(QDate dtTo MEMBER dtTo)
    Q_PROPERTY(int intDecide MEMBER intDecide)
    Q_PROPERTY(QObject* frmParent MEMBER frmParent)
public:
    explicit LvwStkMntNewDet(QWidget* parent = nullptr);

    // The products as text ("12,15," or ",12,15") or, better, as a list of ids.
    QString strTPrdIds() const { return m_ids; }
    void setStrTPrdIds(const QString& ids);
    QVariantList prdIdList() const;
    void setPrdIdList(const QVariantList& ids);
    const QList<qint64>& products() const { return m_products; }
    int position() const { return m_pos; }

    // Party name, heading, the first product (window opening).
    void Load();
    void ShowPrdDet();
    void cmdPreClick();
    void cmdNextClick();
    void cmdOkClick();

    qint64 lngAct1Id = 0;
    QDate dtFr, dtTo;
    int intDecide = 0;
    QObject* frmParent = nullptr;

    ui::ListView* lvwRecounsil = nullptr;
    QLabel *lblHdng = nullptr, *labPrd = nullptr, *labOpen = nullptr, *labDisp = nullptr, *labConsume = nullptr,
           *labBal = nullptr, *Label1 = nullptr;
    QProgressBar* Pg = nullptr;
    QRadioButton *optText = nullptr, *optWinMode = nullptr;
    QPushButton *cmdPre = nullptr, *cmdNext = nullptr, *cmdOk = nullptr, *cmdClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString m_ids;
    QList<qint64> m_products;
    int m_pos = 0;
    QString m_party;
    bool m_loaded = false;
};

// Shows a report window as a child of the main window (on its own when
// there is none), deleted when it closes.
void ShowReportChild(QWidget* w);

// Registers rptMR and the two lists by class name.
void RegisterMatRecoWindows();
