// The default demo's store stock: no product stands below zero on any day of
// the year; every product's stock ledger ends at its stock position and every
// party ledger row of a counted kind has its direction; a four-line sale
// typed into the demo asks no stock question, and a returnable dispatch of
// a machined part is not refused.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchGrid.h"
#include "documents/DispatchSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/Stock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "records/NoteStore.h"
#include "records/NoteKinds.h"
#include "reports/StkLdgRun.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

QList<qint64> ids(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {})
{
    QList<qint64> out;
    for (auto rs = cn->query(sql, params); rs.next();)
        out << rs.value(0).toLongLong();
    return out;
}

// Each product's store balance at the close of every day it moved, through
// the stock engine: the lowest of them and its day.
struct Lowest {
    double qty = 0;
    QDate day;
};
QHash<qint64, Lowest> lowestBalances()
{
    QHash<qint64, Lowest> out;
    for (auto rs = G.cnYear->query(QStringLiteral("select distinct SF2.PrdId, SF1.DocDate from SF1 join SF2 on SF2.SF1Id = SF1.SF1Id "
                                                  "where SF1.NewId = ? and SF1.OldId = ? order by 1, 2"),
                                   {G.intNewId, G.intOldId});
         rs.next();) {
        const qint64 prd = rs.value(0).toLongLong();
        const QDate day = db::fromIsoDate(rs.value(1));
        const double bal = GetOpClStk(day, day, prd, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
        auto it = out.find(prd);
        if (it == out.end() || bal < it->qty)
            out.insert(prd, {bal, day});
    }
    return out;
}

// A new note of the kind in its window, dated `date`, for the first
// customer, with the lines (product, quantity) and the demo's extra fields
// filled; the company's stock control and production mode as read.
std::unique_ptr<frmNote> noteWith(const QString& cls, int kind, const QDate& date, const QList<std::pair<qint64, double>>& lines,
                                  const QString& control)
{
    std::unique_ptr<frmNote> w(CreateNoteWindow(cls, kind));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(QStringLiteral("T/"));
    w->txtDocNo->setText(QStringLiteral("1"));
    w->DTPDate->setValue(date);
    ui::setTag(w->TxtParty, QString::number(ids(G.cnMst, QStringLiteral("select min(ActId) from ActMst where ActGrpId = 4")).value(0)));
    FillNoteLines(*w, lines);
    for (int f = 1; f < w->fgExtra->rows(); ++f)   // the demo's extra fields want values
        w->fgExtra->setTextMatrix(f, 2, QStringLiteral("1"));
    UseNoteSettings(*w, control);
    return w;
}

}  // namespace

