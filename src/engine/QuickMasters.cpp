/*
 * Writes a unit or a product inside one transaction and turns a database error into a notice and
 * the result 0, so a caller tests the result instead of catching. The combo helpers touch widgets
 * alone and read no database.
 */
#include "engine/QuickMasters.h"

#include "core/LibFun01.h"
#include "core/LibPrdAdd.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QWidget>

using namespace ui;

int AddUnitMst(const db::ConnPtr& cnMst, const QString& unitName, const QVariant&, const QVariant&)
{
    try {
        auto cn = RequireConn(cnMst);
        db::Transaction tr(cn);
        // The key is drawn inside the transaction that also holds the insert, so both belong to
        // one commit.
        const qint64 unitId = NewKey(cn, QStringLiteral("UnitMst"), QStringLiteral("UnitId"));
        cn->exec(QStringLiteral("insert into UnitMst (UnitId, UnitName, UnitSName, Unit2Id, UnitConv) values (?, ?, '', 0, 0)"),
                 {unitId, unitName});
        tr.commit();
        return int(unitId);
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(Adding unit in master) "), e, vbInformation, QStringLiteral("Informaiton message"));
        return 0;
    }
}

qint64 AddPrdFromName(const QString& name, int newId, const QVariant&, const db::ConnPtr& cnMst)
{
    try {
        auto cn = RequireConn(cnMst);
        QuickPrd p;
        p.newId = newId;
        p.name = name;
        p.type = 3;
        p.unitId = 1;
        p.noCtrl = QStringLiteral("0");
        db::Transaction tr(cn);
        auto grp = cn->query(QStringLiteral("select PrdGrpId from PrdGrpMst where NewId = ? order by PrdGrpId limit 1"), {newId});
        // Without a group, 0 is still handed on to WriteQuickPrd; nothing here stops on it.
        p.grpId = grp.next() ? grp.lng(QStringLiteral("PrdGrpId")) : 0;
        // Drops the finished result set, so this select is not held open while the rows below are
        // written.
        grp = db::Recordset();
        p.partIds[0] = FindOrAddNamePart(cn, 1, newId, name.trimmed(), name);
        const qint64 prdId = WriteQuickPrd(cn, p);
        tr.commit();
        return prdId;
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(Util-01/05) "), e, vbInformation, QStringLiteral("Informative message"));
        return 0;
    }
}

void AddPrdToCombos(qint64 itemData, const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren returns descendants only, so the window itself is put in the list first.
        QList<QWidget*> controls{top};
        controls += top->findChildren<QWidget*>();
        for (QWidget* w : controls) {
            const QString name = w->objectName().toUpper();
            if (name != QLatin1String("CBOPRD") && name != QLatin1String("CMBPRD"))
                continue;
            auto* cbo = qobject_cast<QComboBox*>(w);
            // A CBOPRD control that is no combo box raises a notice and the loop goes on; a CMBPRD
            // one is passed over silently.
            if (cbo) {
                cbo->addItem(text, QVariant(itemData));
            } else if (name == QLatin1String("CBOPRD")) {
                LibNotice(QStringLiteral("(Util-01/01) "), QStringLiteral("Object doesn't support this property or method"),
                          438, w->objectName(), vbInformation, QStringLiteral("Informative message"));
            }
        }
    }
}

void AddCboItem(QComboBox* combo, const QString& text, qint64 itemData)
{
    if (!combo)
        return;
    // An entry added without an id holds no user data, so its itemData reads back as an invalid
    // QVariant.
    if (itemData > 0)
        combo->addItem(text, QVariant(itemData));
    else
        combo->addItem(text);
}
