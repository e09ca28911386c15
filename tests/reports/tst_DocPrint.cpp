// Printing a saved document: the formats an installation offers, the print
// dialog's hand-over and its messages, the entry windows' Print and Save &
// Print, and the format window.
#include "core/Context.h"
#include "core/DocPrint.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "records/NoteKinds.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/EngineLookups.h"
#include "platform/report/ReportControl.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/FrmShortStk.h"
#include "production/frmIsuRecPdn.h"
#include "reports/ReportWindows.h"
#include "records/PaperCheck.h"
#include "reports/RptRegister.h"
#include "reports/RptStock.h"
#include "reports/RptWIPBill.h"
#include "reports/frmPrntFrmt.h"
#include "support/CleanUp.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The screen and printer runs, as job records and text.
struct ScreenCapture {
    QList<rpt::JobRecord> jobs;
    QStringList texts;
    rpt::OutputHandler previous;
    ScreenCapture()
    {
        previous = rpt::setOutputHandler([this](const rpt::JobRecord& j, const QString& t) {
            jobs << j;
            texts << t;
        });
    }
    ~ScreenCapture() { rpt::setOutputHandler(previous); }
};

// Answers the next document print dialog: `act` chooses and presses Ok,
// then the dialog is closed. Counts the dialogs that opened.
struct AutoDialog {
    int opened = 0;
    QObject scope;   // an answer not yet run goes with the object
    void arm(const std::function<void(RptWIPBill*)>& act)
    {
        QTimer::singleShot(0, &scope, [this, act] {
            auto* d = qobject_cast<RptWIPBill*>(QApplication::activeModalWidget());
            if (!d)
                return;
            ++opened;
            act(d);
            d->cmdClose->click();
        });
    }
};

qint64 firstDoc(int kind)
{
    return qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select min(SPId) from SP where DocId = ? and NewId = ? and OldId = ?"),
                                {kind, G.intNewId, G.intOldId})));
}

double num(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {}) { return Val(GetFldVal(cn, sql, params)); }

const DocPrintFormat* formatOf(int kind)
{
    for (const DocPrintFormat& f : DocPrintFormats())
        if (f.docId == kind)
            return &f;
    return nullptr;
}

}  // namespace

