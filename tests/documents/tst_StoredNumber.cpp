// A document saved under the number its window offered, which another
// workstation (another window, or another process) took meanwhile, is
// stored under the next free number of its series, and the window names the
// number it was stored under: the status bar says it, the series arrows go
// on from it and Save & Print prints that document. On files and on a server.
#include "app/AllWindows.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/FrmShortStk.h"
#include "production/FrmShortStkGrid.h"
#include "production/frmIsuRecPdn.h"
#include "records/NoteKinds.h"
#include "support/DispatchWorker.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

enum class Kind { Sale, Receipt, Issue, Shortage };

// The party and product the documents are typed with.
struct Typed {
    QString party, prdId, unitId;
};

// A new document under the prefix in the window, at the number the window
// offers, with one line; false when the window did not start it.
bool startNew(QWidget* w, Kind kind, const QString& prefix, const Typed& t, MsgRecorder& rec)
{
    rec.answer(ui::vbYes);   // a new document under the number offered
    switch (kind) {
    case Kind::Sale:
    case Kind::Receipt: {
        auto* n = static_cast<notes::frmNote*>(w);
        n->TxtDocPrefix->setText(prefix);
        n->ValidatePrefix();
        n->ValidateDocNo();
        if (!n->blnNewDoc)
            return false;
        n->DTPDate->setValue(G.dtFrDt.addDays(10));
        ui::setTag(n->TxtParty, t.party);
        const notes::GridColumns& c = notes::ColumnsOf(n->kind().family);
        n->Fg->setRows(3);
        n->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
        n->Fg->setTextMatrix(1, c.prdId, t.prdId);
        n->Fg->setTextMatrix(1, c.unitId, t.unitId);
        if (kind == Kind::Sale) {
            n->Fg->setTextMatrix(1, c.qty, QStringLiteral("1"));
            n->Fg->setTextMatrix(1, c.rate, QStringLiteral("10.00"));
            n->Fg->setTextMatrix(1, c.amount, QStringLiteral("10.00"));
        } else {
            n->Fg->setTextMatrix(1, c.decimals, QStringLiteral("2"));
            for (int col : {c.chlQty, c.rcvQty, c.accQty})
                n->Fg->setTextMatrix(1, col, QStringLiteral("1"));
        }
        n->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        for (int r = 1; r < n->fgExtra->rows(); ++r)
            n->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
        return true;
    }
    case Kind::Issue: {
        auto* p = static_cast<pdn::frmIsuRecPdn*>(w);
        p->TxtDocPrefix->setText(prefix);
        p->CmdNewClick();
        if (!p->blnNewDoc)
            return false;
        p->DTPDate->setValue(G.dtFrDt.addDays(10));
        ui::setTag(p->TxtParty, t.party);
        p->Fg->setRows(3);
        p->Fg->setTextMatrix(1, pdn::cSr, QStringLiteral("1"));
        p->Fg->setTextMatrix(1, pdn::cPrdId, t.prdId);
        p->Fg->setTextMatrix(1, pdn::cUnitId, t.unitId);
        p->Fg->setTextMatrix(1, pdn::cQty, QStringLiteral("1"));
        p->Fg->setTextMatrix(1, pdn::cRate, QStringLiteral("10"));
        p->Fg->setTextMatrix(1, pdn::cAmt, QStringLiteral("10"));
        p->Fg->setTextMatrix(2, pdn::cSr, QStringLiteral("2"));
        return true;
    }
    case Kind::Shortage: {
        auto* s = static_cast<FrmShortStk*>(w);
        s->TxtDocPrefix->setText(prefix);
        s->CmdNewClick();
        if (!s->editable())
            return false;
        s->DTPDate->setValue(G.dtFrDt.addDays(10));
        s->Fg->setRows(3);
        s->Fg->setTextMatrix(1, stkgrid::Sr, QStringLiteral("1"));
        s->Fg->setTextMatrix(1, stkgrid::PrdId, t.prdId);
        s->Fg->setTextMatrix(1, stkgrid::UnitId, t.unitId);
        s->Fg->setTextMatrix(1, stkgrid::Qty, QStringLiteral("1"));
        s->Fg->setTextMatrix(1, stkgrid::Rate, QStringLiteral("10"));
        s->Fg->setTextMatrix(2, stkgrid::Sr, QStringLiteral("2"));
        return true;
    }
    }
    return false;
}

