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
