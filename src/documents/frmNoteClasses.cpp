/*
 * Turns the class name of a note window into a new window object and ties that creation to the
 * window registry. The registry gets one factory for each name from NoteClassNames; a factory run
 * with the opener's values calls CreateNoteWindow, then deletes a window whose settings failed to
 * load and answers nullptr. Names are matched exactly, case included.
 */
#include "documents/frmNoteClasses.h"

#include "core/WindowRegistry.h"

namespace notes {

frmNote* CreateNoteWindow(const QString& className, int kind)
{
    // The kind counts for the first two classes alone: 209 reaches frmDCSale as it stands, while 0
    // or a negative number becomes 128.
    if (className == QLatin1String("frmDCSale"))
        return new frmDCSale(kind > 0 ? kind : 128);
    if (className == QLatin1String("frmDCProcess"))
        return new frmDCProcess(kind > 0 ? kind : 130);
    if (className == QLatin1String("frmGDNReturn"))
        return new frmGDNReturn;
    if (className == QLatin1String("frmGDNPrRet"))
        return new frmGDNPrRet;
    if (className == QLatin1String("frmGDNCharge"))
        return new frmGDNCharge;
    if (className == QLatin1String("frmGDNRej"))
        return new frmGDNRej;
    if (className == QLatin1String("frmGDNLineRej"))
        return new frmGDNLineRej;
    if (className == QLatin1String("frmGDNOnLoan"))
        return new frmGDNOnLoan;
    if (className == QLatin1String("frmDCReSale"))
        return new frmDCReSale;
    if (className == QLatin1String("frmGRNNonRet"))
        return new frmGRNNonRet;
    if (className == QLatin1String("FrmGRNProcess"))
        return new FrmGRNProcess;
    if (className == QLatin1String("frmGRNReturn"))
        return new frmGRNReturn;
    if (className == QLatin1String("frmGRNReSale"))
        return new frmGRNReSale;
    if (className == QLatin1String("frmGRNSalRet"))
        return new frmGRNSalRet;
    if (className == QLatin1String("frmGRNVendor"))
        return new frmGRNVendor;
    if (className == QLatin1String("frmGRNNonMst"))
        return new frmGRNNonMst;
    if (className == QLatin1String("frmGRNOnLoan"))
        return new frmGRNOnLoan;
    return nullptr;
}

void RegisterNoteWindows()
{
    // The name is captured by copy, so a factory run after this loop still holds its own.
    for (const QString& cls : NoteClassNames())
        RegisterWindow(cls, [cls](const QVariantMap& before) -> QWidget* {
            // Without intLocDocId in the map, toInt() gives 0 and the class's default kind
            // applies.
            frmNote* w = CreateNoteWindow(cls, before.value(QStringLiteral("intLocDocId")).toInt());
            // A window that could not read its settings is never shown.
            if (w && w->loadFailed()) {
                delete w;
                return nullptr;
            }
            return w;
        });
}

}  // namespace notes
