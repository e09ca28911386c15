/*
 * Keeps a note number that is still free, else draws another from the same series.
 */
#include "records/NoteRecords.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "records/NoteDoc.h"

namespace notes::save {

double freeNumber(const QList<int>& kinds, const QString& prefix, double no)
{
    if (FindNoteNo(kinds, prefix, no, false) == 0)
        return no;
    // May differ from the number typed, so the caller must store this result.
    return NextNoteNo(kinds, prefix);
}

}  // namespace notes::save
