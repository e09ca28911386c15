/*
 * Builds the application's menu as one flat table and answers look-ups on it. buildTable appends
 * rows through small helpers, and a row refers to its menu by the parent's name, so the tree lies
 * in the names and the order in the sequence of the calls. InvMenuTable builds the table on first
 * use and keeps it; FindMenuItem indexes that same table by name. Entry captions come from the
 * document kinds table, which in turn uses MenuCaptionText from here to derive plain names.
 * IsRightsControlled judges an item by its name alone, so names carry meaning beyond identity.
 */
#include "core/InvMenus.h"

#include "core/DocKinds.h"

#include <QHash>

namespace {

using O = MenuOpen;
using S = MenuSet;

// Each parent is appended before its children, and siblings stand in the order of the calls; keep
// both when adding items. The helpers capture t by reference and fill the first nine fields by
// position, so a change in the order of MenuItemDef's fields has to be followed in every append
// below.
QList<MenuItemDef> buildTable()
{
    QList<MenuItemDef> t;
    // An empty parent name is what marks a row as a top-level menu.
    auto top = [&](const char* name, const char* caption) {
        t.append({QString::fromLatin1(name), QString(), QString::fromLatin1(caption), QString(), QString(), O::None,
                  S::Nothing, 0, QString()});
    };
    // A submenu differs from a top menu only in having a parent; it names no window and sets
    // nothing.
    auto sub = [&](const char* parent, const char* name, const char* caption) {
        t.append({QString::fromLatin1(name), QString::fromLatin1(parent), QString::fromLatin1(caption), QString(), QString(),
                  O::None, S::Nothing, 0, QString()});
    };
    // The caption "-" is what sets a separator apart from a submenu row. It still gets a name of
    // its own, since the index in FindMenuItem covers separators too.
    auto sep = [&](const char* parent, const char* name) {
        t.append({QString::fromLatin1(name), QString::fromLatin1(parent), QStringLiteral("-"), QString(), QString(),
                  O::None, S::Nothing, 0, QString()});
    };
    // Shell items name no window: S::Shell marks them, and the item is told apart by its name.
    // This is the one helper that fills the shortcut key.
    auto shell = [&](const char* parent, const char* name, const char* caption, const char* key = "") {
        t.append({QString::fromLatin1(name), QString::fromLatin1(parent), QString::fromLatin1(caption),
                  QString::fromLatin1(key), QString(), O::None, S::Shell, 0, QString()});
    };
    // The general form for an item that names a window. set and value belong together: value is
    // what is handed over and set tells in which way, so with the default S::Nothing the value
    // stays 0. An empty windowCaption means that the row supplies no caption for the window.
    auto item = [&](const char* parent, const char* name, const char* caption, const char* window, O open,
                    S set = S::Nothing, int value = 0, const char* windowCaption = "") {
        t.append({QString::fromLatin1(name), QString::fromLatin1(parent), QString::fromLatin1(caption), QString(),
                  QString::fromLatin1(window), open, set, value, QString::fromLatin1(windowCaption)});
    };
    // An entry item whose window makes one kind of document, captioned with
    // the kind's caption (core/DocKinds); where the item hands the window a
    // value (`set`), the value is that kind.
    auto entry = [&](const char* parent, const char* name, int kind, const char* window, O open, S set = S::Nothing,
                     const char* windowCaption = "") {
        // The kind goes into value only when set asks for a hand-over. "mnuGDNSal2" has
        // S::LocDocIdBefore and gets value 128, while "mnuGDNRet2" has S::Nothing and gets value
        // 0.
        t.append({QString::fromLatin1(name), QString::fromLatin1(parent), DocKindCaption(kind), QString(),
                  QString::fromLatin1(window), open, set, set == S::Nothing ? 0 : kind, QString::fromLatin1(windowCaption)});
        // Filled for every entry item, including those whose value is 0, so the kind can be read
        // from docKind without looking at set. It must directly follow the append, because
        // t.last() is the row just added.
        t.last().docKind = kind;
    };
    // A register item: kind and caption set on a shared single-instance report window.
    auto reg = [&](const char* parent, const char* name, const char* caption, const char* window, int kind,
                   const char* windowCaption, S set = S::RptDocIdCaption) {
        // The kind is stored in value and not in docKind, so a register is not mistaken for an
        // item that makes documents. Note that set comes last here but before the value in item.
        item(parent, name, caption, window, O::Single, set, kind, windowCaption);
    };

    // ---- Main
    top("mnuMain0", "&Main  ");
    // The shortcut keys are given as text, apart from the "&" access key inside the caption. Only
    // three items of the table have one: log in, log out and exit.
    shell("mnuMain0", "mnuLogIn", "Log &In", "Ctrl+I");
    shell("mnuMain0", "mnuLogOut", "Log &Out", "Ctrl+O");
    item("mnuMain0", "mnuChPWD1", "&Change Password", "frmChangePwd", O::Single);
    item("mnuMain0", "mnuUsrMst1", "&User Master", "frmUserMaster", O::Single);
    item("mnuMain0", "mnuUsrRights1", "User &Rights", "UserMngInv", O::Single);
    sep("mnuMain0", "l20ll");
    shell("mnuMain0", "mnuSelComp", "&Select Company");
    sep("mnuMain0", "l1l");
    item("mnuMain0", "mnuPrdMst1", "&Product Master", "FrmProductMaster", O::Single);
    item("mnuMain0", "mnuActMst1", "&Account Master", "frmActMst", O::Single);
    shell("mnuMain0", "mnuExit", "E&xit", "Ctrl+Q");

    // ---- Entries
    top("mnuEnt0", "&Entries");
    sub("mnuEnt0", "mnuDC1", "&Goods Dispatch Notes");
    // "frmDCSale" serves two kinds: 128 here and 209 under "mnuIsuDept1". The window name does not
    // tell them apart, so both rows hand the kind over with S::LocDocIdBefore. Windows named by a
    // single entry item, such as "frmGDNReturn", mostly get no value.
    entry("mnuDC1", "mnuGDNSal2", 128, "frmDCSale", O::New, S::LocDocIdBefore);
    entry("mnuDC1", "mnuGDNRet2", 158, "frmGDNReturn", O::Single);
    entry("mnuDC1", "mnuGDNProc2", 130, "frmDCProcess", O::New, S::LocDocIdBefore);
    entry("mnuDC1", "mnuGDNPrRet2", 173, "frmGDNPrRet", O::Single);
    entry("mnuDC1", "mnuGDNChr2", 157, "frmGDNCharge", O::Single);
    entry("mnuDC1", "mnuGDNRej2", 156, "frmGDNRej", O::Single);
    entry("mnuDC1", "mnuGDNLRej2", 152, "frmGDNLineRej", O::Single);
    entry("mnuDC1", "mnuGDNLoan2", 159, "frmGDNOnLoan", O::Single);
    entry("mnuDC1", "mnuGDNResal2", 131, "frmDCReSale", O::Single);
    sep("mnuEnt0", "l28l");
    sub("mnuEnt0", "mnuGRN1", "Goods Receipt Notes");
    // "frmGRNNonRet" is shared by kinds 125 and 199. Both rows therefore carry the kind as well as
    // a window caption, and a new item for this window needs the two as well.
    entry("mnuGRN1", "mnuGRN1NonRet2", 125, "frmGRNNonRet", O::New, S::CaptionAssignId,
          "GRN - Non Returnable");
    entry("mnuGRN1", "mnuGRNProc2", 172, "FrmGRNProcess", O::Single);
    entry("mnuGRN1", "mnuGRNRet2", 126, "frmGRNReturn", O::Single);
    entry("mnuGRN1", "mnuGRNRej2", 199, "frmGRNNonRet", O::New, S::CaptionAssignId,
          "GRN - Rejection");
    entry("mnuGRN1", "mnuGRNSalRet2", 168, "frmGRNSalRet", O::Single);
    entry("mnuGRN1", "mnuGRNOnLoan2", 167, "frmGRNOnLoan", O::Single);
    entry("mnuGRN1", "mnuGRNVendRet2", 166, "frmGRNVendor", O::Single);
    entry("mnuGRN1", "mnuGRNNonMst2", 169, "frmGRNNonMst", O::Single);
    entry("mnuGRN1", "mnuGRNResale2", 127, "frmGRNReSale", O::Single);
    sep("mnuEnt0", "l24l");
    // Four production items share two windows: 179 and 180 use "frmIsuRecPdn", 181 and 182 use
    // "frmIsuPdnBOM". The kind passed with S::PdnDocIdBefore is what separates issue from receipt
    // in each pair.
    entry("mnuEnt0", "mnuIsuProd1", 179, "frmIsuRecPdn", O::Single, S::PdnDocIdBefore);
    entry("mnuEnt0", "mnuIsuDept1", 209, "frmDCSale", O::New, S::LocDocIdBefore);
    entry("mnuEnt0", "mnuRecProd1", 180, "frmIsuRecPdn", O::Single, S::PdnDocIdBefore);
    entry("mnuEnt0", "mnuIsuProdBOM1", 181, "frmIsuPdnBOM", O::New, S::PdnDocIdBefore);
    entry("mnuEnt0", "mnuRFPBOM1", 182, "frmIsuPdnBOM", O::New, S::PdnDocIdBefore);
    sep("mnuEnt0", "l8l");
    entry("mnuEnt0", "mnuExStk1", 83, "FrmExcsStk", O::Single);
    entry("mnuEnt0", "mnuShrtStk1", 82, "FrmShortStk", O::Single);
    sep("mnuEnt0", "l5l");
    // The two opening stock items make the one kind 85 (store and party): neither names it.
    item("mnuEnt0", "mnuOpStkStore1", "&Opening Stock - Store", "FrmOpStkWIP", O::Single, S::OpStkStore, 1);
    // Both opening stock items name "FrmOpStkWIP", so here the value tells them apart, 1 for store
    // and 2 for party. They go through item and not entry, which leaves docKind unfilled.
    item("mnuEnt0", "mnuOpStkPrty1", "O&pening Stock Party", "FrmOpStkWIP", O::New, S::DecideAfter, 2);

    // ---- Reports
    top("mnuRpt0", "&Reports");
    item("mnuRpt0", "mnuPendRpt2", "&Pending Reports", "RptPendLink", O::Single);
    item("mnuRpt0", "mnuPendDoc1", "Pending &Document", "RptPendLinkDoc", O::Single);
    sep("mnuRpt0", "l4l");
    item("mnuRpt0", "mnuExRpts2", "&Executed/Adjusted Reports", "RptNonPendLink", O::Single);
    item("mnuRpt0", "mnuExecDoc1", "E&xecuted/Adjusted Document", "RptNonPendLinkDoc", O::Single);
    sep("mnuRpt0", "l3l");

    // Registers of dispatch notes: Date / Party / [Party-Product] / Product / Summary.
    sub("mnuRpt0", "mnuGDNRpts1", "Goods &Dispatch Notes Reports");
    // The registers below share these five report windows, and the kind in each row separates
    // them: "mnu1DtWs3" and "mnu2DtWise3" both name "RptWIPDatewise", the first with 128 and the
    // second with 158. To add registers for another kind, repeat a block with new item names, the
    // new kind and its own window captions.
    const char* D = "RptWIPDatewise";
    const char* P = "RptWIPPrtyWse";
    const char* PP = "RptWIPPrtyPrdWse";
    const char* R = "RptWIPPrdWse";
    const char* SM = "RptWIPSummary";
    sub("mnuGDNRpts1", "mnuGDNRpt2", "GDN - &Sales");
    reg("mnuGDNRpt2", "mnu1DtWs3", "&Date Wise", D, 128, "GDN Sales Report - Date Wise");
    reg("mnuGDNRpt2", "mnu1Prty3", "&Party Wise", P, 128, "GDN Sales Report - Party Wise");
    // Sales is the only kind with a register by party and product together; the other dispatch
    // kinds have four registers each.
    reg("mnuGDNRpt2", "mnuPrtPrd3", "Par&ty Wise Product Wise", PP, 128, "GDN - Party wise product wise register.");
    reg("mnuGDNRpt2", "mnu1PrdWise3", "P&roduct Wise", R, 128, "GDN Sales Report - Product Wise");
    reg("mnuGDNRpt2", "mnu1Sum3", "&Summary", SM, 128, "GDN Sales Report - Summary");
    sub("mnuGDNRpts1", "mnuGDNRetRpt2", "GDN - &Returnable");
    reg("mnuGDNRetRpt2", "mnu2DtWise3", "&Date Wise", D, 158, "GDN Returnable Report - Date Wise");
    reg("mnuGDNRetRpt2", "mnu2PrtyWise3", "&Party Wise", P, 158, "GDN Returnable Report - Party Wise");
    reg("mnuGDNRetRpt2", "mnu2PrdWise3", "P&roduct Wise", R, 158, "GDN Returnable Report - Product Wise");
    reg("mnuGDNRetRpt2", "mnu2Sum3", "&Suammary", SM, 158, "GDN Returnable Report - Summary");
    sub("mnuGDNRpts1", "mnuGDNProcRpt2", "GDN - &For Process");
    reg("mnuGDNProcRpt2", "mnu3DtWise3", "&Date Wise", D, 130, "GDN For process Report - Date Wise");
    reg("mnuGDNProcRpt2", "mnuPrtyWise3", "&Party Wise", P, 130, "GDN For Process Report - Party Wise");
    reg("mnuGDNProcRpt2", "mnu3PrdWise3", "P&roduct Wise", R, 130, "GDN For Process Report - Product Wise");
    reg("mnuGDNProcRpt2", "mnu3Sum3", "&Summary", SM, 130, "GDN For Process Report - Summary");
    sub("mnuGDNRpts1", "mnuGDNProcRet2", "GDN - Process &Return");
    reg("mnuGDNProcRet2", "mnu41Dt3", "&Date Wise", D, 173, "GDN Process Return - Date Wise");
    reg("mnuGDNProcRet2", "mnu41Prt3", "&Party Wise", P, 173, "GDN Process Return - Party Wise");
    reg("mnuGDNProcRet2", "mnu41Prd3", "P&roduct Wise", R, 173, "GDN Process Return - Product Wise");
    reg("mnuGDNProcRet2", "mnu41Sum3", "&Summary", SM, 173, "GDN Process Return - Summary");
    sub("mnuGDNRpts1", "mnuGDNChrRpt2", "GDN - &Chargable");
    reg("mnuGDNChrRpt2", "mnu4DtWise3", "&Date Wise", D, 157, "GDN Chargable Report - Date Wise");
    reg("mnuGDNChrRpt2", "mnu4PrtyWise3", "&Party Wise", P, 157, "GDN Chargable Report - Party Wise");
    reg("mnuGDNChrRpt2", "mnu4PrdWise3", "P&roduct Wise", R, 157, "GDN Chargable Report - Product Wise");
    reg("mnuGDNChrRpt2", "mnu4Sum3", "&Summary", SM, 157, "GDN Chargable Report - Summary");
    sub("mnuGDNRpts1", "mnuGDNRejRpt2", "GDN - &Rejection");
    reg("mnuGDNRejRpt2", "mnu5DtWise3", "&Date Wise", D, 156, "GDN Rejection Report - Date Wise");
    reg("mnuGDNRejRpt2", "mnu5PrtyWise3", "&Party Wise", P, 156, "GDN Rejection Report - Party Wise");
    reg("mnuGDNRejRpt2", "mnu5PrdWise3", "P&roduct Wise", R, 156, "GDN Rejection Report - Product Wise");
    reg("mnuGDNRejRpt2", "mnu5Sum3", "&Summary", SM, 156, "GDN Rejection Report - Summary");
    sub("mnuGDNRpts1", "mnuGDNLRRpt2", "GDN - &Line rejection");
    reg("mnuGDNLRRpt2", "mnu6DtWise3", "&Date Wise", D, 152, "GDN Line Rejection Report - Date Wise");
    reg("mnuGDNLRRpt2", "mnu6PrtyWise3", "&Party Wise", P, 152, "GDN Line Rejection Report - Party Wise");
    reg("mnuGDNLRRpt2", "mnu6PrdWise3", "P&roduct Wise", R, 152, "GDN Line Rejection Report - Product Wise");
    reg("mnuGDNLRRpt2", "mnu6Sum3", "&Summary", SM, 152, "GDN Line Rejection Report - Summary");
    sub("mnuGDNRpts1", "mnuOnLnRpt2", "GDN - &On loan");
    reg("mnuOnLnRpt2", "mnu7DtWise3", "&Date Wise", D, 159, "GDN On Loan Report - Date Wise");
    reg("mnuOnLnRpt2", "mnu7PrtyWise3", "&Party Wise", P, 159, "GDN On Loan Report - Party Wise");
    reg("mnuOnLnRpt2", "mnu7PrdWise3", "P&roduct Wise", R, 159, "GDN On Loan Report - Product Wise");
    reg("mnuOnLnRpt2", "mnu7Sum3", "&Summary", SM, 159, "GDN Summary Report - Summary");
    sub("mnuGDNRpts1", "mnuGDNResaleRpt2", "GDN - R&esale");
    reg("mnuGDNResaleRpt2", "mnu8DtWise3", "&Date Wise", D, 131, "GDN Resale Report - Date Wise");
    reg("mnuGDNResaleRpt2", "mnu8PrtyWise3", "&Party Wise", P, 131, "GDN Resales Report - Party Wise");
    reg("mnuGDNResaleRpt2", "mnu8PrdWise3", "P&roduct Wise", R, 131, "GDN Resales Report - Product Wise");
    reg("mnuGDNResaleRpt2", "mnu8Sum3", "&Summaryt Wise", SM, 131, "GDN Resales Report - Summary");
    sep("mnuRpt0", "l2l");

    // Registers of receipt notes.
    sub("mnuRpt0", "mnuGRNRpts1", "Goods &Received Notes Reports");
    // Receipt notes use the same report windows as dispatch notes, with receipt kinds such as 125
    // in the value. A change to one of those windows therefore reaches both groups of registers.
    sub("mnuGRNRpts1", "mnuGRNNonRet2", "GRN - &Non Returnable");
    reg("mnuGRNNonRet2", "mnuGRN1DtWise3", "&Date Wise", D, 125, "GRN - Non Retunable report - Date wise.");
    reg("mnuGRNNonRet2", "mnuGRN1PrtyWise3", "&Party Wise", P, 125, "GRN - Non Returnable - Party wise.");
    reg("mnuGRNNonRet2", "mnuGRN1PrdWise3", "P&roduct Wise", R, 125, "GRN - Product wise - Non returnable.");
    reg("mnuGRNNonRet2", "mnuGRN1Sum3", "&Summary", SM, 125, "GRN - Non returnable - Summary");
    sub("mnuGRNRpts1", "mnuGRNPrc2", "GRN - For Process");
    reg("mnuGRNPrc2", "mnuGRNPrcDt3", "Date Wise", D, 172, "GRN - For process report - Date wise.");
    reg("mnuGRNPrc2", "mnuGRNPrcPrty3", "Party Wise", P, 172, "GRN - For Process - Party wise.");
    reg("mnuGRNPrc2", "mnuGRNPrcPrd3", "Product Wise", R, 172, "GRN - For process - Procuct wise.");
    reg("mnuGRNPrc2", "mnuGRNPrcSum3", "Summary", SM, 172, "GRN - For process - Summary");
    sub("mnuGRNRpts1", "mnuGRN1Ret2", "GRN - &Process Return");
    reg("mnuGRN1Ret2", "mnuGRN2DtWise3", "&Date Wise", D, 126, "GRN - Process Return report - Date wise.");
    reg("mnuGRN1Ret2", "mnuGRN2PrtWise3", "&Party Wise", P, 126, "GRN - Process Return - Party wise.");
    reg("mnuGRN1Ret2", "mnuGRN2PrdWise3", "P&roduct Wise", R, 126, "GRN - Product wise - Process Return.");
    reg("mnuGRN1Ret2", "mnuGRN2Sum3", "&Summary", SM, 126, "GRN - Process Return - Summary");
    sub("mnuGRNRpts1", "mnuGRN3SalRet2", "GRN - Sales Return");
    reg("mnuGRN3SalRet2", "mnuRGN3DtWise3", "&Date Wise", D, 168, "GRN - Sales Return report - Date wise.");
    reg("mnuGRN3SalRet2", "mnuRGN3PrtWise3", "&Party Wise", P, 168, "GRN - Sales Return - Party wise.");
    reg("mnuGRN3SalRet2", "mnuPrdWise3", "P&roduct Wise", R, 168, "GRN - Sales Return - Non returnable.");
    reg("mnuGRN3SalRet2", "mnuGRN3Sum3", "&Summary", SM, 168, "GRN - Sales Return - Summary");
    sub("mnuGRNRpts1", "mnuGRN4OL2", "GRN - On &Loan");
    reg("mnuGRN4OL2", "mnuGRN4DtWise3", "&Date Wise", D, 167, "GRN - On Loan report - Date wise.");
    reg("mnuGRN4OL2", "mnuGRN4PrtyWise3", "&Party Wise", P, 167, "GRN - On Loan - Party wise.");
    reg("mnuGRN4OL2", "mnuGRN4PrdWise3", "P&roduct Wise", R, 167, "GRN - On Loan - Non returnable.");
    reg("mnuGRN4OL2", "mnuGRN4Sum3", "&Summary", SM, 167, "GRN - On Loan - Summary");
    sub("mnuGRNRpts1", "mnuGRN5VR2", "GRN - &Vendor Return");
    reg("mnuGRN5VR2", "mnuGRN5DtWise3", "&Date Wise", D, 166, "GRN - Vendor Return report - Date wise.");
    reg("mnuGRN5VR2", "mnuGRN5PrtWise3", "&Party Wise", P, 166, "GRN - Vendor Return - Party wise.");
    reg("mnuGRN5VR2", "mnuGRN5PrdWise3", "P&roduct Wise", R, 166, "GRN - Vendor Return - Non returnable.");
    reg("mnuGRN5VR2", "mnuGRN5Sum3", "&Summary", SM, 166, "GRN - Vendor Return - Summary");
    sub("mnuGRNRpts1", "mnuGRN6NM2", "GRN - N&on Master");
    reg("mnuGRN6NM2", "mnuGRN6DtWise3", "&Date Wise", D, 169, "GRN - Non Master report - Date wise.");
    reg("mnuGRN6NM2", "mnuGRN6PrtWise3", "&Party Wise", P, 169, "GRN - Non Master - Party wise.");
    reg("mnuGRN6NM2", "mnuGRN6PrdWise3", "P&roduct Wise", R, 169, "GRN - Product wise - Non Master.");
    reg("mnuGRN6NM2", "mnuGRN6Sum3", "&Summary", SM, 169, "GRN - Non Master - Summary");
    sub("mnuGRNRpts1", "mnuGRN7Res2", "GRN - R&esale");
    reg("mnuGRN7Res2", "mnuGRN7DtWise3", "&Date Wise", D, 127, "GRN - Resale report - Date wise.");
    reg("mnuGRN7Res2", "mnuGRN7PrtWise3", "&Party Wise", P, 127, "GRN - Resale - Party wise.");
    reg("mnuGRN7Res2", "mnuGRN7PrdWise3", "P&roduct Wise", R, 127, "GRN - Product wise - Resale.");
    reg("mnuGRN7Res2", "nmuGRN7Sum3", "&Summary", SM, 127, "GRN - Resale - Summary");
    sep("mnuRpt0", "l16l");

    sub("mnuRpt0", "mnuRptIsuDept1", "&Issue To Department");
    // Kind 209 has the date-wise register alone, though its documents are made in the same window
    // as those of kind 128.
    reg("mnuRptIsuDept1", "mnuIsuDeptDt2", "Date Wise", D, 209, "Issue to department - Date Wise");

    sub("mnuRpt0", "mnuGRNRej1", "&GRN Rejection Reports");
    sub("mnuGRNRej1", "mnuGRNNonRetRej2", "GRN &Non Returnable");
    // These rejection reports all carry kind 125, the non-returnable receipt, and not 199, the
    // kind of the rejection note. Since the kind is the same in every row, the window is what
    // differs: each report names its own "RptRej..." window.
    reg("mnuGRNNonRetRej2", "mnuGRNRetGen3", "&General Report", "RptRejDatewise", 125,
        "GRN non returnable rejection General");
    reg("mnuGRNNonRetRej2", "mnuGRNRetPrty3", "&Party Wise Report", "RptRejPrtyWse", 125,
        "GRN non returnable rejection Party wise");
    reg("mnuGRNNonRetRej2", "mnhAGKOpyAkqWpt9", "P&arty Wise Product Wise Report", "RptRejPrtyPrdWse", 125,
        "GRN non returnable rejection Party wise product wise");
    reg("mnuGRNNonRetRej2", "mnuGRNRetPrd3", "P&roduct Wise Report", "RptRejPrdWse", 125,
        "GRN non returnable rejection product wise");
    // This report and the summary after it replace reg's default with S::RptDocIdCaptionOnly; the
    // four reports before them keep S::RptDocIdCaption.
    reg("mnuGRNNonRetRej2", "mnoNOLBhoMtaGll0", "Pr&oduct Wise Party Wise Report", "RptRejPrdPrtyWse", 125,
        "GRN non returnable rejection product wise Party wise", S::RptDocIdCaptionOnly);
    reg("mnuGRNNonRetRej2", "mnuGRNRetSum3", "&Summary Report", "RptRejSummary", 125,
        "GRN non returnable rejection Summary", S::RptDocIdCaptionOnly);

    sub("mnuRpt0", "mnuStkRpts1", "S&tock Reports");
    item("mnuStkRpts1", "mnuStkMnt2", "Stock &Movement", "rptStkMntTree", O::Single);
    item("mnuStkRpts1", "mnuStkMntDt2", "Stock Movement &Date Wise", "rptStkMntDtPrd", O::Single);
    item("mnuStkRpts1", "mnuBankStk2", "&Bank Stock Statement", "rptBnkStkSt", O::Single);
    item("mnuStkRpts1", "mnuStkLegr2", "Stock &Ledger", "RptStockLedger", O::Single);
    // "RptStkLdgTreeSel" is named by two items, the stock ledger tree with value 0 and the outward
    // material reconciliation with value 1. The 0 here is a real choice handed over with
    // S::DecideBefore, not the absence of a value.
    item("mnuStkRpts1", "mnuStkLedTree2", "&Stock Ledger Tree", "RptStkLdgTreeSel", O::Single, S::DecideBefore, 0);
    item("mnuStkRpts1", "mnuStkPos2", "S&tock Position Report", "RptStkPosTree", O::Single);
    item("mnuStkRpts1", "mnuMR1", "Material &Reconciliation - Proc In", "rptMR", O::Single);
    item("mnuStkRpts1", "mnuMROut2", "Material Reconciliation - Proc &Out", "RptStkLdgTreeSel", O::Single,
         S::DecideBefore, 1);
    // t.last() is the "mnuMROut2" row appended just above. An item inserted between the two
    // statements would receive this mark in its place.
    t.last().needs = QStringLiteral("LvwStkMntNew");   // the dialog opens the reconciliation viewers
    item("mnuStkRpts1", "mnuPrtyStkLeg2", "&Party Stock Ledger", "RptStkLdgParty", O::Single);
    item("mnuStkRpts1", "mnuConsRptN3", "&Consumption Report ", "RptCons", O::Single);
    // The two BOM reports share one window and hand over the kinds of the matching entry items,
    // 181 for issue and 182 for receipt. They call item directly, as there is no window caption to
    // set.
    item("mnuStkRpts1", "mnuIsuPrdnBOM2", "Issue to Production - &BOM", "RptIsuRecProdBom", O::Single,
         S::RptDocIdBefore, 181);
    item("mnuStkRpts1", "mnuRctPrdnBOM2", "Receipt From Production - B&OM", "RptIsuRecProdBom", O::Single,
         S::RptDocIdBefore, 182);
    sub("mnuStkRpts1", "mnuIP2", "&Issue To Production");
    // The production registers reuse the date-wise, product-wise and summary windows of the notes
    // with kinds 179 and 180; there is no party-wise register for them.
    reg("mnuIP2", "mnuIPGEN3", "Issue To Production - &General", D, 179, "Issue to production - General");
    reg("mnuIP2", "mnuIPDt3", "Issue To Production - &Product Wise", R, 179, "Issue to Production - Product wise");
    reg("mnuIP2", "mnuIPSum3", "Issue To Production - &Summary", SM, 179, "Issue to production - Summary");
    sub("mnuStkRpts1", "mnuRP2", "&Receive From Production");
    reg("mnuRP2", "mnuRPGen3", "Receive From Production - &General", D, 180, "Receive from production - General");
    reg("mnuRP2", "mnuRPPrd3", "Receive From Production - &Product Wise", R, 180,
        "Receive from production - Product wise");
    reg("mnuRP2", "mnuRPSum3", "Receive From Production - &Summary", SM, 180, "Receive from production - Summary");
    item("mnuRpt0", "mnuMatReq1", "&Material Requirement Report", "RptMtrlRqmt", O::Single);
    sep("mnuRpt0", "l7l");
    item("mnuRpt0", "mnuPrdnRpt1", "&Production Report", "RptPrdn", O::Single);
    item("mnuRpt0", "mnuPrdRptVrn1", "&Production Report With Variance", "RptPrdVar", O::Single);
    sep("mnuRpt0", "l6l");
    sub("mnuRpt0", "mnuMISStk1", "M.I.S. &Stock");
    item("mnuMISStk1", "mnuNonMov2", "&Non Moving Items", "RptNonMovItm", O::Single);
    item("mnuMISStk1", "mnuFstMov2", "&Fast Moving Items", "RptFstMovItm", O::Single);
    item("mnuMISStk1", "mnuSlowMov2", "&Slow Moving Items", "RptSlwMovItm", O::Single);
    item("mnuMISStk1", "mnuStkVal2", "Stock &Valuation Report", "RptStkVal", O::Single);

    // ---- Window, Utilities, About
    top("mnuWind", "&Window");
    // "mnuWind" above is a top menu for which the table holds no items, so code that walks the
    // table must cope with a menu without children.
    top("mnuUtil0", "&Utilities");
    item("mnuUtil0", "mnuWTSet1", "Setting for &WT Averate Rate", "frmWTDocSet", O::Single);
    item("mnuUtil0", "mnuDocPrnFrmtDef1", "&Document Print Format Definition", "frmPrntFrmt", O::Single);
    item("mnuUtil0", "mnuRecalWTR1", "Recalculate Weighted Average Rate", "frmRecalWTR", O::Single);
    item("mnuUtil0", "mnuUpRatPO1", "Update &Rates in GRN from PO", "FrmUpdateRateGRN", O::Single);
    item("mnuUtil0", "mnuUpRtIS1", "&Update Rates In Issue Documents", "FrmRateUpdatWIP", O::Single);
    item("mnuUtil0", "mnuReproc1", "Reprocess &Auto Entries", "frmReproc", O::Single);
    item("mnuUtil0", "mnuMerge1", "&Merge Data", "frmMergeWIP", O::Single);
    top("mnuAbout", "A&bout");
    shell("mnuAbout", "mnuAbt", "&About");
    return t;
}

}  // namespace

