/*
 * Builds and drives what the document windows have in common. A window makes its controls, hands
 * them over in a Header and passes callbacks; the wiring functions turn key, focus and leave
 * events into calls of these. A typed number goes through CheckDocNo, which clears the window,
 * shows a document, starts a new one or refuses the move, while the arrows go through Series,
 * which works on the window's own open flag, entries and position. Master data is read over
 * G.cnMst and saved documents over G.cnYear. After a failed save, ReportSaveError picks the one
 * message that fits the error.
 */
#include "documents/DocWindowBase.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/LibWinValues.h"
#include "core/QtyDecimals.h"
#include "documents/SaveFate.h"
#include "masters/frmActMst.h"
#include "platform/db/Database.h"
#include "platform/db/Keys.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace docwin {

namespace {

// Runs `fn` on the key events of an object before the object sees them;
// true swallows the event. Lives as long as the object.
class KeyFilter : public QObject {
public:
    // The target becomes the Qt parent, so nobody has to keep or delete the filter. Qt asks the
    // filter installed last first, so a KeyFilter added later to the same object sees its keys
    // earlier.
    KeyFilter(QObject* target, std::function<bool(QKeyEvent*)> fn) : QObject(target), m_fn(std::move(fn))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // These two types are QKeyEvents, which makes the cast below valid. Other events,
        // ShortcutOverride among them, pass through untouched.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        return m_fn(static_cast<QKeyEvent*>(e));
    }

private:
    std::function<bool(QKeyEvent*)> m_fn;
};

}  // namespace

// ---- construction ---------------------------------------------------------------

QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* MakeBox(QWidget* parent, const char* name)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

