// Production and stock-adjustment entries: the document on screen was saved
// again or deleted on another computer since it was shown. Edit and Delete
// (and the number box, left while it holds the number shown) check the
// version shown first, and the saves and deletes check it again under the
// write lock; the operator is told, and the window shows the document as it
// stands now or clears itself when it is gone.
#pragma once

#include "documents/DocWindowBase.h"
#include "platform/db/Database.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace pdn {

// "This document was changed on another computer; it is shown again."
QString ChangedElsewhereText();
// "This document was deleted on another computer."
QString DeletedElsewhereText();

// A save over what was saved again since it was shown: the message, then
// `showAgain`; nothing was written.
void ReportStaleSave(const std::function<void()>& showAgain);

// The numbered production and stock-adjustment windows: what they do when
// the document on screen went on without them.
class ShownDocWindow : public docwin::NumberedWindow {
    Q_OBJECT
protected:
    using docwin::NumberedWindow::NumberedWindow;

    // The document on screen (0: none) and its version when it was shown.
    virtual qint64 shownId() const = 0;
    virtual qint64 shownVersion() const = 0;
    // Its version as stored now; none when it is gone. Throws on a failed read.
    virtual std::optional<qint64> currentVersion(qint64 id) const = 0;
    // Cancel: out of any entry, the window cleared.
    virtual void cancelEntry() = 0;
    // The window's boxes and grid emptied, and its idle state (ClearForm).
    virtual void clearValues() = 0;
    virtual void clearForm() = 0;

    // Before Edit and Delete, and when the number box is left holding the
    // number shown: true when the document on screen (if any) is still at
    // the version shown; else the report below and false. A failed read is
    // reported and answers false.
    bool stillAsShown();
    // The document was deleted (cleared) or changed (shown again) elsewhere:
    // the message, then the window follows.
    void reportElsewhere(bool deleted, qint64 id);
    // A save over a document saved again since it was shown: the message,
    // then the document as it stands; nothing was written.
    void reportStaleSave(qint64 id);
    // The document as it stands now, out of any entry, Edit and Delete usable.
    void showAgain(qint64 id);
    // The document on screen went: the window cleared and locked, the
    // series read again.
    void clearAfterErase();
    // A save whose commit's answer never came (`e`, after the rollback):
    // the window is held until the server tells whether it was kept
    // (docwin::AwaitSaveFate). Kept, the document `id` is shown as any saved
    // one, out of the entry with Edit, Delete and Print usable (`kept`, if
    // given, then does what else the window keeps of a save); not kept, the
    // window is left as typed.
    void awaitSaveFate(const db::DbError& e, qint64 id, const QString& prefix, const QString& docNo,
                       std::function<void()> kept = {});
    // Every action's first step: true, after words, while the window is held so.
    bool refusedWhileFateUnknown();
    // Save's first step: the same, and where the last save's answer was
    // never told (the window freed at the limit), true unless the server,
    // asked now, says it was not kept (docwin::SaveRefusedWhileFateUnknown).
    bool saveRefusedWhileFateUnknown();
};

}  // namespace pdn
