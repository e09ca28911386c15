// Printing a saved document: the print formats this module offers for each
// printable kind (the definitions' FormList and FrmtList rows the
// installation writes, and the window format a new company starts with),
// and the hand-over from an entry window's Print button to the document
// print dialog.
#pragma once

#include <QList>
#include <QString>

class QWidget;

// One printable kind with the window format offered for it.
struct DocPrintFormat {
    int docId;
    const char* docName;      // FormList.FormUsrName, and the default heading
    const char* frmtName;     // the report template in the program folder
    const char* frmtUsrName;  // FrmtList.FrmtUsrName
    const char* frmtDesc;     // FrmtList.FrmtDesc
    int formListId;           // FormList key of the kind
    int frmtListId;           // FrmtList key of the window format
};
// The printable kinds of this module: the dispatch and receipt notes and
// the production entries.
const QList<DocPrintFormat>& DocPrintFormats();

// Sets the hand-over slots (G.intRptDocId = docId, G.lngPrnTrnId = spId)
// and shows the document print dialog modally over parent. Does nothing
// more when the dialog is not registered.
void PrintDocument(QWidget* parent, int docId, qint32 spId);