ui::ComboBox* MakeCombo(QWidget* parent, const char* name)
{
    auto* c = new ui::ComboBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

ui::DatePicker* MakeDate(QWidget* parent, const char* name)
{
    auto* d = new ui::DatePicker(parent);
    d->setObjectName(QLatin1String(name));
    d->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // In a QDialog a push button is auto-default unless told otherwise, and Enter in a text box
    // could then press it.
    b->setAutoDefault(false);
    return b;
}

// Two signals share the work: keyDown carries the shift state and so handles the line-break
// combinations, while keyPress knows only the key and zeroes Enter, so that the text box does not
// add a break of its own.
void WireNarration(QPlainTextEdit* box)
{
    QObject::connect(ui::events(box), &ui::ControlEvents::keyDown, box, [box](int& code, int shift) {
        if (code == ui::vbKeyReturn && (shift & (ui::vbShiftMask | ui::vbCtrlMask))) {
            // insertPlainText works at the cursor and replaces a selection, just as typing would.
            box->insertPlainText(QStringLiteral("\n"));
            code = 0;
        }
    });
    QObject::connect(ui::events(box), &ui::ControlEvents::keyPress, box, [](int& key) {
        if (key == ui::vbKeyReturn)
            key = 0;
    });
}

void NoSpacePress(const QList<QPushButton*>& buttons)
{
    // The button itself never sees the space bar, pressed or released, by
    // whatever way the focus came to it and the key reached it.
    for (QPushButton* b : buttons)
        if (b)
            new KeyFilter(b, [](QKeyEvent* e) {
                // Qt presses a button on Key_Select as well as on the space bar, and the click
                // itself comes with the release, so both keys are held back in both directions.
                return (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
                       (e->key() == Qt::Key_Space || e->key() == Qt::Key_Select);
            });
}

void MakeSeriesButtons(QWidget* parent, QPushButton*& up, QPushButton*& down, bool bold)
{
    // Wingdings 3 draws the letters p and q as an up and a down triangle. In another font they
    // would show as plain letters, hence the test for the font before these captions are kept.
    up = MakeButton(parent, "cmdUp", QStringLiteral("p"));
    down = MakeButton(parent, "cmdDown", QStringLiteral("q"));
    // The size and the bold flag apply on this branch only; the Unicode triangles of the other
    // branch keep the button's ordinary font.
    if (QFontDatabase::families().contains(QStringLiteral("Wingdings 3"))) {
        QFont f(QStringLiteral("Wingdings 3"), 8);
        f.setBold(bold);
        up->setFont(f);
        down->setFont(f);
    } else {
        up->setText(QString(QChar(0x25B2)));
        down->setText(QString(QChar(0x25BC)));
    }
}

// ---- the numbering header ------------------------------------------------------

void EnableBrowsing(const Header& h)
{
    // The casts give the braced list a single element type. Edit, Delete and Print are left out
    // because they need a document: CheckDocNo enables Edit and Delete once it has shown one, and
    // NumberedWindow::step enables all three.
    for (QWidget* w : {static_cast<QWidget*>(h.docNo), static_cast<QWidget*>(h.prefix), static_cast<QWidget*>(h.up),
                       static_cast<QWidget*>(h.down), static_cast<QWidget*>(h.cmdNew), static_cast<QWidget*>(h.cmdClose),
                       static_cast<QWidget*>(h.cmdSearch), static_cast<QWidget*>(h.cmdCancel)})
        if (w)
            w->setEnabled(true);
}

void LockForEntry(const Header& h)
{
    // Cancel and Close are not in the list, so this lock leaves the operator the ways out of an
    // entry. A control the window does not have is null and is skipped.
    for (QWidget* w : {static_cast<QWidget*>(h.up), static_cast<QWidget*>(h.down), static_cast<QWidget*>(h.prefix),
                       static_cast<QWidget*>(h.docNo), static_cast<QWidget*>(h.cmdNew), static_cast<QWidget*>(h.cmdEdit),
                       static_cast<QWidget*>(h.cmdDelete), static_cast<QWidget*>(h.cmdSearch),
                       static_cast<QWidget*>(h.cmdPrint)})
        if (w)
            w->setEnabled(false);
}

void OpenForEntry(QWidget* window, const Header& h, const QString& prefix, qint64 number,
                  const std::function<void()>& clear)
{
    // The order matters. EnableControls opens everything, so the lock has to come last or it would
    // be undone, and clear may empty the number boxes, so the prefix and number are written after
    // it.
    EnableControls(window);
    clear();
    h.prefix->setText(prefix);
    h.docNo->setText(QString::number(number));
    LockForEntry(h);
}

namespace {

// A box whose text is selected when it gets the focus keeps it selected
// when a click gave it the focus: the click's press would otherwise put the
// cursor at the end of a number that arrived with the focus (the prefix's
// proposal), and a number typed would be added to it.
class SelectedOnClick : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // One click reaches the box as FocusIn and then as a button press. The first arms m_keep
        // and the second uses it up, so a further click in the focused box places the cursor as
        // usual. Focus gained by Tab or by code does not arm it.
        switch (e->type()) {
        case QEvent::FocusIn:
            m_keep = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
            break;
        case QEvent::FocusOut:
            m_keep = false;
            break;
        case QEvent::MouseButtonPress:
            if (m_keep && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                m_keep = false;
                auto* box = qobject_cast<QLineEdit*>(o);
                // True withholds the press from the line edit, which would drop the selection.
                // Without a selection there is nothing to keep, and the press goes through.
                return box && box->hasSelectedText();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool m_keep = false;
};

}  // namespace

// The prefix and number boxes must exist by now, since they are used without a null test. The
// callbacks are copied into the connections and the Header itself is not kept, so later changes to
// its pointers have no effect here.
void WireNumberBoxes(QWidget* owner, const Header& h, std::function<void(bool up)> step,
                     std::function<void()> validatePrefix, std::function<bool()> validateDocNo,
                     std::function<bool(int key)> extraKey)
{
    ui::setDiscardApostrophe(h.prefix);
    for (QLineEdit* b : {h.prefix, h.docNo}) {
        QObject::connect(ui::events(b), &ui::ControlEvents::gotFocus, b, [b] { SelAllText(b); });
        b->installEventFilter(new SelectedOnClick(b));
    }
    QObject::connect(ui::events(h.docNo), &ui::ControlEvents::keyPress, owner, [extraKey](int& key) {
        const bool digit = key >= '0' && key <= '9';
        // extraKey is tested before the call because calling an empty std::function throws.
        if (!digit && key != 8 && key != 13 && !(extraKey && extraKey(key)))
            key = 0;
    });
    QObject::connect(ui::events(h.prefix), &ui::ControlEvents::keyDown, owner, [step](int& code, int) {
        if (code == ui::vbKeyPageUp) {
            code = 0;
            step(true);
        } else if (code == ui::vbKeyPageDown) {
            code = 0;
            step(false);
        }
    });
    // The cancel flag is ignored here: validatePrefix can propose a number but has no means of
    // holding the focus in the prefix box.
    QObject::connect(ui::events(h.prefix), &ui::ControlEvents::validate, owner,
                     [validatePrefix](bool&) { validatePrefix(); });
    // The senses are opposite: validateDocNo returns true when the number may stand, while cancel
    // is true when the focus has to stay.
    QObject::connect(ui::events(h.docNo), &ui::ControlEvents::validate, owner,
                     [validateDocNo](bool& cancel) { cancel = !validateDocNo(); });
}

bool CheckDocNo(const Header& h, const DocNoCheck& c, bool& blnNewDoc)
{
    // The prefix is emptied before clearWindow runs, as DocNoCheck promises its callback, and an
    // empty number never blocks the way out of the box.
    if (h.docNo->text().isEmpty()) {
        h.prefix->clear();
        c.clearWindow();
        return true;
    }
    const QString prefix = h.prefix->text();
    const double no = Val(h.docNo->text());
    // The plain comparisons come first, so stillAsShown runs only when the boxes name the document
    // on screen. shownNo is -1 until MarkShown has run, so no number of zero or more matches
    // before that. The prefix is compared without regard to case or outer blanks.
    if (c.stillAsShown && no == h.shownNo && prefix.trimmed().compare(h.shownPrefix.trimmed(), Qt::CaseInsensitive) == 0 &&
        !c.stillAsShown())
        return false;
    qint64 found = 0;
    try {
        found = c.find(prefix, no);
    } catch (const std::exception& e) {
        // A look-up that failed decides nothing: the number is refused.
        c.report(e);
        return false;
    }
    if (found < 0)
        return true;  // taken by another kind of the series; find has said so
    if (found > 0) {
        // If show fails, the three buttons stay as they were. The focus may leave the box in
        // either case, because the number itself was found.
        if (c.show(found)) {
            h.cmdEdit->setEnabled(true);
            h.cmdDelete->setEnabled(true);
            h.cmdSearch->setEnabled(true);
        }
        return true;
    }
    if (ui::MsgBox(c.question, ui::vbYesNo | ui::vbQuestion, QStringLiteral("Question")) == ui::vbYes) {
        c.startNew(prefix, c.whole(no));
        return true;
    }
    c.putBack();
    blnNewDoc = false;
    return false;
}

void PutBackNoteNumber(const Header& h, qint64 spId)
{
    // An id of zero or less skips the query and leaves a null value. That gives an empty text, so
    // it takes the same path as a document whose row is gone.
    const QVariant no =
        spId > 0 ? GetFldVal(G.cnYear, QStringLiteral("select DocNo from SP where SPId = ?"), {spId}) : QVariant();
    if (Str(no).isEmpty()) {
        // No document on screen (or it is gone): the number goes, the series
        // stays; an emptied prefix would propose a series of its own.
        h.docNo->clear();
        return;
    }
    h.docNo->setText(notes::DocNoText(no));
    h.prefix->setText(Str(GetFldVal(G.cnYear, QStringLiteral("select DocPref from SP where SPId = ?"), {spId})));
}

void MarkShown(Header& h)
{
    h.shownPrefix = h.prefix->text();
    // Val is also what CheckDocNo applies to the box, so an unchanged text gives exactly the same
    // double there and the test with == holds.
    h.shownNo = Val(h.docNo->text());
}

bool ConfirmQuit(bool yesDefault)
{
    // The second button is No, so an Enter pressed in passing leaves the window open unless the
    // caller asked for Yes as the default.
    return ui::MsgBox(QStringLiteral("Are you sure to Quit?"),
                      ui::vbYesNo | ui::vbQuestion | (yesDefault ? ui::vbDefaultButton1 : ui::vbDefaultButton2),
                      QString()) == ui::vbYes;
}

bool CloseWhileFateUnknown(QWidget* window)
{
    // The result tells that the close was dealt with, not that the window closed: the hold may
    // refuse it and the caller still gets true.
    if (SaveFateAwaited(window)) {
        window->close();
        return true;
    }
    // Freed at the limit, its save's answer not told yet: the question says
    // what becomes of that save.
    const std::optional<bool> agreed = AskCloseWhileFateUntold(window);
    // There are three outcomes. No value means there is no such save, and the caller goes on to
    // its own question. Yes closes the window. No keeps it open but still returns true, so the
    // operator is not asked a second time.
    if (!agreed)
        return false;
    if (*agreed)
        window->close();
    return true;
}

// ---- the extra-field grid -----------------------------------------------------------

void FitColumnsInView(ui::FlexGrid* grid, int narrow, int last, int minWidth)
{
    // With a grid 500 wide, a frame of 1 and a scroll bar of 17, room is 500 - 2 - 17 = 481.
    // Columns adding up to 520 are 39 too wide, so a narrow column of 200 becomes 161. With a
    // minWidth of 180 it stops at 180 and part of the excess remains. Columns that fit are left
    // alone.
    const int room = grid->width() - 2 * grid->frameWidth() - grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    int right = 0;
    for (int c = 0; c <= last; ++c)
        right += grid->columnWidth(c);
    if (right > room)
        grid->horizontalHeader()->resizeSection(narrow, qMax(minWidth, grid->columnWidth(narrow) - (right - room)));
}

void FillExtraFields(ui::FlexGrid* grid, int docId, qint64 spId)
{
    // One row is the heading, so this drops the fields of the document shown before.
    grid->setRows(1);
    // The values come from the year's connection and the field definitions from the master
    // connection, so the two are matched here by field id instead of in one statement. A new
    // document has no values to read.
    QHash<qint64, QString> values;
    if (spId > 0)
        for (auto rs = RequireConn(G.cnYear)->query(
                 QStringLiteral("select SPFldId, SpFldVal from SpFldDet where SPId = ? and SpFldDocType = '1'"), {spId});
             rs.next();)
            if (!values.contains(rs.lng(QStringLiteral("SPFldId"))))
                values.insert(rs.lng(QStringLiteral("SPFldId")), rs.str(QStringLiteral("SpFldVal")));
    int row = 0;
    for (auto rs = RequireConn(G.cnMst)->query(
             QStringLiteral("select SPFldId, SpFldName, SpFldValid from SpFldMst where SpFldNewId = ? and SpFldDocId = ? "
                            "and SpFldDocType = '1' order by SPFldId"),
             {G.intNewId, docId});
         rs.next();) {
        ++row;
        // Row 0 is the heading, so the first field needs two rows, the second three, and so on.
        grid->setRows(row + 1);
        const qint64 id = rs.lng(QStringLiteral("SPFldId"));
        grid->setTextMatrix(row, 0, QString::number(row));
        grid->setTextMatrix(row, 1, rs.str(QStringLiteral("SpFldName")));
        // A field without a stored value gets an empty text, the hash's default, so fields defined
        // after the document was saved still appear.
        grid->setTextMatrix(row, 2, values.value(id));
        grid->setTextMatrix(row, 3, QString::number(id));
        grid->setTextMatrix(row, 4, rs.str(QStringLiteral("SpFldValid")));
    }
}

void WireExtraFields(QWidget* owner, ui::FlexGrid* grid, QLineEdit* box, std::function<void(int& key)> valueKey,
                     std::function<bool()> check)
{
    // Enter on a name goes to its value; on a value, to the next field's
    // value, and from the last one on to the next control.
    auto nextField = [grid] {
        // With a heading and three fields, rows() is 4: from row 2 the test 3 < 4 moves on to row
        // 3, and from row 3 the test 4 < 4 fails, so Tab leaves the grid.
        if (grid->row() + 1 < grid->rows())
            grid->setRow(grid->row() + 1);
        else
            ui::sendTab(grid);
    };
    QObject::connect(grid, &ui::FlexGrid::keyPress, owner, [grid, valueKey, nextField](int& key) {
        if (key == 13) {
            if (grid->col() == 2)
                nextField();
            else
                ui::postKey(Qt::Key_Right);
            return;
        }
        // Typing counts only in the value column and below the heading; the serial number and the
        // name cannot be overwritten this way.
        if (grid->col() != 2 || grid->row() < 1)
            return;
        if (key == '\'')
            key = 0;
        // valueKey also runs for a dropped apostrophe, and then receives 0. It gets the key by
        // reference, so it can change or swallow it.
        valueKey(key);
    });
    // The box's text goes into the cell when check allows (true); else the
    // box keeps the focus.
    auto commit = [grid, box, check] {
        if (!check()) {
            box->setFocus();
            return false;
        }
        // The cell is written before the box is cleared and hidden. Hiding a focused box makes it
        // lose the focus, which can run the lostFocus handler below, and by then the value is
        // already in the grid.
        grid->setText(box->text());
        box->clear();
        box->hide();
        grid->setFocus();
        return true;
    };
    QObject::connect(ui::events(box), &ui::ControlEvents::keyPress, owner, [commit, nextField](int& key) {
        if (key == '\'') {
            key = 0;
            return;
        }
        if (key != 13)
            return;
        key = 0;
        // commit writes into the grid's current cell, so the row may move only afterwards. After a
        // refusal the row stays and the box keeps its text.
        if (commit())
            nextField();
    });
    // Tab in the box takes its text as Enter does, then leaves the grid as a
    // Tab on the grid does: on to the narration (Shift+Tab back to the item
    // grid), never back to the header with the value lost.
    new KeyFilter(box, [grid, commit](QKeyEvent* e) {
        if (e->type() != QEvent::KeyPress || (e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab))
            return false;
        // Qt normally reports Shift+Tab as Key_Backtab; a Tab that carries the Shift modifier is
        // treated alike.
        const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        if (commit())
            ui::postKey(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier, grid);
        // The key is swallowed even when commit refused the text; otherwise Tab would move the
        // focus off the box that commit has just given it to.
        return true;
    });
    // The text is not taken over here: Enter and Tab are the keys that commit. A disabled grid
    // cannot take the focus, so it is asked first.
    QObject::connect(ui::events(box), &ui::ControlEvents::lostFocus, owner, [grid, box] {
        box->hide();
        if (grid->isEnabled())
            grid->setFocus();
    });
}

bool CheckExtraValue(const QString& valid, const QString& text, bool blankTrimmed)
{
    QString refusal;
    // Blank text counts as 0 in the two numeric rules, so type "2" lets it pass (0 < 0 is false)
    // and type "3" refuses it (0 <= 0 is true). blankTrimmed matters for type "1" alone, and a
    // valid type other than these three accepts any text.
    if (valid == QLatin1String("1") && (blankTrimmed ? text.trimmed() : text).isEmpty())
        refusal = QStringLiteral("Blank Value is not allowded.");
    else if (valid == QLatin1String("2") && Val(text) < 0)
        refusal = QStringLiteral("Value less than zero is not allowded.");
    else if (valid == QLatin1String("3") && Val(text) <= 0)
        refusal = QStringLiteral("Value less than or equal to zero or blank is not allowded.");
    if (refusal.isEmpty())
        return true;
    ui::MsgBox(refusal, ui::vbInformation, QStringLiteral("Validaiton Message"));
    return false;
}

// ---- series -----------------------------------------------------------------------

Series::Series(bool& open, QList<SeriesEntry>& entries, int& pos, Reader reader, SeriesTexts texts)
    : m_open(open), m_entries(entries), m_pos(pos), m_reader(std::move(reader)), m_texts(std::move(texts))
{
}

void Series::close()
{
    // The resume point is kept, so closing the series again between a save and the next step does
    // not lose the document to go on from.
    m_open = false;
    m_entries.clear();
    m_pos = -1;
}

void Series::resumeAfter(const QString& prefix, double docNo)
{
    // The entries in hand were read before the save and may lack the new document. Closing makes
    // the next step read the series again.
    close();
    m_resumePrefix = prefix;
    m_resumeNo = docNo;
}

qint64 Series::step(bool up, const QString& prefix, const QString& docNoTyped, const std::function<void()>& emptied,
                    const std::function<void(const std::exception&)>& report)
{
    QString docNoText = docNoTyped;
    // A number in the box has precedence over the remembered one. The format 'f' with no decimals
    // writes 1234567 in full, where the default format would give 1.23457e+06.
    if (!m_open && docNoText.isEmpty() && m_resumeNo > 0 && prefix.compare(m_resumePrefix, Qt::CaseInsensitive) == 0)
        docNoText = QString::number(m_resumeNo, 'f', 0);
    // The resume point serves one opening only. It is dropped even when the prefix differs or a
    // number was typed, so it cannot surface later out of place.
    if (!m_open)
        m_resumeNo = 0;
    if (!m_open) {
        m_prefix = prefix;
        m_byPrefix = !prefix.isEmpty();
        // m_open is still false here, so after a failed read or an empty series the next step
        // starts over with a fresh read.
        try {
            m_entries = m_reader(m_prefix, m_byPrefix);
        } catch (const std::exception& e) {
            report(e);
            return 0;
        }
        if (m_entries.isEmpty()) {
            ui::MsgBox(QStringLiteral("No records"), ui::vbInformation, m_texts.noRecordsTitle);
            emptied();
            return 0;
        }
        m_open = true;
        m_pos = 0;
        if (!docNoText.isEmpty()) {
            const double no = Val(docNoText);
            for (int i = 0; i < m_entries.size(); ++i)
                if (m_entries.at(i).docNo == no) {
                    // Take three entries with the shown number at index 1: up opens on index 2 and
                    // down on index 0. With the number at index 2, up gives 3, which is past the
                    // end, so firstPastEnd takes index 0 and otherwise it stays on 2. A number
                    // that is not in the list leaves the position at 0.
                    const int next = up ? i + 1 : i - 1;
                    m_pos = next >= 0 && next < m_entries.size() ? next : m_texts.firstPastEnd ? 0 : i;
                    break;
                }
        }
    } else if (up) {
        // With three entries and the position at 2, the step gives 3, the message appears and the
        // position returns to 2. The id returned is then that of the same document, which the
        // caller shows once more.
        if (++m_pos >= m_entries.size()) {
            ui::MsgBox(m_texts.last, ui::vbInformation, QString());
            m_pos = int(m_entries.size()) - 1;
        }
    } else if (--m_pos < 0) {
        ui::MsgBox(m_texts.first, ui::vbInformation, QString());
        m_pos = 0;
    }
    // This relies on an open series having at least one entry: opening gives up on an empty list,
    // and reread closes the series when nothing is left.
    return m_entries.at(m_pos).spId;
}

void Series::reread(const std::function<void(const std::exception&)>& report)
{
    if (!m_open)
        return;
    try {
        // The prefix is the one the series was opened with, whatever the prefix box holds by now.
        m_entries = m_reader(m_prefix, m_byPrefix);
    } catch (const std::exception& e) {
        if (report)
            report(e);
        // Entries that could not be refreshed are not kept: the empty list closes the series
        // below, and the next step opens it anew.
        m_entries.clear();
    }
    if (m_entries.isEmpty())
        close();
    else
        m_pos = qBound(0, m_pos, int(m_entries.size()) - 1);
}

// ---- the numbered entry window ---------------------------------------------------------

NumberedWindow::NumberedWindow(QWidget* parent, Series::Reader reader, SeriesTexts texts)
    : QWidget(parent), m_browse(blnBrowseOpen, m_series, m_seriesPos, std::move(reader), std::move(texts))
{
}

void NumberedWindow::CmdCloseClick()
{
    if (CloseWhileFateUnknown(this))
        return;
    if (ConfirmQuit())
        close();
}

void NumberedWindow::closeEvent(QCloseEvent* e)
{
    // A window that is closed without being deleted can be shown again, and it should then read
    // its series afresh.
    closeSeries();
    QWidget::closeEvent(e);
}

void NumberedWindow::step(bool up)
{
    // The refusal comes before anything moves, so neither the position nor the document on screen
    // changes while a save is undecided.
    if (RefusedWhileFateUnknown(this, QStringLiteral("document")))
        return;
    const qint64 id = m_browse.step(
        up, m_header.prefix->text(), m_header.docNo->text(), [this, up] { seriesEmpty(up); },
        [this](const std::exception& e) { reportError(e); });
    // An id of 0 means that the step has already given its message. If the document cannot be
    // shown, the three buttons stay as they were.
    if (id && ShowDocById(id)) {
        m_header.cmdEdit->setEnabled(true);
        m_header.cmdDelete->setEnabled(true);
        m_header.cmdPrint->setEnabled(true);
    }
}

// ---- parties ----------------------------------------------------------------------

qint64 PartyIdByCode(const QString& code)
{
    // Where several accounts share a code once trimmed and upper-cased, the one with the lowest
    // ActId is taken, so the answer is the same every time.
    return qint64(Val(GetFldVal(G.cnMst,
                                QStringLiteral("select ActId from ActMst where NewId = ? and "
                                               "upper(trim(ActUsrCode1)) = upper(trim(?)) order by ActId limit 1"),
                                {G.intNewId, code})));
}

qint64 PartyIdByName(const QString& name)
{
    return qint64(Val(GetFldVal(G.cnMst,
                                QStringLiteral("select ActId from ActMst where NewId = ? and "
                                               "upper(trim(ActName)) = upper(trim(?)) order by ActId limit 1"),
                                {G.intNewId, name})));
}

qint64 FindPartyByCode(const QString& code)
{
    const qint64 id = PartyIdByCode(code);
    if (id <= 0)
        ui::MsgBox(QStringLiteral("There is no party with this code."), ui::vbOKOnly, QString());
    // The caller gets either a usable id or 0, never a negative value.
    return id > 0 ? id : 0;
}

QString PartyCode(qint64 actId)
{
    // ActId alone selects the row; unlike the searches by code and by name, this read does not
    // filter by company.
    return Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {actId}));
}

QString PartyName(qint64 actId)
{
    return Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {actId}));
}

