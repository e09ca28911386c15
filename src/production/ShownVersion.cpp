/*
 * Keeps a numbered window in step when its document was saved or deleted on another computer.
 * stillAsShown compares the stored version with the one on screen, and on a difference
 * reportElsewhere shows the document again or clears the window. A save whose answer never came
 * goes through awaitSaveFate. The derived window supplies ids, versions and clearing steps through
 * virtual methods.
 */
#include "production/ShownVersion.h"

#include "core/LibWin.h"
#include "documents/SaveFate.h"
#include "platform/ui/MsgBox.h"
#include "records/PdnRecords.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace pdn {

namespace {
const QString kInfo = QStringLiteral("Informative message");
}

QString ChangedElsewhereText() { return QStringLiteral("This document was changed on another computer; it is shown again."); }
QString DeletedElsewhereText() { return QStringLiteral("This document was deleted on another computer."); }

bool ShownDocWindow::stillAsShown()
{
    const qint64 id = shownId();
    // With no document on screen there is no version to compare, so the action may go on.
    if (id <= 0)
        return true;
    std::optional<qint64> now;
    try {
        now = currentVersion(id);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    if (now && *now == shownVersion())
        return true;
    // Reached with no stored version, which means deleted, or with a different one, which means
    // saved again.
    reportElsewhere(!now, id);
    return false;
}

void ShownDocWindow::reportElsewhere(bool deleted, qint64 id)
{
    ui::MsgBox(deleted ? DeletedElsewhereText() : ChangedElsewhereText(), ui::vbExclamation, kInfo);
    if (deleted)
        clearAfterErase();
    else
        showAgain(id);
}

void ReportStaleSave(const std::function<void()>& showAgain)
{
    ui::MsgBox(docs::ChangedSinceShownText(), ui::vbExclamation, kInfo);
    showAgain();
}

void ShownDocWindow::reportStaleSave(qint64 id)
{
    ReportStaleSave([this, id] { showAgain(id); });
}

void ShownDocWindow::showAgain(qint64 id)
{
    // The entry is left before the read, so a document that cannot be read leaves a cleared window
    // with Edit and Delete not enabled here.
    cancelEntry();
    if (ShowDocById(id)) {
        m_header.cmdEdit->setEnabled(true);
        m_header.cmdDelete->setEnabled(true);
    }
}

void ShownDocWindow::clearAfterErase()
{
    clearValues();
    ClearLockControls(this);
    clearForm();
    m_header.prefix->setFocus();
    m_browse.reread([this](const std::exception& e) { reportError(e); });
}

void ShownDocWindow::awaitSaveFate(const db::DbError& e, qint64 id, const QString& prefix, const QString& docNo,
                                   std::function<void()> kept)
{
    // The answer may come after the window was closed; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<ShownDocWindow> self(this);
    docwin::AwaitSaveFate(this, e.commitCheck(), e.description(),
                          {QStringLiteral("document"), prefix, docNo, [self, id, prefix, docNo, kept] {
                               if (!self)
                                   return;
                               self->closeSeries();
                               self->showAgain(id);
                               self->m_header.cmdPrint->setEnabled(true);
                               self->m_browse.resumeAfter(prefix, docNo.toDouble());
                               self->blnSaved = true;
                               if (kept)
                                   kept();
                           }});
}

bool ShownDocWindow::refusedWhileFateUnknown() { return docwin::RefusedWhileFateUnknown(this, QStringLiteral("document")); }

bool ShownDocWindow::saveRefusedWhileFateUnknown()
{
    return docwin::SaveRefusedWhileFateUnknown(this, QStringLiteral("document"));
}

}  // namespace pdn
