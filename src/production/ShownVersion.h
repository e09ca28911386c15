// Production and stock-adjustment entries: the document on screen was saved
// again or deleted on another computer since it was shown. Edit and Delete
// check the version shown first, and the saves and deletes check it again
// under the write lock; the operator is told in the note windows' words.
#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace pdn {

// "This note was deleted on another computer." then `cleared` (the window
// empties itself), or "This note was changed on another computer; it is
// shown again." then `showAgain` (the document as it stands now).
void ReportElsewhere(bool deleted, const std::function<void()>& cleared, const std::function<void()>& showAgain);

// Before an Edit or Delete goes on: true when `now` (the version as it
// stands; none: the document is gone) is the version shown, else the report
// above and false.
bool StillAsShown(const std::optional<qint64>& now, qint64 shown, const std::function<void()>& cleared,
                  const std::function<void()>& showAgain);

// A save over a document saved again since it was shown: the message, then
// `showAgain`; nothing was written.
void ReportStaleSave(const std::function<void()>& showAgain);

}  // namespace pdn