void FillProducts(ui::ComboBox* list)
{
    // The items are added to those already in the list, so a refill needs the list emptied first.
    // The product id travels with each item as its data.
    for (auto rs = RequireConn(G.cnMst)->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? order by PrdName"),
                                               {G.intNewId});
         rs.next();)
        list->addItem(rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdId")));
}

void FillUnits(ui::ComboBox* list)
{
    // Units carry no company condition, so each company sees the same list.
    for (auto rs = RequireConn(G.cnMst)->query(QStringLiteral("select UnitId, UnitSName from UnitMst order by UnitSName"));
         rs.next();)
        list->addItem(rs.str(QStringLiteral("UnitSName")), rs.lng(QStringLiteral("UnitId")));
}

void FillParties(ui::ComboBox* list, const char* groupTypes, bool ofYear)
{
    // groupTypes becomes part of the statement because one bound parameter cannot stand for a
    // list. It has to be a constant of the program, with its own brackets and quotes. The inner
    // join leaves out accounts without a matching group.
    QString sql = QStringLiteral("select a.ActId, a.ActName from ActMst a join ActGrpMst g on g.ActGrpId = a.ActGrpId "
                                 "where a.NewId = ? and g.ActGrpType in ") + QLatin1String(groupTypes);
    QVariantList params = {G.intNewId};
    if (ofYear) {
        sql += QStringLiteral(" and a.OldId = ?");
        // Parameters are bound in the order of the question marks, so the value is appended
        // together with its condition.
        params << G.intOldId;
    }
    sql += QStringLiteral(" order by a.ActName");
    for (auto rs = RequireConn(G.cnMst)->query(sql, params); rs.next();)
        list->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
}