class tst_DemoStock : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase()
    {
        RegisterNoteWindows();
        inst = std::make_unique<TestInstallation>(admin::DemoOptions().scale);
    }
    void cleanupTestCase() { inst.reset(); }

    // Every product of the demo, every day: the store balance is never
    // below zero, and what the sales' automatic issues draw on never below
    // its reorder level.
    void noProductBelowZeroOnAnyDay()
    {
        const QHash<qint64, Lowest> lowest = lowestBalances();
        QVERIFY(lowest.size() >= inst->demo().products * 9 / 10);
        QStringList below;
        for (auto it = lowest.cbegin(); it != lowest.cend(); ++it)
            if (it->qty < -1e-6)
                below << QStringLiteral("%1: %2 on %3").arg(it.key()).arg(it->qty).arg(it->day.toString(Qt::ISODate));
        QVERIFY2(below.isEmpty(), qPrintable(below.join(QLatin1Char('\n'))));
        const QList<qint64> drawn = ids(G.cnYear, QStringLiteral("select distinct d.PrdId from SPDet d join System s on "
                                                                 "s.DstId = d.SPId where s.DstDocId = 179"));
        QVERIFY(drawn.size() > 10);
        for (qint64 prd : drawn) {
            const double level = Val(GetFldVal(G.cnMst, QStringLiteral("select PrdReord from PrdMst where PrdId = ?"), {prd}));
            QVERIFY2(lowest.value(prd).qty >= level - 1e-6, qPrintable(QStringLiteral("%1: %2 below its level %3")
                                                                            .arg(prd).arg(lowest.value(prd).qty).arg(level)));
        }
    }

    // The ledger of every product over the year ends at its stock position;
    // a product without a row has none. Every party's ledger writes a
    // receipt or an issue on each of its rows.
    void ledgersEndAtTheStockPosition()
    {
        StkLdgOptions o;
        o.form = LedgerForm::Tree;
        o.from = G.dtFrDt;
        o.to = G.dtToDt;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        o.products = ids(G.cnMst, QStringLiteral("select PrdId from PrdMst where NewId = ? order by PrdId"), {G.intNewId});
        const StkLdgConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};
        QVERIFY(FillStkLdgr(o, 701, cn) > 0);
        QHash<qint64, double> closing;
        for (auto rs = G.cnWork->query(QStringLiteral("select PrdId, ClStk from StkLdgr where SLId = 701 order by TempId")); rs.next();) {
            QVERIFY2(!rs.value(1).isNull(), qPrintable(rs.value(0).toString()));
            closing.insert(rs.value(0).toLongLong(), rs.value(1).toDouble());
        }
        QStringList differ;
        for (qint64 prd : o.products) {
            const double position = GetOpClStk(o.to, o.to, prd, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
            if (qAbs(closing.value(prd) - position) > 1e-6)
                differ << QStringLiteral("%1: ledger %2, position %3").arg(prd).arg(closing.value(prd)).arg(position);
        }
        QVERIFY2(differ.isEmpty(), qPrintable(differ.join(QLatin1Char('\n'))));

        // Among them the job worker's invoice and rejection (kinds 161, 165).
        const QList<qint64> parties = ids(G.cnYear, QStringLiteral("select distinct PartyId from SF1 where PartyId > 0 and "
                                                                   "DocId in (161, 165)"));
        QVERIFY(!parties.isEmpty());
        o.form = LedgerForm::Party;
        o.products.clear();
        int rows = 0;
        for (qint64 party : ids(G.cnYear, QStringLiteral("select distinct PartyId from SF1 where PartyId > 0 order by 1"))) {
            o.partyId = party;
            FillStkLdgr(o, 702, cn);
            for (auto rs = G.cnWork->query(QStringLiteral("select PrdId, DocType, ClStk from StkLdgr where SLId = 702")); rs.next();) {
                QVERIFY2(!rs.value(2).isNull(), qPrintable(QStringLiteral("party %1, product %2, %3")
                                                               .arg(party).arg(rs.value(0).toLongLong()).arg(rs.value(1).toString())));
                ++rows;
            }
            G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId = 702"));
        }
        QVERIFY(rows > 100);
        G.cnWork->exec(QStringLiteral("delete from StkLdgr where SLId = 701"));
    }

    // A sale of four finished products typed into the demo, under the
    // control that asks, on days across the year: it saves with its
    // automatic documents and asks nothing.
    void fourLineSaleAsksNoQuestion_data()
    {
        QTest::addColumn<int>("day");
        QTest::newRow("first day") << 0;
        QTest::newRow("mid-year") << 180;
        QTest::newRow("last day") << 364;
    }
    void fourLineSaleAsksNoQuestion()
    {
        QFETCH(int, day);
        const QList<qint64> finished = ids(G.cnMst, QStringLiteral("select PrdId from PrdMst p where NewId = ? and Prdtype = 3 and "
                                                                   "exists (select 1 from BOM1 b where b.OPPrdId = p.PrdId) "
                                                                   "order by PrdId limit 4"),
                                           {G.intNewId});
        QCOMPARE(finished.size(), 4);
        MsgRecorder boxes;
        QList<std::pair<qint64, double>> lines;
        for (qint64 prd : finished)
            lines.append({prd, 5});
        auto w = noteWith(QStringLiteral("frmDCSale"), 128, G.dtFrDt.addDays(day), lines, QStringLiteral("2"));
        QCOMPARE(w->strSysSet1, QStringLiteral("3"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        const qint64 sale = ids(G.cnYear, QStringLiteral("select SPId from SP where DocId = 128 and DocPref = 'T/'")).value(0);
        QVERIFY(!ids(G.cnYear, QStringLiteral("select DstId from System where ScrId = ? and DstDocId = 179"), {sale}).isEmpty());
        // Erased again, so that each day starts from the demo as made.
        QVERIFY(EraseNote(128, sale, NoteVersion(sale)).ok);
        QVERIFY(ids(G.cnYear, QStringLiteral("select SPId from SP where DocPref = 'T/'")).isEmpty());
        QVERIFY(ids(G.cnYear, QStringLiteral("select DstId from System where ScrId = ?"), {sale}).isEmpty());
    }

    // A returnable dispatch of a machined shaft on the year's last day: its
    // grid holds the typed quantity against the stock and takes it, and the
    // note is saved.
    void returnableDispatchOfTheShaft()
    {
        const qint64 shaft = ids(G.cnMst, QStringLiteral("select PrdId from PrdMst where NewId = ? and PrdName like 'Shaft Machined 25mm%' "
                                                         "order by PrdId limit 1"),
                                 {G.intNewId})
                                 .value(0);
        QVERIFY(shaft > 0);
        MsgRecorder boxes;
        auto w = noteWith(QStringLiteral("frmGDNReturn"), 158, G.dtToDt, {{shaft, 20}}, QStringLiteral("1"));
        QVERIFY2(w->dispatchGrid->SetQtyCell(1, QStringLiteral("20")), qPrintable(boxes.dump()));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }
};

QV_TEST_MAIN(tst_DemoStock)
#include "tst_DemoStock.moc"
