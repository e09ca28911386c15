// The values of named parameters in the order a statement names them, shared
// by the file and server back ends.
#pragma once

#include "platform/db/Database.h"

#include <QStringList>
#include <QVariantList>

namespace db {

// The values of `named` in the order of `names`, the statement's parameter
// names (matched without regard to case). A name without a value, or a value
// that no parameter takes, fails as a misuse that names it.
QVariantList valuesInOrder(const Named& named, const QStringList& names, const QString& sql);

}  // namespace db
