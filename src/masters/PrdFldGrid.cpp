/*
 * Edits a product's extra fields in a grid, one line per field, with a combo box laid over the
 * value cell. fillFor builds the lines and stores each field's id and validity code in hidden
 * columns, and the later steps read them from there. A key in the value column opens the list,
 * Enter checks the text and puts it into the cell, and the derived field is then worked out again.
 * At save, check has to pass before write stores the lines, since write tests nothing itself.
 * Errors while loading are reported here, while those in write go to the caller.
 */
#include "masters/PrdFldGrid.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

using namespace ui;

namespace {

// What a validity code refuses: on Enter (the list's text) and at save.
struct ValidityRule {
    // Compared exactly, with the trimmed upper-case code that fillFor puts into the grid.
    const char* code;
    // True when the text is refused. atSave tells the save check from the Enter check, which can
    // differ in strictness.
    bool (*refused)(const QString& text, bool atSave);
    const char* enterMessage;
    const char* saveMessage;
};

// Code 1 refuses an empty text on Enter, but at save also one of blanks alone. Code 2 refuses -5
// and accepts 0; code 3 refuses both, and a blank, which counts as 0.
const ValidityRule kRules[] = {
    {"1", [](const QString& t, bool atSave) { return atSave ? t.trimmed().isEmpty() : t.isEmpty(); },
     "Blank Value is not allowded.", "Blank Value is not allowded."},
    {"2", [](const QString& t, bool) { return Val(t) < 0; }, "Value less than zero is not allowded.",
     "Value less than zero is not allowded."},
    {"3", [](const QString& t, bool) { return Val(t) <= 0; }, "Value less than or equal to zero or blank is not allowded.",
     "Value can not be Less than or equal to zero or blank."},
};

// The message that the code gives the text, or nothing when it is accepted.
QString refusal(const QString& code, const QString& text, bool atSave)
{
    // A code without a rule, such as 0 or 4, accepts every text.
    for (const auto& r : kRules)
        if (code == QLatin1String(r.code) && r.refused(text, atSave))
            return QString::fromLatin1(atSave ? r.saveMessage : r.enterMessage);
    return {};
}

bool isNumberCode(const QString& code)
{
    // Code 4 takes number keys although kRules has no rule for it.
    return code == QLatin1String("2") || code == QLatin1String("3") || code == QLatin1String("4");
}

// The keys a value of the code takes (Backspace always).
bool keyAllowed(const QString& code, int key)
{
    if (key == vbKeyBack || code == QLatin1String("0") || code == QLatin1String("1"))
        return true;
    // The limits are character codes: 46 is the point and 57 the digit 9. Code 4 starts at 43, the
    // plus sign, which also lets the minus sign (45) through; codes 2 and 3 stop it.
    const int lowest = code == QLatin1String("4") ? 43 : 46;
    return isNumberCode(code) && key >= lowest && key <= 57;
}

}  // namespace

// The grid starts with its heading row alone, so lines count from 1. prdTypeId is kept as a
// function and called at each calculation, so it gives the product type of that moment.
PrdFldGrid::PrdFldGrid(QWidget* window, std::function<int()> prdTypeId)
    : QObject(window), m_window(window), m_prdTypeId(std::move(prdTypeId))
{
    Fg = new FlexGrid(window);
    Fg->setObjectName(QStringLiteral("Fg"));
    cmbVal = new ComboBox(window);
    cmbVal->setObjectName(QStringLiteral("cmbVal"));
    prepareCellEditor(cmbVal);
    Fg->setFormatString(QStringLiteral("Sr.|Extra Field                                      |value                                              |PrdFldId|FldValid"));
    Fg->setColWidth(ColFldId, 0);
    Fg->setColWidth(ColValid, 0);
    Fg->setRows(1);
    Fg->setRowHeightMin(cmbVal->sizeHint().height());

    connect(Fg, &FlexGrid::keyPress, this, &PrdFldGrid::fgKeyPress);
    connect(events(cmbVal), &ControlEvents::keyPress, this, &PrdFldGrid::cmbValKeyPress);
    connect(events(cmbVal), &ControlEvents::lostFocus, this, [this] {
        // A text not committed with Enter is dropped.
        cmbVal->hide();
        Fg->setFocus();
    });
}

// 0 stands for no product: fillFor then looks up no stored values.
void PrdFldGrid::fillNew() { fillFor(0); }