QLineEdit* numberBox(QWidget* w, Kind kind)
{
    switch (kind) {
    case Kind::Sale:
    case Kind::Receipt:
        return static_cast<notes::frmNote*>(w)->txtDocNo;
    case Kind::Issue:
        return static_cast<pdn::frmIsuRecPdn*>(w)->txtDocNo;
    case Kind::Shortage:
        return static_cast<FrmShortStk*>(w)->TxtDocNo;
    }
    return nullptr;
}

QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }

// Save pressed; true once the window took the document as saved.
bool save(QWidget* w, Kind kind)
{
    button(w, "CmdSave")->click();
    switch (kind) {
    case Kind::Sale:
    case Kind::Receipt:
        return static_cast<notes::frmNote*>(w)->blnSaved;
    case Kind::Issue:
        return static_cast<pdn::frmIsuRecPdn*>(w)->blnSaved;
    case Kind::Shortage:
        return static_cast<FrmShortStk*>(w)->blnSaved;
    }
    return false;
}

// The window opened on its own, beside the main window's.
std::unique_ptr<QWidget> openAlone(Kind kind)
{
    std::unique_ptr<QWidget> w;
    switch (kind) {
    case Kind::Sale:
        w = OpenNoteWindow(QStringLiteral("frmDCSale"), 128);
        break;
    case Kind::Receipt:
        w = OpenNoteWindow(QStringLiteral("frmGRNReSale"), 127);
        break;
    case Kind::Issue:
        G.intPdnDocId = pdn::kIssue;
        w = std::make_unique<pdn::frmIsuRecPdn>(pdn::kIssue);
        break;
    case Kind::Shortage:
        w = std::make_unique<FrmShortStk>();
        break;
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
}

const char* menuOf(Kind kind)
{
    switch (kind) {
    case Kind::Sale:
        return "mnuGDNSal2";
    case Kind::Receipt:
        return "mnuGRNResale2";
    case Kind::Issue:
        return "mnuIsuProd1";
    case Kind::Shortage:
        return "mnuShrtStk1";
    }
    return "";
}

// The id of the kind's document of the prefix stored under `no`; 0 for none.
qint64 storedId(Kind kind, const QString& prefix, int no)
{
    if (kind == Kind::Shortage)
        return qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select SF1Id from SF1 where DocId = 82 and DocPrefix = ? and DocNo = ?"),
                                    {prefix, no})));
    const int docId = kind == Kind::Sale ? 128 : kind == Kind::Receipt ? 127 : pdn::kIssue;
    return qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select SPId from SP where DocId = ? and DocPref = ? and DocNo = ?"),
                                {docId, prefix, no})));
}

}  // namespace

class TestStoredNumber : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    Typed typed;

