// Customisation of the suite's entry windows: the defaults a company starts
// with, and a company's customisation applied to an open window.
#pragma once

#include "platform/db/Database.h"

class QWidget;

// The company's default preference string (NewMst.NewRes1).
extern const char* const kDefaultNewRes1;

// Puts the company back on the default customisation: its preference string
// on the system connection, and on the settings connection the form
// definitions of the year, the header-field switches and the window print
// formats (existing rows of the same key are rewritten, missing ones added).
// Both files are written in one transaction each and committed together;
// throws db::DbError after rolling both back.
void WriteDefaultCustomisation(int newId, int oldId, const db::ConnPtr& cnSysDb, const db::ConnPtr& cnSetDb);

// WriteDefaultCustomisation with its messages: "Default setting has been
// performed." after success, the error (nothing written) after a failure.
// True on success. It writes while every year file of the company is held
// under its write lock: a save in progress there reads the stock control of
// the string under that lock, so the change waits for it (and fails as busy
// after the busy timeout).
bool SetDefaultCustomisation(int newId, int oldId, const db::ConnPtr& cnSysDb, const db::ConnPtr& cnSetDb);

// Applies the working company's customisation of the kind to an open window:
// hides item-grid columns of its grid Fg and shows or hides its controls.
void ApplyFormDef(QWidget* form, int docId);