class TestDocPrint : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

    QString inApp(const QString& name) const { return QDir(G.strAppPath).filePath(name); }
    // Printed files go outside the installation.
    QTemporaryDir printed;
    QString inPrinted(const QString& name) const { return printed.filePath(name); }

    // The note printed to a text file through the print dialog.
    QString printToText(int kind, qint64 sp)
    {
        G.intRptDocId = qint16(kind);
        G.lngPrnTrnId = qint32(sp);
        RptWIPBill dlg;
        dlg.optFile->setChecked(true);
        const QString txt = inPrinted(QStringLiteral("print%1-%2.txt").arg(kind).arg(sp));
        QFile::remove(txt);   // each print is a new file: no question
        dlg.txtFileName->setText(txt);
        dlg.cmdOk->click();
        QFile t(txt);
        if (!t.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(t.readAll());
    }

    static void setAddress(qint64 act, const QString& street, const QString& city, const QString& pin)
    {
        G.cnMst->exec(QStringLiteral("delete from ActDet where ActId = ?"), {act});
        G.cnMst->exec(QStringLiteral("insert into ActDet (ActId, MAdd1, MAdd2, MAdd3, MCity, MPin, MState) values (?, ?, '', '', ?, ?, '')"),
                      {act, street, city, pin});
    }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>(400);
        notes::RegisterNoteWindows();
        pdn::RegisterProductionWindows();
        RegisterReportWindows();
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, inApp(name)));
    }
    void cleanupTestCase() { inst.reset(); }

    // Every printable kind is in the definitions with a window format whose
    // template exists, and the demo company prints it with its own name as
    // the heading; the look-up by type finds the same rows.
    void installationOffersAFormatForEveryKind()
    {
        MsgRecorder rec;
        QCOMPARE(DocPrintFormats().size(), 23);
        QCOMPARE(num(G.cnDatSet, QStringLiteral("select count(*) from FormList")), 23.0);
        for (const DocPrintFormat& f : DocPrintFormats()) {
            QCOMPARE(num(G.cnDatSet, QStringLiteral("select count(*) from FrmtList where DocId = ? and WinText = 'W' and FrmtName = ?"),
                         {f.docId, QString::fromUtf8(f.frmtName)}),
                     1.0);
            QVERIFY2(QFile::exists(QDir(SourceTemplateDir()).filePath(QString::fromUtf8(f.frmtName))), f.frmtName);
            const QStringList byType = GetPrnFrmtByType(f.docId, 1, 1);
            QCOMPARE(byType, (QStringList{QString::fromUtf8(f.frmtName), QString::fromUtf8(f.docName).left(30)}));
            QCOMPARE(GetPrnFrmt(f.docId, 1), byType);
            QCOMPARE(GetWinFrmtFile(f.docId), QString::fromUtf8(f.frmtName));
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Each entry window prints the saved document on screen from its Print
    // button: the one document, its lines, the heading and the company; the
    // production issues and receipts bind four data files, the rest seven.
    void everyWindowPrintsItsDocument_data()
    {
        QTest::addColumn<int>("kind");
        for (const DocPrintFormat& f : DocPrintFormats())
            QTest::newRow(f.docName) << f.docId;
    }
    void everyWindowPrintsItsDocument()
    {
        QFETCH(int, kind);
        MsgRecorder rec;
        const qint64 sp = firstDoc(kind);
        QVERIFY2(sp > 0, "the demo has a document of the kind");
        std::unique_ptr<QWidget> window;
        QPushButton* print = nullptr;
        if (kind >= 179 && kind <= 182) {
            auto* w = kind >= 181 ? static_cast<pdn::frmIsuRecPdn*>(new pdn::frmIsuPdnBOM(kind)) : new pdn::frmIsuRecPdn(kind);
            window.reset(w);
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY(w->ShowDocById(sp));
            print = w->findChild<QPushButton*>(QStringLiteral("CmdPrint"));
        } else {
            auto* w = notes::CreateNoteWindow(notes::NoteKindOf(kind)->className, kind);
            window.reset(w);
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            if (!w->isLoaded())
                w->AssignId(qint16(kind));
            QVERIFY2(w->ShowDocById(sp), qPrintable(rec.dump()));
            print = w->CmdPrint;
        }
        QVERIFY(print->isEnabled());
        ScreenCapture screen;
        AutoDialog auto_;
        auto_.arm([](RptWIPBill* d) { d->cmdOk->click(); });
        print->click();
        QCOMPARE(auto_.opened, 1);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.jobs.size(), 1);
        const rpt::JobRecord& job = screen.jobs.first();
        QCOMPARE(job.main.selectionFormula, QStringLiteral("{Sp.SPId} = %1 and {SP.SPId} = {SPDet.SPId}").arg(sp));
        QCOMPARE(job.main.dataFiles.size(), kind == 179 || kind == 180 ? 4 : 7);
        QCOMPARE(job.main.dataFiles.value(1), G.strYearDb);
        QCOMPARE(job.main.dataFiles.value(job.main.dataFiles.size() - 1), G.strMstDb);
        // The rows read: the lines and the extra fields that hold a value.
        QCOMPARE(job.rows, qint64(num(G.cnYear, QStringLiteral("select count(*) from SPDet where SPId = ?"), {sp}) +
                                  num(G.cnYear, QStringLiteral("select count(*) from SpFldDet where SPId = ? and "
                                                               "SpFldDocType = '1' and trim(SpFldVal) <> ''"),
                                      {sp})));
        QCOMPARE(job.main.formulas.value(7), QStringLiteral("CompPhone='%1 / '").arg(G.strCompPhone));
        QCOMPARE(job.main.formulas.value(10), QStringLiteral("RIW = ' only'"));
        const QString heading = QString::fromUtf8(formatOf(kind)->docName).left(30);
        QCOMPARE(job.main.formulas.value(11), QStringLiteral("RptHdng = '%1'").arg(heading));
        const QString& text = screen.texts.first();
        QVERIFY(text.contains(heading));
        QVERIFY(text.contains(G.strCompName));
        const QString prefix = Str(GetFldVal(G.cnYear, QStringLiteral("select DocPref from SP where SPId = ?"), {sp}));
        const QString no = QString::number(num(G.cnYear, QStringLiteral("select DocNo from SP where SPId = ?"), {sp}), 'g', 15);
        QVERIFY2(text.contains(QStringLiteral("No. ") + prefix + no + QLatin1Char(' ')), qPrintable(text));
        // The hand-over slots name the document and its kind.
        QCOMPARE(G.lngPrnTrnId, qint32(sp));
        QCOMPARE(G.intRptDocId, qint16(kind));
    }

    // A dispatch and a receipt to PDF and to text: the lines and the totals
    // on the page; an empty file name is refused and nothing runs.
    void printsToFiles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("qty");   // the column summed in the totals
        QTest::newRow("dispatch") << 128 << "Qty";
        QTest::newRow("receipt") << 125 << "Qty3";
    }
    void printsToFiles()
    {
        QFETCH(int, kind);
        QFETCH(QString, qty);
        MsgRecorder rec;
        const qint64 sp = firstDoc(kind);
        G.intRptDocId = qint16(kind);
        G.lngPrnTrnId = qint32(sp);
        RptWIPBill dlg;
        QVERIFY(!dlg.txtFileName->isEnabled());
        dlg.optFile->setChecked(true);
        QVERIFY(dlg.txtFileName->isEnabled());
        rpt::RunObserver before = rpt::setRunObserver([](const rpt::JobRecord&) { QFAIL("nothing runs"); });
        dlg.cmdOk->click();
        rpt::setRunObserver(before);
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
        rec.clear();
        const QString pdf = inPrinted(QStringLiteral("note%1.pdf").arg(kind));
        const QString txt = inPrinted(QStringLiteral("note%1.txt").arg(kind));
        dlg.txtFileName->setText(pdf);
        dlg.cmdOk->click();
        dlg.txtFileName->setText(txt);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QFile p(pdf);
        QVERIFY(p.open(QIODevice::ReadOnly));
        QVERIFY(p.read(4) == "%PDF");
        QFile t(txt);
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(t.readAll());
        const double total = num(G.cnYear, QStringLiteral("select sum(%1) from SPDet where SPId = ?").arg(qty), {sp});
        const double amount = num(G.cnYear, QStringLiteral("select sum(%1 * Rate) from SPDet where SPId = ?").arg(qty), {sp});
        QVERIFY2(text.contains(QStringLiteral("Total")), qPrintable(text));
        QVERIFY2(text.contains(QString::number(total, 'f', 2)), qPrintable(text));
        QVERIFY2(text.contains(QString::number(amount, 'f', 2)), qPrintable(text));
        const QString party = Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = "
                                                                     "(select 0 + ?)"),
                                            {num(G.cnYear, QStringLiteral("select Act1Id from SP where SPId = ?"), {sp})}));
        QVERIFY2(text.contains(party.left(20)), qPrintable(text));
        for (auto rs = G.cnYear->query(QStringLiteral("select PrdId from SPDet where SPId = ?"), {sp}); rs.next();) {
            const QString name = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"),
                                               {rs.lng(QStringLiteral("PrdId"))}));
            // A long name goes on over a second line, whole.
            for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(text.contains(word), qPrintable(name));
        }
    }

    // No format for the kind, a template removed, a name that leaves the
    // program folder: both messages and no print; the file put back prints
    // again. An engine error shows the error box and the dialog stays usable.
    void missingFormatsAndEngineErrors()
    {
        MsgRecorder rec;
        int runs = 0;
        const rpt::RunObserver before = rpt::setRunObserver([&](const rpt::JobRecord&) { ++runs; });
        ScreenCapture screen;
        G.lngPrnTrnId = qint32(firstDoc(131));
        G.intRptDocId = 131;
        RptWIPBill dlg;
        auto refused = [&](const QString& name) {
            rec.clear();
            dlg.cmdOk->click();
            QCOMPARE(rec.count(), 2);
            QCOMPARE(rec.messages().at(0).text, QStringLiteral("The file %1 does not exists").arg(name));
            QCOMPARE(rec.messages().at(0).title, QStringLiteral("Informative message"));
            QCOMPARE(rec.messages().at(1).text, QStringLiteral("Please set Report File"));
            QCOMPARE(rec.messages().at(1).title, QStringLiteral("Validation Message"));
        };
        const QString file = inApp(QStringLiteral("RptGDNDoc.rpt"));
        QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
        refused(QStringLiteral("RptGDNDoc.rpt"));
        QCOMPARE(GetWinFrmtFile(131), QString());
        QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        rec.clear();
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(runs, 1);

        // A name with a folder part, even of a file that exists, counts as missing.
        QVERIFY(QDir(G.strAppPath).mkpath(QStringLiteral("sub")));
        QVERIFY(QFile::copy(file, inApp(QStringLiteral("sub/RptGDNDoc.rpt"))));
        for (const QString& name : {QStringLiteral("sub/RptGDNDoc.rpt"), QStringLiteral("..\\RptGDNDoc.rpt"), QStringLiteral("..")}) {
            G.cnSet->exec(QStringLiteral("update PrnFrmt set FrmtName = ? where DocId = 131 and OldId = 1"), {name});
            refused(name);
        }
        // A kind the company never gave a format.
        G.cnSet->exec(QStringLiteral("delete from PrnFrmt where DocId = 131"));
        refused(QString());
        QCOMPARE(runs, 1);

        // A damaged template: the engine's error in the error box, then a
        // good template prints from the same dialog.
        QFile bad(inApp(QStringLiteral("RptBad.rpt")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("table SP\ncolumn \"Doc\" 10 = {SP.NoSuchField}\n");
        bad.close();
        G.cnSet->exec(QStringLiteral("insert into PrnFrmt (PrnFrmtId, NewID, OldId, DocId, ERPDocType, FrmtName, RptHdng) values "
                                     "(9001, ?, 1, 131, '1', 'RptBad.rpt', 'Bad')"),
                      {G.intNewId});
        rec.clear();
        dlg.cmdOk->click();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
        QVERIFY2(rec.last().text.contains(QStringLiteral("Report engine")), qPrintable(rec.dump()));
        G.cnSet->exec(QStringLiteral("update PrnFrmt set FrmtName = 'RptGDNDoc.rpt', RptHdng = 'GDN - Resale' where PrnFrmtId = 9001"));
        rec.clear();
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(runs, 2);
        // No document on screen: the report has no rows.
        G.lngPrnTrnId = 0;
        dlg.cmdOk->click();
        QCOMPARE(screen.jobs.last().rows, qint64(0));
        rpt::setRunObserver(before);
    }

    // A printed note is a document: the party's (and the consignee's)
    // address, every reference typed in its header with its date as
    // dd/MM/yyyy, the extra fields' values, one quantity total per unit of
    // its lines beside the amount total, the narration and the signature
    // block; no ISO date anywhere.
    void notesPrintTheirHeaderFieldsTotalsPerUnitAndSignatures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("qty");   // the quantity summed per unit
        QTest::newRow("dispatch") << 128 << "Qty";
        QTest::newRow("receipt") << 125 << "Qty3";
        QTest::newRow("production issue") << 179 << "Qty";
        QTest::newRow("production by bill") << 181 << "Qty";
    }
    void notesPrintTheirHeaderFieldsTotalsPerUnitAndSignatures()
    {
        QFETCH(int, kind);
        QFETCH(QString, qty);
        MsgRecorder rec;
        const qint64 sp = firstDoc(kind);
        const bool note = kind < 179;
        qint64 party = qint64(num(G.cnYear, QStringLiteral("select Act1Id from SP where SPId = ?"), {sp}));
        if (party <= 0) {
            // The demo's production entries name no party: give this one a party.
            party = qint64(num(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId}));
            G.cnYear->exec(QStringLiteral("update SP set Act1Id = ? where SPId = ?"), {party, sp});
        }
        const qint64 consignee = qint64(num(G.cnMst, QStringLiteral("select max(ActId) from ActMst where ActId <> ?"), {party}));
        setAddress(party, QStringLiteral("12 Harbour Road"), QStringLiteral("Ratnagiri"), QStringLiteral("415612"));
        setAddress(consignee, QStringLiteral("7 Mill Lane"), QStringLiteral("Kolhapur"), QStringLiteral("416003"));
        // Every reference of the header, typed.
        G.cnYear->exec(QStringLiteral("update SP set PONo = 'PO-77', PODate = '2026-11-20', BillNo = 'INV-5', "
                                      "BillDate = '2026-11-24', DCNo = 'DC-31', DCDate = '2026-11-23', LRNo = 'LR-9', "
                                      "LRDate = '2026-11-25', VehNo = 'MH08 1234', TPTName = 'Konkan Roadways', "
                                      "DocRmk = 'Handle with care', DocDate = '2026-11-25', CNTId = ? where SPId = ?"),
                       {kind == 128 ? consignee : 0, sp});
        // An extra field with a value.
        qint64 field = qint64(num(G.cnMst, QStringLiteral("select min(SPFldId) from SpFldMst where SpFldDocId = ? and SpFldNewId = ?"),
                                  {kind, G.intNewId}));
        if (field <= 0) {
            field = qint64(num(G.cnMst, QStringLiteral("select coalesce(max(SPFldId), 0) + 1 from SpFldMst")));
            G.cnMst->exec(QStringLiteral("insert into SpFldMst (SPFldId, SpFldNewId, SpFldName, SpFldValid, SpFldDocType, SpFldDocId) "
                                         "values (?, ?, 'Seal No', 'A', '1', ?)"),
                          {field, G.intNewId, kind});
        }
        const QString fieldName = Str(GetFldVal(G.cnMst, QStringLiteral("select SpFldName from SpFldMst where SPFldId = ?"), {field}));
        G.cnYear->exec(QStringLiteral("delete from SpFldDet where SPId = ? and SPFldId = ?"), {sp, field});
        G.cnYear->exec(QStringLiteral("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values "
                                      "((select coalesce(max(SpFldDetId), 0) + 1 from SpFldDet), ?, '1', ?, 'XF-4471')"),
                       {sp, field});
        // The lines in two units.
        QList<qint64> units;
        for (auto rs = G.cnMst->query(QStringLiteral("select UnitId from UnitMst order by UnitId limit 2")); rs.next();)
            units << rs.lng(QStringLiteral("UnitId"));
        QCOMPARE(units.size(), 2);
        G.cnYear->exec(QStringLiteral("update SPDet set UnitId = case when SrNo % 2 = 0 then ? else ? end where SPId = ?"),
                       {units.at(0), units.at(1), sp});
        QVERIFY(num(G.cnYear, QStringLiteral("select count(distinct UnitId) from SPDet where SPId = ?"), {sp}) == 2.0);

        const QString text = printToText(kind, sp);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        auto has = [&](const QString& s) { return text.contains(s); };
        const QString partyName = Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {party}));
        QVERIFY2(has(QStringLiteral("Party: ") + partyName), qPrintable(text));
        QVERIFY2(has(QStringLiteral("12 Harbour Road")) && has(QStringLiteral("Ratnagiri 415612")), qPrintable(text));
        QVERIFY2(has(QStringLiteral("Date 25/11/2026")), qPrintable(text));
        QVERIFY2(has(QStringLiteral("Narration: Handle with care")), qPrintable(text));
        QVERIFY2(has(fieldName + QStringLiteral(":")) && has(QStringLiteral("XF-4471")), qPrintable(text));
        if (note) {
            const notes::NoteKind* k = notes::NoteKindOf(kind);
            const QString bill = k->hasInvoice ? k->invoiceLabel : QStringLiteral("Bill No.");
            const QString billDate = k->hasInvoice ? k->invoiceDateLabel : QStringLiteral("Bill Date");
            for (const QString& s : {k->orderLabel + QStringLiteral(": PO-77"), k->orderDateLabel + QStringLiteral(": 20/11/2026"),
                                     bill + QStringLiteral(": INV-5"), billDate + QStringLiteral(": 24/11/2026"),
                                     QStringLiteral("LR No.: LR-9"), QStringLiteral("LR Date: 25/11/2026"),
                                     QStringLiteral("Vehicle No.: MH08 1234"), QStringLiteral("Transport Name: Konkan Roadways")})
                QVERIFY2(has(s), qPrintable(s + QLatin1Char('\n') + text));
            if (k->hasDC)
                QVERIFY2(has(k->dcLabel + QStringLiteral(": DC-31")) && has(k->dcDateLabel + QStringLiteral(": 23/11/2026")),
                         qPrintable(text));
        }
        if (kind == 128) {
            const QString name = Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {consignee}));
            QVERIFY2(has(QStringLiteral("Consignee: ") + name) && has(QStringLiteral("7 Mill Lane")) &&
                         has(QStringLiteral("Kolhapur 416003")),
                     qPrintable(text));
        }
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d"))), qPrintable(text));

        // One total line per unit, each with its unit's quantity, the first
        // with the amount; then the signature block.
        const QStringList lines = text.split(QLatin1Char('\n'));
        qsizetype total = -1;
        for (qsizetype i = 0; i < lines.size() && total < 0; ++i)
            if (lines.at(i).startsWith(QStringLiteral("Total ")))
                total = i;
        QVERIFY2(total >= 0, qPrintable(text));
        const double amount = num(G.cnYear, QStringLiteral("select sum(%1 * Rate) from SPDet where SPId = ?")
                                                .arg(kind == 179 ? QStringLiteral("Qty3") : qty),
                                  {sp});
        QVERIFY2(lines.at(total).endsWith(QString::number(amount, 'f', 2)), qPrintable(lines.at(total)));
        for (int u = 0; u < 2; ++u) {
            const QString unit = Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {units.at(u)}));
            const double sum = num(G.cnYear, QStringLiteral("select sum(%1) from SPDet where SPId = ? and UnitId = ?").arg(qty),
                                   {sp, units.at(u)});
            // The total shows the most quantity decimals of its lines' products, at least two.
            int decimals = 2;
            for (auto rs = G.cnYear->query(QStringLiteral("select PrdId from SPDet where SPId = ? and UnitId = ?"), {sp, units.at(u)});
                 rs.next();) {
                const QString ext1 = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdExt1 from PrdMst where PrdId = ?"),
                                                   {rs.lng(QStringLiteral("PrdId"))}));
                decimals = std::max(decimals, ext1.size() >= 3 && ext1.at(2).isDigit() ? ext1.at(2).digitValue() : 0);
            }
            const QString figure = QString::number(sum, 'f', decimals) + QLatin1Char(' ');
            const bool onItsLine = (lines.at(total).contains(figure) && lines.at(total).contains(unit)) ||
                                   (lines.at(total + 1).contains(figure) && lines.at(total + 1).contains(unit));
            QVERIFY2(onItsLine, qPrintable(unit + QLatin1Char('\n') + lines.mid(total, 2).join(QLatin1Char('\n'))));
        }
        QVERIFY2(!lines.at(total + 2).contains(QRegularExpression(QStringLiteral("\\d\\.\\d\\d"))), qPrintable(text));
        const QString after = lines.mid(total).join(QLatin1Char('\n'));
        QVERIFY2(after.contains(QStringLiteral("For ") + G.strCompName) && after.contains(QStringLiteral("Received by")) &&
                     after.contains(QStringLiteral("Authorised signatory")),
                 qPrintable(text));
    }

    // A line of a product that keeps three quantity decimals prints its
    // quantities as saved (2.555, not 2.56), so its printed quantity times
    // its printed rate is its printed amount; a receipt's three quantities
    // and the input per batch of an issue by bill take the same decimals.
    void quantitiesPrintWithTheProductsDecimals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("quantities");   // the words printed after the name, up to the unit
        QTest::addColumn<int>("amountOn");             // the one of them the amount is taken on
        QTest::newRow("dispatch") << 128 << QStringList{"2.555"} << 0;
        QTest::newRow("receipt note") << 125 << QStringList{"2.555", "0.000", "2.555"} << 2;
        QTest::newRow("issue to production") << 179 << QStringList{"2.555"} << 0;
        QTest::newRow("receipt from production") << 180 << QStringList{"2.555"} << 0;   // nothing rejected: blank
        QTest::newRow("issue by bill") << 181 << QStringList{"2.555", "0.511"} << 0;
    }
    void quantitiesPrintWithTheProductsDecimals()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, quantities);
        QFETCH(int, amountOn);
        MsgRecorder rec;
        const qint64 sp = firstDoc(kind);
        QVERIFY(sp > 0);
        const qint64 prd = 99901;
        if (num(G.cnMst, QStringLiteral("select count(*) from PrdMst where PrdId = ?"), {prd}) == 0)
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1) "
                                         "values (?, ?, 'GW3', 'Gauge Wire', 1, '01300000')"),
                          {prd, G.intNewId});
        // One more line of the document, taken out again afterwards.
        const qint64 line = qint64(num(G.cnYear, QStringLiteral("select max(SPDetId) from SPDet"))) + 1;
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, Qty, Qty1, Qty2, Qty3, Qty4, Rate) "
                                      "select ?, SPId, max(SrNo) + 1, ?, max(UnitId), 2.555, 2.555, 0, 2.555, 0.511, 10 "
                                      "from SPDet where SPId = ? group by SPId"),
                       {line, prd, sp});
        const auto removeLine = CleanUp([line] { G.cnYear->exec(QStringLiteral("delete from SPDet where SPDetId = ?"), {line}); });
        const QString text = printToText(kind, sp);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const QString name = QStringLiteral("Gauge Wire");
        const QString printed = text.split(QLatin1Char('\n')).filter(name).value(0);
        const QStringList words = printed.mid(printed.indexOf(name) + name.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(words.size() >= quantities.size() + 2, qPrintable(text));
        QCOMPARE(words.mid(0, quantities.size()), quantities);
        const QString rate = words.at(words.size() - 2), amount = words.last();
        QCOMPARE(rate, QStringLiteral("10.00"));
        QCOMPARE(amount, QStringLiteral("25.55"));
        QCOMPARE(FormatDec(Val(words.at(amountOn)) * Val(rate), 2), amount);
    }

    // The bill notes print their output quantity in the header with the
    // output product's decimals (two where it sets none), as a line prints
    // its quantity: 2.5 of an output keeping two prints "2.50", 1 of one
    // keeping three "1.000", and 1.125 of one keeping two all it holds.
    void billNotesPrintTheirOutputQuantityWithItsDecimals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("ext1");   // the output product's
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("printed");
        for (int kind : {182, 181}) {
            const QByteArray k = QByteArray::number(kind);
            QTest::newRow(k + ", keeping two") << kind << "01200000" << 2.5 << "Quantity: 2.50";
            QTest::newRow(k + ", keeping three") << kind << "01300000" << 1.0 << "Quantity: 1.000";
            QTest::newRow(k + ", keeping none") << kind << "" << 2.5 << "Quantity: 2.50";
            QTest::newRow(k + ", holding more") << kind << "01200000" << 1.125 << "Quantity: 1.125";
        }
    }
    void billNotesPrintTheirOutputQuantityWithItsDecimals()
    {
        QFETCH(int, kind);
        QFETCH(QString, ext1);
        QFETCH(double, qty);
        QFETCH(QString, printed);
        MsgRecorder rec;
        const qint64 sp = firstDoc(kind);
        QVERIFY(sp > 0);
        const qint64 out = 99931;
        G.cnMst->exec(QStringLiteral("delete from PrdMst where PrdId = ?"), {out});
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1) "
                                     "values (?, ?, 'OUT', 'Test Motor', 1, ?)"),
                      {out, G.intNewId, ext1});
        const QVariantList before = G.cnYear->fetchAll(QStringLiteral("select Act2Id, AmtRct from SP where SPId = ?"), {sp}).rows.value(0);
        G.cnYear->exec(QStringLiteral("update SP set Act2Id = ?, AmtRct = ? where SPId = ?"), {out, qty, sp});
        const auto restore = CleanUp([&] {
            G.cnYear->exec(QStringLiteral("update SP set Act2Id = ?, AmtRct = ? where SPId = ?"), {before.value(0), before.value(1), sp});
            G.cnMst->exec(QStringLiteral("delete from PrdMst where PrdId = ?"), {out});
        });
        const QString text = printToText(kind, sp);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const QStringList header = text.split(QLatin1Char('\n')).filter(QStringLiteral("Quantity: "));
        QCOMPARE(header.size(), 1);
        QVERIFY2(header.first().trimmed().endsWith(printed), qPrintable(header.first()));
        QVERIFY2(text.contains(QStringLiteral("Product: Test Motor")), qPrintable(text));
    }

