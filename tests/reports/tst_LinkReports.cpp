// The link reports: pending and executed runs of a link over a period, of one
// document, the marks of order and schedule bases, a carried offer counted
// over both year files, the document adjustment run and its opening from the
// dispatch for process, and the reports' text.
#include "admin/DemoLinks.h"
#include "admin/Installation.h"
#include "core/WindowRegistry.h"
#include "masters/LibWIPStk.h"
#include "platform/fs/MachineLoad.h"
#include "platform/report/ReportControl.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "records/LinkQty.h"
#include "reports/LinkRptRun.h"
#include "reports/ReportWindows.h"
#include "reports/RptLinkReports.h"
#include "schema/Schema.h"
#include "support/CleanUp.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>

#include <tuple>

using namespace docs::links;
using admin::LinkDoc;
using admin::WriteLinkExecution;
using admin::WriteLinkOffer;

namespace {

constexpr qint32 kDocLink = 901, kOrderLink = 902, kSchLink = 903;

// "OrdNo:PrdId:Qty" of a run's product rows, in key order.
QString runRows(qint32 runId)
{
    QStringList out;
    auto rs = G.cnWork->query(QStringLiteral("select h.OrdNo, d.PrdId, d.Qty from TrnTmp h join TrnDetTmp d on d.TrnId = h.TrnId "
                                             "where h.TmpId = ? and d.TmpId = ? order by d.TrnDetTmpId"),
                              {runId, runId});
    while (rs.next())
        out << rs.value(0).toString() + QLatin1Char(':') + QString::number(rs.value(1).toLongLong()) + QLatin1Char(':') +
                   QString::number(rs.value(2).toDouble());
    return out.join(QLatin1Char(' '));
}

}  // namespace

