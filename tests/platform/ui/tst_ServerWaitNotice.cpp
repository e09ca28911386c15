// Where the notice of a wait for the database server stands: over the
// window that waits and wholly inside the screen's area for windows, however
// far that window was moved off the screen; beside the whole frame of a box
// opened inside the wait (its title bar included), never over any part of
// it, and still inside the screen: a box over the notice's place, one whose
// title bar alone reaches it, a tall one at the top, one at the screen's
// edge, one moved onto the notice, and a box over a box.
//
// The waits are the windows' thread waiting for a helper's work
// (db::awaitServerWork), told as a wait for the server: no server is needed.
// QV_SHOTS=<folder>: a picture of the screen at each look.
#include "platform/db/Server.h"
#include "platform/ui/ServerWaitNotice.h"
#include "support/TestMain.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

QFrame* standingNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ServerWaitNotice") && w->isVisible())
            return qobject_cast<QFrame*>(w);
    return nullptr;
}

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Runs `look` on the windows' thread from inside a wait, once its notice
// stands; the wait ends when `look` has returned. False when the notice
// never stood.
bool duringAWait(const std::function<void()>& look)
{
    QSemaphore done;
    bool ran = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        if (ran || !standingNotice())
            return;
        ran = true;
        timer.stop();
        look();
        done.release();
    });
    timer.start();
    QDeadlineTimer limit(kEventWaitMs);
    db::awaitServerWork([&](int ms) { return done.tryAcquire(1, ms) || limit.hasExpired(); });
    return ran;
}

