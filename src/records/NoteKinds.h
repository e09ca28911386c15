// The nineteen kinds of dispatch and receipt notes, as data: what one note
// window needs to know of its kind (caption, grid layout, header boxes,
// settings read at load, opening mode, size). The window (frmNote) has one
// implementation; the few differences that a table cannot hold are small
// hooks keyed by the grid family below.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace notes {

// The item grids come in nine layouts; the line display and the column
// numbers of the ids follow the layout.
enum class GridFamily {
    Sale,       // 128, 209: "Bal Stk" and the reason for removal
    Plain,      // 157, 156, 152, 159, 158
    PrRet,      // 173: column 16 the returned receipt line
    ReSale,     // 131: column 16 the quantity decimals
    Process,    // 130: second unit and quantity decimals
    GrnNonRet,  // 125, 199: ordered quantity, rate and amount
    GrnProcess, // 172: rate, amount and the product to return
    GrnReturn,  // 126: converted quantity in the second unit
    GrnPlain,   // 127, 168, 166, 169, 167
};

// Editor kind of an item-grid column (arrColSet).
enum ColKind : int { ColText = 0, ColNumber = 1, ColList = 2, ColLocked = 3 };

// Where the line display puts each saved value; -1 where the layout has no
// such column.
struct GridColumns {
    int code = 1, name = 2;
    int balStk = -1, artNo = -1, packName = -1, qty = -1, unit = -1, rate = -1, amount = -1, remark = -1;
    int prdId = -1, unitId = -1, packId = -1, srcRate = -1, reason = -1;
    int extra16 = -1;     // 173: LnkSPDetId; 131: quantity decimals
    int convQty = -1, convUnit = -1, unit2Id = -1, conv = -1, decimals = -1, savedQty = -1, srcBal = -1;
    int poQty = -1, chlQty = -1, rcvQty = -1, rejQty = -1, accQty = -1;
    int ret = -1, retQty = -1, retRate = -1, retPrdId = -1;
};

struct NoteKind {
    const char* className;
    int docId;
    bool receipt;
    bool newPerClick;       // a new window per menu click
    QString caption;        // after clearing; empty: the window keeps its caption
    QString showCaption;    // when a saved document is shown
    QString linkedCaption;  // the same for a document made from a link
    GridFamily family;
    QString formatString;   // item grid headings
    int cols;
    QList<int> hidden;      // item grid columns of width 0
    QList<int> colKinds;    // arrColSet, from column 1
    int lastCol;            // intLastCol: the last column of the Enter cycle
    bool verdana;           // the item grid's font
    // Header boxes that only some kinds have.
    bool hasInvoice;        // txtInvNo / DtpInvDate
    QString invoiceLabel, invoiceDateLabel;
    bool hasBill;           // txtBillNo / DTPBillDate (125, 199)
    bool hasDC;             // txtDCNo / dtpDCDate
    QString dcLabel, dcDateLabel;
    bool hasType;           // CboType (rejection dispatches)
    bool hasDept;           // txtDept / cboDept (frmDCSale)
    bool hasBom;            // the bill-of-materials inputs (130, 172)
    QString orderLabel, orderDateLabel;
    // Settings read once at load.
    bool rateFromDocSet;    // DocSet.Set1 character 1 "2" hides rate and amount
    QList<int> rateCols;    // the rate and amount columns it hides
    bool readsSysSet;       // SysSet production mode (128, 209)
    bool readsStkCtrl;      // stock-control mode as a character (128, 209, 130)
    bool readsStkCtrlNum;   // the same as a number (173)
    bool readsBomMode;      // DocSet character 7 of 172
    bool readsUnitSys;      // DocSet character 8 of 126
    bool readsLinkOnly;     // link-only rule of 125 (also for 199)
    bool partiesOfYear;     // party list of the current year only (158)
    int newPartyGroup;      // ActGrpId preset for a party added from the window
    // What the saves, grids and links need to know of the kind.
    bool byAmount;          // a line is refused on a zero amount, not a zero quantity
    bool storesRates;       // lines keep their rate and the note its amount
    bool rejection;         // a rejection dispatch (RCIA number, DC number from the source)
    bool departmentParty;   // the party is a department, not an account
    bool postsUnit;         // the stock posting records the line's unit
    int heightTw;           // window height in twips (width 11910 for all)
};

// Every kind, in menu order.
const QList<NoteKind>& NoteKinds();
// The kind of a document kind number; nullptr for another number.
const NoteKind* NoteKindOf(int docId);
// The kinds that a window class serves (two for frmDCSale and frmGRNNonRet).
QList<const NoteKind*> NoteKindsOfClass(const QString& className);
// The seventeen window classes, in menu order.
QStringList NoteClassNames();

// The column numbers of a layout.
const GridColumns& ColumnsOf(GridFamily family);

// The extra-field grid's headings.
QString ExtraFormatString();

}  // namespace notes
