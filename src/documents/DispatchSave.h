// Checking, saving, editing and deleting a dispatch note (the nine dispatch
// kinds).
//
//   ValidateDoc  the header, the lines (quantity, unit, the balance of a line
//                taken from a link) and the extra fields, before any write
//   SaveDoc      the whole note in one transaction: header, lines, the store
//                posting of the quantity sent out, extra fields, register row,
//                offers, executions of a note made from links; the number is
//                checked again across the kind's shared series
//   EditClick    the edit password and the link guard; the note keeps its ids
//   DeleteClick  the password, the link guard, the question, then every row
//                the save wrote, in one transaction
#pragma once

namespace notes {

class frmNote;

class DispatchSave {
public:
    // Connects the window's Edit, Save, Save & Print and Delete buttons.
    static void attach(frmNote* w);

    static bool ValidateDoc(frmNote& w);
    // True when the note was saved (the window is then cleared).
    static bool SaveDoc(frmNote& w);
    static void EditClick(frmNote& w);
    static bool DeleteClick(frmNote& w);
};

}  // namespace notes