bool OfferNewParty(const QString& name, qint64 actGrpId)
{
    if (ui::MsgBox(QStringLiteral("There is no party with this name.\n Do you want to add new one?"),
                   ui::vbYesNo | ui::vbQuestion, QString()) != ui::vbYes)
        return false;
    // The right is checked only after the operator said Yes, so a user without it gets this
    // message and the caller still gets true.
    if (MayAddParty())
        OpenPartyMaster(name, actGrpId);
    else
        ui::MsgBox(QStringLiteral("You have no right to add an account."), ui::vbInformation,
                   QStringLiteral("Validation message"));
    return true;
}

// ---- products -----------------------------------------------------------------------

namespace {

qint64 firstId(const QString& sql, const QVariantList& params)
{
    // Nothing is caught here: a failed query reaches the caller as an exception, and 0 is left to
    // mean that no row matched.
    auto rs = RequireConn(G.cnMst)->query(sql, params);
    return rs.next() ? qint64(Val(rs.value(0))) : 0;
}

}  // namespace

qint64 PrdIdByCode(const QString& code)
{
    return firstId(QStringLiteral("select PrdId from PrdMst where NewId = ? and upper(trim(PrdCode)) = upper(trim(?)) "
                                  "order by PrdId limit 1"),
                   {G.intNewId, code});
}

