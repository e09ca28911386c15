// The stock ledger runs into StkLdgr (product tree, product list, groups,
// one product, party), their openings against the stock engine, and the
// ledger viewer's list.
#include "platform/db/Runs.h"
#include "app/AllWindows.h"
#include "core/LibDateNum.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "engine/PostingFixture.h"
#include "engine/Stock.h"
#include "platform/ui/ListView.h"
#include "platform/report/OutputFile.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/TreeView.h"
#include "reports/LVWStkLdg.h"
#include "reports/RptStkLdg.h"
#include "reports/StkLdgRun.h"
#include "support/FocusKeys.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A run's rows in TempId order, one text each:
// "PrdId DocType PartyName Rct Isu Cl" (blank quantities as "-").
QStringList runRows(qint32 id, bool withPrd = false)
{
    QStringList out;
    qint64 lastTemp = 0;
    auto rs = G.cnWork->query(QStringLiteral("select * from StkLdgr where SLId = ? order by TempId"), {id});
    while (rs.next()) {
        auto q = [&](const char* c) {
            const QVariant v = rs.value(QLatin1String(c));
            return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble());
        };
        const qint64 temp = rs.value(QStringLiteral("TempId")).toLongLong();
        if (lastTemp && temp != lastTemp + 1)
            out << QStringLiteral("TempId gap");
        lastTemp = temp;
        out << (withPrd ? rs.value(QStringLiteral("PrdId")).toString() + QLatin1Char(' ') : QString()) +
                   rs.str(QStringLiteral("DocType")) + QLatin1Char('|') + rs.str(QStringLiteral("PartyName")) + QLatin1Char('|') +
                   q("RctQty") + QLatin1Char('|') + q("IsuQty") + QLatin1Char('|') + q("ClStk");
    }
    return out;
}

qint64 runCount(qint32 id)
{
    auto rs = G.cnWork->query(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id});
    rs.next();
    return rs.value(0).toLongLong();
}

// Captures preview and printer runs of the report engine.
db::Table runTable(qint32 id)
{
    return G.cnWork->fetchAll(QStringLiteral("select * from StkLdgr where SLId = ? order by TempId"), {id});
}

}  // namespace

