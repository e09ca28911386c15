#include "documents/SaveFate.h"

#include "core/LibWinValues.h"
#include "documents/DocWindowBase.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace docwin {

namespace {

class Hold;

// The holds by their windows.
QHash<const QWidget*, Hold*>& holds()
{
    static QHash<const QWidget*, Hold*> all;
    return all;
}

// The hold of one window: the window disabled as a whole (so none of its
// boxes, lines or buttons takes a key or a click, whatever has the focus),
// and a line across its foot that says why, readable though disabled. Gone
// with the answer, the window's own enabled states coming back as they
// were, or with the window.
class Hold : public QObject {
public:
    Hold(QWidget* window, const QString& noun) : m_window(window), m_key(window)
    {
        holds().insert(m_key, this);
        // A window closed meanwhile takes its banner with it; the hold goes after.
        connect(window, &QObject::destroyed, this, [this] {
            holds().remove(m_key);
            m_window.clear();
            deleteLater();
        });
        m_wasEnabled = window->isEnabled();
        m_banner = new QLabel(window);
        m_banner->setObjectName(QStringLiteral("SaveFateBanner"));
        m_banner->setText(QStringLiteral("Whether this %1 was saved is being asked of the database server: it can not "
                                         "be changed until the server answers.")
                              .arg(noun));
        m_banner->setWordWrap(true);
        m_banner->setMargin(6);
        m_banner->setAutoFillBackground(true);
        QPalette p = m_banner->palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(g, QPalette::Window, QColor(255, 243, 191));
            p.setColor(g, QPalette::WindowText, Qt::black);
        }
        m_banner->setPalette(p);
        place();
        m_banner->show();
        m_banner->raise();
        window->setEnabled(false);
        window->installEventFilter(this);
    }

    ~Hold() override
    {
        if (holds().value(m_key) == this)
            holds().remove(m_key);
        if (!m_window)
            return;
        m_window->removeEventFilter(this);
        delete m_banner;
        m_window->setEnabled(m_wasEnabled);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_window && e->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    void place()
    {
        // Over the window's buttons (none of them can be used meanwhile),
        // so that the document, its number and its lines stay in sight.
        const int w = m_window->width(), h = m_banner->heightForWidth(w);
        m_banner->setGeometry(0, m_window->height() - h, w, h);
    }

    QPointer<QWidget> m_window;
    const QWidget* m_key;
    QPointer<QLabel> m_banner;
    bool m_wasEnabled = true;
};

Hold* holdOf(const QWidget* window) { return window ? holds().value(window) : nullptr; }

}  // namespace

QString NumberText(const QString& prefix, const QString& docNo)
{
    return prefix.isEmpty() ? docNo : prefix + QLatin1Char(' ') + docNo;
}

bool SaveFateAwaited(const QWidget* window) { return holdOf(window) != nullptr; }

bool RefusedWhileFateUnknown(QWidget* window, const QString& noun)
{
    if (!SaveFateAwaited(window))
        return false;
    ui::MsgBox(QStringLiteral("Whether the last save of this %1 was kept is not known yet: the program is asking the "
                              "database server and tells you as soon as it answers. Save the %1 again only if it "
                              "was not saved.")
                   .arg(noun),
               ui::vbInformation, QStringLiteral("Informative message"));
    return true;
}

void AwaitSaveFate(QWidget* window, std::shared_ptr<const db::CommitCheck> check, const QString& words, UnknownSave save)
{
    // This window tells its own save's outcome: no other report tells it again.
    db::takeUnansweredCommits();
    if (!check) {   // nothing can tell: the words say how to find out
        ui::MsgBox(words, ui::vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    // Held before the words: nothing typed meanwhile could be lost to the answer.
    delete holdOf(window);
    new Hold(window, save.noun);
    ui::MsgBox(words + QLatin1Char(' ') + ui::CommitAskedText(), ui::vbExclamation, QStringLiteral("Informative message"));
    QPointer<QWidget> target(window);
    ui::WatchCommit(std::move(check), qApp, [target, save](db::CommitCheck::Outcome o) {
        using Outcome = db::CommitCheck::Outcome;
        const QString number = NumberText(save.prefix, save.docNo);
        if (target)
            delete holdOf(target);
        switch (o) {
        case Outcome::Kept:
            if (target && save.showKept) {
                save.showKept();
                if (!save.docNo.isEmpty())
                    ShowSaved(target, save.prefix, save.docNo);
            }
            ui::MsgBox(number.isEmpty() ? QStringLiteral("The %1 was saved.").arg(save.noun)
                                        : QStringLiteral("The %1 was saved as %2.").arg(save.noun, number),
                       ui::vbInformation, QStringLiteral("Informative message"));
            return;
        case Outcome::NotKept:
            ui::MsgBox(number.isEmpty()
                           ? QStringLiteral("The %1 was not saved: nothing of it was stored. Please save it again.").arg(save.noun)
                           : QStringLiteral("The %1 %2 was not saved: nothing of it was stored. Please save it again.")
                                 .arg(save.noun, number),
                       ui::vbExclamation, QStringLiteral("Informative message"));
            return;
        case Outcome::NotKnownYet:
        case Outcome::StillHeld:
            break;
        }
        const QString which = number.isEmpty() ? save.noun : save.noun + QLatin1Char(' ') + number;
        ui::MsgBox(QStringLiteral("Whether the %1 was saved is still not known: the database server has not told it "
                                  "in %2. Look for it before saving it again (%3): if it is there, it was saved.")
                       .arg(which, ui::CommitAskLimitText(),
                            number.isEmpty() ? QStringLiteral("show it again") : QStringLiteral("open it by its number")),
                   ui::vbExclamation, QStringLiteral("Informative message"));
    });
}

}  // namespace docwin
