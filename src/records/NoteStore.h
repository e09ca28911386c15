// Dispatch and receipt notes as data: a window builds a NoteDraft from its
// controls; the store checks it, writes it, rewrites it or erases a saved
// note without a widget.
//
//   SaveNote   checks the draft's values (numbers finite and within what the
//              columns hold, no negative figures, no text with a control
//              character, the document number whole and in range; the
//              quantities are kept as given, the windows having rounded what
//              was typed to the product's decimals), reads the masters it
//              names, then in one transaction on the year file, under the
//              write lock, checks again what another workstation can change
//              (the note still there and at the version shown, the company's
//              production mode and stock control as the window checked under
//              them, the number across its series, the products, the pending
//              balance of every offer taken, the stock under the refusing
//              stock control and the inputs of the automatic issue), writes the
//              note, its postings, links, automatic production documents and
//              the daily weighted-average rows it moves, and commits. A
//              refusal rolls everything back and comes back as data: the
//              store shows no message.
//   EraseNote  the note with every row its save wrote, its automatic
//              documents and its weighted-average share, in one transaction;
//              refused when the note is gone or no longer at the version
//              shown, or when a later document, in any year file, took from
//              it under a definition that forbids it, or when that can not be
//              read.
#pragma once

#include "records/AutoProduction.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace notes {

// The second account that a note's save writes, with its group: the fixed
// sales account (a note of a bill of materials keeps its output product there).
constexpr qint64 kSecondAccount = 2;
constexpr qint64 kSecondAccountGroup = 6;

// One line of a note. `det` holds the SPDet columns the window gives (SrNo,
// PrdId, Qty, UnitId, Rate, the receipt's Qty1 to Qty3, the kind's own
// columns); `post` the posting line's own columns. The store writes the
// posting's quantity itself (dispatch: Qty; receipt: the accepted Qty3).
struct NoteLine {
    docs::Row det;
    docs::Row post;
    QString name;  // the product as the grid shows it (messages)
};

struct NoteDraft {
    int kind = 0;
    qint64 spId = 0;       // the saved note being edited; 0 for a new one
    qint64 version = 0;    // its version when it was shown
    qint64 sf1Id = 0;      // its store posting as shown (the automatic production)
    QString prefix;
    QString number;        // the document number as typed or pasted
    QDate date;
    qint64 partyId = 0;    // the party; the department of an issue to a department
    docs::Row header;      // the header's values from the window's boxes
    QList<NoteLine> lines;
    QList<docs::FieldValue> fields;
    bool linked = false;   // made from pending lines
    qint64 agQDefId = 0;
    QList<docs::links::LinkLine> offered;  // what the note offers to later documents
    QList<docs::links::LinkLine> taken;    // what a linked note takes (lnkNew1Id set)
    double netAmt = 0;
    // The names of the boxes and grid columns by the column they fill
    // ("DocRmk" -> "Narration"), for the messages that point at one.
    QHash<QString, QString> labels;
    // The settings the window checked the note under; the store reads the
    // company's own inside its transaction and refuses the save when they
    // differ. The production mode of a sale (ProductionMode()), and the stock
    // control that applies: "1" refuses an issue above the stock, "2" asks
    // (the window asked before the save), anything else none.
    QString productionMode;
    QString stockControl;
    // Under "2": the balance the operator accepted per product, as the
    // postings hold it.
    QHash<qint64, double> acceptedStock;
    std::optional<AutoPlan> autoPlan;  // a sale's automatic production documents
};

struct StoreRefusal {
    QString text;
    QString title;
    int icon = 0;        // ui::vbInformation, vbExclamation, ...
    int line = -1;       // the draft line it concerns (0-based), -1 none
    // Settings: the company's production mode or stock control is no longer
    // the one the window checked under (the window reads its settings again).
    enum class What { Value, Number, Deleted, Stale, Master, Stock, AskStock, Balance, Guard, Failed, Settings } what = What::Value;
    QString column;      // the header or line column of a refused value ("DocRmk"), else empty
};

struct StoreResult {
    bool ok = false;
    std::optional<StoreRefusal> refusal;
    qint64 spId = 0, sf1Id = 0, mdlDefMId = 0, lnkTrn1Id = 0;
    double docNo = 0;
    qint64 version = 0;
    // A commit sent whose answer never came (ok false): the ids above are
    // the note's should it have been kept; `notKnown` tells later whether
    // it was (null when nothing can), `notKnownText` says so meanwhile.
    std::shared_ptr<const db::CommitCheck> notKnown;
    QString notKnownText;
};

// Figures above this are refused: no quantity, rate or amount of a note
// comes near it, and a double still holds its cents exactly.
inline constexpr double kMaxFigure = 1e12;
// The largest document number.
inline constexpr double kMaxDocNo = 999999999;

// The number as typed: a whole number from 1 to kMaxDocNo, else no value.
std::optional<double> DocNumberOf(const QString& text);

// Database errors (db::DbError) reach the caller after the rollback.
StoreResult SaveNote(NoteDraft draft);
// version: the note's version when it was shown.
StoreResult EraseNote(int kind, qint64 spId, qint64 version);

// The messages of a note changed or deleted on another workstation since it
// was shown (Edit and Delete).
QString ChangedElsewhereText();
QString DeletedElsewhereText();

// Whether a later document, in any year file of the company, took from the
// document's offers. A year file that can not be read raises db::DbError: a
// guard never lets a change through on a failed read.
bool TakenByLater(qint64 spId);
// The link definitions whose base is the kind forbid it: codes "2"/"4"
// forbid an edit, "1"/"4" a delete.
bool LinkForbids(int kind, bool erase);

// The version of a saved note (0: none stored yet, or no such note).
qint64 NoteVersion(qint64 spId);
// The version of a saved note as it stands (0: none stored yet); no value
// when the note is gone. A failed read raises db::DbError.
std::optional<qint64> CurrentVersion(qint64 spId);

}  // namespace notes
