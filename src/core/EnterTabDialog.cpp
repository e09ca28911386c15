/*
 * Gives a dialog the shell's key preview during its construction.
 */
#include "core/EnterTabDialog.h"

#include "platform/ui/Controls.h"

EnterTabDialog::EnterTabDialog(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    ui::installKeyPreview(this);
}
