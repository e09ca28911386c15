// Passwords are kept only as libsodium (argon2id) hashes.
#pragma once

#include <QString>

// The hash to store for a password.
QString HashPassword(const QString& password);
// True when the password matches the stored hash; an empty or foreign hash never matches.
bool VerifyPassword(const QString& hash, const QString& password);
