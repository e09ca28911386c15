// The note store, driven by drafts: values refused whatever filled the grid,
// the fixed header values, keys never given twice, the version of an edit,
// stock and pending balances checked again under the write lock (also by
// three workstations at once), the delete guard over every year file, and
// the daily weighted-average rows written in the save's own transaction.
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/Stock.h"
#include "platform/ui/MsgBox.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"
#include "records/NoteKinds.h"
#include "records/NoteStore.h"
#include "support/DispatchWorker.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace notes;
using W = StoreRefusal::What;

namespace {

constexpr qint64 kParty = 31;

struct Fixture {
    TestInstallation inst;
    Fixture()
    {
        auto& mst = G.cnMst;
        mst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'BOX')"));
        // Two decimals (third character of PrdExt1).
        mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id, PrdExt1) values "
                                 "(9001, ?, 'Store A', 'SA1', 901, '112'), (9002, ?, 'Store B', 'SA2', 901, '112')"),
                  {G.intNewId, G.intNewId});
        // Returnable dispatches are offered to the returnable receipt; a taken one may not be deleted.
        mst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, BaseEdit) "
                                 "values (9158, ?, 'Returnable back', '1', 158, '1', 126, '1')"),
                  {G.intNewId});
    }
    static double num(const QString& sql, const QVariantList& params = {}) { return Val(GetFldVal(G.cnYear, sql, params)); }
};

QDate day(int n) { return G.dtFrDt.addDays(n); }

NoteDraft draft(int kind, const QList<std::pair<qint64, double>>& lines, const QString& no = QStringLiteral("1"))
{
    NoteDraft d;
    d.kind = kind;
    d.prefix = QStringLiteral("T/");
    d.number = no;
    d.date = day(10);
    d.partyId = kParty;
    const bool receipt = NoteKindOf(kind)->receipt;
    int sr = 0;
    for (const auto& [prd, qty] : lines) {
        NoteLine l;
        l.name = QStringLiteral("Store ") + QString::number(prd);
        l.det = {{"SrNo", ++sr}, {"PrdId", prd}, {"Qty", qty}, {"UnitId", qint64(901)}, {"Rate", 10.0}};
        if (receipt) {
            l.det.insert(QStringLiteral("Qty1"), qty);
            l.det.insert(QStringLiteral("Qty2"), 0.0);
            l.det.insert(QStringLiteral("Qty3"), qty);
        }
        d.lines << l;
        d.offered << docs::links::LinkLine{prd, qty, 10.0};
    }
    return d;
}

double stock(qint64 prd, int onDay = 10)
{
    return GetOpClStk(day(onDay), day(onDay), prd, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId);
}

// A returnable receipt taking `qty` from the returnable dispatch's offer.
NoteDraft takingDraft(qint64 offer, double qty, const QString& no)
{
    NoteDraft d = draft(126, {{9001, qty}}, no);
    d.linked = true;
    d.agQDefId = 9158;
    d.taken = {docs::links::LinkLine{9001, qty, 0, QString(), offer}};
    return d;
}

// An edit of the chargeable dispatch `spId`, made over `version`.
NoteDraft editDraft(qint64 spId, qint64 version, double qty)
{
    NoteDraft d = draft(157, {{9001, qty}});
    d.spId = spId;
    d.version = version;
    return d;
}

QString whatName(W what)
{
    static const char* const names[] = {"Value", "Number", "Deleted", "Stale", "Master",  "Stock",
                                        "AskStock", "Balance", "Guard", "Failed", "Settings"};
    return QString::fromLatin1(names[int(what)]);
}

// A workstation of the concurrency test: it opens the installation, waits
// for the go file, does one store action (QV_STORE_JOB: "take OFFER QTY NO",
// "edit SPID VERSION QTY" or "erase KIND SPID VERSION") and prints "ok" or
// "refused <what>". A busy lock is waited out, as the window does.
int runStoreJob()
{
    OpenWorkerInstallation();
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        std::printf("message: %s\n", qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    const QStringList job = qEnvironmentVariable("QV_STORE_JOB").split(QLatin1Char(' '));
    const QString go = qEnvironmentVariable("QV_STORE_GO");
    std::printf("ready\n");
    std::fflush(stdout);
    for (QDeadlineTimer wait(kProgramWaitMs); !QFile::exists(go) && !wait.hasExpired();)
        QThread::msleep(2);
    if (!QFile::exists(go)) return std::printf("error: no go within %d s\n", kProgramWaitMs / 1000), 1;
    StoreResult r;
    for (QDeadlineTimer retry(kProgramWaitMs);;) {
        try {
            if (job.value(0) == QLatin1String("take"))
                r = SaveNote(takingDraft(job.value(1).toLongLong(), job.value(2).toDouble(), job.value(3)));
            else if (job.value(0) == QLatin1String("edit"))
                r = SaveNote(editDraft(job.value(1).toLongLong(), job.value(2).toLongLong(), job.value(3).toDouble()));
            else
                r = EraseNote(job.value(1).toInt(), job.value(2).toLongLong(), job.value(3).toLongLong());
            break;
        } catch (const db::DbError& e) {
            if (!(e.isBusy() || e.isConnectionLost()) || retry.hasExpired()) {
                std::printf("error: %s\n", e.what());
                return 1;
            }
            QThread::msleep(10);
        }
    }
    std::printf("%s\n", r.ok ? "ok" : qPrintable(QStringLiteral("refused ") + whatName(r.refusal->what)));
    std::fflush(stdout);
    return 0;
}

StoreResult saved(const NoteDraft& d)
{
    StoreResult r = SaveNote(d);
    if (!r.ok)
        qWarning().noquote() << "refused:" << (r.refusal ? r.refusal->text : QString());
    return r;
}

}  // namespace

