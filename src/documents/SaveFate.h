// A save whose commit was sent to the database server and whose answer never
// came (the user left the wait, or the connection broke at that moment), as
// every window that saves what a user typed handles it: until the server
// tells whether the save was kept, the window is held as it is. It stays the
// active window with the focus, but takes no key, click, wheel, drop or
// context menu; its buttons and their keys (Save, New, Delete, Print...),
// the program's keys typed in it, and each of its actions however reached
// say why they wait, and it refuses to close, in words. A line at its foot,
// clear of its buttons, and the status bar say why. Then a kept save is
// shown as any saved document, by its number; one not kept leaves
// everything as typed for Save to store once. Past the limit, a server that
// said it still holds the save keeps the window held (told once) until it
// finishes, whatever the questions meet meanwhile (a server that can not be
// asked just now is said so, and asked again); the window may then be
// closed after a question. One that could not be asked and never said it
// holds the save frees the window with the words to see for oneself, and
// the server is asked on in the background: its late answer is told in
// words and in the status bar, and where the window still holds that
// save's lines as they were, they are shown as saved (kept) or left for
// Save (not kept); what else the user went on to is left as it is. Until
// that answer is told, Save in that window asks the server first (see
// SaveRefusedWhileFateUnknown). The answer reaches the status bar after
// the window has been closed too, to the session that saved only
// (ui::TellLate): the end of that session (Log Out, the choice of a
// company, another user's login, the program's end) says in its question
// what it leaves untold of the saves whose windows are closed and ends
// their asking, and no late answer reaches whoever logs in next. A save that
// nothing can ask about holds the window until the user closes it, after a
// question.
#pragma once

#include "platform/db/Database.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace docwin {

struct UnknownSave {
    QString noun;            // "note", "document", "opening stock": "The <noun> was saved as ..."
    QString prefix, docNo;   // the number the save gave the document (docNo empty: it has none)
    // Kept: shows the saved document as the window shows any saved one
    // (called once the hold has gone, or late where the window still holds
    // the save's lines as they were; the status bar then names the number).
    std::function<void()> showKept;
};

// Called with the save's check and the words of its error, after the
// window's store gave it back unanswered. A null check (nothing can tell)
// holds the window too, with the words to look for the document.
void AwaitSaveFate(QWidget* window, std::shared_ptr<const db::CommitCheck> check, const QString& words,
                   UnknownSave save);
// Whether `window` is held waiting for such an answer.
bool SaveFateAwaited(const QWidget* window);
// The close of a window freed at the limit whose last save's answer is not
// told yet (its Close, its frame's close box, the program's end closing
// it): asks whether to close it, in the words of what becomes of that save
// (the words of a held window's question); true for Yes. None for any other
// window.
std::optional<bool> AskCloseWhileFateUntold(QWidget* window);
// Every action's first step (Save's is the one below): true, after the
// words, while the window is held.
bool RefusedWhileFateUnknown(QWidget* window, const QString& noun);
// Save's first step: true, after the words, while the window is held; and
// in a window freed at the limit whose last save's answer is not told yet,
// the server is asked now (a wait the user can leave): kept, true after
// the words that it was saved (nothing is stored again); not kept, false
// (Save stores what the window holds); still not known, true after words.
bool SaveRefusedWhileFateUnknown(QWidget* window, const QString& noun);

// The number as the words give it: "SW/ 1", or the number alone.
QString NumberText(const QString& prefix, const QString& docNo);

}  // namespace docwin
