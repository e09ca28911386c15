/*
 * Creates a product from a typed name once a product group has been picked for it. AddPrdMst
 * collects the product's fields, asks the current picker for the group, and then writes the name
 * parts and the product in a single transaction. The picker sits in one slot shared by the whole
 * program; until SetPrdGroupPicker replaces it, it shows frmPrdGrpSel modally. A group id of 0 or
 * less ends the work before anything is written.
 */
#include "masters/AddPrdMst.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibPrdAdd.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/MsgBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui;

// The groups are read once, here, so the list does not follow later changes. When the read fails
// the error is shown and the window still opens, with the groups read so far.
frmPrdGrpSel::frmPrdGrpSel(const db::ConnPtr& cnMst, int newId, QWidget* parent) : EnterTabDialog(parent)
{
    setObjectName(QStringLiteral("frmPrdGrpSel"));
    setWindowTitle(QStringLiteral("Product Group"));
    auto* lay = new QVBoxLayout(this);
    auto* lbl = new QLabel(QStringLiteral("Group"), this);
    lbl->setObjectName(QStringLiteral("lblGroup"));
    CboGroup = new ComboBox(this, false);
    CboGroup->setObjectName(QStringLiteral("CboGroup"));
    CmdOk = new QPushButton(QStringLiteral("&OK"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);
    lay->addWidget(lbl);
    lay->addWidget(CboGroup);
    lay->addLayout(buttons);

    try {
        auto rs = RequireConn(cnMst)->query(
            QStringLiteral("select PrdGrpId, PrdGrpName from PrdGrpMst where NewId = ? order by PrdGrpName"), {newId});
        while (rs.next())
            CboGroup->addItem(rs.str(QStringLiteral("PrdGrpName")), rs.lng(QStringLiteral("PrdGrpId")));
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("Adding product in master: "), e, vbExclamation, QStringLiteral("Informtive message"));
    }
    connect(CmdOk, &QPushButton::clicked, this, [this] {
        // OK with nothing selected gives 0, the same answer as Cancel, which leaves m_chosen at
        // its initial 0.
        m_chosen = CboGroup->listIndex() >= 0 ? CboGroup->itemId() : 0;
        accept();
    });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {

// The static inside the function is set up on the first call, so the default picker exists
// whenever it is first asked for. It returns a reference, which lets SetPrdGroupPicker assign to
// it.
PrdGroupPicker& pickerSlot()
{
    static PrdGroupPicker picker = [](const db::ConnPtr& cnMst, int newId) -> qint64 {
        frmPrdGrpSel dlg(cnMst, newId);
        dlg.exec();
        return dlg.chosenGroup();
    };
    return picker;
}

}  // namespace

// Returns the picker it replaces, so that a caller can put it back afterwards. An empty function
// is accepted too: AddPrdMst then takes the group as 0 and adds nothing.
PrdGroupPicker SetPrdGroupPicker(PrdGroupPicker picker)
{
    PrdGroupPicker old = pickerSlot();
    pickerSlot() = std::move(picker);
    return old;
}

qint64 AddPrdMst(const QString& prdName, int newId, int /*oldId*/, const db::ConnPtr& cnMst)
{
    QuickPrd p;
    p.newId = newId;
    // 200 characters are exactly the five parts of 40 that the loop below cuts.
    p.name = prdName.left(200);
    p.type = 3;
    p.unitId = 1;
    // The company's default for number control: character 2 of its preferences.
    const QString res1 = Str(GetFldVal(G.cnSys2, QStringLiteral("Select NewRes1 from NewMst where NewId = ?"), {G.intNewId}));
    // Preferences shorter than two characters leave number control at "0".
    p.noCtrl = res1.mid(1, 1).isEmpty() ? QStringLiteral("0") : res1.mid(1, 1);

    // The operator is asked before the transaction begins, so none is held open while the group
    // window waits.
    p.grpId = pickerSlot() ? pickerSlot()(cnMst, newId) : 0;
    if (p.grpId <= 0)
        return 0;   // no group chosen: nothing is added

    // Part N is the name's characters 40(N-1)+1 .. 40N; part 1 always exists.
    // Look-ups cut the trimmed, upper-cased name at the same places.
    const QString key = prdName.trimmed().toUpper();
    try {
        auto cn = RequireConn(cnMst);
        db::Transaction tr(cn);
        for (int n = 1; n <= 5; ++n) {
            // Stops at the first part the name does not reach: 95 characters fill parts 1 to 3
            // (characters 1-40, 41-80 and 81-95), and at n = 4 the test 95 <= 120 ends the loop.
            // The remaining part ids keep their initial value.
            if (n > 1 && prdName.size() <= 40 * (n - 1))
                break;
            p.partIds[n - 1] = FindOrAddNamePart(cn, n, newId, key.mid(40 * (n - 1), 40).trimmed(),
                                                 prdName.mid(40 * (n - 1), 40));
        }
        const qint64 prdId = WriteQuickPrd(cn, p);
        tr.commit();
        return prdId;
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("Adding product in master: "), e, vbExclamation, QStringLiteral("Informtive message"));
        return 0;
    }
}
