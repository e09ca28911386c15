// "Select Link": picks the link definition under which a note is loaded from
// the pending lines of earlier documents. PopLinks lists the definitions whose
// target is the caller's kind; Ok hands the chosen AgQDefId back in
// G.lngSrchId, Cancel 0.
#pragma once

#include "masters/SearchListDialog.h"

class frmSearchLink : public SearchListDialog {
    Q_OBJECT
public:
    explicit frmSearchLink(QWidget* parent = nullptr);

    // Lists the definitions of the current company whose target is kind
    // QVDocId kept in the table coded QVDocType (the note windows pass 1).
    void PopLinks(int QVDocType, int QVDocId);

    // The name shown for a base kind ("" for a kind the table does not hold).
    static QString BaseDocName(int docId1);

protected:
    void okClick() override;
    void cancelClick() override;
};
