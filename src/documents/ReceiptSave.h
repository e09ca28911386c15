// Checking, saving, editing and deleting a receipt note.
//
//   ValidateDoc    the header, the lines, the extra fields and the supplier's
//                  challan number, before anything is written
//   SaveDoc        the whole receipt in one transaction through the document
//                  writer: header, lines with all four quantities, the store
//                  posting of the accepted quantity, offers, executions of a
//                  linked receipt, extra fields, register row; then the daily
//                  weighted-average rate of every product it moved
//   SaveRatesOnly  a linked receipt opened for edit changes its rates only:
//                  the line and its posting line, in one transaction
//   EditClick      the edit password; a linked non-returnable receipt goes
//                  into the rates-only edit
//   DeleteClick    the edit password, the link guard, the question, then every
//                  row the save wrote, in one transaction
#pragma once

namespace notes {

class frmNote;
struct NoteDraft;

class ReceiptSave {
public:
    // Connects the window's Edit, Save, Save & Print and Delete buttons.
    static void attach(frmNote* w);

    static bool ValidateDoc(frmNote& w);
    // True when the receipt was saved (the window is then cleared).
    static bool SaveDoc(frmNote& w);
    // The receipt on screen as data for the store.
    static void Draft(frmNote& w, NoteDraft& d);
    static bool SaveRatesOnly(frmNote& w);
    static void EditClick(frmNote& w);
    static bool DeleteClick(frmNote& w);
};

}  // namespace notes
