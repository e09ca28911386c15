#include "documents/NoteSave.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "documents/DocWindowBase.h"
#include "records/DocWriter.h"
#include "records/NoteDoc.h"
#include "documents/frmNote.h"
#include "engine/WTRate.h"
#include "platform/db/Database.h"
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

void putHeader(docs::Document& doc, frmNote& w, int kind, const QDate& date, qint64 party, bool linked,
               QLineEdit* billNo, ui::DatePicker* billDate)
{
    doc.spId = w.blnNewDoc ? 0 : w.lngTrnId;
    auto dateOr = [](ui::DatePicker* p) { return p ? p->value() : QDate::currentDate(); };
    doc.sp = {{"NewId", G.intNewId},
              {"OldId", G.intOldId},
              {"LocId", G.intLocId},
              {"SManId", 0},
              {"GdnId", 0},
              {"DocId", kind},
              {"DocDate", date},
              {"Act1Id", party},
              {"PONo", w.TxtOrderNo->text()},
              {"PODate", w.DTPOrderDate->value()},
              {"DCNo", w.txtDCNo ? w.txtDCNo->text() : QString()},
              {"DCDate", dateOr(w.dtpDCDate)},
              {"BillNo", billNo ? billNo->text() : QString()},
              {"BillDate", dateOr(billDate)},
              {"LRNo", w.txtLRNo->text()},
              {"LRDate", w.DTPLRDate->value()},
              {"VehNo", w.txtVehNo->text()},
              {"TPTName", w.txtTnpt->text()},
              {"DocRmk", w.txtRmk->toPlainText()},
              {"SttsId", linked ? QStringLiteral("2") : QStringLiteral("1")},
              {"UserId", G.intUserId}};
    doc.sf1 = {{"SttsId", G.strSttsId.isEmpty() ? QStringLiteral("1") : G.strSttsId}, {"LinkId", 0}};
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
