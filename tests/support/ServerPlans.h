// A server's plan of a statement as the program prepares it: the program
// prepares each statement it runs with values on its session, and the
// server may plan that prepared form otherwise than the same text sent once.
#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QVariantList>

#include <functional>

// The name of the statement that `run` prepared on server connection cn:
// the one statement of cn's session prepared during `run`; empty when
// `run` prepared none or several.
QString PreparedDuring(const db::ConnPtr& cn, const std::function<void()>& run);

// The server's plan of statement `name` prepared on cn for `values` (numbers
// and texts, written as literals): the lines of EXPLAIN (`options`) EXECUTE,
// one a line. The plan is the one the server then takes for the prepared
// statement (plan_cache_mode chooses between a custom and a generic one).
QString ExplainPrepared(const db::ConnPtr& cn, const QString& name, const QVariantList& values, const QString& options = {});
