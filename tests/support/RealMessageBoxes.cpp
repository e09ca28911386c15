/*
 * Puts a handler in place of the program's message box handler that shows the real box and clicks
 * its answer from a timer. The handler records the request, picks the reply and starts the timer
 * before it calls showMessageBox, because the click has to come while that call is still waiting.
 * The destructor puts the earlier handler back.
 */
#include "support/RealMessageBoxes.h"

#include "platform/ui/WindowWays.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

RealMessageBoxes::RealMessageBoxes(int limit, std::function<void()> onLimit)
    : m_limit(limit), m_onLimit(std::move(onLimit))
{
    m_previous = ui::setMsgBoxHandler([this](const ui::MsgRequest& r) {
        m_messages << r;
        // With a limit of 10 the eleventh box runs onLimit, which is then dropped so that it runs
        // once.
        if (m_messages.size() > m_limit && m_onLimit) {
            m_onLimit();
            m_onLimit = nullptr;
        }
        // Zero stands for the box's default button.
        const int reply = m_answers.isEmpty() ? 0 : m_answers.dequeue();
        // Answer once the box is up and has the focus, as a user would.
        auto* timer = new QTimer(&m_scope);
        timer->setInterval(15);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, reply] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            const QHash<int, QMessageBox::StandardButton> buttons = {
                {ui::vbOK, QMessageBox::Ok}, {ui::vbCancel, QMessageBox::Cancel}, {ui::vbYes, QMessageBox::Yes},
                {ui::vbNo, QMessageBox::No}, {ui::vbRetry, QMessageBox::Retry}, {ui::vbAbort, QMessageBox::Abort},
                {ui::vbIgnore, QMessageBox::Ignore}};
            QAbstractButton* b = reply ? box->button(buttons.value(reply)) : static_cast<QAbstractButton*>(box->defaultButton());
            // A box without the wanted button still gets a click, on its first button; otherwise
            // it would stay up and block the test.
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().constFirst();
            if (b)
                QTest::mouseClick(b, Qt::LeftButton);
        });
        timer->start();
        // The window manager gives the window under the box back its
        // activation once the box has gone (the offscreen platform does not).
        QPointer<QWidget> under = QApplication::activeWindow();
        const int answer = ui::showMessageBox(r);
        // Runs once control is back in the event loop, and leaves a window alone that has become
        // active meanwhile.
        QTimer::singleShot(0, &m_scope, [under] {
            if (under && under->isVisible() && !QApplication::activeWindow())
                QApplication::setActiveWindow(under);
        });
        return answer;
    });
}

RealMessageBoxes::~RealMessageBoxes() { ui::setMsgBoxHandler(m_previous); }

int RealMessageBoxes::count(const QString& text) const
{
    int n = 0;
    for (const auto& m : m_messages)
        n += m.text == text;
    return n;
}

QString RealMessageBoxes::dump() const
{
    QStringList out;
    for (const auto& m : m_messages)
        out << QStringLiteral("[%1|%2] %3").arg(m.title).arg(m.style).arg(m.text);
    return out.join(QLatin1Char('\n'));
}
