// Quick creation of a product from a name typed in an entry window (a party
// is added through the account master's AddPartyViaMaster, src/masters).
//
// Every quick creation of a product writes its rows (name parts and product)
// in one transaction on the masters connection; the first error rolls them
// all back, is reported after the rollback, and the routine gives 0. A
// product is never written with key 0 or group 0. Name parts are looked up
// and added within the company given.
#pragma once

#include "platform/db/Database.h"

#include <QString>

class QComboBox;

// The largest key plus one (1 for an empty table), read inside the caller's
// write transaction. Throws db::DbError when it cannot be read.
qint64 NewKey(const db::ConnPtr& cn, const QString& table, const QString& keyColumn);

// The key of the name list entry (PrdMst1 .. PrdMst5 for list 1 .. 5) of the
// company whose name, trimmed and upper-cased, equals lookup (upper-cased);
// without one a new entry named text is added. Runs inside the caller's
// transaction; throws db::DbError.
qint64 FindOrAddNamePart(const db::ConnPtr& cn, int list, int newId, const QString& lookup, const QString& text);

// The product row of a quick creation.
struct QuickPrd {
    int newId = 0;
    QString name;
    QString code;
    int type = 3;            // Prdtype: 1 raw ... 3 finished
    qint64 grpId = 0;
    qint64 unitId = 1;
    QString noCtrl = QStringLiteral("0");
    qint64 partIds[5] = {0, 0, 0, 0, 0};
};
// Adds the product row under a new key and returns the key. Runs inside the
// caller's transaction; throws db::DbError (also for group 0).
qint64 WriteQuickPrd(const db::ConnPtr& cn, const QuickPrd& p);

// Finds the company's product by its name (trimmed, any case); when there is
// none, asks whether to add it and on Yes adds a product in the company's
// first group with the first unit and the name as its first name part, adds
// the name to the combo box (when given) and returns the new id. 0 when the
// operator declines, the company has no product group, or the write failed.
qint64 AddPrdIfMissing(const db::ConnPtr& cnMst, int newId, const QString& prdCode, const QString& prdName,
                       QComboBox* cboPrd);
