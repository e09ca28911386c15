/*
 * Hands the caller's name, caption and position to the shared dialog frame, with dates off and one
 * fixed size.
 */
#include "reports/RptMstList.h"

RptMstList::RptMstList(const QString& className, const QString& caption, int left, int top, QWidget* parent)
    : RptDlgFrame(parent)
{
    setObjectName(className);
    setWindowTitle(caption);
    FrameOptions o;
    o.hasDates = false;
    o.width = 5340;
    o.height = 3120;
    o.left = left;
    o.top = top;
    SetUpFrame(o);
}
