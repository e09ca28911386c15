/*
 * Appends one caption and text-box row to a form's grid and returns the box.
 */
#include "core/LabelledBox.h"

#include "core/LibWin.h"
#include "platform/ui/Controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

QLineEdit* AddLabelledBox(QGridLayout* grid, QWidget* form, const char* name, const char* caption)
{
    auto* box = new QLineEdit(form);
    box->setObjectName(QLatin1String(name));
    auto* label = new QLabel(QLatin1String(caption), form);
    label->setObjectName(QStringLiteral("lbl") + QLatin1String(name));
    label->setBuddy(box);
    // Read once, before adding the label: that makes rowCount() grow, so a second read would put
    // the box a row lower.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    QObject::connect(ui::events(box), &ui::ControlEvents::gotFocus, box, [box] { SelAllText(box); });
    return box;
}
