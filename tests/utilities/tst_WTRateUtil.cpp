// The weighted-average settings (which kinds feed the moving average) and the
// recalculation of the daily rates: the same rows as a replay of every line
// in date order, a failure leaving no half product and worded for the
// operator, a product saved by another workstation during the run keeping
// its rows.
#include "../engine/PostingFixture.h"
#include "core/LibFun01.h"
#include "engine/StockSum.h"
#include "engine/WTRate.h"
#include "platform/db/FastRows.h"
#include "platform/db/Server.h"
#include "platform/ui/MsgBox.h"
#include "records/NoteStore.h"
#include "support/DispatchWorker.h"
#include "support/HeldCommits.h"
#include "support/ServerPlans.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WorkerLines.h"
#include "utilities/WTRateUtil.h"
#include "utilities/WTRateWindows.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

QDate D(int m, int d) { return QDate(2024, m, d); }

// QV_SHOTS=<folder> writes a picture of the window.
void shot(QWidget& w, const char* name)
{
    if (const QByteArray dir = qgetenv("QV_SHOTS"); !dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

QString settings()
{
    return RowsText(G.cnSet, QStringLiteral("select WTRateDocSetId, DocId, ERPDocType from WTRateDocSet order by WTRateDocSetId"));
}

QString rates(qint64 prd = 0)
{
    return RowsText(G.cnYear,
                    QStringLiteral("select PrdId, WTDate, round(CAST(BalQty AS NUMERIC), 4), round(CAST(WTRate AS NUMERIC), 4) "
                                   "from WTRate where NewId = ? and (? = 0 or PrdId = ?) order by PrdId, WTDate"),
                    {G.intNewId, prd, prd});
}

// The rows the original replay makes: the company's rows deleted, then
// every line of the year through the daily rate in date and posting order.
QString replayAll()
{
    G.cnYear->exec(QStringLiteral("delete from WTRate where NewId = ?"), {G.intNewId});
    const db::Table lines = G.cnYear->fetchAll(
        QStringLiteral("select SF1.DocDate, SF1.DocId, SF2.PrdId, SF2.Qty from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                       "where SF1.NewId = ? and SF1.OldId = ? order by SF1.DocDate, SF1.SF1Id, SF2.SF2Id"),
        {G.intNewId, G.intOldId});
    for (int i = 0; i < lines.size(); ++i) {
        const int kind = int(lines.value(i, QStringLiteral("DocId")).toLongLong());
        const QString dir = Str(GetFldVal(G.cnDatSet, QStringLiteral("select DocStkType from DocIdDef where DocId = ?"), {kind}))
                                .trimmed()
                                .toUpper();
        if (dir == QLatin1String("IN") || dir == QLatin1String("OUT"))
            UpdWTRate(db::fromIsoDate(lines.value(i, QStringLiteral("DocDate"))), lines.value(i, QStringLiteral("PrdId")).toLongLong(),
                      dir == QLatin1String("IN") ? 1 : 2, lines.value(i, QStringLiteral("Qty")).toDouble(), 0);
    }
    return rates();
}

// The rows of one product among all rows as rates() gives them.
QString part(const QString& all, qint64 prd)
{
    QStringList out;
    for (const QString& row : all.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (row.startsWith(QString::number(prd) + QLatin1Char(':')))
            out << row;
    return out.join(QLatin1Char(' '));
}

// A product of the master as the operator knows it, by code and name.
void masterProduct(qint64 prd, const QString& code, const QString& name)
{
    G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName) values (?,?,?,?)"),
                  {prd, G.intNewId, code, name});
}

// A function of the test's own called for every rate row that the year's
// connection writes (a temporary trigger of that connection on a file):
// what it does happens inside the run's group, its transaction open.
class RowHook {
public:
    RowHook(const db::ConnPtr& cn, std::function<void()> f) : m_cn(cn), m_f(std::move(f))
    {
        sqlite3_create_function_v2(m_cn->handle(), "qv_test_row", 0, SQLITE_UTF8, this, &call, nullptr, nullptr, nullptr);
        m_cn->execScript(QStringLiteral("CREATE TEMP TRIGGER qv_test_row AFTER INSERT ON main.WTRate BEGIN SELECT qv_test_row(); END"));
    }
    ~RowHook()
    {
        m_cn->execScript(QStringLiteral("DROP TRIGGER IF EXISTS temp.qv_test_row"));
        sqlite3_create_function_v2(m_cn->handle(), "qv_test_row", 0, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    RowHook(const RowHook&) = delete;
    RowHook& operator=(const RowHook&) = delete;

private:
    static void call(sqlite3_context* c, int, sqlite3_value**)
    {
        static_cast<RowHook*>(sqlite3_user_data(c))->m_f();
        sqlite3_result_null(c);
    }
    db::ConnPtr m_cn;
    std::function<void()> m_f;
};

// The receipt that the second workstation saves: one line of `prd`.
notes::NoteDraft receiptDraft(qint64 prd, qint64 party)
{
    notes::NoteDraft d;
    d.kind = 125;
    d.prefix = QStringLiteral("R/");
    d.number = QStringLiteral("1");
    d.date = G.dtFrDt.addDays(20);
    d.partyId = party;
    notes::NoteLine l;
    l.name = QStringLiteral("Receipt line");
    l.det = {{"SrNo", 1}, {"PrdId", prd}, {"Qty", 4.0}, {"UnitId", qint64(901)}, {"Rate", 10.0},
             {"Qty1", 4.0}, {"Qty2", 0.0}, {"Qty3", 4.0}};
    d.lines << l;
    d.offered << docs::links::LinkLine{prd, 4.0, 10.0};
    return d;
}

}  // namespace

class tst_WTRateUtil : public QObject {
    Q_OBJECT

private slots:
    void settingsRows()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        G.cnSet->exec(QStringLiteral("delete from WTRateDocSet"));
        frmWTDocSet w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(w.chkDoc.size(), 11);
        for (QCheckBox* c : w.chkDoc)
            QVERIFY(!c->isChecked());

        // The receipt notes on an empty table: nine rows, keys 1 to 9, in order.
        w.chkDoc.at(2)->setChecked(true);
        QVERIFY(w.SaveWTDocSet());
        QCOMPARE(boxes.last().text, QStringLiteral("Setting saved."));
        QCOMPARE(boxes.last().title, QStringLiteral("Informative message"));
        QCOMPARE(settings(), QStringLiteral("1:172:1 2:169:1 3:125:1 4:167:1 5:126:1 6:127:1 7:168:1 8:166:1 9:177:1"));

        // Saving again adds nothing and keeps the keys; the two order kinds
        // and their schedules are rows of their own.
        for (int i : {6, 7, 10})
            w.chkDoc.at(i)->setChecked(true);
        QVERIFY(w.SaveWTDocSet());
        QCOMPARE(settings(), QStringLiteral("1:172:1 2:169:1 3:125:1 4:167:1 5:126:1 6:127:1 7:168:1 8:166:1 9:177:1 "
                                            "10:2:2 11:2:3 12:1:3"));
        frmWTDocSet again;
        again.setAttribute(Qt::WA_DeleteOnClose, false);
        QList<bool> shown;
        for (QCheckBox* c : again.chkDoc)
            shown << c->isChecked();
        QCOMPARE(shown, (QList<bool>{false, false, true, false, false, false, true, true, false, false, true}));
        shot(again, "frmWTDocSet");

        // The box shows its group's last kind; clearing a box deletes every kind's rows.
        G.cnSet->exec(QStringLiteral("delete from WTRateDocSet where DocId = 177"));
        QVERIFY(!wtrate::LoadWTDocSet(G.cnSet).at(2));
        w.chkDoc.at(7)->setChecked(false);
        QVERIFY(w.SaveWTDocSet());
        QCOMPARE(RowsText(G.cnSet, QStringLiteral("select count(*) from WTRateDocSet where DocId = 2")), QStringLiteral("1"));
        for (QCheckBox* c : w.chkDoc)
            c->setChecked(false);
        QVERIFY(w.SaveWTDocSet());
        QCOMPARE(settings(), QString());

        // A failing save keeps nothing of itself.
        w.chkDoc.at(5)->setChecked(true);
        {
            FaultTrigger fault(G.cnSet, QStringLiteral("WTDoc_refuse"), QStringLiteral("WTRateDocSet"), QStringLiteral("insert"),
                               QStringLiteral("refused"), QStringLiteral("new.DocId = 128"));
            QVERIFY(!w.SaveWTDocSet());
        }
        QCOMPARE(settings(), QString());
    }

    void recalculation()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        Postings p;
        const qint64 a = p.newProduct(), b = p.newProduct(), c = p.newProduct(), gone = p.newProduct();
        for (qint64 prd : {a, b, c})
            p.opening(prd, 10);
        masterProduct(a, QStringLiteral("TP-01"), QStringLiteral("Test product A"));
        masterProduct(b, QStringLiteral("TP-02"), QStringLiteral("Test product B"));
        masterProduct(c, QStringLiteral("TP-03"), QStringLiteral("Test product C"));
        // Receipts (125) and issues (128), on one day both kinds for a.
        p.store(125, D(4, 10), a, 5);
        p.store(128, D(4, 10), a, 3);
        p.store(125, D(4, 12), b, 8);
        p.store(128, D(4, 15), b, 2);
        p.store(125, D(5, 1), a, 4);
        p.store(128, D(5, 2), c, 6);
        p.store(125, D(5, 3), c, 9);
        p.store(128, D(6, 1), b, 1);
        const QString expected = replayAll();
        QVERIFY(!expected.isEmpty());

        // Rows spoiled: a's gone, b's rate wrong, a product without lines has rows.
        auto spoil = [&] {
            G.cnYear->exec(QStringLiteral("delete from WTRate where PrdId = ?"), {a});
            G.cnYear->exec(QStringLiteral("update WTRate set WTRate = 99 where PrdId = ?"), {b});
            G.cnYear->exec(QStringLiteral("insert into WTRate (WTRId, NewId, WTDate, PrdId, BalQty, WTRate) "
                                          "values (9999, ?, ?, ?, 1, 1)"),
                           {G.intNewId, D(4, 2), gone});
        };
        spoil();
        const qint64 lines = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SF1 join SF2 on "
                                                                          "SF1.SF1Id = SF2.SF1Id where SF1.NewId = ? and SF1.OldId = ?"),
                                                  {G.intNewId, G.intOldId})));

        // A failure in the middle: the products before are new, the failing
        // one and those after keep their old rows whole. The box names the
        // failing product and those that kept their rates as the operator
        // knows them, without the statement or a row of data (on a server
        // the rows go in a COPY, whose error shows a row).
        const QString spoiled = rates();
        {
            FaultTrigger fault(G.cnYear, QStringLiteral("WTRate_refuse"), QStringLiteral("WTRate"), QStringLiteral("insert"),
                               QStringLiteral("refused"), QStringLiteral("new.PrdId = %1").arg(b));
            frmRecalWTR w;
            w.setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY(!w.cmdStartClick());
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text,
                     QStringLiteral("(Updating rates) The weighted average rates of TP-02 Test product B could not be "
                                    "recalculated: the database refused its new rates.\n\n"
                                    "It and the 2 products added to the product master after it keep their earlier rates: "
                                    "TP-03 Test product C, product number %1 (not in the product master). The products "
                                    "before it have their new rates. Please start the recalculation again.")
                         .arg(gone));
        }
        QCOMPARE(rates(a), part(expected, a));
        QCOMPARE(rates(b), part(spoiled, b));
        QCOMPARE(rates(c), part(spoiled, c));
        QCOMPARE(rates(gone), part(spoiled, gone));

        // The whole run: every row as the replay made it, the stray rows gone.
        frmRecalWTR w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w.cmdStartClick());
        QCOMPARE(boxes.last().text, QStringLiteral("Recalcuation of weighted average rate is completed successfully."));
        QCOMPARE(rates(), expected);
        QCOMPARE(w.pg->maximum(), int(lines) + 1);
        QCOMPARE(w.pg->value(), int(lines));
        shot(w, "frmRecalWTR");
    }

    // What the recalculation reads once for every product instead of a day
    // at a time: the stock before each receipt day (the opening's rows
    // summed, kinds that move the balance but are no receipts of the day,
    // issues before any receipt, another company's lines left out), the
    // day's receipts, the opening rate (the first row's), and the newest
    // purchase order or requisition on or before the day (the larger key
    // among orders of one day, the product's first line in the order, the
    // order's percentages; sales orders and another company's orders left
    // out). Its rows are those of the replay line by line.
    void recalculationEqualsTheReplay()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        Postings p;
        const qint64 a = p.newProduct(), b = p.newProduct(), c = p.newProduct();
        auto opening = [](qint64 prd, double qty, double rate) {
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,?,?)"),
                           {G.intNewId, G.intOldId, prd, qty, rate});
        };
        qint64 lineId = 90000;
        auto order = [&](qint64 id, int kind, const QDate& date, const QList<std::pair<qint64, double>>& lines, int newId = 0,
                         int oldId = 0) {
            G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate, ETRate, PackChrgRate, "
                                          "LessOthRate, STaxRate) values (?,?,?,?,?,2,3,1,12.5)"),
                           {id, newId ? newId : G.intNewId, oldId ? oldId : G.intOldId, kind, date});
            for (const auto& [prd, rate] : lines)
                G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, PrdId, Qty, Rate, EDRate) "
                                              "values (?,?,?,10,?,16)"),
                               {++lineId, id, prd, rate});
        };
        opening(a, 6, 5);
        opening(a, 4.5, 9);
        opening(c, 3, 11);
        order(9001, 2, D(4, 5), {{a, 7}, {b, 40}, {a, 100}});
        order(9003, 5, D(4, 20), {{a, 8.25}});
        order(9002, 2, D(4, 20), {{a, 300}});
        order(9004, 1, D(4, 25), {{a, 500}});
        order(9005, 2, D(4, 25), {{a, 600}}, G.intNewId + 1);
        order(9008, 2, D(4, 25), {{a, 700}}, 0, G.intOldId + 1);   // the company's other year
        order(9006, 2, D(6, 1), {{a, 9.5}});
        order(9007, 2, D(5, 2), {{c, 12}});
        p.store(128, D(4, 2), a, 2);
        p.store(125, D(4, 5), a, 10);
        p.store(223, D(4, 5), a, 4);
        p.store(128, D(4, 5), a, 3);
        p.store(125, D(4, 20), a, 5);
        p.store(125, D(4, 25), a, 1.25);
        p.store(128, D(4, 25), a, 20);
        p.store(125, D(4, 25), a, 2, 0, G.intNewId + 1);
        p.store(223, D(4, 28), a, 7);
        p.store(125, D(5, 3), a, 0.333);
        p.store(128, D(6, 2), a, 1);
        p.store(125, D(6, 2), a, 6);
        p.store(125, D(4, 6), b, 5);
        p.store(125, D(4, 7), b, 1);
        p.store(128, D(4, 9), b, 6);
        p.store(125, D(4, 10), b, 2);
        p.store(128, D(5, 1), c, 3);
        p.store(125, D(5, 2), c, 4);
        p.store(125, D(5, 2), c, 1);
        const QString expected = replayAll();
        // Twelve days; on 20 April the stock before the day, 10.5 - 2 + 10 + 4 - 3 = 19.5 at 5, and 5
        // received at order 9003's landed rate, 8.25 with 16 % excise, 2 % on it, 3 % packing, less
        // 1 % of the rate and 12.5 % tax: 11.027016, give (97.5 + 55.13508) / 24.5 = 6.23.
        QCOMPARE(expected.count(QLatin1Char(' ')), 11);
        QVERIFY2(expected.contains(QStringLiteral("90001:2024-04-20:5.0:6.23 ")), qPrintable(expected));

        G.cnYear->exec(QStringLiteral("delete from WTRate where NewId = ?"), {G.intNewId});
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId);
        QVERIFY(!r.error);
        QCOMPARE(rates(), expected);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    // A product whose first document is saved by another workstation while
    // the run is under way, with an id inside the range of a later group,
    // keeps the daily row its save wrote; the group's own products are
    // rebuilt around it.
    void productSavedDuringTheRun()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        Postings p;
        const qint64 a = p.newProduct(), b = p.newProduct(), late = p.newProduct(), c = p.newProduct();
        p.store(125, D(4, 10), a, 5);
        p.store(128, D(4, 11), a, 2);
        p.store(125, D(4, 12), b, 8);
        p.store(125, D(4, 13), c, 9);
        const QString expected = replayAll();

        // Groups of two lines: a, then b and c.
        QString saved;
        int groups = 0;
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(
            G.cnYear, G.cnDatSet, G.intNewId, G.intOldId,
            [&](qint64, qint64) {
                if (groups++ > 0)
                    return;
                // The receipt and its daily row, as a note's save writes them.
                p.store(125, D(4, 20), late, 4);
                UpdWTRate(D(4, 20), late, 1, 4, 0);
                saved = rates(late);
            },
            2);
        QVERIFY(!r.error);
        QCOMPARE(groups, 2);
        QCOMPARE(r.products, 3);
        QVERIFY(!saved.isEmpty());
        QCOMPARE(rates(late), saved);
        for (qint64 prd : {a, b, c})
            QCOMPARE(rates(prd), part(expected, prd));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));

        // The next run takes it in with the others.
        const wtrate::RecalcResult again = wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId, {}, 2);
        QVERIFY(!again.error);
        QCOMPARE(again.products, 4);
        QCOMPARE(rates(late), saved);
    }

    // The words of a failure by its kind: the reason in plain words or the
    // lost session's own, which products kept their rates (five named, the
    // rest counted), and a product the master no longer has by its number.
    void failureWords()
    {
        TestInstallation inst;
        Postings p;
        QList<qint64> ids;
        for (int i = 1; i <= 8; ++i) {
            ids << p.newProduct();
            masterProduct(ids.last(), QStringLiteral("K%1").arg(i), QStringLiteral("Kept %1").arg(i));
        }
        const qint64 missing = p.newProduct();
        const QString tail = QStringLiteral(" The products before it have their new rates.");
        struct Case {
            db::DbError error;
            QList<qint64> kept;
            int rebuilt;
            QString text;
        };
        const QList<Case> cases{
            {db::DbError(db::ErrorKind::Busy, 5, QStringLiteral("database is locked"), QStringLiteral("delete from WTRate")),
             {ids.at(0)},
             0,
             QStringLiteral("The weighted average rates of K1 Kept 1 could not be recalculated: another user on the network "
                            "was saving the same data.\n\nIt keeps its earlier rates. Please start the recalculation again "
                            "after some time.")},
            {db::DbError(db::ErrorKind::Other, 1, QStringLiteral("disk I/O error"), QStringLiteral("select SF2.PrdId")),
             ids,
             12,
             QStringLiteral("The weighted average rates of K1 Kept 1 could not be recalculated: the database reported an "
                            "error.\n\nIt and the 7 products added to the product master after it keep their earlier "
                            "rates: K2 Kept 2, K3 Kept 3, K4 Kept 4, K5 Kept 5, K6 Kept 6 and 2 more.") +
                 tail + QStringLiteral(" Please start the recalculation again.")},
            {db::DbError(db::ErrorKind::ConnectionLost, 0, db::connectionLostMessage()),
             {missing, ids.at(7)},
             3,
             QStringLiteral("The weighted average rates of product number %1 (not in the product master) could not be "
                            "recalculated.\n\n%2\n\nIt and the product added to the product master after it keep their "
                            "earlier rates: K8 Kept 8.")
                     .arg(missing)
                     .arg(db::connectionLostMessage()) +
                 tail + QStringLiteral(" Please start the recalculation again.")},
        };
        for (const Case& c : cases) {
            wtrate::RecalcResult r;
            r.lines = 100;
            r.products = c.rebuilt;
            r.failedPrdId = c.kept.first();
            r.kept = c.kept;
            r.error = c.error;
            QCOMPARE(wtrate::FailureText(r, G.cnMst), c.text);
        }

        // A group whose commit was sent and never answered, and the server
        // could not say whether it kept it: the group's products are not
        // known, those after it kept their earlier rates, and the answer,
        // once it comes, names the group again. A commit the server still
        // had under way is said to be so.
        const QString unsure = db::noAnswerMessage(db::WaitEnd::LostAtCommit, true);
        struct Unknown {
            QList<qint64> group, later;
            int rebuilt;
            QString text, keptText, notKeptText;
            bool stillHeld = false;
        };
        const QList<Unknown> unknowns{
            {{ids.at(6)},
             {ids.at(7)},
             3,
             QStringLiteral("The recalculation of the weighted average rates stopped at K7 Kept 7.\n\n%1\n\nWhether it has its new "
                            "rates is not known. The product added to the product master after it keeps its earlier rates: K8 "
                            "Kept 8.")
                     .arg(unsure) +
                 tail + QStringLiteral(" Please start the recalculation again."),
             QStringLiteral("The database server has answered: the new weighted average rates of K7 Kept 7 were saved."),
             QStringLiteral("The database server has answered: the new weighted average rates of K7 Kept 7 were not saved; it "
                            "keeps its earlier rates.")},
            {{ids.at(0), ids.at(1)},
             ids.mid(2),
             0,
             QStringLiteral("The recalculation of the weighted average rates stopped at K1 Kept 1.\n\n%1\n\nWhether it and the "
                            "product added to the product master after it have their new rates is not known: K2 Kept 2. The 6 "
                            "products added to the product master after K2 Kept 2 keep their earlier rates: K3 Kept 3, K4 Kept "
                            "4, K5 Kept 5, K6 Kept 6, K7 Kept 7 and 1 more. Please start the recalculation again.")
                 .arg(unsure),
             QStringLiteral("The database server has answered: the new weighted average rates of K1 Kept 1 and the product added "
                            "to the product master after it, K2 Kept 2 were saved."),
             QStringLiteral("The database server has answered: the new weighted average rates of K1 Kept 1 and the product added "
                            "to the product master after it, K2 Kept 2 were not saved; they keep their earlier rates.")},
            {ids.mid(4, 3) << missing,
             {},
             7,
             QStringLiteral("The recalculation of the weighted average rates stopped at K5 Kept 5.\n\n%1\n\nWhether it and the 3 "
                            "products added to the product master after it have their new rates is not known: K6 Kept 6, K7 "
                            "Kept 7, product number %2 (not in the product master).")
                     .arg(unsure)
                     .arg(missing) +
                 tail + QStringLiteral(" Please start the recalculation again."),
             QStringLiteral("The database server has answered: the new weighted average rates of K5 Kept 5 and the 3 products "
                            "added to the product master after it up to product number %1 (not in the product master) were "
                            "saved.")
                 .arg(missing),
             QStringLiteral("The database server has answered: the new weighted average rates of K5 Kept 5 and the 3 products "
                            "added to the product master after it up to product number %1 (not in the product master) were not "
                            "saved; they keep their earlier rates.")
                 .arg(missing)},
            {{ids.at(6)},
             {ids.at(7)},
             3,
             QStringLiteral("The recalculation of the weighted average rates stopped at K7 Kept 7.\n\n%1\n\nThe database server "
                            "still has the save of these new rates under way. Whether it has its new rates is not known. The "
                            "product added to the product master after it keeps its earlier rates: K8 Kept 8.")
                     .arg(unsure) +
                 tail + QStringLiteral(" Please start the recalculation again."),
             QStringLiteral("The database server has answered: the new weighted average rates of K7 Kept 7 were saved."),
             QStringLiteral("The database server has answered: the new weighted average rates of K7 Kept 7 were not saved; it "
                            "keeps its earlier rates."),
             true},
        };
        for (const Unknown& u : unknowns) {
            wtrate::RecalcResult r;
            r.lines = 100;
            r.products = u.rebuilt;
            r.failedPrdId = u.group.first();
            r.notKnown = u.group;
            r.kept = u.later;
            r.stillHeld = u.stillHeld;
            r.error = db::DbError(db::ErrorKind::ConnectionLost, db::DbError::kNoAnswerAtCommit, unsure);
            QCOMPARE(wtrate::FailureText(r, G.cnMst), u.text);
            QCOMPARE(wtrate::NotKnownAnswerText(r, true, G.cnMst), u.keptText);
            QCOMPARE(wtrate::NotKnownAnswerText(r, false, G.cnMst), u.notKeptText);
        }
    }

    // The headers of the lines are read once a run; one written during the
    // run is read again in the group it falls in: a date changed, a
    // document moved to another company, a new document of a listed product
    // (written by another connection, or by the run's own between groups).
    void headersWrittenDuringTheRun_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("another connection") << false;
        QTest::newRow("the run's connection") << true;
    }
    void headersWrittenDuringTheRun()
    {
        QFETCH(bool, own);
        TestInstallation inst;
        MsgRecorder boxes;
        Postings p;
        const qint64 a = p.newProduct(), b = p.newProduct();
        p.store(125, D(4, 10), a, 5);
        p.store(128, D(4, 11), a, 2);
        p.store(125, D(4, 12), b, 8);
        p.store(128, D(4, 20), b, 3);
        p.store(125, D(5, 2), b, 6);
        p.store(125, D(5, 9), b, 2);
        QList<qint64> heads;
        for (const QString& h : RowsText(G.cnYear, QStringLiteral("select SF1Id from SF2 where PrdId = ? order by SF1Id"), {b})
                                    .split(QLatin1Char(' ')))
            heads << h.toLongLong();
        QCOMPARE(heads.size(), 4);
        const db::ConnPtr other = own ? G.cnYear : G.cnYear->reopen();
        auto next = [&](const QString& table) {
            return qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select coalesce(max(%1Id), 0) + 1 from %1").arg(table))));
        };

        // Groups of two lines: a, then b.
        int groups = 0;
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(
            G.cnYear, G.cnDatSet, G.intNewId, G.intOldId,
            [&](qint64, qint64) {
                if (groups++ > 0)
                    return;
                // As a note's save writes them: each posting taken out of the
                // stock summary and put in again as it now stands.
                db::Transaction tr(other);
                // The issue of 20 April moved to the 1st, before the receipt of 12 April's ...
                stocksum::removePosting(other, heads.at(1));
                other->exec(QStringLiteral("update SF1 set DocDate = ? where SF1Id = ?"), {D(4, 1), heads.at(1)});
                stocksum::addPosting(other, heads.at(1));
                // ... the receipt of 2 May moved to another company ...
                stocksum::removePosting(other, heads.at(2));
                other->exec(QStringLiteral("update SF1 set NewId = ? where SF1Id = ?"), {G.intNewId + 1, heads.at(2)});
                stocksum::addPosting(other, heads.at(2));
                // ... and a receipt of b saved anew.
                const qint64 head = next(QStringLiteral("SF1")), line = next(QStringLiteral("SF2"));
                other->exec(QStringLiteral("insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate) values (?,?,?,125,'N',1,?)"),
                            {head, G.intNewId, G.intOldId, D(4, 15)});
                other->exec(QStringLiteral("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?,?,1,?,7)"), {line, head, b});
                stocksum::addPosting(other, head);
                tr.commit();
            },
            2);
        QVERIFY(!r.error);
        QCOMPARE(groups, 2);
        const QString got = rates();
        // Four days of b (1, 12, 15 April and 9 May), each as the replay of the lines as they stand makes it.
        QCOMPARE(part(got, b).count(QLatin1Char(' ')) + 1, 4);
        QCOMPARE(got, replayAll());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    // The openings and orders of a group's products are read inside its
    // transaction: one changed, added or deleted by another workstation
    // during the run (here between the groups) is in the groups after it,
    // their rows as the replay of everything as it then stands makes them.
    void openingsAndOrdersChangedDuringTheRun_data()
    {
        // The statement of the change, of the product named by its one value.
        QTest::addColumn<QString>("change");
        QTest::newRow("opening changed") << QStringLiteral("update OpStk set Qty = 40, Rate = 2 where PrdId = ?");
        QTest::newRow("opening deleted") << QStringLiteral("delete from OpStk where PrdId = ?");
        QTest::newRow("opening added") << QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) "
                                                         "select NewId, OldId, 85, PrdId, 30, 4 from OpStk where PrdId = ?");
        QTest::newRow("order's rate changed") << QStringLiteral("update SPOrdDet set Rate = 50 where PrdId = ?");
        QTest::newRow("order moved after the receipts")
            << QStringLiteral("update SPOrd set DocDate = '2024-05-20' where SPOrdId in (select SPOrdId from SPOrdDet where PrdId = ?)");
        QTest::newRow("order's line deleted") << QStringLiteral("delete from SPOrdDet where PrdId = ?");
    }
    void openingsAndOrdersChangedDuringTheRun()
    {
        QFETCH(QString, change);
        TestInstallation inst;
        MsgRecorder boxes;
        Postings p;
        const qint64 a = p.newProduct(), b = p.newProduct();
        for (qint64 prd : {a, b}) {
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,10,5)"),
                           {G.intNewId, G.intOldId, prd});
            G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate, ETRate, PackChrgRate, "
                                          "LessOthRate, STaxRate) values (?,?,?,2,?,0,0,0,0)"),
                           {9100 + prd, G.intNewId, G.intOldId, D(4, 5)});
            G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, PrdId, Qty, Rate, EDRate) values (?,?,?,10,7,0)"),
                           {9200 + prd, 9100 + prd, prd});
            p.store(125, D(4, 20), prd, 6);
            p.store(128, D(5, 2), prd, 3);
            p.store(125, D(5, 10), prd, 4);
        }
        const QString before = replayAll();
        const db::ConnPtr other = G.cnYear->reopen();

        // Groups of three lines: a, then b, whose opening or order changes in between.
        int groups = 0;
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(
            G.cnYear, G.cnDatSet, G.intNewId, G.intOldId,
            [&](qint64, qint64) {
                if (groups++ == 0)
                    other->exec(change, {b});
            },
            3);
        QVERIFY(!r.error);
        QCOMPARE(groups, 2);
        const QString got = rates();
        const QString after = replayAll();
        QVERIFY2(part(after, b) != part(before, b), qPrintable(after));   // the change moves b's rates
        QCOMPARE(part(after, a), part(before, a));
        QCOMPARE(got, after);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    // A group's delete keeps to its range of ids in any plan: a server that
    // plans the prepared statement once for all values (after five runs, or
    // on a table without statistics) still reads the range's rows by the
    // index, never every row of the company.
    void theGroupDeleteKeepsToItsRange()
    {
        if (!TestOnServer())
            QSKIP("a server's plan for all values of a prepared statement");
        TestInstallation inst;
        Postings p;
        const qint64 a = p.newProduct();
        p.store(125, D(4, 10), a, 5);
        QVERIFY(!wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId).error);
        // The run's delete, as its session prepared it.
        auto rs = G.cnYear->query(QStringLiteral("SELECT name, cardinality(parameter_types) FROM pg_prepared_statements "
                                                 "WHERE statement ILIKE 'delete from WTRate %PrdId in (%'"));
        QVERIFY(rs.next());
        const QString name = rs.value(0).toString();
        QStringList values{QString::number(G.intNewId)};
        for (int i = 1; i < rs.value(1).toInt(); ++i)
            values << QString::number(a);
        QVERIFY(!rs.next());
        rs = db::Recordset();
        // The fixture's table is tiny: a scan of the whole table is ruled out to see what the index is asked.
        G.cnYear->execScript(QStringLiteral("SET enable_seqscan = off; SET plan_cache_mode = force_generic_plan"));
        rs = G.cnYear->query(QStringLiteral("EXPLAIN EXECUTE %1(%2)").arg(db::quoteIdentifier(name), values.join(QStringLiteral(", "))));
        QString plan;
        while (rs.next())
            plan += rs.value(0).toString() + QLatin1Char('\n');
        rs = db::Recordset();
        G.cnYear->execScript(QStringLiteral("RESET plan_cache_mode; RESET enable_seqscan"));
        // The plan for all values (its values are parameters): the index searched by the company and the range.
        QVERIFY2(plan.contains(QRegularExpression(QStringLiteral(R"(Index Cond: .*\(newid = \$\d+\).*\(prdid >= \$\d+\) AND \(prdid <= \$\d+\))"))),
                 qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("Seq Scan")), qPrintable(plan));
    }

    // A group's orders are read from the group's own order lines by the
    // product index, each order by its key: never by hashing or scanning
    // every order of the year, so that the read costs the same however many
    // orders the year holds. The year of the fixture holds 4 000 orders, one
    // in eight with a line of the group's two products: enough orders for a
    // server to hash them all for the plain join of the orders and their
    // lines. A server's plan is taken for the values (a custom plan) and for
    // all values (the generic plan it may keep after five runs) of the
    // statement as the program prepares it; a file's plan as SQLite makes it.
    void theOrderReadGoesByEachOrdersKey()
    {
        TestInstallation inst;
        constexpr int kOrders = 4000, kEvery = 8;
        const qint64 first = 900001, last = 900002;
        {
            db::Transaction tr(G.cnYear);
            // A statement over i = 1..kOrders.
            auto overOrders = [&](const QString& sql, const QVariantList& values = {}) {
                G.cnYear->exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ")
                                       .arg(kOrders) + sql,
                               values);
            };
            // The orders, of kinds 2 and 5 through the year, four lines of other products each.
            overOrders(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate, ETRate, PackChrgRate, "
                                      "LessOthRate, STaxRate) select 70000 + i, ?, ?, case when i % 2 = 0 then 2 else 5 end, "
                                      "case when i % 3 = 0 then '2024-05-10' when i % 3 = 1 then '2024-08-20' "
                                      "else '2025-01-15' end, 0, 0, 0, 0 from n"),
                       {G.intNewId, G.intOldId});
            for (int k = 0; k < 4; ++k)
                overOrders(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, PrdId, Qty, Rate, EDRate) "
                                          "select 100000 + %1 * %2 + i, 70000 + i, 1000 + (i * 7 + %1 * 131) % 2000, 1, 5, 0 "
                                          "from n")
                               .arg(k)
                               .arg(kOrders));
            // The group's products: a line of one of them in every kEvery-th order.
            overOrders(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, PrdId, Qty, Rate, EDRate) "
                                      "select 200000 + i, 70000 + i, case when i % %2 = 0 then ? else ? end, 1, 5, 0 "
                                      "from n where i % %1 = 0")
                           .arg(kEvery)
                           .arg(2 * kEvery),
                       {first, last});
            tr.commit();
        }
        G.cnYear->execScript(QStringLiteral("ANALYZE SPOrd; ANALYZE SPOrdDet"));
        const QHash<qint64, RateSources> sources = ReadRateSources(G.cnYear, G.intNewId, G.intOldId, first, last);
        QCOMPARE(sources.value(first).orders.size() + sources.value(last).orders.size(), kOrders / kEvery);

        const RateOrdersRead read = RateOrdersStatement(G.cnYear, G.intNewId, G.intOldId, first, last);
        if (!TestOnServer()) {
            db::Recordset rs = G.cnYear->query(QStringLiteral("EXPLAIN QUERY PLAN ") + read.sql, read.values);
            QString plan;
            while (rs.next())
                plan += rs.value(3).toString() + QLatin1Char('\n');
            // The lines by the product index, each line's order by its key.
            QVERIFY2(plan.contains(QRegularExpression(
                         QStringLiteral(R"(SEARCH SPOrdDet USING INDEX SPOrdDet_Prd \(PrdId>\? AND PrdId<\?\))"))),
                     qPrintable(plan));
            QVERIFY2(plan.contains(QRegularExpression(QStringLiteral(R"(SEARCH SPOrd USING INTEGER PRIMARY KEY \(rowid=\?\))"))),
                     qPrintable(plan));
            QVERIFY2(!plan.contains(QStringLiteral("SCAN")), qPrintable(plan));
            return;
        }
        // The statement as the program prepares it, on a session of its own
        // (whose plan settings go with it).
        const db::ConnPtr cn = G.cnYear->reopen();
        const QString name = PreparedDuring(cn, [&] {
            for (db::RowReader rows(cn, read.sql, read.values); rows.next();) {
            }
        });
        QVERIFY(!name.isEmpty());
        for (const char* mode : {"force_custom_plan", "force_generic_plan"}) {
            cn->execScript(QStringLiteral("SET plan_cache_mode = %1").arg(QLatin1String(mode)));
            const QString plan = ExplainPrepared(cn, name, read.values);
            const QByteArray shown = mode + QByteArray(":\n") + plan.toUtf8();
            // The group's lines by the product index; for each, its order by the order's key.
            QVERIFY2(plan.contains(QStringLiteral("Nested Loop")), shown.constData());
            QVERIFY2(plan.contains(QRegularExpression(QStringLiteral(R"(Index Cond: \(\(prdid >= \S+\) AND \(prdid <= \S+\)\))"))),
                     shown.constData());
            QVERIFY2(plan.contains(QRegularExpression(
                         QStringLiteral(R"(Index Scan using \w+ on spord\b.*\n\s*Index Cond: \(spordid = sporddet\.spordid\))"))),
                     shown.constData());
            // Nothing that reads every order of the year.
            QVERIFY2(!plan.contains(QRegularExpression(QStringLiteral(R"(Seq Scan on spord\b|Hash|Bitmap Heap Scan on spord\b)"))),
                     shown.constData());
        }
    }

    // Not a test: the second workstation of the test below (started with
    // QV_RECEIPT_PRD). It saves a receipt of that product once told, and
    // prints how long the save took.
    void receiptWorker()
    {
        if (qEnvironmentVariableIsEmpty("QV_RECEIPT_PRD"))
            QSKIP("the receipt's workstation runs only when a test starts it");
        OpenWorkerInstallation();
        ui::setMsgBoxHandler([](const ui::MsgRequest& m) {
            SayLine("message " + m.text.toUtf8());
            return ui::defaultAnswer(m);
        });
        const qint64 party =
            qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId})));
        SayLine("ready");
        if (ReadLine() != "save")
            std::exit(1);
        QElapsedTimer took;
        took.start();
        try {
            const notes::StoreResult r = notes::SaveNote(receiptDraft(qEnvironmentVariable("QV_RECEIPT_PRD").toLongLong(), party));
            if (!r.ok) {
                SayLine("refused " + (r.refusal ? r.refusal->text.toUtf8() : QByteArray()));
                std::exit(1);
            }
        } catch (const db::DbError& e) {
            SayLine(QByteArray("error ") + e.what());
            std::exit(1);
        }
        SayLine("saved " + QByteArray::number(took.elapsed()));
        std::exit(0);
    }

    // On files another workstation's receipt saved during the run waits
    // for one group at most: between groups the run lets a writer that
    // waits for the file in. The run tells the save to begin from inside a
    // group and goes on only once the save shows itself waiting for the
    // file; the save is stored while the run still has groups to go. The
    // receipt's product is in the run's last group, which takes its line in.
    // The test looks at what the worker said from inside each group, while
    // the run holds the file: between groups it does nothing, so that the
    // file is free there only as long as the run itself lets it be.
    void aSaveDuringTheRunWaitsForOneGroup()
    {
        if (TestOnServer())
            QSKIP("a server's writers queue for its lock: a waiting save goes before the run's next group");
        TestInstallation inst;
        MsgRecorder boxes;
        Postings p;
        constexpr int kProducts = 40;
        constexpr int kGroupMs = 200;   // each group's work: 8 s in all
        QList<qint64> prds;
        for (int i = 0; i < kProducts; ++i) {
            prds << p.newProduct();
            p.store(125, D(4, 10 + i % 10), prds.last(), 5);
        }
        const qint64 received = prds.last();
        G.cnMst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'BOX')"));
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id, PrdExt1) "
                                     "values (?, ?, 'Received', 'RC1', 901, '112')"),
                      {received, G.intNewId});

        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_RECEIPT_PRD"), QString::number(received));
        const std::unique_ptr<QProcess> worker = StartWorker(inst, QStringLiteral("receiptWorker"), env);
        QByteArray log;
        QVERIFY2(!WaitForLine(*worker, "ready", &log).isEmpty(), (log + worker->readAllStandardError().right(600)).constData());

        int rowsWritten = 0, groups = 0, savedAfter = -1;
        bool met = false;
        QByteArray saved;
        wtrate::RecalcResult r;
        {
            // Each product has one daily row: the third row is written inside the third group.
            RowHook hook(G.cnYear, [&] {
                if (++rowsWritten == 3) {
                    SendLine(*worker, "save");
                    for (QDeadlineTimer wait(kProgramWaitMs); !met && !wait.hasExpired();)
                        if (!(met = G.cnYear->writersWaiting()))
                            QThread::msleep(1);
                }
                // The group's work: the worker's words read meanwhile.
                for (QDeadlineTimer work(kGroupMs); !work.hasExpired();) {
                    const int ms = int(std::min<qint64>(kPollMs, work.remainingTime()));
                    if (saved.isEmpty() && worker->state() == QProcess::Running)
                        worker->waitForReadyRead(ms);
                    else
                        QThread::msleep(ms);
                    while (saved.isEmpty() && worker->canReadLine()) {
                        const QByteArray l = worker->readLine().trimmed();
                        log += l + '\n';
                        if (l.startsWith("saved ") || l.startsWith("error ") || l.startsWith("refused "))
                            saved = l, savedAfter = groups;
                    }
                }
            });
            r = wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId, [&](qint64, qint64) { ++groups; }, 1);
        }
        if (saved.isEmpty())
            saved = WaitForLine(*worker, "saved ", &log);
        QVERIFY2(worker->state() == QProcess::NotRunning || worker->waitForFinished(kProgramWaitMs), log.constData());
        log += worker->readAllStandardOutput();
        QVERIFY2(worker->exitCode() == 0, (log + worker->readAllStandardError().right(600)).constData());
        QVERIFY(met);
        QVERIFY2(!r.error, qPrintable(wtrate::FailureText(r, G.cnMst)));
        QCOMPARE(groups, kProducts);
        QVERIFY2(saved.startsWith("saved "), (log + worker->readAllStandardError().right(600)).constData());
        const qint64 ms = saved.mid(6).toLongLong();
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("the save took %1 ms").arg(ms)));
        QVERIFY2(savedAfter > 0 && savedAfter < kProducts, qPrintable(QStringLiteral("seen after group %1").arg(savedAfter)));
        QCOMPARE(rates(), replayAll());
        QVERIFY2(part(rates(), received).contains(QStringLiteral("2024-04-21")), qPrintable(rates(received)));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    // On a server a group whose commit is sent and never answered: the run
    // asks the server whether it kept it, stops, and says exactly which
    // products have their new rates and which kept their earlier ones; the
    // log names the product it stopped at or after. The test decides the
    // commit's fate: the group's session is stopped inside its commit
    // (waiting for a synchronous standby that never answers, kept once the
    // session ends; or asleep in a check at the commit, undone once it
    // ends), the user leaves the wait, and only once the run has been asking
    // the server for a while is the session ended and let run. The answer
    // the run words must come from the server after that: a question that
    // never gets one leaves the run at "not known", and the test fails.
    void anUnansweredCommitIsFoundOut_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept: a standby that never answers") << true;
        QTest::newRow("not kept: a check at the commit") << false;
    }
    void anUnansweredCommitIsFoundOut()
    {
        if (!TestOnServer())
            QSKIP("a database server's commit");
        QFETCH(bool, kept);
        TestInstallation inst;
        MsgRecorder boxes;
        Postings p;
        QList<qint64> prds;
        for (int i = 1; i <= 4; ++i) {
            prds << p.newProduct();
            masterProduct(prds.last(), QStringLiteral("TP-0%1").arg(i), QStringLiteral("Test product %1").arg(QChar(u'A' + i - 1)));
            p.store(125, D(4, 10 + i), prds.last(), 2 * i);
        }
        const QString expected = replayAll();
        G.cnYear->exec(QStringLiteral("update WTRate set WTRate = 99 where NewId = ?"), {G.intNewId});
        const QString spoiled = rates();

        // Only the first group's transaction (its first product's rows) waits at its commit.
        const QString firstRows = QStringLiteral("new.PrdId = %1").arg(prds.first());
        std::optional<CommitsHeld> held;
        std::optional<CommitsSlow> slow;
        if (kept) {
            held.emplace(QStringLiteral("WTRate"), firstRows);
            QVERIFY(held->on());
        } else {
            slow.emplace(QStringLiteral("WTRate"), firstRows);
        }
        const int pid = ServerSessionOf(G.cnYear);
        QVERIFY(pid > 0);
        CommitSettled fate(pid, kept ? QStringLiteral("wait_event = 'SyncRep'") : QStringLiteral("wait_event = 'PgSleep'"));

        // The user leaves the wait for the commit's answer once the session
        // is stopped in it, and waits for the answer to the run's question.
        bool leftAtCommit = false, asked = false;
        QDeadlineTimer patience;
        db::setServerWaitHook([&](db::ServerWait state, qint64 waited) {
            switch (state) {
            case db::ServerWait::Confirming:
                return leftAtCommit = fate.stopped() || waited >= kEventWaitMs;
            case db::ServerWait::Busy:   // the run asks the server whether it kept the group
                if (!std::exchange(asked, true)) {
                    fate.settle();
                    patience.setRemainingTime(kEventWaitMs);
                }
                return patience.hasExpired();
            default:
                return false;
            }
        });
        auto unhook = qScopeGuard([] { db::setServerWaitHook({}); });
        frmRecalWTR w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.groupLines = 2;   // A and B, then C and D
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^recalculation of the daily rates stopped %1 product %2 : ")
                                                                  .arg(kept ? QStringLiteral("after") : QStringLiteral("at"))
                                                                  .arg(kept ? prds.at(1) : prds.at(0))));
        QVERIFY(!w.cmdStartClick());
        db::setServerWaitHook({});
        unhook.dismiss();
        QVERIFY(fate.stopped());
        QVERIFY(leftAtCommit);
        QVERIFY(asked);
        QVERIFY(fate.settled());
        // The standby's wait released, the rows of a kept group can be read.
        held.reset();
        slow.reset();

        QCOMPARE(boxes.count(), 1);
        if (kept)
            QCOMPARE(boxes.last().text,
                     QStringLiteral("(Updating rates) The recalculation of the weighted average rates stopped after TP-02 Test "
                                    "product B.\n\n%1 The server has since told that the last changes were saved: TP-02 Test "
                                    "product B and the products before it have their new rates.\n\nThe 2 products added to the "
                                    "product master after it keep their earlier rates: TP-03 Test product C, TP-04 Test "
                                    "product D. Please start the recalculation again.")
                         .arg(db::noAnswerMessage(db::WaitEnd::Left, false).section(QLatin1Char('.'), 0, 0) + QLatin1Char('.')));
        else
            QCOMPARE(boxes.last().text,
                     QStringLiteral("(Updating rates) The weighted average rates of TP-01 Test product A could not be "
                                    "recalculated.\n\n%1\n\nIt and the 3 products added to the product master after it keep "
                                    "their earlier rates: TP-02 Test product B, TP-03 Test product C, TP-04 Test product D. "
                                    "Please start the recalculation again.")
                         .arg(db::noAnswerMessage(db::WaitEnd::Left, false)));
        // Each product as the words say: the kept group's new, the rest as they were.
        for (int i = 0; i < prds.size(); ++i)
            QCOMPARE(rates(prds.at(i)), part(kept && i < 2 ? expected : spoiled, prds.at(i)));
    }

    void yearWithoutLines()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        G.cnYear->exec(QStringLiteral("insert into WTRate (WTRId, NewId, WTDate, PrdId, BalQty, WTRate) values (1, ?, ?, 7, 1, 2)"),
                       {G.intNewId, D(4, 2)});
        const QString before = rates();
        QVERIFY(!before.isEmpty());
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId);
        QCOMPARE(r.lines, 0);
        QCOMPARE(rates(), before);
        frmRecalWTR w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(!w.cmdStartClick());
        QVERIFY(boxes.isEmpty());
    }
};

QV_TEST_MAIN(tst_WTRateUtil)
#include "tst_WTRateUtil.moc"
