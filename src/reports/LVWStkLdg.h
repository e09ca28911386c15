// The stock ledger viewer "Ledger": a ledger run listed product by product
// under main group and group headings, each product's rows followed by its
// receipt and issue totals, then the group and main group totals; no grand
// total. Shown modally by a ledger dialog right after its run, with the run
// id and the period handed over as values.
#pragma once

#include "reports/GroupedList.h"

#include <QDate>

struct StkLdgViewArgs {
    qint32 runId = 0;
    QDate from, to;
};

class LVWStkLdg : public GroupedListViewer {
    Q_OBJECT
public:
    explicit LVWStkLdg(const StkLdgViewArgs& args, QWidget* parent = nullptr);
    void FillList();

private:
    StkLdgViewArgs m_args;
};