class TestLinkReports : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    qint64 prd = 0, prd2 = 0, party = 0, party2 = 0;
    QString prdName, partyName, partyCode, party2Name, party2Code;
    qint64 baseOffer = 0;

    LinkDoc base(qint32 def, const QString& type, qint64 trnId, int docId, const QString& pref, double no, const QDate& d,
                 qint64 act) const
    {
        LinkDoc b;
        b.newId = G.intNewId;
        b.oldId = G.intOldId;
        b.agQDefId = def;
        b.docType = type;
        b.trnId = trnId;
        b.docId = docId;
        b.docPref = pref;
        b.docNo = no;
        b.docDate = d;
        b.actId = act;
        return b;
    }
    // An executing document taking `qty` of `prd` from `offer`.
    void take(const db::ConnPtr& year, int oldId, qint32 def, qint64 offer, qint64 spId, double no, const QDate& d, double qty,
              qint64 product = 0)
    {
        LinkDoc e = base(def, QStringLiteral("1"), spId, 126, QStringLiteral("R/"), no, d, party);
        e.oldId = oldId;
        WriteLinkExecution(year, e, {admin::TakenLine{offer, {1, product ? product : prd, qty, 0}}});
    }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>();
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
        RegisterReportWindows();
        auto p = G.cnMst->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? order by PrdId"), {G.intNewId});
        QVERIFY(p.next());
        prd = p.value(0).toLongLong();
        prdName = p.value(1).toString();
        QVERIFY(p.next());
        prd2 = p.value(0).toLongLong();
        auto a = G.cnMst->query(QStringLiteral("select ActId, ActName, ActUsrCode1 from ActMst a join ActGrpMst g on g.ActGrpId = a.ActGrpId "
                                               "where a.NewId = ? and g.ActGrpType = 'PRTY' and coalesce(ActUsrCode1, '') <> '' "
                                               "order by ActId"),
                                {G.intNewId});
        QVERIFY(a.next());
        party = a.value(0).toLongLong();
        partyName = a.value(1).toString();
        partyCode = a.value(2).toString();
        QVERIFY(a.next());
        party2 = a.value(0).toLongLong();
        party2Name = a.value(1).toString();
        party2Code = a.value(2).toString();

        using admin::LinkDef;
        db::Transaction tm(G.cnMst);
        // The demo's own definitions of these bases are set aside.
        G.cnMst->exec(QStringLiteral("delete from AgQDef where DocId1 = 130 or DocType1 in ('2', '3')"));
        admin::AddLinkDef(G.cnMst, G.intNewId, LinkDef{kDocLink, QStringLiteral("Test process link"), "1", 130, "1", 126, ""});
        admin::AddLinkDef(G.cnMst, G.intNewId, LinkDef{kOrderLink, QStringLiteral("Test order link"), "2", 1, "1", 128, ""});
        admin::AddLinkDef(G.cnMst, G.intNewId, LinkDef{kSchLink, QStringLiteral("Test schedule link"), "3", 1, "1", 128, ""});
        tm.commit();

        const QDate y = G.dtFrDt;   // 2024-04-01
        db::Transaction t(G.cnYear);
        // A dispatch for process "T/1" offering 10 of prd in two lines (6 + 4)
        // and 5 of prd2; taken 4 in June and 3 in August.
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, CustId, IdMark1) "
                                      "values (9001, ?, ?, 130, 'T/', 1, ?, ?, 0, 'DOCMARK')"),
                       {G.intNewId, G.intOldId, y.addDays(39).toString(Qt::ISODate), party});
        baseOffer = WriteLinkOffer(G.cnYear, base(kDocLink, "1", 9001, 130, "T/", 1, y.addDays(39), party),
                                   {{1, prd, 6, 2.5}, {2, prd2, 5, 1}, {3, prd, 4, 3}});
        take(G.cnYear, G.intOldId, kDocLink, baseOffer, 9101, 1, y.addDays(61), 4);
        take(G.cnYear, G.intOldId, kDocLink, baseOffer, 9102, 2, y.addDays(122), 3);
        // A second party's dispatch, wholly taken.
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                      "values (9002, ?, ?, 130, 'T/', 2, ?, ?)"),
                       {G.intNewId, G.intOldId, y.addDays(40).toString(Qt::ISODate), party2});
        const qint64 whole = WriteLinkOffer(G.cnYear, base(kDocLink, "1", 9002, 130, "T/", 2, y.addDays(40), party2), {{1, prd, 2, 0}});
        take(G.cnYear, G.intOldId, kDocLink, whole, 9103, 3, y.addDays(50), 2);

        // Sales orders with job-work marks, and a schedule of the first.
        G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, IdMark1, IdMark2, OrdIsOpen) "
                                      "values (7001, ?, ?, 1, 'SO/', 1, ?, ?, 'JW1', 'RED', '2'), "
                                      "(7002, ?, ?, 1, 'SO/', 2, ?, ?, 'JW2', '', '2')"),
                       {G.intNewId, G.intOldId, y.addDays(5).toString(Qt::ISODate), party, G.intNewId, G.intOldId,
                        y.addDays(6).toString(Qt::ISODate), party2});
        WriteLinkOffer(G.cnYear, base(kOrderLink, "2", 7001, 1, "SO/", 1, y.addDays(5), party), {{1, prd, 8, 1}});
        WriteLinkOffer(G.cnYear, base(kOrderLink, "2", 7002, 1, "SO/", 2, y.addDays(6), party2), {{1, prd, 9, 1}});
        // An order offer whose order is gone.
        WriteLinkOffer(G.cnYear, base(kOrderLink, "2", 7999, 1, "SO/", 99, y.addDays(7), party), {{1, prd, 1, 1}});
        G.cnYear->exec(QStringLiteral("insert into SPOrdSch (SPOrdSchId, SPOrdId, DocId, SchDate, SchPref, SchNo, SchFrDt, SchToDt) "
                                      "values (8001, 7001, 1, ?, '', 1, ?, ?)"),
                       {y.addDays(8).toString(Qt::ISODate), y.addDays(8).toString(Qt::ISODate), y.addDays(38).toString(Qt::ISODate)});
        WriteLinkOffer(G.cnYear, base(kSchLink, "3", 8001, 1, "", 1, y.addDays(8), party), {{1, prd2, 7, 2}});
        t.commit();
    }

    // The pending and executed runs of a period, of one document, and their
    // boundaries: an execution after To, a product taken whole, an execution
    // beyond the offer.
    void pendingAndExecutedFigures()
    {
        std::unique_ptr<CompanyYearFiles> files = std::make_unique<CompanyYearFiles>(CompanyYearFiles::open(G.intNewId, G.cnSys));
        LinkRunConnections cn{G.cnYear, G.intOldId, files.get(), G.cnMst, G.cnWork};
        const QDate y = G.dtFrDt;
        struct Case {
            const char* name;
            LinkRunOptions::Kind kind;
            DateWindow taken;
            QString docNo;
            QString expected;
        };
        const QString p1 = QString::number(prd), p2 = QString::number(prd2);
        const QList<Case> cases = {
            // June's 4 counts, August's 3 is after To; the second party's base is taken whole.
            {"pending, period", LinkRunOptions::Pending, DateWindow::Between(y, y.addDays(91)), {},
             "T/1:" + p1 + ":6 T/1:" + p2 + ":5"},
            {"executed, period", LinkRunOptions::Executed, DateWindow::Between(y, y.addDays(91)), {},
             "T/1:" + p1 + ":4 T/2:" + p1 + ":2"},
            // One document: executions of any date.
            {"pending, one document", LinkRunOptions::Pending, DateWindow::AnyDate(), "t/1",
             "T/1:" + p1 + ":3 T/1:" + p2 + ":5"},
            {"executed, one document", LinkRunOptions::Executed, DateWindow::AnyDate(), "T/1", "T/1:" + p1 + ":7"},
        };
        qint32 run = 500;
        for (const Case& c : cases) {
            LinkRunOptions o;
            o.kind = c.kind;
            o.filter.agQDefId = kDocLink;
            o.filter.newId = G.intNewId;
            o.filter.docNo = c.docNo;
            o.taken = c.taken;
            if (c.docNo.isEmpty())
                o.filter.offerDates = DateWindow::Between(y, G.dtToDt);
            const LinkRunResult r = FillLinkRun(o, ++run, cn);
            QVERIFY2(r.headers >= 1, c.name);
            QCOMPARE(runRows(run), c.expected);
        }
        // Executed beyond the offer: 2 offered, 2 + 1 taken: not listed.
        {
            db::Transaction t(G.cnYear);
            const qint64 offer = qint64(RowsText(G.cnYear, QStringLiteral("select LnkNew1Id from LnkNew1 where TrnId = 9002")).toLongLong());
            take(G.cnYear, G.intOldId, kDocLink, offer, 9104, 4, y.addDays(51), 1);
            t.commit();
            LinkRunOptions o;
            o.kind = LinkRunOptions::Executed;
            o.filter.agQDefId = kDocLink;
            o.filter.newId = G.intNewId;
            o.filter.actId = party2;
            o.taken = DateWindow::Between(y, G.dtToDt);
            const LinkRunResult r = FillLinkRun(o, ++run, cn);
            QCOMPARE(r.headers, 1);   // the header is written, no product row
            QCOMPARE(runRows(run), QString());
            db::Transaction u(G.cnYear);
            G.cnYear->exec(QStringLiteral("delete from LnkTrn3 where LnkTrn1Id in (select LnkTrn1Id from LnkTrn1 where TrnId = 9104)"));
            u.commit();
        }
        // Keys of two runs never clash; each run keeps its own rows.
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) - count(distinct TrnId) from TrnTmp")), QStringLiteral("0"));

        // A server's statistics count a new run's rows once it is filled:
        // taken before them (the server's own upkeep between two runs),
        // they would count none, and the report's read of a large run was
        // planned for none and ran for minutes.
        if (G.cnWork->isServer()) {
            G.cnWork->execScript(QStringLiteral("ANALYZE TrnTmp, TrnDetTmp"));
            LinkRunOptions o;
            o.filter.agQDefId = kDocLink;
            o.filter.newId = G.intNewId;
            o.filter.offerDates = DateWindow::Between(y, G.dtToDt);
            o.taken = DateWindow::Between(y, y.addDays(91));
            FillLinkRun(o, ++run, cn);
            for (const QString& table : {QStringLiteral("TrnTmp"), QStringLiteral("TrnDetTmp")}) {
                const QString plan = RowsText(G.cnWork, QStringLiteral("explain select * from %1 where TmpId = ?").arg(table), {run});
                const QString rows = RowsText(G.cnWork, QStringLiteral("select count(*) from %1 where TmpId = ?").arg(table), {run});
                QVERIFY2(plan.contains(QStringLiteral(" rows=%1 ").arg(rows)), qPrintable(table + QLatin1Char(' ') + rows + QLatin1Char(' ') + plan));
            }
        }
    }

    // The offers' lines are read beside the writing of the run: a failure
    // of that read stops the run with its error and leaves none of its rows.
    void failedReadOfLinesWritesNothing()
    {
        std::unique_ptr<CompanyYearFiles> files = std::make_unique<CompanyYearFiles>(CompanyYearFiles::open(G.intNewId, G.cnSys));
        LinkRunConnections cn{G.cnYear, G.intOldId, files.get(), G.cnMst, G.cnWork};
        LinkRunOptions o;
        o.filter.agQDefId = kDocLink;
        o.filter.newId = G.intNewId;
        o.filter.offerDates = DateWindow::Between(G.dtFrDt, G.dtToDt);
        o.taken = o.filter.offerDates;
        const qint32 run = 590;
        G.cnYear->execScript(QStringLiteral("ALTER TABLE LnkNew2 RENAME TO LnkNew2Away"));
        auto restore = CleanUp([] { G.cnYear->execScript(QStringLiteral("ALTER TABLE LnkNew2Away RENAME TO LnkNew2")); });
        QVERIFY_THROWS_EXCEPTION(db::DbError, FillLinkRun(o, run, cn));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from TrnTmp where TmpId = ?"), {run}), QStringLiteral("0"));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from TrnDetTmp where TmpId = ?"), {run}), QStringLiteral("0"));
        restore.dismiss();
        G.cnYear->execScript(QStringLiteral("ALTER TABLE LnkNew2Away RENAME TO LnkNew2"));
        QVERIFY(FillLinkRun(o, run, cn).lines > 0);
    }

    // Order and schedule bases: marks narrow them (trimmed, case ignored),
    // documents pass whatever the marks, a gone order is skipped, a
    // schedule's number reads "Sch..." and its party and marks are its order's.
    void marksOfOrdersAndSchedules()
    {
        LinkRunConnections cn{G.cnYear, G.intOldId, nullptr, G.cnMst, G.cnWork};
        struct Case {
            qint32 link;
            QString jw, colour;
            QString expected;
        };
        const QString p1 = QString::number(prd), p2 = QString::number(prd2);
        const QList<Case> cases = {
            {kOrderLink, "", "", "SO/1:" + p1 + ":8 SO/2:" + p1 + ":9 SO/99:" + p1 + ":1"},
            {kOrderLink, " jw1 ", "", "SO/1:" + p1 + ":8"},
            {kOrderLink, "JW1", "blue", ""},
            {kOrderLink, "", "red", "SO/1:" + p1 + ":8"},
            {kSchLink, "jw1", "red", "Sch1:" + p2 + ":7"},
            {kDocLink, "nothing", "", "T/1:" + p1 + ":10 T/1:" + p2 + ":5 T/2:" + p1 + ":2"},
        };
        qint32 run = 600;
        for (const Case& c : cases) {
            LinkRunOptions o;
            o.filter.agQDefId = c.link;
            o.filter.newId = G.intNewId;
            o.taken = DateWindow::Between(G.dtFrDt, G.dtFrDt.addDays(1));
            o.jobWork = c.jw;
            o.colour = c.colour;
            FillLinkRun(o, ++run, cn);
            QCOMPARE(runRows(run), c.expected);
        }
        // The schedule's header row takes its order's party and marks.
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select ActId, IdMark1, IdMark2 from TrnTmp where TmpId = 605")),
                 QString::number(party) + ":JW1:RED");
        // A document base takes CustId when set, else Act1Id; a gone order leaves the party empty.
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select OrdNo, ActId, IdMark1 from TrnTmp where TmpId = 606 order by TrnId")),
                 "T/1:" + QString::number(party) + ":DOCMARK T/2:" + QString::number(party2) + ":");
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select DocDate from TrnTmp where TmpId = 606 order by TrnId")),
                 G.dtFrDt.addDays(39).toString(Qt::ISODate) + QLatin1Char(' ') + G.dtFrDt.addDays(40).toString(Qt::ISODate));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select coalesce(ActId, -1) from TrnTmp where TmpId = 601 and OrdNo = 'SO/99'")),
                 QStringLiteral("-1"));

        // Each header row carries its party's name as the masters hold it,
        // Null for a gone order; the report lists the bases by that name
        // (case-blind; on files the gone order's first) and, for one name, by key.
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select OrdNo, coalesce(PartyName, '-') from TrnTmp where TmpId = 601 order by TrnId"),
                          {}, QStringLiteral("="), QStringLiteral("|")),
                 "SO/1=" + partyName + "|SO/2=" + party2Name + "|SO/99=-");
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from TrnTmp where TmpId = 601 and PartyName is null")),
                 QStringLiteral("1"));
        G.cnMst->exec(QStringLiteral("update ActMst set ActName = upper(?) where ActId = ?"), {partyName, party2});
        FillLinkRun([] {
            LinkRunOptions o;
            o.filter.agQDefId = kOrderLink;
            o.filter.newId = G.intNewId;
            o.taken = DateWindow::Between(G.dtFrDt, G.dtFrDt.addDays(1));
            return o;
        }(), ++run, cn);
        // Names equal but for case share one place; a gone order has none.
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(distinct PartyOrd), count(PartyOrd) from TrnTmp where TmpId = ?"), {run}),
                 QStringLiteral("1:2"));
        rpt::ReportControl cr;
        cr.setReportFileName(QDir(G.strAppPath).filePath(QStringLiteral("RptPend_NonPend.rpt")));
        cr.setSelectionFormula(QStringLiteral("{TrnTmp.TmpId} = %1 and {TrnDetTmp.TmpId} = %1 And {TrnTmp.TrnId} = {TrnDetTmp.TrnId}")
                                   .arg(run));
        cr.setDataFiles(0, G.strWorkDb);
        cr.setDataFiles(1, G.strWorkDb);
        cr.setDataFiles(2, G.strMstDb);
        const QString text = cr.RenderText();
        const qsizetype gone = text.indexOf(QStringLiteral("SO/99")), first = text.indexOf(QStringLiteral("SO/1 ")),
                        second = text.indexOf(QStringLiteral("SO/2 "));
        // A server's sort puts the Null name last.
        QVERIFY2(gone > 0 && first < second && (G.cnWork->isServer() ? second < gone : gone < first), qPrintable(text));
        // Names equal but for case are one group: one heading, one total.
        QCOMPARE(text.count(partyName, Qt::CaseInsensitive), 2);
        G.cnMst->exec(QStringLiteral("update ActMst set ActName = ? where ActId = ?"), {party2Name, party2});
    }

    // A carried offer: copied into the next year with its full 10, 4 taken in
    // the earlier year and 3 in the later one. The later year's report counts
    // the takings of both files within its window, once each.
    void carriedOfferCountsBothYears()
    {
        const QDate y2 = G.dtToDt.addDays(1);
        const int nextOld = admin::AddYear(inst->folder(), G.intNewId, y2, y2.addYears(1).addDays(-1));
        db::ConnPtr next = admin::OpenYearDb(inst->folder(), nextOld);
        const QDate offered = G.dtToDt.addDays(-30);
        LinkDoc b = base(kDocLink, "1", 9003, 130, "T/", 3, offered, party);
        {
            db::Transaction t(G.cnYear);
            const qint64 own = WriteLinkOffer(G.cnYear, b, {{1, prd, 10, 0}});
            take(G.cnYear, G.intOldId, kDocLink, own, 9105, 5, G.dtToDt.addDays(-10), 4);
            t.commit();
        }
        {
            db::Transaction t(next);
            const qint64 copy = WriteLinkOffer(next, b, {{1, prd, 10, 0}});
            take(next, nextOld, kDocLink, copy, 9001, 1, y2.addDays(9), 3);
            t.commit();
        }
        CompanyYearFiles files = CompanyYearFiles::open(G.intNewId, G.cnSys);
        QVERIFY(files.failed.isEmpty());
        OfferFilter f;
        f.agQDefId = kDocLink;
        f.newId = G.intNewId;
        f.docNo = QStringLiteral("T/3");
        struct Case {
            DateWindow window;
            double taken;
        };
        const QList<Case> cases = {{DateWindow::Between(offered, y2.addDays(300)), 7},
                                   {DateWindow::Between(y2, y2.addDays(300)), 3},
                                   {DateWindow::UpTo(y2.addDays(5)), 4},
                                   {DateWindow::AnyDate(), 7}};
        for (const Case& c : cases) {
            const QList<OfferQtys> got = ReadLinkQtys(next, nextOld, &files, f, c.window);
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first().oldId, G.intOldId);
            QCOMPARE(got.first().products.first().taken, c.taken);
            // The header is read in the offer's own year file.
            QVERIFY(!got.first().header.found);   // 9003 has no SP row in either year
        }
        // Read from the earlier year, the later year's copy adds its takings too.
        const QList<OfferQtys> early = ReadLinkQtys(G.cnYear, G.intOldId, &files, f, DateWindow::AnyDate());
        QCOMPARE(early.first().products.first().taken, 7.0);
        // The base 9001 of the earlier year has its header there, not in the
        // later year (which holds an execution of that id).
        f.docNo = QStringLiteral("T/1");
        const QList<OfferQtys> own = ReadLinkQtys(G.cnYear, G.intOldId, &files, f, DateWindow::AnyDate());
        QCOMPARE(own.first().header.idMark1, QStringLiteral("DOCMARK"));
        QCOMPARE(own.first().products.first().taken, 7.0);

        // The pending window opened in the later year: 10 offered, 4 taken in
        // the earlier year and 3 in this one leave 3, in single-document mode
        // (dates set to this year) as in a period over both years.
        const auto saved = std::make_tuple(G.cnYear, G.intOldId, G.dtFrDt, G.dtToDt);
        const auto restore = qScopeGuard([&] { std::tie(G.cnYear, G.intOldId, G.dtFrDt, G.dtToDt) = saved; });
        G.cnYear = next;
        G.intOldId = qint16(nextOld);
        G.dtFrDt = y2;
        G.dtToDt = y2.addYears(1).addDays(-1);
        {
            MsgRecorder msgs;
            Captured out;
            RptPendLink w(false);
            w.show();
            w.CboLink->setText(QStringLiteral("Test process link"));
            QVERIFY(w.CboLinkValidate());
            w.chkSingle->setChecked(true);
            w.txtDocNo->setText(QStringLiteral("T/3"));
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
            QCOMPARE(out.runs, 1);
            QCOMPARE(w.DTPFrDt->value(), y2);
            QCOMPARE(runRows(w.runId()), "T/3:" + QString::number(prd) + ":3");
            w.chkSingle->setChecked(false);
            w.DTPFrDt->setValue(offered);
            w.DTPToDt->setValue(y2.addDays(300));
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
            QCOMPARE(out.runs, 2);
            QVERIFY2(runRows(w.runId()).contains("T/3:" + QString::number(prd) + ":3"), qPrintable(runRows(w.runId())));
            QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
            w.close();
        }
    }

    // The pending window: its checks and messages, the party and product
    // look-ups, the run and the report it hands over.
    void pendingWindow()
    {
        MsgRecorder msgs;
        Captured out;
        RptPendLink w(false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kEventWaitMs));
        // Ok without a link.
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QCOMPARE(msgs.last().text, QStringLiteral("Select Link Name."));
        QCOMPARE(out.runs, 0);
        // Unknown link, party code and product name.
        w.CboLink->setText(QStringLiteral("no such link"));
        QVERIFY(!w.CboLinkValidate());
        QCOMPARE(msgs.last().text, QStringLiteral("Link Name not found."));
        w.CboLink->setText(QStringLiteral("test PROCESS link "));
        QVERIFY(w.CboLinkValidate());
        QCOMPARE(w.lblBaseMdl->text(), GetDocNameForTest(130));
        w.OptSelect->setChecked(true);
        w.TxtParty->setText(QStringLiteral("no-such-code"));
        QVERIFY(!w.TxtPartyValidate());
        QCOMPARE(msgs.last().text, QStringLiteral("There is no party with this code."));
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QCOMPARE(msgs.last().text, QStringLiteral("Select Party / Account Name."));
        w.TxtParty->setText(partyCode.toLower());
        QVERIFY(w.TxtPartyValidate());
        QCOMPARE(w.CboParty->text(), partyName);
        w.OptSelPrd->setChecked(true);
        w.CboProduct->setText(QStringLiteral("no such product"));
        QVERIFY(!w.CboProductValidate());
        QCOMPARE(msgs.last().text, QStringLiteral("There is no product with this name."));
        w.CboProduct->setText(prdName);
        QVERIFY(w.CboProductValidate());
        w.DTPToDt->setValue(G.dtFrDt.addDays(91));
        msgs.clear();
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(out.runs, 1);
        QCOMPARE(runRows(w.runId()), "T/1:" + QString::number(prd) + ":6");
        QVERIFY(out.job.toText().contains(QStringLiteral("RptPend_NonPend.rpt")));
        QVERIFY2(out.text.contains(QStringLiteral("Pending ") + GetDocNameForTest(130) + QStringLiteral(" Report")), qPrintable(out.text));
        QVERIFY2(out.text.contains(QStringLiteral("T/1")) && out.text.contains(QStringLiteral("6.00")), qPrintable(out.text));
        QVERIFY(!out.text.contains(QStringLiteral("T/1.0")));
        // QV_SHOTS=<folder>: a picture of the window and the report as PDF.
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty()) {
            w.grab().save(dir + QStringLiteral("/RptPendLink.png"));
            w.optFile->setChecked(true);
            w.txtFileName->setText(dir + QStringLiteral("/RptPendLink.pdf"));
            w.OptAllPrd->setChecked(true);
            w.OptAll->setChecked(true);
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
            QVERIFY(QFile::exists(dir + QStringLiteral("/RptPendLink.pdf")));
            w.optScreen->setChecked(true);
            w.OptSelect->setChecked(true);
            w.TxtParty->setText(partyCode);
            QVERIFY(w.TxtPartyValidate());
            w.OptSelPrd->setChecked(true);
            w.CboProduct->setText(prdName);
            QVERIFY(w.CboProductValidate());
        }

        // A period without offers: the message, then the empty report.
        w.DTPFrDt->setValue(G.dtToDt.addDays(-2));
        w.DTPToDt->setValue(G.dtToDt);
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QCOMPARE(msgs.last().text, QStringLiteral("Nothing is pending."));
        QCOMPARE(msgs.last().title, QStringLiteral("Noting is pending"));
        QCOMPARE(out.runs, 2);
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from TrnTmp where TmpId = ?"), {w.runId()}), QStringLiteral("0"));

        // Single-document mode: the number whatever its date and party, the
        // product choice still applies, executions of the whole year count.
        w.chkSingle->setChecked(true);
        QVERIFY(!w.DTPFrDt->isEnabled() && !w.fraParty->isEnabled() && w.txtDocNo->isEnabled());
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QVERIFY(msgs.last().text.startsWith(QStringLiteral("You have selected single document report")));
        w.txtDocNo->setText(QStringLiteral("t/1"));
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QCOMPARE(runRows(w.runId()), "T/1:" + QString::number(prd) + ":3");
        QCOMPARE(w.DTPFrDt->value(), G.dtFrDt);
        QCOMPARE(w.DTPToDt->value(), G.dtToDt);
        w.close();
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from TrnTmp where TmpId = ?"), {w.runId()}), QStringLiteral("0"));
    }

    // Both windows hand their template the work file twice and then the
    // masters file twice; a template of the user's that reads a masters
    // table as its fourth file (the party's code and name from ActMst)
    // prints its rows.
    void templatesGetTheMastersAsFourthFile()
    {
        const QString tpl = QDir(G.strAppPath).filePath(QStringLiteral("RptPend_NonPend.rpt"));
        QFile own(tpl);
        QVERIFY(own.open(QIODevice::ReadOnly));
        const QByteArray program = own.readAll();
        own.close();
        const auto restore = qScopeGuard([&] {
            QFile f(tpl);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(program);
        });
        {
            QFile f(tpl);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("table TrnTmp\n"
                    "table TrnDetTmp join {TrnDetTmp.TrnId} = {TrnTmp.TrnId}\n"
                    "table PrdMst    join {PrdMst.PrdId} = {TrnDetTmp.PrdId}\n"
                    "table ActMst    join {ActMst.ActId} = {TrnTmp.ActId}\n"
                    "sort {TrnDetTmp.TrnDetTmpId}\n"
                    "column \"Doc No\"  8 = {TrnTmp.OrdNo}\n"
                    "column \"Code\"   16 = {ActMst.ActUsrCode1}\n"
                    "column \"Party\"  40 = {ActMst.ActName}\n"
                    "column \"Qty\"    10 right dec 2 = {TrnDetTmp.Qty}\n");
        }
        const QMap<int, QString> files{{0, G.strWorkDb}, {1, G.strWorkDb}, {2, G.strMstDb}, {3, G.strMstDb}};
        // The first product over the first quarter: 6 of T/1 pending, 4 of
        // it and 2 of T/2 executed.
        const QList<std::pair<bool, QStringList>> cases = {
            {false, {"T/1 " + partyCode + ' ' + partyName + " 6.00"}},
            {true, {"T/1 " + partyCode + ' ' + partyName + " 4.00", "T/2 " + party2Code + ' ' + party2Name + " 2.00"}},
        };
        for (const auto& [executed, rows] : cases) {
            MsgRecorder msgs;
            Captured out;
            RptPendLink w(executed);
            w.show();
            w.CboLink->setText(QStringLiteral("Test process link"));
            QVERIFY(w.CboLinkValidate());
            w.OptSelPrd->setChecked(true);
            w.CboProduct->setText(prdName);
            QVERIFY(w.CboProductValidate());
            w.DTPFrDt->setValue(G.dtFrDt);
            w.DTPToDt->setValue(G.dtFrDt.addDays(91));
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
            QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
            QCOMPARE(out.runs, 1);
            QCOMPARE(out.job.main.dataFiles, files);
            QStringList printed;
            for (const QString& line : out.text.split(QLatin1Char('\n')))
                if (line.trimmed().startsWith(QStringLiteral("T/")))
                    printed << line.simplified();
            QCOMPARE(printed, rows);
            w.close();
        }
    }

    // What is pending is worked out and printed with the decimals the
    // figures hold, as the pending-lines dialog reads them: 3.000056789 of
    // a product keeping nine offered and 2 taken leave 1.000056789; 5 of a
    // product keeping two offered and 2.99996 taken leave 2.00004. The run
    // holds those figures and the report prints them so.
    void pendingFiguresKeepTheirDecimals()
    {
        MsgRecorder msgs;
        Captured out;
        const qint64 nine = 99709, two = 99702;
        for (auto [id, ext1] : {std::pair{nine, "01900000"}, std::pair{two, "01200000"}})
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1) values (?, ?, ?, ?, 1, ?)"),
                          {id, G.intNewId, QStringLiteral("PF%1").arg(id), QStringLiteral("Pending figure %1").arg(id), QLatin1String(ext1)});
        const QDate y = G.dtFrDt;
        {
            db::Transaction t(G.cnYear);
            G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                          "values (9007, ?, ?, 130, 'T/', 7, ?, ?)"),
                           {G.intNewId, G.intOldId, y.addDays(41).toString(Qt::ISODate), party});
            const qint64 offer = WriteLinkOffer(G.cnYear, base(kDocLink, "1", 9007, 130, "T/", 7, y.addDays(41), party),
                                                {{1, nine, 3.000056789, 1}, {2, two, 5, 1}});
            take(G.cnYear, G.intOldId, kDocLink, offer, 9171, 71, y.addDays(42), 2, nine);
            take(G.cnYear, G.intOldId, kDocLink, offer, 9172, 72, y.addDays(43), 2.99996, two);
            t.commit();
        }
        RptPendLink w(false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kEventWaitMs));
        w.CboLink->setText(QStringLiteral("Test process link"));
        QVERIFY(w.CboLinkValidate());
        w.chkSingle->setChecked(true);
        w.txtDocNo->setText(QStringLiteral("T/7"));
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select PrdId, Qty from TrnDetTmp where TmpId = ? order by PrdId"), {w.runId()}),
                 QStringLiteral("%1:2.00004 %2:1.000056789").arg(two).arg(nine));
        for (const char* figure : {" 1.000056789 ", " 2.00004 "})
            QVERIFY2(out.text.contains(QLatin1String(figure)), qPrintable(QLatin1String(figure) + QLatin1Char('\n') + out.text));
        w.close();
    }

    // A run that the database refuses: the box gives the message and its
    // number, never the statement with its placeholders.
    void refusedRunShowsTheMessageOnly()
    {
        MsgRecorder msgs;
        Captured out;
        RptPendLink w(false);
        w.show();
        w.CboLink->setText(QStringLiteral("Test process link"));
        QVERIFY(w.CboLinkValidate());
        {
            FaultTrigger fault(G.cnWork, QStringLiteral("refuse_run_rows"), QStringLiteral("TrnDetTmp"), QStringLiteral("insert"),
                               QStringLiteral("run refused by the test"));
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        }
        QCOMPARE(out.runs, 0);
        QVERIFY(!msgs.isEmpty());
        const QString text = msgs.messages().first().text;
        QVERIFY2(text.contains(QStringLiteral("run refused by the test")), qPrintable(text));
        for (const char* statement : {"insert", "INSERT", "TrnDetTmp", "?"})
            QVERIFY2(!text.contains(QLatin1String(statement)), qPrintable(text));
        QCOMPARE(msgs.messages().first().title, QStringLiteral("Informative message"));
        w.close();
    }

    // The one-document windows: the number found in any case, the pending 3
    // and the executed 7 of the same document.
    void oneDocumentWindows()
    {
        MsgRecorder msgs;
        Captured out;
        for (bool executed : {false, true}) {
            RptPendLinkDoc w(executed);
            w.show();
            w.CboLink->setText(QStringLiteral("Test process link"));
            QVERIFY(w.CboLinkValidate());
            w.txtDocNo->setText(QStringLiteral("T/77"));
            QVERIFY(!w.txtDocNoValidate());
            QCOMPARE(msgs.last().text, QStringLiteral("Document not found with this number."));
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
            QCOMPARE(msgs.last().text, QStringLiteral("Enter document number."));
            w.txtDocNo->setText(QStringLiteral(" t/1 "));
            QVERIFY(w.txtDocNoValidate());
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
            const QString p1 = QString::number(prd);
            QCOMPARE(runRows(w.runId()), executed ? "T/1:" + p1 + ":7" : "T/1:" + p1 + ":3 T/1:" + QString::number(prd2) + ":5");
            QCOMPARE(RowsText(G.cnWork, QStringLiteral("select CustId, IdMark1 from TrnTmp where TmpId = ?"), {w.runId()}),
                     QString::number(party) + QStringLiteral(":DOCMARK"));
            QVERIFY2(out.text.contains(executed ? QStringLiteral("Executed") : QStringLiteral("Pending")), qPrintable(out.text));
        }
    }

    // The document adjustment run: a line offered with its executions side
    // by side, two lines of one product each listing every execution, an
    // execution after To left out, a gone order skipped.
    void documentAdjustment()
    {
        LinkRunConnections cn{G.cnYear, G.intOldId, nullptr, G.cnMst, G.cnWork};
        OfferFilter f;
        f.agQDefId = kDocLink;
        f.newId = G.intNewId;
        f.oldId = G.intOldId;
        f.docNo = QStringLiteral("T/1");
        FillDocAdjRun(f, DateWindow::Between(G.dtFrDt, G.dtFrDt.addDays(91)), 701, cn);
        QCOMPARE(RowsText(G.cnWork,
                          QStringLiteral("select h.DocNo, h.Qty, h.party, coalesce(d.DocNo, '-'), coalesce(d.Qty, 0.0) from TrnTemN h "
                                         "left join TrnDetTemN d on d.TId = h.TId where h.TmpId = 701 order by h.TId, d.TdId")),
                 "T/1:6.0:" + partyName + ":R/1:4.0 T/1:5.0:" + partyName + ":-:0.0 T/1:4.0:" + partyName + ":R/1:4.0");
        f.docNo.clear();
        f.agQDefId = kOrderLink;
        FillDocAdjRun(f, DateWindow::Between(G.dtFrDt, G.dtToDt), 702, cn);
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select DocNo from TrnTemN where TmpId = 702 order by TId")),
                 QStringLiteral("SO/1 SO/2"));
    }

    // Opened from the dispatch for process: one link with that base runs at
    // once for the document, over the whole year.
    void documentAdjustmentFromProcessNote()
    {
        MsgRecorder msgs;
        Captured out;
        QWidget* w = CreateRegisteredWindow(QStringLiteral("RptDocAdj23"),
                                            {{QStringLiteral("intDecide"), 2}, {QStringLiteral("intLocDocId"), 130}});
        QVERIFY(w);
        w->setProperty("strDocNo", QStringLiteral("T/1"));
        w->show();
        QTRY_COMPARE_WITH_TIMEOUT(out.runs, 1, kEventWaitMs);
        auto* adj = qobject_cast<RptDocAdj23*>(w);
        QVERIFY(adj);
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from TrnDetTemN where TmpId = ?"), {adj->runId()}),
                 QStringLiteral("4"));
        QVERIFY2(out.text.contains(QStringLiteral("Document Bill Adjestment Report")), qPrintable(out.text));
        QVERIFY2(out.text.contains(QStringLiteral("R/2")), qPrintable(out.text));
        delete w;
    }

    // A run of more offers than the helper hands over at a time: the same
    // rows whether the offers' lines are read beside the writing or, on a
    // machine without a core to spare, first on the run's own thread.
    void manyOffersOnOneThreadOrTwo()
    {
        constexpr qint32 kLongLink = 904;
        constexpr int kOffers = 2500;
        admin::AddLinkDef(G.cnMst, G.intNewId, admin::LinkDef{kLongLink, QStringLiteral("Test long link"), "1", 130, "1", 126, ""});
        const auto cleanUp = CleanUp([] {
            fs::SetCoreToSpare(std::nullopt);
            G.cnMst->exec(QStringLiteral("delete from AgQDef where AgQDefId = ?"), {kLongLink});
        });
        const QDate y = G.dtFrDt;
        QStringList want;
        {
            db::Transaction t(G.cnYear);
            for (int k = 1; k <= kOffers; ++k) {
                const qint64 offer = WriteLinkOffer(G.cnYear, base(kLongLink, "1", 20000 + k, 130, "L/", k, y.addDays(k % 300), party),
                                                    {{1, prd, double(k % 9 + 1), 1}, {2, prd2, 2, 1}});
                // Every seventh offer's first product is taken whole, and
                // listed no more.
                if (k % 7 == 0)
                    take(G.cnYear, G.intOldId, kLongLink, offer, 40000 + k, k, y.addDays(k % 300 + 1), k % 9 + 1);
                else
                    want << QStringLiteral("L/%1:%2:%3").arg(k).arg(prd).arg(k % 9 + 1);
                want << QStringLiteral("L/%1:%2:2").arg(k).arg(prd2);
            }
            t.commit();
        }
        std::unique_ptr<CompanyYearFiles> files = std::make_unique<CompanyYearFiles>(CompanyYearFiles::open(G.intNewId, G.cnSys));
        LinkRunConnections cn{G.cnYear, G.intOldId, files.get(), G.cnMst, G.cnWork};
        LinkRunOptions o;
        o.filter.agQDefId = kLongLink;
        o.filter.newId = G.intNewId;
        o.filter.offerDates = DateWindow::Between(y, G.dtToDt);
        o.taken = o.filter.offerDates;
        qint32 run = 800;
        for (const bool helper : {true, false}) {
            fs::SetCoreToSpare(helper);
            const LinkRunResult r = FillLinkRun(o, ++run, cn);
            QCOMPARE(r.bases, kOffers);
            QCOMPARE(r.headers, kOffers);
            QCOMPARE(runRows(run), want.join(QLatin1Char(' ')));
        }
    }

private:
    static QString GetDocNameForTest(int docId)
    {
        return RowsText(G.cnDatSet, QStringLiteral("select DocName from DocIdDef where DocId = ? and ERPDocType = '1'"), {docId});
    }
};

QV_TEST_MAIN(TestLinkReports)
#include "tst_LinkReports.moc"
