// The kinds of document that the entry windows make, with their names. The
// Entries menu builds each entry item's caption from this table, and whatever
// names a kind to the user (the merge's log) takes the name from here too.
#pragma once

#include <QString>

// A kind's caption as the Entries menu carries it, "&" before the access key
// ("GRN - &Process Return"); empty for a kind that no entry item makes
// (opening stock, 85, made by two items, is named by neither).
QString DocKindCaption(int docKind);

// The same as shown: without the access-key "&" ("GRN - Process Return").
QString DocKindName(int docKind);
