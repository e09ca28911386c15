// The settings a window checks and writes by are read before anything else
// of its load, with errors raised: a failed read never counts as "not set".
// A window that can not read them is not opened (its registered factory
// returns no window).
#pragma once

#include <QString>

#include <functional>

// Runs `read`; a session that the server ended (a restart) is opened again by
// the next statement, so the read is tried up to three times. When it still
// fails, the failure goes to the log under the window's name, the operator is
// told (`text`, SettingsUnreadableText() by default) and the answer is false.
bool ReadWindowSettings(const QString& window, const std::function<void()>& read, const QString& text = {});

// "This window could not read its settings from the database and is not opened. ..."
QString SettingsUnreadableText();
// "This window could not read its lists from the database and is not opened. ..."
QString ListsUnreadableText();

// Reads again the settings that a quantity is checked by, just before the
// check: false, after a message that the quantity can not be checked, when
// `read` fails (the check then refuses the quantity).
bool ReadCheckSettings(const std::function<void()>& read);
