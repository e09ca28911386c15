// The stock movement dialog by product list: the stock frame with the
// closing-stock filter, simple or detail layout and value, products picked
// with "Advance ..." (the multiple product search) instead of the tree, and
// the physical stock layout. Ok fills a run of StkMnt (receipts and issues
// of the fixed classes) and shows it in the movement viewers or hands it to
// a movement template. No menu opens it; it is registered by class name.
#pragma once

#include "reports/RptStkFrame.h"
#include "reports/StkReportRuns.h"

#include <functional>

class QCheckBox;
class QRadioButton;

class rptStkMntTreeSel : public RptStkFrame {
    Q_OBJECT
public:
    explicit rptStkMntTreeSel(QWidget* parent = nullptr);

    void RunReport() override;
    void TreeNodeCheck(const QString& key) override;
    void CmdAdvClick();
    QString TemplateName() const;
    StkClassOptions RunOptions() const;
    qint32 lngStkMntId() const { return runId(); }

    QRadioButton* optStk[4] = {};
    QRadioButton *OptSimple = nullptr, *OptDetail = nullptr;
    QCheckBox* chRate = nullptr;
    QGroupBox* FrVal = nullptr;
    QRadioButton* OptVal[5] = {};
    QPushButton* CmdAdv = nullptr;
    QCheckBox* chkPhyStk = nullptr;

    bool blnTreeSel = false;
    QString strAdvPrdIds;

    // Tests: the product search and the viewer, while they are open.
    static void setModalHook(std::function<void(QDialog*)> hook);

private:
    QLabel* lblSource = nullptr;
    QList<QWidget*> physLocked;
};
