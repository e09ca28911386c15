// The production reports: the material requirement of pending orders
// exploded through bills of several levels, the production report with the
// inputs its bills call for, the production variance and the consumption at
// the day's weighted-average rate; their windows and templates.
#include "admin/DemoLinks.h"
#include "core/Context.h"
#include "core/WindowRegistry.h"
#include "engine/BillInForce.h"
#include "engine/PartyStock.h"
#include "masters/LibWIPStk.h"
#include "platform/report/ReportControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "records/DocWriter.h"
#include "records/LinkQty.h"
#include "records/PdnDoc.h"
#include "reports/PrdnRuns.h"
#include "reports/ReportWindows.h"
#include "reports/RptPrdnReports.h"
#include "support/CleanUp.h"
#include "support/ReportCapture.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "../engine/PostingFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using admin::LinkDoc;

namespace {

constexpr qint32 kOrderLink = 912;

qint64 scalar(const db::ConnPtr& cn, const QString& sql, const QVariantList& p = {})
{
    auto rs = cn->query(sql, p);
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

struct Line {
    qint64 prd;
    double qty = 0, qty1 = 0, qty2 = 0, qty3 = 0, rate = 0;
    QString batch;
};

// Products, bills and documents of their own beside the demo's masters.
struct Fixture {
    Postings post;
    qint64 group = 0, unit = 0, nextPrd = 0;
    int docNo = 0;

    Fixture()
    {
        group = scalar(G.cnMst, QStringLiteral("select min(PrdGrpId) from PrdGrpMst where NewId = ?"), {G.intNewId});
        unit = scalar(G.cnMst, QStringLiteral("select min(UnitId) from UnitMst"));
        nextPrd = std::max<qint64>(96000, scalar(G.cnMst, QStringLiteral("select max(PrdId) from PrdMst")));
    }
    qint64 product(const QString& name, double weight = 0)
    {
        const qint64 id = ++nextPrd;
        InsertRow(G.cnMst, QStringLiteral("PrdMst"), QStringLiteral("PrdId"),
                  {{QStringLiteral("PrdId"), id}, {QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("PrdName"), name},
                   {QStringLiteral("PrdCode"), QStringLiteral("Q%1").arg(id)}, {QStringLiteral("PrdGrpId"), group},
                   {QStringLiteral("PrdUnit1Id"), unit}, {QStringLiteral("PrdType"), QStringLiteral("1")}});
        if (weight != 0)
            InsertRow(G.cnMst, QStringLiteral("PrdDetFld"), QStringLiteral("PrdDetFldId"),
                      {{QStringLiteral("PrdId"), id}, {QStringLiteral("PrdFldId"), 8}, {QStringLiteral("PrdFldVal"), QString::number(weight)}});
        return id;
    }
    // A bill of `output` for a batch of opQty: inputs (product, qty, rate).
    qint64 bill(qint64 output, const QDate& date, double opQty, const QList<std::tuple<qint64, double, double>>& inputs)
    {
        const qint64 id = InsertRow(G.cnMst, QStringLiteral("BOM1"), QStringLiteral("BOM1Id"),
                                    {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("LocId"), 0},
                                     {QStringLiteral("DocPref"), QStringLiteral("QB")}, {QStringLiteral("DocNo"), 1},
                                     {QStringLiteral("DocDate"), db::toIsoDate(date)}, {QStringLiteral("OPPrdId"), output},
                                     {QStringLiteral("OpQty"), opQty}});
        int sr = 0;
        for (auto [prd, qty, rate] : inputs)
            InsertRow(G.cnMst, QStringLiteral("BOM2"), QStringLiteral("BOM2Id"),
                      {{QStringLiteral("BOM1Id"), id}, {QStringLiteral("SrNo"), ++sr}, {QStringLiteral("IPPrdId"), prd},
                       {QStringLiteral("IPQty"), qty}, {QStringLiteral("Rate"), rate}});
        return id;
    }
    // A production or process document with its lines (written by the document writer).
    void document(int kind, const QDate& date, const QList<Line>& lines, qint64 bom = 0, qint64 party = 0)
    {
        docs::Document doc;
        doc.sp = {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("OldId"), G.intOldId},
                  {QStringLiteral("DocId"), kind}, {QStringLiteral("DocPref"), QStringLiteral("P/")},
                  {QStringLiteral("DocNo"), ++docNo}, {QStringLiteral("DocDate"), date},
                  {QStringLiteral("Act1Id"), party}, {QStringLiteral("File1Id"), bom}};
        for (const Line& l : lines)
            doc.lines.append({{{QStringLiteral("PrdId"), l.prd}, {QStringLiteral("Qty"), l.qty}, {QStringLiteral("Qty1"), l.qty1},
                               {QStringLiteral("Qty2"), l.qty2}, {QStringLiteral("Qty3"), l.qty3}, {QStringLiteral("Rate"), l.rate},
                               {QStringLiteral("SPDetExt"), l.batch}},
                              {},
                              {}});
        db::Transaction t(G.cnYear);
        docs::DocWriter(G.cnYear).write(doc);
        t.commit();
    }
};

// A one-page report's text up to its page footer (the rule above "Printed
// on"), its line breaks and runs of blanks made single blanks: a wrapped
// last line reads whole at its end.
QString bodyText(const QString& text)
{
    QString body = text.left(text.lastIndexOf(QStringLiteral("\nPrinted on")));
    return body.left(body.lastIndexOf(QLatin1Char('\n'))).simplified();
}

PrdnRunConnections connections()
{
    return PrdnConnections();
}

QString runText(const QString& sql, qint32 run)
{
    return RowsText(G.cnWork, sql, {run});
}

// The production report worked out line by line as its window describes it,
// with the one-product routines (a bill in force asked per receipt, the
// party's opening per issue line): Prdn1 rows, then Prdn2 rows, as text.
QStringList productionByHand(const PrdnOptions& o)
{
    auto num = [](double v) { return QString::number(v, 'f', 6); };
    auto nameOf = [](qint64 prd) {
        auto rs = G.cnMst->query(QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prd});
        return rs.next() ? rs.str(QStringLiteral("PrdName")) : QString();
    };
    struct Line {
        QString day, number;
        qint64 prd;
        double qty, rate;
    };
    auto lines = [&](const QString& kinds) {
        QList<Line> out;
        auto rs = G.cnYear->query(QStringLiteral("select h.DocId, h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty, d.Qty3, d.Rate from SP h "
                                                 "join SPDet d on d.SPId = h.SPId where h.DocId in (%1) and h.DocDate >= ? "
                                                 "and h.DocDate < ? and (? = 0 or h.Act1Id = ?) order by h.DocDate, h.SPId, d.SPDetId")
                                      .arg(kinds),
                                  {db::toIsoDate(o.from), db::toIsoDate(o.to.addDays(1)), o.partyId, o.partyId});
        while (rs.next())
            out << Line{rs.date(QStringLiteral("DocDate")).toString(Qt::ISODate),
                        docs::links::DocNumber(rs.str(QStringLiteral("DocPref")), rs.num(QStringLiteral("DocNo"))),
                        rs.lng(QStringLiteral("PrdId")),
                        rs.num(rs.lng(QStringLiteral("DocId")) == 180 ? QStringLiteral("Qty3") : QStringLiteral("Qty")),
                        rs.num(QStringLiteral("Rate"))};
        return out;
    };
    QStringList out;
    const QList<Line> receipts = lines(QStringLiteral("180, 182")), issues = lines(QStringLiteral("179, 181"));
    for (int r = 0; r < receipts.size(); ++r) {
        const Line& l = receipts.at(r);
        out << QStringList{l.day, l.number, QString::number(l.prd), nameOf(l.prd), num(l.qty), num(l.rate), QString::number(r + 1)}
                   .join(QLatin1Char('|'));
    }
    struct Row2 {
        Line line;
        double opening = 0, bom = 0;
        qint64 id1 = 0;
    };
    QList<Row2> rows2;
    for (const Line& l : issues)
        rows2 << Row2{l, GetPrtyOpClStk(o.from, o.to, l.prd, G.cnYear, QStringLiteral("Op"), G.intNewId, G.intOldId, o.partyId)};
    for (int r = 0; r < receipts.size(); ++r) {
        const std::optional<bom::Bill> bill = bom::BillInForce(G.cnMst, G.intNewId, 0, receipts.at(r).prd, o.from);
        if (!bill || bill->opQty == 0)
            continue;
        for (const bom::BillInput& in : bill->inputs) {
            auto first = std::find_if(rows2.begin(), rows2.end(), [&](const Row2& x) { return x.line.prd == in.prdId; });
            if (first == rows2.end())
                first = rows2.insert(rows2.end(), Row2{Line{db::toIsoDate(o.from), QStringLiteral(" "), in.prdId, 0, 0}});
            first->bom += receipts.at(r).qty * in.qty / bill->opQty;
            first->id1 = r + 1;
        }
    }
    for (const Row2& x : rows2)
        out << QStringList{x.line.day, x.line.number, QString::number(x.line.prd), nameOf(x.line.prd), num(x.opening), num(x.opening),
                           num(x.line.qty), num(x.line.rate), num(x.bom), x.id1 > 0 ? QString::number(x.id1) : QString()}
                   .join(QLatin1Char('|'));
    return out;
}