private:
    // A layout's text with what it prints of a document's lines.
    struct Printed {
        QString layout;
        QString text;
        bool details = true;   // each line, not only the sums
        bool rates = true;
        bool amounts = true;
    };

    // The text of a template run over one document, with what its columns print.
    Printed runTemplate(const QString& name, const QString& selection, const QStringList& files)
    {
        rpt::ReportControl cr;
        cr.setReportFileName(inApp(name));
        cr.setSelectionFormula(selection);
        for (int i = 0; i < files.size(); ++i)
            cr.setDataFiles(i, files.at(i));
        const QString t = readFile(QDir(SourceTemplateDir()).filePath(name));
        return {name, cr.RenderText(), !t.contains(QStringLiteral("\ndetail none")), t.contains(QStringLiteral("column \"Rate\"")),
                t.contains(QStringLiteral("column \"Amount\""))};
    }

    // Every layout that prints a document's lines, each printing one
    // document that holds just `lines` (quantity, rate) of the product in
    // the unit, numbered 999999999: the notes and production entries through
    // their print dialog, every register over the sale (the register by bill
    // over the issue by bill), the shortage and the opening stock through
    // their print dialog, the pending lines of a document.
    QList<Printed> printEveryLayout(qint64 prd, qint64 unit, const QList<QPair<double, double>>& lines)
    {
        QList<Printed> out;
        for (int kind : {128, 125, 179, 180, 181, 182}) {
            const qint64 sp = firstDoc(kind);
            if (sp <= 0) {
                QTest::qFail("the demo has a document of every kind", __FILE__, __LINE__);
                return out;
            }
            const QVariant docNo = GetFldVal(G.cnYear, QStringLiteral("select DocNo from SP where SPId = ?"), {sp});
            G.cnYear->exec(QStringLiteral("update SPDet set SPId = -SPId where SPId = ?"), {sp});
            G.cnYear->exec(QStringLiteral("update SP set DocNo = 999999999 where SPId = ?"), {sp});
            const qint64 first = qint64(num(G.cnYear, QStringLiteral("select max(SPDetId) from SPDet"))) + 1;
            const auto restore = CleanUp([&] {
                G.cnYear->exec(QStringLiteral("delete from SPDet where SPDetId >= ?"), {first});
                G.cnYear->exec(QStringLiteral("update SPDet set SPId = -SPId where SPId = ?"), {-sp});
                G.cnYear->exec(QStringLiteral("update SP set DocNo = ? where SPId = ?"), {docNo, sp});
            });
            for (int i = 0; i < lines.size(); ++i) {
                const double q = lines.at(i).first;
                G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, Qty, Qty1, Qty2, Qty3, Qty4, Rate) "
                                              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               {first + i, sp, i + 1, prd, unit, q, q, q, q, q, lines.at(i).second});
            }
            out << Printed{QStringLiteral("the print of kind %1").arg(kind), printToText(kind, sp)};
            // The registers read the year's file and then the masters.
            const QString selection = QStringLiteral("{SP.SPId} = %1 and {SP.SPId} = {SPDet.SPId}").arg(sp);
            const QStringList files{G.strYearDb, G.strYearDb, G.strMstDb, G.strMstDb, G.strMstDb, G.strMstDb, G.strMstDb, G.strMstDb};
            if (kind == 128)
                for (const QString& t : RptRegister::AllTemplates())
                    out << runTemplate(t.mid(1), selection, files);
            if (kind == 181)
                out << runTemplate(QStringLiteral("RptIsuRecProdBom.rpt"), selection, files.mid(0, 5));
        }
        // The shortage of stock and the store's opening stock, alone in their prints.
        for (int kind : {82, 85}) {
            const bool shortage = kind == 82;
            const qint64 sf1 = qint64(num(G.cnYear, QStringLiteral("select min(SF1Id) from SF1 where DocId = 82")));
            const QString table = shortage ? QStringLiteral("SF2") : QStringLiteral("OpStk");
            if (shortage)
                G.cnYear->exec(QStringLiteral("update SF2 set SF1Id = -SF1Id where SF1Id = ?"), {sf1});
            else
                G.cnYear->exec(QStringLiteral("update OpStk set DocId = -85 where DocId = 85"));
            const qint64 first = qint64(num(G.cnYear, QStringLiteral("select max(%1Id) from %1").arg(table))) + 1;
            const auto restore = CleanUp([&] {
                G.cnYear->exec(QStringLiteral("delete from %1 where %1Id >= ?").arg(table), {first});
                if (shortage)
                    G.cnYear->exec(QStringLiteral("update SF2 set SF1Id = -SF1Id where SF1Id = ?"), {-sf1});
                else
                    G.cnYear->exec(QStringLiteral("update OpStk set DocId = 85 where DocId = -85"));
            });
            for (int i = 0; i < lines.size(); ++i) {
                const QVariantList v{first + i, prd, lines.at(i).first, unit, lines.at(i).second};
                if (shortage)
                    G.cnYear->exec(QStringLiteral("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty, UnitId, Rate) values "
                                                  "(?, ?, ?, ?, ?, ?, ?)"),
                                   {first + i, sf1, i + 1, prd, lines.at(i).first, unit, lines.at(i).second});
                else
                    G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, UnitId, Rate) "
                                                  "values (?, ?, ?, 85, ?, ?, ?, ?)"),
                                   {first + i, G.intNewId, G.intOldId, prd, lines.at(i).first, unit, lines.at(i).second});
            }
            std::unique_ptr<FrmShortStk> window;
            if (shortage) {
                window = std::make_unique<FrmShortStk>();
                window->setAttribute(Qt::WA_DeleteOnClose, false);
                if (!window->ShowDocById(sf1)) {
                    QTest::qFail("the shortage is shown", __FILE__, __LINE__);
                    return out;
                }
            }
            G.intRptDocId = qint16(kind);
            RptStock dlg(window.get());
            dlg.setWindowFlag(Qt::Dialog);
            dlg.optFile->setChecked(true);
            const QString txt = inPrinted(QStringLiteral("stock%1.txt").arg(kind));
            QFile::remove(txt);
            dlg.txtFileName->setText(txt);
            dlg.cmdOk->click();
            out << Printed{shortage ? QStringLiteral("shortage") : QStringLiteral("opening stock"), readFile(txt)};
        }
        // The pending lines of a base document, as the pending window leaves them in the work file.
        const qint64 run = 999001, trn = qint64(num(G.cnWork, QStringLiteral("select coalesce(max(TrnId), 0) + 1 from TrnTmp")));
        const qint64 det = qint64(num(G.cnWork, QStringLiteral("select coalesce(max(TrnDetTmpId), 0) + 1 from TrnDetTmp")));
        G.cnWork->exec(QStringLiteral("insert into TrnTmp (TrnId, TmpId, OrdNo, DocDate) values (?, ?, 'SO/17', '2026-11-25')"),
                       {trn, run});
        for (int i = 0; i < lines.size(); ++i)
            G.cnWork->exec(QStringLiteral("insert into TrnDetTmp (TrnDetTmpId, TrnId, TmpId, PrdId, Qty, Rate) values (?, ?, ?, ?, ?, ?)"),
                           {det + i, trn, run, prd, lines.at(i).first, lines.at(i).second});
        const auto remove = CleanUp([&] {
            G.cnWork->exec(QStringLiteral("delete from TrnDetTmp where TmpId = ?"), {run});
            G.cnWork->exec(QStringLiteral("delete from TrnTmp where TmpId = ?"), {run});
        });
        out << runTemplate(QStringLiteral("RptPend_NonPendDoc.rpt"),
                           QStringLiteral("{TrnTmp.TmpId} = %1 and {TrnDetTmp.TmpId} = %1").arg(run),
                           {G.strWorkDb, G.strWorkDb, G.strMstDb, G.strMstDb});
        return out;
    }

    // A product of our own keeping `decimals` quantity decimals, in a unit of its own.
    static std::pair<qint64, qint64> productKeeping(int decimals)
    {
        const qint64 prd = 99910 + decimals, unit = 99;
        if (num(G.cnMst, QStringLiteral("select count(*) from UnitMst where UnitId = ?"), {unit}) == 0)
            G.cnMst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitName, UnitSName) values (?, 'Kilogram wire', 'Kgw')"),
                          {unit});
        if (num(G.cnMst, QStringLiteral("select count(*) from PrdMst where PrdId = ?"), {prd}) == 0)
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1) "
                                         "values (?, ?, ?, ?, ?, ?)"),
                          {prd, G.intNewId, QStringLiteral("CW%1").arg(decimals), QStringLiteral("Copper Wire %1").arg(decimals),
                           unit, QStringLiteral("01%100000").arg(decimals)});
        return {prd, unit};
    }


    // A document's lines (`lines` of `qty` at `rate` of a product keeping
    // `decimals`) and the figures every layout must print of them.
    static void addFigureColumns()
    {
        QTest::addColumn<int>("decimals");   // of the product
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("qtyText");   // each line's figures as printed
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("qtyTotal");
        QTest::addColumn<QString>("amountTotal");
    }
    // The figures of one document (a row of addFigureColumns) in every
    // layout that prints its lines: each line's quantity, rate and amount,
    // the quantity total and the amount total, whole (no cell marked too
    // narrow) and as the lines add up on paper.
    void checkEveryLayout()
    {
        QFETCH(int, decimals);
        QFETCH(int, lines);
        QFETCH(double, qty);
        QFETCH(double, rate);
        QFETCH(QString, qtyText);
        QFETCH(QString, rateText);
        QFETCH(QString, amountText);
        QFETCH(QString, qtyTotal);
        QFETCH(QString, amountTotal);
        MsgRecorder rec;
        const auto [prd, unit] = productKeeping(decimals);
        const QList<Printed> printed = printEveryLayout(prd, unit, QList<QPair<double, double>>(lines, {qty, rate}));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(printed.size(), 6 + 25 + 3);
        for (const Printed& p : printed) {
            const QString where = p.layout + QLatin1Char('\n') + p.text;
            QVERIFY2(!p.text.isEmpty() && !p.text.contains(QStringLiteral("**")), qPrintable(where));
            if (p.details) {
                QVERIFY2(timesPrinted(p.text, qtyText) >= lines, qPrintable(qtyText + QLatin1Char(' ') + where));
                if (p.rates)
                    QVERIFY2(timesPrinted(p.text, rateText) >= lines, qPrintable(rateText + QLatin1Char(' ') + where));
                if (p.amounts)
                    QVERIFY2(timesPrinted(p.text, amountText) >= lines, qPrintable(amountText + QLatin1Char(' ') + where));
            }
            QVERIFY2(timesPrinted(p.text, qtyTotal) >= 1, qPrintable(qtyTotal + QLatin1Char(' ') + where));
            if (p.amounts)
                QVERIFY2(timesPrinted(p.text, amountTotal) >= 1, qPrintable(amountTotal + QLatin1Char(' ') + where));
        }
    }