void PrdFldGrid::fillFor(qint64 prdId)
{
    // The old lines go first. If the query fails part way, the lines read so far remain under the
    // notice.
    Fg->setRows(1);
    try {
        const auto& cn = RequireConn(G.cnMst);
        auto rs = cn->query(QStringLiteral("select PrdFldId, PrdFldName, PrdFldValId from PrdFld where NewId = ? order by PrdFldId"),
                            {G.intNewId});
        while (rs.next()) {
            const qint64 fldId = rs.lng(QStringLiteral("PrdFldId"));
            const QString value = prdId ? Str(GetFldVal(cn, QStringLiteral("select PrdFldVal from PrdDetFld where PrdId = ? and PrdFldId = ?"),
                                                        {prdId, fldId}))
                                        : QString();
            // The row count before growing is the new line's index: with just the heading it is 1,
            // which also becomes the number shown.
            const int row = Fg->rows();
            Fg->setRows(row + 1);
            Fg->setTextMatrix(row, ColSr, QString::number(row));
            Fg->setTextMatrix(row, ColName, rs.str(QStringLiteral("PrdFldName")));
            Fg->setTextMatrix(row, ColVal, value);
            Fg->setTextMatrix(row, ColFldId, QString::number(fldId));
            Fg->setTextMatrix(row, ColValid, rs.str(QStringLiteral("PrdFldValId")).trimmed().toUpper());
        }
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Extra fields) "), e, vbCritical, QStringLiteral("Message"));
    }
    // Without fields there is no line to select.
    if (Fg->rows() > 1)
        Fg->setRowCol(1, ColVal);
}

void PrdFldGrid::clearValues()
{
    for (int r = 1; r < Fg->rows(); ++r)
        Fg->setTextMatrix(r, ColVal, QString());
    hideEditor();
}

void PrdFldGrid::hideEditor()
{
    cmbVal->setEditText(QString());
    cmbVal->hide();
}

QString PrdFldGrid::lineCode() const { return Fg->textMatrix(Fg->row(), ColValid); }

// Decides what a key does in the grid. Enter is turned into cursor keys and never opens the list;
// other keys open it, and only in the value column. The heading row is left alone.
void PrdFldGrid::fgKeyPress(int& key)
{
    if (Fg->row() < 1)
        return;
    if (key == vbKeyReturn) {
        postKey(Qt::Key_Right);
        if (Fg->col() == ColVal)
            postKey(Qt::Key_Home);
        return;
    }
    if (Fg->col() != ColVal)
        return;
    if (key == '\'')
        key = 0;   // the list then opens empty
    // Filled again at each opening, because the values belong to the current line's field and one
    // may have been added since. After a failed query the list still opens, with the values read
    // so far.
    cmbVal->clear();
    try {
        auto rs = RequireConn(G.cnMst)->query(QStringLiteral("select PrdFldVal from PrdFldValMst where PrdFldId = ? order by PrdFldVal"),
                                              {Fg->textMatrix(Fg->row(), ColFldId).toLongLong()});
        while (rs.next())
            cmbVal->addItem(rs.str(QStringLiteral("PrdFldVal")));
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Extra field values) "), e, vbCritical, QStringLiteral("Message"));
    }
    const QString code = lineCode();
    if (!(code == QLatin1String("0") || code == QLatin1String("1") || isNumberCode(code)))
        return;   // a field of an unknown code cannot be edited
    // A number field opens with the key only when it is one of "+" to "9".
    const int opening = isNumberCode(code) && key != vbKeySpace && key != vbKeyBack && (key < 43 || key > 57) ? 0 : key;
    // For a code 2 field the key 5 (53) is passed on as it is, while the letter a (97) becomes 0.
    // Space and Backspace pass for number fields too.
    openComboEditor(cmbVal, Fg, opening);
}