// The rows of a production run in the form productionByHand() gives them.
QStringList productionRows(qint32 run)
{
    auto num = [](const QVariant& v) { return QString::number(v.toDouble(), 'f', 6); };
    QStringList out;
    for (auto rs = G.cnWork->query(QStringLiteral("select DocDate, DocNo, PrdId, PrdName, Qty, Rate, Id1 from Prdn1 where ReportId = ? "
                                                  "order by Prdn1Id"),
                                   {run});
         rs.next();)
        out << QStringList{rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(), rs.value(3).toString(),
                           num(rs.value(4)), num(rs.value(5)), rs.value(6).toString()}
                   .join(QLatin1Char('|'));
    for (auto rs = G.cnWork->query(QStringLiteral("select DocDate, DocNo, PrdId, PrdName, OpStk, RctQty, Qty, Rate, BOMQty, Id1 "
                                                  "from Prdn2 where ReportId = ? order by Prdn2Id"),
                                   {run});
         rs.next();)
        out << QStringList{rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(), rs.value(3).toString(),
                           num(rs.value(4)), num(rs.value(5)), num(rs.value(6)), num(rs.value(7)), num(rs.value(8)),
                           rs.value(9).isNull() ? QString() : rs.value(9).toString()}
                   .join(QLatin1Char('|'));
    return out;
}

// The production report window `w` opened and run for one chosen product
// over the period, in detail or as a summary; its output goes to the
// caller's capture.
void runForProduct(std::unique_ptr<QWidget>& w, const QDate& from, const QDate& to, qint64 prdId, bool detail)
{
    w.reset(CreateRegisteredWindow(QStringLiteral("RptPrdn")));
    auto* prdn = qobject_cast<RptPrdn*>(w.get());
    QVERIFY(prdn);
    prdn->DTPFrDt->setValue(from);
    prdn->DTPToDt->setValue(to);
    if (detail)
        prdn->optDetail->setChecked(true);
    prdn->OptSelPrd->setChecked(true);
    prdn->TxtPrdCode->setText(QStringLiteral("Q%1").arg(prdId));
    QVERIFY(prdn->TxtPrdCodeValidate());
    prdn->RunReport();
}

}  // namespace

