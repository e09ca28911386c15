#include "support/CleanUp.h"

#include <QByteArray>
#include <QTest>

namespace testcleanup {

void Tell(const char* what, int step, int steps, const std::source_location& where)
{
    QByteArray text = "a test's clean-up failed";
    if (steps > 1)
        text += " at its step " + QByteArray::number(step) + " of " + QByteArray::number(steps);
    text += ": ";
    text += what ? what : "an exception that is no std::exception";
    // A failure that came first stays the test's own: this one is only told beside it.
    if (QTest::currentTestFunction() && !QTest::currentTestFailed())
        QTest::qFail(text.constData(), where.file_name(), int(where.line()));
    else
        qWarning("%s (%s:%u)", text.constData(), where.file_name(), unsigned(where.line()));
}

}  // namespace testcleanup
