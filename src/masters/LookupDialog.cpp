/*
 * Supplies the shared behaviour of modal look-up windows and three helpers for the lists in them.
 * The dialog turns a plain Esc into a click on the button given by setCancelButton and passes
 * other keys to its base class. The helpers work on controls from outside, through an event filter
 * or a header connection, so the controls need no subclass.
 */
#include "masters/LookupDialog.h"

#include "platform/ui/Keys.h"
#include "platform/ui/ListView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

LookupDialog::LookupDialog(QWidget* parent)
    : EnterTabDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setModal(true);
}

void LookupDialog::placeTwips(int left, int top, int width, int height)
{
    move(Twips(left), Twips(top));
    resize(Twips(width), Twips(height));
}

void LookupDialog::keyPressEvent(QKeyEvent* e)
{
    // Esc is consumed even when the cancel button is unset or disabled, so the base class never
    // sees it.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (m_cancel && m_cancel->isEnabled())
            m_cancel->click();
        e->accept();
        return;
    }
    EnterTabDialog::keyPressEvent(e);
}

namespace {

// The control is the filter's parent and deletes it. Returning false lets the control handle the
// release too.
class KeyUpFilter : public QObject {
public:
    KeyUpFilter(QWidget* control, std::function<void(int)> f) : QObject(control), m_f(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
            m_f(ui::vbKeyCode(static_cast<QKeyEvent*>(e)));
        return false;
    }

private:
    std::function<void(int)> m_f;
};

}  // namespace

void OnKeyUp(QWidget* control, std::function<void(int)> f)
{
    control->installEventFilter(new KeyUpFilter(control, std::move(f)));
}

void FitHeadings(ui::ListView* lvw)
{
    const QFontMetrics fm(lvw->header()->font());
    for (int c = 0; c < lvw->columnCount(); ++c) {
        if (lvw->isColumnHidden(c))
            continue;
        // A heading 80 pixels wide needs 96: a 90 pixel column grows to 96, one of 120 stays.
        const int need = fm.horizontalAdvance(lvw->headerItem()->text(c)) + 16;
        if (lvw->columnWidth(c) < need)
            lvw->setColumnWidth(c, need);
    }
}

void SortAscendingOnHeaderClick(ui::ListView* lvw)
{
    lvw->header()->setSectionsClickable(true);
    QObject::connect(lvw->header(), &QHeaderView::sectionClicked, lvw, [lvw](int col) {
        // Automatic sorting stays off, so each click sorts once.
        lvw->setSortingEnabled(false);
        lvw->sortByColumn(col, Qt::AscendingOrder);
    });
}