// The screen as the user sees it: every window that shows, in its place.
void shot(const QString& name)
{
    const QString dir = qEnvironmentVariable("QV_SHOTS");
    if (dir.isEmpty())
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QImage image(screen.size(), QImage::Format_RGB32);
    image.fill(QColor(40, 60, 90));
    QPainter p(&image);
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            windows << w;
    // The notice above the others, as it stands.
    std::stable_sort(windows.begin(), windows.end(), [](QWidget* a, QWidget* b) {
        return a->objectName() != QLatin1String("ServerWaitNotice") && b->objectName() == QLatin1String("ServerWaitNotice");
    });
    for (QWidget* w : std::as_const(windows)) {
        const QRect frame = w->frameGeometry().translated(-screen.topLeft());
        // The frame and its title bar, then the window's own picture.
        p.fillRect(frame, QColor(90, 90, 110));
        p.setPen(Qt::white);
        p.drawText(frame.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, w->windowTitle());
        p.drawPixmap(w->geometry().topLeft() - screen.topLeft(), w->grab());
    }
    p.end();
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A box of the wait: a modal dialog of a given size that its test places.
class Box : public QDialog {
public:
    Box(const QString& title, const QSize& size)
    {
        setWindowTitle(title);
        setFixedSize(size);
        auto* ok = new QPushButton(QStringLiteral("Ok"), this);
        ok->move(10, 10);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
};

// Once the window system has put the frame of `box` at `place`, the events
// that follow from it (the notice's answer) are handled.
void settle(const QWidget& box, const QPoint& place)
{
    QDeadlineTimer limit(kEventWaitMs);
    while (box.frameGeometry().topLeft() != place && !limit.hasExpired())
        QTest::qWait(5);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// Opens `box` with its frame's top left at `framePlace`, in its own loop,
// as a box of a timer opens inside a wait; runs `look` once the box stands
// there, then closes it.
void openBox(Box& box, const QPoint& framePlace, const std::function<void()>& look)
{
    QTimer::singleShot(0, &box, [&] {
        box.move(framePlace);   // again, now that its frame is known
        settle(box, framePlace);
        look();
        box.done(1);
    });
    box.move(framePlace);
    box.exec();
}

// The notice lies inside the screen's area and touches no frame of `boxes`.
QString placeFault(const QList<const QWidget*>& boxes)
{
    const QFrame* notice = standingNotice();
    if (!notice)
        return QStringLiteral("no notice");
    const QRect n = notice->frameGeometry();
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    if (!screenArea().contains(n))
        return QStringLiteral("notice %1 not inside the screen's area %2").arg(text(n), text(screenArea()));
    for (const QWidget* b : boxes)
        if (n.intersects(b->frameGeometry()))
            return QStringLiteral("notice %1 over the frame %2 of \"%3\"").arg(text(n), text(b->frameGeometry()), b->windowTitle());
    return QString();
}

}  // namespace

class TestServerWaitNotice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::InstallServerWaitNotice(); }
    void cleanupTestCase() { db::setServerWaitHook({}); }

    // The window that waits on the screen, and moved partly off it to the
    // left, the right, the bottom and the top left: the notice stands over
    // what shows of the window, wholly inside the screen's area.
    void insideTheScreen_data()
    {
        QTest::addColumn<QPointF>("offBy");   // of the window's size: -0.7 is 70 % off to the left or top
        QTest::newRow("on the screen") << QPointF(0, 0);
        QTest::newRow("left") << QPointF(-0.7, 0);
        QTest::newRow("right") << QPointF(0.7, 0);
        QTest::newRow("bottom") << QPointF(0, 0.7);
        QTest::newRow("top left") << QPointF(-0.6, -0.6);
    }
    void insideTheScreen()
    {
        QFETCH(QPointF, offBy);
        const QRect area = screenArea();
        QWidget waiting;
        waiting.setWindowTitle(QStringLiteral("The window that waits"));
        waiting.resize(area.width() * 4 / 5, area.height() * 4 / 5);
        waiting.show();
        QVERIFY(QTest::qWaitForWindowActive(&waiting, kEventWaitMs));
        // Near the screen's top left corner, so that its middle is not the screen's.
        QRect frame = waiting.frameGeometry();
        frame.moveTopLeft(area.topLeft() + QPoint(10, 10));
        if (offBy.x() < 0)
            frame.moveLeft(area.left() + int(offBy.x() * frame.width()));
        else if (offBy.x() > 0)
            frame.moveRight(area.right() + int(offBy.x() * frame.width()));
        if (offBy.y() < 0)
            frame.moveTop(area.top() + int(offBy.y() * frame.height()));
        else if (offBy.y() > 0)
            frame.moveBottom(area.bottom() + int(offBy.y() * frame.height()));
        waiting.move(frame.topLeft());
        QTRY_COMPARE_WITH_TIMEOUT(waiting.frameGeometry(), frame, kEventWaitMs);
        QRect notice;
        QVERIFY(duringAWait([&] {
            notice = standingNotice()->frameGeometry();
            shot(QStringLiteral("inside-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        }));
        QVERIFY2(area.contains(notice), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(notice.x()).arg(notice.y()).arg(notice.width()).arg(notice.height())));
        // Over the window where it shows: in its middle, moved no further
        // than the screen's edge asks.
        QVERIFY(notice.intersects(frame.intersected(area)));
        QRect middle = notice;
        middle.moveCenter(frame.center());
        middle.moveLeft(qBound(area.left(), middle.left(), area.left() + area.width() - middle.width()));
        middle.moveTop(qBound(area.top(), middle.top(), area.top() + area.height() - middle.height()));
        QCOMPARE(notice, middle);
        QVERIFY(!standingNotice());
    }

    // Boxes that open inside one wait, over or near the notice: it stands
    // beside each box's whole frame, title bar included, inside the screen,
    // and back where it first stood once the box is gone.
    void besideABoxsFrame()
    {
        const QRect area = screenArea();
        QWidget waiting;
        waiting.setWindowTitle(QStringLiteral("The window that waits"));
        waiting.resize(area.width() * 3 / 5, area.height() * 3 / 5);
        waiting.show();
        QVERIFY(QTest::qWaitForWindowActive(&waiting, kEventWaitMs));
        QRect frame = waiting.frameGeometry();
        frame.moveCenter(area.center());
        waiting.move(frame.topLeft());
        QTRY_COMPARE_WITH_TIMEOUT(waiting.frameGeometry(), frame, kEventWaitMs);

        QStringList faults;
        const bool told = duringAWait([&] {
            QFrame* notice = standingNotice();
            const QRect first = notice->frameGeometry();
            const QSize n = first.size();
            const int gap = 8;
            struct Case {
                QString name;
                QSize size;      // of the box's window, without its frame
                QPoint place;    // of its frame's top left
            };
            const QSize small(240, 120);
            const QList<Case> cases = {
                {QStringLiteral("over the notice"), small, first.center() - QPoint(small.width() / 2, small.height() / 2)},
                // Its window starts below the notice: only its frame's top reaches it.
                {QStringLiteral("title bar under the notice"), small, QPoint(first.left() + 20, first.bottom())},
                // At the top, too tall for the notice below it: beside it.
                {QStringLiteral("tall at the top"), QSize(qMax(120, area.width() - n.width() - 3 * gap - 20), area.height() - n.height() / 2),
                 area.topLeft()},
                // At the right edge, under the notice: the notice above it stays on the screen.
                {QStringLiteral("at the right edge"), small, QPoint(area.right() - small.width() - 4, first.center().y())},
                // Wide at the bottom, its top over the notice's foot: the notice above it.
                {QStringLiteral("wide at the bottom"), QSize(area.width() - 40, area.top() + area.height() - first.bottom() - 40),
                 QPoint(area.left() + 10, first.bottom() - 20)},
            };
            for (const Case& c : cases) {
                Box box(c.name, c.size);
                openBox(box, c.place, [&] {
                    if (!box.frameGeometry().intersects(first))
                        faults << c.name + QStringLiteral(": the box does not reach the notice's first place");
                    if (const QString f = placeFault({&box}); !f.isEmpty())
                        faults << c.name + QStringLiteral(": ") + f;
                    shot(QStringLiteral("beside-") + QString(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
                });
                // Back in its first place once the box is gone.
                QTRY_COMPARE_WITH_TIMEOUT(standingNotice()->frameGeometry(), first, kEventWaitMs);
            }

            // A box moved onto the notice, as the user drags it by its title
            // bar: the notice steps aside again.
            Box moved(QStringLiteral("moved onto the notice"), small);
            openBox(moved, first.center() - QPoint(small.width() / 2, small.height() / 2), [&] {
                if (const QString f = placeFault({&moved}); !f.isEmpty())
                    faults << QStringLiteral("before the move: ") + f;
                const QRect now = standingNotice()->frameGeometry();
                const QPoint onto = now.center() - QPoint(small.width() / 2, small.height() / 2);
                moved.move(onto);
                settle(moved, onto);
                if (!moved.frameGeometry().intersects(now))
                    faults << QStringLiteral("the moved box does not reach the notice");
                if (const QString f = placeFault({&moved}); !f.isEmpty())
                    faults << QStringLiteral("after the move: ") + f;
                shot(QStringLiteral("beside-moved"));
            });
            QTRY_COMPARE_WITH_TIMEOUT(standingNotice()->frameGeometry(), first, kEventWaitMs);

            // A box opened from a box, over the notice's place beside the
            // first: the notice touches neither, then stands beside the first.
            Box outer(QStringLiteral("outer box"), small);
            openBox(outer, first.center() - QPoint(small.width() / 2, small.height() / 2), [&] {
                if (const QString f = placeFault({&outer}); !f.isEmpty())
                    faults << QStringLiteral("one box: ") + f;
                const QRect aside = standingNotice()->frameGeometry();
                Box inner(QStringLiteral("inner box"), small);
                openBox(inner, aside.topLeft(), [&] {
                    if (const QString f = placeFault({&outer, &inner}); !f.isEmpty())
                        faults << QStringLiteral("two boxes: ") + f;
                    shot(QStringLiteral("beside-two-boxes"));
                });
                settle(outer, outer.frameGeometry().topLeft());
                if (const QString f = placeFault({&outer}); !f.isEmpty())
                    faults << QStringLiteral("the inner box gone: ") + f;
            });
            QTRY_COMPARE_WITH_TIMEOUT(standingNotice()->frameGeometry(), first, kEventWaitMs);
        });
        QVERIFY(told);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(!standingNotice());
    }

    // Over a window that only reads (a report), alone or in a main window's
    // child frame with the focus in it, the notice says that only reading
    // is under way and nothing is changed, never that work is not saved;
    // over any other window, that nothing of the work is saved then.
    void wordsOfAReadingWindow_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<bool>("framed");
        QTest::newRow("a window that saves") << false << false;
        QTest::newRow("a window that reads") << true << false;
        QTest::newRow("a window that reads, in a child frame") << true << true;
    }
    void wordsOfAReadingWindow()
    {
        QFETCH(bool, reading);
        QFETCH(bool, framed);
        QMdiArea area;
        auto* window = new QWidget;
        auto* box = new QLineEdit(window);
        if (reading)
            ui::MarkReadingWindow(window);
        if (framed) {
            area.addSubWindow(window)->show();
            area.resize(600, 400);
            area.show();
        } else {
            window->setParent(&area);
            window->setWindowFlags(Qt::Window);
            window->resize(400, 300);
            window->show();
        }
        QApplication::setActiveWindow(window->window());
        QVERIFY(QTest::qWaitForWindowActive(window->window(), kEventWaitMs));
        box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), kEventWaitMs);
        QString words;
        QVERIFY(duringAWait([&] { words = standingNotice()->findChild<QLabel*>(QStringLiteral("ServerWaitText"))->text(); }));
        if (reading) {
            QVERIFY2(words.contains(QStringLiteral("the program is only reading, so nothing is changed")) &&
                         !words.contains(QStringLiteral("saved")),
                     qPrintable(words));
        } else {
            QVERIFY2(words.contains(QStringLiteral("nothing of this work is saved then")), qPrintable(words));
        }
        QVERIFY2(words.startsWith(QStringLiteral("Waiting for the database server")) && words.contains(QStringLiteral("Cancel")),
                 qPrintable(words));
    }
};

QV_TEST_MAIN(TestServerWaitNotice)
#include "tst_ServerWaitNotice.moc"