class TestNoteStore : public QObject {
    Q_OBJECT
private slots:
    // Not a test: the worker's entry (see support/DispatchWorker.h).
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
        std::exit(RunDispatchWorker());
    }

    // Not a test: the entry of the concurrency test's workstations.
    void storeWorker()
    {
        if (qEnvironmentVariableIsEmpty("QV_STORE_JOB"))
            QSKIP("the store worker runs only when started with QV_STORE_JOB");
        std::exit(runStoreJob());
    }

    // Whatever filled the grid, the store refuses what no column of a note
    // may hold, and writes nothing.
    void valuesAreCheckedAtTheStore()
    {
        Fixture f;
        MsgRecorder boxes;
        const double inf = std::numeric_limits<double>::infinity();
        struct Case {
            const char* name;
            std::function<void(NoteDraft&)> change;
            W what;
        };
        auto qty = [](double q) { return [q](NoteDraft& d) { d.lines[0].det[QStringLiteral("Qty")] = q; }; };
        const QList<Case> cases{
            {"number pasted negative", [](NoteDraft& d) { d.number = QStringLiteral("-7"); }, W::Number},
            {"number with a fraction", [](NoteDraft& d) { d.number = QStringLiteral("3.75"); }, W::Number},
            {"number of 20 digits", [](NoteDraft& d) { d.number = QStringLiteral("12345678901234567890"); }, W::Number},
            {"number 0", [](NoteDraft& d) { d.number = QStringLiteral("0"); }, W::Number},
            {"number empty", [](NoteDraft& d) { d.number.clear(); }, W::Number},
            {"quantity of 309 digits", qty(1e308), W::Value},
            {"quantity infinite", qty(inf), W::Value},
            {"quantity not a number", qty(std::nan("")), W::Value},
            {"negative quantity", qty(-5), W::Value},
            {"negative rate", [](NoteDraft& d) { d.lines[0].det[QStringLiteral("Rate")] = -2.0; }, W::Value},
            {"offered quantity too large", [](NoteDraft& d) { d.offered[0].qty = 1e13; }, W::Value},
            {"product deleted", [](NoteDraft& d) { d.lines[0].det[QStringLiteral("PrdId")] = qint64(99999); }, W::Master},
            {"unit that does not exist", [](NoteDraft& d) { d.lines[0].det[QStringLiteral("UnitId")] = qint64(99999); },
             W::Master},
            {"party that does not exist", [](NoteDraft& d) { d.partyId = 999999; }, W::Master},
        };
        for (const Case& c : cases) {
            NoteDraft d = draft(157, {{9001, 2}});
            c.change(d);
            const StoreResult r = SaveNote(d);
            QVERIFY2(!r.ok && r.refusal && r.refusal->what == c.what, c.name);
            QVERIFY2(!r.refusal->text.isEmpty(), c.name);
        }
        // The units of all lines are read at once; the refusal still names the line.
        {
            NoteDraft d = draft(157, {{9001, 1}, {9001, 1}});
            d.lines[1].det[QStringLiteral("Unit2Id")] = qint64(99999);
            const StoreResult r = SaveNote(d);
            QVERIFY(!r.ok && r.refusal && r.refusal->what == W::Master);
            QCOMPARE(r.refusal->line, 1);
            QCOMPARE(r.refusal->text, QStringLiteral("The unit of row 2 does not exist."));
        }
        // A text the tables can not keep, or a figure that is no number, is
        // refused as the operator's to mend, naming the box or the grid
        // column and row; never as a failure that saving again could cure.
        struct Named {
            const char* name;
            std::function<void(NoteDraft&)> change;
            QString text;
            int line;
            QString column;
        };
        const QList<Named> named{
            {"remark with a bell",
             [](NoteDraft& d) {
                 d.header[QStringLiteral("DocRmk")] = QStringLiteral("ring\aring");
                 d.labels[QStringLiteral("DocRmk")] = QStringLiteral("Narration");
             },
             QStringLiteral("The Narration holds a control character (code 7), which can not be saved. Please remove it."), -1,
             QStringLiteral("DocRmk")},
            {"vehicle number with a NUL, no label given",
             [](NoteDraft& d) { d.header[QStringLiteral("VehNo")] = QStringLiteral("MH 12") + QChar(0); },
             QStringLiteral("The VehNo holds a control character (code 0), which can not be saved. Please remove it."), -1,
             QStringLiteral("VehNo")},
            {"line remark with an escape",
             [](NoteDraft& d) {
                 d.lines[1].det[QStringLiteral("PrdExt3")] = QStringLiteral("a\x1b[2Jb");
                 d.labels[QStringLiteral("PrdExt3")] = QStringLiteral("Remark column");
             },
             QStringLiteral("In row 2: The Remark column holds a control character (code 27), which can not be saved. "
                            "Please remove it."),
             1, QStringLiteral("PrdExt3")},
            {"prefix with a tab is kept, a form feed is not",
             [](NoteDraft& d) { d.prefix = QStringLiteral("T\f/"); },
             QStringLiteral("The DocPref holds a control character (code 12), which can not be saved. Please remove it."), -1,
             QStringLiteral("DocPref")},
            {"rate not a number", [](NoteDraft& d) { d.lines[0].det[QStringLiteral("Rate")] = std::nan(""); },
             QStringLiteral("In row 1: The rate is not a number. Please enter a number."), 0, QStringLiteral("Rate")},
            {"rate as the text nan", [](NoteDraft& d) { d.lines[0].det[QStringLiteral("Rate")] = QStringLiteral("nan"); },
             QStringLiteral("In row 1: The rate is not a number. Please enter a number."), 0, QStringLiteral("Rate")},
            {"quantity as text", [](NoteDraft& d) { d.lines[0].det[QStringLiteral("Qty")] = QStringLiteral("12abc"); },
             QStringLiteral("In row 1: The quantity is not a number. Please enter a number."), 0, QStringLiteral("Qty")},
            // A figure is named by the box the window shows it in, when the
            // window names it: the pack count by its grid heading.
            {"pack count too large",
             [](NoteDraft& d) {
                 d.lines[1].det[QStringLiteral("ArtNo")] = 1e13;
                 d.labels[QStringLiteral("ArtNo")] = QStringLiteral("Pack Nos");
             },
             QStringLiteral("In row 2: The Pack Nos is too large. Please enter a smaller number."), 1, QStringLiteral("ArtNo")},
            {"received quantity named",
             [](NoteDraft& d) {
                 d.lines[0].det[QStringLiteral("Qty1")] = -3.0;
                 d.labels[QStringLiteral("Qty1")] = QStringLiteral("Qty Received");
             },
             QStringLiteral("In row 1: The Qty Received can not be negative. Please enter 0 or more."), 0, QStringLiteral("Qty1")},
        };
        for (const Named& c : named) {
            NoteDraft d = draft(157, {{9001, 2}, {9002, 1}});
            c.change(d);
            const StoreResult r = SaveNote(d);
            QVERIFY2(!r.ok && r.refusal && r.refusal->what == W::Value, c.name);
            QCOMPARE(r.refusal->text, c.text);
            QCOMPARE(r.refusal->line, c.line);
            QCOMPARE(r.refusal->column, c.column);
        }
        {
            // Tab, line feed and carriage return are ordinary text.
            NoteDraft d = draft(157, {{9001, 2}}, QStringLiteral("5"));
            d.header[QStringLiteral("DocRmk")] = QStringLiteral("two\tcolumns\r\nand a line");
            QVERIFY(saved(d).ok);
            G.cnYear->exec(QStringLiteral("delete from SP where DocPref = 'T/'"));
        }
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocPref = 'T/'")), 0.0);
        QVERIFY(boxes.isEmpty());

        // A quantity is kept as the draft gives it, whatever its product keeps
        // now (the windows round what is typed): in the line and its posting.
        const StoreResult r = saved(draft(157, {{9001, 1.23456789}}));
        QVERIFY(r.ok);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ?"), {r.spId}), 1.23456789);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SF2 where SF1Id = ?"), {r.sf1Id}), 1.23456789);
    }

    // The header values that no box gives.
    void fixedHeaderValues()
    {
        Fixture f;
        const StoreResult r = saved(draft(157, {{9001, 2}}));
        QVERIFY(r.ok);
        const auto sp = ReadFirstRow(G.cnYear, QStringLiteral("select Grp2Id, Act2Id, UpStk, RemvTime from SP where SPId = ?"),
                                 {r.spId});
        QCOMPARE(Val(sp.value(QStringLiteral("grp2id"))), 6.0);
        QCOMPARE(Val(sp.value(QStringLiteral("act2id"))), 2.0);
        QCOMPARE(sp.value(QStringLiteral("upstk")).toString(), QStringLiteral("1"));
        QCOMPARE(sp.value(QStringLiteral("remvtime")).toString(), QStringLiteral("00:00"));
    }

    // A key freed by a delete is never given again: a later note can not take
    // the place of the deleted one in the rows that still name it.
    void keysAreNeverReused()
    {
        Fixture f;
        QVERIFY(saved(draft(157, {{9001, 2}}, QStringLiteral("1"))).ok);
        const StoreResult second = saved(draft(157, {{9001, 2}, {9002, 1}}, QStringLiteral("2")));
        QVERIFY(second.ok);
        const double line = Fixture::num(QStringLiteral("select max(SPDetId) from SPDet"));
        const double post = Fixture::num(QStringLiteral("select max(SF2Id) from SF2"));
        const double offer = Fixture::num(QStringLiteral("select max(LnkNew1Id) from LnkNew1"));
        QVERIFY(EraseNote(157, second.spId, NoteVersion(second.spId)).ok);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where SPId = ?"), {second.spId}), 0.0);
        const StoreResult third = saved(draft(157, {{9001, 1}}, QStringLiteral("3")));
        QVERIFY(third.ok);
        QVERIFY(third.spId > second.spId);
        QVERIFY(third.sf1Id > second.sf1Id);
        QVERIFY(third.mdlDefMId > second.mdlDefMId);
        QVERIFY(Fixture::num(QStringLiteral("select min(SPDetId) from SPDet where SPId = ?"), {third.spId}) > line);
        QVERIFY(Fixture::num(QStringLiteral("select min(SF2Id) from SF2 where SF1Id = ?"), {third.sf1Id}) > post);
        QVERIFY(Fixture::num(QStringLiteral("select min(LnkNew1Id) from LnkNew1 where TrnId = ?"), {third.spId}) > offer);
    }

    // Two workstations editing one note: the later save, made over the
    // version the earlier one replaced, is refused and changes nothing.
    void editOverANewerVersionIsRefused()
    {
        Fixture f;
        const StoreResult first = saved(draft(157, {{9001, 2}}));
        QVERIFY(first.ok);
        QCOMPARE(NoteVersion(first.spId), 1);
        NoteDraft a = draft(157, {{9001, 3}});
        a.spId = first.spId;
        a.version = NoteVersion(first.spId);
        NoteDraft b = a;
        b.lines[0].det[QStringLiteral("Qty")] = 4.0;
        QVERIFY(saved(a).ok);
        const StoreResult late = SaveNote(b);
        QVERIFY(!late.ok);
        QCOMPARE(late.refusal->what, W::Stale);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ?"), {first.spId}), 3.0);
        QCOMPARE(NoteVersion(first.spId), 2);
        // A note deleted meanwhile.
        QVERIFY(EraseNote(157, first.spId, NoteVersion(first.spId)).ok);
        b.version = 2;
        QCOMPARE(SaveNote(b).refusal->what, W::Deleted);
    }

    // The company's production mode and stock control are read inside the
    // save's transaction: a sale checked under other settings than the
    // company's is refused and writes nothing, whatever the window held.
    void settingsAreReadInsideTheSave()
    {
        Fixture f;
        MsgRecorder boxes;
        struct Case {
            const char* name;
            QString sysSet, control;          // the company's
            QString draftMode, draftControl;  // as the window checked
            bool plan;                        // the window planned automatic documents
            bool ok;
        };
        const QList<Case> cases{
            {"as the company", "1", "1", "0", "1", false, true},
            {"control changed to refuse", "1", "1", "0", "0", false, false},
            {"control changed to ask", "1", "2", "0", "1", false, false},
            {"no setting stored counts as none", "", "0", "", "0", false, true},
            {"window read nothing, company makes documents", "32", "1", "", "1", false, false},
            {"mode 3 checks no stock", "32", "1", "3", "", true, true},
            {"mode 3 without a plan", "32", "1", "3", "", false, false},
        };
        QVERIFY(saved(draft(127, {{9001, 100}})).ok);  // stock enough for every sale
        int no = 0;
        for (const Case& c : cases) {
            SetProductionSetting(c.sysSet);
            SetStockControl(c.control);
            NoteDraft d = draft(128, {{9001, 1}}, QString::number(++no));
            d.productionMode = c.draftMode;
            d.stockControl = c.draftControl;
            if (c.plan) {
                AutoPlan plan;
                plan.sale.date = d.date;
                d.autoPlan = plan;
            }
            const double before = Fixture::num(QStringLiteral("select count(*) from SP"));
            const StoreResult r = SaveNote(d);
            QVERIFY2(r.ok == c.ok, c.name);
            if (!c.ok) {
                QCOMPARE(r.refusal->what, W::Settings);
                QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), before);
            }
        }
        // A kind that reads neither setting is not held to them.
        SetProductionSetting(QStringLiteral("32"));
        SetStockControl(QStringLiteral("1"));
        QVERIFY(saved(draft(157, {{9001, 1}}, QStringLiteral("1"))).ok);
        // The process return reads the stock control alone: checked under
        // "allow" while the company refuses, it is sent back; checked under
        // "refuse", its issue beyond the stock is refused. Nothing is written.
        const double before = Fixture::num(QStringLiteral("select count(*) from SP"));
        NoteDraft ret = draft(173, {{9001, 500}}, QStringLiteral("1"));
        ret.stockControl = QStringLiteral("0");
        StoreResult r = SaveNote(ret);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusal->what, W::Settings);
        ret.stockControl = QStringLiteral("1");
        r = SaveNote(ret);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusal->what, W::Stock);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), before);
        SetStockControl(QStringLiteral("0"));
        ret.stockControl = QStringLiteral("0");
        QVERIFY(saved(ret).ok);
        QVERIFY(boxes.isEmpty());
    }

    // A delete carries the version shown: a note changed since is not
    // deleted, one deleted since is told as such.
    void eraseCarriesTheVersionShown()
    {
        Fixture f;
        const StoreResult first = saved(draft(157, {{9001, 2}}));
        QVERIFY(first.ok);
        const qint64 shown = NoteVersion(first.spId);
        QVERIFY(saved(editDraft(first.spId, shown, 33)).ok);
        StoreResult r = EraseNote(157, first.spId, shown);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusal->what, W::Stale);
        QCOMPARE(r.refusal->text, QStringLiteral("This note was changed on another computer; it is shown again."));
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ?"), {first.spId}), 33.0);
        QVERIFY(EraseNote(157, first.spId, shown + 1).ok);
        r = EraseNote(157, first.spId, shown + 1);
        QCOMPARE(r.refusal->what, W::Deleted);
        QCOMPARE(r.refusal->text, QStringLiteral("This note was deleted on another computer."));
    }

    // Under the refusing control the balance is read again inside the save's
    // transaction; under the asking control a balance that fell since the
    // question asks again.
    void stockIsCheckedUnderTheLock()
    {
        Fixture f;
        QVERIFY(saved(draft(127, {{9001, 5}})).ok);
        SetProductionSetting(QStringLiteral("02"));
        SetStockControl(QStringLiteral("1"));
        NoteDraft sale = draft(128, {{9001, 5}}, QStringLiteral("1"));
        sale.productionMode = QStringLiteral("0");
        sale.stockControl = QStringLiteral("1");
        QVERIFY(saved(sale).ok);
        QCOMPARE(stock(9001), 0.0);
        sale.number = QStringLiteral("2");
        sale.lines[0].det[QStringLiteral("Qty")] = 1.0;
        StoreResult r = SaveNote(sale);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusal->what, W::Stock);
        QVERIFY(r.refusal->text.startsWith(QStringLiteral("Sorry, In 1 row for product ")));
        QCOMPARE(stock(9001), 0.0);

        // Asked at a balance of 0 and accepted: saved; the balance has since
        // fallen to -1: asked again.
        SetStockControl(QStringLiteral("2"));
        sale.stockControl = QStringLiteral("2");
        sale.acceptedStock = {{9001, 0.0}};
        QVERIFY(saved(sale).ok);
        sale.number = QStringLiteral("3");
        r = SaveNote(sale);
        QCOMPARE(r.refusal->what, W::AskStock);
        QCOMPARE(stock(9001), -1.0);
    }

    // Stock and pending balances are compared as the store holds them,
    // never rounded to two decimals: with 2.555 in stock (of a product
    // keeping two) 2.559 is refused and 2.555 leaves nothing; an offer of
    // 2.555 is taken whole and nothing stays pending.
    void balancesAreComparedAsStored()
    {
        Fixture f;
        QVERIFY(saved(draft(127, {{9001, 2.555}})).ok);
        QCOMPARE(stock(9001), 2.555);
        SetProductionSetting(QStringLiteral("02"));
        SetStockControl(QStringLiteral("1"));
        NoteDraft sale = draft(128, {{9001, 2.559}}, QStringLiteral("1"));
        sale.productionMode = QStringLiteral("0");
        sale.stockControl = QStringLiteral("1");
        const StoreResult over = SaveNote(sale);
        QVERIFY(!over.ok);
        QCOMPARE(over.refusal->what, W::Stock);
        QCOMPARE(over.refusal->text, QStringLiteral("Sorry, In 1 row for product Store 9001  quantity in stock is 2.555 and "
                                                    "quantity entered is 2.559, hence can not be issued!"));
        sale.lines[0].det[QStringLiteral("Qty")] = 2.555;
        QVERIFY(saved(sale).ok);
        QCOMPARE(stock(9001), 0.0);

        const StoreResult out = saved(draft(158, {{9002, 2.555}}, QStringLiteral("2")));
        QVERIFY(out.ok);
        const qint64 offer = qint64(Fixture::num(QStringLiteral("select LnkNew1Id from LnkNew1 where TrnId = ?"), {out.spId}));
        NoteDraft back = draft(126, {{9002, 2.555}}, QStringLiteral("3"));
        back.linked = true;
        back.agQDefId = 9158;
        back.taken = {docs::links::LinkLine{9002, 2.555, 0, QString(), offer}};
        QVERIFY(saved(back).ok);
        QCOMPARE(docs::links::PendingQty({G.cnYear}, offer, 9002), 0.0);
    }

    // A note made from pending lines takes no more than is still pending
    // when it is written; a note whose offer another one has taken can not
    // be deleted, and a year file that can not be read refuses the delete.
    void pendingBalanceAndDeleteGuard()
    {
        Fixture f;
        const StoreResult out = saved(draft(158, {{9001, 5}}));
        QVERIFY(out.ok);
        const qint64 offer = qint64(Fixture::num(QStringLiteral("select LnkNew1Id from LnkNew1 where TrnId = ?"), {out.spId}));
        QVERIFY(offer > 0);
        auto back = [&](const QString& no) { return takingDraft(offer, 5, no); };
        QVERIFY(saved(back(QStringLiteral("1"))).ok);
        const StoreResult again = SaveNote(back(QStringLiteral("2")));
        QVERIFY(!again.ok);
        QCOMPARE(again.refusal->what, W::Balance);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 126")), 1.0);

        const StoreResult erase = EraseNote(158, out.spId, NoteVersion(out.spId));
        QVERIFY(!erase.ok);
        QCOMPARE(erase.refusal->what, W::Guard);
        // A year of the company whose file is missing: the guard can not
        // answer, and the delete does not go through.
        G.cnSys->exec(QStringLiteral("insert into OldMst (NewId, OldId, DbName) values (?, 99, 'MISSING.sdb')"),
                      {G.intNewId});
        QVERIFY_THROWS_EXCEPTION(db::DbError, EraseNote(158, out.spId, NoteVersion(out.spId)));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where SPId = ?"), {out.spId}), 1.0);
    }

    // Every year file numbers its notes from 1, so a note of one year has
    // namesakes in the others; the delete guard refuses a note only for what
    // was taken from that very note. Year 1 holds A (key 1, nothing took from
    // it) and C (key 2, taken in year 2 through its offer carried there);
    // year 2 holds B (key 1, taken by a year-2 return) and D (key 2, nothing
    // took from it).
    void deleteGuardTellsNamesakeYearsApart_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("chargeable dispatch") << 157;
        QTest::newRow("sales return receipt") << 168;
    }
    void deleteGuardTellsNamesakeYearsApart()
    {
        QFETCH(int, kind);
        Fixture f;
        const qint64 def = 9000 + kind;
        G.cnMst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, BaseEdit) "
                                     "values (?, ?, 'Taken back', '1', ?, '1', 126, '1')"),
                      {def, G.intNewId, kind});
        const qint16 newId = G.intNewId, year1 = G.intOldId;
        auto take = [&](qint64 offer, const QString& no) {
            NoteDraft d = draft(126, {{9001, 1}}, no);
            d.linked = true;
            d.agQDefId = def;
            d.taken = {docs::links::LinkLine{9001, 1, 0, QString(), offer}};
            return saved(d).ok;
        };
        auto offerOf = [](qint64 spId) {
            return qint64(Fixture::num(QStringLiteral("select LnkNew1Id from LnkNew1 where DocType = '1' and TrnId = ?"), {spId}));
        };
        auto erase = [kind](qint64 spId) { return EraseNote(kind, spId, NoteVersion(spId)); };

        const StoreResult a = saved(draft(kind, {{9001, 5}}, QStringLiteral("1")));
        const StoreResult c = saved(draft(kind, {{9001, 5}}, QStringLiteral("2")));
        QVERIFY(a.ok && c.ok);
        const QDate cDate = day(10);

        const QDate next = G.dtToDt.addDays(1);
        const qint16 year2 = qint16(admin::AddYear(f.inst.folder(), newId, next, next.addYears(1).addDays(-1)));
        OpenCompanyConnections(newId, year2, G.cnSys);
        QCOMPARE(G.dtFrDt, next);
        const StoreResult b = saved(draft(kind, {{9001, 5}}, QStringLiteral("1")));
        const StoreResult d = saved(draft(kind, {{9001, 5}}, QStringLiteral("2")));
        QVERIFY(b.ok && d.ok);
        QCOMPARE(b.spId, a.spId);
        QCOMPARE(d.spId, c.spId);
        QVERIFY(take(offerOf(b.spId), QStringLiteral("1")));
        // C's pending lines carried into year 2, and a year-2 return made from them.
        qint64 carried = 0;
        {
            db::Transaction tr(G.cnYear);
            docs::links::LinkHead h;
            h.newId = newId;
            h.oldId = year1;
            h.agQDefId = def;
            h.trnId = c.spId;
            h.docId = kind;
            h.docPref = QStringLiteral("T/");
            h.docNo = 2;
            h.docDate = cDate;
            h.actId = kParty;
            carried = docs::DocWriter(G.cnYear).writeOffer(docs::links::OfferRow(h, 0, cDate, cDate),
                                                           {docs::links::LineRow({9001, 5, 10}, QStringLiteral("LnkNew2Ext"))});
            tr.commit();
        }
        QVERIFY(take(carried, QStringLiteral("2")));

        // Year 2: B was taken from; D only shares its key with the taken C.
        StoreResult r = erase(b.spId);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusal->what, W::Guard);
        r = erase(d.spId);
        QVERIFY2(r.ok, qPrintable(r.refusal ? r.refusal->text : QString()));

        // Year 1: A only shares its key with the taken B; C was taken from in year 2.
        OpenCompanyConnections(newId, year1, G.cnSys);
        r = erase(c.spId);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusal->what, W::Guard);
        r = erase(a.spId);
        QVERIFY2(r.ok, qPrintable(r.refusal ? r.refusal->text : QString()));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where SPId in (?, ?)"), {a.spId, c.spId}), 1.0);
    }

    // The daily weighted-average rows are written in the save's transaction:
    // when they fail, nothing of the receipt stays.
    void dailyRatesInTheSavesTransaction()
    {
        Fixture f;
        const StoreResult r = saved(draft(127, {{9001, 4}}));
        QVERIFY(r.ok);
        QCOMPARE(Fixture::num(QStringLiteral("select BalQty from WTRate where PrdId = 9001 and WTDate = ?"), {day(10)}), 4.0);
        {
            FaultTrigger fault(G.cnYear, QStringLiteral("qv_wtrate_fault"), QStringLiteral("WTRate"), QStringLiteral("UPDATE"),
                               QStringLiteral("rate row refused"));
            QVERIFY_THROWS_EXCEPTION(db::DbError, SaveNote(draft(127, {{9001, 3}}, QStringLiteral("2"))));
        }
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 127 and DocPref = 'T/'")), 1.0);
        QCOMPARE(Fixture::num(QStringLiteral("select BalQty from WTRate where PrdId = 9001 and WTDate = ?"), {day(10)}), 4.0);
        // A delete gives the rows back in its own transaction.
        QVERIFY(EraseNote(127, r.spId, NoteVersion(r.spId)).ok);
        QCOMPARE(Fixture::num(QStringLiteral("select BalQty from WTRate where PrdId = 9001 and WTDate = ?"), {day(10)}), 0.0);
    }

    // Nested transactions count once; the flag that the message-box handler
    // of the tests reads falls with the outermost one.
    void writeTransactionFlag()
    {
        Fixture f;
        QVERIFY(!db::writeTransactionOpen());
        {
            db::Transaction outer(G.cnYear);
            {
                db::Transaction inner(G.cnYear);
                QVERIFY(db::writeTransactionOpen());
                inner.commit();
            }
            QVERIFY(db::writeTransactionOpen());
        }
        QVERIFY(!db::writeTransactionOpen());
    }

    // Three workstations sell the last six of a product at once under the
    // refusing stock control: six notes are saved, every other one is
    // refused, and the stock ends at 0, not below.
    void threeWorkstationsDoNotOverdrawTheStock()
    {
        TestInstallation inst;
        const qint64 prd = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(PrdId) from PrdMst where NewId = ?"),
                                                {G.intNewId})));
        const double before = stock(prd, 27);
        QVERIFY(StockKnown(before));
        // Bring the product's stock on the day to exactly six.
        NoteDraft d = draft(before > 6 ? 157 : 127, {{prd, std::fabs(before - 6)}});
        d.date = day(27);
        d.lines[0].det[QStringLiteral("UnitId")] =
            qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdUnit1Id from PrdMst where PrdId = ?"), {prd})));
        d.partyId = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId})));
        if (before != 6)
            QVERIFY(saved(d).ok);
        QCOMPARE(stock(prd, 27), 6.0);

        std::vector<std::unique_ptr<QProcess>> workers;
        for (int i = 0; i < 3; ++i) {
            DispatchWorkerJob job{128, 4, QStringLiteral("K/"), 5000};
            job.stockControl = QStringLiteral("1");
            workers.push_back(StartDispatchWorker(inst, job));
        }
        int saves = 0, refusals = 0;
        for (auto& w : workers) {
            QVERIFY(w->waitForFinished(kProgramWaitMs));
            const QByteArray out = w->readAllStandardOutput();
            const DispatchWorkerOutput r = ReadDispatchWorkerOutput(out);
            QVERIFY2(w->exitCode() == 0 && r.done, DescribeWorkerRun(*w, out).constData());
            saves += int(r.saved.size());
            refusals += r.refused;
        }
        QCOMPARE(saves, 6);
        QCOMPARE(refusals, 6);
        QCOMPARE(stock(prd, 27), 0.0);
    }

    // Separate workstations at the same moment: four take the whole of one
    // offer, three edit one note from the same version, and one deletes a
    // note while another takes its offer. One of each group wins; the others
    // are refused with the reason, and the rows agree with the winner.
    void workstationsAtOnce()
    {
        Fixture f;
        auto offerOf = [](qint64 spId) {
            return qint64(Fixture::num(QStringLiteral("select LnkNew1Id from LnkNew1 where TrnId = ?"), {spId}));
        };
        const StoreResult out = saved(draft(158, {{9001, 5}}, QStringLiteral("1")));
        const StoreResult other = saved(draft(158, {{9001, 5}}, QStringLiteral("2")));
        const StoreResult note = saved(draft(157, {{9001, 2}}, QStringLiteral("1")));
        QVERIFY(out.ok && other.ok && note.ok);
        const qint64 offer = offerOf(out.spId), otherOffer = offerOf(other.spId);
        const QString version = QString::number(NoteVersion(note.spId));

        QStringList jobs;
        for (int i = 0; i < 4; ++i)
            jobs << QStringLiteral("take %1 5 %2").arg(offer).arg(11 + i);
        for (int i = 0; i < 3; ++i)
            jobs << QStringLiteral("edit %1 %2 %3").arg(note.spId).arg(version).arg(3 + i);
        jobs << QStringLiteral("erase 158 %1 %2").arg(other.spId).arg(NoteVersion(other.spId))
             << QStringLiteral("take %1 5 21").arg(otherOffer);

        QTemporaryDir gate;
        const QString go = gate.filePath(QStringLiteral("go"));
        std::vector<std::unique_ptr<QProcess>> workers;
        for (const QString& job : jobs) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("QV_STORE_JOB"), job);
            env.insert(QStringLiteral("QV_STORE_GO"), go);
            workers.push_back(StartWorker(f.inst, QStringLiteral("storeWorker"), env));
        }
        // Every worker is at the gate before it opens (its lines before
        // "ready" are the test program's heading).
        for (auto& w : workers) {
            bool ready = false;
            QByteArray seen;
            for (QDeadlineTimer wait(kProgramWaitMs); !ready && !wait.hasExpired();) {
                while (!ready && w->canReadLine()) {
                    const QByteArray line = w->readLine();
                    seen += line;
                    ready = line.trimmed() == "ready";
                }
                if (!ready && !w->waitForReadyRead(kPollMs) && w->state() == QProcess::NotRunning)
                    break;
            }
            QVERIFY2(ready, (seen + w->readAllStandardOutput() + w->readAllStandardError().right(600)).constData());
        }
        QFile(go).open(QIODevice::WriteOnly);
        QStringList results;
        for (auto& w : workers) {
            QVERIFY(w->waitForFinished(kProgramWaitMs));
            const QByteArray text = w->readAllStandardOutput();
            QVERIFY2(w->exitCode() == 0, (text + w->readAllStandardError().right(600)).constData());
            QString last;
            for (const QByteArray& line : text.split('\n'))
                if (line == "ok" || line.startsWith("refused "))
                    last = QString::fromUtf8(line);
            results << last;
        }
        const QString all = results.join(QStringLiteral(", "));

        // The offer of 5 is taken once.
        QCOMPARE(results.mid(0, 4).count(QStringLiteral("ok")), 1);
        QCOMPARE(results.mid(0, 4).count(QStringLiteral("refused Balance")), 3);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(LnkTrn3.Qty) from LnkTrn3 join LnkTrn2 on LnkTrn2.LnkTrn2Id = "
                                             "LnkTrn3.LnkTrn2Id where LnkTrn2.TrnId = ?"),
                              {out.spId}),
                 5.0);
        // One edit lands; the note holds its quantity at the next version.
        const QStringList edits = results.mid(4, 3);
        QCOMPARE(edits.count(QStringLiteral("ok")), 1);
        QCOMPARE(edits.count(QStringLiteral("refused Stale")), 2);
        QCOMPARE(NoteVersion(note.spId), version.toLongLong() + 1);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ?"), {note.spId}),
                 3.0 + edits.indexOf(QStringLiteral("ok")));
        // Either the delete or the taking wins, never both.
        const bool erased = results.at(7) == QLatin1String("ok"), taken = results.at(8) == QLatin1String("ok");
        QVERIFY2(erased != taken, qPrintable(all));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where SPId = ?"), {other.spId}), erased ? 0.0 : 1.0);
        if (taken)
            QCOMPARE(results.at(7), QStringLiteral("refused Guard"));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 126 and DocNo = 21")), taken ? 1.0 : 0.0);
    }
};

QV_TEST_MAIN(TestNoteStore)
#include "tst_NoteStore.moc"
