#include "support/DialogGuard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace testguard {
namespace {

int g_timeoutMs = [] {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QV_TEST_DIALOG_TIMEOUT", &ok);
    return ok && ms > 0 ? ms : 10000;
}();

void failTest(const QString& text)
{
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        return;
    }
    fprintf(stderr, "FAIL! : %s\n", qPrintable(text));
    fflush(stderr);
    std::_Exit(1);
}

FailureHook g_hook = failTest;

// The event loop level a modal window was shown at: a window whose own loop
// runs (QDialog::exec) stands above it, one shown modal with show() or open()
// does not.
const char* const kShownAtLoop = "qvGuardShownAtLoop";

int loopLevel() { return QThread::currentThread()->loopLevel(); }

class Guard : public QObject {
public:
    explicit Guard(QObject* parent) : QObject(parent)
    {
        connect(&m_tick, &QTimer::timeout, this, &Guard::tick);
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_waited = true; });
        qApp->installEventFilter(this);
        restart();
    }

    void restart()
    {
        m_tick.start(qBound(20, g_timeoutMs / 10, 250));
        m_clock.start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
            if (o->isWidgetType()) {
                auto* w = static_cast<QWidget*>(o);
                if (w->isWindow() && w->windowModality() != Qt::NonModal) {
                    w->setProperty(kShownAtLoop, loopLevel());
                    expectClosed(w);
                }
            }
            break;
        case QEvent::Hide:
            if (o->isWidgetType())
                closed(o);
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            // Only what reaches the dialog answers it: keys typed into the
            // window beneath leave it waiting.
            if (o->isWidgetType() && reachesModal(static_cast<QWidget*>(o)))
                m_idleMs = 0;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // True when the widget is the standing modal window or lies within it
    // (its popups included).
    static bool reachesModal(QWidget* w)
    {
        QWidget* modal = QApplication::activeModalWidget();
        for (; modal && w; w = w->parentWidget())
            if (w == modal)
                return true;
        return false;
    }

    // A window shown modal during a test function must be gone when the
    // function returns. The guard tells QtTest to expect a message that the
    // window's closing gives: QtTest fails the function at its end when the
    // message never came ("Not all expected messages were received"), naming
    // the window. A window closed in a later function says nothing.
    void expectClosed(QWidget* w)
    {
        const QByteArray test = runningTest();
        if (test.isEmpty() || m_standing.contains(w))
            return;
        static int seq = 0;
        const QByteArray text = QStringLiteral("DialogGuard #%1: closed before its test function returned: the modal window %2")
                                    .arg(++seq)
                                    .arg(describeDialog(w))
                                    .toUtf8();
        QTest::ignoreMessage(QtInfoMsg, text.constData());
        m_standing.insert(w, {test, text});
        connect(w, &QObject::destroyed, this, [this, w] { closed(w); });
    }
    void closed(QObject* w)
    {
        const auto it = m_standing.constFind(w);
        if (it == m_standing.constEnd())
            return;
        const Standing s = *it;
        m_standing.erase(it);
        if (s.test == runningTest())
            qInfo("%s", s.text.constData());
    }
    static QByteArray runningTest()
    {
        const char* function = QTest::currentTestFunction();
        if (!function)
            return {};
        const char* tag = QTest::currentDataTag();
        return QByteArray(function) + '/' + (tag ? tag : "");
    }

    void tick()
    {
        const qint64 gap = m_clock.restart();
        const bool waited = m_waited;
        m_waited = false;
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog in its own loop waits when that loop went to sleep since the
        // last look: a test's own wait inside the dialog's loop never sleeps in
        // it. A window shown modal without a loop of its own has nothing that
        // could answer it while the test polls around it (its waits do not
        // sleep in a loop), unless it only shows the progress of work.
        const bool ownLoop = modal && loopLevel() > modal->property(kShownAtLoop).toInt();
        const bool waiting = ownLoop ? waited : !qobject_cast<QProgressDialog*>(modal);
        if (modal != m_dialog || !modal || !modal->isVisible() || !waiting) {
            m_dialog = modal;
            m_idleMs = 0;
            return;
        }
        // A late tick means the program was busy, not waiting: count no more
        // than two intervals for it.
        m_idleMs += qMin(gap, qint64(2 * m_tick.interval()));
        if (m_idleMs < g_timeoutMs)
            return;
        const QString text = QStringLiteral("a modal dialog%1 stood %2 s with nobody answering it: %3")
                                 .arg(ownLoop ? QString() : QStringLiteral(" shown without a loop of its own"))
                                 .arg(m_idleMs / 1000.0, 0, 'f', 1)
                                 .arg(describeDialog(modal));
        m_dialog = nullptr;
        m_idleMs = 0;
        QPointer<QWidget> open(modal);
        g_hook(text);
        if (!open)
            return;
        if (auto* d = qobject_cast<QDialog*>(open.data())) {
            d->reject();
            if (open && open->isVisible())
                d->QDialog::done(QDialog::Rejected);
        } else {
            open->close();
        }
        if (open && open->isVisible())
            open->hide();
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_dialog;
    qint64 m_idleMs = 0;
    bool m_waited = false;
    struct Standing {
        QByteArray test;   // the test function and data row it was shown in
        QByteArray text;   // the message its closing gives
    };
    QHash<QObject*, Standing> m_standing;
};

QPointer<Guard> g_guard;

void startGuard()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        g_guard = new Guard(QCoreApplication::instance());
}

}  // namespace

int dialogTimeout() { return g_timeoutMs; }

void setDialogTimeout(int ms)
{
    g_timeoutMs = qMax(1, ms);
    if (g_guard)
        g_guard->restart();
}

FailureHook setFailureHook(FailureHook hook)
{
    FailureHook previous = std::move(g_hook);
    g_hook = hook ? std::move(hook) : FailureHook(failTest);
    return previous;
}

QString describeDialog(QWidget* w)
{
    if (!w)
        return QString();
    QStringList parts{QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->windowTitle())};
    if (!w->objectName().isEmpty())
        parts << QStringLiteral("name %1").arg(w->objectName());
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        parts << box->text();
        if (!box->informativeText().isEmpty())
            parts << box->informativeText();
    } else if (auto* input = qobject_cast<QInputDialog*>(w)) {
        parts << input->labelText();
    } else if (auto* files = qobject_cast<QFileDialog*>(w)) {
        parts << QStringLiteral("in %1").arg(files->directory().absolutePath());
        const QStringList chosen = files->selectedFiles();
        if (!chosen.isEmpty())
            parts << QStringLiteral("chosen %1").arg(chosen.join(QLatin1Char(',')));
    } else {
        for (auto* label : w->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().trimmed().isEmpty())
                parts << label->text().trimmed();
    }
    QString text = parts.join(QStringLiteral(" | "));
    if (text.size() > 400)
        text = text.left(400) + QStringLiteral("...");
    return text;
}

}  // namespace testguard

namespace {
void startDialogGuard() { testguard::startGuard(); }
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(startDialogGuard)
