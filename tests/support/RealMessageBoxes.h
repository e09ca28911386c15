// Shows the program's real message boxes, as a user meets them: each box is
// answered after a short while by a click on its default button (or on a
// queued answer's button), so the focus goes to the
// box and comes back as it does for a user. Every box is recorded. When more
// than `limit` boxes have come, `onLimit` runs first (it should stop what
// keeps showing them, e.g. disable the window), so a loop ends and fails.
#pragma once

#include "platform/ui/MsgBox.h"

#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

class RealMessageBoxes {
public:
    explicit RealMessageBoxes(int limit = 10, std::function<void()> onLimit = {});
    ~RealMessageBoxes();
    RealMessageBoxes(const RealMessageBoxes&) = delete;
    RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

    void answer(int reply) { m_answers.enqueue(reply); }
    const QList<ui::MsgRequest>& messages() const { return m_messages; }
    int count() const { return int(m_messages.size()); }
    int count(const QString& text) const;
    void clear() { m_messages.clear(); }
    QString dump() const;

private:
    QList<ui::MsgRequest> m_messages;
    QQueue<int> m_answers;
    int m_limit;
    std::function<void()> m_onLimit;
    ui::MsgBoxHandler m_previous;
    QObject m_scope;   // its answers and follow-ups, gone first with the object
};
