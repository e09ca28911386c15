// Window classes that menu items can open, by class name.
//
// The menu table names a window class for each item; a layer that builds a
// window registers a factory for its class name once at start-up (see
// src/app/main.cpp), and every menu item naming that class comes alive. An
// item whose class has no factory stays in the menu, disabled.
//
// What the menu hands to a window travels through Qt properties and
// invokable methods, so the core needs no header of a later layer:
//   - property intLocDocId (kind of a dispatch window), set before showing;
//   - property intDecide (mode), set before or after showing;
//   - Q_INVOKABLE void AssignId(qint16 kind), called after showing;
//   - the caption (windowTitle), set before showing.
// The factory also receives the values set before showing, so a window can
// read its kind in its constructor.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QWidget;

// Makes a new, not yet shown window. before: the values the menu item sets
// before showing ("intLocDocId", "intDecide", "caption"); may be empty.
using WindowFactory = std::function<QWidget*(const QVariantMap& before)>;

void RegisterWindow(const QString& className, WindowFactory factory);
void UnregisterWindow(const QString& className);
bool IsWindowRegistered(const QString& className);
// The registered class names, sorted.
QStringList RegisteredWindowNames();
// A new window of the class, or nullptr when the class is not registered.
// Its objectName is the class name.
QWidget* CreateRegisteredWindow(const QString& className, const QVariantMap& before = {});
