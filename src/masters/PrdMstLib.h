// The product master's rules without windows: codes of main groups, groups
// and products, the name composed from the attributes, the settings string
// PrdExt1, the derived extra field, the name and code checks, the keys of the
// product tree and the in-use check before a product is deleted.
#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

// ---- tree keys ("G" root, "'G12'" main group, "'S4'" group, "'P17'" product)

// The kind letter of a key ("G", "S", "P"); empty for the root.
QString NodeKind(const QString& key);
// The id between the kind letter and the closing apostrophe; 0 for the root.
qint64 NodeId(const QString& key);
QString MainGrpKey(qint64 id);
QString GrpKey(qint64 id);
QString PrdKey(qint64 id);

// ---- codes

// The serial that follows the run of serials starting at the lowest one
// (serials in ascending order): 1,2,4 give 3; 5,6 give 7; none gives 1.
int FirstFreeSerial(const QList<int>& ascending);
// "01" .. "99", then "00": the main group code of the company's next main group.
QString NextMainGrpCode(const db::ConnPtr& cn, int newId);
// The main group code followed by the next two-digit serial ("0503").
QString NextGrpCode(const db::ConnPtr& cn, int newId, const QString& mainCode);
// The group code followed by the next three-digit serial ("0501007").
QString NextPrdCode(const db::ConnPtr& cn, int newId, const QString& grpCode);

// ---- product name and settings

// The text of attribute 1, then "-" and each further attribute that is not empty.
QString ComposePrdName(const QStringList& attributes);
// Characters 1-2 the product type id (two digits), 3 and 4 the decimals of
// quantities and rates ("0" unless a digit), 5 on kept from the stored value.
QString BuildPrdExt1(int prdTypeId, const QString& decQty, const QString& decRate, const QString& stored);
int PrdExt1TypeId(const QString& ext1);
QString PrdExt1QtyDec(const QString& ext1);
QString PrdExt1RateDec(const QString& ext1);
// The highest product type id the settings string can hold.
constexpr int kMaxPrdTypeId = 99;

// ---- extra fields

// The derived field: a x b x c, scaled by 7.85 / 100000 for product type 1,
// as it is for type 2, and 0 for every other type.
double DerivedFldValue(double a, double b, double c, int prdTypeId);
// A number as its shortest decimal text ("7.85", "100000", "0").
QString ShortestDecimal(double v);

// ---- checks

// True when another row of the company has the name (or code): compared
// trimmed and without regard to case, in one bound query. table, column and
// idColumn are the program's own names; excludeId 0 excludes nothing.
bool MstValueTaken(const db::ConnPtr& cn, const char* table, const char* column, const char* idColumn, int newId,
                   const QString& value, qint64 excludeId);

// Whether the product may be deleted: false (after the message) when any
// year of the company holds a line, posting, opening stock, number-control
// entry or book line of it, or a year file cannot be opened. A year file
// that lacks one of the tables is searched in the others.
bool ChkPrdInUse(qint64 prdId);