private slots:
    // A printed total is the sum of the figures printed on its lines, as the
    // window's net adds the lines' amounts: three lines of 0.335 at 1.00
    // print 0.34 each and 1.02, three of 2.555 at 12.35 print 31.55 and
    // 94.65, in every layout that prints them; a quantity of more decimals
    // than its product keeps prints them all (1.125 beside 11.25).
    void printedTotalsAreTheSumsOfThePrintedLines_data()
    {
        addFigureColumns();
        QTest::newRow("three of 0.335 at 1.00") << 3 << 3 << 0.335 << 1.0 << "0.335" << "1.00" << "0.34" << "1.005" << "1.02";
        QTest::newRow("three of 2.555 at 12.35") << 3 << 3 << 2.555 << 12.35 << "2.555" << "12.35" << "31.55" << "7.665"
                                                 << "94.65";
        QTest::newRow("1.125 of a product keeping two") << 2 << 1 << 1.125 << 10.0 << "1.125" << "10.00" << "11.25" << "1.125"
                                                        << "11.25";
        QTest::newRow("2.5 of a product keeping none") << 0 << 1 << 2.5 << 10.0 << "2.50" << "10.00" << "25.00" << "2.50"
                                                       << "25.00";
    }
    void printedTotalsAreTheSumsOfThePrintedLines() { checkEveryLayout(); }

    // The largest figures the windows accept print whole in every layout
    // that prints a document's lines: a note of 20 lines whose totals are the
    // largest a note may have, and single lines of the largest quantity of
    // two and of nine decimals at the largest rate and amount. A hair more
    // is refused, in words, before the document is saved.
    void largestFiguresPrintWholeInEveryLayout_data()
    {
        addFigureColumns();
        QTest::addColumn<double>("more");   // a last line's quantity that makes the note too much for its paper
        QTest::newRow("20 lines at the largest totals") << 3 << 20 << 49999999.999 << 99.99 << "49999999.999" << "99.99"
                                                        << "4999499999.90" << "999999999.980" << "99989999998.00" << 50000000.019;
        QTest::newRow("a 9,999,999.999 note of 20 lines at 9.99") << 3 << 20 << 9999999.999 << 9.99 << "9999999.999" << "9.99"
                                                                  << "99899999.99" << "199999999.980" << "1997999999.80"
                                                                  << 900000000.0;
        QTest::newRow("the largest line of two decimals") << 2 << 1 << 9999999999.99 << 9.99 << "9999999999.99" << "9.99"
                                                          << "99899999999.90" << "9999999999.99" << "99899999999.90"
                                                          << 10000000000.0;
        QTest::newRow("the largest line of nine decimals") << 9 << 1 << 999.999999999 << 99999999.99 << "999.999999999"
                                                           << "99999999.99" << "99999999989.90" << "999.999999999"
                                                           << "99999999989.90" << 1000.0;
    }
    void largestFiguresPrintWholeInEveryLayout()
    {
        QFETCH(int, decimals);
        QFETCH(int, lines);
        QFETCH(double, qty);
        QFETCH(double, rate);
        QFETCH(double, more);
        // The saves take these lines, and refuse them with the last line made `more`.
        const qint64 prd = productKeeping(decimals).first;
        QList<docs::PaperLine> note(lines, docs::PaperLine{prd, {qty, qty, qty, qty}, {}, rate, {qty}});
        QVERIFY(!docs::PaperRefusalOf(note));
        note.last().summed = {more};
        note.last().amountOf = {more};
        const auto refused = docs::PaperRefusalOf(note);
        QVERIFY(refused);
        QVERIFY2(refused->text.contains(QStringLiteral("can not be more than")) &&
                     refused->text.endsWith(QStringLiteral(", the largest the printed document has room for.")),
                 qPrintable(refused->text));
        checkEveryLayout();
    }

    // A narration typed over two lines prints on two lines, the second under
    // the first's start, in the print of a sale, a receipt note and an issue
    // to production; one longer than the page's line goes on over further
    // lines, every word printed once.
    void narrationPrintsItsLines_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("sale") << 128;
        QTest::newRow("receipt note") << 125;
        QTest::newRow("issue to production") << 179;
    }
    void narrationPrintsItsLines()
    {
        QFETCH(int, kind);
        MsgRecorder rec;
        const qint64 sp = firstDoc(kind);
        const QVariant before = GetFldVal(G.cnYear, QStringLiteral("select DocRmk from SP where SPId = ?"), {sp});
        G.cnYear->exec(QStringLiteral("update SP set DocRmk = ? where SPId = ?"),
                       {QStringLiteral("Deliver to site gate 2\r\nCall Mr Patil before unloading"), sp});
        QString text = printToText(kind, sp);
        QVERIFY2(text.contains(QStringLiteral("\nNarration: Deliver to site gate 2\n"
                                              "           Call Mr Patil before unloading\n")),
                 qPrintable(text));

        const QString longer = QStringLiteral("Received against the annual rate contract; the second lot of the castings is "
                                              "to be inspected at the foundry before it is sent on to the machine shop, and "
                                              "the test certificates are to be filed with the quality records");
        G.cnYear->exec(QStringLiteral("update SP set DocRmk = ? where SPId = ?"), {longer, sp});
        text = printToText(kind, sp);
        G.cnYear->exec(QStringLiteral("update SP set DocRmk = ? where SPId = ?"), {before, sp});
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const QStringList lines = text.split(QLatin1Char('\n'));
        const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("^Narration: .*")));
        QVERIFY2(first >= 0, qPrintable(text));
        QStringList narration{lines.at(first)};
        for (qsizetype i = first + 1; i < lines.size() && lines.at(i).startsWith(QStringLiteral("           ")); ++i)
            narration << lines.at(i);
        QVERIFY2(narration.size() >= 2, qPrintable(text));
        QCOMPARE(narration.join(QLatin1Char(' ')).simplified(), QStringLiteral("Narration: ") + longer);
    }

    // A reference left empty (no number, an empty or a blank one) prints
    // no date beside it, though the note keeps one; a column that the kind
    // does not use is not printed: the rate and amount of a kind whose lines
    // keep no rate, the rejected quantity of an issue to production, the
    // input per batch of a receipt by bill.
    void emptyReferencesAndUnusedColumnsDoNotPrint_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("sale") << 128 << QStringList{"Qty", "Rate", "Amount"} << QStringList{};
        QTest::newRow("rejection dispatch, no rates") << 156 << QStringList{"Qty"} << QStringList{"Rate", "Amount"};
        QTest::newRow("receipt") << 125 << QStringList{"Rejected", "Rate", "Amount"} << QStringList{};
        QTest::newRow("resale receipt, no rates") << 127 << QStringList{"Rejected"} << QStringList{"Rate", "Amount"};
        QTest::newRow("issue to production") << 179 << QStringList{"Qty", "Rate", "Amount"} << QStringList{"Rejected"};
        QTest::newRow("receipt from production") << 180 << QStringList{"Rejected", "Rate", "Amount"} << QStringList{};
        QTest::newRow("issue by bill") << 181 << QStringList{"Per Bill", "Rate"} << QStringList{};
        QTest::newRow("receipt by bill") << 182 << QStringList{"Qty", "Rate"} << QStringList{"Per Bill"};
    }
    void emptyReferencesAndUnusedColumnsDoNotPrint()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        MsgRecorder rec;
        const qint64 sp = firstDoc(kind);
        QVERIFY(sp > 0);
        G.cnYear->exec(QStringLiteral("update SP set PONo = null, BillNo = '', DCNo = '  ', LRNo = '', PODate = '2026-11-03', "
                                      "BillDate = '2026-11-03', DCDate = '2026-11-03', LRDate = '2026-11-03', "
                                      "DocDate = '2026-12-12' where SPId = ?"),
                       {sp});
        const QString text = printToText(kind, sp);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY2(text.contains(QStringLiteral("Date 12/12/2026")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("03/11/2026")), qPrintable(text));
        if (const notes::NoteKind* k = notes::NoteKindOf(kind)) {
            QStringList captions{k->orderLabel, k->orderDateLabel, QStringLiteral("LR No."), QStringLiteral("LR Date")};
            if (k->hasInvoice)
                captions << k->invoiceLabel << k->invoiceDateLabel;
            if (k->hasDC)
                captions << k->dcLabel << k->dcDateLabel;
            for (const QString& c : std::as_const(captions))
                QVERIFY2(!text.contains(c + QLatin1Char(':')), qPrintable(c + QLatin1Char('\n') + text));
        }
        // The column headings: the line that names the product column.
        const QStringList lines = text.split(QLatin1Char('\n'));
        const auto heading = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) {
            return l.contains(QStringLiteral("Sr.")) && l.contains(QStringLiteral("Product"));
        });
        QVERIFY2(heading != lines.cend(), qPrintable(text));
        for (const QString& c : std::as_const(shown))
            QVERIFY2(heading->contains(c), qPrintable(c + QLatin1Char('\n') + *heading));
        for (const QString& c : std::as_const(hidden))
            QVERIFY2(!heading->contains(c), qPrintable(c + QLatin1Char('\n') + *heading));
    }

    // A note of 60 lines runs over two pages; its total and the signature
    // block stand together on the last one, also when the lines end just
    // where the total, but not the block, would fit on the page before.
    void signatureBlockStandsOnThePageOfTheTotal()
    {
        MsgRecorder rec;
        const qint64 sp = qint64(num(G.cnYear, QStringLiteral("select max(SPId) from SP where DocId = 128 and NewId = ? and OldId = ?"),
                                     {G.intNewId, G.intOldId}));
        const qint64 line = qint64(num(G.cnYear, QStringLiteral("select min(SPDetId) from SPDet where SPId = ?"), {sp}));
        G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = ? and SPDetId <> ?"), {sp, line});
        const qint64 next = qint64(num(G.cnYear, QStringLiteral("select max(SPDetId) from SPDet")));
        int lines = 1;
        for (int count : {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 60}) {
            for (; lines < count; ++lines)
                G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, Qty, Rate) "
                                              "select ?, SPId, ?, PrdId, UnitId, Qty, Rate from SPDet where SPDetId = ?"),
                               {next + lines, lines + 1, line});
            const QStringList pages = printToText(128, sp).split(QLatin1Char('\f'));
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            int withTotal = -1;
            for (int i = 0; i < pages.size(); ++i)
                if (pages.at(i).contains(QRegularExpression(QStringLiteral("\nTotal "))))
                    withTotal = i;
            QVERIFY2(withTotal >= 0, qPrintable(pages.join(QStringLiteral("\n=====\n"))));
            QCOMPARE(withTotal, pages.size() - 1);
            if (count == 60)
                QCOMPARE(pages.size(), 2);
            for (int i = 0; i < pages.size(); ++i) {
                QCOMPARE(pages.at(i).contains(QStringLiteral("Authorised signatory")), i == withTotal);
                QCOMPARE(pages.at(i).contains(QStringLiteral("Received by")), i == withTotal);
                // Every page names the note.
                QVERIFY(pages.at(i).contains(QStringLiteral("No. ")));
            }
            QVERIFY2(pages.last().contains(QRegularExpression(QStringLiteral("\n +%1 ").arg(count))), qPrintable(pages.last()));
        }
    }

    // Screen from the modal print dialog opens the preview as the dialog's
    // window: a mouse click on its Close closes it while the dialog is still
    // open, and the dialog closes afterwards.
    void previewTakesClicksWhileTheDialogIsOpen()
    {
        MsgRecorder rec;
        QWidget entry;   // the entry window the dialog stands over
        entry.show();
        bool shown = false, closedByClick = false, dialogOpen = false;
        QPointer<RptWIPBill> dialog;
        QPointer<QWidget> kept;
        QObject scope;   // the answer and the guard below go with the function
        QTimer::singleShot(0, &scope, [&] {
            dialog = qobject_cast<RptWIPBill*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->cmdOk->click();   // Screen, chosen when the dialog opens
            QPointer<QWidget> preview = dialog->Cr.PreviewWindow();
            shown = preview && QTest::qWaitForWindowExposed(preview, kEventWaitMs);
            if (shown) {
                auto* close = preview->findChild<QAbstractButton*>(QStringLiteral("cmdClose"));
                // Through the window system, as a user's click comes: a
                // window that a modal dialog blocks drops it.
                if (close && preview->windowHandle())
                    QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                      close->mapTo(preview.data(), close->rect().center()));
                QTest::qWait(50);
                closedByClick = close && (!preview || !preview->isVisible());
            }
            dialogOpen = dialog->isVisible();
            // A preview still open when the dialog closes stays open.
            dialog->cmdOk->click();
            kept = dialog->Cr.PreviewWindow();
            dialog->cmdClose->click();
        });
        // Never left waiting: a dialog still open after the harness's limit is closed.
        QTimer::singleShot(kEventWaitMs, &scope, [&] {
            if (dialog && dialog->isVisible())
                dialog->done(0);
        });
        PrintDocument(&entry, 128, qint32(firstDoc(128)));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(shown);
        QVERIFY(dialogOpen);
        QVERIFY(closedByClick);
        QCoreApplication::processEvents();
        QVERIFY(!dialog);
        QVERIFY(kept && kept->isVisible() && kept->isWindow());
        delete kept.data();
    }

    // The company's local folder: the program folder when none is set, made
    // inside the program folder, never outside it.
    void localFolder()
    {
        MsgRecorder rec;
        G.cnSet->exec(QStringLiteral("delete from PrintSet"));
        GetLocFldr(G.intNewId);
        QCOMPARE(G.strLocFldr, G.strAppPath);
        G.cnSet->exec(QStringLiteral("insert into PrintSet (PrintSetId, NewId, LocFldr) values (1, ?, 'prints/day')"), {G.intNewId});
        GetLocFldr(G.intNewId);
        QVERIFY(QFileInfo(inApp(QStringLiteral("prints/day"))).isDir());
        QVERIFY(rec.isEmpty());
        const QString outside = QDir(G.strAppPath).absoluteFilePath(QStringLiteral("../outside-prints"));
        for (const QString& name : {QStringLiteral("../outside-prints"), outside}) {
            G.cnSet->exec(QStringLiteral("update PrintSet set LocFldr = ?"), {name});
            rec.clear();
            GetLocFldr(G.intNewId);
            QCOMPARE(rec.count(), 1);
            QVERIFY(rec.last().text.startsWith(QStringLiteral("(Get local folder) ")));
            QCOMPARE(G.strLocFldr, G.strAppPath);
            QVERIFY(!QFileInfo::exists(outside));
        }
        G.cnSet->exec(QStringLiteral("delete from PrintSet"));
    }

    // Save & Print of a dispatch prints the note just committed with its new
    // number; a refused save opens no dialog.
    void saveAndPrintPrintsTheCommittedNote()
    {
        MsgRecorder rec;
        const qint64 prd = qint64(num(G.cnMst, QStringLiteral("select min(PrdId) from PrdMst where NewId = ?"), {G.intNewId}));
        const qint64 unit = qint64(num(G.cnMst, QStringLiteral("select PrdUnit1Id from PrdMst where PrdId = ?"), {prd}));
        const qint64 party = qint64(num(G.cnYear, QStringLiteral("select Act1Id from SP where SPId = ?"), {firstDoc(131)}));
        // The kind's extra fields are left out: the note needs none.
        G.cnMst->exec(QStringLiteral("delete from SpFldMst where SpFldDocId = 131"));
        std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(QStringLiteral("frmDCReSale"), 131));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        if (!w->isLoaded())
            w->AssignId(131);
        w->strStkCtrl = QStringLiteral("0");
        const double no = num(G.cnYear, QStringLiteral("select max(DocNo) from SP where DocId = 131 and DocPref = 'PQ/'")) + 1;
        auto fill = [&](double qty) {
            w->blnNewDoc = true;
            w->TxtDocPrefix->setText(QStringLiteral("PQ/"));
            w->txtDocNo->setText(QString::number(no));
            w->DTPDate->setValue(G.dtFrDt.addDays(3));
            ui::setTag(w->TxtParty, QString::number(party));
            const notes::GridColumns& c = notes::ColumnsOf(w->kind().family);
            w->Fg->setRows(3);
            w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
            w->Fg->setTextMatrix(1, c.prdId, QString::number(prd));
            w->Fg->setTextMatrix(1, c.unitId, QString::number(unit));
            w->Fg->setTextMatrix(1, c.qty, QString::number(qty));
            w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
            w->CmdsavePrint->setEnabled(true);
        };
        ScreenCapture screen;
        AutoDialog auto_;
        // Refused (a zero quantity): no dialog, nothing printed.
        fill(0);
        auto_.arm([](RptWIPBill* d) { d->cmdOk->click(); });
        w->CmdsavePrint->click();
        QCoreApplication::processEvents();
        QCOMPARE(auto_.opened, 0);
        QVERIFY(screen.jobs.isEmpty());
        QVERIFY(!rec.isEmpty());
        rec.clear();
        // Committed: the dialog prints the new note.
        fill(3);
        auto_.arm([](RptWIPBill* d) { d->cmdOk->click(); });
        w->CmdsavePrint->click();
        QVERIFY2(auto_.opened == 1, qPrintable(rec.dump()));
        const qint64 sp = qint64(num(G.cnYear, QStringLiteral("select SPId from SP where DocId = 131 and DocPref = 'PQ/' and DocNo = ?"), {no}));
        QVERIFY(sp > 0);
        QCOMPARE(screen.jobs.size(), 1);
        QCOMPARE(screen.jobs.first().main.selectionFormula, QStringLiteral("{Sp.SPId} = %1 and {SP.SPId} = {SPDet.SPId}").arg(sp));
        QVERIFY2(screen.texts.first().contains(QStringLiteral("No. PQ/%1 ").arg(no)), qPrintable(screen.texts.first()));
        QVERIFY2(screen.texts.first().contains(QStringLiteral("3.00")), qPrintable(screen.texts.first()));
    }

    // The format window: the documents by name, the kind's formats and the
    // company's choice; a new heading is what the next print shows, cut to
    // 30 characters; a text format is added and removed; a kind with no
    // window format saves only its text format.
    void formatWindow()
    {
        MsgRecorder rec;
        // A text format for the sales dispatch, and a document offering only a text format.
        G.cnDatSet->exec(QStringLiteral("insert into FrmtList (FrmtListId, DocId, WinText, FrmtUsrName, FrmtName, FrmtDesc) values "
                                        "(901, 128, 'T', 'Plain text', 'GDNText', ''), (902, 777, 'T', 'Slip text', 'Slip', '')"));
        G.cnDatSet->exec(QStringLiteral("insert into FormList (FormListId, DocId, FormUsrName) values (901, 777, 'Zz Slip')"));
        frmPrntFrmt w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(w.lstPrnt->count(), 24);
        QCOMPARE(w.lstPrnt->item(0)->text(), QStringLiteral("GDN - Chargeable"));
        QCOMPARE(w.lstPrnt->currentRow(), 0);
        QCOMPARE(w.docId(), 157);

        const auto rows = w.lstPrnt->findItems(QStringLiteral("GDN - Sales"), Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        w.lstPrnt->setCurrentItem(rows.first());
        QCOMPARE(w.docId(), 128);
        QCOMPARE(w.cboPrnt->currentText(), QStringLiteral("Standard"));
        QCOMPARE(w.Label4->text(), QStringLiteral("RptGDNDoc.rpt"));
        QCOMPARE(w.txtNewName->text(), QStringLiteral("GDN - Sales"));
        QVERIFY(!w.txtPrnt->toPlainText().isEmpty());
        QCOMPARE(w.cboText->currentIndex(), -1);

        auto rowsOf = [](int kind) {
            return RowsText(G.cnSet, QStringLiteral("select PrnFrmtId, OldId, ERPDocType, FrmtName, FrmtListId, RptHdng from PrnFrmt "
                                                    "where DocId = ? order by OldId"),
                            {kind}, QStringLiteral("|"), QStringLiteral("\n"));
        };
        auto nextId = [] { return qint64(num(G.cnSet, QStringLiteral("select max(PrnFrmtId) from PrnFrmt"))) + 1; };
        qint64 next = nextId();
        const QString winRow = Str(GetFldVal(G.cnSet, QStringLiteral("select PrnFrmtId from PrnFrmt where DocId = 128 and OldId = 1")));
        w.txtNewName->setText(QStringLiteral("Delivery Challan For Customers Copy"));
        w.cboText->setText(QStringLiteral("Plain text"));
        QVERIFY(w.cmdsaveClick());
        QCOMPARE(rec.last().text, QStringLiteral("Record saved"));
        QCOMPARE(rowsOf(128), QStringLiteral("%1|1|1|RptGDNDoc.rpt|%2|Delivery Challan For Customers\n"
                                             "%3|2|1|GDNText|901|")
                                  .arg(winRow)
                                  .arg(formatOf(128)->frmtListId)
                                  .arg(next));

        // The next print shows the new heading.
        ScreenCapture screen;
        G.intRptDocId = 128;
        G.lngPrnTrnId = qint32(firstDoc(128));
        RptWIPBill dlg;
        dlg.cmdOk->click();
        QCOMPARE(screen.jobs.size(), 1);
        QVERIFY(screen.texts.first().contains(QStringLiteral("Delivery Challan For Customers")));

        // Shown again: the choice as saved; clearing the text format removes its row.
        w.lstPrnt->setCurrentRow(0);
        w.lstPrnt->setCurrentItem(rows.first());
        QCOMPARE(w.txtNewName->text(), QStringLiteral("Delivery Challan For Customers"));
        QCOMPARE(w.cboText->currentText(), QStringLiteral("Plain text"));
        w.cboText->setListIndex(-1);
        QVERIFY(w.cmdsaveClick());
        QCOMPARE(num(G.cnSet, QStringLiteral("select count(*) from PrnFrmt where DocId = 128")), 1.0);

        // A kind without any window format: only the text row is written.
        w.lstPrnt->setCurrentItem(w.lstPrnt->findItems(QStringLiteral("Zz Slip"), Qt::MatchExactly).first());
        QCOMPARE(w.cboPrnt->count(), 0);
        QVERIFY(w.txtNewName->text().isEmpty());
        w.cboText->setText(QStringLiteral("Slip text"));
        next = nextId();
        QVERIFY(w.cmdsaveClick());
        QCOMPARE(rowsOf(777), QStringLiteral("%1|2|1|Slip|902|").arg(next));

        // A kind whose window row was removed gets a new one, then its text row the next key.
        G.cnSet->exec(QStringLiteral("delete from PrnFrmt where DocId = 131"));
        G.cnDatSet->exec(QStringLiteral("insert into FrmtList (FrmtListId, DocId, WinText, FrmtUsrName, FrmtName) values "
                                        "(903, 131, 'T', 'Resale text', 'ResText')"));
        w.lstPrnt->setCurrentItem(w.lstPrnt->findItems(QStringLiteral("GDN - Resale"), Qt::MatchExactly).first());
        QCOMPARE(w.cboPrnt->currentIndex(), -1);
        QVERIFY(w.txtNewName->text().isEmpty());
        w.cboPrnt->setListIndex(0);
        QCOMPARE(w.Label4->text(), QStringLiteral("RptGDNDoc.rpt"));
        w.txtNewName->setText(QStringLiteral("Resale"));
        w.cboText->setText(QStringLiteral("Resale text"));
        next = nextId();
        QVERIFY(w.cmdsaveClick());
        QCOMPARE(rowsOf(131), QStringLiteral("%1|1|1|RptGDNDoc.rpt|%2|Resale\n%3|2|1|ResText|903|")
                                  .arg(next)
                                  .arg(formatOf(131)->frmtListId)
                                  .arg(next + 1));
        QVERIFY(w.close());
    }
};

QV_TEST_MAIN(TestDocPrint)
#include "tst_DocPrint.moc"
