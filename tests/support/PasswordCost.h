// The cost a stored password hash was made at, read from the hash itself.
#pragma once

#include <QRegularExpression>
#include <QString>

#include <sodium.h>

// "m=65536,t=2" (memory in KiB, passes) of an argon2id hash as stored
// ("$argon2id$v=19$m=65536,t=2,p=1$salt$hash"); empty when it is no such hash.
inline QString StoredHashCost(const QString& hash)
{
    static const QRegularExpression form(QStringLiteral("^\\$argon2id\\$v=\\d+\\$(m=\\d+,t=\\d+),p=\\d+\\$"));
    return form.match(hash.trimmed()).captured(1);
}

// The cost the program and the installation tool store passwords at.
inline QString InteractiveHashCost()
{
    return QStringLiteral("m=%1,t=%2").arg(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024).arg(crypto_pwhash_OPSLIMIT_INTERACTIVE);
}
