// A demo's result kept in a settings file beside a copy of the demo, so that
// whoever copies the demo later knows its company, year and counts.
#pragma once

#include "admin/Demo.h"
#include "admin/DemoUsers.h"

#include <QSettings>
#include <QString>

// Stores a demo's figures and its users' logins as INI keys and reads them back, each write
// function paired with a read function that must use the same key names. The figures are top-level
// keys, the logins stand under "logins" and "users", so both can share one file without
// overwriting each other.
inline bool WriteDemoResult(const QString& file, const admin::DemoResult& r)
{
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("newId"), r.newId);
    s.setValue(QStringLiteral("oldId"), r.oldId);
    s.setValue(QStringLiteral("from"), r.from);
    s.setValue(QStringLiteral("to"), r.to);
    s.setValue(QStringLiteral("password"), r.password);
    s.setValue(QStringLiteral("products"), r.products);
    s.setValue(QStringLiteral("documents"), r.documents);
    s.setValue(QStringLiteral("postingLines"), r.postingLines);
    s.sync();
    // The status is known only after sync() has written to the disk; without it a file that can't
    // be written could still pass as stored.
    return s.status() == QSettings::NoError;
}

// The demo users' logins, which exist in clear only in the process that made
// the demo.
inline bool WriteDemoLogins(const QString& file, const admin::DemoLogins& logins)
{
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("logins/edit"), logins.editPassword);
    // The size is written up front and bounds the later reading: when two users replace three, the
    // third's old keys stay in the file but are not read.
    s.beginWriteArray(QStringLiteral("users"), int(logins.users.size()));
    for (int i = 0; i < logins.users.size(); ++i) {
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("name"), logins.users.at(i).name);
        s.setValue(QStringLiteral("password"), logins.users.at(i).password);
        s.setValue(QStringLiteral("role"), logins.users.at(i).role);
    }
    s.endArray();
    s.sync();
    return s.status() == QSettings::NoError;
}

// A missing file or key raises no error here: numbers come back as 0, dates invalid and the
// password empty.
inline admin::DemoResult ReadDemoResult(const QString& file)
{
    const QSettings s(file, QSettings::IniFormat);
    admin::DemoResult r;
    r.newId = s.value(QStringLiteral("newId")).toInt();
    r.oldId = s.value(QStringLiteral("oldId")).toInt();
    r.from = s.value(QStringLiteral("from")).toDate();
    r.to = s.value(QStringLiteral("to")).toDate();
    r.password = s.value(QStringLiteral("password")).toString();
    r.products = s.value(QStringLiteral("products")).toInt();
    r.documents = s.value(QStringLiteral("documents")).toInt();
    r.postingLines = s.value(QStringLiteral("postingLines")).toLongLong();
    return r;
}

inline admin::DemoLogins ReadDemoLogins(const QString& file)
{
    // Not const, unlike in ReadDemoResult, since beginReadArray() and setArrayIndex() change the
    // object's current position.
    QSettings s(file, QSettings::IniFormat);
    admin::DemoLogins logins;
    logins.editPassword = s.value(QStringLiteral("logins/edit")).toString();
    // Gives 0 when no array was stored, so the list of users then stays empty.
    const int n = s.beginReadArray(QStringLiteral("users"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        logins.users << admin::DemoLogin{s.value(QStringLiteral("name")).toString(), s.value(QStringLiteral("password")).toString(),
                                         s.value(QStringLiteral("role")).toString()};
    }
    s.endArray();
    return logins;
}