qint64 PrdIdByName(const QString& name)
{
    return firstId(QStringLiteral("select PrdId from PrdMst where NewId = ? and upper(trim(PrdName)) = upper(trim(?)) "
                                  "order by PrdId limit 1"),
                   {G.intNewId, name});
}

qint64 UnitIdByName(const QString& name)
{
    return firstId(QStringLiteral("select UnitId from UnitMst where upper(trim(UnitSName)) = upper(trim(?)) "
                                  "order by UnitId limit 1"),
                   {name});
}

std::optional<Product> ReadProduct(qint64 prdId)
{
    // The left join keeps a product whose unit is missing from UnitMst; its unit name is then
    // empty. An inner join would report such a product as not found.
    auto rs = RequireConn(G.cnMst)->query(
        QStringLiteral("select p.PrdId, p.PrdCode, p.PrdName, p.PrdUnit1Id, p.PrdExt1, u.UnitSName from PrdMst p "
                       "left join UnitMst u on u.UnitId = p.PrdUnit1Id where p.PrdId = ?"),
        {prdId});
    if (!rs.next())
        return std::nullopt;
    return Product{prdId,
                   rs.str(QStringLiteral("PrdCode")),
                   rs.str(QStringLiteral("PrdName")),
                   qint64(Val(rs.value(QStringLiteral("PrdUnit1Id")))),
                   rs.str(QStringLiteral("UnitSName")),
                   PrdQtyDec(rs.str(QStringLiteral("PrdExt1")))};
}

