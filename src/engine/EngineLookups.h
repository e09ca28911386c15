// Look-ups of the engine's library: document amounts, the print format of
// a kind, the source of a document along its
// link chain, the excise balance and whether an account is used in a year.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

// The net amount of a document: its lines less their discounts plus the
// header's charges (LessOthVal adds, as the header stores it with its sign).
double GetDocAmt(const db::ConnPtr& cn, qint64 spId);
// GetDocAmt summed over the kind's documents whose delivery terms begin with
// "1" (mode 1) or with anything else (any other mode).
double GetDocAmtTotal(const db::ConnPtr& cn, int newId, int oldId, int docId, int mode);
// Index 0 the template file name, index 1 the heading of the working
// company's print format; a template (mode 1) missing from the program folder gives "".
QStringList GetPrnFrmtByType(int docId, int fmtMode, int erpDocType);
// The print formats of the working company (PrnFrmt on the settings
// connection; format kind 1 a window format, 2 a text format).
// The path of a window format's template: the file of that name in the program
// folder; empty when it is missing or the name has a folder part.
QString PrintTemplatePath(const QString& frmtName);
// Index 0 FrmtName, index 1 RptHdng of the kind's format. For a window format
// whose template is missing (or that the company has not set) the message
// "The file <name> does not exists" and an empty name.
QStringList GetPrnFrmt(int docId, int formatKind);
// The kind's window format name when its template exists, else ""; no message.
QString GetWinFrmtFile(int docId);
// G.strLocFldr: the company's folder for print files (PrintSet.LocFldr), made
// when missing; the program folder when none is set. A folder outside the
// program folder is never made: the message "(Get local folder) ..." and the
// program folder.
void GetLocFldr(int newId);
// Walks back along the link chain from the document, levels - 1 steps: the
// offer (LnkNew1Id) of the source reached last; 0 when none or levels < 2.
qint64 GetLinkSourceOffer(int levels, qint64 trnId, const QString& docType);
// The same walk following the product: the source's line number of it (SrNo).
int GetLinkSourceSrNo(int levels, qint64 prdId, qint64 trnId, const QString& docType);
// The excise balance ("EX" duty, "ET" cess) at the start of the day: the
// year's opening less the paid amounts of kind 165 plus those of kind 170.
double GetExciseBal(const QVariant& extra, const QDate& asOnDate, const QString& kind);
// True when the account has an opening balance or stands on a voucher of the year.
bool IsActUsed(qint64 actId, int newId, int oldId, const QVariant& unused1, const QVariant& unused2, const db::ConnPtr& cn);
