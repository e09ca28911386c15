// Master rows made from code, without a master window: a unit from its name,
// a product from a typed name with every other field defaulted, and the
// helpers that put a new product into the open windows' product lists.
#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QVariant>

class QComboBox;

// Adds a unit named unitName and returns its UnitId; 0 after a reported failure.
int AddUnitMst(const db::ConnPtr& cnMst, const QString& unitName, const QVariant& unused1 = {},
               const QVariant& unused2 = {});

// Adds a finished product (class 3, unit 1) named name in the company's first
// product group, its name as its first name part (an entry of the company
// with the same text, any case, is reused). One transaction; 0 after a
// reported failure, also when the company has no product group.
qint64 AddPrdFromName(const QString& name, int newId, const QVariant& unused, const db::ConnPtr& cnMst);

// Adds the product to every product list of the open windows: controls named
// CboPrd (any case) and combo boxes named cmbPrd (any case).
void AddPrdToCombos(qint64 itemData, const QString& text);

// Adds text to the combo box, with itemData as its id when above 0.
void AddCboItem(QComboBox* combo, const QString& text, qint64 itemData);
