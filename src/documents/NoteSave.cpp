#include "documents/NoteSave.h"

#include "core/Context.h"
#include "core/LibWin.h"
#include "documents/NoteDoc.h"
#include "documents/frmNote.h"
#include "platform/db/Database.h"
#include "platform/ui/MsgBox.h"

#include <QDebug>
#include <QLineEdit>

namespace notes::save {

void reportSaveError(const std::exception& e, qint64 spId)
{
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    if (d && d->isBusy()) {
        ui::MsgBox(QStringLiteral("Someone else on network is working on same bill OR same data. Please save this bill "
                                  "after some time. Id:\r\n") +
                       QString::number(spId),
                   ui::vbInformation, QStringLiteral("Help message - Save bill after some time"));
        return;
    }
    qWarning().noquote() << "save failed:" << (d ? d->description() : QString::fromUtf8(e.what()))
                         << (d ? d->number() : 0);
    ui::MsgBox(QStringLiteral("(Saving): the document could not be written.\r\rPlease save this bill after some time."),
               ui::vbExclamation, QStringLiteral("Informative message"));
}

void clearAfterSave(frmNote& w)
{
    ClearLockControls(&w);
    ClearControls(&w);
    w.blnEditMode = false;
    w.ClearForm();
    w.TxtDocPrefix->setFocus();
}

double freeNumber(const QList<int>& kinds, const QString& prefix, double no)
{
    if (FindNoteNo(kinds, prefix, no, false) == 0)
        return no;
    return NextNoteNo(kinds, prefix);
}

}  // namespace notes::save
