/*
 * Runs frmSrchPrdAll in its multiple-choice mode, under its own object name.
 */
#include "masters/frmSrchMultiPrd.h"

frmSrchMultiPrd::frmSrchMultiPrd(QWidget* parent) : frmSrchPrdAll(parent, true)
{
    setObjectName(QStringLiteral("frmSrchMultiPrd"));
}
