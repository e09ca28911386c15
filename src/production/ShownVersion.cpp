#include "production/ShownVersion.h"

#include "platform/ui/MsgBox.h"
#include "records/NoteStore.h"
#include "records/PdnRecords.h"

namespace pdn {

namespace {
const QString kInfo = QStringLiteral("Informative message");
}

void ReportElsewhere(bool deleted, const std::function<void()>& cleared, const std::function<void()>& showAgain)
{
    ui::MsgBox(deleted ? notes::DeletedElsewhereText() : notes::ChangedElsewhereText(), ui::vbExclamation, kInfo);
    if (deleted)
        cleared();
    else
        showAgain();
}

bool StillAsShown(const std::optional<qint64>& now, qint64 shown, const std::function<void()>& cleared,
                  const std::function<void()>& showAgain)
{
    if (now && *now == shown)
        return true;
    ReportElsewhere(!now, cleared, showAgain);
    return false;
}

void ReportStaleSave(const std::function<void()>& showAgain)
{
    ui::MsgBox(docs::ChangedSinceShownText(), ui::vbExclamation, kInfo);
    showAgain();
}

}  // namespace pdn
