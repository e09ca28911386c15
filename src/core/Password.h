// Passwords are kept only as libsodium (argon2id) hashes.
#pragma once

#include <QString>

// The hash to store for a password.
QString HashPassword(const QString& password);
// The supervisor's password as it is stored and as it is checked at the
// login: without leading and trailing blanks, so both sides agree.
QString SupervisorPassword(const QString& typed);
// True when the password matches the stored hash; an empty or foreign hash never matches.
bool VerifyPassword(const QString& hash, const QString& password);

// The cost of the hashes made from now on. The program keeps the default
// (interactive: 64 MB and two passes, a fraction of a second); the test
// programs, which make thousands of throw-away installations, take the least
// there is. A hash keeps its own cost, so either kind verifies.
enum class PasswordHashCost { Interactive, Least };
void SetPasswordHashCost(PasswordHashCost cost);
