/*
 * Keeps a process-wide list of late answers still to be told, each tagged with the session it
 * began in. TellLate adds an entry and starts WatchCommit; an answer is told at once when its
 * session is in force or its telling is in place, and otherwise waits in the entry until
 * TellDueLateAnswers finds the session in force again. When a session ends, UntoldLateWords must
 * be asked before EndLateTellings, which takes the entries off the list.
 */
#include "platform/ui/LateTelling.h"

#include "platform/ui/CommitWatch.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace ui {

namespace {

using Outcome = db::CommitCheck::Outcome;

// One telling: the session it belongs to, what it tells with, the object
// its asking lives on (gone with the telling), and an answer that came
// while another session was in force.
struct Entry {
    QString session;
    LateTelling telling;
    QPointer<QObject> asking;
    // Set only while an answer waits for its session; TellDueLateAnswers empties it again.
    std::optional<Outcome> due;
};

// Every telling not told yet (nor ended), in the order they began.
QList<std::shared_ptr<Entry>>& entries()
{
    static QList<std::shared_ptr<Entry>> all;
    return all;
}

std::function<QString()>& sessionSource()
{
    static std::function<QString()> source;
    return source;
}

bool isFinal(Outcome o) { return o == Outcome::Kept || o == Outcome::NotKept; }

// Asked afresh at each use, since a window may open or close in between; a telling without the
// function counts as not in place.
bool inPlace(const Entry& e) { return e.telling.inPlace && e.telling.inPlace(); }

// Being in the list is what makes a telling live. A callback or a copied list may still hold an
// entry that was dropped, so they check here before telling.
bool listed(const std::shared_ptr<Entry>& e) { return entries().contains(e); }

// Of a session that ends: every one but `continuing`'s.
bool ofEnding(const Entry& e, const std::optional<QString>& continuing)
{
    return (!continuing || e.session != *continuing) && !inPlace(e);
}

// The telling is over: its asking stops.
void drop(const std::shared_ptr<Entry>& e)
{
    // Off the list first: deleteLater leaves the asking alive for a while, which lets this run
    // inside the asking's own callback, and an answer arriving meanwhile is turned away by
    // listed().
    entries().removeOne(e);
    if (e->asking)
        e->asking->deleteLater();
}

void tell(const std::shared_ptr<Entry>& e, Outcome o)
{
    // The answer ends the telling before its words (a box runs the events).
    if (isFinal(o))
        drop(e);
    // After StillHeld or NotKnownYet the entry is still listed, so a final answer can follow.
    if (e->telling.told)
        e->telling.told(o);
}

}  // namespace

QString SessionEndDone(SessionEnd end)
{
    switch (end) {
    case SessionEnd::LogOut:
        return QStringLiteral("you have logged out");
    case SessionEnd::CompanyChoice:
        return QStringLiteral("the company is opened");
    case SessionEnd::Program:
        break;
    }
    return QStringLiteral("the program has ended");
}

QString SessionEndLookWhen(SessionEnd end)
{
    switch (end) {
    case SessionEnd::LogOut:
        return QStringLiteral("when you log in again");
    case SessionEnd::CompanyChoice:
        return QStringLiteral("in its company and year");
    case SessionEnd::Program:
        break;
    }
    return QStringLiteral("when you start the program again");
}

void SetSessionSource(std::function<QString()> current) { sessionSource() = std::move(current); }

QString CurrentSession() { return sessionSource() ? sessionSource()() : QString(); }

void TellLate(std::shared_ptr<const db::CommitCheck> check, QObject* context, LateTelling telling)
{
    // Nothing is registered then, and none of the telling's functions is called.
    if (!check || !context)
        return;
    auto e = std::make_shared<Entry>();
    e->session = CurrentSession();
    e->telling = std::move(telling);
    e->asking = new QObject(context);
    e->asking->setObjectName(QStringLiteral("LateTellingAsking"));
    entries().append(e);
    // The callbacks hold the entry weakly, so they do not keep it alive once it has left the list.
    const std::weak_ptr<Entry> weak(e);
    // When the context is destroyed its child goes too, and the entry leaves the list without
    // `ended` being called.
    QObject::connect(e->asking, &QObject::destroyed, [weak] {
        if (const auto p = weak.lock())
            entries().removeOne(p);
    });
    WatchCommit(
        std::move(check), e->asking,
        [weak](Outcome o) {
            const auto p = weak.lock();
            if (!p || !listed(p))
                return;
            if (inPlace(*p) || p->session == CurrentSession()) {
                tell(p, o);
                return;
            }
            // Another session is in force: kept for its own, the answer
            // over what the limit told.
            if (!p->due || isFinal(o) || !isFinal(*p->due))
                p->due = o;
        },
        [weak](Outcome o) {
            const auto p = weak.lock();
            // Unlike an answer, this is not kept for later: it is lost while another session is in
            // force.
            if (p && listed(p) && p->telling.meanwhile && (inPlace(*p) || p->session == CurrentSession()))
                p->telling.meanwhile(o);
        });
}

QString UntoldLateWords(SessionEnd end, const std::optional<QString>& continuing)
{
    // Only reads the list, so the end may still be called off after the question.
    QStringList words;
    for (const auto& e : std::as_const(entries())) {
        if (!ofEnding(*e, continuing) || !e->telling.untold)
            continue;
        if (const QString w = e->telling.untold(end); !w.isEmpty())
            words << w;
    }
    return words.join(QLatin1Char(' '));
}

void EndLateTellings(const std::optional<QString>& continuing)
{
    // Gathered first, because drop() changes the list that is being walked.
    QList<std::shared_ptr<Entry>> ending;
    for (const auto& e : std::as_const(entries()))
        if (ofEnding(*e, continuing))
            ending << e;
    for (const auto& e : std::as_const(ending)) {
        drop(e);
        if (e->telling.ended)
            e->telling.ended();
    }
}

void TellDueLateAnswers()
{
    // The session is compared when the timer fires, not when this is called.
    QTimer::singleShot(0, qApp, [] {
        QList<std::shared_ptr<Entry>> due;
        for (const auto& e : std::as_const(entries()))
            if (e->due && (inPlace(*e) || e->session == CurrentSession()))
                due << e;
        for (const auto& e : std::as_const(due)) {
            // Telling an earlier one may run events that end this one or take its answer.
            if (!listed(e) || !e->due)
                continue;
            // Taking the answer out keeps a second call from telling it again.
            const Outcome o = *std::exchange(e->due, std::nullopt);
            WhenNoServerWait(e->asking, [e, o] {
                if (listed(e))
                    tell(e, o);
            });
        }
    });
}

}  // namespace ui
