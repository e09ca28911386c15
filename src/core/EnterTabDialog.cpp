#include "core/EnterTabDialog.h"

#include <QAbstractButton>
#include <QKeyEvent>

void EnterTabDialog::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        QWidget* f = focusWidget();
        if (auto* b = qobject_cast<QAbstractButton*>(f)) {
            b->click();
        } else if (f && f->property("Tag").toString() != QLatin1String("NOENTER")) {
            focusNextChild();
        }
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
