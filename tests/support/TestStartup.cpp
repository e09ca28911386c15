// Settings that every test program starts with (linked whole into each, as
// the dialog guard is; not into the benchmarks, whose figures stay the
// program's own).
#include "core/Password.h"

#include <QCoreApplication>

namespace {

// The tests' installations are thrown away: their passwords are hashed at the
// least cost, which is otherwise most of the time a new installation takes.
// A test of the stored cost runs a process of its own with
// QV_TEST_PROGRAM_PASSWORD_COST set, which keeps the program's cost.
void hashPasswordsCheaply()
{
    if (qEnvironmentVariableIsEmpty("QV_TEST_PROGRAM_PASSWORD_COST"))
        SetPasswordHashCost(PasswordHashCost::Least);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(hashPasswordsCheaply)
