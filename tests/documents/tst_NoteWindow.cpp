// The note window: opening each kind from its menu, the cleared state, the
// settings read at load, numbering (prefix, next number, shared series, a
// free number), showing saved documents of every grid layout, stepping
// through a series, and the party, department and date checks.
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "records/NoteDoc.h"
#include "documents/frmNoteClasses.h"
#include "masters/frmActMst.h"
#include "masters/frmSearchDoc.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "engine/StockSum.h"
#include "support/FocusKeys.h"
#include "support/TestMain.h"
#include "support/NoteWindows.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace notes;

namespace {

// The demo company (parties with codes, departments MNT and ASM), a non-party
// account, a party of an earlier year, extra fields of kind 157 and a few saved notes written row by row.
struct NoteFixture {
    TestInstallation inst;
    qint64 nextSp = 0, nextDet = 0, nextSf1 = 0, nextSf2 = 0, nextReg = 0;

    NoteFixture()
    {
        auto& mst = G.cnMst;
        // Account 90 is an income account, not a party; 91 a party of an earlier year.
        mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName, ActUsrCode1, OldId) values "
                                 "(90, ?, 7, 'Sales Account', 'SAL', ?), (91, ?, 4, 'Old Year Traders', 'OLD9', ?)"),
                  {G.intNewId, G.intOldId, G.intNewId, G.intOldId - 1});
        mst->exec(QStringLiteral("insert into SpFldMst (SPFldId, SpFldNewId, SpFldName, SpFldValid, SpFldDocType, SpFldDocId) "
                                 "values (7, ?, 'Gate Pass No', '1', '1', 157), (3, ?, 'Seal No', '0', '1', 157), "
                                 "(12, ?, 'Boxes', '3', '1', 157), (13, ?, 'Other kind', '0', '1', 158)"),
                  {G.intNewId, G.intNewId, G.intNewId, G.intNewId});
    }

    qint64 customer() const { return 31; }  // "Shree Ganesh Pumps", code C31

    struct Line {
        int prdId;
        double qty;
        double rate;
        QVariantMap extra = {};
    };
    // A note with its lines, postings and register row; no lines: a header alone.
    qint64 addDoc(int docId, const QString& prefix, double no, const QDate& date, qint64 party, const QList<Line>& lines,
                  const QVariantMap& head = {})
    {
        auto& y = G.cnYear;
        const qint64 sp = ++nextSp + 1000;
        QVariantMap cols = {{"SPId", sp}, {"DocPref", prefix}, {"DocNo", no}, {"NewId", G.intNewId}, {"OldId", G.intOldId},
                            {"DocId", docId}, {"DocDate", date.toString(Qt::ISODate)}, {"Act1Id", party}, {"SttsId", "1"}};
        for (auto it = head.begin(); it != head.end(); ++it)
            cols.insert(it.key(), it.value());
        insert(QStringLiteral("SP"), cols);
        const qint64 sf1 = ++nextSf1 + 1000;
        y->exec(QStringLiteral("insert into SF1 (SF1Id, DocPrefix, DocNo, NewId, OldId, DocId, DocDate, PartyId, SttsId) "
                               "values (?,?,?,?,?,?,?,?, '1')"),
                {sf1, prefix, no, G.intNewId, G.intOldId, docId, date, party});
        y->exec(QStringLiteral("insert into MdlsDefM (MdlDefMId, MdlId, MdlEntType, MdlFrTrnId, MdlToTrnId, EngnId, EngnFrTrnId, "
                               "EngnToTrnId) values (?, 19, '1', ?, ?, 2, ?, ?)"),
                {++nextReg + 1000, sp, sp, sf1, sf1});
        int sr = 0;
        for (const Line& l : lines) {
            QVariantMap det = {{"SPDetId", ++nextDet + 1000}, {"SPId", sp}, {"SrNo", ++sr}, {"PrdId", l.prdId},
                               {"Qty", l.qty}, {"UnitId", 1}, {"Rate", l.rate}};
            for (auto it = l.extra.begin(); it != l.extra.end(); ++it)
                det.insert(it.key(), it.value());
            insert(QStringLiteral("SPDet"), det);
            y->exec(QStringLiteral("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?,?,?,?,?)"),
                    {++nextSf2 + 1000, sf1, sr, l.prdId, l.qty});
        }
        db::Transaction tr(y);
        stocksum::addPosting(y, sf1);
        tr.commit();
        return sp;
    }

    static void insert(const QString& table, const QVariantMap& cols)
    {
        QStringList names, marks;
        QVariantList values;
        for (auto it = cols.begin(); it != cols.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            values << it.value();
        }
        G.cnYear->exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(','), marks.join(',')), values);
    }

    QDate day(int n) const { return G.dtFrDt.addDays(n); }
};

std::unique_ptr<frmNote> open(const QString& cls, int kind = 0)
{
    return OpenNoteWindow(cls, kind);
}

QStringList enabledOf(QWidget* w, const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        if (auto* c = w->findChild<QWidget*>(n); c && c->isEnabled())
            out << n;
    return out;
}

}  // namespace

class TestNoteWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // Every menu item of the nineteen kinds opens its window with its caption
    // and column count; five kinds open a new window per click, the others
    // bring back the open window as it was.
    void menuItemsOpenEveryKind()
    {
        NoteFixture f;
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        struct Case {
            const char* menu;
            const char* cls;
            int kind;
            const char* caption;
            int cols;
            bool perClick;
        };
        const Case cases[] = {
            {"mnuGDNSal2", "frmDCSale", 128, "GDN For Sales", 18, true},
            {"mnuIsuDept1", "frmDCSale", 209, "GDN For Sales", 18, true},
            {"mnuGDNProc2", "frmDCProcess", 130, "DC for Processing", 22, true},
            {"mnuGDNPrRet2", "frmGDNPrRet", 173, "GDN - Process & Return", 17, false},
            {"mnuGDNRet2", "frmGDNReturn", 158, "GDN - Returnable", 16, false},
            {"mnuGDNChr2", "frmGDNCharge", 157, "CHARGEABLE GOODS DISPATCH NOTE", 16, false},
            {"mnuGDNRej2", "frmGDNRej", 156, "REJECTION GOODS DISPATCH NOTE", 16, false},
            {"mnuGDNLRej2", "frmGDNLineRej", 152, "LINE REJECTION GOODS DISPATCH NOTE", 16, false},
            {"mnuGDNLoan2", "frmGDNOnLoan", 159, "ON LOAN GOODS DISPATCH NOTE", 16, false},
            {"mnuGDNResal2", "frmDCReSale", 131, "DC for ReSale", 17, false},
            {"mnuGRN1NonRet2", "frmGRNNonRet", 125, "GRN - Non Returnable", 17, true},
            {"mnuGRNRej2", "frmGRNNonRet", 199, "GRN - Rejection", 17, true},
            {"mnuGRNProc2", "FrmGRNProcess", 172, "GRN For Process", 19, false},
            {"mnuGRNRet2", "frmGRNReturn", 126, "Returnable GRN", 17, false},
            {"mnuGRNResale2", "frmGRNReSale", 127, "ReSale GRN", 13, false},
            {"mnuGRNSalRet2", "frmGRNSalRet", 168, "Sales Return GRN", 13, false},
            {"mnuGRNVendRet2", "frmGRNVendor", 166, "Vendor Return GRN", 13, false},
            {"mnuGRNNonMst2", "frmGRNNonMst", 169, "Non Master GRN", 13, false},
            {"mnuGRNOnLoan2", "frmGRNOnLoan", 167, "On Loan GRN", 13, false},
        };
        MsgRecorder rec;
        for (const Case& c : cases) {
            QAction* a = main.menuAction(QLatin1String(c.menu));
            QVERIFY2(a && a->isEnabled(), c.menu);
            auto* w = qobject_cast<frmNote*>(main.OpenMenuItem(QLatin1String(c.menu)));
            QVERIFY2(w, c.menu);
            QCOMPARE(w->objectName(), QLatin1String(c.cls));
            QCOMPARE(w->metaObject()->className(), QByteArray("notes::") + c.cls);
            QCOMPARE(w->intLocDocId(), c.kind);
            QCOMPARE(w->windowTitle(), QLatin1String(c.caption));
            QCOMPARE(w->Fg->cols(), c.cols);
            // The child frame takes the window's designed size.
            QVERIFY(w->width() >= 794 && w->height() >= 457);
            // Half-typed text survives a second click on a one-window kind.
            w->TxtOrderNo->setText(QStringLiteral("PO-77"));
            auto* again = qobject_cast<frmNote*>(main.OpenMenuItem(QLatin1String(c.menu)));
            if (c.perClick) {
                QVERIFY2(again != w, c.menu);
                QVERIFY(again->TxtOrderNo->text().isEmpty());
            } else {
                QCOMPARE(again, w);
                QCOMPARE(again->TxtOrderNo->text(), QStringLiteral("PO-77"));
            }
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // Gone without the quit question each window would ask.
        for (QMdiSubWindow* s : main.mdiArea()->subWindowList())
            delete s;
    }

    // The demo's notes: every kind proposes their prefix, and its first note
    // shows with its lines, references and extra-field values, unasked.
    void demoNotesOfEveryKind()
    {
        TestInstallation inst(60);
        MsgRecorder rec;
        for (const NoteKind& k : NoteKinds()) {
            auto w = open(QLatin1String(k.className), k.docId);
            const QString pref = QStringLiteral("N%1/").arg(k.docId);
            QCOMPARE(w->TxtDocPrefix->text(), pref);
            w->txtDocNo->clear();
            w->CmdUpClick();
            QVERIFY2(w->lngTrnId > 0, k.className);
            QCOMPARE(w->txtDocNo->text(), QStringLiteral("1"));
            // A process note made from a bill holds the bill's two to four inputs.
            QVERIFY(w->Fg->rows() >= (k.hasBom ? 4 : 6));
            QVERIFY(!w->Fg->textMatrix(1, 2).isEmpty());   // product names
            QVERIFY(!w->TxtOrderNo->text().isEmpty());
            QVERIFY(w->fgExtra->rows() >= 3);
            QVERIFY(w->curMdlDefMId > 0 && w->lngDocSF1Id > 0);
            const QWidget* partyBox = k.docId == 209 ? static_cast<QWidget*>(w->txtDept) : w->TxtParty;
            QVERIFY(Val(ui::Tag(partyBox)) > 0);
            if (k.hasBom) {
                // The first note of a process kind was made from a bill of materials of 10.
                QVERIFY(Val(ui::Tag(w->TxtBomNo)) > 0);
                QVERIFY(w->TxtBomNo->text().startsWith(QStringLiteral("BOM")));
                QVERIFY(!w->TxtBomNo->text().contains(QLatin1Char('.')));   // a whole number
                QVERIFY(!w->TxtProduct->text().isEmpty());
                QCOMPARE(Val(w->TxtQty->text()), 10.0);
            }
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        }
        // The demo's returnable dispatches keep no rate, as their window saves none.
        QVERIFY(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SP where DocId = 158"))) > 3);
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select coalesce(sum(abs(SPDet.Rate)), 0) from SPDet join SP on "
                                                        "SP.SPId = SPDet.SPId where SP.DocId = 158"))),
                 0.0);
    }

    // Cleared: only the numbering controls, New, Search, Cancel and Close;
    // the prefix of the kind's latest document; the kind's extra fields.
    void clearedStateAndPrefixProposal()
    {
        NoteFixture f;
        f.addDoc(157, QStringLiteral("CH"), 1, f.day(3), f.customer(), {{1, 2, 10}});
        f.addDoc(157, QStringLiteral("XY"), 4, f.day(9), f.customer(), {{1, 2, 10}});
        f.addDoc(158, QStringLiteral("ZZ"), 1, f.day(20), f.customer(), {{1, 2, 10}});  // another kind
        auto w = open(QStringLiteral("frmGDNCharge"));
        const QStringList all = {"TxtDocPrefix", "txtDocNo", "cmdUp", "cmdDown", "CmdNew", "CmdSearch", "cmdCancel",
                                 "cmdClose", "DTPDate", "TxtParty", "CboParty", "TxtOrderNo", "txtInvNo", "txtLRNo",
                                 "txtVehNo", "txtTnpt", "txtRmk", "Fg", "fgExtra", "CmdEdit", "CmdSave", "CmdsavePrint",
                                 "CmdDelete", "CmdPrint", "CmdLink"};
        QCOMPARE(enabledOf(w.get(), all), QStringList({"TxtDocPrefix", "txtDocNo", "cmdUp", "cmdDown", "CmdNew",
                                                       "CmdSearch", "cmdCancel", "cmdClose"}));
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("XY"));
        QVERIFY(w->txtDocNo->text().isEmpty());
        QCOMPARE(w->strDocSttsId, QStringLiteral("1"));
        // Three fields, numbered 1 to 3 whatever their ids, values empty; another kind's field is not listed.
        QCOMPARE(w->fgExtra->rows(), 4);
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(w->fgExtra->textMatrix(r, 0), QString::number(r));
            QVERIFY(w->fgExtra->textMatrix(r, 2).isEmpty());
        }
        QCOMPARE(w->fgExtra->textMatrix(1, 1), QStringLiteral("Seal No"));
        QCOMPARE(w->fgExtra->textMatrix(1, 4), QStringLiteral("0"));
        QCOMPARE(w->fgExtra->colWidth(3), 0);
        QCOMPARE(w->fgExtra->colWidth(4), 0);
        // Layout of the chargeable dispatch: rate and amount shown, ids hidden.
        QCOMPARE(w->Fg->textMatrix(0, 5).trimmed(), QStringLiteral("Qty"));
        QVERIFY(w->Fg->colWidth(7) > 0);
        for (int c = 10; c <= 15; ++c)
            QCOMPARE(w->Fg->colWidth(c), 0);
        QCOMPARE(w->Fg->rows(), 2);
        QCOMPARE(w->Fg->textMatrix(1, 0), QStringLiteral("1"));

        // A kind without documents proposes no prefix; its extra grid shows the headings alone.
        auto loan = open(QStringLiteral("frmGDNOnLoan"));
        QVERIFY(loan->TxtDocPrefix->text().isEmpty());
        QCOMPARE(loan->fgExtra->rows(), 1);
    }

    // A window whose settings can not be read is not opened: one plain
    // message, no window left in the main window, and the next try, once
    // they can be read, opens it. The kind that loads after it is shown
    // (told its kind by the menu) closes again.
    void unreadableSettingsKeepTheWindowClosed()
    {
        NoteFixture f;
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        struct Case {
            const char* menu;
            const char* table;
            db::ConnPtr* cn;
        };
        const Case cases[] = {
            {"mnuGDNSal2", "NewMst", &G.cnSys},           // stock control of a sale
            {"mnuGDNSal2", "SysSet", &G.cnSet},           // its production mode
            {"mnuGDNProc2", "NewMst", &G.cnSys},          // stock control of a process dispatch
            {"mnuGRN1NonRet2", "AgQDef", &G.cnMst},       // the link-only rule, loaded after showing
            {"mnuGRNRet2", "DocSet", &G.cnSet},           // the unit system of a returnable receipt
            {"mnuGDNChr2", "DocValid", &G.cnMst},         // the strict-header flag
        };
        MsgRecorder rec;
        for (const Case& c : cases) {
            const QString table = QLatin1String(c.table);
            (*c.cn)->execScript(QStringLiteral("alter table %1 rename to %1Away").arg(table));
            const qsizetype before = main.mdiArea()->subWindowList().size();
            rec.clear();
            QPointer<QWidget> w = main.OpenMenuItem(QLatin1String(c.menu));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(!w, c.menu);
            QCOMPARE(main.mdiArea()->subWindowList().size(), before);
            QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
            QCOMPARE(rec.last().text, QStringLiteral("This window could not read its settings from the database and is not "
                                                     "opened. Please open it again when the database can be reached."));
            (*c.cn)->execScript(QStringLiteral("alter table %1Away rename to %1").arg(table));
            rec.clear();
            auto* again = qobject_cast<frmNote*>(main.OpenMenuItem(QLatin1String(c.menu)));
            QVERIFY2(again && again->isLoaded() && !again->loadFailed(), c.menu);
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
                delete sub;
        }
    }

    // Settings read once at load, with the edge cases of their texts.
    void settingsReadAtLoad()
    {
        NoteFixture f;
        struct Case {
            QVariant sysSet;  // invalid: no row
            QString sysSet1;
        };
        const Case cases[] = {{QStringLiteral("32"), "3"}, {QStringLiteral("22"), "2"}, {QStringLiteral("21"), "0"},
                              {QStringLiteral("2"), "0"}, {QVariant(), ""}};
        for (const Case& c : cases) {
            G.cnSet->exec(QStringLiteral("delete from SysSet"));
            if (c.sysSet.isValid())
                G.cnSet->exec(QStringLiteral("insert into SysSet (NewId, Set1) values (?, ?)"), {G.intNewId, c.sysSet});
            auto w = open(QStringLiteral("frmDCSale"), 128);
            QCOMPARE(w->strSysSet1, c.sysSet1);
        }
        // Stock control: the eighth character of NewRes1; seven characters give none.
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '0000000' where NewId = ?"), {G.intNewId});
        QVERIFY(open(QStringLiteral("frmDCSale"), 128)->strStkCtrl.isEmpty());
        QCOMPARE(open(QStringLiteral("frmGDNPrRet"))->intStkCtrl, 0);
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '00000002' where NewId = ?"), {G.intNewId});
        QCOMPARE(open(QStringLiteral("frmDCProcess"), 130)->strStkCtrl, QStringLiteral("2"));
        QCOMPARE(open(QStringLiteral("frmGDNPrRet"))->intStkCtrl, 2);

        // Rate display of the kind's own setting: 209 hides rate and amount, 128 does not.
        G.cnSet->exec(QStringLiteral("insert into DocSet (NewId, DocId, Set1) values (?, 209, '2')"), {G.intNewId});
        QVERIFY(open(QStringLiteral("frmDCSale"), 128)->Fg->colWidth(8) > 0);
        QCOMPARE(open(QStringLiteral("frmDCSale"), 209)->Fg->colWidth(8), 0);
        // The returnable dispatch never shows them; kind 199 reads its own setting, not 125's.
        QCOMPARE(open(QStringLiteral("frmGDNReturn"))->Fg->colWidth(7), 0);
        G.cnSet->exec(QStringLiteral("insert into DocSet (NewId, DocId, Set1) values (?, 199, '2')"), {G.intNewId});
        QCOMPARE(open(QStringLiteral("frmGRNNonRet"), 199)->Fg->colWidth(9), 0);
        QVERIFY(open(QStringLiteral("frmGRNNonRet"), 125)->Fg->colWidth(9) > 0);
        // Link-only rule: that of kind 125's first definition, in kind 199 too.
        G.cnMst->exec(QStringLiteral("delete from AgQDef where DocId2 = 125"));
        QVERIFY(!open(QStringLiteral("frmGRNNonRet"), 125)->blnLinkOnly);
        G.cnMst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, "
                                     "AgQDefExt1) values (901, ?, 'PO to GRN', '2', 2, '1', 125, '2')"),
                      {G.intNewId});
        QVERIFY(open(QStringLiteral("frmGRNNonRet"), 199)->blnLinkOnly);
        // Strict header flag of the kind.
        G.cnMst->exec(QStringLiteral("insert into DocValid (NewId, DocType, DocId, DocValid) values (?, '1', 199, '1')"),
                      {G.intNewId});
        QVERIFY(open(QStringLiteral("frmGRNNonRet"), 199)->blnDocValid);
        QVERIFY(!open(QStringLiteral("frmGRNNonRet"), 125)->blnDocValid);
    }

    // The next number of a prefix (case and blanks ignored, a new prefix
    // starts at 1), the shared series of dispatch kinds and its refusal.
    void numberingAndSharedSeries()
    {
        NoteFixture f;
        const qint64 doc5 = f.addDoc(157, QStringLiteral("A"), 5, f.day(1), f.customer(), {{1, 2, 10}});
        f.addDoc(158, QStringLiteral("A"), 9, f.day(2), f.customer(), {{1, 2, 10}});
        f.addDoc(157, QStringLiteral("B"), 40, f.day(3), f.customer(), {{1, 2, 10}});
        f.addDoc(157, QStringLiteral("O'K"), 3, f.day(3), f.customer(), {{1, 2, 10}});
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGDNCharge"));
        struct Case {
            const char* prefix;
            const char* next;
        };
        for (const Case& c : {Case{" a ", "6"}, Case{"b", "41"}, Case{"NEW", "1"}, Case{"o'k", "4"}, Case{"x' or '1'='1", "1"}}) {
            w->TxtDocPrefix->setText(QLatin1String(c.prefix));
            w->ValidatePrefix();
            QCOMPARE(w->txtDocNo->text(), QLatin1String(c.next));
        }
        // 157 and 158 share a series: 157 proposes 10 after 158's 9.
        G.cnSet->exec(QStringLiteral("insert into GDNSr (NewId, GDNDocId) values (?, 157), (?, 158)"), {G.intNewId, G.intNewId});
        w->TxtDocPrefix->setText(QStringLiteral("A"));
        w->ValidatePrefix();
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("10"));
        // 9 belongs to 158: refused with the message, nothing shown or started.
        w->txtDocNo->setText(QStringLiteral("9"));
        QVERIFY(w->ValidateDocNo());
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("This number is found in other document with common series."));
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
        QCOMPARE(w->lngTrnId, 0);
        QVERIFY(!w->blnNewDoc);
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("9"));
        // 5 is 157's own: shown.
        w->txtDocNo->setText(QStringLiteral("5"));
        QVERIFY(w->ValidateDocNo());
        QCOMPARE(w->lngTrnId, doc5);
        QVERIFY(w->CmdEdit->isEnabled() && w->CmdDelete->isEnabled() && w->CmdPrint->isEnabled());
        // A kind outside the series still refuses a number that a listed kind uses.
        auto loan = open(QStringLiteral("frmGDNOnLoan"));
        loan->TxtDocPrefix->setText(QStringLiteral("a"));
        loan->txtDocNo->setText(QStringLiteral("9"));
        rec.clear();
        QVERIFY(loan->ValidateDocNo());
        QCOMPARE(rec.count(), 1);
        // Receipts take no part in the series.
        auto grn = open(QStringLiteral("frmGRNOnLoan"));
        grn->TxtDocPrefix->setText(QStringLiteral("A"));
        grn->ValidatePrefix();
        QCOMPARE(grn->txtDocNo->text(), QStringLiteral("1"));
    }

    // A free number asks and starts a new document (the number rounded to a
    // whole one); No puts back the document on screen; a header without
    // lines is not found.
    void freeNumberStartsANewDocument()
    {
        NoteFixture f;
        f.addDoc(167, QStringLiteral("LR"), 12, f.day(1), f.customer(), {});  // header without lines
        const qint64 shown = f.addDoc(167, QStringLiteral("LR"), 3, f.day(1), f.customer(), {{1, 2, 10}});
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGRNOnLoan"));
        w->TxtDocPrefix->setText(QStringLiteral("lr"));
        w->txtDocNo->setText(QStringLiteral("12.5"));
        rec.answer(ui::vbYes);
        QVERIFY(w->ValidateDocNo());
        QCOMPARE(rec.last().text, QStringLiteral("Do you want to add new GRN?"));
        QCOMPARE(rec.last().title, QStringLiteral("Question"));
        QVERIFY(w->blnNewDoc);
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("lr"));
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("12"));
        QStringList off = {"TxtDocPrefix", "txtDocNo", "cmdUp", "cmdDown", "CmdNew", "CmdEdit", "CmdDelete", "CmdSearch", "CmdPrint"};
        QVERIFY(enabledOf(w.get(), off).isEmpty());
        QCOMPARE(enabledOf(w.get(), {"DTPDate", "TxtParty", "CboParty", "CmdSave", "CmdsavePrint", "CmdLink", "Fg", "cmdCancel"}).size(), 8);

        // Cancel: back to the cleared state, nothing asked.
        w->CmdCancelClick();
        QVERIFY(!w->blnNewDoc);
        QVERIFY(!w->DTPDate->isEnabled());
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("LR"));

        // No with a document on screen puts its number back and keeps the focus.
        w->txtDocNo->setText(QStringLiteral("3"));
        QVERIFY(w->ValidateDocNo());
        QCOMPARE(w->lngTrnId, shown);
        w->txtDocNo->setText(QStringLiteral("007"));
        rec.answer(ui::vbNo);
        QVERIFY(!w->ValidateDocNo());
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("3"));
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("LR"));
        // Yes on 007 starts document 7.
        w->txtDocNo->setText(QStringLiteral("007"));
        rec.answer(ui::vbYes);
        QVERIFY(w->ValidateDocNo());
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("7"));
        QCOMPARE(w->lngTrnId, 0);
    }

    // A failed look-up refuses the number instead of offering a new document.
    void failedLookupRefuses()
    {
        NoteFixture f;
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGDNCharge"));
        G.cnYear->execScript(QStringLiteral("alter table SPDet rename to SPDetGone"));
        w->TxtDocPrefix->setText(QStringLiteral("A"));
        w->txtDocNo->setText(QStringLiteral("1"));
        QVERIFY(!w->ValidateDocNo());
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().icon(), int(ui::vbCritical));
        QVERIFY(!w->blnNewDoc);
        G.cnYear->execScript(QStringLiteral("alter table SPDetGone rename to SPDet"));
    }

    // A saved sales dispatch: header, party, lines, net amount, extra fields,
    // caption, the ids of its postings and automatic documents.
    void showsASavedSale()
    {
        NoteFixture f;
        const QVariantMap head = {{"PONo", "PO/1"}, {"PODate", f.day(1).toString(Qt::ISODate)}, {"BillNo", "INV-9"},
                                  {"BillDate", f.day(2).toString(Qt::ISODate)}, {"LRNo", "LR5"}, {"VehNo", "MH12 AB 1234"},
                                  {"TPTName", "Fast Movers"}, {"DocRmk", "First line\nSecond line"}, {"SttsId", "2"}};
        const qint64 sp = f.addDoc(128, QStringLiteral("B"), 1, f.day(4), f.customer(),
                                   {{2, 2.5, 10, {{"PackId", 2}, {"ArtNo", 3}, {"PrdExt3", "fragile"}, {"RgEntNo", "sale"}}},
                                    {1, 4, 12.345}},
                                   head);
        G.cnYear->exec(QStringLiteral("update SPDet set SrNo = SrNo + 4 where SPId = ?"), {sp});
        G.cnYear->exec(QStringLiteral("insert into LnkTrn1 (LnkTrn1Id, TrnId, DocType) values (66, ?, '1')"), {sp});
        // Only the automatic issue exists.
        const qint64 auto179 = f.addDoc(179, QStringLiteral("Auto"), 1, f.day(4), 0, {{1, 1, 1}});
        G.cnYear->exec(QStringLiteral("insert into System (SystemId, ScrType, ScrId, ScrDocId, DstType, DstId, DstDocId) "
                                      "values (5, '1', ?, 128, '1', ?, 179)"),
                       {sp, auto179});
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmDCSale"), 128);
        w->TxtDocPrefix->setText(QStringLiteral("b"));
        w->txtDocNo->setText(QStringLiteral("1"));
        QVERIFY(w->ValidateDocNo());
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(w->lngTrnId, sp);
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("1"));   // a whole number, never "1.0"
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("B"));
        QCOMPARE(w->DTPDate->value(), f.day(4));
        QCOMPARE(w->TxtParty->text(), QStringLiteral("C31"));
        QCOMPARE(ui::Tag(w->TxtParty), QStringLiteral("31"));
        QCOMPARE(w->CboParty->text(), QStringLiteral("Shree Ganesh Pumps"));
        QCOMPARE(w->TxtOrderNo->text(), QStringLiteral("PO/1"));
        QCOMPARE(w->txtInvNo->text(), QStringLiteral("INV-9"));
        QCOMPARE(w->DtpInvDate->value(), f.day(2));
        QCOMPARE(w->txtVehNo->text(), QStringLiteral("MH12 AB 1234"));
        QCOMPARE(w->txtTnpt->text(), QStringLiteral("Fast Movers"));
        QCOMPARE(w->txtRmk->toPlainText(), QStringLiteral("First line\nSecond line"));
        QCOMPARE(w->windowTitle(), QStringLiteral("GDN For Sales   (Linked)"));
        QVERIFY(w->blnLinked);
        QCOMPARE(w->lngLnkTrn1Id, 66);
        QVERIFY(w->curMdlDefMId > 0);
        QCOMPARE(w->lngDocSF1Id, f.nextSf1 - 1 + 1000);
        QCOMPARE(w->curAutoIsuSPId.spId, auto179);
        QCOMPARE(w->curAutoIsuSPId.systemId, 5);
        QVERIFY(w->curAutoIsuSPId.mdlDefMStore > 0 && w->curAutoIsuSPId.sf1Id > 0);
        QCOMPARE(w->curAutoRctSPId.spId, 0);
        // Lines: stored serial numbers, the quantity as stored with its
        // product's decimals, rates and amounts with two decimals.
        QCOMPARE(w->Fg->rows(), 4);
        QCOMPARE(w->Fg->textMatrix(1, 0), QStringLiteral("5"));
        QCOMPARE(w->Fg->textMatrix(1, 6), QStringLiteral("2.500"));
        QCOMPARE(w->Fg->textMatrix(1, 8), QStringLiteral("10.00"));
        QCOMPARE(w->Fg->textMatrix(1, 9), QStringLiteral("25.00"));
        QCOMPARE(w->Fg->textMatrix(1, 16), QStringLiteral("10.00"));
        QCOMPARE(w->Fg->textMatrix(1, 11), QStringLiteral("2"));
        QCOMPARE(w->Fg->textMatrix(1, 4), QStringLiteral("3"));
        QVERIFY(!w->Fg->textMatrix(1, 5).isEmpty());   // the packing method's name
        QCOMPARE(w->Fg->textMatrix(1, 13), QStringLiteral("2"));
        QCOMPARE(w->Fg->textMatrix(1, 10), QStringLiteral("fragile"));
        QCOMPARE(w->Fg->textMatrix(1, 17), QStringLiteral("sale"));
        QVERIFY(w->Fg->textMatrix(1, 3).isEmpty());
        QVERIFY(!w->Fg->textMatrix(1, 1).isEmpty() && !w->Fg->textMatrix(1, 7).isEmpty());
        QCOMPARE(w->Fg->textMatrix(2, 9), QStringLiteral("49.38"));
        QCOMPARE(w->Fg->textMatrix(3, 0), QStringLiteral("3"));
        QVERIFY(w->Fg->textMatrix(3, 1).isEmpty());
        QCOMPARE(w->LblNet->text(), QStringLiteral("74.38"));
        QVERIFY(w->Fg->isEnabled());
        QVERIFY(!w->TxtParty->isEnabled());   // the header stays locked

        // Cancel clears the party's id, the automatic ids and the linked mark.
        w->CmdCancelClick();
        QVERIFY(ui::Tag(w->TxtParty).isEmpty());
        QCOMPARE(w->curAutoIsuSPId.spId, 0);
        QCOMPARE(w->windowTitle(), QStringLiteral("GDN For Sales"));
        QCOMPARE(w->strDocSttsId, QStringLiteral("1"));
        QCOMPARE(w->Fg->rows(), 2);
    }

    // The line display of each layout (dispatch and receipt), extra values.
    void lineDisplayOfEveryLayout()
    {
        NoteFixture f;
        // Product 1 with three quantity decimals, product 2 with none.
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdExt1 = '013', UnitConv = 2.5, Unit2Id = 2 where PrdId = 1"));
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdExt1 = '0' where PrdId = 2"));
        MsgRecorder rec;
        struct Case {
            const char* cls;
            int kind;
            QVariantMap det;
            QList<std::pair<int, QString>> cells;
        };
        const QList<Case> cases = {
            {"frmGDNCharge", 157, {{"PackId", 1}, {"ArtNo", 2}}, {{5, "2.500"}, {7, "2.33"}, {8, "5.83"}, {15, "2.33"}, {12, "1"}}},
            {"frmGDNPrRet", 173, {{"LnkSPDetId", 77}}, {{5, "2.500"}, {16, "77"}}},
            {"frmDCReSale", 131, {}, {{5, "2.500"}, {16, "3"}, {7, "2.33"}}},
            {"frmDCProcess", 130, {{"Qty4", 9}, {"Qty5", 6.25}, {"Unit2Id", 2}},
             {{5, "2.500"}, {21, "2.500"}, {16, "9"}, {20, "3"}, {7, "6.250"}, {18, "2"}, {19, "2.5"}, {9, "2.33"}}},
            {"frmGRNNonRet", 125, {{"Qty1", 3}, {"Qty2", 0}, {"Qty3", 3}, {"Qty6", 4}},
             {{3, "4.000"}, {4, "2.500"}, {6, "3.000"}, {8, "3.000"}, {16, "3.000"}, {9, "2.33"}, {10, "6.99"}, {15, "3"}, {12, "1"}}},
            {"FrmGRNProcess", 172, {{"Qty3", 3}}, {{3, "2.500"}, {7, "3.000"}, {9, "6.99"}, {18, "0"}, {14, "1"}}},
            {"frmGRNReturn", 126, {{"Qty3", 2}, {"Qty5", 5}, {"Unit2Id", 2}}, {{7, "2.000"}, {8, "5.000"}, {15, "2"}, {16, "2.5"}, {11, "1"}}},
            {"frmGRNVendor", 166, {{"Qty3", 2}}, {{3, "2.500"}, {7, "2.000"}, {12, "3"}, {9, "1"}}},
        };
        for (const Case& c : cases) {
            const qint64 sp = f.addDoc(c.kind, QStringLiteral("T"), 1, f.day(5), f.customer(), {{1, 2.5, 2.333, c.det}});
            auto w = open(QLatin1String(c.cls), c.kind);
            QVERIFY(w->ShowDocById(sp));
            QCOMPARE(w->Fg->rows(), 3);
            QCOMPARE(w->Fg->textMatrix(2, 0), QStringLiteral("2"));
            for (const auto& [col, text] : c.cells)
                QVERIFY2(w->Fg->textMatrix(1, col) == text,
                         qPrintable(QStringLiteral("%1 col %2: %3").arg(c.cls).arg(col).arg(w->Fg->textMatrix(1, col))));
        }
        // frmGRNNonRet shows "Non Returnable GRN" for kind 199 too.
        const qint64 rej = f.addDoc(199, QStringLiteral("R"), 1, f.day(5), f.customer(), {{2, 1, 1}});
        auto w199 = open(QStringLiteral("frmGRNNonRet"), 199);
        w199->setWindowTitle(QStringLiteral("GRN - Rejection"));
        QVERIFY(w199->ShowDocById(rej));
        QCOMPARE(w199->windowTitle(), QStringLiteral("Non Returnable GRN"));
        QCOMPARE(w199->Fg->textMatrix(1, 4), QStringLiteral("1.00"));   // no decimals given: two
        // Extra values by field id; an empty value stays empty.
        const qint64 ch = f.addDoc(157, QStringLiteral("E"), 1, f.day(5), f.customer(), {{2, 1, 1}});
        G.cnYear->exec(QStringLiteral("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values "
                                      "(1, ?, '1', 12, '5'), (2, ?, '1', 7, 'GP-1'), (3, ?, '2', 3, 'other family')"),
                       {ch, ch, ch});
        auto wc = open(QStringLiteral("frmGDNCharge"));
        QVERIFY(wc->ShowDocById(ch));
        QCOMPARE(wc->fgExtra->textMatrix(1, 2), QString());       // Seal No (3): only a value of another family
        QCOMPARE(wc->fgExtra->textMatrix(2, 2), QStringLiteral("GP-1"));
        QCOMPARE(wc->fgExtra->textMatrix(3, 2), QStringLiteral("5"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // The arrows step through the kind's documents of the prefix in order and
    // stop at the ends with their messages.
    void steppingThroughASeries()
    {
        NoteFixture f;
        const qint64 a2 = f.addDoc(166, QStringLiteral("V"), 2, f.day(1), f.customer(), {{1, 1, 1}});
        const qint64 a1 = f.addDoc(166, QStringLiteral(" v"), 1, f.day(2), f.customer(), {{1, 1, 1}});
        const qint64 a3 = f.addDoc(166, QStringLiteral("V"), 3, f.day(3), f.customer(), {{1, 1, 1}});
        const qint64 w1 = f.addDoc(166, QStringLiteral("W"), 1, f.day(4), f.customer(), {{1, 1, 1}});
        f.addDoc(167, QStringLiteral("V"), 7, f.day(4), f.customer(), {{1, 1, 1}});   // another kind
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGRNVendor"));
        w->TxtDocPrefix->setText(QStringLiteral("v"));
        w->CmdUpClick();
        QCOMPARE(w->lngTrnId, a1);   // number box empty: the first
        QVERIFY(rec.isEmpty());
        w->CmdUpClick();
        QCOMPARE(w->lngTrnId, a2);
        w->CmdUpClick();
        QCOMPARE(w->lngTrnId, a3);
        w->CmdUpClick();
        QCOMPARE(w->lngTrnId, a3);
        QCOMPARE(rec.last().text, QStringLiteral("Last GRN of the series"));
        QVERIFY(rec.last().title.isEmpty());
        w->CmdDownClick();
        w->CmdDownClick();
        w->CmdDownClick();
        QCOMPARE(w->lngTrnId, a1);
        QCOMPARE(rec.last().text, QStringLiteral("First GRN of the series"));
        QVERIFY(w->CmdEdit->isEnabled() && w->CmdDelete->isEnabled());

        // Closed series, the last number in the box: Up shows that same document.
        w->TxtDocPrefix->setText(QStringLiteral("V"));
        w->ValidatePrefix();   // closes the series
        QVERIFY(!w->blnBrowseOpen);
        w->txtDocNo->setText(QStringLiteral("3"));
        rec.clear();
        w->CmdUpClick();
        QCOMPARE(w->lngTrnId, a3);
        QVERIFY(rec.isEmpty());
        // An empty prefix box lists every prefix of the kind.
        w->CmdCancelClick();
        w->TxtDocPrefix->clear();
        w->txtDocNo->clear();
        for (int i = 0; i < 4; ++i)
            w->CmdUpClick();
        QCOMPARE(w->lngTrnId, w1);
        // A document deleted while the series is open: a message, the series read again.
        w->CmdCancelClick();
        w->TxtDocPrefix->setText(QStringLiteral("V"));
        w->CmdUpClick();
        G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = ?"), {a2});
        rec.clear();
        w->CmdUpClick();
        QCOMPARE(rec.count(), 1);
        QVERIFY(rec.last().text.contains(QStringLiteral("no longer exists")));
        QCOMPARE(w->rsBrowse.size(), 2);
        // A prefix without documents: "No records", the window cleared.
        w->CmdCancelClick();
        w->TxtDocPrefix->setText(QStringLiteral("NONE"));
        rec.clear();
        w->CmdDownClick();
        QCOMPARE(rec.last().text, QStringLiteral("No records"));
        QCOMPARE(rec.last().title, QStringLiteral("Search GRN"));
        QVERIFY(!w->blnBrowseOpen);
        QCOMPARE(w->lngTrnId, 0);
    }

    // Search lists the kind's documents; a choice is shown and closes the
    // series, Cancel shows the document on screen again.
    void search()
    {
        NoteFixture f;
        const qint64 a = f.addDoc(169, QStringLiteral("NM"), 1, f.day(1), f.customer(), {{1, 1, 1}});
        const qint64 b = f.addDoc(169, QStringLiteral("NM"), 2, f.day(2), f.customer(), {{2, 2, 2}});
        f.addDoc(167, QStringLiteral("NM"), 3, f.day(2), f.customer(), {{2, 2, 2}});   // another kind
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGRNNonMst"));
        // Pick the list's second line (document 2).
        int listed = -1;
        QObject scope;   // a pick whose list never came goes with the function
        auto pick = [&listed, &scope](int line) {
            QTimer::singleShot(0, &scope, [&listed, line] {
                auto* d = qobject_cast<frmSearchDoc*>(QApplication::activeModalWidget());
                QVERIFY(d);
                listed = d->lvwDoc->rows();
                if (line < 0) {
                    d->cmdDoc1->click();
                    return;
                }
                d->lvwDoc->setSelectedRow(line);
                QTest::mouseClick(d->lvwDoc->viewport(), Qt::LeftButton, {},
                                  d->lvwDoc->visualItemRect(d->lvwDoc->topLevelItem(line)).center());
                d->cmdDoc0->click();
            });
        };
        w->CmdUpClick();   // opens the series
        QCOMPARE(w->lngTrnId, a);
        pick(1);
        w->CmdSearchClick();
        QCOMPARE(listed, 2);
        QCOMPARE(G.intRptDocId, qint16(169));
        QCOMPARE(w->lngTrnId, b);
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("2"));
        QVERIFY(!w->blnBrowseOpen);
        QVERIFY(w->CmdEdit->isEnabled());
        // Cancel: the document on screen again.
        w->txtDocNo->setText(QStringLiteral("77"));
        pick(-1);
        w->CmdSearchClick();
        QCOMPARE(w->lngTrnId, b);
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("2"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Search left without a document (Alt+R, then the dialog dismissed) keeps
    // the series and number the boxes showed, so New goes on in that series;
    // so does a free number declined. An emptied prefix would start a series
    // of its own.
    void searchLeftKeepsTheSeries()
    {
        NoteFixture f;
        f.addDoc(128, QStringLiteral("S/"), 4, f.day(1), f.customer(), {{1, 1, 1}});
        MsgRecorder rec;
        std::unique_ptr<frmNote> w(CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        // The series S/ chosen: its next number proposed.
        w->TxtDocPrefix->setText(QStringLiteral("S/"));
        w->ValidatePrefix();
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("5"));

        bool dismissed = false;
        int listed = 0;
        QTimer poll(w.get());
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<frmSearchDoc*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            poll.stop();
            listed = d->lvwDoc->rows();
            d->reject();
            dismissed = true;
        });
        poll.start(5);
        QTest::keyClick(w.get(), Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(dismissed, kEventWaitMs);
        QVERIFY(listed >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kEventWaitMs);
        QVERIFY(w->findChildren<frmSearchDoc*>().isEmpty());
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("S/"));
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("5"));
        QCOMPARE(w->lngTrnId, 0);

        // New proposes the next number of the series shown.
        rec.answer(ui::vbYes);
        // (The offscreen platform gives no window back its activation after a dialog.)
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QTest::keyClick(w.get(), Qt::Key_N, Qt::AltModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(w->blnNewDoc, qPrintable(rec.dump()), kEventWaitMs);
        QCOMPARE(rec.last().text, QStringLiteral("Do you want to add new delivery challan?"));
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("S/"));
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("5"));

        // A free number declined in the cleared window: the number goes, the
        // series stays for the next New.
        w->CmdCancelClick();
        w->TxtDocPrefix->setText(QStringLiteral("S/"));
        w->txtDocNo->setText(QStringLiteral("9"));
        rec.answer(ui::vbNo);
        QVERIFY(!w->ValidateDocNo());
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("S/"));
        QCOMPARE(w->txtDocNo->text(), QString());
        rec.answer(ui::vbYes);
        w->CmdNewClick();
        QVERIFY(w->blnNewDoc);
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("S/"));
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("5"));
    }

    // Party and department by code or name, the party-type check, the
    // returnable dispatch's list and the date kept in the year.
    void partyDepartmentAndDate()
    {
        NoteFixture f;
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGDNCharge"));
        EnableControls(w.get());
        struct Case {
            const char* code;
            qint64 id;   // 0: refused
        };
        for (const Case& c : {Case{" c31 ", 31}, Case{"SAL", 0}, Case{"nobody", 0}, Case{"x' or '1'='1", 0}}) {
            rec.clear();
            w->TxtParty->setText(QLatin1String(c.code));
            QCOMPARE(w->ValidatePartyCode(), c.id > 0);
            if (c.id) {
                QCOMPARE(ui::Tag(w->TxtParty), QString::number(c.id));
                QCOMPARE(w->CboParty->text(), QStringLiteral("Shree Ganesh Pumps"));
            } else {
                QCOMPARE(rec.last().text, QStringLiteral("There is no party with this code."));
            }
        }
        // A stored name with an apostrophe is found by name, whatever its case.
        w->CboParty->setText(QStringLiteral("  d'souza & SONS"));
        QVERIFY(w->ValidatePartyName());
        QVERIFY(Val(ui::Tag(w->TxtParty)) > 0);
        // An unknown name asks a user who may add accounts; No keeps the focus.
        G.intUserId = -1;
        w->CboParty->setText(QStringLiteral("Nobody Ltd"));
        rec.answer(ui::vbNo);
        QVERIFY(!w->ValidatePartyName());
        QCOMPARE(rec.last().text, QStringLiteral("There is no party with this name.\n Do you want to add new one?"));
        QCOMPARE(rec.last().defaultButton(), 0);
        G.intUserId = 0;
        // Date outside the year moves to its edge.
        w->DTPDate->setValue(G.dtToDt.addDays(1));
        w->ValidateDate();
        QCOMPARE(w->DTPDate->value(), G.dtToDt);

        // The returnable dispatch lists the year's parties only, but takes any by code.
        auto ret = open(QStringLiteral("frmGDNReturn"));
        QCOMPARE(ret->CboParty->findId(91), -1);
        QVERIFY(ret->CboParty->findId(31) >= 0);
        ret->TxtParty->setText(QStringLiteral("old9"));
        QVERIFY(ret->ValidatePartyCode());
        QCOMPARE(ui::Tag(ret->TxtParty), QStringLiteral("91"));

        // Kind 209: "Department" in place of the party boxes.
        auto dept = open(QStringLiteral("frmDCSale"), 209);
        dept->show();
        QCOMPARE(dept->lblParty->text(), QStringLiteral("Department"));
        QVERIFY(!dept->TxtParty->isVisible() && !dept->CboParty->isVisible());
        QVERIFY(dept->txtDept->isVisible() && dept->cboDept->isVisible());
        dept->txtDept->setText(QStringLiteral("mnt"));
        dept->ValidateDeptCode();
        QCOMPARE(ui::Tag(dept->txtDept), QStringLiteral("1"));
        QCOMPARE(dept->cboDept->text(), QStringLiteral("Maintenance"));
        rec.clear();
        dept->txtDept->setText(QStringLiteral("zzz"));
        dept->ValidateDeptCode();
        QCOMPARE(rec.last().text, QStringLiteral("There is no Dept with this code."));
        QCOMPARE(ui::Tag(dept->txtDept), QStringLiteral("1"));   // the first department stays
        dept->cboDept->setText(QStringLiteral("ASSEMBLY"));
        dept->ValidateDeptName();
        QCOMPARE(dept->txtDept->text(), QStringLiteral("ASM"));
        // A shown issue fills the department boxes.
        const qint64 issue = f.addDoc(209, QStringLiteral("I"), 1, f.day(2), 2, {{1, 1, 1}});
        QVERIFY(dept->ShowDocById(issue));
        QCOMPARE(dept->txtDept->text(), QStringLiteral("ASM"));
        QCOMPARE(dept->cboDept->text(), QStringLiteral("Assembly"));
    }

    // A name that no party bears opens the account master with the name
    // locked and the window's group; once saved, the name check finds it.
    void quickAddOfAParty()
    {
        NoteFixture f;
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGRNSalRet"));
        w->CboParty->setText(QStringLiteral("New Buyer"));
        QVERIFY(!w->ValidatePartyName());   // nobody logged in: no right to the master, no offer
        QCOMPARE(rec.last().text, QStringLiteral("There is no party with this name."));
        QCOMPARE(rec.last().buttons(), ui::vbOKOnly);
        QVERIFY(!w->blnNewParty);
        G.intUserId = -1;
        rec.answer(ui::vbYes);
        QVERIFY(!w->ValidatePartyName());
        frmActMst* master = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* m = t->findChild<frmActMst*>(); m || (m = qobject_cast<frmActMst*>(t)))
                master = m;
        QVERIFY(master);
        QCOMPARE(master->txtActName->text(), QStringLiteral("NEW BUYER"));
        QVERIFY(master->txtActName->isReadOnly());
        QCOMPARE(master->cmbGrp->text(), QStringLiteral("Sundry Creditors"));   // group 5 from a receipt
        QVERIFY(master->isNewMode());
        master->CmdSave_Click();
        QVERIFY2(!rec.last().text.contains(QStringLiteral("Please")), qPrintable(rec.dump()));
        const int before = w->CboParty->count();
        QVERIFY(w->ValidatePartyName());
        QVERIFY(Val(ui::Tag(w->TxtParty)) > 0);
        QCOMPARE(w->CboParty->count(), before + 1);
        QCOMPARE(w->CboParty->itemText(before), QStringLiteral("NEW BUYER"));
        QVERIFY(!w->blnNewParty);
        delete master;
    }

    // The extra-field grid: the editor opens by the field's valid type and
    // Enter commits a value that the type accepts.
    void extraFieldGrid()
    {
        NoteFixture f;
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGDNCharge"));
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        w->TxtDocPrefix->setText(QStringLiteral("X"));
        w->txtDocNo->setText(QStringLiteral("1"));
        rec.answer(ui::vbYes);
        QVERIFY(w->ValidateDocNo());
        auto* fg = w->fgExtra;
        auto typeAt = [&](int row, const QString& keys) {
            fg->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(fg->hasFocus(), kEventWaitMs);
            fg->setRowCol(row, 2);
            QTest::keyClicks(fg, keys.left(1));
            QTRY_VERIFY_WITH_TIMEOUT(w->TxtExtra->isVisible(), kEventWaitMs);
            QTest::keyClicks(w->TxtExtra, keys.mid(1));
            QTest::keyClick(w->TxtExtra, Qt::Key_Return);
        };
        struct Case {
            int row;        // 1 "0" any text, 2 "1" not blank, 3 "3" above zero
            QString keys;
            QString cell;   // the cell afterwards
            QString refusal;
        };
        const QList<Case> cases = {
            {1, QStringLiteral("any 'text"), QStringLiteral("any text"), QString()},
            {2, QStringLiteral(" "), QString(), QStringLiteral("Blank Value is not allowded.")},
            {2, QStringLiteral("   "), QStringLiteral("  "), QString()},   // blanks are a value
            {3, QStringLiteral("0"), QString(), QStringLiteral("Value less than or equal to zero or blank is not allowded.")},
            {3, QStringLiteral("x2/3"), QStringLiteral("2/3"), QString()},
        };
        for (const Case& c : cases) {
            rec.clear();
            typeAt(c.row, c.keys);
            if (c.refusal.isEmpty()) {
                QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
                QTRY_VERIFY_WITH_TIMEOUT(!w->TxtExtra->isVisible(), kEventWaitMs);
                QCOMPARE(fg->textMatrix(c.row, 2), c.cell);
            } else {
                QVERIFY(!rec.isEmpty());
                QCOMPARE(rec.last().text, c.refusal);
                QCOMPARE(rec.last().title, QStringLiteral("Validaiton Message"));
                QVERIFY(w->TxtExtra->isVisible());
                QCOMPARE(fg->textMatrix(c.row, 2), c.cell);
                w->TxtExtra->hide();
            }
        }
    }

    // The header is entered in the order of each window's form.
    void orderOfEntry()
    {
        NoteFixture f;
        struct Case {
            const char* cls;
            int kind;
            QStringList order;
        };
        const QList<Case> cases = {
            {"frmDCSale", 128, {"TxtDocPrefix", "txtDocNo", "DTPDate", "txtDept", "TxtParty", "cboDept", "CboParty",
                                "TxtOrderNo", "DTPOrderDate", "txtInvNo", "DtpInvDate", "txtLRNo", "DTPLRDate", "txtVehNo",
                                "txtTnpt", "Fg", "fgExtra", "txtRmk", "CmdNew"}},
            {"frmGDNRej", 156, {"TxtDocPrefix", "txtDocNo", "DTPDate", "CboType", "TxtParty", "CboParty", "TxtOrderNo",
                                "DTPOrderDate", "txtInvNo", "DtpInvDate", "txtDCNo", "dtpDCDate", "txtLRNo", "DTPLRDate",
                                "txtVehNo", "txtTnpt", "Fg"}},
            {"frmGDNPrRet", 173, {"TxtDocPrefix", "txtDocNo", "DTPDate", "TxtParty", "CboParty", "TxtOrderNo", "DTPOrderDate",
                                  "txtInvNo", "DtpInvDate", "txtLRNo", "DTPLRDate", "txtVehNo", "txtDCNo", "DTPDCDate",
                                  "txtTnpt", "Fg"}},
            {"frmGRNNonRet", 125, {"TxtDocPrefix", "txtDocNo", "DTPDate", "txtBillNo", "DTPBillDate", "TxtParty", "CboParty",
                                   "TxtOrderNo", "DTPOrderDate", "txtDCNo", "dtpDCDate", "txtLRNo", "DTPLRDate", "txtVehNo",
                                   "txtTnpt", "Fg"}},
        };
        for (const Case& c : cases) {
            auto w = open(QLatin1String(c.cls), c.kind);
            QStringList seen;
            QWidget* at = w->TxtDocPrefix;
            for (int i = 0; i < 200 && seen.size() < c.order.size(); at = at->nextInFocusChain(), ++i)
                if (c.order.contains(at->objectName()) && !seen.contains(at->objectName()))
                    seen << at->objectName();
            QCOMPARE(seen, c.order);
        }
    }

    // The keyboard: Tab out of the prefix proposes the number, Enter in the
    // number box starts a new document, Page Up steps, Close asks.
    void keyboard()
    {
        NoteFixture f;
        f.addDoc(127, QStringLiteral("RS"), 4, f.day(1), f.customer(), {{1, 1, 1}});
        MsgRecorder rec;
        auto w = open(QStringLiteral("frmGRNReSale"));
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        w->TxtDocPrefix->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(w->TxtDocPrefix->hasFocus(), kEventWaitMs);
        QTest::keyClick(w->TxtDocPrefix, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(w->txtDocNo->text(), QStringLiteral("5"), kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w->txtDocNo->hasFocus(), kEventWaitMs);
        QTest::keyClicks(w->txtDocNo, QStringLiteral("a"));   // letters are dropped
        QCOMPARE(w->txtDocNo->text().remove(QLatin1Char('a')), w->txtDocNo->text());
        rec.answer(ui::vbYes);
        QTest::keyClick(w->txtDocNo, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w->blnNewDoc, kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w->DTPDate->hasFocus(), kEventWaitMs);
        w->CmdCancelClick();
        QTRY_VERIFY_WITH_TIMEOUT(w->TxtDocPrefix->hasFocus(), kEventWaitMs);
        QTest::keyClick(w->TxtDocPrefix, Qt::Key_PageUp);
        QTRY_COMPARE_WITH_TIMEOUT(w->txtDocNo->text(), QStringLiteral("4"), kEventWaitMs);
        rec.answer(ui::vbNo);
        w->CmdCloseClick();
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to Quit?"));
        QCOMPARE(rec.last().defaultButton(), 1);
        QVERIFY(w->isVisible());
        rec.answer(ui::vbYes);
        w->CmdCloseClick();
        QVERIFY(!w->isVisible());
    }

    // The narration typed at the keyboard: Ctrl+Enter and Shift+Enter start
    // a line in the box, Enter moves on to Save without a line break. Text
    // typed on from there neither presses Save (the space bar does not) nor
    // reaches the next note; Enter on Save saves the narration whole.
    void narrationByKeys()
    {
        NoteFixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmGDNReturn"));
        QVERIFY(w);
        ui::setTag(w->TxtParty, QString::number(f.customer()));
        const GridColumns& c = ColumnsOf(w->kind().family);
        w->Fg->setRows(3);
        w->Fg->setTextMatrix(1, c.prdId, QStringLiteral("1"));
        w->Fg->setTextMatrix(1, c.unitId, QStringLiteral("1"));
        w->Fg->setTextMatrix(1, c.qty, QStringLiteral("2"));
        w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        const QString remark = QStringLiteral("First line of remark\nSecond line\nThird");
        w->txtRmk->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(w->txtRmk->hasFocus(), kEventWaitMs);
        QTest::keyClicks(w->txtRmk, QStringLiteral("First line of remark"));
        QTest::keyClick(w->txtRmk, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(w->txtRmk, QStringLiteral("Second line"));
        QTest::keyClick(w->txtRmk, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QTest::keyClicks(w->txtRmk, QStringLiteral("Third"));
        QCoreApplication::processEvents();
        QVERIFY(w->txtRmk->hasFocus());
        QCOMPARE(w->txtRmk->toPlainText(), remark);
        QTest::keyClick(w->txtRmk, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w->CmdSave->hasFocus(), kEventWaitMs);
        QCOMPARE(w->txtRmk->toPlainText(), remark);

        // Typing on, spaces and all: nothing is pressed, nothing is saved.
        QTest::keyClicks(FocusForKeys(), QStringLiteral(" of the note "));
        QCoreApplication::processEvents();
        QVERIFY(w->CmdSave->hasFocus());
        QVERIFY(w->blnNewDoc);
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("1"));
        QCOMPARE(w->txtRmk->toPlainText(), remark);
        const QString countSql = QStringLiteral("select count(*) from SP where DocId = 158 and DocPref = 'T'");
        QCOMPARE(Val(GetFldVal(G.cnYear, countSql)), 0.0);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));

        // Enter presses Save: the narration whole, and an empty next note.
        QTest::keyClick(FocusForKeys(), Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(!w->blnNewDoc && w->txtDocNo->text().isEmpty(), qPrintable(rec.dump()), kEventWaitMs);
        QCOMPARE(Val(GetFldVal(G.cnYear, countSql)), 1.0);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocRmk from SP where DocId = 158 and DocPref = 'T'"))), remark);
        QVERIFY(w->txtRmk->toPlainText().isEmpty());
        QVERIFY(w->TxtDocPrefix->text().isEmpty() || w->TxtDocPrefix->text() == QStringLiteral("T"));
    }
};

QV_TEST_MAIN(TestNoteWindow)
#include "tst_NoteWindow.moc"
