// The stock movement viewers: the run of a movement dialog listed by main
// group and group with group, main group and grand totals. LVWStkMnt shows
// the detail layout, LVWStkMntSmpl the simple one (the same class, told its
// layout). Shown modally by the dialog right after its run.
#pragma once

#include "reports/GroupedList.h"

#include <QDate>

// What a viewer reads of its calling dialog.
struct StkMntViewArgs {
    qint32 runId = 0;
    QDate from, to;
    bool withValue = false;   // chRate
    bool salesQty = false;    // ChkSalQty (detail, movement dialog only)
    bool exSh = false;        // chkExSh (detail, movement dialog only)
};

class LVWStkMnt : public GroupedListViewer {
    Q_OBJECT
public:
    LVWStkMnt(bool simple, const StkMntViewArgs& args, QWidget* parent = nullptr);
    void FillList();

private:
    bool m_simple;
    StkMntViewArgs m_args;
};