std::optional<Product> ProductByCode(const QString& code)
{
    const qint64 id = PrdIdByCode(code);
    return id > 0 ? ReadProduct(id) : std::nullopt;
}

std::optional<Product> ProductByName(const QString& name)
{
    const qint64 id = PrdIdByName(name);
    return id > 0 ? ReadProduct(id) : std::nullopt;
}

// ---- quantities and amounts of a line -------------------------------------------------

std::optional<int> QtyDecOf(qint64 prdId)
{
    try {
        return ReadPrdQtyDec(prdId, G.cnMst);
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Product) "), e, ui::vbCritical, QStringLiteral("Information message"));
        return std::nullopt;
    }
}

QString FigureText(double value, int decimals)
{
    const QString t = FormatDec(value, QtyShownDecimals(value, decimals));
    // The formatted text is read back, and if it no longer gives the same value the number is
    // written with up to 15 significant digits. The C locale puts a point before the decimals
    // whatever the system's settings are.
    return Val(t) == value ? t : QLocale::c().toString(value, 'g', 15);
}

RateAndAmount FromTypedAmount(double amount, double qty)
{
    // An amount of 100 for a quantity of 3 gives the rate 33.33, and the amount kept is 3 x 33.33
    // = 99.99. Working from the rounded text of the rate makes the printed figures agree with each
    // other. The quantity must not be zero.
    const QString rate = FormatDec(amount / qty, 2);
    return {rate, FormatDec(qty * Val(rate), 2)};
}

