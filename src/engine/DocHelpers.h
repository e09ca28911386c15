// Small look-ups about document kinds: the strict-header flag of a kind, the
// number series that dispatch kinds share, the name, module and type code of
// a kind.
#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>
#include <QVariant>

// True when the company's DocValid row of the source table DocType ("1") and
// the kind has a flag that begins with "1". Reads cnMst; throws db::DbError.
bool IsDocValid(int NewId, const QString& DocType, int DocId);

// "DocId = 128 or DocId = 131" for every kind of the company's shared series
// when GDNDocId belongs to it, else "". Conn reaches the settings database.
QString GetGDNSrFilter(int GDNDocId, const db::ConnPtr& Conn);
// The same condition over the series' other kinds; "" when there is none.
QString GetOtherGDNSrFilter(int GDNDocId, const db::ConnPtr& Conn);

// DocIdDef look-ups on cnDatSet; "" (or 0) when nothing matches.
QString GetDocName(int DocId, const QString& ERPDocType);
QString GetDocMdlName(int DocId, const QString& ERPDocType);
int GetDocIdByName(const QString& DocName, int MdlId);

// The four-letter type code of a kind from the engine's own fixed table; ""
// for a kind without one (152, 199 and 219 among them).
QString GetDocTypeCode(int DocId);

// Always "1"; the arguments are not read.
QString GetOneFlag(const QVariant& A = {}, const QVariant& B = {}, const QVariant& C = {});

namespace DocTypeCodes {
struct Entry {
    const char* code;
    QList<int> kinds;
};
// The fixed table of GetDocTypeCode, in its order.
const QList<Entry>& Table();
}  // namespace DocTypeCodes