// Filters keys by the line's code and, on Enter, takes the text into the cell. A refused text
// keeps the editor open. An empty one that passes clears the cell without touching the value list
// or the derived field.
void PrdFldGrid::cmbValKeyPress(int& key)
{
    if (key == '\'') {
        key = 0;
        return;
    }
    if (key != vbKeyReturn) {
        if (!keyAllowed(lineCode(), key))
            key = 0;
        return;
    }
    const QString text = cmbVal->currentText();
    if (!CommitExtraCell(text)) {
        cmbVal->setFocus();
        return;
    }
    if (text.isEmpty()) {
        Fg->setText(QString());
    } else {
        const qint64 fldId = Fg->textMatrix(Fg->row(), ColFldId).toLongLong();
        try {
            const auto& cn = RequireConn(G.cnMst);
            // Case and outer blanks are ignored, so " red" finds a stored "Red" and no question is
            // asked.
            if (!RecExists(cn, QStringLiteral("select 1 from PrdFldValMst where PrdFldId = ? and upper(trim(PrdFldVal)) = upper(trim(?))"),
                           {fldId, text}) &&
                MsgBox(QStringLiteral("Value for field not found.\nDo you want add new one?"), vbYesNo | vbQuestion) == vbYes) {
                // Stored at once, outside the product's save.
                db::Transaction tr(cn);
                const qint64 id = RequireKey(GetNextId(cn, QStringLiteral("select max(PrdFldValId) from PrdFldValMst")), QStringLiteral("PrdFldValMst"));
                cn->exec(QStringLiteral("insert into PrdFldValMst (PrdFldValId, PrdFldId, PrdFldVal) values (?, ?, ?)"), {id, fldId, text});
                tr.commit();
            }
        } catch (const std::exception& e) {
            LibNotice(QStringLiteral("(Extra field values) "), e, vbCritical, QStringLiteral("Message"));
        }
        // Reached also after a No or a failed insert: the value list only offers suggestions, and
        // the product keeps the text as typed.
        Fg->setText(text);
        // A value typed into field 8 itself stands; calculating here would overwrite it at once.
        if (fldId != 8)
            CalcDerivedFld();
    }
    cmbVal->hide();
    Fg->setFocus();
}

bool PrdFldGrid::CommitExtraCell(const QString& text)
{
    const QString message = refusal(lineCode(), text, false);
    if (message.isEmpty())
        return true;
    MsgBox(message, vbInformation, QStringLiteral("Validaiton Message"));
    return false;
}

// Tests the grid's cells, not the open editor, and with the save form of the rules. It catches
// lines the user never entered, which no Enter has checked.
bool PrdFldGrid::check()
{
    for (int r = 1; r < Fg->rows(); ++r) {
        const QString message = refusal(Fg->textMatrix(r, ColValid), Fg->textMatrix(r, ColVal), true);
        if (message.isEmpty())
            continue;
        MsgBox(message, vbInformation, QStringLiteral("Validation Message"));
        Fg->setRowCol(r, ColVal);
        Fg->setFocus();
        return false;
    }
    return true;
}

// Only inserts, so a product saved again needs its old rows deleted by the caller first. The key
// is fetched once and counted up: starting at 101, three lines get 101, 102 and 103. Lines with an
// empty value are written too.
void PrdFldGrid::write(const db::ConnPtr& cn, qint64 prdId) const
{
    qint64 id = RequireKey(GetNextId(cn, QStringLiteral("select max(PrdDetFldId) from PrdDetFld")), QStringLiteral("PrdDetFld"));
    for (int r = 1; r < Fg->rows(); ++r)
        cn->exec(QStringLiteral("insert into PrdDetFld (PrdDetFldId, PrdId, PrdFldId, PrdFldVal) values (?, ?, ?, ?)"),
                 {id++, prdId, qint64(Val(Fg->textMatrix(r, ColFldId))), Fg->textMatrix(r, ColVal)});
}

// Reads its inputs from the grid by field id, not by line position. It has to be called again when
// the product type changes, as nothing here watches for that.
void PrdFldGrid::CalcDerivedFld()
{
    auto valueOf = [this](int fldId) {
        for (int r = 1; r < Fg->rows(); ++r)
            if (Fg->textMatrix(r, ColFldId).toInt() == fldId)
                return Val(Fg->textMatrix(r, ColVal));
        // A field without a line counts as zero. The literal must be a double, because all returns
        // of the lambda need the same type.
        return 0.0;
    };
    const double v = DerivedFldValue(valueOf(3), valueOf(4), valueOf(5), m_prdTypeId());
    for (int r = 1; r < Fg->rows(); ++r)
        if (Fg->textMatrix(r, ColFldId).toInt() == 8) {
            Fg->setTextMatrix(r, ColVal, ShortestDecimal(v));
            return;
        }
}