// ---- a failed save ---------------------------------------------------------------------

SaveErrorTexts DispatchSaveTexts()
{
    return {QStringLiteral("Someone else on network is working on same bill. Please save this bill after some time. "
                           "Id:\r\n"),
            QString()};
}

SaveErrorTexts ReceiptSaveTexts()
{
    return {QStringLiteral("Someone else on network is working on same bill OR same data. Please save this bill "
                           "after some time. Id:\r\n"),
            QString()};
}

SaveErrorTexts ProductionSaveTexts()
{
    // Both texts are set, so a busy database gets the first with the id added, and errors that
    // reach the end of ReportSaveError get the second.
    return {QStringLiteral("Someone else on network is working on same bill. Please save this bill after some time. Id:"),
            QStringLiteral("\nPlease save the bill again.")};
}

void ReportSaveError(const std::exception& e, qint64 id, const SaveErrorTexts& texts)
{
    ReportSaveError(e, [id] { return std::optional<qint64>(id); }, texts);
}

std::function<std::optional<qint64>()> IdBeingWritten(qint64 id, const QString& table, const QString& keyColumn)
{
    // The values are captured by copy and the key is looked up only when the function is called,
    // so it can be made before the save and asked after the rollback. G.cnYear is likewise read at
    // the time of the call.
    return [id, table, keyColumn]() -> std::optional<qint64> {
        if (id != 0)
            return id;
        return G.cnYear ? db::keyOfFailedWrite(G.cnYear, table, keyColumn) : std::nullopt;
    };
}

