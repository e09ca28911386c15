// The report dialog frame: picker defaults and validation, the four checking
// forms, the output choice, where spare height goes, the date literal, the guarded steps and the runs
// in the work database.
#include "core/LibWin.h"
#include "platform/db/Server.h"
#include "platform/report/OutputFile.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ProgressPace.h"
#include "platform/ui/ServerWaitNotice.h"
#include "reports/RptDlgFrame.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace ui;

namespace {

// A dialog on the frame with one check of its own and a run table.
class TstRptDlg : public RptDlgFrame {
public:
    // The frame is set up in one call, so the options have to be complete before SetUpFrame. The
    // constructor's second argument is the answer OwnChecks gives, which lets a test refuse at
    // that last check while the dates themselves are in order.
    explicit TstRptDlg(CheckForm form, bool ownCheckPasses = true) : m_own(ownCheckPasses)
    {
        FrameOptions o;
        o.checkForm = form;
        o.orderStyle = vbInformation;
        // The title of the box for reversed dates. It is spelled here exactly as the rows of
        // checkingForms expect it, so the two have to change together.
        o.orderTitle = QStringLiteral("Vlidation Messgae");
        // The tables that hold a run's rows and the column that holds its id. The run tests write
        // to both tables through addRows and count both through runRows, so a run that is cleared
        // from one table alone still shows.
        o.runTables = {QStringLiteral("Prdn1"), QStringLiteral("Prdn2")};
        o.runIdColumn = QStringLiteral("ReportId");
        SetUpFrame(o);
    }
    bool OwnChecks() override
    {
        // Counted so that a test can tell whether ValidateInput got this far: checkingForms
        // expects 1 call after the frame's own checks pass and 0 after they refuse.
        ++ownChecks;
        return m_own;
    }
    int ownChecks = 0;

private:
    bool m_own;
};

// A register over two joined tables, grouped by date, with a summed quantity to three decimals.
// registerFormulaWithLiteralsSelectsTheRightRows writes it to disk, and the later tests that name
// TstRegister.rpt use that copy.
const char* kRegisterTemplate = R"(formula CompName
formula RptTitle
table SP
table SPDet join {SPDet.SPId} = {SP.SPId}
header center bold "{@CompName}"
header center "{@RptTitle}"
group header "Date {SP.DocDate}" = {SP.DocDate}
column "No"   8 = {SP.DocNo}
column "Qty" 12 dec 3 sum = {SPDet.Qty}
)";

// The words of the notice of a wait for the server over the active window:
// the windows' thread waits for a helper's work (db::awaitServerWork), told
// as a wait for the server; empty when no notice stood.
QString noticeWords()
{
    // One permit, released by the timer's slot once it has read the notice, ends the wait below.
    QSemaphore done;
    QString words;
    QTimer timer;
    timer.setInterval(20);
    // The timer lives in the windows' thread, so this slot runs when the wait lets events through,
    // which is also when the notice can be seen. Testing that words is empty keeps the first text
    // found.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ServerWaitNotice") && w->isVisible())
                if (auto* label = w->findChild<QLabel*>(QStringLiteral("ServerWaitText")); label && words.isEmpty()) {
                    words = label->text();
                    timer.stop();
                    done.release();
                }
    });
    timer.start();
    // Without a notice the wait ends here instead of hanging: the condition turns true at the
    // deadline, words stays empty, and the caller's check for the expected text fails.
    QDeadlineTimer limit(kEventWaitMs);
    db::awaitServerWork([&](int ms) { return done.tryAcquire(1, ms) || limit.hasExpired(); });
    return words;
}

}  // namespace

// The slots share one installation and the global G, and Qt Test runs them in the order they are
// declared. That order matters for the template file, which an early slot writes and later ones
// use. The financial year in G is put back before each slot, while the rows that a slot writes to
// the work database stay until its runs are given up.
class TestRptDlgFrame : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    // The year's bounds as the installation left them, kept because pickerDefaults moves the end
    // of the year.
    QDate savedFr, savedTo;