private slots:
    // Not a test: the worker's entry (see support/DispatchWorker.h).
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
        std::exit(RunDispatchWorker());
    }

    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>();
        RegisterAllWindows();
        // Held to no stock: the numbering is under test.
        SetStockControl(QStringLiteral("0"));
        SetProductionSetting(QStringLiteral("12"));
        typed.party = Str(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId}));
        auto prd = G.cnMst->query(QStringLiteral("select PrdId, PrdUnit1Id from PrdMst where NewId = ? order by PrdId limit 1"),
                                  {G.intNewId});
        QVERIFY(prd.next());
        typed.prdId = prd.value(0).toString();
        typed.unitId = prd.value(1).toString();
    }
    void cleanupTestCase() { inst.reset(); }

    // The window in the main window saves its first document of the prefix
    // (1), starts the next one (offered 2), another workstation saves 2 of
    // the same series, and Save stores this one as 3: the status bar names
    // 3, the Down arrow goes on from 3 to 2, and Save & Print's document is
    // the one stored as 3.
    void aNumberTakenMeanwhileIsNamedAsStored_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("process");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("sale, another process") << int(Kind::Sale) << true << QStringLiteral("TP/");
        QTest::newRow("sale, another window") << int(Kind::Sale) << false << QStringLiteral("TS/");
        QTest::newRow("receipt, another window") << int(Kind::Receipt) << false << QStringLiteral("TR/");
        QTest::newRow("issue to production, another window") << int(Kind::Issue) << false << QStringLiteral("TI/");
        QTest::newRow("shortage, another window") << int(Kind::Shortage) << false << QStringLiteral("TH/");
    }
    void aNumberTakenMeanwhileIsNamedAsStored()
    {
        QFETCH(int, kind);
        QFETCH(bool, process);
        QFETCH(QString, prefix);
        const Kind k = Kind(kind);
        MsgRecorder rec;
        MDIInv main;
        main.resize(900, 640);
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main, kEventWaitMs));
        GrantAllMenus(&main);
        QWidget* w = main.OpenMenuItem(QLatin1String(menuOf(k)));
        QVERIFY2(w, qPrintable(rec.dump()));
        rec.clear();

        QVERIFY2(startNew(w, k, prefix, typed, rec), qPrintable(rec.dump()));
        QCOMPARE(numberBox(w, k)->text(), QStringLiteral("1"));
        QVERIFY2(save(w, k), qPrintable(rec.dump()));
        QVERIFY(storedId(k, prefix, 1) > 0);
        rec.clear();
        QVERIFY2(startNew(w, k, prefix, typed, rec), qPrintable(rec.dump()));
        QCOMPARE(numberBox(w, k)->text(), QStringLiteral("2"));

        // Another workstation takes 2.
        if (process) {
            auto worker = StartDispatchWorker(*inst, {128, 1, prefix});
            QVERIFY(worker->waitForFinished(kProgramWaitMs));
            const QByteArray out = worker->readAllStandardOutput();
            QVERIFY2(worker->exitCode() == 0, qPrintable(DescribeWorkerRun(*worker, out)));
            const DispatchWorkerOutput told = ReadDispatchWorkerOutput(out);
            QVERIFY2(told.saved.size() == 1 && told.saved.first().first == QLatin1String("2"), out.constData());
        } else {
            std::unique_ptr<QWidget> other = openAlone(k);
            MsgRecorder otherRec;
            QVERIFY2(startNew(other.get(), k, prefix, typed, otherRec), qPrintable(otherRec.dump()));
            QCOMPARE(numberBox(other.get(), k)->text(), QStringLiteral("2"));
            QVERIFY2(save(other.get(), k), qPrintable(otherRec.dump()));
        }
        const qint64 others = storedId(k, prefix, 2);
        QVERIFY(others > 0);

        // This window's save: stored as 3, and named so.
        rec.clear();
        QCOMPARE(numberBox(w, k)->text(), QStringLiteral("2"));
        QVERIFY2(save(w, k), qPrintable(rec.dump()));
        const qint64 mine = storedId(k, prefix, 3);
        QVERIFY2(mine > 0, qPrintable(rec.dump()));
        QCOMPARE(main.Panel(6), QStringLiteral("%1: saved as %2 3").arg(w->windowTitle(), prefix));
        QCOMPARE(k == Kind::Shortage ? static_cast<FrmShortStk*>(w)->lngTemp : qint64(G.lngPrnTrnId), mine);
        // The series goes on from the document saved: the one before it is the other's.
        rec.clear();
        button(w, "cmdDown")->click();
        QCOMPARE(numberBox(w, k)->text(), QStringLiteral("2"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            delete sub;
    }
};

QV_TEST_MAIN(TestStoredNumber)
#include "tst_StoredNumber.moc"