QString IdNotKnownText() { return QStringLiteral("none yet (the save stopped before the document was given one)"); }

void ReportSaveError(const std::exception& e, const std::function<std::optional<qint64>()>& id, const SaveErrorTexts& texts)
{
    // The cast gives null for an exception that is not a DbError, so each test below begins with
    // d. The order decides which message is given: the specific causes are tested before the
    // general wording, and each returns so that one box appears.
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    if (d && d->number() == db::DbError::kNoAnswerAtCommit && d->commitCheck()) {
        // Sent, its answer never came: the outcome is told in words once
        // the server answers (ui::MsgBox takes it up). A window that saves
        // a document the user typed holds it meanwhile instead (SaveFate.h).
        ui::MsgBox(d->description() + QLatin1Char(' ') + ui::CommitAskedText(), ui::vbExclamation,
                   QStringLiteral("Informative message"));
        return;
    }
    if (d && d->isConnectionLost()) {   // plain words; Save again opens a new session
        ReportLostSession(d->description());
        return;
    }
    if (d && d->number() == db::DbError::kMarkFailed) {   // nothing kept, and nothing stands in the way of saving again
        ui::MsgBox(d->description(), ui::vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    if (d && d->isDenied()) {   // a right the login lacks: saving again changes nothing until it is given
        ui::MsgBox(QStringLiteral("Nothing was saved. ") + d->description(), ui::vbExclamation, QStringLiteral("Save Error"));
        return;
    }
    if (d && d->isHeldByOwnSession()) {   // no other user's: this workstation's own cut-off session
        ui::MsgBox(d->description(), ui::vbInformation, QStringLiteral("Help message - Save bill after some time"));
        return;
    }
    if (d && d->isBusy() && !texts.busy.isEmpty()) {
        // id() can query the database, so it is called only on the branch that names the document.
        const std::optional<qint64> written = id();
        ui::MsgBox(texts.busy + (written ? QString::number(*written) : IdNotKnownText()), ui::vbInformation,
                   QStringLiteral("Help message - Save bill after some time"));
        return;
    }
    // The database layer words its errors without the server's settings.
    const QString description = d ? d->description() : QString::fromUtf8(e.what());
    // Only errors that none of the branches above has taken are logged; the number 0 is written
    // for an exception that is not a DbError.
    qWarning().noquote() << "save failed:" << description << (d ? d->number() : 0);
    if (!texts.again.isEmpty()) {
        // Plain words first; the error's own text is the box's details.
        ui::MsgBox((d && d->isBusy() ? QStringLiteral("Another user on the network was saving the same data, so nothing of "
                                                      "this was saved.")
                                     : QStringLiteral("The save could not be completed, so nothing of it was saved.")) +
                       texts.again,
                   ui::vbCritical, QStringLiteral("Save Error"), description);
        return;
    }
    // The note form: its own plain words, and the error's text (a check
    // the database made at the commit, say) as the box's details.
    ui::MsgBox(QStringLiteral("(Saving): the document could not be written, so nothing of it was saved. Please save this "
                              "bill again."),
               ui::vbExclamation, QStringLiteral("Informative message"), description);
}

void ShowSaved(QWidget* window, const QString& prefix, const QString& docNo)
{
    // Prefix A and number 12 give "A 12"; without a prefix the number stands alone, with no
    // leading blank.
    const QString number = prefix.isEmpty() ? docNo : prefix + QLatin1Char(' ') + docNo;
    // Both values go into one arg call, which fills the places in a single pass, so a window title
    // that contains %2 is shown as it is.
    ShowStatus(window, QStringLiteral("%1: saved as %2").arg(window->windowTitle(), number));
}

}  // namespace docwin
