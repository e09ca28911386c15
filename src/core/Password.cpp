/*
 * Turns passwords into libsodium hash strings and checks typed ones against them. Both directions
 * first make sure the library is started and then take the password as UTF-8 bytes, so what was
 * hashed and what is checked are encoded alike.
 */
#include "core/Password.h"

#include <sodium.h>
#include <stdexcept>

namespace {

void ensureSodium()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}

PasswordHashCost g_cost = PasswordHashCost::Interactive;

}  // namespace

void SetPasswordHashCost(PasswordHashCost cost) { g_cost = cost; }

QString HashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const bool least = g_cost == PasswordHashCost::Least;
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                          least ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          least ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

QString SupervisorPassword(const QString& typed) { return typed.trimmed(); }

bool VerifyPassword(const QString& hash, const QString& password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    // crypto_pwhash_STRBYTES counts the closing zero, so a string of that length or more cannot be
    // a hash and is refused before the library sees it.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}
