// The weighted-average settings (which kinds feed the moving average) and the
// recalculation of the daily rates: the same rows as a replay of every line
// in date order, a failure leaving no half product and worded for the
// operator, a product saved by another workstation during the run keeping
// its rows.
#include "../engine/PostingFixture.h"
#include "core/LibFun01.h"
#include "engine/WTRate.h"
#include "support/TestSupport.h"
#include "utilities/WTRateUtil.h"
#include "utilities/WTRateWindows.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QTest>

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
        auto order = [&](qint64 id, int kind, const QDate& date, const QList<std::pair<qint64, double>>& lines, int newId = 0) {
            G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate, ETRate, PackChrgRate, "
                                          "LessOthRate, STaxRate) values (?,?,?,?,?,2,3,1,12.5)"),
                           {id, newId ? newId : G.intNewId, G.intOldId, kind, date});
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
            // A commit sent and not answered: whether the failing product's
            // rows are new is not known.
            {db::DbError(db::ErrorKind::ConnectionLost, db::DbError::kNoAnswerAtCommit,
                         db::noAnswerMessage(db::WaitEnd::LostAtCommit, true)),
             {ids.at(6), ids.at(7)},
             3,
             QStringLiteral("The weighted average rates of K7 Kept 7 could not be recalculated.\n\n%1\n\nThe product "
                            "added to the product master after it keeps its earlier rates: K8 Kept 8.")
                     .arg(db::noAnswerMessage(db::WaitEnd::LostAtCommit, true)) +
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

QTEST_MAIN(tst_WTRateUtil)
#include "tst_WTRateUtil.moc"