class TestStkLdg : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    Postings post;
    qint64 prd = 0, prd2 = 0, idle = 0, negative = 0, group = 0, mainGroup = 0;
    qint64 vendor = 0, customer = 0, dept = 0;
    QString vendorName, customerName, deptName;
    QDate d;   // the fixture's first posting day

    StkLdgConnections conns() const { return {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}; }
    StkLdgOptions options(LedgerForm form, const QList<qint64>& products) const
    {
        StkLdgOptions o;
        o.form = form;
        o.from = d;
        o.to = d.addDays(9);
        o.products = products;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        return o;
    }
    static qint64 findProduct(const QString& name)
    {
        auto rs = G.cnMst->query(QStringLiteral("select PrdId from PrdMst where PrdName = ? and NewId = ?"), {name, G.intNewId});
        return rs.next() ? rs.value(0).toLongLong() : 0;
    }
    QString nameOf(const QString& sql, qint64 id)
    {
        auto rs = G.cnMst->query(sql, {id});
        return rs.next() ? rs.value(0).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>(300);
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
        {
            auto rs = G.cnMst->query(QStringLiteral("select ActId, ActName from ActMst where ActGrpId = 5 order by ActId"));
            QVERIFY(rs.next());
            vendor = rs.value(0).toLongLong();
            vendorName = rs.value(1).toString();
            auto c = G.cnMst->query(QStringLiteral("select ActId, ActName from ActMst where ActGrpId = 4 order by ActId"));
            QVERIFY(c.next());
            customer = c.value(0).toLongLong();
            customerName = c.value(1).toString();
            auto dp = G.cnMst->query(QStringLiteral("select DeptId, DeptName from DeptMst order by DeptId"));
            QVERIFY(dp.next());
            dept = dp.value(0).toLongLong();
            deptName = dp.value(1).toString();
        }
        // Two products of a group of their own, one product without
        // movement and one with a negative opening.
        mainGroup = 9201;
        group = 9202;
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName) values (?, ?, ' Castings ')"),
                      {mainGroup, G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName) values (?, ?, ?, 'Pump bodies')"),
                      {group, G.intNewId, mainGroup});
        prd = post.newProduct();
        prd2 = post.newProduct();
        idle = post.newProduct();
        negative = post.newProduct();
        const QStringList names{QStringLiteral(" Pump body 50 mm "), QStringLiteral("Pump body 80 mm"), QStringLiteral("Idle"),
                                QStringLiteral("Short one")};
        const QList<qint64> ids{prd, prd2, idle, negative};
        for (int i = 0; i < 4; ++i)
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id) "
                                         "values (?, ?, ?, ?, ?, (select min(UnitId) from UnitMst))"),
                          {ids.at(i), G.intNewId, names.at(i), QStringLiteral("PB%1").arg(i), group});
        G.cnMst->exec(QStringLiteral("insert into PrdDetFld (PrdDetFldId, PrdId, PrdFldId, PrdFldVal) values "
                                     "((select coalesce(max(PrdDetFldId), 0) + 1 from PrdDetFld), ?, 1, 'Rack 7')"),
                      {prd});
        post.opening(prd, 100);
        G.cnYear->exec(QStringLiteral("update OpStk set Rate = 7.5 where PrdId = ?"), {prd});
        post.opening(negative, -4);
        d = G.dtFrDt.addDays(30);
        post.store(125, d.addDays(-5), prd, 40, vendor);      // before the period: in the opening
        post.store(125, d, prd, 20, vendor);                  // receipt
        post.store(128, d.addDays(1), prd, 30, customer);     // issue
        post.store(209, d.addDays(1), prd, 3, dept);          // issue to a department, same day
        post.store(82, d.addDays(2), prd, 5);                 // shortage
        post.store(219, d.addDays(3), prd, 50);               // a kind without a stock direction
        post.store(180, d.addDays(4), prd, 10);               // receipt from production
        post.store(147, d.addDays(5), prd, 1000);             // never in a ledger
        post.store(83, d.addDays(9), prd, 2);                 // on the end date
        post.store(125, d.addDays(10), prd, 99, vendor);      // the day after the end
        post.store(128, d.addDays(2), prd2, 6, customer);
        G.cnYear->exec(QStringLiteral("update SF2 set Rate = 12.25 where PrdId = ? and SF1Id in (select SF1Id from SF1 where DocId = 125)"),
                       {prd});
    }
    void cleanupTestCase()
    {
        SetLedgerModalHook({});
        inst.reset();
    }

    void treeLedgerRowsAndBalances()
    {
        QCOMPARE(FillStkLdgr(options(LedgerForm::Tree, {prd, idle, negative, prd2}), 601, conns()), 10);
        const QStringList expected{
            QStringLiteral("OPST|Opening Stock|0|0|140"),
            QStringLiteral("GRN|") + vendorName + QStringLiteral("|20|0|160"),
            QStringLiteral("GDN|") + customerName + QStringLiteral("|0|30|130"),
            QStringLiteral("ISSUE|") + deptName + QStringLiteral("|0|3|127"),
            QStringLiteral("SHST|Shortage of Stock|0|5|122"),
            QStringLiteral("||-|-|-"),   // no direction: blank, the balance carries on
            QStringLiteral("RPRD||10|0|132"),
            QStringLiteral("EXST|Excess of Stock|2|0|134"),
            // The product without movement gives nothing; a negative opening a row.
            QStringLiteral("OPST|Opening Stock|0|0|-4"),
            QStringLiteral("GDN|") + customerName + QStringLiteral("|0|6|-6"),
        };
        const QStringList rows = runRows(601);
        QCOMPARE(rows, expected);
        const db::Table t = runTable(601);
        auto v = [&](int row, const char* c) { return t.value(row, QLatin1String(c)); };
        QCOMPARE(v(0, "PrdName").toString(), QStringLiteral("PUMP BODY 50 MM"));
        QCOMPARE(v(0, "PrdSubGrp").toString(), QStringLiteral("PUMP BODIES"));
        QCOMPARE(v(0, "PrdMnGrp").toString(), QStringLiteral("CASTINGS"));
        QCOMPARE(v(0, "DocDate").toString(), d.toString(Qt::ISODate));
        QCOMPARE(v(0, "DocNo").toString(), QString());
        QCOMPARE(v(0, "Rate").toDouble(), 7.5);
        QCOMPARE(v(0, "TrnId").toLongLong(), -1);
        QCOMPARE(v(0, "DocId").toInt(), 85);
        QVERIFY(!v(0, "Unit").toString().isEmpty());
        QCOMPARE(v(1, "OpQty").toDouble(), 140.0);
        QCOMPARE(v(1, "Rate").toDouble(), 12.25);
        QCOMPARE(v(1, "DocId").toInt(), 125);
        QVERIFY(v(1, "DocNo").toString().startsWith(QStringLiteral("T ")));
        QVERIFY(v(1, "TrnId").toLongLong() > 0);
        QCOMPARE(v(7, "DocDate").toString(), d.addDays(9).toString(Qt::ISODate));
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId = 601"));
    }

    void productListAndOpeningDay()
    {
        // A product listed twice gives its rows twice, each from its opening;
        // an unknown id is skipped.
        StkLdgOptions o = options(LedgerForm::Tree, {prd2, 999999, prd2});
        QCOMPARE(FillStkLdgr(o, 602, conns()), 2);
        QCOMPARE(runRows(602), (QStringList{QStringLiteral("GDN|") + customerName + QStringLiteral("|0|6|-6"),
                                             QStringLiteral("GDN|") + customerName + QStringLiteral("|0|6|-6")}));
        // From the year's first day the opening is the year's opening stock.
        o = options(LedgerForm::Tree, {prd});
        o.from = G.dtFrDt;
        o.to = G.dtFrDt;
        FillStkLdgr(o, 603, conns());
        QCOMPARE(runRows(603), QStringList{QStringLiteral("OPST|Opening Stock|0|0|100")});
        // Nothing chosen: an empty run.
        QCOMPARE(FillStkLdgr(options(LedgerForm::Tree, {}), 604, conns()), 0);
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId in (602, 603)"));
    }

    // Every demo product: the ledger's opening is the stock engine's balance.
    void openingsAgreeWithTheStockEngine()
    {
        QList<qint64> all;
        auto rs = G.cnMst->query(QStringLiteral("select PrdId from PrdMst where NewId = ? order by PrdId"), {G.intNewId});
        while (rs.next())
            all << rs.value(0).toLongLong();
        StkLdgOptions o = options(LedgerForm::Tree, all);
        o.from = G.dtFrDt.addMonths(5);
        o.to = G.dtToDt;
        FillStkLdgr(o, 605, conns());
        const db::Table t = G.cnWork->fetchAll(
            QStringLiteral("select PrdId, min(OpQty), max(OpQty), count(*) from StkLdgr where SLId = 605 group by PrdId"));
        int compared = 0;
        for (const QVariantList& r : t.rows) {
            const double engine = GetOpClStk(o.from, o.to, r.at(0).toLongLong(), G.cnYear, QStringLiteral("OP"), G.intNewId, G.intOldId);
            QCOMPARE(r.at(1).toDouble(), r.at(2).toDouble());
            QVERIFY2(qAbs(r.at(1).toDouble() - engine) < 1e-6, qPrintable(r.at(0).toString()));
            ++compared;
        }
        QVERIFY(compared > 20);
        // The demo's ledgers show openings, receipts, issues, shortages and production.
        QStringList types;
        auto ty = G.cnWork->query(QStringLiteral("select distinct DocType from StkLdgr where SLId = 605"));
        while (ty.next())
            types << ty.value(0).toString();
        for (const char* t : {"OPST", "GRN", "GDN", "SHST", "EXST", "IPRD", "RPRD", "ISSUE"})
            QVERIFY2(types.contains(QLatin1String(t)), t);
        // Within a product the balance runs row by row.
        const db::Table rows = runTable(605);
        double balance = 0;
        qint64 current = -1;
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 p = rows.value(i, QStringLiteral("PrdId")).toLongLong();
            if (p != current) {
                current = p;
                balance = rows.value(i, QStringLiteral("OpQty")).toDouble();
                if (rows.value(i, QStringLiteral("DocType")).toString() == QLatin1String("OPST"))
                    continue;
            }
            const QVariant cl = rows.value(i, QStringLiteral("ClStk"));
            if (cl.isNull())
                continue;
            balance += rows.value(i, QStringLiteral("RctQty")).toDouble() - rows.value(i, QStringLiteral("IsuQty")).toDouble();
            QVERIFY(qAbs(cl.toDouble() - balance) < 1e-6);
        }
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId = 605"));
    }

    void groupAndProductForms()
    {
        StkLdgOptions g = options(LedgerForm::Groups, {});
        g.groupIds = {group};
        FillStkLdgr(g, 606, conns());
        const QStringList rows = runRows(606, true);
        QVERIFY(rows.contains(QString::number(prd) + QStringLiteral(" RPRD|Receive from production|10|0|132")));
        const db::Table t = runTable(606);
        QCOMPARE(t.value(0, QStringLiteral("PrdName")).toString(), QStringLiteral(" Pump body 50 mm "));
        QVERIFY(t.value(0, QStringLiteral("PrdSubGrp")).isNull());
        QCOMPARE(t.value(1, QStringLiteral("Rate")).toDouble(), 12.25);
        QCOMPARE(t.value(1, QStringLiteral("TrnId")).toLongLong(), 0);
        // No group: no row.
        g.groupIds.clear();
        QCOMPARE(FillStkLdgr(g, 607, conns()), 0);

        // One product: its location on every row, production and adjustments
        // named, no rate on the document rows.
        FillStkLdgr(options(LedgerForm::Product, {prd}), 608, conns());
        const QStringList p = runRows(608);
        QCOMPARE(p.at(4), QStringLiteral("SHST|Shortage of Stock|0|5|122"));
        QCOMPARE(p.at(6), QStringLiteral("RPRD|Receipt from production|10|0|132"));
        const db::Table pt = runTable(608);
        for (int i = 0; i < pt.size(); ++i)
            QCOMPARE(pt.value(i, QStringLiteral("Location")).toString(), QStringLiteral("Rack 7"));
        QCOMPARE(pt.value(0, QStringLiteral("Rate")).toDouble(), 7.5);
        QCOMPARE(pt.value(1, QStringLiteral("Rate")).toDouble(), 0.0);
        // The definitions' marks do not move a line: a kind marked as another
        // module's (ERP type 2) or given the other direction there still
        // counts as the stock balance counts it.
        G.cnDatSet->exec(QStringLiteral("update DocIdDef set ERPDocType = '2' where DocId = 82"));
        G.cnDatSet->exec(QStringLiteral("update DocIdDef set DocStkType = 'OUT' where DocId = 180"));
        FillStkLdgr(options(LedgerForm::Product, {prd}), 609, conns());
        G.cnDatSet->exec(QStringLiteral("update DocIdDef set ERPDocType = '1' where DocId = 82"));
        G.cnDatSet->exec(QStringLiteral("update DocIdDef set DocStkType = 'IN' where DocId = 180"));
        QCOMPARE(runRows(609), p);
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId in (606, 608, 609)"));
    }

    void partyLedger()
    {
        // Goods sent to the party and returned: the balance falls and comes back.
        const qint64 p = post.newProduct();
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdGrpId) values (?, ?, 'Die set', ?)"),
                      {p, G.intNewId, group});
        post.store(159, d.addDays(-10), p, 8, customer);   // on loan, before the period
        post.store(159, d.addDays(1), p, 5, customer);
        post.store(167, d.addDays(3), p, 5, customer);     // returned
        post.store(167, d.addDays(20), p, 8, customer);    // after the period
        StkLdgOptions o = options(LedgerForm::Party, {p});
        o.partyId = customer;
        o.partyName = QStringLiteral("Loan Party");
        FillStkLdgr(o, 610, conns());
        QCOMPARE(runRows(610), (QStringList{QStringLiteral("OPST|Loan Party|0|0|-8"), QStringLiteral("GDN|Loan Party|0|5|-13"),
                                             QStringLiteral("GRN|Loan Party|5|0|-8")}));
        // The next period opens where this one ended; after the last return, at 0.
        o.from = d.addDays(10);
        o.to = d.addDays(25);
        FillStkLdgr(o, 611, conns());
        QCOMPARE(runRows(611), (QStringList{QStringLiteral("OPST|Loan Party|0|0|-8"), QStringLiteral("GRN|Loan Party|8|0|0")}));
        // "All": every product the party dealt in, each from its own opening.
        o.products.clear();
        o.from = d;
        o.to = d.addDays(9);
        FillStkLdgr(o, 612, conns());
        const QStringList all = runRows(612, true);
        QVERIFY(all.contains(QString::number(prd) + QStringLiteral(" GDN|Loan Party|0|30|-30")));
        QVERIFY(all.contains(QString::number(p) + QStringLiteral(" GRN|Loan Party|5|0|-8")));
        // A product the party never dealt in: no row.
        o.products = {idle};
        QCOMPARE(FillStkLdgr(o, 613, conns()), 0);
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId in (610, 611, 612)"));
    }

    // Job work kinds that the stock balance counts as issues and that have
    // no direction in the definitions (an invoice to the job worker 161,
    // its rejection 165): every form shows them as issues, and each
    // ledger's closing balance is the product's stock position.
    void ledgersEndAtTheStockPosition()
    {
        const qint64 p = post.newProduct();
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdGrpId) values (?, ?, 'Coupling half', ?)"),
                      {p, G.intNewId, group});
        QVERIFY(RowsText(G.cnDatSet, QStringLiteral("select count(*) from DocIdDef where DocId in (161, 165)")) ==
                QStringLiteral("0"));
        post.opening(p, 20);
        post.store(161, d.addDays(-3), p, 3, vendor);   // before the period: in the opening
        post.store(161, d.addDays(1), p, 4, vendor);
        post.store(165, d.addDays(2), p, 2, vendor);
        post.store(125, d.addDays(3), p, 7, vendor);
        const double position = GetOpClStk(d, d.addDays(9), p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
        QCOMPARE(position, 18.0);
        const QStringList store{QStringLiteral("0|0|17"), QStringLiteral("0|4|13"), QStringLiteral("0|2|11"),
                                QStringLiteral("7|0|18")};
        auto quantities = [](const QStringList& rows) {
            QStringList out;
            for (const QString& r : rows)
                out << r.section(QLatin1Char('|'), 2);
            return out;
        };
        for (LedgerForm form : {LedgerForm::Tree, LedgerForm::Groups, LedgerForm::Product}) {
            StkLdgOptions o = options(form, {p});
            o.groupIds = {group};
            FillStkLdgr(o, 615, conns());
            QStringList rows;
            for (const QString& r : runRows(615, true))
                if (r.startsWith(QString::number(p) + QLatin1Char(' ')))
                    rows << r;
            QCOMPARE(quantities(rows), store);
            G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId = 615"));
        }
        // The job worker's ledger: issued to it before and in the period, received from it.
        StkLdgOptions o = options(LedgerForm::Party, {p});
        o.partyId = vendor;
        o.partyName = QStringLiteral("Job worker");
        FillStkLdgr(o, 616, conns());
        QCOMPARE(quantities(runRows(616)), (QStringList{QStringLiteral("0|0|-3"), QStringLiteral("0|4|-7"),
                                                        QStringLiteral("0|2|-9"), QStringLiteral("7|0|-2")}));
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId = 616"));
    }

    void viewerList()
    {
        FillStkLdgr(options(LedgerForm::Tree, {prd, prd2}), 614, conns());
        LVWStkLdg viewer({614, d, d.addDays(9)});
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Ledger"));
        QCOMPARE(viewer.lblHdng->text(), QStringLiteral(" Stock Ledger  From : %1 To : %2  ")
                                             .arg(d.toString(QStringLiteral("dd/MM/yyyy")), d.addDays(9).toString(QStringLiteral("dd/MM/yyyy"))));
        ui::ListView* l = viewer.lvwLedger;
        QStringList lines;
        for (int r = 0; r < l->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < 9; ++c)
                cells << l->text(r, c).trimmed();
            lines << cells.join(QLatin1Char('|'));
        }
        const QString date = d.toString(QStringLiteral("dd/MM/yy"));
        QCOMPARE(lines.at(0), QStringLiteral("|||CASTINGS|||||"));
        QCOMPARE(lines.at(1), QStringLiteral("|||PUMP BODIES|||||"));
        QCOMPARE(lines.at(2), QStringLiteral("|||PUMP BODY 50 MM|||||"));
        // The opening's quantity and rate under the receipt columns.
        QCOMPARE(lines.at(3), QStringLiteral("%1||OPST|Opening Stock|140.00|7.50|||140.00").arg(date));
        QVERIFY(lines.at(4).endsWith(QStringLiteral("|20.00|12.25|||160.00")));
        QVERIFY(lines.at(5).endsWith(QStringLiteral("|||30.00||130.00")));
        // The row without a direction reads as 0.
        QCOMPARE(lines.at(8).section(QLatin1Char('|'), 4), QStringLiteral("||||0.00"));
        QCOMPARE(lines.at(11), QStringLiteral("|||Product Total|32.00||38.00||"));
        QCOMPARE(l->text(11, 3), QStringLiteral("Product Total"));
        QCOMPARE(l->topLevelItem(11)->foreground(4).color(), QColor(0, 0, 255));
        // A separator and the next product's heading; no group total between them.
        QCOMPARE(lines.at(12), QStringLiteral("||||||||"));
        QCOMPARE(lines.at(13), QStringLiteral("|||PUMP BODY 80 MM|||||"));
        QCOMPARE(lines.at(15), QStringLiteral("|||Product Total|0.00||6.00||"));
        QCOMPARE(lines.at(16), QStringLiteral("|||Sub Group Total|32.00||44.00||"));
        QCOMPARE(lines.at(17), QStringLiteral("|||Main Group Total|32.00||44.00||"));
        QCOMPARE(l->rows(), 18);   // no grand total
        QVERIFY(l->isColumnHidden(9) && l->isColumnHidden(10) && l->isColumnHidden(11));
        // An empty run: no rows at all.
        LVWStkLdg empty({999, d, d});
        QCOMPARE(empty.lvwLedger->rows(), 0);
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId = 614"));
    }

    void treeDialog()
    {
        MsgRecorder msgs;
        RptStkLdgTreeSel dlg(0);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Stock Ledger Report"));
        ui::TreeView* tree = dlg.TvwPrd;
        const QString m = QStringLiteral("M%1").arg(mainGroup), g = QStringLiteral("S%1").arg(group);
        const QString p1 = QStringLiteral("P%1").arg(prd), p2 = QStringLiteral("P%1").arg(prd2);
        QCOMPARE(tree->parentKey(p1), g);
        QVERIFY(dlg.fraDest->isVisibleTo(&dlg));
        // A main group carries its groups and their products; nothing passes upwards.
        tree->setChecked(m, true);
        QVERIFY(tree->isChecked(g) && tree->isChecked(p1) && tree->isChecked(p2));
        tree->setChecked(g, false);
        QVERIFY(!tree->isChecked(p1) && tree->isChecked(m));
        tree->setChecked(p1, true);
        tree->setChecked(p2, true);
        QCOMPARE(dlg.CheckedProducts().mid(0, 2), (QList<qint64>{prd, prd2}));

        // Products picked with "Advance ..." replace the tree; a second pick adds to the first.
        QStringList picks{QString::number(prd2), QString::number(prd)};
        SetLedgerModalHook([&](QDialog* d) {
            G.strSelPrdIds = picks.isEmpty() ? QString() : picks.takeFirst();
            d->done(0);
        });
        dlg.CmdAdvClick();
        QCOMPARE(dlg.strAdvPrdIds, QString::number(prd2));
        QVERIFY(!dlg.blnTreeSel && !tree->isChecked(p1) && !dlg.chSel->isChecked());
        dlg.CmdAdvClick();
        QCOMPARE(dlg.strAdvPrdIds, QStringLiteral("%1,%2").arg(prd2).arg(prd));
        dlg.CmdAdvClick();   // cancelled: nothing changes
        QCOMPARE(dlg.strAdvPrdIds, QStringLiteral("%1,%2").arg(prd2).arg(prd));
        // "Select All" leaves the list in force.
        dlg.chSel->setChecked(true);
        dlg.SelectAllClick();
        QCOMPARE(dlg.LedgerOptions().products, (QList<qint64>{prd2, prd}));

        // The checks: order of the dates, then a date outside the year.
        dlg.DTPFrDt->setValue(d.addDays(9));
        dlg.DTPToDt->setValue(d);
        dlg.RunReport();
        QCOMPARE(msgs.last().text, QStringLiteral("Start Date should not be greater than end date"));
        QCOMPARE(msgs.last().title, QStringLiteral("Billing.."));
        QVERIFY(dlg.cmdOk->isEnabled());
        QCOMPARE(dlg.lSLID(), 0);

        // Ok: the run shown in the viewer, the period handed over as values.
        dlg.DTPFrDt->setValue(d);
        dlg.DTPToDt->setValue(d.addDays(9));
        int viewerRows = -1;
        QString heading;
        SetLedgerModalHook([&](QDialog* v) {
            auto* viewer = qobject_cast<LVWStkLdg*>(v);
            if (viewer) {
                viewerRows = viewer->lvwLedger->rows();
                heading = viewer->lblHdng->text();
            }
            v->done(0);
        });
        msgs.clear();
        dlg.RunReport();
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        const qint32 id = dlg.lSLID();
        QVERIFY(id > 0);
        QCOMPARE(G.intRptDocId, qint16(3));
        QCOMPARE(runCount(id), 9);   // the second product's row, then the first's eight
        QVERIFY(viewerRows > 9);
        QVERIFY(heading.contains(d.toString(QStringLiteral("dd/MM/yyyy"))));
        QVERIFY(!dlg.cmdOk->isEnabled());
        dlg.close();
        db::waitForBackgroundWork();
        QCOMPARE(runCount(id), 0);
        SetLedgerModalHook({});
    }

    // Another workstation holds the work store past the wait: while the
    // ledger of a product group waits, its window says in words that it waits
    // for another workstation; then it gives the worded box, opens nothing
    // and keeps Ok, the words gone; once the store is free, Ok runs the
    // report.
    void okRunsTheLedgerAfterTheBusyBox()
    {
        Captured cap;
        MsgRecorder msgs;
        msgs.allowBoxesWhileOtherTransactionOpen();
        RptStkLdgrTree dlg;
        dlg.TvwPrd->setChecked(QStringLiteral("M%1").arg(mainGroup), true);
        dlg.DTPFrDt->setValue(d);
        dlg.DTPToDt->setValue(d.addDays(9));
        dlg.optPrinter->setChecked(true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kEventWaitMs));
        QVERIFY(!dlg.lblStoreWait->isVisible());
        // What the window shows while its run waits (the wait lets timers in).
        QStringList shown;
        QTimer look;
        connect(&look, &QTimer::timeout, &dlg, [&] {
            if (!dlg.lblStoreWait->isVisible() || !shown.isEmpty())
                return;
            shown << dlg.lblStoreWait->text() << (dlg.PrgBar1->isVisible() ? QStringLiteral("bar") : QString());
            if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
                dlg.grab().save(dir + QStringLiteral("/RptStkLdgrTree-waiting.png"));
        });
        look.start(10);
        const int wait = G.cnWork->busyTimeout();
        {
            db::ConnPtr other = db::Connection::open(G.strWorkDb);
            db::Transaction held(other);
            G.cnWork->setBusyTimeout(50);
            dlg.RunReport();
            G.cnWork->setBusyTimeout(wait);
            held.rollback();
        }
        look.stop();
        QCOMPARE(shown, QStringList({QStringLiteral("Waiting for another workstation ..."), QStringLiteral("bar")}));
        QVERIFY(!dlg.lblStoreWait->isVisible());
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.last().title, QStringLiteral("Informative message"));
        QCOMPARE(msgs.last().text, QStringLiteral("Another workstation is preparing a report. Please press Ok again in a moment."));
        QCOMPARE(cap.runs, 0);
        QCOMPARE(dlg.lSLID(), 0);
        QVERIFY(dlg.cmdOk->isEnabled());
        msgs.clear();
        dlg.cmdOk->click();
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(cap.runs, 1);
        QVERIFY(cap.text.contains(QStringLiteral("Pump bodies")));
        QVERIFY(runCount(dlg.lSLID()) > 9);
        dlg.close();
    }

    void treeDialogTemplates()
    {
        // Print preview of the product tree ledger through its template.
        Captured cap;
        RptStkLdgTreeSel dlg(0);
        dlg.TvwPrd->setChecked(QStringLiteral("P%1").arg(prd), true);
        dlg.DTPFrDt->setValue(d);
        dlg.DTPToDt->setValue(d.addDays(9));
        dlg.optPrinter->setChecked(true);
        dlg.RunReport();
        QCOMPARE(cap.runs, 1);
        QVERIFY(cap.job.reportFileName.endsWith(QStringLiteral("RptStkLdgrTree.rpt")));
        QCOMPARE(cap.job.destination, 0);
        QVERIFY(cap.text.contains(QStringLiteral("Opening Stock")));
        QVERIFY(cap.text.contains(QStringLiteral("Shortage of Stock")));
        QVERIFY(cap.text.contains(QStringLiteral("Pump bodies")));
        dlg.close();
        // The groups dialog: the ticked group's products, to StkLdgr.doc in
        // the output folder; the file there is replaced only after a Yes,
        // asked before anything runs.
        MsgRecorder msgs;
        QTemporaryDir out;
        rpt::SetOutputFolder(out.path());
        const QString file = out.filePath(QStringLiteral("StkLdgr.doc"));
        for (const int answer : {0, int(ui::vbNo), int(ui::vbYes)}) {
            RptStkLdgrTree groups;
            QVERIFY(!groups.TvwPrd->hasNode(QStringLiteral("P%1").arg(prd)));
            groups.TvwPrd->setChecked(QStringLiteral("M%1").arg(mainGroup), true);
            QVERIFY(groups.TvwPrd->isChecked(QStringLiteral("S%1").arg(group)));
            groups.DTPFrDt->setValue(d);
            groups.DTPToDt->setValue(d.addDays(9));
            groups.optFile->setChecked(true);
            msgs.clear();
            if (answer)
                msgs.answer(answer);
            else
                QVERIFY(!QFile::exists(file));
            const QString before = readFile(file);
            groups.RunReport();
            QCOMPARE(msgs.count(), answer ? 1 : 0);
            if (answer)
                QCOMPARE(msgs.last().title, QStringLiteral("Confirmation question"));
            if (answer == ui::vbNo) {
                QCOMPARE(groups.lSLID(), 0);
                QCOMPARE(readFile(file), before);
            } else {
                QVERIFY(readFile(file).startsWith(QStringLiteral("{\\rtf")));
                QVERIFY(runCount(groups.lSLID()) > 9);
            }
            groups.close();
        }
    }

    void productAndPartyDialogs()
    {
        MsgRecorder msgs;
        Captured cap;
        RptStockLedger dlg;
        // A code typed in lower case with blanks: found, the stored name shown.
        dlg.txtPrdId->setText(QStringLiteral("  pb0 "));
        QVERIFY(dlg.txtPrdIdValidate());
        QCOMPARE(dlg.CboProduct->text(), QStringLiteral(" Pump body 50 mm "));
        QCOMPARE(dlg.ChosenProduct(), prd);
        dlg.txtPrdId->setText(QStringLiteral("nothing"));
        QVERIFY(!dlg.txtPrdIdValidate());
        QCOMPARE(msgs.last().text, QStringLiteral("Product Not found"));
        QCOMPARE(dlg.CboProduct->text(), QString());
        dlg.DTPFrDt->setValue(d);
        dlg.DTPToDt->setValue(d.addDays(9));
        dlg.RunReport();
        QCOMPARE(msgs.last().text, QStringLiteral("Please select a product for Ledger"));
        QCOMPARE(cap.runs, 0);
        // By name, any case, an apostrophe in it only makes it not found.
        dlg.CboProduct->setText(QStringLiteral("d'souza"));
        QVERIFY(!dlg.CboProductValidate());
        QCOMPARE(msgs.last().text, QStringLiteral("Product not found."));
        dlg.CboProduct->setText(QStringLiteral("PUMP BODY 50 MM"));
        QVERIFY(dlg.CboProductValidate());
        QCOMPARE(dlg.txtPrdId->text(), QStringLiteral("PB0"));
        msgs.clear();
        dlg.RunReport();
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(cap.runs, 1);
        QVERIFY(cap.job.reportFileName.endsWith(QStringLiteral("RptStkLdgr.rpt")));
        QVERIFY(cap.text.contains(QStringLiteral("Rack 7")));
        QVERIFY(cap.text.contains(QStringLiteral("Receipt from production")));
        // Each Ok replaces the run.
        QVERIFY(dlg.cmdOk->isEnabled());
        dlg.RunReport();
        QCOMPARE(runCount(dlg.runId()), 8);
        db::waitForBackgroundWork();
        QCOMPARE(G.cnWork->fetchAll(QStringLiteral("select distinct SLId from StkLdgr")).size(), 1);
        dlg.close();

        RptStkLdgParty party;
        QCOMPARE(party.windowTitle(), QStringLiteral("Party Wise Stock Ledger Report"));
        party.DTPFrDt->setValue(d);
        party.DTPToDt->setValue(d.addDays(9));
        party.RunReport();
        QCOMPARE(msgs.last().text, QStringLiteral("Select the party."));
        // A party by its code in lower case; one of a group of another type is refused.
        auto rs = G.cnMst->query(QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {customer});
        QVERIFY(rs.next());
        party.TxtParty->setText(QLatin1Char(' ') + rs.value(0).toString().toLower() + QLatin1Char(' '));
        QVERIFY(party.TxtPartyValidate());
        QCOMPARE(party.cmbParty->text(), customerName);
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, OldId, ActGrpId, ActName, ActUsrCode1) values (9901, ?, ?, 7, 'Sales A/c', 'SAL9')"),
                      {G.intNewId, G.intOldId});
        RptStkLdgParty other;
        other.TxtParty->setText(QStringLiteral("sal9"));
        QVERIFY(!other.TxtPartyValidate());
        QCOMPARE(msgs.last().text, QStringLiteral("There is no party with this code."));
        QCOMPARE(msgs.last().title, QString());
        other.cmbParty->setText(QStringLiteral("Sales A/c"));
        QVERIFY(!other.cmbPartyValidate());
        QCOMPARE(msgs.last().text, QStringLiteral("There is no party with this name."));
        // "Selected" without a product.
        party.OptPrd[1]->setChecked(true);
        party.RunReport();
        QCOMPARE(msgs.last().text, QStringLiteral("Please select a product for Ledger"));
        party.OptPrd[0]->setChecked(true);
        msgs.clear();
        cap.runs = 0;
        party.RunReport();
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(cap.runs, 1);
        QVERIFY(cap.job.reportFileName.endsWith(QStringLiteral("RptStkLdgrPrty.rpt")));
        // The page header names the party from page 1 on.
        QVERIFY2(cap.text.section(QLatin1Char('\f'), 0, 0).contains(QStringLiteral("Party : ") + customerName + QLatin1Char('\n')),
                 qPrintable(cap.text));
        QVERIFY(!party.cmdOk->isEnabled());
        const qint32 id = party.runId();
        QVERIFY(runCount(id) > 0);
        // One product: a one-page ledger names its party on that page.
        party.OptPrd[1]->setChecked(true);
        party.txtPrdId->setText(QStringLiteral("PB0"));
        QVERIFY(party.txtPrdIdValidate());
        cap.runs = 0;
        party.RunReport();
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(cap.runs, 1);
        QVERIFY2(!cap.text.contains(QLatin1Char('\f')), qPrintable(cap.text));
        QVERIFY2(cap.text.contains(QStringLiteral("Party : ") + customerName + QLatin1Char('\n')), qPrintable(cap.text));
        party.close();
        db::waitForBackgroundWork();
        QCOMPARE(runCount(id), 0);
    }

    // In the main window, the name box's list drops open as the code's check
    // fills the name in, and reaches down to where Ok is: one click on Ok
    // (as the window system delivers it, the open list holding the mouse)
    // closes the list and runs the ledger of the product in the code box. A
    // click on an entry of the list still picks it, and Ok then takes it.
    void okWithTheProductListOpen()
    {
        RegisterAllWindows();
        Captured cap;
        MsgRecorder msgs;
        MDIInv main;
        main.setGeometry(main.screen()->availableGeometry());
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&main, kEventWaitMs));
        GrantAllMenus(&main);
        QPointer<RptStockLedger> dlg = qobject_cast<RptStockLedger*>(main.OpenMenuItem(QStringLiteral("mnuStkLegr2")));
        QVERIFY(dlg);
        dlg->DTPFrDt->setValue(d);
        dlg->DTPToDt->setValue(d.addDays(9));
        QVERIFY(QTest::qWaitForWindowActive(&main, kEventWaitMs));
        auto clickAt = [&](QWidget* w, const QPoint& at) {
            QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, main.mapFromGlobal(w->mapToGlobal(at)));
        };
        auto productsOfRun = [&] {
            QSet<qint64> ids;
            auto rs = G.cnWork->query(QStringLiteral("select distinct PrdId from StkLdgr where SLId = ?"), {dlg->runId()});
            while (rs.next())
                ids.insert(rs.value(0).toLongLong());
            return ids;
        };
        dlg->txtPrdId->setFocus();
        QTest::keyClicks(FocusForKeys(), QStringLiteral("PB1"));
        QTest::keyClick(FocusForKeys(), Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(dlg->CboProduct->isPopupOpen(), kEventWaitMs);
        QCOMPARE(dlg->CboProduct->text(), QStringLiteral("Pump body 80 mm"));
        clickAt(dlg->cmdOk, dlg->cmdOk->rect().center());
        QVERIFY(!dlg->CboProduct->isPopupOpen());
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(cap.runs, 1);
        QCOMPARE(dlg->txtPrdId->text(), QStringLiteral("PB1"));
        QCOMPARE(dlg->CboProduct->text(), QStringLiteral("Pump body 80 mm"));
        QCOMPARE(productsOfRun(), QSet<qint64>{prd2});
        QVERIFY(cap.text.contains(QStringLiteral("Pump body 80 mm    Location")));

        dlg->CboProduct->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(dlg->CboProduct->isPopupOpen(), kEventWaitMs);
        QAbstractItemView* list = dlg->CboProduct->view();
        const QModelIndex entry = list->model()->index(list->currentIndex().row() - 1, 0);
        const QString picked = entry.data().toString();
        QVERIFY(!picked.isEmpty());
        clickAt(list->viewport(), list->visualRect(entry).center());
        QVERIFY(!dlg->CboProduct->isPopupOpen());
        QCOMPARE(dlg->CboProduct->text(), picked);
        clickAt(dlg->cmdOk, dlg->cmdOk->rect().center());
        QCOMPARE(cap.runs, 2);
        QCOMPARE(productsOfRun(), QSet<qint64>{findProduct(picked)});
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        dlg->close();
    }

    // QV_SHOTS=folder: pictures of the dialogs, the viewer and a ledger page.
    void pictures()
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        if (dir.isEmpty())
            QSKIP("QV_SHOTS not set");
        RptStkLdgTreeSel tree(0);
        tree.TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        tree.TvwPrd->expandAll();
        tree.show();
        tree.grab().save(dir + QStringLiteral("/RptStkLdgTreeSel.png"));
        RptStkLdgParty party;
        party.show();
        party.grab().save(dir + QStringLiteral("/RptStkLdgParty.png"));
        RptStockLedger one;
        one.show();
        one.grab().save(dir + QStringLiteral("/RptStockLedger.png"));
        FillStkLdgr(options(LedgerForm::Tree, {prd, prd2, negative}), 650, conns());
        LVWStkLdg viewer({650, d, d.addDays(9)});
        viewer.show();
        viewer.grab().save(dir + QStringLiteral("/LVWStkLdg.png"));
        // A product ledger through its template, as PDF and as the preview's page.
        FillStkLdgr(options(LedgerForm::Product, {prd}), 651, conns());
        rpt::ReportControl cr;
        cr.setReportFileName(QDir(G.strAppPath).filePath(QStringLiteral("RptStkLdgr.rpt")));
        cr.setSelectionFormula(QStringLiteral("{StkLdgr.SLId} = 651"));
        cr.setFormulas(0, QStringLiteral("DateValues = 'From date : 01/05/2024    To Date : 10/05/2024'"));
        cr.setDataFiles(0, G.strWorkDb);
        cr.setDestination(2);
        cr.setPrintFileName(dir + QStringLiteral("/RptStkLdgr.pdf"));
        cr.setAction(1);
        QVERIFY(QFile(dir + QStringLiteral("/RptStkLdgr.pdf")).size() > 1000);
        cr.setDestination(0);
        cr.setAction(1);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<rpt::ReportPreview*>(w)) {
                p->pageImage(0, 1.0).save(dir + QStringLiteral("/RptStkLdgr-page1.png"));
                p->close();
            }
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId in (650, 651)"));
    }
};

QV_TEST_MAIN(TestStkLdg)
#include "tst_StkLdg.moc"
