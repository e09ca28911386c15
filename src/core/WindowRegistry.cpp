/*
 * Keeps one table from class name to factory for the whole process. Registration, removal and
 * lookup go through the hash that factories() returns, and creation runs the factory found there.
 */
#include "core/WindowRegistry.h"

#include <QHash>
#include <QWidget>

namespace {

QHash<QString, WindowFactory>& factories()
{
    // Built on the first call, so a registration made during static initialisation finds a ready
    // table.
    static QHash<QString, WindowFactory> f;
    return f;
}

}  // namespace

// Registering a name again replaces its earlier factory.
void RegisterWindow(const QString& className, WindowFactory factory) { factories().insert(className, std::move(factory)); }

void UnregisterWindow(const QString& className) { factories().remove(className); }

bool IsWindowRegistered(const QString& className) { return factories().contains(className); }

QStringList RegisteredWindowNames()
{
    QStringList names = factories().keys();
    names.sort();
    return names;
}

QWidget* CreateRegisteredWindow(const QString& className, const QVariantMap& before)
{
    const auto it = factories().constFind(className);
    if (it == factories().constEnd())
        return nullptr;
    QWidget* w = (*it)(before);
    if (w && w->objectName().isEmpty())
        w->setObjectName(className);
    return w;
}
