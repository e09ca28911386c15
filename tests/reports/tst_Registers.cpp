// The document and rejection registers and the production register by bill
// of materials, run from their menu items and windows against a demo
// installation.
#include "core/MDIInv.h"
#include "core/InvMenus.h"
#include "core/LibFun01.h"
#include "core/QVChkRgt.h"
#include "core/WindowRegistry.h"
#include "engine/PostingFixture.h"
#include "platform/report/OutputFile.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "reports/ReportWindows.h"
#include "reports/RptIsuRecProdBom.h"
#include "reports/RptRegister.h"
#include "reports/RptStkLdg.h"
#include "reports/rptStkMntDtPrd.h"
#include "support/CleanUp.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/ReportCapture.h"
#include "support/Waits.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace ui;

namespace {

using ScreenCapture = Captured;


// The kind goes into G.intRptDocId before the window is built, because a window takes its kind
// from that global when it opens, for instance to decide whether the party box shows. The class
// name must be one FindVariant knows, as its result is dereferenced at once. The caller owns the
// window.
std::unique_ptr<RptRegister> open(const char* className, int kind)
{
    G.intRptDocId = kind;
    return std::make_unique<RptRegister>(*RptRegister::FindVariant(QLatin1String(className)));
}

// Fills the pickers and runs no check of its own; the refusals come when the report is run. A test
// can therefore set reversed dates or dates outside the year first and then look at what the click
// does.
void setDates(RptDlgFrame& dlg, const QDate& from, const QDate& to)
{
    dlg.DTPFrDt->setValue(from);
    dlg.DTPToDt->setValue(to);
}

// The numbers of the grand total line (the last "Grand Total" of the text).
QList<double> grandTotal(const QString& text)
{
    // Stays empty when the text has no such line, so a caller has to check the size before it
    // trusts a comparison of two results.
    QList<double> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The search runs from the bottom up and stops at the first hit, so an earlier "Grand Total"
    // in the text does not count.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->contains(QStringLiteral("Grand Total"))) {
            // A figure needs a decimal point to match, so whole numbers on the line are passed
            // over. The thousands commas are dropped before the conversion: "1,234.50" is read as
            // 1234.5.
            static const QRegularExpression num(QStringLiteral("-?[0-9][0-9,]*\\.[0-9]+"));
            for (const auto& m : num.globalMatch(*it))
                out << QString(m.captured()).remove(QLatin1Char(',')).toDouble();
            break;
        }
    return out;
}

}  // namespace

// Runs the register windows as a user would, by setting the dates and options, clicking cmdOk and
// comparing what the recorders caught: message boxes in a MsgRecorder, the report job and its text
// in a ScreenCapture. The tests share one installation, its databases and the global
// G.intRptDocId. That global must hold the wanted kind before a window is built, and a click reads
// it again. Tests that add documents therefore take them out again, so that later tests count and
// total the demo's own data.
class TestRegisters : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    // First and last day of the financial year, copied from G once the installation stands. Tests
    // step outside them on purpose to provoke the date checks.
    QDate from, to;

