#include "documents/NoteSave.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "documents/DocWindowBase.h"
#include "records/DocWriter.h"
#include "records/NoteStore.h"
#include "records/NoteDoc.h"
#include "documents/frmNote.h"
#include "engine/WTRate.h"
#include "platform/db/Database.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace notes::save {

bool checkExtraFields(frmNote& w)
{
    ui::FlexGrid* ex = w.fgExtra;
    for (int r = 1; r < ex->rows(); ++r) {
        const QString code = ex->textMatrix(r, 4).trimmed();
        const QString value = ex->textMatrix(r, 2);
        QString message;
        if (code == QLatin1String("1") && value.trimmed().isEmpty())
            message = QStringLiteral("Blank Value is not allowded.");
        else if (code == QLatin1String("2") && Val(value) < 0)
            message = QStringLiteral("Value less than zero is not allowded.");
        else if (code == QLatin1String("3") && Val(value) <= 0)
            message = QStringLiteral("Value can not be Less than or equal to zero or blank.");
        if (!message.isEmpty()) {
            ui::MsgBox(message, ui::vbInformation, QStringLiteral("Validation Message"));
            ex->setRow(r);
            ex->setCol(2);
            ex->setFocus();
            return false;
        }
    }
    return true;
}

void putDraftHeader(NoteDraft& d, frmNote& w, int kind, bool linked, QLineEdit* billNo, ui::DatePicker* billDate)
{
    d.kind = kind;
    d.spId = w.blnNewDoc ? 0 : w.lngTrnId;
    d.version = w.lngDocVer;
    d.sf1Id = w.lngDocSF1Id;
    d.prefix = w.TxtDocPrefix->text();
    d.number = w.txtDocNo->text();
    d.date = w.DTPDate->value();
    d.partyId = qint64(Val(ui::Tag(w.TxtParty)));
    d.linked = linked;
    auto dateOr = [](ui::DatePicker* p) { return p ? p->value() : QDate::currentDate(); };
    d.header = {{"PONo", w.TxtOrderNo->text()},
                {"PODate", w.DTPOrderDate->value()},
                {"DCNo", w.txtDCNo ? w.txtDCNo->text() : QString()},
                {"DCDate", dateOr(w.dtpDCDate)},
                {"BillNo", billNo ? billNo->text() : QString()},
                {"BillDate", dateOr(billDate)},
                {"LRNo", w.txtLRNo->text()},
                {"LRDate", w.DTPLRDate->value()},
                {"VehNo", w.txtVehNo->text()},
                {"TPTName", w.txtTnpt->text()},
                {"DocRmk", w.txtRmk->toPlainText()}};
}

void showRefusal(frmNote& w, const StoreRefusal& r)
{
    ui::MsgBox(r.text, r.icon, r.title);
    switch (r.what) {
    case StoreRefusal::What::Stale: {
        // The note as it stands now, out of the edit.
        const qint64 spId = w.lngTrnId;
        w.CmdCancelClick();
        w.ShowDocById(spId);
        break;
    }
    case StoreRefusal::What::Number:
        w.txtDocNo->setFocus();
        break;
    default:
        if (r.line >= 0 && r.line + 1 < w.Fg->rows()) {
            w.Fg->setRow(r.line + 1);
            w.Fg->setFocus();
        }
        break;
    }
}

void reportSaveError(const std::exception& e, qint64 spId)
{
    docwin::ReportSaveError(e, spId, docwin::NoteSaveTexts());
}

void clearAfterSave(frmNote& w)
{
    const QString prefix = w.TxtDocPrefix->text(), docNo = w.txtDocNo->text();
    ClearLockControls(&w);
    ClearControls(&w);
    w.blnEditMode = false;
    w.ClearForm();
    w.NoteSaved(prefix, docNo);
    w.TxtDocPrefix->setFocus();
}

}  // namespace notes::save