class tst_PrdnReports : public QObject {
    Q_OBJECT

    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>();
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
        RegisterReportWindows();
    }

    // Two orders and a schedule under one link; the pending lines of the
    // chosen ones exploded through a bill of three levels whose first
    // component goes deeper than the second, a bill replaced by a later one,
    // a bill dated after To, and a bill that contains itself two levels down.
    void requirementExplodesEveryLevel()
    {
        Fixture f;
        const QDate y = G.dtFrDt;
        const QDate from = y.addDays(10), to = y.addDays(60);
        const qint64 pump = f.product(QStringLiteral("Pump set")), body = f.product(QStringLiteral("Pump body"), 12.5);
        const qint64 casting = f.product(QStringLiteral("Casting")), iron = f.product(QStringLiteral("Pig iron"), 1);
        const qint64 bolt = f.product(QStringLiteral("Bolt")), paint = f.product(QStringLiteral("Paint"));
        const qint64 loopA = f.product(QStringLiteral("Loop A")), loopB = f.product(QStringLiteral("Loop B"));
        const qint64 nobill = f.product(QStringLiteral("Spare kit"));
        // The pump: a body (which goes two levels deeper) and bolts; an
        // older bill of the pump and one dated after To are not used.
        f.bill(pump, y, 1, {{paint, 50, 0}});
        f.bill(pump, y.addDays(5), 2, {{body, 2, 900}, {bolt, 8, 4}});
        f.bill(pump, to.addDays(1), 1, {{paint, 70, 0}});
        f.bill(body, y, 1, {{casting, 1, 500}, {paint, 0.25, 120}});
        f.bill(casting, y, 4, {{iron, 30, 40}});
        // A loop: A needs B, B needs A.
        f.bill(loopA, y, 1, {{loopB, 2, 0}});
        f.bill(loopB, y, 1, {{loopA, 3, 0}, {bolt, 1, 4}});
        f.post.opening(iron, 500);   // stock of pig iron

        const qint64 party = scalar(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId});
        {
            db::Transaction tm(G.cnMst);
            admin::AddLinkDef(G.cnMst, G.intNewId, admin::LinkDef{kOrderLink, QStringLiteral("Requirement link"), "2", 1, "1", 128, ""});
            tm.commit();
        }
        auto offer = [&](const QString& type, qint64 trnId, double no, const QDate& d, const QList<admin::LinkLine>& lines) {
            LinkDoc b;
            b.newId = G.intNewId;
            b.oldId = G.intOldId;
            b.agQDefId = kOrderLink;
            b.docType = type;
            b.trnId = trnId;
            b.docId = 1;
            b.docPref = QStringLiteral("RQ/");
            b.docNo = no;
            b.docDate = d;
            b.actId = party;
            return admin::WriteLinkOffer(G.cnYear, b, lines);
        };
        auto take = [&](qint64 source, qint64 spId, const QDate& d, qint64 prd, double qty) {
            LinkDoc e;
            e.newId = G.intNewId;
            e.oldId = G.intOldId;
            e.agQDefId = kOrderLink;
            e.trnId = spId;
            e.docId = 128;
            e.docPref = QStringLiteral("D/");
            e.docNo = double(spId);
            e.docDate = d;
            e.actId = party;
            admin::WriteLinkExecution(G.cnYear, e, {admin::TakenLine{source, {1, prd, qty, 0}}});
        };
        qint64 order1 = 0, order2 = 0;
        {
            db::Transaction t(G.cnYear);
            G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, IdMark1) "
                                          "values (7101, ?, ?, 1, 'RQ/', 1, ?, ?, 'JW'), (7102, ?, ?, 1, 'RQ/', 2, ?, ?, ''), "
                                          "(7103, ?, ?, 1, 'RQ/', 3, ?, ?, '')"),
                           {G.intNewId, G.intOldId, db::toIsoDate(from), party, G.intNewId, G.intOldId, db::toIsoDate(from.addDays(1)),
                            party, G.intNewId, G.intOldId, db::toIsoDate(from.addDays(2)), party});
            // 10 pumps, 4 taken before From (they count), 3 after To (they do not).
            order1 = offer(QStringLiteral("2"), 7101, 1, from, {{1, pump, 10, 5000}, {2, nobill, 2, 30}});
            take(order1, 9501, y.addDays(2), pump, 4);
            take(order1, 9502, to.addDays(3), pump, 3);
            // 5 pumps, all taken: not listed.
            order2 = offer(QStringLiteral("2"), 7102, 2, from.addDays(1), {{1, pump, 5, 5000}});
            take(order2, 9503, from.addDays(5), pump, 5);
            // A loop of bills.
            offer(QStringLiteral("2"), 7103, 3, from.addDays(2), {{1, loopA, 1, 0}});
            t.commit();
        }

        MtrlRqmtOptions o;
        o.agQDefId = kOrderLink;
        o.from = from;
        o.to = to;
        o.newId = G.intNewId;
        o.yearStart = G.dtFrDt;
        std::unique_ptr<CompanyYearFiles> files = std::make_unique<CompanyYearFiles>(CompanyYearFiles::open(G.intNewId, G.cnSys));
        LinkRunConnections cn{G.cnYear, G.intOldId, files.get(), G.cnMst, G.cnWork};
        const qint32 run = 71;
        const MtrlPendingResult pending = FillMtrlPending(o, run, cn);
        QCOMPARE(pending.offers, 3);
        QCOMPARE(pending.orders.size(), 2);   // the second order is fully executed
        QCOMPARE(pending.orders.at(0).ordNo, QStringLiteral("RQ/1"));
        QCOMPARE(runText(QStringLiteral("select d.PrdId, d.Qty, d.Rate from TrnDetTmp d join TrnTmp h on h.TrnId = d.TrnId "
                                        "where h.TmpId = ? and h.OrdNo = 'RQ/1' order by d.TrnDetTmpId"),
                         run),
                 QStringLiteral("%1:6.0:5000.0 %2:2.0:30.0").arg(pump).arg(nobill));

        // The first order alone: 6 pumps.
        const ExplosionResult one = FillRequirement(o, run, {pending.orders.at(0).trnId}, cn);
        QVERIFY2(one.problems.isEmpty(), qPrintable(one.problems.join('\n')));
        // Body 6 x 2 / 2 = 6, bolts 24, casting 6, paint 1.5, pig iron 6 x 30 / 4 = 45;
        // the body's weight and the pig iron's stock beside them.
        const QString rows = runText(QStringLiteral("select PrdId, Qty, Weight, Rate, Stock from TrnDet2 where TmpId = ? order by PrdId"), run);
        QCOMPARE(rows, QStringLiteral("%1:6.0:12.5:900.0:0.0 %2:6.0:0.0:500.0:0.0 %3:45.0:1.0:40.0:500.0 %4:24.0:0.0:4.0:0.0 "
                                      "%5:1.5:0.0:120.0:0.0")
                           .arg(body)
                           .arg(casting)
                           .arg(iron)
                           .arg(bolt)
                           .arg(paint));
        QCOMPARE(one.rows, 5);

        // Both orders: the loop is cut where a product meets itself, and reported.
        const ExplosionResult both = FillRequirement(o, run, {pending.orders.at(0).trnId, pending.orders.at(1).trnId}, cn);
        QCOMPARE(scalar(G.cnWork, QStringLiteral("select count(*) from TrnDet2 where TmpId = ?"), {run}), 7);   // replaced, not added
        QCOMPARE(runText(QStringLiteral("select t.PrdId, t.Qty from TrnDet2 t join TrnDetTmp d on d.TrnDetTmpId = t.TrnDetTmpId "
                                        "where t.TmpId = ? and d.PrdId = %1 order by t.TrnDet2Id")
                             .arg(loopA),
                         run),
                 QStringLiteral("%1:2.0 %2:2.0").arg(loopB).arg(bolt));
        QCOMPARE(both.problems.size(), 1);
        QVERIFY2(both.problems.first().contains(QStringLiteral("Loop A")), qPrintable(both.problems.first()));

        // The window's summary names the one ticked order, in the hand-over
        // and in the printed text; with every order unticked the next run
        // names none.
        {
            MsgRecorder msgs;
            Captured out;
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptMtrlRqmt")));
            auto* mr = qobject_cast<RptMtrlRqmt*>(w.get());
            QVERIFY(mr);
            mr->CboLink->setText(QStringLiteral("Requirement link"));
            QVERIFY(mr->CboLinkValidate());
            mr->DTPFrDt->setValue(from);
            mr->DTPToDt->setValue(to);
            mr->BuildPendingData();
            QCOMPARE(mr->LVWDoc->rows(), 2);
            QCOMPARE(mr->LVWDoc->text(0, 0), QStringLiteral("RQ/1"));
            mr->OptGenSum->setChecked(true);
            mr->LVWDoc->setChecked(0, true);
            mr->RunReport();
            QVERIFY2(mr->Cr.Formulas(8).contains(QStringLiteral("for Doc. No. RQ/1 Party:")), qPrintable(mr->Cr.Formulas(8)));
            QCOMPARE(out.runs, 1);
            QVERIFY2(out.text.contains(QStringLiteral("for Doc. No. RQ/1 Party:")), qPrintable(out.text));
            mr->LVWDoc->setChecked(0, false);
            mr->RunReport();
            QVERIFY2(!mr->Cr.Formulas(8).contains(QStringLiteral("RQ/1")), qPrintable(mr->Cr.Formulas(8)));
            QCOMPARE(out.runs, 2);
            QVERIFY2(!out.text.contains(QStringLiteral("RQ/1")), qPrintable(out.text));
            QCOMPARE(scalar(G.cnWork, QStringLiteral("select count(*) from TrnDet2 where TmpId = ?"), {mr->runId()}), 0);
            QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        }
    }

    // A deep chain stops at the depth limit and says so.
    void requirementStopsAtTheDepthLimit()
    {
        Fixture f;
        const QDate y = G.dtFrDt;
        QList<qint64> chain;
        for (int i = 0; i <= kMaxBillDepth + 3; ++i)
            chain << f.product(QStringLiteral("Level %1").arg(i));
        for (int i = 0; i + 1 < chain.size(); ++i)
            f.bill(chain.at(i), y, 1, {{chain.at(i + 1), 1, 0}});
        {
            db::Transaction t(G.cnWork);
            G.cnWork->exec(QStringLiteral("insert into TrnDetTmp (TrnDetTmpId, TrnId, TmpId, PrdId, Qty) values (880001, 880001, 88, ?, 1)"),
                           {chain.first()});
            t.commit();
        }
        MtrlRqmtOptions o;
        o.to = y.addDays(30);
        o.newId = G.intNewId;
        o.yearStart = y;
        LinkRunConnections cn{G.cnYear, G.intOldId, nullptr, G.cnMst, G.cnWork};
        const ExplosionResult r = FillRequirement(o, 88, {880001}, cn);
        QCOMPARE(r.rows, kMaxBillDepth);
        QCOMPARE(r.problems.size(), 1);
        QVERIFY(r.problems.first().contains(QStringLiteral("deeper than")));
    }

    // Receipts and issues of the period, the inputs of the bill in force at
    // From added to the first issue row of each material (or a row of their
    // own), and a bill whose output quantity is 0 left out and reported.
    void productionRunSetsIssuesAgainstBills()
    {
        Fixture f;
        const QDate from(2024, 10, 1), to(2024, 10, 31);
        const qint64 gear = f.product(QStringLiteral("Gear")), shaft = f.product(QStringLiteral("Shaft"));
        const qint64 steel = f.product(QStringLiteral("Steel")), oil = f.product(QStringLiteral("Oil"));
        const qint64 odd = f.product(QStringLiteral("Odd part"));
        f.bill(gear, QDate(2024, 9, 1), 1, {{steel, 99, 0}});                // replaced by the next one
        f.bill(gear, QDate(2024, 9, 15), 2, {{steel, 3, 0}, {oil, 1, 0}});
        f.bill(gear, QDate(2024, 10, 5), 1, {{steel, 500, 0}});              // after From: not used
        f.bill(shaft, QDate(2024, 9, 1), 1, {{steel, 2, 0}});
        f.bill(odd, QDate(2024, 9, 1), 0, {{steel, 2, 0}});
        const qint64 party = scalar(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId});
        f.document(180, QDate(2024, 10, 3), {{gear, 10, 10, 0, 10, 55}});
        f.document(182, QDate(2024, 10, 4), {{shaft, 4, 5, 0, 0, 80}}, 0, party);
        f.document(180, QDate(2024, 10, 6), {{odd, 1, 1, 0, 1, 1}});
        f.document(180, QDate(2024, 11, 2), {{gear, 100, 100, 0, 100, 55}});   // after To
        f.document(179, QDate(2024, 10, 2), {{steel, 20, 0, 0, 0, 60}, {steel, 4, 0, 0, 0, 61}});
        f.document(181, QDate(2024, 10, 9), {{gear, 1, 0, 0, 0, 55}});

        PrdnOptions o;
        o.from = from;
        o.to = to;
        const qint32 run = 31;
        const PrdnResult r = FillPrdnRun(o, run, connections());
        QCOMPARE(r.receipts, 3);
        QCOMPARE(r.issues, 3);
        QCOMPARE(r.inputs, 1);   // oil has no issue line
        QCOMPARE(runText(QStringLiteral("select DocNo, PrdId, Qty, Rate, Id1 from Prdn1 where ReportId = ? order by Id1"), run),
                 QStringLiteral("P/1:%1:10.0:55.0:1 P/2:%2:4.0:80.0:2 P/3:%3:1.0:1.0:3").arg(gear).arg(shaft).arg(odd));
        // Steel: 10 gears x 3 / 2 = 15 and 4 shafts x 2 = 8 on its first issue row.
        QCOMPARE(runText(QStringLiteral("select DocNo, PrdId, Qty, BOMQty, Id1 from Prdn2 where ReportId = ? order by Prdn2Id"), run),
                 QStringLiteral("P/5:%1:20.0:23.0:2 P/5:%1:4.0:0.0: P/6:%2:1.0:0.0:  :%3:0.0:5.0:1")
                     .arg(steel)
                     .arg(gear)
                     .arg(oil));
        QCOMPARE(r.problems.size(), 1);
        QVERIFY2(r.problems.first().contains(QStringLiteral("Odd part")), qPrintable(r.problems.first()));

        // One party: its receipt only.
        o.partyId = party;
        const PrdnResult p = FillPrdnRun(o, run + 1, connections());
        QCOMPARE(p.receipts, 1);
        QCOMPARE(p.issues, 0);
        QCOMPARE(runText(QStringLiteral("select PrdId, BOMQty from Prdn2 where ReportId = ?"), run + 1),
                 QStringLiteral("%1:8.0").arg(steel));
    }

    // "Selected": the chosen product's receipts, and the issues of the
    // inputs of its bills in force during the period (a second version
    // dated in the middle of it adds paint) made for it, the bill quantities
    // from its own receipts alone; another product's receipts, inputs and an
    // unrelated issue are left out, and so is an issue of its steel that
    // names no bill. The window runs it from the code box and says on its
    // last line what it left out.
    void productionRunOfOneProduct()
    {
        Fixture f;
        const QDate from(2024, 5, 1), to(2024, 5, 31);
        const qint64 gear = f.product(QStringLiteral("Chosen gear")), shaft = f.product(QStringLiteral("Other shaft"));
        const qint64 steel = f.product(QStringLiteral("Gear steel")), oil = f.product(QStringLiteral("Gear oil"));
        const qint64 paint = f.product(QStringLiteral("Gear paint")), copper = f.product(QStringLiteral("Shaft copper"));
        const qint64 loose = f.product(QStringLiteral("Loose part"));
        f.bill(gear, QDate(2024, 4, 20), 2, {{steel, 3, 0}, {oil, 1, 0}});
        const qint64 second = f.bill(gear, QDate(2024, 5, 15), 2, {{steel, 3, 0}, {paint, 1, 0}});
        f.bill(shaft, QDate(2024, 4, 20), 1, {{steel, 2, 0}, {copper, 1, 0}});
        f.document(179, QDate(2024, 5, 2), {{copper, 5, 0, 0, 0, 9}, {steel, 20, 0, 0, 0, 60}, {loose, 7, 0, 0, 0, 1}});   // P/1
        f.document(180, QDate(2024, 5, 3), {{gear, 10, 10, 0, 10, 55}});                                              // P/2
        f.document(180, QDate(2024, 5, 4), {{shaft, 4, 4, 0, 4, 80}});                                                // P/3
        f.document(181, QDate(2024, 5, 16), {{paint, 1, 0, 0, 0, 3}, {oil, 2, 0, 0, 0, 4}}, second);                  // P/4
        f.document(180, QDate(2024, 5, 20), {{gear, 2, 2, 0, 2, 56}});                                                // P/5

        PrdnOptions o;
        o.from = from;
        o.to = to;
        o.prdId = gear;
        const qint32 run = 71;
        const PrdnResult r = FillPrdnRun(o, run, connections());
        QCOMPARE(r.receipts, 2);
        QCOMPARE(r.issues, 2);
        QCOMPARE(r.inputs, 1);
        QCOMPARE(runText(QStringLiteral("select DocNo, PrdId, Qty, Id1 from Prdn1 where ReportId = ? order by Id1"), run),
                 QStringLiteral("P/2:%1:10.0:1 P/5:%1:2.0:2").arg(gear));
        // Oil 12 gears x 1 / 2 by the bill at From; paint is issued but not
        // in that bill; steel, issued for no product, on a row of its own
        // with 12 x 3 / 2.
        QCOMPARE(runText(QStringLiteral("select DocNo, PrdId, Qty, BOMQty, Id1 from Prdn2 where ReportId = ? order by Prdn2Id"), run),
                 QStringLiteral("P/4:%1:1.0:0.0: P/4:%2:2.0:6.0:2  :%3:0.0:18.0:2").arg(paint).arg(oil).arg(steel));
        QCOMPARE(PrdnLeftOutText(r), QStringLiteral("Left out as issued for other products or for no product: Gear steel 20.000 in 1 line."));

        // Every product: the other receipt, its copper and the loose part too.
        o.prdId = 0;
        const PrdnResult all = FillPrdnRun(o, run + 1, connections());
        QCOMPARE(all.receipts, 3);
        QCOMPARE(all.issues, 5);
        QVERIFY(all.leftOut.isEmpty());

        // A product that has no bill and made nothing: an empty run, not every issue.
        o.prdId = loose;
        const PrdnResult none = FillPrdnRun(o, run + 2, connections());
        QCOMPARE(none.receipts + none.issues + none.inputs, 0);
        QCOMPARE(PrdnLeftOutText(none), QStringLiteral("Left out as issued for other products or for no product: none."));

        Captured out;
        std::unique_ptr<QWidget> w;
        runForProduct(w, from, to, gear, true);
        QCOMPARE(out.runs, 1);
        for (const QString& shown : {QStringLiteral("Chosen gear"), QStringLiteral("Gear steel"), QStringLiteral("Gear oil"),
                                     QStringLiteral("Gear paint")})
            QVERIFY2(out.text.contains(shown), qPrintable(shown + QStringLiteral(" missing: ") + out.text));
        for (const QString& hidden : {QStringLiteral("Other shaft"), QStringLiteral("Shaft copper"), QStringLiteral("Loose part")})
            QVERIFY2(!out.text.contains(hidden), qPrintable(hidden + QStringLiteral(" shown: ") + out.text));
        QVERIFY2(bodyText(out.text).endsWith(PrdnLeftOutText(r)), qPrintable(out.text));
        // Every product: no such line.
        auto* prdn = qobject_cast<RptPrdn*>(w.get());
        QVERIFY(prdn);
        prdn->OptAllPrd->setChecked(true);
        prdn->RunReport();
        QCOMPARE(out.runs, 2);
        QVERIFY2(!out.text.contains(QStringLiteral("Left out")), qPrintable(out.text));
    }

    // "Selected" for a kit whose impeller is also issued for another kit:
    // the automatic issues of its own receipts count (line by line, when
    // one receipt makes both kits), so does an issue by its bill and the
    // automatic issue of a sale of it; the automatic issues of the other
    // kit's receipts and an issue that names no bill are left out, and the
    // last line of the report says how much. Every product keeps them all.
    void productionRunOfOneProductTakesOnlyItsIssues()
    {
        Fixture f;
        const QDate from(2024, 6, 1), to(2024, 6, 30);
        const qint64 kitA = f.product(QStringLiteral("Spare kit A")), kitB = f.product(QStringLiteral("Spare kit B"));
        const qint64 impeller = f.product(QStringLiteral("Impeller")), seal = f.product(QStringLiteral("Seal"));
        const qint64 billA = f.bill(kitA, QDate(2024, 5, 1), 1, {{impeller, 2, 0}, {seal, 1, 0}});
        f.bill(kitB, QDate(2024, 5, 1), 1, {{impeller, 3, 0}});
        // The receipts write their automatic issues while the test runs.
        G.cnSet->exec(QStringLiteral("update SysSet set NewId = -NewId where NewId = ?"), {G.intNewId});
        G.cnSet->exec(QStringLiteral("insert into SysSet (NewId, Set1) values (?, '2')"), {G.intNewId});
        auto restore = CleanUp([&] {
            G.cnSet->exec(QStringLiteral("delete from SysSet where NewId = ?"), {G.intNewId});
            G.cnSet->exec(QStringLiteral("update SysSet set NewId = -NewId where NewId = ?"), {-G.intNewId});
        });
        int no = 0;
        auto receipt = [&](const QDate& day, const QList<std::pair<qint64, double>>& made) {
            pdn::PdnDoc d;
            d.docId = pdn::kReceipt;
            d.prefix = QStringLiteral("KR/");
            d.docNo = ++no;
            d.date = day;
            int sr = 0;
            for (auto [prd, qty] : made)
                d.lines.append({++sr, prd, f.unit, qty, 0, qty, 10, {}});
            const pdn::SaveResult r = pdn::SavePdnDoc(d);
            QCOMPARE(int(r.outcome), int(pdn::SaveResult::Outcome::Saved));
            QVERIFY(r.autoSpId > 0);
        };
        receipt(QDate(2024, 6, 3), {{kitA, 5}});                 // impeller 10, seal 5
        receipt(QDate(2024, 6, 4), {{kitB, 4}});                 // impeller 12: kit B's
        receipt(QDate(2024, 6, 5), {{kitB, 1}, {kitA, 1}});      // line 1 impeller 3 (kit B's), line 2 impeller 2 and seal 1
        f.document(181, QDate(2024, 6, 6), {{impeller, 1, 0, 0, 0, 0}}, billA);   // by kit A's bill
        f.document(179, QDate(2024, 6, 7), {{impeller, 7, 0, 0, 0, 0}});           // for no product
        // A sale of two kits A whose automatic issue is tied to the sale's line 1.
        f.document(128, QDate(2024, 6, 8), {{kitA, 2, 0, 0, 0, 0}});
        const qint64 sale = scalar(G.cnYear, QStringLiteral("select max(SPId) from SP"));
        f.document(179, QDate(2024, 6, 8), {{impeller, 4, 0, 0, 0, 0}, {seal, 2, 0, 0, 0, 0}});
        const qint64 saleIssue = scalar(G.cnYear, QStringLiteral("select max(SPId) from SP"));
        G.cnYear->exec(QStringLiteral("update SPDet set SrNo = 1 where SPId = ?"), {saleIssue});
        {
            db::Transaction t(G.cnYear);
            docs::DocWriter(G.cnYear).writeTie(sale, 128, saleIssue, 179);
            t.commit();
        }

        PrdnOptions o;
        o.from = from;
        o.to = to;
        o.prdId = kitA;
        const qint32 run = 81;
        const PrdnResult r = FillPrdnRun(o, run, connections());
        QCOMPARE(r.receipts, 2);
        auto issued = [&](qint32 id, qint64 prd) {
            return RowsText(G.cnWork, QStringLiteral("select sum(Qty), sum(BOMQty) from Prdn2 where ReportId = ? and PrdId = ?"),
                            {id, prd}, QStringLiteral("/"));
        };
        // Impeller: 10 + 2 + 1 + 4 issued for kit A against (5 + 1) x 2 by its bill.
        QCOMPARE(issued(run, impeller), QStringLiteral("17.0/12.0"));
        QCOMPARE(issued(run, seal), QStringLiteral("8.0/6.0"));
        QCOMPARE(PrdnLeftOutText(r),
                 QStringLiteral("Left out as issued for other products or for no product: Impeller 22.000 in 3 lines."));

        o.prdId = 0;
        const PrdnResult all = FillPrdnRun(o, run + 1, connections());
        QVERIFY(all.leftOut.isEmpty());
        QCOMPARE(issued(run + 1, impeller), QStringLiteral("39.0/27.0"));

        Captured out;
        std::unique_ptr<QWidget> w;
        runForProduct(w, from, to, kitA, false);
        QCOMPARE(out.runs, 1);
        QVERIFY2(out.text.contains(QRegularExpression(QStringLiteral("Impeller +17\\.00 +12\\.00 +5\\.00(?!\\d)"))), qPrintable(out.text));
        QVERIFY2(bodyText(out.text).endsWith(QStringLiteral("7.00 ") + PrdnLeftOutText(r)), qPrintable(out.text));
    }

    // The opening on each issue row is the party's balance at From as the
    // one-product routine gives it, for a few products (bound into the
    // statement) and for more than 500 (one pass over the party's postings).
    void productionRunOpeningsAreThePartyBalances()
    {
        Fixture f;
        const QDate from(2024, 11, 1), to(2024, 11, 30);
        const qint64 party = scalar(G.cnMst, QStringLiteral("select max(ActId) from ActMst where NewId = ?"), {G.intNewId});
        for (int count : {3, 520}) {
            QList<Line> before, during;
            QList<qint64> prds;
            for (int i = 0; i < count; ++i) {
                const qint64 prd = f.product(QStringLiteral("Part %1 of %2").arg(i).arg(count));
                prds << prd;
                before.append({prd, double(i + 2), 0, 0, double(i + 2), 1});
                during.append({prd, 1, 0, 0, 1, 1});
            }
            f.document(179, QDate(2024, 9, 10), before, 0, party);
            f.document(180, QDate(2024, 10, 20), {{prds.first(), 7, 7, 0, 7, 1}}, 0, party);
            f.document(179, QDate(2024, 11, 5), during, 0, party);
            PrdnOptions o;
            o.from = from;
            o.to = to;
            o.partyId = party;
            const qint32 run = 40 + count;
            FillPrdnRun(o, run, connections());
            QHash<qint64, double> opening;
            auto rs = G.cnWork->query(QStringLiteral("select PrdId, OpStk from Prdn2 where ReportId = ? and DocNo <> ' '"), {run});
            while (rs.next())
                opening.insert(rs.value(0).toLongLong(), rs.value(1).toDouble());
            for (qint64 prd : prds) {
                const double want = GetPrtyOpClStk(from, to, prd, G.cnYear, QStringLiteral("Op"), G.intNewId, G.intOldId, party);
                QVERIFY2(want != 0 && opening.contains(prd) && qAbs(opening.value(prd) - want) < 1e-9,
                         qPrintable(QStringLiteral("%1 products, product %2: %3 against %4").arg(count).arg(prd).arg(opening.value(prd)).arg(want)));
            }
        }
    }

    // Receipts with their rejection, issues against the bill their document
    // names, by whole months or by batch.
    void varianceFollowsTheDocumentsBill()
    {
        Fixture f;
        const qint64 cover = f.product(QStringLiteral("Cover")), sheet = f.product(QStringLiteral("Sheet"));
        const qint64 stray = f.product(QStringLiteral("Stray"));
        const qint64 bom = f.bill(cover, QDate(2024, 4, 1), 4, {{sheet, 6, 0}});
        const qint64 zero = f.bill(cover, QDate(2024, 4, 1), 0, {{sheet, 5, 0}});
        f.document(180, QDate(2024, 12, 20), {{cover, 0, 40, 2, 38, 0, QStringLiteral("b-7")}}, bom);
        f.document(182, QDate(2025, 1, 5), {{cover, 0, 0, 3, 0, 0, QStringLiteral(" B-7 ")}}, bom);
        f.document(179, QDate(2024, 12, 21), {{sheet, 61, 40, 0, 0, 0, QStringLiteral("B-7")},
                                             {stray, 5, 40, 0, 0, 0, QStringLiteral("B-7")}}, bom);
        f.document(181, QDate(2025, 1, 6), {{sheet, 4, 0, 0, 0, 0, QStringLiteral("B-8")}}, zero);
        f.document(180, QDate(2024, 11, 30), {{cover, 0, 10, 0, 10, 0, QStringLiteral("B-6")}}, bom);   // a month before
        f.document(180, QDate(2024, 12, 22), {{cover, 0, 10, 0, 10, 0, QStringLiteral("B-9")}});        // names no bill

        PrdVarOptions o;
        o.from = QDate(2024, 12, 20);
        o.to = QDate(2025, 1, 5);   // whole months: December and January
        const qint32 run = 51;
        QStringList problems;
        QCOMPARE(FillPrdVarRun(o, run, connections(), {}, &problems), 3);
        const QString cols = QStringLiteral("select Type, BatchNo, OPPrdId, QtyPrd, QtyRej, NetQty, RejPer, IPPrdId, QtyCon, QtyBom, "
                                            "Variance from TmpPrdVar where TmpId = ? order by TmpPrdVarId");
        // Produced 40, rejected 2 (5 %); a Qty1 of 0 gives 100 x rejected;
        // 40 x 6 / 4 = 60 as per bill against 61 consumed. The issue under
        // the bill with an output of 0 is left out and the bill named.
        QCOMPARE(runText(cols, run), QStringLiteral("1: B-7 :%1:0.0:3.0:-3.0:300.0:0:0.0:0.0:0.0 "
                                                    "1:b-7:%1:40.0:2.0:38.0:5.0:0:0.0:0.0:0.0 "
                                                    "2:B-7:0:0.0:0.0:0.0:0.0:%2:61.0:60.0:-1.0")
                                         .arg(cover)
                                         .arg(sheet));
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(QStringLiteral("Cover")) && problems.first().contains(QStringLiteral("output quantity of 0")),
                 qPrintable(problems.first()));
        // The window says so in one box and reports the rest.
        {
            Captured out;
            QStringList boxes;
            const ui::MsgBoxHandler before = ui::setMsgBoxHandler([&](const ui::MsgRequest& r) {
                boxes << r.text;
                return ui::defaultAnswer(r);
            });
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptPrdVar")));
            auto* var = qobject_cast<RptPrdVar*>(w.get());
            QVERIFY(var);
            var->optBatch->setChecked(true);
            var->txtBatchNo->setText(QStringLiteral("b-8"));
            var->RunReport();
            ui::setMsgBoxHandler(before);
            QCOMPARE(out.runs, 1);
            QCOMPARE(boxes, problems);
            QCOMPARE(runText(QStringLiteral("select count(*) from TmpPrdVar where TmpId = ?"), var->runId()), QStringLiteral("0"));
        }
        // One batch, any case and blanks; the dates are not applied.
        o.byBatch = true;
        o.batch = QStringLiteral("  b-7");
        QCOMPARE(FillPrdVarRun(o, run + 1, connections()), 3);
        o.batch = QStringLiteral("B-6");
        QCOMPARE(FillPrdVarRun(o, run + 2, connections()), 1);
    }

    // Each receipt shows the quantity it put into stock, as saved by the
    // production window: the accepted quantity of a receipt, the produced
    // less rejected of a receipt by bill; an input on two lines of the bill
    // counts with both; a bill with an output of 0 is named once.
    void productionRunShowsWhatReceiptsPosted()
    {
        Fixture f;
        const QDate from(2024, 8, 1), to(2024, 8, 31);
        const qint64 wheel = f.product(QStringLiteral("Wheel")), rim = f.product(QStringLiteral("Rim"));
        const qint64 zero = f.product(QStringLiteral("Zero batch"));
        const qint64 bom = f.bill(wheel, QDate(2024, 7, 1), 2, {{rim, 3, 0}, {rim, 1, 0}});
        f.bill(zero, QDate(2024, 7, 1), 0, {{rim, 1, 0}});
        auto save = [](pdn::PdnDoc d) {
            const pdn::SaveResult r = pdn::SavePdnDoc(d);
            if (r.outcome != pdn::SaveResult::Outcome::Saved)
                qWarning() << r.refusal;
            return r.outcome == pdn::SaveResult::Outcome::Saved ? pdn::ReadPdnIds(r.spId, d.docId).sf1Id : 0;
        };
        pdn::PdnDoc byBill;
        byBill.docId = pdn::kBomReceipt;
        byBill.prefix = QStringLiteral("RB/");
        byBill.docNo = 1;
        byBill.date = QDate(2024, 8, 5);
        byBill.bom = {bom, wheel, f.unit, QStringLiteral("W-20"), 11, 22, 2, 20, 40};
        pdn::PdnDoc plain;
        plain.docId = pdn::kReceipt;
        plain.prefix = QStringLiteral("RP/");
        plain.docNo = 1;
        plain.date = QDate(2024, 8, 6);
        plain.lines = {{1, wheel, f.unit, 12, 2, 10, 40, {}}};
        const qint64 posted1 = save(byBill), posted2 = save(plain);
        QVERIFY(posted1 > 0 && posted2 > 0);
        f.document(180, QDate(2024, 8, 7), {{zero, 1, 1, 0, 1, 1}});
        f.document(180, QDate(2024, 8, 8), {{zero, 2, 2, 0, 2, 1}});

        PrdnOptions o;
        o.from = from;
        o.to = to;
        const qint32 run = 61;
        const PrdnResult r = FillPrdnRun(o, run, connections());
        QCOMPARE(runText(QStringLiteral("select DocNo, Qty from Prdn1 where ReportId = ? order by Id1"), run),
                 QStringLiteral("RB/1:20.0 RP/1:10.0 P/1:1.0 P/2:2.0"));
        // What stock received from each of the two saved receipts.
        for (const auto& [sf1, want] : {std::pair<qint64, double>{posted1, 20}, {posted2, 10}})
            QCOMPARE(RowsText(G.cnYear, QStringLiteral("select sum(Qty) from SF2 where SF1Id = ?"), {sf1}),
                     QString::number(want, 'f', 1));
        // Rims: (20 + 10) wheels x (3 + 1) / 2.
        QCOMPARE(runText(QStringLiteral("select PrdId, BOMQty from Prdn2 where ReportId = ?"), run),
                 QStringLiteral("%1:60.0").arg(rim));
        QCOMPARE(r.problems, QStringList{QStringLiteral("Bill of materials QB1 of Zero batch has an output quantity of 0: "
                                                        "the inputs of its 2 receipts are left out.")});

        // The variance of an issue under that bill: 10 wheels call for
        // 10 x (3 + 1) / 2 = 20 rims against 21 consumed.
        f.document(181, QDate(2024, 8, 9), {{rim, 21, 10, 0, 0, 0, QStringLiteral("VX-2")}}, bom);
        PrdVarOptions v;
        v.byBatch = true;
        v.batch = QStringLiteral("vx-2");
        QCOMPARE(FillPrdVarRun(v, run, connections()), 1);
        QCOMPARE(runText(QStringLiteral("select IPPrdId, QtyCon, QtyBom, Variance from TmpPrdVar where TmpId = ?"), run),
                 QStringLiteral("%1:21.0:20.0:-1.0").arg(rim));
    }

    // Issues to production and dispatches for process valued at the rate of
    // their own day; none before the first rate; one product; no lines.
    void consumptionTakesTheRateOfTheDay()
    {
        Fixture f;
        const qint64 wire = f.product(QStringLiteral("Wire")), tape = f.product(QStringLiteral("Tape"));
        {
            db::Transaction t(G.cnYear);
            for (auto [prd, day, rate] : {std::tuple<qint64, QDate, double>{wire, QDate(2025, 2, 3), 10},
                                          {wire, QDate(2025, 2, 10), 12},
                                          {wire, QDate(2025, 2, 20), 99},
                                          {tape, QDate(2025, 2, 1), 5}})
                InsertRow(G.cnYear, QStringLiteral("WTRate"), QStringLiteral("WTRId"),
                          {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("WTDate"), db::toIsoDate(day)},
                           {QStringLiteral("PrdId"), prd}, {QStringLiteral("WTRate"), rate}});
            t.commit();
        }
        f.document(179, QDate(2025, 2, 2), {{wire, 1}});                  // before the first rate: 0
        f.document(179, QDate(2025, 2, 10), {{wire, 2}, {wire, 3}});      // the day's own rate
        f.document(130, QDate(2025, 2, 15), {{wire, 4}, {tape, 6}});      // a dispatch for process
        f.document(181, QDate(2025, 2, 16), {{wire, 50}});               // not consumption

        ConsOptions o;
        o.from = QDate(2025, 2, 1);
        o.to = QDate(2025, 2, 18);
        const qint32 run = 61;
        QCOMPARE(FillConsRun(o, run, connections()), 5);
        QCOMPARE(runText(QStringLiteral("select Date, number, PrdId, Qty, Rate from Cons where ConsId = ? order by ConsRowId"), run),
                 QStringLiteral("2025-02-02:P/%1:%2:1.0:0.0 2025-02-10:P/%3:%2:2.0:12.0 2025-02-10:P/%3:%2:3.0:12.0 "
                                "2025-02-15:P/%4:%2:4.0:12.0 2025-02-15:P/%4:%5:6.0:5.0")
                     .arg(f.docNo - 3)
                     .arg(wire)
                     .arg(f.docNo - 2)
                     .arg(f.docNo - 1)
                     .arg(tape));
        o.prdId = tape;
        QCOMPARE(FillConsRun(o, run + 1, connections()), 1);
        o.from = o.to = QDate(2025, 3, 1);
        QCOMPARE(FillConsRun(o, run + 2, connections()), 0);
    }

    // Of two rates of one day the one written later counts; a product with
    // no rate at all is valued at 0; documents of one day and number that
    // differ only in their prefix keep their own numbers.
    void consumptionKeepsEachLinesRateAndNumber()
    {
        Fixture f;
        const qint64 bolt = f.product(QStringLiteral("Cons bolt")), nut = f.product(QStringLiteral("Cons nut"));
        {
            db::Transaction t(G.cnYear);
            for (double rate : {7.0, 9.0, 8.0})
                InsertRow(G.cnYear, QStringLiteral("WTRate"), QStringLiteral("WTRId"),
                          {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("WTDate"), QStringLiteral("2025-03-10")},
                           {QStringLiteral("PrdId"), bolt}, {QStringLiteral("WTRate"), rate}});
            t.commit();
        }
        f.document(179, QDate(2025, 3, 12), {{bolt, 1}, {nut, 2}});
        f.document(130, QDate(2025, 3, 12), {{bolt, 3}});
        // The second document takes the first one's number under another prefix.
        G.cnYear->exec(QStringLiteral("update SP set DocPref = 'Q/', DocNo = ? where DocNo = ? and DocPref = 'P/' and DocDate = '2025-03-12'"),
                       {f.docNo - 1, f.docNo});
        ConsOptions o;
        o.from = o.to = QDate(2025, 3, 12);
        const qint32 run = 71;
        QCOMPARE(FillConsRun(o, run, connections()), 3);
        QCOMPARE(runText(QStringLiteral("select Date, number, PrdId, Qty, Rate from Cons where ConsId = ? order by ConsRowId"), run),
                 QStringLiteral("2025-03-12:P/%1:%2:1.0:8.0 2025-03-12:P/%1:%3:2.0:0.0 2025-03-12:Q/%1:%2:3.0:8.0")
                     .arg(f.docNo - 1)
                     .arg(bolt)
                     .arg(nut));
    }

    // The four windows from their menu class names: each runs its report
    // through its template; a run without lines shows an empty report.
    void windowsRunTheirReports()
    {
        Fixture f;
        const qint64 gear = f.product(QStringLiteral("Window gear")), steel = f.product(QStringLiteral("Window steel"));
        const qint64 bom = f.bill(gear, QDate(2024, 5, 1), 1, {{steel, 2, 7}});
        f.document(180, QDate(2024, 6, 3), {{gear, 5, 5, 1, 5, 30, QStringLiteral("W1")}}, bom);
        f.document(179, QDate(2024, 6, 3), {{steel, 9, 5, 0, 0, 7, QStringLiteral("W1")}}, bom);
        Captured out;

        {
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptPrdn")));
            auto* prdn = qobject_cast<RptPrdn*>(w.get());
            QVERIFY(prdn);
            prdn->DTPFrDt->setValue(QDate(2024, 6, 1));
            prdn->DTPToDt->setValue(QDate(2024, 6, 30));
            prdn->optDetail->setChecked(true);
            prdn->RunReport();
            QCOMPARE(out.runs, 1);
            QVERIFY2(out.text.contains(QStringLiteral("Window gear")) && out.text.contains(QStringLiteral("Window steel")),
                     qPrintable(out.text));
            QVERIFY(out.text.contains(QStringLiteral("Production report in house")));
        }
        {
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptPrdVar")));
            auto* var = qobject_cast<RptPrdVar*>(w.get());
            QVERIFY(var);
            var->optBatch->setChecked(true);
            var->txtBatchNo->setText(QStringLiteral("w1"));
            var->RunReport();
            QCOMPARE(out.runs, 2);
            QVERIFY2(out.text.contains(QStringLiteral("Window steel")) && out.text.contains(QStringLiteral("20.00")),
                     qPrintable(out.text));
        }
        {
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptCons")));
            auto* cons = qobject_cast<RptCons*>(w.get());
            QVERIFY(cons);
            cons->DTPFrDt->setValue(QDate(2024, 6, 1));
            cons->DTPToDt->setValue(QDate(2024, 6, 30));
            cons->RunReport();
            QCOMPARE(out.runs, 3);
            QVERIFY2(out.text.contains(QStringLiteral("Window steel")), qPrintable(out.text));
            // A period without lines: an empty report, not the previous run.
            cons->DTPFrDt->setValue(QDate(2024, 7, 1));
            cons->DTPToDt->setValue(QDate(2024, 7, 2));
            cons->RunReport();
            QCOMPARE(out.runs, 4);
            QVERIFY2(!out.text.contains(QStringLiteral("Window steel")), qPrintable(out.text));
        }
        {
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptMtrlRqmt")));
            auto* mr = qobject_cast<RptMtrlRqmt*>(w.get());
            QVERIFY(mr);
            // Ok without a link is refused.
            QStringList boxes;
            const ui::MsgBoxHandler before = ui::setMsgBoxHandler([&](const ui::MsgRequest& r) {
                boxes << r.text;
                return ui::defaultAnswer(r);
            });
            mr->RunReport();
            ui::setMsgBoxHandler(before);
            QCOMPARE(boxes, QStringList{QStringLiteral("Select Link Name.")});
            QCOMPARE(out.runs, 4);
        }
    }

    // The demo gives each report figures: orders whose products explode into
    // materials, production with batches and bills, rates for consumption.
    void demoShowsFigures()
    {
        inst.reset();
        TestInstallation demo(120);
        const QDate from = G.dtFrDt, to = G.dtToDt;
        const qint32 link = qint32(scalar(G.cnMst, QStringLiteral("select min(AgQDefId) from AgQDef where NewId = ? and "
                                                                  "DocType1 = '2' and DocId1 = 1"),
                                          {G.intNewId}));
        QVERIFY(link > 0);
        MtrlRqmtOptions m;
        m.agQDefId = link;
        m.from = from;
        m.to = to;
        m.newId = G.intNewId;
        m.yearStart = from;
        std::unique_ptr<CompanyYearFiles> files = std::make_unique<CompanyYearFiles>(CompanyYearFiles::open(G.intNewId, G.cnSys));
        LinkRunConnections cn{G.cnYear, G.intOldId, files.get(), G.cnMst, G.cnWork};
        const MtrlPendingResult pending = FillMtrlPending(m, 1, cn);
        QVERIFY(!pending.orders.isEmpty());
        QList<qint64> all;
        for (const PendingOrder& p : pending.orders)
            all << p.trnId;
        QVERIFY(FillRequirement(m, 1, all, cn).rows > 0);

        PrdnOptions p;
        p.from = from;
        p.to = to;
        const PrdnResult prdn = FillPrdnRun(p, 2, connections());
        QVERIFY(prdn.receipts > 0 && prdn.issues > 0);
        QVERIFY(scalar(G.cnWork, QStringLiteral("select count(*) from Prdn2 where ReportId = 2 and BOMQty > 0")) > 0);
        // Every row as the lines give it line by line: the year, and its
        // second half (the openings then count the first half's postings).
        QCOMPARE(productionRows(2), productionByHand(p));
        p.from = from.addMonths(6);
        FillPrdnRun(p, 12, connections());
        QCOMPARE(productionRows(12), productionByHand(p));
        p.from = from;
        // The product made most often: of each of its inputs' issues, those
        // kept for it and those left out add up to every issue of the input.
        p.prdId = scalar(G.cnYear, QStringLiteral("select d.PrdId from SP h join SPDet d on d.SPId = h.SPId where h.DocId = 180 "
                                                  "group by d.PrdId order by count(*) desc, d.PrdId limit 1"));
        const PrdnResult one = FillPrdnRun(p, 22, connections());
        p.prdId = 0;
        QVERIFY(one.receipts > 0 && one.issues > 0);
        QHash<qint64, double> leftOut;
        for (const PrdnResult::LeftOut& l : one.leftOut)
            leftOut.insert(l.prdId, l.qty);
        auto issuedIn = [](qint32 run, qint64 prd) {
            auto rs = G.cnWork->query(QStringLiteral("select sum(Qty) from Prdn2 where ReportId = ? and PrdId = ? and DocNo <> ' '"),
                                      {run, prd});
            return rs.next() ? rs.value(0).toDouble() : 0.0;
        };
        for (auto rs = G.cnWork->query(QStringLiteral("select distinct PrdId from Prdn2 where ReportId = 22")); rs.next();) {
            const qint64 input = rs.value(0).toLongLong();
            QVERIFY2(qAbs(issuedIn(22, input) + leftOut.value(input) - issuedIn(2, input)) < 1e-6, qPrintable(QString::number(input)));
        }

        PrdVarOptions v;
        v.from = from;
        v.to = to;
        QVERIFY(FillPrdVarRun(v, 3, connections()) > 0);
        QVERIFY(scalar(G.cnWork, QStringLiteral("select count(*) from TmpPrdVar where TmpId = 3 and Type = 2 and QtyBom > 0 "
                                                "and BatchNo <> ''")) > 0);

        ConsOptions c;
        c.from = from;
        c.to = to;
        QVERIFY(FillConsRun(c, 4, connections()) > 0);
        QVERIFY(scalar(G.cnWork, QStringLiteral("select count(*) from Cons where ConsId = 4 and Rate > 0")) > 0);

        // The requirement summary, its detail and the variance report run
        // through their windows on the demo; QV_SHOTS=<folder> keeps the
        // first page of each as the preview shows it.
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
        QStringList boxes;
        const ui::MsgBoxHandler before = ui::setMsgBoxHandler([&](const ui::MsgRequest& r) {
            boxes << r.text;
            return ui::defaultAnswer(r);
        });
        auto firstPage = [&](RptDlgFrame* w, const QString& name) {
            auto* preview = qobject_cast<rpt::ReportPreview*>(w->Cr.PreviewWindow());
            QVERIFY(preview);
            preview->waitForAllPages();
            QVERIFY(preview->pageCount() > 0);
            if (!dir.isEmpty())
                QVERIFY(preview->pageImage(0, 1.0).save(QDir(dir).filePath(name)));
            preview->close();
        };
        {
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptMtrlRqmt")));
            auto* mr = qobject_cast<RptMtrlRqmt*>(w.get());
            mr->CboLink->setText(mr->CboLink->itemText(0));
            QVERIFY(mr->CboLinkValidate());
            mr->BuildPendingData();
            mr->ChkSelAll->setChecked(true);
            mr->OptGenSum->setChecked(true);
            mr->RunReport();
            firstPage(mr, QStringLiteral("RptMRSummary.png"));
            mr->OptDet->setChecked(true);
            mr->RunReport();
            firstPage(mr, QStringLiteral("RptMRPrdPrty.png"));
        }
        {
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptPrdVar")));
            auto* var = qobject_cast<RptPrdVar*>(w.get());
            var->RunReport();
            firstPage(var, QStringLiteral("RptPrdVar.png"));
        }
        ui::setMsgBoxHandler(before);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }
};

QV_TEST_MAIN(tst_PrdnReports)
#include "tst_PrdnReports.moc"
