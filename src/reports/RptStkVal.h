// The stock valuation dialog and the fast, slow and non-moving item dialogs:
// one implementation driven by a table of variants (class name, caption,
// one as-on date or a period, rate options, heading, sort, whether
// "Selected" needs a group). Ok fills a run of TempTbl1 and hands it to
// RptStkVal.rpt; each opening makes at most one run, Close deletes it.
#pragma once

#include "reports/RptDlgFrame.h"
#include "reports/StkReportRuns.h"

class QGroupBox;
class QProgressBar;
class QRadioButton;

namespace ui {
class ComboBox;
class DatePicker;
}

class RptStkVal : public RptDlgFrame {
    Q_OBJECT
public:
    struct Variant {
        const char* className;
        const char* caption;
        MovVariant kind;
        const char* heading;       // the start of formula 6
        const char* sort;          // SortFields(0); empty: none
        bool groupRequired;        // "Selected" without a group is refused
    };
    static const QList<Variant>& Variants();

    explicit RptStkVal(const Variant& v, QWidget* parent = nullptr);

    void RunReport() override;
    StkValOptions RunOptions() const;
    const Variant& variant() const { return m_v; }

    // The valuation's as-on date; the other dialogs use the frame's pickers
    // dtpFrDt and dtpToDt.
    ui::DatePicker* dtpDate = nullptr;
    QGroupBox* FrPrd = nullptr;
    QRadioButton* OptPrd[2] = {};
    ui::ComboBox* cmbPrdGrp = nullptr;
    QGroupBox* FrVal = nullptr;
    QRadioButton* OptVal[5] = {};
    QProgressBar* PrgBar = nullptr;

private:
    bool groupValidate();
    QDate toDate() const;
    Variant m_v;
};

// Registers the four dialogs by class name.
void RegisterStkValWindows();