private slots:
    void initTestCase()
    {
        // The installation comes first: the copy below goes into G.strAppPath and the dates are
        // read from G after it.
        inst = std::make_unique<TestInstallation>(300);
        // QFile::copy does not overwrite and returns false when the target exists, so a template
        // already in the program's folder fails the setup here.
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
        from = G.dtFrDt;
        to = G.dtToDt;
        RegisterReportWindows();
    }
    // Drops the installation as soon as the last test has run, without waiting for the test object
    // itself to be destroyed.
    void cleanupTestCase() { inst.reset(); }

    // Every template a register can hand over is in the program's folder
    // under exactly its name (case included).
    void everyTemplateNameResolves()
    {
        // AllTemplates covers the register variants; the production register by bill is a window
        // of its own, so its template is added by hand. That makes 24 and 1, the 25 checked below.
        QStringList names = RptRegister::AllTemplates();
        names << QStringLiteral("\\RptIsuRecProdBom.rpt");
        QCOMPARE(names.size(), 25);
        const QStringList present = QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")});
        // The names carry a leading backslash, which mid(1) removes: "\RptIsuRecProdBom.rpt" is
        // looked up as "RptIsuRecProdBom.rpt". Searching the listing compares by exact case even
        // on a file system that ignores case, where asking whether the file exists would not.
        for (const QString& n : std::as_const(names))
            QVERIFY2(present.contains(n.mid(1)), qPrintable(n));
    }

    // Each register menu item is alive for a user with the right, opens its
    // window with its kind and caption, and lists the demo's documents of the kind.
    void everyRegisterMenuItemRunsItsKind()
    {
        // Both recorders stand before the main window is made, so nothing it shows or prints can
        // come ahead of them.
        MsgRecorder rec;
        ScreenCapture screen;
        MDIInv w;
        w.show();
        // The rights must be granted before the loop, which requires the menu actions to be
        // enabled.
        GrantAllMenus(&w);
        int items = 0;
        for (const MenuItemDef& d : InvMenuTable()) {
            // Menu entries of other windows are passed over. The register by bill is no variant of
            // RptRegister, so it is let in by its name.
            if (!RptRegister::FindVariant(d.window) && d.window != QLatin1String("RptIsuRecProdBom"))
                continue;
            ++items;
            QAction* a = w.menuAction(d.name);
            QVERIFY2(a && a->isEnabled(), qPrintable(d.name));
            auto* dlg = qobject_cast<RptDlgFrame*>(w.OpenMenuItem(d.name));
            QVERIFY2(dlg, qPrintable(d.name));
            QCOMPARE(dlg->objectName(), d.window);
            // Opening the item must leave its own kind in the global, since the run and the count
            // of documents below both depend on it.
            QCOMPARE(G.intRptDocId, d.value);
            if (!d.windowCaption.isEmpty())
                QCOMPARE(dlg->windowTitle(), d.windowCaption);
            // The whole financial year, so that the demo's documents of the kind fall inside the
            // range wherever they lie.
            setDates(*dlg, from, to);
            // One ScreenCapture serves the whole loop, so a run is proved by the counter going up
            // by one and not by its value.
            const int before = screen.runs;
            dlg->cmdOk->click();
            QVERIFY2(rec.isEmpty(), qPrintable(d.name + QLatin1Char(' ') + rec.dump()));
            QCOMPARE(screen.runs, before + 1);
            // Counts the documents in the database first. If the demo had none of this kind, the
            // failure would point at the data and not at the register that printed no rows.
            const qint64 docs = GetFldVal(G.cnYear, QStringLiteral("select count(*) from SP where DocId = ?"), {d.value}).toLongLong();
            QVERIFY2(docs > 0, qPrintable(d.name));
            QVERIFY2(screen.job.rows > 0, qPrintable(d.name + QLatin1Char(' ') + screen.job.toText()));
            dlg->close();
        }
        // The loop skips an entry whose window it does not recognise without a word. The fixed
        // count catches a menu item that drops out that way, for example after a window is
        // renamed.
        QCOMPARE(items, 84);
        // The returnable dispatch registers serve their own kind with the dispatch templates.
        QCOMPARE(RptRegister::TemplateFor(*RptRegister::FindVariant(QStringLiteral("RptWIPDatewise")), 158),
                 QStringLiteral("\\rptDCReport164.rpt"));
        QCOMPARE(RptRegister::KindName(RptRegister::DateWise, 158), QStringLiteral("GDN - Returnable"));
        // The layouts' own name lists.
        QCOMPARE(RptRegister::KindName(RptRegister::PrtyPrdWise, 172), QString());
        // Whether a kind has a name depends on the layout. An empty name is a valid answer, and
        // QString compares a null and an empty text as equal.
        QCOMPARE(RptRegister::KindName(RptRegister::PrdPrtyWise, 170), QStringLiteral("Purchase Voucher"));
        QCOMPARE(RptRegister::KindName(RptRegister::PrtyWise, 180), QString());
        QCOMPARE(RptRegister::KindName(RptRegister::PrdGrpWise, 172), QString());
    }

    // The selection and title texts the windows hand over, for dates that
    // show both forms of the date literal.
    void selectionAndTitleTexts_data()
    {
        // The rows hold the expected texts letter for letter, blanks included. A change to the
        // wording or spacing in a window has to be followed here.
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("title");
        const QString n = QString::number(G.intNewId), o = QString::number(G.intOldId);
        // The literal for 1 April has no blank after its commas and the one for 15 October has
        // one. The two dates are chosen to bring out both.
        const QString F = QStringLiteral("date( 2024,04,01)"), T = QStringLiteral("date( 2024, 10, 15)");
        // Here "and" follows the first date without a blank, and the kind comes before NewId and
        // OldId. The %1 stays open until a row fills in its kind with arg().
        const QString prdBase = QStringLiteral("{Sp.DocDate} >= ") + F + QStringLiteral("and {Sp.DocDate} <= ") + T +
                                QStringLiteral(" and {SP.SPId} = {SPDet.SPId} and {SP.DocId} = %1 and {SP.NewId} = ") + n +
                                QStringLiteral(" and {SP.OldId} = ") + o;
        // The same conditions in another order: two blanks stand before the NewId clause, and the
        // kind and the join to the lines come last.
        const QString dateBase = QStringLiteral("{Sp.docdate} >= ") + F + QStringLiteral(" and {Sp.docdate} <= ") + T +
                                 QStringLiteral("  and {SP.NewId} = ") + n + QStringLiteral(" and {SP.OldId} = ") + o +
                                 QStringLiteral(" and {SP.DocId} = %1 and {SP.SPId} = {SPDet.SPId}");
        // The closing apostrophe ends the text that each row's title opens after "RptTitle =".
        const QString dates = QStringLiteral(" Report - from 01/04/2024 to 15/10/2024'");
        // Kind 209 has no name in this layout, so the title keeps the blank before the missing
        // name and the one after it: "Date Wise", two blanks, "Report".
        QTest::newRow("department issues, no kind name") << "RptWIPDatewise" << 209 << dateBase.arg(209)
                                                         << QStringLiteral("RptTitle = 'Date Wise ") + dates;
        QTest::newRow("product-wise sales") << "RptWIPPrdWse" << 128 << prdBase.arg(128)
                                            << QStringLiteral("RptTitle = 'Product Wise GDN - Sales") + dates;
        QTest::newRow("party-wise process return") << "RptWIPPrtyWse" << 173 << prdBase.arg(173)
                                                   << QStringLiteral("RptTitle = 'Party Wise DDN - Process Return") + dates;
        // For kind 179 this layout selects three kinds at once, 130, 179 and 181, calls them
        // Consumption and leaves out the OldId clause. The next row shows the same window
        // narrowing to a single kind and adding OldId for 128.
        QTest::newRow("issue by group") << "RptWIPPrdGrpWse" << 179
                                        << QStringLiteral("{Sp.DocDate} >= ") + F + QStringLiteral(" and {Sp.DocDate} <= ") + T +
                                               QStringLiteral(" and {SP.SPId} = {SPDet.SPId} and {SP.DocId} in [130, 179, 181] ") +
                                               QStringLiteral(" and {SP.NewId} = ") + n
                                        << QStringLiteral("RptTitle ='Consumption") + dates;
        QTest::newRow("dispatch by group selects its kind")
            << "RptWIPPrdGrpWse" << 128
            << QStringLiteral("{Sp.DocDate} >= ") + F + QStringLiteral(" and {Sp.DocDate} <= ") + T +
                   QStringLiteral(" and {SP.SPId} = {SPDet.SPId} and {SP.DocId} = 128 and {SP.NewId} = ") + n +
                   QStringLiteral(" and {SP.OldId} = ") + o
            << QStringLiteral("RptTitle ='GDN - Sales") + dates;
        QTest::newRow("party-product") << "RptWIPPrtyPrdWse" << 168 << prdBase.arg(168)
                                       << QStringLiteral("RptTitle = 'Party wise product wise GRN - Sales Return") + dates;
        QTest::newRow("summary") << "RptWIPSummary" << 125 << dateBase.arg(125)
                                 << QStringLiteral("RptTitle = ' GRN - Non-Returnable Summary") + dates;
        // The rejection layouts put their own condition on Qty2 behind the ordinary selection, so
        // the base text is reused with the clause appended.
        QTest::newRow("rejection date-wise") << "RptRejDatewise" << 125
                                             << dateBase.arg(125) + QStringLiteral(" And {SpDet.Qty2} > 0")
                                             << QStringLiteral("RptTitle = 'Date Wise Rejection") + dates;
        QTest::newRow("rejection party-product") << "RptRejPrtyPrdWse" << 125
                                                 << prdBase.arg(125) + QStringLiteral(" And {SpDet.Qty2} > 0")
                                                 << QStringLiteral("RptTitle = 'Party Wise Rejecton") + dates;
        QTest::newRow("rejection product-party") << "RptRejPrdPrtyWse" << 125
                                                 << prdBase.arg(125) + QStringLiteral(" And {SpDet.Qty2} > 0")
                                                 << QStringLiteral("RptTitle = 'Product Wise Rejection Report") + dates;
    }
    void selectionAndTitleTexts()
    {
        QFETCH(QString, window);
        QFETCH(int, kind);
        QFETCH(QString, selection);
        QFETCH(QString, title);
        MsgRecorder rec;
        ScreenCapture screen;
        auto dlg = open(window.toLatin1().constData(), kind);
        // Both dates must lie within the installation's financial year. Otherwise the window would
        // refuse them or move them, and the expected texts would not appear.
        setDates(*dlg, QDate(2024, 4, 1), QDate(2024, 10, 15));
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.runs, 1);
        QCOMPARE(screen.job.main.selectionFormula, selection);
        // The registers hand over their title as formula 7, while the register by bill uses
        // formula 5 for its heading.
        QCOMPARE(screen.job.main.formulas.value(7), title);
        QCOMPARE(screen.job.main.formulas.value(1), QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        // The file numbers are positions in the template: the year's database is the first data
        // file and the masters file the sixth.
        QCOMPARE(screen.job.main.dataFiles.value(0), G.strYearDb);
        QCOMPARE(screen.job.main.dataFiles.value(5), G.strMstDb);
    }

    // A product and a party chosen by typing add their clauses; a name in
    // other capitals and with blanks is found; an unknown one is refused.
    void typedSelections()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        // The name comes from the masters of the installation's own NewId, because the product box
        // is expected to find it there.
        const QString prdName = GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where NewId = ? order by PrdId"), {G.intNewId}).toString();
        const qint64 prdId = GetFldVal(G.cnMst, QStringLiteral("select PrdId from PrdMst where NewId = ? and PrdName = ?"), {G.intNewId, prdName}).toLongLong();
        auto dlg = open("RptWIPPrdPrtyWse", 128);
        QVERIFY(!dlg->CmbSelected->isEnabled());
        QVERIFY(dlg->CmbSelPrty->isEnabled());   // enabled at load although "All" is chosen
        // Switching to "Selected" is what enables the product box; until then it takes no input.
        dlg->OptSelected->setChecked(true);
        QVERIFY(dlg->CmbSelected->isEnabled());
        // Lower case with two blanks in front and one behind. The lookup must still hit the
        // product and leave its id as text in the box's tag, which is where the run finds it.
        dlg->CmbSelected->setText(QStringLiteral("  ") + prdName.toLower() + QStringLiteral(" "));
        QVERIFY(dlg->ResolveSelection(dlg->CmbSelected, true));
        QCOMPARE(Tag(dlg->CmbSelected), QString::number(prdId));
        dlg->CmbSelPrty->setText(QStringLiteral("No Such Party"));
        // The second argument tells which masters to search and which message to show: true for a
        // product, false for a party.
        QVERIFY(!dlg->ResolveSelection(dlg->CmbSelPrty, false));
        QCOMPARE(rec.last().text, QStringLiteral("Party Name does not found"));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        // Cleared so that the check after the click sees just the messages of that click.
        rec.clear();
        // "All" parties: the unresolved party adds nothing.
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // endsWith checks two things at once: the product clause is there, and no party clause
        // follows it.
        QVERIFY(screen.job.main.selectionFormula.endsWith(QStringLiteral(" and {PrdMst.PrdId} = ") + QString::number(prdId)));
        // "Selected" parties without a resolved name is refused.
        dlg->OptSelPrty->setChecked(true);
        dlg->cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please Select the Party."));
        // Still one run, so the refused click printed nothing.
        QCOMPARE(screen.runs, 1);
        // "All" products empties the box and its tag in this layout.
        dlg->OptAll->setChecked(true);
        QVERIFY(dlg->CmbSelected->text().isEmpty());
        QVERIFY(Tag(dlg->CmbSelected).isEmpty());

        // Product-wise: "All" after a chosen product runs for all products.
        rec.clear();
        auto prd = open("RptWIPPrdWse", 128);
        // The product is asked for before anything is resolved: "Selected" with an empty box must
        // stop at the message.
        prd->OptSelected->setChecked(true);
        prd->cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please Select the product."));
        prd->CmbSelected->setText(QStringLiteral("Nothing Like It"));
        QVERIFY(!prd->ResolveSelection(prd->CmbSelected, true));
        QCOMPARE(rec.last().text, QStringLiteral("Product Name doesn't found"));
        prd->CmbSelected->setText(prdName);
        QVERIFY(prd->ResolveSelection(prd->CmbSelected, true));
        prd->OptAll->setChecked(true);
        // Unlike the layout above, this one keeps the tag when "All" is chosen. The run therefore
        // has to go by the option and not by the tag, which the missing product clause below
        // confirms.
        QCOMPARE(Tag(prd->CmbSelected), QString::number(prdId));
        rec.clear();
        prd->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(!screen.job.main.selectionFormula.contains(QStringLiteral("PrdMst.PrdId")));

        // Party-wise lists parties in CmbSelected and asks for a party.
        auto prty = open("RptWIPPrtyWse", 128);
        QVERIFY(prty->CmbSelected->count() > 0);
        prty->OptSelected->setChecked(true);
        prty->cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please Select the Party."));
    }

    // The date checks of the registers' forms.
    void dateChecks()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        auto dlg = open("RptWIPDatewise", 128);
        // The ends of the year in reverse order: both dates are within the year, so the order is
        // the one thing wrong.
        setDates(*dlg, to, from);
        dlg->cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("From Date Should not be Greater than To Date"));
        QCOMPARE(rec.last().title, QString());
        // One day before the year starts is the smallest step outside it.
        setDates(*dlg, from.addDays(-1), to);
        dlg->cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Out of financial year."));
        // The summary moves its dates into the year; the rejection summary refuses.
        rec.clear();
        auto sum = open("RptWIPSummary", 128);
        // Five days over at either end. After the click the pickers themselves must show the first
        // and the last day of the year, and the selection must start from the moved date, not the
        // typed one.
        setDates(*sum, from.addDays(-5), to.addDays(5));
        sum->cmdOk->click();
        QCOMPARE(screen.runs, 1);
        QCOMPARE(sum->DTPFrDt->value(), from);
        QCOMPARE(sum->DTPToDt->value(), to);
        QVERIFY(screen.job.main.selectionFormula.startsWith(QStringLiteral("{Sp.docdate} >= ") + RptDlgFrame::DateLiteral(from)));
        rec.clear();
        auto rej = open("RptRejSummary", 125);
        setDates(*rej, from.addDays(-5), to);
        rej->cmdOk->click();
        // Exactly one message, and the run count below stays at the one run the summary made.
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Out of financial year."));
        QCOMPARE(screen.runs, 1);
        // The product-and-party layouts test each date against the year.
        rec.clear();
        auto pp = open("RptWIPPrtyPrdWse", 128);
        // The From date is valid here and the To date lies one day past the end, so the message
        // can come from the test of the To date alone.
        setDates(*pp, from, to.addDays(1));
        pp->cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Date is out of financial year"));
        QCOMPARE(screen.runs, 1);
    }

    // The date-wise production register lists the parties when it opens for
    // 179 or 180; a chosen party adds its clause and names it in the title.
    void dateWisePartyOfProduction()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        auto dispatch = open("RptWIPDatewise", 128);
        // isVisibleTo asks whether the box would show once its window does. isVisible would also
        // need the window itself to be on screen.
        QVERIFY(!dispatch->cboParty->isVisibleTo(dispatch.get()));
        // For a dispatch kind just the party box is hidden; its label stays.
        QVERIFY(dispatch->lblParty->isVisibleTo(dispatch.get()));
        auto dlg = open("RptWIPDatewise", 179);
        QVERIFY(dlg->cboParty->isVisibleTo(dlg.get()));
        // The entry at the top carries id 0. As long as no party is picked, neither the selection
        // nor the title may mention one.
        QCOMPARE(dlg->cboParty->itemId(0), 0);
        setDates(*dlg, from, to);
        dlg->cmdOk->click();
        QVERIFY(!screen.job.main.selectionFormula.contains(QStringLiteral("Act1Id")));
        QVERIFY(!screen.job.main.formulas.value(7).contains(QStringLiteral("for the party")));
        // Picks an entry below the one with id 0. Its id goes into the selection and its text into
        // the title, so both are read back from the box and not written down here.
        dlg->cboParty->setListIndex(2);
        const qint64 party = dlg->cboParty->itemId();
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(screen.job.main.selectionFormula.endsWith(QStringLiteral(" and {SP.Act1Id} = ") + QString::number(party)));
        QVERIFY(screen.job.main.formulas.value(7).endsWith(QStringLiteral(" for the party ") + dlg->cboParty->text() + QLatin1Char('\'')));
    }

    // Kinds 165 and 170 hand the masters file as the seventh and eighth data
    // file; a layout without a template for the kind runs nothing.
    void dataFilesAndMissingTemplates()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        auto dlg = open("RptWIPPrdWse", 165);
        setDates(*dlg, from, to);
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The list counts from 0, so 6 and 7 are the seventh and eighth files.
        QCOMPARE(screen.job.main.dataFiles.value(6), G.strMstDb);
        QCOMPARE(screen.job.main.dataFiles.value(7), G.strMstDb);
        QVERIFY(screen.job.reportFileName.endsWith(QStringLiteral("rptPrdWseSal165New.rpt")));
        // The window stays open while the global kind changes, and the next click must run for
        // 128. The two extra files of the run before must be gone, which an empty entry 6 shows.
        G.intRptDocId = 128;
        dlg->cmdOk->click();
        QCOMPARE(screen.job.main.dataFiles.value(6), QString());

        auto prty = open("RptWIPPrtyWse", 125);
        setDates(*prty, from, to);
        prty->cmdOk->click();
        // Two runs of the product-wise window and this one.
        QCOMPARE(screen.runs, 3);
        // Kind 179 has a template in other layouts but none in this one. The click must end in one
        // message and leave the run count at 3.
        G.intRptDocId = 179;   // re-kinded by a menu item: no party-wise template
        prty->cmdOk->click();
        QCOMPARE(screen.runs, 3);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
    }

    // The rejection register lists a line with a rejected quantity and leaves
    // out a line of the same document with none.
    void rejectionListsOnlyRejectedLines()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdGrpId) values (9101, ?, 'Zinc Rejected Washer', 1), "
                                     "(9102, ?, 'Zinc Accepted Washer', 1)"),
                      {G.intNewId, G.intNewId});
        // The year's database is given its dates as ISO text, in the form the queries of this file
        // use.
        const QString date = from.addDays(3).toString(Qt::ISODate);
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                      "values (990001, ?, ?, 125, 'RJT', 1, ?, 0)"),
                       {G.intNewId, G.intOldId, date});
        // Qty2 is the quantity rejected and Qty3 the quantity accepted. The first line splits 10
        // into 3 and 7, the second 4 into 0 and 4, so the condition Qty2 > 0 keeps the first and
        // drops the second.
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty1, Qty2, Qty3, Rate) values "
                                      "(990001, 990001, 1, 9101, 10, 10, 3, 7, 5), (990002, 990001, 2, 9102, 4, 4, 0, 4, 5)"));
        // A date-wise, a product-wise and a summary layout, all over the whole year, so the
        // inserted document is in range for each.
        for (const char* window : {"RptRejDatewise", "RptRejPrdWse", "RptRejSummary"}) {
            auto dlg = open(window, 125);
            setDates(*dlg, from, to);
            dlg->cmdOk->click();
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            QVERIFY2(screen.text.contains(QStringLiteral("Zinc Rejected Washer")), window);
            QVERIFY2(!screen.text.contains(QStringLiteral("Zinc Accepted Washer")), window);
        }
        // The tests that follow use the same databases, so the document goes again, lines and
        // header.
        G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = 990001"));
        G.cnYear->exec(QStringLiteral("delete from SP where SPId = 990001"));
    }

    // Every register prints a line's quantities with its product's decimals:
    // 2.555 received (0.555 rejected, 2.000 accepted) of a product keeping
    // three decimals prints as 2.555 on the line of its amount 25.55 (2.555
    // x 10), in every template a register hands over, the summaries' sums
    // and the production register by bill included.
    void quantitiesPrintWithTheProductsDecimals()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        const qint64 prd = 9201;
        // The product's decimals are kept in PrdExt1, and '01300000' stands for a product that
        // keeps three.
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id, PrdExt1) "
                                     "values (?, ?, 'Gauge Wire Reel', 'GWR', 1, 1, '01300000')"),
                      {prd, G.intNewId});
        // An existing party, so that the layouts that print or group by party have a name to join
        // to.
        const qint64 party = GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId}).toLongLong();
        const QString date = from.addDays(20).toString(Qt::ISODate);
        // Every kind some register layout prints, and the issue by bill.
        QList<int> kinds{181};
        // Asks every layout about each number from 100 to 250 and keeps those with a template. The
        // list is seeded with 181 for the register by bill, and the contains test keeps a kind
        // from being added twice.
        for (int kind = 100; kind <= 250; ++kind)
            for (const RptRegister::Variant& v : RptRegister::Variants())
                if (!RptRegister::TemplateFor(v, kind).isEmpty() && !kinds.contains(kind))
                    kinds << kind;
        // The counter is raised before use, so the first document is 990101 and header and line
        // share the number. Rows with ids above 990100 belong to this test.
        qint64 id = 990100;
        for (int kind : std::as_const(kinds)) {
            ++id;
            G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                          "values (?, ?, ?, ?, 'DEC', 1, ?, ?)"),
                           {id, G.intNewId, G.intOldId, kind, date, party});
            // 0.555 and 2.000 make up the 2.555, and at a rate of 10 the line comes to 25.55.
            G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, Qty, Qty1, Qty2, Qty3, Rate) "
                                          "values (?, ?, 1, ?, 1, 2.555, 2.555, 0.555, 2.000, 10)"),
                           {id, id, prd});
        }
        // Runs when the test returns, also when a failed check returns early. It captures id by
        // reference and so deletes up to the last number given out.
        const auto remove = CleanUp([&] {
            G.cnYear->exec(QStringLiteral("delete from SPDet where SPDetId > 990100 and SPDetId <= ?"), {id});
            G.cnYear->exec(QStringLiteral("delete from SP where SPId > 990100 and SPId <= ?"), {id});
            G.cnMst->exec(QStringLiteral("delete from PrdMst where PrdId = ?"), {prd});
        });
        // The printed line of the product: its quantities and its amount.
        auto check = [&](const QString& what, bool receipt) {
            // A failed check in here leaves just the lambda. The test counts as failed, but the
            // loop that called it goes on to the next template.
            const QStringList lines = screen.text.split(QLatin1Char('\n'));
            // The blanks around the quantity keep out longer figures such as 12.555 or 2.5550, and
            // the amount has to be the last thing on the line.
            const auto line = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) {
                return l.contains(QStringLiteral(" 2.555 ")) && l.endsWith(QStringLiteral(" 25.55"));
            });
            QVERIFY2(line != lines.cend(), qPrintable(what + QLatin1Char('\n') + screen.text));
            if (receipt)
                QVERIFY2(line->contains(QStringLiteral(" 0.555 ")) && line->contains(QStringLiteral(" 2.000 ")),
                         qPrintable(what + QLatin1Char('\n') + *line));
        };
        QStringList printed;
        for (const RptRegister::Variant& v : RptRegister::Variants())
            for (int kind : std::as_const(kinds)) {
                const QString tpl = RptRegister::TemplateFor(v, kind);
                // Several layouts and kinds can share a template. The first pair that leads to it
                // is run and the rest are skipped.
                if (tpl.isEmpty() || printed.contains(tpl))
                    continue;
                auto dlg = open(v.className, kind);
                setDates(*dlg, from, to);
                dlg->cmdOk->click();
                QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
                // The captured job must name the template the table promised, or the check below
                // would judge the wrong layout.
                QVERIFY2(screen.job.reportFileName.endsWith(tpl.mid(1)), qPrintable(tpl));
                // Whether the split into rejected and accepted is printed is read off the report's
                // own text, since it depends on the template and not on the kind.
                const bool receipt = screen.text.contains(QStringLiteral("Rejected"));
                check(tpl + QLatin1Char(' ') + QString::number(kind), receipt);
                printed << tpl;
            }
        // The loop meets the templates in the order of layouts and kinds. Both lists are sorted so
        // that the comparison asks whether the same templates were printed, with none left out.
        printed.sort();
        QStringList all = RptRegister::AllTemplates();
        all.sort();
        QCOMPARE(printed, all);

        // This window is no variant and cannot go through open(), so the kind is set by hand
        // before it is built.
        G.intRptDocId = 181;
        RptIsuRecProdBom bom;
        setDates(bom, from, to);
        bom.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        check(QStringLiteral("RptIsuRecProdBom"), false);
    }

    // Three one-line documents of one day, of products keeping two, three
    // and nine decimals (1,000.00, 0.500 and 1.123456789 at 1.00), print
    // whole in every register layout from its window: each line's figure,
    // and the day's and the grand total with no cell marked too narrow. The
    // amounts total 1,001.62; the quantities 1001.623456789, printed with as
    // many of its decimals as its column holds.
    void mixedDecimalsPrintWholeInEveryRegister()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        const qint64 party = GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId}).toLongLong();
        // A day of the year without a document of the demo's.
        QDate day = from.addDays(3);
        while (GetFldVal(G.cnYear, QStringLiteral("select count(*) from SP where DocDate = ?"), {day.toString(Qt::ISODate)}).toLongLong() > 0)
            day = day.addDays(1);
        QVERIFY(day <= to);
        // The third character of ext1 follows the decimals the product keeps: 2, 3 and 9. With a
        // rate of 1, the quantities 1000, 0.5 and 1.123456789 are also the amounts.
        const struct {
            qint64 prd;
            const char* ext1;
            double qty;
        } lines[] = {{9211, "01200000", 1000}, {9212, "01300000", 0.5}, {9219, "01900000", 1.123456789}};
        for (const auto& l : lines)
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id, PrdExt1) "
                                         "values (?, ?, ?, ?, 1, 1, ?)"),
                          {l.prd, G.intNewId, QStringLiteral("Mixed %1").arg(l.prd), QStringLiteral("MX%1").arg(l.prd), QLatin1String(l.ext1)});
        QList<int> kinds{181};
        for (int kind = 100; kind <= 250; ++kind)
            for (const RptRegister::Variant& v : RptRegister::Variants())
                if (!RptRegister::TemplateFor(v, kind).isEmpty() && !kinds.contains(kind))
                    kinds << kind;
        // The three documents, of one kind at a time (a layout may list several kinds).
        qint64 id = 990500;
        // Ids keep rising from call to call and are not used twice; the document number is derived
        // from the id, so 990501 becomes number 1.
        auto addDocuments = [&](int kind) {
            for (const auto& l : lines) {
                ++id;
                G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                              "values (?, ?, ?, ?, 'MIX', ?, ?, ?)"),
                               {id, G.intNewId, G.intOldId, kind, id - 990500, day.toString(Qt::ISODate), party});
                // A receipt's quantity rejected is its whole quantity, so the
                // rejection registers list it too.
                G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, Qty, Qty1, Qty2, Qty3, Rate) "
                                              "values (?, ?, 1, ?, 1, ?, ?, ?, ?, 1)"),
                               {id, id, l.prd, l.qty, l.qty, l.qty, l.qty});
            }
        };
        // Deletes the whole range up to the current id. Calling it when nothing is left does no
        // harm, so the clean-up can call it again after the loop has.
        auto removeDocuments = [&] {
            G.cnYear->exec(QStringLiteral("delete from SPDet where SPDetId > 990500 and SPDetId <= ?"), {id});
            G.cnYear->exec(QStringLiteral("delete from SP where SPId > 990500 and SPId <= ?"), {id});
        };
        // Covers an early return between adding and removing, and the last three documents, which
        // have no removal of their own.
        const auto remove = CleanUp([&] {
            removeDocuments();
            G.cnMst->exec(QStringLiteral("delete from PrdMst where PrdId in (9211, 9212, 9219)"));
        });
        // The quantity totals: 1001.623456789 with at least two of its decimals.
        static const QRegularExpression total(QStringLiteral("(?<![0-9.,])1,?001\\.62[0-9]*(?![0-9])"));
        auto check = [&](const QString& what) {
            const QString where = what + QLatin1Char('\n') + screen.text;
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            QVERIFY2(!screen.text.contains(QStringLiteral("**")), qPrintable(where));
            // The single quantity is expected without a thousands comma and the total with one.
            // The total has no blank after it, because it may end the line or carry further
            // decimals.
            for (const char* figure : {" 1000.00 ", " 0.500 ", " 1.123456789 ", " 1,001.62"})
                QVERIFY2(screen.text.contains(QLatin1String(figure)), qPrintable(QLatin1String(figure) + QLatin1Char(' ') + where));
            int totals = 0;
            for (const QRegularExpressionMatch& m : total.globalMatch(screen.text)) {
                // The exact total rounded to the decimals shown.
                const QString shown = QString(m.captured()).remove(QLatin1Char(','));
                // The places are counted from the printed text: "1001.6235" has 9 characters with
                // the point at index 4, so 9 - 4 - 1 = 4, and the exact total at four places is
                // 1001.6235 again.
                const int places = int(shown.size() - shown.indexOf(QLatin1Char('.')) - 1);
                QVERIFY2(shown == QString::number(1001.623456789, 'f', places), qPrintable(shown + QLatin1Char(' ') + where));
                ++totals;
            }
            // At least the day's total and the grand total must be there. Without this, a report
            // with no totals would pass the loop above unseen.
            QVERIFY2(totals >= 2, qPrintable(where));
        };
        QStringList printed;
        for (const RptRegister::Variant& v : RptRegister::Variants())
            for (int kind : std::as_const(kinds)) {
                const QString tpl = RptRegister::TemplateFor(v, kind);
                if (tpl.isEmpty() || printed.contains(tpl))
                    continue;
                // The documents must be in the database before the click and are removed right
                // after it. One layout selects 130, 179 and 181 together, so leftovers of another
                // kind would swell its totals.
                addDocuments(kind);
                auto dlg = open(v.className, kind);
                setDates(*dlg, day, day);
                dlg->cmdOk->click();
                removeDocuments();
                // The check comes after the removal because it works on the captured text and
                // needs no rows any more.
                check(tpl + QLatin1Char(' ') + QString::number(kind));
                printed << tpl;
            }
        // Counting is enough here: the loop adds a template once at most, and the test before
        // compares the names themselves.
        QCOMPARE(printed.size(), RptRegister::AllTemplates().size());
        addDocuments(181);
        G.intRptDocId = 181;
        RptIsuRecProdBom bom;
        setDates(bom, day, day);
        bom.cmdOk->click();
        check(QStringLiteral("RptIsuRecProdBom"));
        QCOMPARE(printed.size() + 1, 25);
    }

    // The listings fed from the work file print a product's quantities with
    // its decimals too: a receipt of 2.555 and an issue of 1.25 of a product
    // keeping three decimals, in its stock ledger and its date-wise movement
    // (2.555 in, 1.250 out, 1.305 left).
    void stockListingsPrintQuantitiesWithTheProductsDecimals()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        // Postings supplies the new product's id and stores the documents that the two listings
        // draw on.
        Postings post;
        const qint64 prd = post.newProduct();
        const QString name = QStringLiteral("Gauge Wire Coil");
        // The product must be in the masters before either window is built, because it is chosen
        // by name in both.
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id, PrdExt1) "
                                     "values (?, ?, ?, 'GWC', 1, 1, '01300000')"),
                      {prd, G.intNewId, name});
        const QDate d = from.addDays(40);
        // A receipt on one day and an issue on the next leave 2.555 - 1.25 = 1.305.
        post.store(125, d, prd, 2.555);
        post.store(128, d.addDays(1), prd, 1.25);
        auto check = [&](const QString& what) {
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            // The balance is looked for with the line end behind it, as it is the last figure on
            // its line. That also rules out further decimals after 1.305.
            for (const QString& figure : {QStringLiteral(" 2.555"), QStringLiteral(" 1.250"), QStringLiteral(" 1.305\n")})
                QVERIFY2(screen.text.contains(figure), qPrintable(what + QLatin1Char('\n') + screen.text));
        };

        RptStockLedger ledger;
        ledger.CboProduct->setText(name);
        // The typed name has to be resolved before the run, and here the test calls that step
        // itself.
        QVERIFY(ledger.CboProductValidate());
        setDates(ledger, from, to);
        ledger.RunReport();
        check(QStringLiteral("stock ledger"));

        rptStkMntDtPrd dateWise;
        // Ticks the product by the name in column 1. If it were not listed, nothing would be
        // ticked and the figures looked for below would be missing.
        for (int r = 0; r < dateWise.lvwProducts->rows(); ++r)
            if (dateWise.lvwProducts->text(r, 1) == name)
                dateWise.lvwProducts->setChecked(r, true);
        setDates(dateWise, from, to);
        dateWise.cmdOk->click();
        check(QStringLiteral("date-wise movement"));
    }

    // A summary register's totals equal the sum of the date-wise register's
    // lines for the same kind and dates.
    void summaryTotalsEqualTheDateWiseLines()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        // Six months inside the year and not the whole of it, so a register that ignored its dates
        // would show a different total.
        const QDate a = from.addMonths(1), b = from.addMonths(7);
        auto dates = open("RptWIPDatewise", 128);
        setDates(*dates, a, b);
        dates->cmdOk->click();
        // Read at once, before the summary's run puts its own text into the capture.
        const QList<double> lineTotal = grandTotal(screen.text);
        auto sum = open("RptWIPSummary", 128);
        setDates(*sum, a, b);
        sum->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const QList<double> summaryTotal = grandTotal(screen.text);
        // Checked before the comparison, because two empty lists would be equal and prove nothing.
        QCOMPARE(summaryTotal.size(), 2);
        QCOMPARE(summaryTotal, lineTotal);
        // And the data itself.
        const double qty = GetFldVal(G.cnYear, QStringLiteral("select sum(Qty) from SPDet join SP on SP.SPId = SPDet.SPId "
                                                              "where DocId = 128 and DocDate between ? and ?"),
                                     {a.toString(Qt::ISODate), b.toString(Qt::ISODate)}).toDouble();
        QVERIFY(qty > 0);
        // The first figure of the line is the quantity. QCOMPARE allows doubles a tiny relative
        // difference, which takes up the rounding noise of the sum.
        QCOMPARE(summaryTotal.first(), qty);
    }

    // The preview shows what the text file holds, page for page, from its
    // compact pages; closing it while pages are still being laid out stops
    // the layout.
    void previewKeepsEveryPage()
    {
        // No ScreenCapture in this test: the report has to reach a real preview window.
        MsgRecorder rec;
        auto dlg = open("RptWIPDatewise", 128);
        setDates(*dlg, from, to);
        // The report goes to a file first and then, from the same window and dates, to the screen.
        // The file is the measure for the preview.
        dlg->optFile->setChecked(true);
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("dispatch.txt"));
        dlg->txtFileName->setText(file);
        dlg->cmdOk->click();
        dlg->optScreen->setChecked(true);
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // A QPointer turns null by itself when its object is destroyed, which is how the test
        // learns below that a closed preview is really gone.
        QPointer<rpt::ReportPreview> preview = qobject_cast<rpt::ReportPreview*>(dlg->Cr.PreviewWindow());
        QVERIFY(preview);
        // Pages are still being laid out after the window is open, so the count and the page label
        // are not final before this returns.
        preview->waitForAllPages();
        const QString text = readFile(file);
        // The form feed stands between pages, so three of them mean four pages.
        const QStringList pages = text.split(QLatin1Char('\f'));
        QCOMPARE(preview->pageCount(), pages.size());
        // Makes sure the demo gives a report long enough for the comparison page by page to mean
        // something.
        QVERIFY(pages.size() > 3);
        QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("lblPage"))->text(),
                 QStringLiteral("Page 1 of %1").arg(pages.size()));
        // Exported from the preview, the pages read as the run's own file.
        const QString exported = out.filePath(QStringLiteral("exported.txt"));
        preview->exportTo(exported);
        QCOMPARE(readFile(exported), text);
        preview->close();
        // Closing and destroying are separate steps, so the test lets events run until the pointer
        // is null or the time is up.
        QTRY_VERIFY_WITH_TIMEOUT(preview.isNull(), kEventWaitMs);
        // Closed at once: the layout behind it stops.
        dlg->cmdOk->click();
        preview = qobject_cast<rpt::ReportPreview*>(dlg->Cr.PreviewWindow());
        QVERIFY(preview);
        // This time nothing waits for the pages, so the window can close in the middle of the
        // layout and must still be destroyed without a message.
        preview->close();
        QTRY_VERIFY_WITH_TIMEOUT(preview.isNull(), kEventWaitMs);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // The production register by bill: its formula texts, the file output
    // with its message, and the error box of a failed run.
    void productionRegisterByBill()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        G.intRptDocId = 181;
        RptIsuRecProdBom dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Report View "));
        // The window opens with the same date in both boxes, so a test that wants the year has to
        // set it.
        QCOMPARE(dlg.DTPFrDt->value(), dlg.DTPToDt->value());
        QVERIFY(!dlg.txtFileName->isVisibleTo(&dlg));
        QCOMPARE(dlg.txtFileName->objectName(), QStringLiteral("TxtFilename"));
        setDates(dlg, from, to);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const QString n = QString::number(G.intNewId), o = QString::number(G.intOldId);
        // As in the product-wise registers, no blank stands between the first date and "and". This
        // selection has no join between header and lines.
        QCOMPARE(screen.job.main.selectionFormula,
                 QStringLiteral("{Sp.DocDate} >= ") + RptDlgFrame::DateLiteral(from) + QStringLiteral("and {Sp.DocDate} <= ") +
                     RptDlgFrame::DateLiteral(to) + QStringLiteral(" and {SP.DocId} = 181 and {SP.NewId} = ") + n +
                     QStringLiteral(" and {SP.OldId} = ") + o);
        // The heading writes its dates with the month's short name, unlike the dd/MM/yyyy of the
        // other registers' titles.
        const QString span = from.toString(QStringLiteral("dd-MMM-yyyy")) + QStringLiteral(" To ") + to.toString(QStringLiteral("dd-MMM-yyyy"));
        QCOMPARE(screen.job.main.formulas.value(5), QStringLiteral("RptHead='Issue to Production (Bom) Report ") + span + QLatin1Char('\''));
        // The two parts of the address are joined with nothing between them.
        QCOMPARE(screen.job.main.formulas.value(2), QStringLiteral("CompAdd= '") + G.strCompAdd1 + G.strCompAdd2 + QLatin1Char('\''));
        QVERIFY(!screen.job.main.formulas.contains(3));
        // The masters file is the fifth data file here, against the sixth in the other registers.
        QCOMPARE(screen.job.main.dataFiles.value(4), G.strMstDb);
        QVERIFY(screen.job.rows > 0);
        QVERIFY(screen.text.contains(QStringLiteral("Issue to Production (Bom) Report")));

        // To a file: prod.Txt in the output folder (shown in the box), then
        // the message.
        G.intRptDocId = 182;
        dlg.optFile->setChecked(true);
        QVERIFY(dlg.txtFileName->isVisibleTo(&dlg));
        // No name has been entered yet, so the click must stop at the message.
        dlg.cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        rec.clear();
        QTemporaryDir out;
        // A bare name is placed in this folder. "prod" shows in the box as the full path without
        // an extension, while the file written is prod.Txt.
        rpt::SetOutputFolder(out.path());
        dlg.txtFileName->setText(QStringLiteral("prod"));
        dlg.cmdOk->click();
        const QString file = out.filePath(QStringLiteral("prod.Txt"));
        QCOMPARE(dlg.txtFileName->text(), QDir::toNativeSeparators(out.filePath(QStringLiteral("prod"))));
        // One message in all: the earlier one was cleared, and a successful file run reports
        // exactly once.
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Report Transferd in ' ") + QDir::toNativeSeparators(file) +
                                      QStringLiteral(" ' File Successfully."));
        QCOMPARE(rec.last().title, QStringLiteral("Stock Transfer Out Report ( To File )"));
        QVERIFY(readFile(file).contains(QStringLiteral("Recive From Production (Bom) Report")));

        // The order of the dates, then a missing template: one critical box.
        rec.clear();
        setDates(dlg, to, from);
        dlg.cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("From Date Should not be Greater than To Date"));
        rec.clear();
        setDates(dlg, from, to);
        dlg.optScreen->setChecked(true);
        const QString tpl = QDir(G.strAppPath).filePath(QStringLiteral("RptIsuRecProdBom.rpt"));
        // Renaming the template makes the run fail. It gets its name back straight after the click
        // and ahead of the checks, because a failed check returns from the test and would leave
        // the template missing.
        QFile::rename(tpl, tpl + QStringLiteral(".bak"));
        dlg.cmdOk->click();
        QFile::rename(tpl + QStringLiteral(".bak"), tpl);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Quorvel internal error(Printing)"));
        QVERIFY(rec.last().text.startsWith(QStringLiteral("Quorvel library detected following error.\r\r")));
    }
};

// The .moc file is included below because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code that way; without it the program would not link.
QV_TEST_MAIN(TestRegisters)
#include "tst_Registers.moc"
