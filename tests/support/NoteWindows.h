// Note windows made as the tests use them: kept when closed (the test owns
// the window), and told their kind when the class alone does not load one.
#pragma once

#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "records/NoteKinds.h"
#include "reports/RptWIPBill.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

inline std::unique_ptr<notes::frmNote> OpenNoteWindow(const QString& cls, int kind)
{
    std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(cls, kind));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->isLoaded())
        w->AssignId(qint16(kind));
    return w;
}

// The company's stock control, and for a sale the production mode ("0" to
// "3" as the window keeps it; a null text leaves it), set where the save
// reads them and read again by the window.
inline void UseNoteSettings(notes::frmNote& w, const QString& control, const QString& mode = QString())
{
    SetStockControl(control);
    if (!mode.isNull())
        SetProductionSetting(mode.isEmpty() ? QString() : mode + QStringLiteral("2"));
    w.LoadSettings();
}

// The lines (product, quantity) put into the note's item grid below the
// header as typing them leaves it: product, name, unit 1, the quantity and,
// in the columns the kind has, rate 2 with its amount and the remark
// "line N"; the row after them numbered for the next line.
inline void FillNoteLines(notes::frmNote& w, const QList<std::pair<qint64, double>>& lines)
{
    const notes::GridColumns& c = notes::ColumnsOf(w.kind().family);
    w.Fg->setRows(int(lines.size()) + 2);
    int r = 0;
    for (const auto& [prd, qty] : lines) {
        ++r;
        w.Fg->setTextMatrix(r, 0, QString::number(r));
        w.Fg->setTextMatrix(r, c.prdId, QString::number(prd));
        w.Fg->setTextMatrix(r, c.name, Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prd})));
        w.Fg->setTextMatrix(r, c.unitId, QStringLiteral("1"));
        w.Fg->setTextMatrix(r, c.qty, QString::number(qty));
        if (c.rate >= 0) {
            w.Fg->setTextMatrix(r, c.rate, QStringLiteral("2"));
            w.Fg->setTextMatrix(r, c.amount, QString::number(2 * qty));
        }
        if (c.remark >= 0)
            w.Fg->setTextMatrix(r, c.remark, QStringLiteral("line %1").arg(r));
    }
    w.Fg->setTextMatrix(r + 1, 0, QString::number(r + 1));
}

// A window of the class, shown and active, with a new document "T" 1 started
// ten days into the year (its number confirmed with Yes); null when the
// window never became active.
inline std::unique_ptr<notes::frmNote> NewNoteShown(MsgRecorder& rec, const QString& cls, int kind = 0)
{
    std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(cls, kind));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (kind != 0 && !w->isLoaded())
        w->AssignId(qint16(kind));
    w->show();
    QApplication::setActiveWindow(w.get());
    if (!QTest::qWaitForWindowActive(w.get(), kEventWaitMs))
        return nullptr;
    w->TxtDocPrefix->setText(QStringLiteral("T"));
    w->txtDocNo->setText(QStringLiteral("1"));
    rec.answer(ui::vbYes);
    w->ValidateDocNo();
    w->DTPDate->setValue(G.dtFrDt.addDays(10));
    rec.clear();
    return w;
}

// A saved note printed through the print dialog to a text file outside the
// installation, with the templates of the source tree; the text printed
// (empty when none was).
inline QString PrintedNote(int kind, qint64 spId)
{
    for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
        if (!QFile::exists(QDir(G.strAppPath).filePath(name)))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
    G.intRptDocId = qint16(kind);
    G.lngPrnTrnId = qint32(spId);
    RptWIPBill dlg;
    dlg.optFile->setChecked(true);
    // Outputs go outside the installation.
    QTemporaryDir out;
    const QString txt = out.filePath(QStringLiteral("note%1-%2.txt").arg(kind).arg(spId));
    dlg.txtFileName->setText(txt);
    dlg.cmdOk->click();
    QFile printed(txt);
    return printed.open(QIODevice::ReadOnly) ? QString::fromUtf8(printed.readAll()) : QString();
}