private slots:
    void initTestCase()
    {
        // The installation comes first: the dates saved from G below are those of its demo year.
        inst = std::make_unique<TestInstallation>(60);
        savedFr = G.dtFrDt;
        savedTo = G.dtToDt;
    }
    void cleanupTestCase() { inst.reset(); }
    void init()
    {
        // Runs before each test function and each data row, so a year changed by one test does not
        // reach the next, even if that test ended early.
        G.dtFrDt = savedFr;
        G.dtToDt = savedTo;
    }

    // The expected text depends on the size of each number: below ten it has a leading zero and no
    // space after the comma, from ten on a space and no zero. So month 4 gives ",04" and month 10
    // gives ", 10"; the rows with 9 and 10 stand on either side of that change.
    void dateLiteral_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("literal");
        QTest::newRow("first of April") << QDate(2024, 4, 1) << "date( 2024,04,01)";
        QTest::newRow("fifteenth of October") << QDate(2024, 10, 15) << "date( 2024, 10, 15)";
        QTest::newRow("ninth month and day") << QDate(2024, 9, 9) << "date( 2024,09,09)";
        QTest::newRow("tenth day, twelfth month") << QDate(2025, 12, 10) << "date( 2025, 12, 10)";
    }
    void dateLiteral()
    {
        QFETCH(QDate, date);
        QFETCH(QString, literal);
        QCOMPARE(RptDlgFrame::DateLiteral(date), literal);
    }

    void registerFormulaWithLiteralsSelectsTheRightRows()
    {
        // The leading backslash belongs to the way template names are passed to TemplatePath;
        // handOverRunsTheRegisterOrder gives the same form as templateName. This slot has to stay
        // ahead of the others that use the file, as they do not write it themselves.
        QFile f(RptDlgFrame::TemplatePath(QStringLiteral("\\TstRegister.rpt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kRegisterTemplate);
        // Closed before the report runs: QFile buffers what is written, and the engine could
        // otherwise read a file that is still empty or cut short.
        f.close();
        // The To date pairs a month below ten with a day above it, a mix that the rows of
        // dateLiteral do not have, so here the formula also has to be read correctly with both
        // spacings in one literal.
        const QDate from(2024, 6, 1), to(2024, 9, 30);
        // The expected count and sum come straight from the year's database, with the same
        // conditions as the selection formula and both end dates included. The result stays on its
        // one row, because the sum is read from it again at the end of the test.
        auto rs = G.cnYear->query(QStringLiteral(
            "select count(*) as n, coalesce(sum(SPDet.Qty), 0) as q from SP, SPDet where SP.SPId = SPDet.SPId and SP.DocId = 128 "
            "and SP.DocDate >= ? and SP.DocDate <= ? and SP.NewId = ?"), {from, to, G.intNewId});
        QVERIFY(rs.next());
        const qint64 expected = rs.lng(QStringLiteral("n"));
        // Guards against an empty comparison: with no rows in the range, a report that selects
        // nothing would match as well.
        QVERIFY2(expected > 0, "the demo year has dispatches of kind 128 in the range");
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        dlg.Cr.setReportFileName(RptDlgFrame::TemplatePath(QStringLiteral("\\TstRegister.rpt")));
        // The fields are written as {Sp.docdate} here and {SP.DocDate} in the template, so the
        // test also depends on names being matched whatever their case. The last condition repeats
        // the template's join.
        dlg.Cr.setSelectionFormula(QStringLiteral("{Sp.docdate} >= ") + RptDlgFrame::DateLiteral(from) +
                                   QStringLiteral(" and {Sp.docdate} <= ") + RptDlgFrame::DateLiteral(to) +
                                   QStringLiteral("  and {SP.NewId} = %1 and {SP.DocId} = 128 and {SP.SPId} = {SPDet.SPId}").arg(G.intNewId));
        // One entry for each of the template's two tables; both are in the year's database, so
        // both get the same path.
        dlg.Cr.setDataFiles(0, G.strYearDb);
        dlg.Cr.setDataFiles(1, G.strYearDb);
        dlg.SetCompanyFormulas();
        // Destination 2 is the file, as outputChoice shows: 0 for the screen, 1 for the printer, 2
        // for a file.
        dlg.Cr.setDestination(2);
        QTemporaryDir folder;
        dlg.Cr.setPrintFileName(folder.filePath(QStringLiteral("reg.txt")));
        // Setting the action to 1 runs the report. An engine error would come back from Guard as
        // false with a box recorded, so the two checks together say that the run went through
        // without a word.
        QVERIFY(dlg.Guard([&] { dlg.Cr.setAction(1); }));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(dlg.Cr.LastJob().rows, expected);
        QFile out(folder.filePath(QStringLiteral("reg.txt")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(out.readAll());
        QVERIFY(text.contains(QStringLiteral("Grand Total")));
        // The quantity column has three decimals, so the sum is written the same way and without
        // thousands separators: 1234.5 is looked for as 1234.500.
        QVERIFY(text.contains(QString::number(rs.num(QStringLiteral("q")), 'f', 3)));
    }

    void handOverRunsTheRegisterOrder()
    {
        MsgRecorder rec;
        rpt::JobRecord seen;
        int runs = 0;
        // The handler receives the finished job, so the test can look at what the report control
        // was given. The handler it replaces is returned and has to be put back.
        auto old = rpt::setOutputHandler([&](const rpt::JobRecord& j, const QString&) {
            seen = j;
            ++runs;
        });
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        dlg.Cr.setFormulas(9, QStringLiteral("Stale= 'from an earlier run'"));   // Reset clears it
        RptDlgFrame::HandOver h;
        h.selection = QStringLiteral("{Sp.docdate} >= ") + RptDlgFrame::DateLiteral(dlg.DTPFrDt->value()) +
                      QStringLiteral(" and {SP.SPId} = {SPDet.SPId}");
        // Reads the formula already set on the control and appends to it, so it has to be called
        // after the selection is in place and before the report runs. The check of
        // selectionFormula below fails if either order changes.
        h.afterSelection = [&] { dlg.Cr.setSelectionFormula(dlg.Cr.SelectionFormula() + QStringLiteral(" and {SP.Act1Id} = 5")); };
        h.templateName = QStringLiteral("\\TstRegister.rpt");
        h.titleFormula = QStringLiteral("RptTitle = 'Date Wise GDN - Sales Report'");
        h.dataFiles = {{0, G.strYearDb}, {1, G.strYearDb}};
        QVERIFY(dlg.HandOverReport(h));
        // Put back before the checks on the job, since a failed check returns from the slot and
        // the handler refers to this slot's locals.
        setOutputHandler(old);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(runs, 1);
        // State 2, and the window parts checked below, are the values that SetRptWindow gives by
        // itself in libraryWindowSwitchesReachTheReportControl.
        QCOMPARE(seen.windowState, 2);
        QCOMPARE(seen.main.selectionFormula, h.selection + QStringLiteral(" and {SP.Act1Id} = 5"));
        // Formulas are kept by slot number: the company's name is expected in slot 1 and the title
        // in slot 7. The comparison is exact, down to the missing space before the equals sign.
        QCOMPARE(seen.main.formulas.value(1), QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        QCOMPARE(seen.main.formulas.value(7), h.titleFormula);
        QVERIFY(!seen.main.formulas.contains(9));
        QCOMPARE(dlg.Cr.WindowParts(), int(rpt::WinAll & ~rpt::WinDrillDown));

        // Refused input: nothing runs.
        dlg.DTPFrDt->setValue(G.dtToDt);
        dlg.DTPToDt->setValue(G.dtFrDt);
        old = rpt::setOutputHandler([&](const rpt::JobRecord&, const QString&) { ++runs; });
        QVERIFY(!dlg.HandOverReport(h));
        // From and To are now both the year's first day, which passes as a range of one day. What
        // refuses this time is the empty file name, and that gives the second box.
        dlg.DTPFrDt->setValue(G.dtFrDt);
        dlg.optFile->setChecked(true);
        QVERIFY(!dlg.HandOverReport(h));
        setOutputHandler(old);
        QCOMPARE(runs, 1);
        QCOMPARE(rec.count(), 2);
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
    }

    void formulaErrorIsReportedAndNothingIsWritten()
    {
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        dlg.Cr.setReportFileName(RptDlgFrame::TemplatePath(QStringLiteral("\\TstRegister.rpt")));
        // The doubled "and" is the error. The position in the expected message follows from the
        // text before it: "{Sp.docdate} >= " takes 16 characters and the date literal 17 when
        // month and day are below ten, which makes 33; " and " fills 34 to 38, so the second "and"
        // starts at character 39.
        dlg.Cr.setSelectionFormula(QStringLiteral("{Sp.docdate} >= ") + RptDlgFrame::DateLiteral(G.dtFrDt) +
                                   QStringLiteral(" and and {SP.DocId} = 128"));
        dlg.Cr.setDataFiles(0, G.strYearDb);
        dlg.Cr.setDataFiles(1, G.strYearDb);
        dlg.Cr.setDestination(2);
        QTemporaryDir folder;
        const QString out = folder.filePath(QStringLiteral("bad.pdf"));
        dlg.Cr.setPrintFileName(out);
        QVERIFY(!dlg.Guard([&] { dlg.Cr.setAction(1); }));
        QCOMPARE(rec.count(), 1);
        QVERIFY2(rec.last().text.startsWith(QStringLiteral("Error in formula at character 39: a value expected, but found \"and\" 20503")),
                 qPrintable(rec.last().text));
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
        QVERIFY(!QFile::exists(out));
    }

    void pickerDefaults()
    {
        {
            // Today after the year: the To date opens at the year's last day.
            TstRptDlg dlg(RptDlgFrame::YearBounds);
            QCOMPARE(dlg.DTPFrDt->value(), G.dtFrDt);
            QCOMPARE(dlg.DTPToDt->value(), G.dtToDt);
            QCOMPARE(dlg.DTPFrDt->customFormat(), QStringLiteral("dd-MM-yyyy"));
            QVERIFY(dlg.optScreen->isChecked());
        }
        // Set before the dialog is made, because the pickers take their defaults in its
        // constructor. With the year's end 30 days ahead, today lies inside the year and is the
        // earlier of the two, so the To date opens at today.
        G.dtToDt = QDate::currentDate().addDays(30);
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        QCOMPARE(dlg.DTPToDt->value(), QDate::currentDate());
    }

    void pickerValidationMovesDatesIntoTheYear()
    {
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        // Setting a picker's value from code does not correct it; the test calls the validation
        // itself, which moves the date to the nearest end of the year and says so in a box.
        dlg.DTPFrDt->setValue(G.dtFrDt.addDays(-3));
        dlg.FrDtValidate();
        QCOMPARE(dlg.DTPFrDt->value(), G.dtFrDt);
        QVERIFY(rec.last().text.startsWith(QStringLiteral("Date is ealier than the selected financial year. ")));
        dlg.DTPToDt->setValue(G.dtToDt.addDays(1));
        dlg.ToDtValidate();
        QCOMPARE(dlg.DTPToDt->value(), G.dtToDt);
        QCOMPARE(rec.count(), 2);
        // A date inside the year is left as it is and adds no box, so the count stays at 2.
        dlg.DTPToDt->setValue(G.dtFrDt.addDays(10));
        dlg.ToDtValidate();
        QCOMPARE(dlg.DTPToDt->value(), G.dtFrDt.addDays(10));
        QCOMPARE(rec.count(), 2);
    }

    void checkingForms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("fromOffset");   // days from the year's first day
        // Counted from the year's first day as well, not from its last: 400 is past the end of a
        // year of 365 or 366 days.
        QTest::addColumn<int>("toOffset");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("focus");
        // Kept as int because the column is declared as int and Qt Test requires the type of each
        // value to match its column; checkingForms casts it back.
        const int yb = RptDlgFrame::YearBounds, fit = RptDlgFrame::FitIntoYear, yt = RptDlgFrame::YearTest,
                  ord = RptDlgFrame::OrderOnly;
        QTest::newRow("same day passes") << yb << 10 << 10 << true << "" << "" << "";
        QTest::newRow("from before the year") << yb << -1 << 10 << false << "Out of financial year." << "Validation Message" << "DTPFrDt";
        QTest::newRow("to after the year") << yb << 0 << 400 << false << "Out of financial year." << "Validation Message" << "DTPToDt";
        // The dates 0 and -5 are also in reverse order, but the check of the year comes first and
        // its box is the one expected. The focus goes to the From picker here, unlike the row
        // above.
        QTest::newRow("to before the year") << yb << 0 << -5 << false << "Out of financial year." << "Validation Message" << "DTPFrDt";
        // Both dates are inside the year, so the order check alone can refuse. An empty focus
        // column means that the row says nothing about where the focus goes.
        QTest::newRow("from after to") << yb << 20 << 10 << false << "From Date Should not be Greater than To Date"
                                       << "Vlidation Messgae" << "";
        // Both dates are outside and both are moved, -5 to the first day and 400 to the last. The
        // test looks at the last box, which is the one about the To date.
        QTest::newRow("fit: dates moved in, then pass") << fit << -5 << 400 << true << "Date is after the selected financial year. "
                                                        << "Validation message" << "";
        QTest::newRow("year test: from outside") << yt << -1 << 10 << false << "Date is out of financial year"
                                                 << "Validation Message" << "DTPFrDt";
        QTest::newRow("year test: to outside") << yt << 1 << 400 << false << "Date is out of financial year"
                                               << "Validation Message" << "DTPToDt";
        // The same offsets would be refused by the forms that test the year; this form compares
        // the two dates with each other and nothing else.
        QTest::newRow("order only ignores the year") << ord << -10 << 400 << true << "" << "" << "";
        QTest::newRow("order only refuses reversed") << ord << 30 << 2 << false
                                                     << "From Date Should not be Greater than To Date" << "Vlidation Messgae" << "";
    }
    void checkingForms()
    {
        QFETCH(int, form);
        QFETCH(int, fromOffset);
        QFETCH(int, toOffset);
        QFETCH(bool, passes);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QString, focus);
        MsgRecorder rec;
        TstRptDlg dlg{RptDlgFrame::CheckForm(form)};
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        // The focus starts on Ok, so a row that expects a picker to have it proves that the check
        // moved it there.
        dlg.cmdOk->setFocus();
        dlg.DTPFrDt->setValue(G.dtFrDt.addDays(fromOffset));
        dlg.DTPToDt->setValue(G.dtFrDt.addDays(toOffset));
        QCOMPARE(dlg.ValidateInput(), passes);
        QCOMPARE(dlg.ownChecks, passes ? 1 : 0);
        if (message.isEmpty()) {
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        } else {
            // Compared by their beginning, since a message may go on after these words, as the one
            // for a date moved into the year does.
            QVERIFY2(rec.last().text.startsWith(message), qPrintable(rec.dump()));
            QCOMPARE(rec.last().title, title);
        }
        if (!focus.isEmpty())
            QCOMPARE(FocusForKeys(0)->objectName(), focus);
        if (form == RptDlgFrame::FitIntoYear) {
            QCOMPARE(dlg.DTPFrDt->value(), G.dtFrDt);
            QCOMPARE(dlg.DTPToDt->value(), G.dtToDt);
        }
    }

    void enterMovesToTheNextControl()
    {
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        dlg.DTPFrDt->setFocus();
        QTest::keyClick(FocusForKeys(), Qt::Key_Return);
        // The focus may move a little later than the key press, so the check is repeated until the
        // limit. While no widget has the focus the name counts as empty instead of being read
        // through a null pointer.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), QStringLiteral("DTPToDt"), kEventWaitMs);
        QVERIFY(dlg.isVisible());
    }

    // A window taller than its controls keeps the output frame at its own
    // height, the spare room above the buttons; a list in the selection
    // takes the height instead.
    void spareHeightGoesAboveTheButtons()
    {
        MsgRecorder rec;
        TstRptDlg plain(RptDlgFrame::YearBounds);
        // 200 pixels more than the controls ask for. The checks below look for more than 150 of
        // them, which leaves room for the spacing of the style in use.
        plain.resize(plain.sizeHint().width(), plain.sizeHint().height() + 200);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain, kEventWaitMs));
        QCOMPARE(plain.fraOutPut->height(), plain.fraOutPut->sizeHint().height());
        QVERIFY(plain.cmdOk->y() > plain.fraOutPut->geometry().bottom() + 150);

        TstRptDlg withList(RptDlgFrame::YearBounds);
        auto* list = new QListWidget(&withList);
        withList.selectionArea()->addWidget(list);
        // The size hint is taken after the list was added, so the 200 pixels are spare beyond the
        // list's own height. The list has to take at least 150 of them, and the gap above the
        // buttons stays below 40.
        withList.resize(withList.sizeHint().width(), withList.sizeHint().height() + 200);
        withList.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withList, kEventWaitMs));
        QVERIFY(list->height() >= list->sizeHint().height() + 150);
        QVERIFY(withList.cmdOk->y() - withList.fraOutPut->geometry().bottom() < 40);
    }

    void ownChecksRefuse()
    {
        MsgRecorder rec;
        // The default dates pass the frame's checks, so the refusal can come from OwnChecks alone,
        // and the count shows that it was asked once.
        TstRptDlg dlg(RptDlgFrame::YearBounds, false);
        QVERIFY(!dlg.ValidateInput());
        QCOMPARE(dlg.ownChecks, 1);
    }

    void outputChoice()
    {
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        QVERIFY(dlg.ApplyOutput());
        QCOMPARE(dlg.Cr.Destination(), 0);
        dlg.optPrinter->setChecked(true);
        QVERIFY(dlg.ApplyOutput());
        QCOMPARE(dlg.Cr.Destination(), 1);
        dlg.optFile->setChecked(true);
        QVERIFY(!dlg.ApplyOutput());
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
        QCOMPARE(rec.last().icon(), int(vbInformation));
        QCOMPARE(QApplication::focusWidget(), dlg.txtFileName);
        // A refused choice leaves the destination as it was: still 1 from the printer, not 2.
        QCOMPARE(dlg.Cr.Destination(), 1);
        dlg.txtFileName->setText(QStringLiteral("  "));   // blanks are no name
        QVERIFY(!dlg.ApplyOutput());
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        QCOMPARE(dlg.Cr.Destination(), 1);
        // A bare name goes to the output folder, and the box says so.
        QTemporaryDir folder;
        rpt::SetOutputFolder(folder.path());
        rec.clear();
        // The blanks around the name are dropped. The control gets the full path with forward
        // slashes, and the name field shows the same path with the platform's own separators.
        dlg.txtFileName->setText(QStringLiteral(" list.txt "));
        QVERIFY(dlg.ApplyOutput());
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(dlg.Cr.Destination(), 2);
        QCOMPARE(dlg.Cr.PrintFileName(), folder.filePath(QStringLiteral("list.txt")));
        QCOMPARE(dlg.txtFileName->text(), QDir::toNativeSeparators(folder.filePath(QStringLiteral("list.txt"))));
    }

    void guardShowsTheErrorBoxAndGoesOn()
    {
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        int after = 0;
        // Guard catches the error, shows it and returns false. The box's text is the message, then
        // the number, then the source. The second call shows that an earlier error does not keep
        // the next step from running.
        QVERIFY(!dlg.Guard([] { throw rpt::ReportError(20501, QStringLiteral("The report file x cannot be opened.")); }));
        QVERIFY(dlg.Guard([&] { ++after; }));
        QCOMPARE(after, 1);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("The report file x cannot be opened. 20501 Report engine"));
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
        QCOMPARE(rec.last().icon(), int(vbExclamation));
    }

    // A right the login lacks is said in words that say all: the box ends
    // with them (and the engine's source), with no error number after them,
    // whether the database refused the run's own write or the engine's read.
    void aMissingRightIsSaidWithoutANumber_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::newRow("the run's write") << false;
        QTest::newRow("the report engine's read") << true;
    }
    void aMissingRightIsSaidWithoutANumber()
    {
        QFETCH(bool, engine);
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        // Made from the refused statement and the server's own message. The table appears as
        // stkmnt in the expected words, as the server writes it, and not as StkMnt from the
        // statement.
        const QString words = db::deniedMessage(QStringLiteral("INSERT INTO StkMnt (StkId) VALUES (1)"),
                                                QStringLiteral("ERROR:  permission denied for table stkmnt"));
        QVERIFY(!dlg.Guard([&] {
            // The same words travel in two kinds of error: one from the report engine, whose
            // source is still added after them, and one from the database, whose words stand
            // alone.
            if (engine)
                throw rpt::ReportError(rpt::ErrDatabase, QStringLiteral("The report x cannot read its data: ") + words);
            throw db::DbError(db::ErrorKind::Denied, 1, words, QStringLiteral("INSERT INTO StkMnt (StkId) VALUES (1)"));
        }));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, engine ? QStringLiteral("The report x cannot read its data: ") + words + QStringLiteral(" Report engine")
                                         : words);
        QVERIFY2(words.startsWith(QStringLiteral("The database server does not let this workstation's login add rows to the "
                                                 "table stkmnt, so this can not be done.")),
                 qPrintable(words));
    }

    void libraryWindowSwitchesReachTheReportControl()
    {
        MsgRecorder rec;
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        SetRptWindow(&dlg.Cr);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(dlg.Cr.WindowParts(), int(rpt::WinAll & ~rpt::WinDrillDown));
        QCOMPARE(dlg.Cr.WindowState(), 2);
    }

    // Rows of a window's run (both of its tables), and whether its WorkRun row is there.
    static qint64 runRows(qint32 id)
    {
        qint64 n = 0;
        // A table name cannot be a bound parameter, so it is put into the statement from this
        // fixed list; the id is bound. A count gives a row even for an empty table, so the result
        // of next() needs no check.
        for (const char* table : {"Prdn1", "Prdn2"}) {
            auto rs = G.cnWork->query(QStringLiteral("select count(*) from %1 where ReportId = ?").arg(QLatin1String(table)), {id});
            rs.next();
            n += rs.value(0).toLongLong();
        }
        return n;
    }
    static bool reserved(qint32 id)
    {
        return G.cnWork->query(QStringLiteral("select 1 from WorkRun where WorkRunId = ?"), {id}).next();
    }
    // One row in each table, so a run that is still there counts 2 in runRows and one that is gone
    // counts 0.
    static void addRows(qint32 id)
    {
        G.cnWork->exec(QStringLiteral("insert into Prdn1 (ReportId, Id1) values (?, 1)"), {id});
        G.cnWork->exec(QStringLiteral("insert into Prdn2 (ReportId, Id1) values (?, 1)"), {id});
    }

    // Each Ok gives the window's previous run up and takes a new id, never
    // one used before; closing the window gives its run up. A run given up
    // goes in the background, another window's run stays.
    void runsAreReplacedAndGivenUpOnClose()
    {
        MsgRecorder rec;
        TstRptDlg other(RptDlgFrame::YearBounds);
        // This window is never shown, yet its run has to outlive the other windows' runs and go
        // when it is closed at the end of the test.
        const qint32 kept = other.BeginRun();
        QVERIFY(kept > 0);
        addRows(kept);
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        dlg.show();
        QCOMPARE(dlg.runId(), 0);
        const qint32 first = dlg.BeginRun();
        QVERIFY(first > kept);
        {
            // Another window that takes an id before the first has written
            // its rows never gets the same id.
            TstRptDlg third(RptDlgFrame::YearBounds);
            QVERIFY(third.BeginRun() > first);
            third.close();
        }
        addRows(first);
        const qint32 second = dlg.BeginRun();
        QVERIFY(second > first);
        // A run is given up in the background, so its rows can be counted as gone once that work
        // has finished. The same wait follows each closing below.
        db::waitForBackgroundWork();
        QCOMPARE(runRows(first), qint64(0));
        QVERIFY(!reserved(first));
        addRows(second);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        db::waitForBackgroundWork();
        QCOMPARE(runRows(second), qint64(0));
        QVERIFY(!reserved(second));
        QCOMPARE(runRows(kept), qint64(2));   // another window's run stays
        QVERIFY(reserved(kept));
        other.close();
        db::waitForBackgroundWork();
        QCOMPARE(runRows(kept), qint64(0));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Closing a window never waits for the work store: another workstation
    // holding it keeps nobody waiting, whether the window made a run or not.
    void closingNeverWaitsForTheStore()
    {
        MsgRecorder rec;
        rec.allowBoxesWhileOtherTransactionOpen();
        TstRptDlg withRun(RptDlgFrame::YearBounds);
        withRun.show();
        // The run and its rows are made before the store is held, because BeginRun needs the store
        // to reserve an id.
        const qint32 id = withRun.BeginRun();
        QVERIFY(id > 0);
        addRows(id);
        db::ConnPtr other = db::Connection::open(G.strWorkDb);
        {
            // A second connection plays the other workstation and holds the store through both
            // closings; the time measured below covers them both.
            db::Transaction held(other);
            QElapsedTimer t;
            t.start();
            {
                TstRptDlg dlg(RptDlgFrame::YearBounds);
                dlg.show();
                QCOMPARE(dlg.runId(), 0);
                dlg.close();
                QVERIFY(!dlg.isVisible());
            }
            withRun.close();
            QVERIFY(!withRun.isVisible());
            // A closing that waited for the held store would use up the whole busy timeout, so
            // staying below it shows that neither did.
            QVERIFY2(t.elapsed() < G.cnWork->busyTimeout(), qPrintable(QString::number(t.elapsed())));
            // Released before the background work is awaited, since the rows of the closed
            // window's run cannot be deleted while the store is held.
            held.rollback();
        }
        db::waitForBackgroundWork();
        QCOMPARE(runRows(id), qint64(0));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // A report only reads: the notice of a wait for the server over its
    // window, or over its preview, says that only reading is under way and
    // nothing is changed, never that work is not saved.
    void aWaitOverAReportSpeaksOfReading()
    {
        // Without this no notice would be shown, and noticeWords would return an empty text after
        // its limit.
        ui::InstallServerWaitNotice();
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        rpt::ReportPreview preview(QList<rpt::Page>{}, rpt::PageGeometry{}, QStringLiteral("Preview"), 0);
        // The preview is a local object, so it must not delete itself when it is closed.
        preview.setAttribute(Qt::WA_DeleteOnClose, false);
        for (QWidget* w : {static_cast<QWidget*>(&dlg), static_cast<QWidget*>(&preview)}) {
            w->show();
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
            const QString words = noticeWords();
            // An empty text fails the first condition, so a notice that did not appear is caught
            // here too.
            QVERIFY2(words.contains(QStringLiteral("the program is only reading, so nothing is changed")) &&
                         !words.contains(QStringLiteral("saved")),
                     qPrintable(w->objectName() + QLatin1Char(' ') + words));
            w->hide();
        }
    }

    void runIdIsZeroWhenTheWorkFileIsLocked()
    {
        MsgRecorder rec;
        rec.allowBoxesWhileOtherTransactionOpen();
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        const qint32 first = dlg.BeginRun();
        QVERIFY(first > 0);
        addRows(first);
        {
            // Another workstation holds the work file: no run id can be
            // reserved, so none is handed out for rows to be written under.
            db::ConnPtr other = db::Connection::open(G.strWorkDb);
            db::Transaction held(other);
            const int wait = G.cnWork->busyTimeout();
            // A short timeout makes the refusal come quickly. The old value is put back right
            // after the call, as the connection is shared with the other tests.
            G.cnWork->setBusyTimeout(50);
            QCOMPARE(dlg.BeginRun(), 0);
            G.cnWork->setBusyTimeout(wait);
            held.rollback();
        }
        // One box, in words: another workstation is preparing a report.
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
        QCOMPARE(rec.last().text, QStringLiteral("Another workstation is preparing a report. Please press Ok again in a moment."));
        // Once the file is free a new run starts, and the old one is gone.
        QVERIFY(dlg.BeginRun() > first);
        db::waitForBackgroundWork();
        QCOMPARE(runRows(first), qint64(0));
    }

    // A run's progress paints the bar a few dozen times a second whatever
    // the number of steps, a run shorter than that pace not at all; the bar
    // ends on the run's last step, and a slow run's bar moves at each step.
    void progressBarIsPaced()
    {
        TstRptDlg dlg(RptDlgFrame::YearBounds);
        auto* bar = new QProgressBar(&dlg);
        bar->setValue(50);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kEventWaitMs));
        // Lets the paints caused by showing the window happen before the filter starts to count.
        QApplication::processEvents();
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                // Adds 1 for a paint and 0 for any other event. Returning false passes the event
                // on, so the bar is still drawn.
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        bar->installEventFilter(&paints);
        for (const int steps : {3, 200000}) {
            paints.count = 0;
            QElapsedTimer t;
            t.start();
            // Made anew for each run, so that the pace and the bar's range start afresh. After the
            // loop the bar has to hold the last step, even for the run of 3 steps that ends before
            // anything is painted.
            const auto progress = BarProgress(bar);
            for (int i = 1; i <= steps; ++i)
                progress(i, steps);
            const qint64 ms = t.elapsed();
            QCOMPARE(bar->value(), steps);
            QCOMPARE(bar->maximum(), steps);
            // One paint a pace at most, and the last step once one was shown.
            QVERIFY2(paints.count <= 2 * (ms / ui::kProgressPaceMs),
                     qPrintable(QStringLiteral("%1 steps: %2 paints in %3 ms").arg(steps).arg(paints.count).arg(ms)));
        }
        const auto slow = BarProgress(bar);
        for (int i = 1; i <= 3; ++i) {
            // Longer than one pace, so each step is due to be shown. qSleep handles no events, and
            // the count is cleared after it, so a paint counted below was made during the call to
            // slow itself.
            QTest::qSleep(ui::kProgressPaceMs + 10);
            paints.count = 0;
            slow(i, 10);
            QCOMPARE(bar->value(), i);
            QVERIFY(paints.count > 0);
        }
        bar->removeEventFilter(&paints);
    }
};

QV_TEST_MAIN(TestRptDlgFrame)
#include "tst_RptDlgFrame.moc"
