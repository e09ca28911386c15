/*
 * Creates a product from a typed name when the company has none of that name. AddPrdIfMissing
 * looks the name up, asks the operator, fills a QuickPrd and opens one transaction, in which
 * FindOrAddNamePart supplies the key of the first name part and WriteQuickPrd stores the product
 * row that refers to it. New keys come from NewKey, which reads the table's current maximum, so
 * each key must be used before the next one is taken for the same table.
 */
#include "core/LibPrdAdd.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/MsgBox.h"

#include <QComboBox>

using namespace ui;

qint64 NewKey(const db::ConnPtr& cn, const QString& table, const QString& keyColumn)
{
    // Table and column are the program's own names, never outside input.
    auto rs = RequireConn(cn)->query(QStringLiteral("select coalesce(max(%1), 0) + 1 from %2").arg(keyColumn, table));
    rs.next();
    const qint64 key = rs.lng(rs.columnName(0));
    // A largest key of 41 gives 42. A largest key of -1 would give 0, which AddPrdIfMissing uses
    // to say that there is no product, so anything below 1 is refused.
    if (key < 1)
        throw db::DbError(db::ErrorKind::Misuse, 0,
                          QStringLiteral("No new key could be taken for %1; nothing was saved.").arg(table));
    return key;
}

qint64 FindOrAddNamePart(const db::ConnPtr& cn, int list, int newId, const QString& lookup, const QString& text)
{
    // The number becomes part of the table and column names below, so it is checked before any SQL
    // is built: list 2 reads PrdName2 in PrdMst2.
    if (list < 1 || list > 5)
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("There is no name list %1.").arg(list));
    const QString n = QString::number(list);
    const QString table = QStringLiteral("PrdMst") + n;
    const QString key = QStringLiteral("PrdId") + n;
    const QString name = QStringLiteral("PrdName") + n;
    // Only the stored name is trimmed here, so lookup must arrive trimmed. Among duplicates the
    // lowest key wins.
    auto rs = cn->query(QStringLiteral("select %1 from %2 where NewId = ? and upper(trim(%3)) = ? order by %1 limit 1")
                            .arg(key, table, name),
                        {newId, lookup.toUpper()});
    if (rs.next())
        return rs.lng(key);
    // Lets go of the finished read before the key query and the insert use the same connection.
    rs = db::Recordset();
    const qint64 id = NewKey(cn, table, key);
    cn->exec(QStringLiteral("insert into %1 (%2, NewId, %3) values (?, ?, ?)").arg(table, key, name), {id, newId, text});
    return id;
}

qint64 WriteQuickPrd(const db::ConnPtr& cn, const QuickPrd& p)
{
    // Group 0 is what AddPrdIfMissing passes when the company has no group; throwing here undoes
    // the name part already added in the same transaction.
    if (p.grpId <= 0)
        throw db::DbError(db::ErrorKind::Misuse, 0,
                          QStringLiteral("No product group is given for the new product; nothing was saved."));
    const qint64 prdId = NewKey(cn, QStringLiteral("PrdMst"), QStringLiteral("PrdId"));
    cn->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdSpec, PrdCode, Prdtype, PrdGrpId, PrdUnit1Id, "
                            "PrdMinLevel, PrdMaxLevel, PrdReord, PrdTerifCls, PrdIdMark, PrdChaptHead, PrdNoCtrl, "
                            "PrdExt1, PrdExt2, PrdId1, PrdId2, PrdId3, PrdId4, PrdId5) "
                            "values (?, ?, ?, '', ?, ?, ?, ?, 0, 0, 0, '', '', '', ?, '', '', ?, ?, ?, ?, ?)"),
             {prdId, p.newId, p.name, p.code, p.type, p.grpId, p.unitId, p.noCtrl, p.partIds[0], p.partIds[1],
              p.partIds[2], p.partIds[3], p.partIds[4]});
    return prdId;
}

qint64 AddPrdIfMissing(const db::ConnPtr& cnMst, int newId, const QString& prdCode, const QString& prdName,
                       QComboBox* cboPrd)
{
    const QString key = prdName.trimmed().toUpper();
    const qint64 found = qint64(Val(GetFldVal(
        cnMst, QStringLiteral("Select PrdId from PrdMst where NewId = ? And upper(trim(PrdName)) = ?"), {G.intNewId, key})));
    if (found != 0)
        return found;
    if (MsgBox(QStringLiteral("Product not found in the master.") + QChar(10) + QStringLiteral("Do you want to add new product?"),
               vbYesNo | vbQuestion) != vbYes)
        return 0;

    QuickPrd p;
    p.newId = newId;
    p.name = prdName;
    p.code = prdCode;
    p.type = 1;
    p.noCtrl = QStringLiteral("0");
    p.unitId = qint64(Val(GetFldVal(cnMst, QStringLiteral("Select UnitId from UnitMst Order by UnitId"))));
    p.grpId = qint64(Val(GetFldVal(cnMst, QStringLiteral("Select PrdGrpId from PrdGrpMst where NewId = ? Order by PrdGrpId"),
                                   {newId})));
    // The transaction object lives inside the try block, so an exception destroys it, uncommitted,
    // before the catch block shows its notice and waits for the operator.
    qint64 prdId = 0;
    try {
        auto cn = RequireConn(cnMst);
        db::Transaction tr(cn);
        // The trimmed upper-case key only serves the comparison; a new entry keeps the name as
        // typed. The other four part ids stay 0.
        p.partIds[0] = FindOrAddNamePart(cn, 1, newId, key, prdName);
        prdId = WriteQuickPrd(cn, p);
        tr.commit();
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("Adding product in master: "), e, vbExclamation, QStringLiteral("Informtive message"));
        return 0;
    }
    // Done after the commit, so a failed write leaves no entry behind. The id goes in as item
    // data, where SetCboSel looks for it.
    if (cboPrd)
        cboPrd->addItem(prdName, QVariant(prdId));
    return prdId;
}
