// Checking, saving, editing and deleting a dispatch note (the nine dispatch
// kinds).
//
//   ValidateDoc  the header, the lines and the extra fields (and the stock of
//                a sales dispatch's lines), before any write
//   ChkLinkBalQty  sales and process dispatches: stock and linked balances;
//                the process return: its stock under the refusing or asking
//                control
//   SaveDoc      the whole note in one transaction: header, lines, the store
//                posting of the quantity sent out, extra fields, register row,
//                offers, executions of a note made from links; the number is
//                checked again across the kind's shared series
//   EditClick    the edit password and the link guard; the note keeps its ids
//   DeleteClick  the password, the link guard, the question, then every row
//                the save wrote, in one transaction
#pragma once

#include <QString>

namespace notes {

class frmNote;
struct NoteDraft;

class DispatchSave {
public:
    // Connects the window's Edit, Save, Save & Print and Delete buttons.
    static void attach(frmNote* w);

    static bool ValidateDoc(frmNote& w);
    // The sales and process dispatches: each line against the stock and, in a
    // note made from links, against its source's pending balance; the
    // process return: each product's lines against its stock.
    static bool ChkLinkBalQty(frmNote& w);
    // Both checks as Save runs them, each product's stock read once.
    static bool CheckDoc(frmNote& w);
    // True when the note was saved (the window is then cleared).
    static bool SaveDoc(frmNote& w);
    // The note on screen as data for the store; false when the save may not
    // go on (the operator has been told why).
    static bool Draft(frmNote& w, NoteDraft& d);
    static void EditClick(frmNote& w);
    // A grid cell's number, as Val reads it. The grid's cells are plain
    // decimals ("12", "0.001", "100.00"): those are read digit by digit, the
    // rest by Val. Up to 15 digits and 22 decimals, the digits as a whole
    // number and the power of ten are exact, so their quotient is the nearest
    // double to the text, as Val's conversion gives it.
    static double CellNumber(const QString& text);
    static bool DeleteClick(frmNote& w);
};

}  // namespace notes
