// Quick creation of products from a typed name (with the operator's group, in
// the company's first group, or after a question), and of units.
#include "core/LibFun01.h"
#include "core/LibPrdAdd.h"
#include "engine/QuickMasters.h"
#include "masters/AddPrdMst.h"
#include "platform/ui/ComboBox.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

// Exercises the quick creation of products and units against a test installation and checks the
// rows it leaves in the masters, the message boxes it raises and the lists it fills. The slots
// share one installation and the two group keys read when it is made, so rows pile up from slot to
// slot; a count is therefore compared with one taken shortly before the call under test.
// SetPrdGroupPicker supplies the answer to the group question, and MsgRecorder collects the boxes
// and gives the answers queued in it. Rows inserted with keys such as 9001 let a check tell a
// reused name entry from a new one.
int count(const db::ConnPtr& cn, const QString& sql, const QVariantList& p = {})
{
    return int(Val(GetFldVal(cn, sql, p)));
}

// Reads the product back by its key, so that the checks see what was stored and not merely that a
// key was returned.
FirstRow product(qint64 prdId)
{
    return ReadFirstRow(G.cnMst, QStringLiteral("select * from PrdMst where PrdId = ?"), {prdId});
}

}  // namespace

// Qt Test calls the private slots in the order of their declaration, with initTestCase first and
// cleanupTestCase last.
class TestQuickPrd : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    // The lowest and the highest group key of the current company. They must differ, or a product
    // in the picked group could not be told from one in the company's first group.
    qint64 firstGroup = 0, lastGroup = 0;

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>();
        firstGroup = count(G.cnMst, QStringLiteral("select min(PrdGrpId) from PrdGrpMst where NewId = ?"), {G.intNewId});
        lastGroup = count(G.cnMst, QStringLiteral("select max(PrdGrpId) from PrdGrpMst where NewId = ?"), {G.intNewId});
        QVERIFY(firstGroup > 0 && lastGroup > firstGroup);
    }
    void cleanupTestCase() { inst.reset(); }

    // A name is split every 40 characters, each part going to its own list, PrdMst1 to PrdMst5.
    // Here 41 characters give a first part of 39 characters and a blank, and a second part "W".
    void typedNameIsCutIntoParts()
    {
        MsgRecorder boxes;
        // Must be set before the product is made: the PrdNoCtrl check below expects "1" from this
        // '01'.
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '01' where NewId = ?"), {G.intNewId});
        // A local copy lets the lambda hold the key by value, so the picker refers neither to this
        // slot nor to the test object once the slot has ended.
        const qint64 group = lastGroup;
        SetPrdGroupPicker([group](const db::ConnPtr&, int) { return group; });
        // The first part already stands in list 1 (other case, blanks round
        // it); another company's entry of the second part's text is not used.
        const QString first = QStringLiteral("Hex Bolt M12 x 80 Zinc Plated Grade 8.8");   // 39 characters
        const QString name = first + QStringLiteral(" W");                                 // 41: parts "..., " and "W"
        QCOMPARE(name.size(), 41);
        G.cnMst->exec(QStringLiteral("insert into PrdMst1 (PrdId1, NewId, PrdName1) values (9001, ?, ?)"),
                      {G.intNewId, QStringLiteral("  ") + (first + QLatin1Char(' ')).toLower()});
        // This entry matches "W" exactly but belongs to another company. A look-up that ignored
        // NewId would give PrdId2 = 9001.
        G.cnMst->exec(QStringLiteral("insert into PrdMst2 (PrdId2, NewId, PrdName2) values (9001, ?, 'W')"), {G.intNewId + 1});
        // Taken after the entry above was inserted, so an unchanged count later proves that the
        // first part added no row.
        const int list1 = count(G.cnMst, QStringLiteral("select count(*) from PrdMst1"));

        const qint64 prdId = AddPrdMst(name, G.intNewId, G.intOldId, G.cnMst);
        QVERIFY(prdId > 0);
        const FirstRow p = product(prdId);
        QCOMPARE(p.value("PrdName").toString(), name);
        QCOMPARE(p.value("PrdId1").toLongLong(), 9001);                    // reused
        const qint64 part2 = p.value("PrdId2").toLongLong();
        // The new key lies above 9001, although that key belongs to the other company: keys are
        // unique over the whole table, not per company.
        QVERIFY(part2 > 9001);                                              // a new entry of this company
        QCOMPARE(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName2 from PrdMst2 where PrdId2 = ?"), {part2})), QStringLiteral("W"));
        QCOMPARE(count(G.cnMst, QStringLiteral("select NewId from PrdMst2 where PrdId2 = ?"), {part2}), int(G.intNewId));
        // A part the name does not reach is stored as 0, with no list entry.
        QCOMPARE(p.value("PrdId3").toInt(), 0);
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst1")), list1);
        // A finished product of unit 1, without a code, in the chosen group,
        // with the company's number control.
        QCOMPARE(p.value("Prdtype").toInt(), 3);
        QCOMPARE(p.value("PrdUnit1Id").toInt(), 1);
        QCOMPARE(p.value("PrdCode").toString(), QString());
        QCOMPARE(p.value("PrdGrpId").toLongLong(), lastGroup);
        QCOMPARE(p.value("PrdNoCtrl").toString(), QStringLiteral("1"));

        // The same name again: another product, no further name entries.
        const int list2 = count(G.cnMst, QStringLiteral("select count(*) from PrdMst2"));
        const qint64 again = AddPrdMst(name, G.intNewId, G.intOldId, G.cnMst);
        // An equal name is no obstacle here: each call makes a product of its own, and only the
        // name parts are shared.
        QVERIFY(again > prdId);
        QCOMPARE(product(again).value("PrdId2").toLongLong(), part2);
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst2")), list2);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    // Five parts of 40 characters hold 200 in all. The name has 184 + 31 = 215 characters, so its
    // last 15 are dropped from the product's name and from the parts.
    void longNameKeepsFiveParts()
    {
        const qint64 group = firstGroup;
        SetPrdGroupPicker([group](const db::ConnPtr&, int) { return group; });
        QString name;
        for (int i = 0; i < 23; ++i)
            name += QStringLiteral("Part%1 ").arg(i, 3, 10, QLatin1Char('0'));   // 8 characters each, 184 in all
        name += QStringLiteral("and the tail beyond two hundred");
        QVERIFY(name.size() > 200);
        const qint64 prdId = AddPrdMst(name, G.intNewId, G.intOldId, G.cnMst);
        const FirstRow p = product(prdId);
        QCOMPARE(p.value("PrdName").toString(), name.left(200));
        const qint64 part5 = p.value("PrdId5").toLongLong();
        QVERIFY(part5 > 0);
        // The fifth part covers positions 160 to 199: "Part020 Part021 Part022 and the tail bey".
        // It ends inside a word, so no blank at its edge blurs the comparison.
        QCOMPARE(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName5 from PrdMst5 where PrdId5 = ?"), {part5})),
                 name.mid(160, 40));
    }

    // Both ways to get no product return 0, but only the failure shows a box; closing the group
    // question is the user's own choice and stays silent.
    void noGroupOrAFailureWritesNothing()
    {
        MsgRecorder boxes;
        const int products = count(G.cnMst, QStringLiteral("select count(*) from PrdMst"));
        const int list1 = count(G.cnMst, QStringLiteral("select count(*) from PrdMst1"));
        SetPrdGroupPicker([](const db::ConnPtr&, int) { return qint64(0); });   // closed without a choice
        QCOMPARE(AddPrdMst(QStringLiteral("Unwanted Item"), G.intNewId, G.intOldId, G.cnMst), qint64(0));
        QVERIFY(boxes.isEmpty());

        // A failing fifth list: the parts already written are rolled back.
        const qint64 group = firstGroup;
        SetPrdGroupPicker([group](const db::ConnPtr&, int) { return group; });
        // With the table renamed, the statements for the fifth part fail while those for the first
        // four can succeed, which leaves something to roll back.
        G.cnMst->execScript(QStringLiteral("ALTER TABLE PrdMst5 RENAME TO PrdMst5Away"));
        const QString name = QStringLiteral("Brand new name ").repeated(12);   // 180 characters: five parts
        QCOMPARE(AddPrdMst(name, G.intNewId, G.intOldId, G.cnMst), qint64(0));
        // The table gets its name back before the message and the counts are checked, because the
        // later slots use the same masters.
        G.cnMst->execScript(QStringLiteral("ALTER TABLE PrdMst5Away RENAME TO PrdMst5"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("Adding product in master: ")));
        QCOMPARE(boxes.last().title, QStringLiteral("Informtive message"));
        QCOMPARE(boxes.last().icon(), int(vbExclamation));
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst")), products);
        // The name was new to list 1, so a first part left behind would raise this count by one.
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst1")), list1);
    }

    // Ok hands over the key of the selected group; Cancel gives 0, the value that AddPrdMst takes
    // for no choice.
    void groupPickerListsTheCompanysGroups()
    {
        frmPrdGrpSel dlg(G.cnMst, G.intNewId);
        QCOMPARE(dlg.CboGroup->count(), count(G.cnMst, QStringLiteral("select count(*) from PrdGrpMst where NewId = ?"), {G.intNewId}));
        const int at = dlg.CboGroup->findId(lastGroup);
        QVERIFY(at >= 0);
        // exec() blocks until the dialog closes, so the clicks are queued beforehand; the timer
        // fires once the dialog's own event loop runs.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.CboGroup->setCurrentIndex(at);
            dlg.CmdOk->click();
        });
        dlg.exec();
        QCOMPARE(dlg.chosenGroup(), lastGroup);
        frmPrdGrpSel cancelled(G.cnMst, G.intNewId);
        QTimer::singleShot(0, &cancelled, [&] { cancelled.CmdCancel->click(); });
        cancelled.exec();
        QCOMPARE(cancelled.chosenGroup(), qint64(0));
    }

    void addIfMissingAsksFirst()
    {
        MsgRecorder boxes;
        const QString existing = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where NewId = ? order by PrdId"),
                                               {G.intNewId}));
        // Several products may bear one name; the look-up is expected to give the lowest key among
        // them.
        const qint64 existingId = count(G.cnMst, QStringLiteral("select min(PrdId) from PrdMst where NewId = ? and PrdName = ?"),
                                        {G.intNewId, existing});
        // Other case and blanks at the ends still find the product, so nothing is asked and
        // nothing is added.
        QCOMPARE(AddPrdIfMissing(G.cnMst, G.intNewId, QString(), QStringLiteral("  ") + existing.toLower() + QStringLiteral(" "),
                                 nullptr),
                 existingId);
        QVERIFY(boxes.isEmpty());

        const int products = count(G.cnMst, QStringLiteral("select count(*) from PrdMst"));
        // The answer is queued before the call, because the box opens and closes inside it.
        boxes.answer(vbNo);
        QCOMPARE(AddPrdIfMissing(G.cnMst, G.intNewId, QString(), QStringLiteral("Spring Washer M10"), nullptr), qint64(0));
        QCOMPARE(boxes.last().text, QStringLiteral("Product not found in the master.\nDo you want to add new product?"));
        QCOMPARE(boxes.last().style, int(vbYesNo | vbQuestion));
        QCOMPARE(boxes.last().title, QString());
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst")), products);

        // Differs from the typed name in case and outer blanks only, so the new product must take
        // 9100 as its first part.
        G.cnMst->exec(QStringLiteral("insert into PrdMst1 (PrdId1, NewId, PrdName1) values (9100, ?, ' SPRING WASHER M10 ')"),
                      {G.intNewId});
        ComboBox cbo;
        boxes.answer(vbYes);
        const qint64 prdId = AddPrdIfMissing(G.cnMst, G.intNewId, QStringLiteral("SW10"), QStringLiteral("Spring Washer M10"), &cbo);
        QVERIFY(prdId > 0);
        const FirstRow p = product(prdId);
        QCOMPARE(p.value("PrdName").toString(), QStringLiteral("Spring Washer M10"));
        QCOMPARE(p.value("PrdCode").toString(), QStringLiteral("SW10"));
        QCOMPARE(p.value("PrdId1").toLongLong(), 9100);
        // No group is asked for on this path: the product goes into the company's first group,
        // with the lowest unit key and type 1, where AddPrdMst gives type 3.
        QCOMPARE(p.value("PrdGrpId").toLongLong(), firstGroup);
        QCOMPARE(p.value("PrdUnit1Id").toInt(), count(G.cnMst, QStringLiteral("select min(UnitId) from UnitMst")));
        QCOMPARE(p.value("Prdtype").toInt(), 1);
        QCOMPARE(cbo.count(), 1);
        // The list passed in receives the new product with its key as the item's id, ready to be
        // selected.
        QCOMPARE(cbo.itemId(0), prdId);

        // A company without product groups gets no product in group 0.
        boxes.clear();
        boxes.answer(vbYes);
        QCOMPARE(AddPrdIfMissing(G.cnMst, G.intNewId + 7, QString(), QStringLiteral("Orphan Item"), nullptr), qint64(0));
        // Two boxes: the question answered with Yes, then the report that the product could not be
        // added.
        QCOMPARE(boxes.count(), 2);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("Adding product in master: ")));
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst where PrdName = 'Orphan Item'")), 0);
    }

    // AddPrdFromName asks nothing: it uses the company's first group and reports only a failure.
    // AddUnitMst returns the key it gave the unit.
    void productAndUnitFromCode()
    {
        MsgRecorder boxes;
        G.cnMst->exec(QStringLiteral("insert into PrdMst1 (PrdId1, NewId, PrdName1) values (9200, ?, 'Gasket Ring 40')"), {G.intNewId});
        const int list1 = count(G.cnMst, QStringLiteral("select count(*) from PrdMst1"));
        // The same text twice gives two products with rising keys, both pointing at list entry
        // 9200.
        const qint64 a = AddPrdFromName(QStringLiteral(" gasket ring 40 "), G.intNewId, {}, G.cnMst);
        const qint64 b = AddPrdFromName(QStringLiteral(" gasket ring 40 "), G.intNewId, {}, G.cnMst);
        QVERIFY(a > 0 && b > a);
        QCOMPARE(product(a).value("PrdId1").toLongLong(), 9200);
        QCOMPARE(product(b).value("PrdId1").toLongLong(), 9200);
        QCOMPARE(product(a).value("PrdGrpId").toLongLong(), firstGroup);
        QCOMPARE(product(a).value("Prdtype").toInt(), 3);
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst1")), list1);
        QVERIFY(boxes.isEmpty());

        // Without groups: reported, nothing written.
        QCOMPARE(AddPrdFromName(QStringLiteral("Loose Item"), G.intNewId + 7, {}, G.cnMst), qint64(0));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Util-01/05) ")));
        // The name entry must not outlive the failed product either, or list 1 would gather parts
        // that no product uses.
        QCOMPARE(count(G.cnMst, QStringLiteral("select count(*) from PrdMst1 where PrdName1 = 'Loose Item'")), 0);

        const int maxUnit = count(G.cnMst, QStringLiteral("select max(UnitId) from UnitMst"));
        // The new unit's key is the largest in the table plus one.
        QCOMPARE(AddUnitMst(G.cnMst, QStringLiteral("Drums")), maxUnit + 1);
        QCOMPARE(Str(GetFldVal(G.cnMst, QStringLiteral("select UnitName from UnitMst where UnitId = ?"), {maxUnit + 1})),
                 QStringLiteral("Drums"));
    }

    // AddPrdToCombos finds its lists by object name, whatever the case: "cboPrd" and "CMBPRD" are
    // filled, "cboParty" is not. The window that holds them need not be shown.
    void newProductReachesTheOpenLists()
    {
        QWidget w;
        auto* cbo = new QComboBox(&w);
        cbo->setObjectName(QStringLiteral("cboPrd"));
        auto* cmb = new QComboBox(&w);
        cmb->setObjectName(QStringLiteral("CMBPRD"));
        auto* other = new QComboBox(&w);
        other->setObjectName(QStringLiteral("cboParty"));
        AddPrdToCombos(77, QStringLiteral("Gasket Ring 40"));
        QCOMPARE(cbo->count(), 1);
        QCOMPARE(cbo->itemData(0).toLongLong(), 77);
        QCOMPARE(cmb->count(), 1);
        QCOMPARE(other->count(), 0);
        // An id of 0 means none: the item gets its text but no data, so it cannot be mistaken for
        // a record with key 0.
        AddCboItem(other, QStringLiteral("No id"), 0);
        QVERIFY(!other->itemData(0).isValid());
        AddCboItem(other, QStringLiteral("With id"), 5);
        QCOMPARE(other->itemData(1).toLongLong(), 5);
    }

};

QV_TEST_MAIN(TestQuickPrd)
#include "tst_QuickPrd.moc"