// The table is built on the first call and stays unchanged for the rest of the run, so references
// and pointers to its rows remain valid and callers may keep them.
const QList<MenuItemDef>& InvMenuTable()
{
    static const QList<MenuItemDef> table = buildTable();
    return table;
}

// The match is exact, case included, and an unknown name gives nullptr, which the caller has to
// check. The pointer leads into the shared table and must not be deleted.
const MenuItemDef* FindMenuItem(const QString& name)
{
    // Maps a name to its position, not to a copy of the row. Names have to be unique across the
    // whole table, separators included: for a repeated name insert keeps the later position and
    // the earlier row could no longer be found.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& t = InvMenuTable();
        for (int i = 0; i < t.size(); ++i)
            h.insert(t.at(i).name, i);
        return h;
    }();
    const auto it = index.constFind(name);
    return it == index.constEnd() ? nullptr : &InvMenuTable().at(*it);
}

// Drops each "&" that marks an access key and keeps one that stands as a word between two spaces.
// "GRN - &Process Return" becomes "GRN - Process Return", whereas "A & B" stays as it is. Spaces
// are not trimmed: "&Main  " keeps its two at the end.
QString MenuCaptionText(const QString& caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == QLatin1Char('&')) {
            // The bounds are tested first, so caption.at is not called outside the string. An "&"
            // at either end therefore counts as a mark and is dropped, as are both characters of
            // "&&".
            const bool between = i > 0 && i + 1 < caption.size() && caption.at(i - 1) == QLatin1Char(' ') &&
                                 caption.at(i + 1) == QLatin1Char(' ');
            if (!between)
                continue;
        }
        out += c;
    }
    return out;
}

// The last character of the name decides: 1 to 5, or X in either case. "mnuPrdMst1" is controlled,
// while "mnuMain0", "mnuExit" and the separator "l1l" are not. Renaming an item can thus change
// whether rights apply to it, and a new item needs a fitting last character. The name is not
// looked up in the table, so one that does not exist there is judged the same way.
bool IsRightsControlled(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QChar c = name.back();
    return c == QLatin1Char('X') || c == QLatin1Char('x') || (c >= QLatin1Char('1') && c <= QLatin1Char('5'));
}

QString InvSectionCode() { return QStringLiteral("Quorvel VORLEN-ERP (Inventory) 2.3.3"); }
