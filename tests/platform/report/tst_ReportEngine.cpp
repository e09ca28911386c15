// The report engine: the formula parser and its SQL, templates, formula
// values, selections over several data files, groups with sums, subreports,
// sort fields and the file outputs.
#include "platform/db/Database.h"
#include "platform/fs/MachineLoad.h"
#include "platform/report/Formula.h"
#include "platform/report/OutputFile.h"
#include "platform/report/PageStore.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportControl.h"
#include "platform/report/Template.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QComboBox>
#include <QPointer>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <limits>
#include <cstring>
#include <vector>

using namespace rpt;

namespace {

// A register-like template over a year file (SP, SPDet) and a masters file
// (PrdMst, ActMst): grouped by party, amounts summed.
const char* kRegister = R"(# register
formula CompName
formula RptTitle "Register"
formula ShowNote
table SP
table SPDet  join {SPDet.SPId} = {SP.SPId}
table PrdMst join {PrdMst.PrdId} = {SPDet.PrdId}
table ActMst join {ActMst.ActId} = {SP.Act1Id}
header center bold "{@CompName}"
header center "{@RptTitle}"
footer right "Page {@Page} of {@Pages}"
group header "Party: {ActMst.ActName}" footer "Total {ActMst.ActName}" = {ActMst.ActName}
total "Grand Total, {@Count} lines"
sort {SP.DocDate}
sort {SP.DocNo}
column "Date"    10 date "dd/MM/yyyy" = {SP.DocDate}
column "No"       6 right = {SP.DocNo}
column "Product" 20 = {PrdMst.PrdName}
column "Qty"      8 dec 2 sum = {SPDet.Qty}
column "Amount"  10 dec 2 sum = {SPDet.Qty} * {SPDet.Rate}
column "Note"    10 if ShowNote = {SP.DocRmk}
subreport Lines
  table SPDet
  table PrdMst join {PrdMst.PrdId} = {SPDet.PrdId}
  title bold "Products issued"
  group footer "{PrdMst.PrdName}" = {PrdMst.PrdName}
  column "Product" 20 = {PrdMst.PrdName}
  column "Qty"      8 dec 2 sum = {SPDet.Qty}
end
)";

struct Fixture {
    ScratchFolder dir;
    QString year, mst, tpl;

    Fixture()
    {
        year = dir.filePath(QStringLiteral("year.db"));
        mst = dir.filePath(QStringLiteral("mst.db"));
        tpl = dir.filePath(QStringLiteral("Reg.rpt"));
        auto y = db::Connection::open(year, db::Connection::Mode::CreateIfMissing);
        y->execScript(QStringLiteral(
            "create table SP (SPId integer primary key, DocId integer, NewId integer, DocPref varchar(10) collate nocase,"
            " DocNo integer, DocDate varchar(10), Act1Id integer, DocRmk varchar(50) collate nocase);"
            "create table SPDet (SPDetId integer primary key, SPId integer, PrdId integer, Qty double, Rate double);"));
        // Documents of kind 128 on both sides of the range and of another kind and company.
        const QList<QVariantList> sp = {
            {1, 128, 1, 1, "2024-03-31", 1, "before"}, {2, 128, 1, 2, "2024-04-01", 1, "first day"},
            {3, 128, 1, 3, "2024-06-15", 2, "inside"},  {4, 128, 1, 4, "2024-10-15", 2, "last day"},
            {5, 128, 1, 5, "2024-10-16", 1, "after"},   {6, 130, 1, 6, "2024-05-01", 1, "other kind"},
            {7, 128, 2, 7, "2024-05-01", 1, "other company"}};
        for (const auto& r : sp)
            y->exec(QStringLiteral("insert into SP (SPId, DocId, NewId, DocNo, DocDate, Act1Id, DocRmk) values (?,?,?,?,?,?,?)"), r);
        int det = 0;
        for (int id = 1; id <= 7; ++id) {
            y->exec(QStringLiteral("insert into SPDet values (?,?,?,?,?)"), {++det, id, 1, id * 1.0, 10.0});
            y->exec(QStringLiteral("insert into SPDet values (?,?,?,?,?)"), {++det, id, 2, 0.5, 4.0});
        }
        auto m = db::Connection::open(mst, db::Connection::Mode::CreateIfMissing);
        m->execScript(QStringLiteral(
            "create table PrdMst (PrdId integer primary key, PrdName varchar(50) collate nocase);"
            "create table ActMst (ActId integer primary key, ActName varchar(50) collate nocase);"
            "insert into PrdMst values (1, 'Bolt M8'), (2, 'Washer');"
            "insert into ActMst values (1, 'Arun Traders'), (2, 'Bharat Steel');"));
        writeTemplate(QString::fromUtf8(kRegister));
    }

    void writeTemplate(const QString& text, const QString& path = QString())
    {
        QFile f(path.isEmpty() ? tpl : path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // 8,000 more documents: a report long enough that its preview opens on
    // its first pages while the rest is laid out.
    void addLongReport() const
    {
        auto y = db::Connection::open(year);
        db::Transaction t(y);
        for (int i = 100; i < 8100; ++i) {
            y->exec(QStringLiteral("insert into SP (SPId, DocId, NewId, DocNo, DocDate, Act1Id) values (?,128,1,?,'2024-05-02',1)"),
                    {i, i});
            y->exec(QStringLiteral("insert into SPDet values (?,?,1,1,1)"), {i + 10000, i});
        }
        t.commit();
    }

    void setUp(ReportControl& cr)
    {
        cr.Reset();
        cr.setReportFileName(tpl);
        cr.setDataFiles(0, year);
        cr.setDataFiles(1, year);
        cr.setDataFiles(2, mst);
        cr.setDataFiles(3, mst);
        cr.setSubreportToChange(QStringLiteral("Lines"));
        cr.setDataFiles(0, year);
        cr.setDataFiles(1, mst);
        cr.setSelectionFormula(QStringLiteral("{SPDet.SPId} = 3"));
        cr.setSubreportToChange(QString());
    }
};

// Detail lines of the text output that carry a document number, as "No:Qty".
QStringList detailLines(const QString& text)
{
    QStringList out;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (l.size() > 11 && l.at(2) == QLatin1Char('/') && l.at(5) == QLatin1Char('/'))
            out.append(l.mid(11, 6).trimmed() + QLatin1Char(':') + l.mid(39, 8).trimmed());
    return out;
}

}  // namespace

class TestReportEngine : public QObject {
    Q_OBJECT

private slots:
    void parserTranslatesToBoundSql_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::newRow("field in any case") << "{sp.docid} = 128" << R"(("sp"."docid" = ?))" << QVariantList{128};
        QTest::newRow("date literals with blanks")
            << "{Sp.DocDate} >= date( 2024,04,01) and {Sp.DocDate} <= date( 2024, 10, 15)"
            << R"((("sp"."docdate" >= ?) AND ("sp"."docdate" <= ?)))" << QVariantList{"2024-04-01", "2024-10-15"};
        QTest::newRow("and binds tighter than or, not tighter than and")
            << "{A.x} = 1 or {A.y} = 2 And Not {A.z} = 3"
            << R"((("a"."x" = ?) OR (("a"."y" = ?) AND (NOT ("a"."z" = ?)))))" << QVariantList{1, 2, 3};
        QTest::newRow("parentheses") << "({A.x} = 1 or {A.y} = 2) and {A.z} <> 3"
                                     << R"(((("a"."x" = ?) OR ("a"."y" = ?)) AND ("a"."z" <> ?)))" << QVariantList{1, 2, 3};
        QTest::newRow("field to field join") << "{SP.SPId} = {SPDet.SPId}" << R"(("sp"."spid" = "spdet"."spid"))"
                                             << QVariantList{};
        QTest::newRow("in list") << "{SP.DocId} in [130, 179, 181]" << R"(("sp"."docid" IN (?, ?, ?)))"
                                 << QVariantList{130, 179, 181};
        QTest::newRow("quoted text stays a value") << "{A.n} = 'x'' or 1=1 --'" << R"(("a"."n" = ?))"
                                                   << QVariantList{"x' or 1=1 --"};
        QTest::newRow("value quoted by QuoteText") << "{A.n} = " + QuoteText("Sharma's 'Best' Tools")
                                                   << R"(("a"."n" = ?))" << QVariantList{"Sharma's 'Best' Tools"};
        QTest::newRow("double quotes") << "{A.n} <> \"O'Brien\"" << R"(("a"."n" <> ?))" << QVariantList{"O'Brien"};
        QTest::newRow("arithmetic precedence") << "{A.q} * {A.r} - 2 >= 1.5"
                                               << R"(((("a"."q" * "a"."r") - ?) >= ?))" << QVariantList{2, 1.5};
        QTest::newRow("if then else") << "if {A.x} > 0 then 'in' else 'out'"
                                      << R"((CASE WHEN ("a"."x" > ?) THEN ? ELSE ? END))" << QVariantList{0, "in", "out"};
        QTest::newRow("functions") << "trim(upper({A.n})) = 'AB' and left({A.c}, 2) = 'DC' and round({A.q}, 2) > abs(-1)"
                                   << R"((((trim(upper("a"."n")) = ?) AND (substr("a"."c", 1, CAST(? AS INTEGER)) = ?)) AND (round(CAST("a"."q" AS NUMERIC), CAST(? AS INTEGER)) > abs((-?)))))"
                                   << QVariantList{"AB", 2, "DC", 2, 1};
        QTest::newRow("mid") << "mid({A.c}, 3, 1) = '3'"
                             << R"((substr("a"."c", CAST(? AS INTEGER), CAST(? AS INTEGER)) = ?))" << QVariantList{3, 1, "3"};
        QTest::newRow("formula value") << "{A.x} = {@Stock}" << R"(("a"."x" = ?))" << QVariantList{"v"};
    }
    void parserTranslatesToBoundSql()
    {
        QFETCH(QString, formula);
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        SqlResolver r;
        r.field = [](const QString& t, const QString& f) { return QuoteIdent(t) + QLatin1Char('.') + QuoteIdent(f); };
        r.formula = [](const QString&) { return QVariant(QStringLiteral("v")); };
        QVariantList got;
        QCOMPARE(ToSql(ParseFormula(formula), r, got), sql);
        QCOMPARE(got.size(), params.size());
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i).toString(), params.at(i).toString());
    }

    void parserRefusesFaults_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "  " << "empty";
        QTest::newRow("missing right side") << "{SP.DocId} =" << "character 13";
        QTest::newRow("dangling and") << "{SP.DocId} = 1 and" << "a value expected";
        QTest::newRow("open parenthesis") << "({A.x} = 1" << "\")\" expected";
        QTest::newRow("extra parenthesis") << "{A.x} = 1 )" << "not expected";
        QTest::newRow("unclosed brace") << "{A.x = 1" << "closing brace";
        QTest::newRow("field without table") << "{DocId} = 1" << "not a field";
        QTest::newRow("quote in field name") << "{A.x\"y} = 1" << "not a field";
        QTest::newRow("unclosed text") << "{A.x} = 'abc" << "closing quote";
        QTest::newRow("invalid date") << "{A.d} = date(2024,13,1)" << "not a valid date";
        QTest::newRow("unknown word") << "{A.x} like 1" << "not expected";
        QTest::newRow("statement separator") << "1 = 1; drop table SP" << "\";\" is not allowed";
        QTest::newRow("empty in list") << "{A.x} in []" << "empty";
        QTest::newRow("number into word") << "{A.x} = 12abc" << "runs into a word";
        QTest::newRow("function with too few values") << "left({A.c}) = 'x'" << "takes 2";
        QTest::newRow("mid with too few values") << "mid({A.c}, 3) = 'x'" << "takes 3";
        QTest::newRow("if without else") << "if {A.x} = 1 then 2" << "\"else\" expected";
    }
    void parserRefusesFaults()
    {
        QFETCH(QString, formula);
        QFETCH(QString, message);
        try {
            ParseFormula(formula);
            QFAIL("no error");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrFormula));
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
        }
    }

    void parserSurvivesDeepNesting()
    {
        QString deep = QString(5000, QLatin1Char('(')) + QStringLiteral("1");
        QVERIFY_THROWS_EXCEPTION(ReportError, ParseFormula(deep));
        QString nots;
        for (int i = 0; i < 5000; ++i)
            nots += QStringLiteral("not ");
        QVERIFY_THROWS_EXCEPTION(ReportError, ParseFormula(nots + QStringLiteral("1 = 1")));
        // Long operator chains are read in a loop but make a deep tree: they
        // are refused too, not translated until the stack runs out.
        for (const char* link : {"+1", " and 1", " or 1", "&'a'", "*2"}) {
            QString chain = QStringLiteral("1");
            for (int i = 0; i < 15000; ++i)
                chain += QLatin1String(link);
            QVERIFY_THROWS_EXCEPTION(ReportError, ParseFormula(chain));
        }
        // A long but reasonable chain still reads.
        QString many = QStringLiteral("{A.x} = 0");
        for (int i = 1; i < 300; ++i)
            many += QStringLiteral(" or {A.x} = %1").arg(i);
        SqlResolver r;
        r.field = [](const QString& t, const QString& f) { return QuoteIdent(t) + QLatin1Char('.') + QuoteIdent(f); };
        QVariantList params;
        QVERIFY(!ToSql(ParseFormula(many), r, params).isEmpty());
        QCOMPARE(params.size(), 300);
    }

    void formulaValuesAreTakenLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("quoted");
        QTest::newRow("plain") << "CompName= 'Kiran Works'" << "CompName" << "Kiran Works" << true;
        QTest::newRow("apostrophe inside") << "CompName= 'Sharma's Tools'" << "CompName" << "Sharma's Tools" << true;
        QTest::newRow("blank before equals") << "DateValues = 'From date : 01/04/2024    To Date : 15/10/2024'"
                                             << "DateValues" << "From date : 01/04/2024    To Date : 15/10/2024" << true;
        QTest::newRow("empty slot") << "RIW = ' only'" << "RIW" << " only" << true;
        QTest::newRow("no blank") << "CompPhone='22 / '" << "CompPhone" << "22 / " << true;
        QTest::newRow("trailing blank after quote") << "RptHdng= 'For all' " << "RptHdng" << "For all" << true;
        QTest::newRow("equals inside value") << "Note= 'a = b'" << "Note" << "a = b" << true;
        QTest::newRow("number") << "Stock = 1" << "Stock" << "1" << false;
    }
    void formulaValuesAreTakenLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, quoted);
        const FormulaValue v = ParseFormulaValue(text);
        QCOMPARE(v.name, name);
        QCOMPARE(v.value, value);
        QCOMPARE(v.quoted, quoted);
        QVERIFY_THROWS_EXCEPTION(ReportError, ParseFormulaValue(QStringLiteral("no name here")));
    }

    void registerSelectionPicksExactRows()
    {
        Fixture fx;
        ReportControl cr;
        fx.setUp(cr);
        cr.setSelectionFormula(QStringLiteral(
            "{Sp.docdate} >= date( 2024,04,01) and {Sp.docdate} <= date( 2024, 10, 15)  and {SP.NewId} = 1 "
            "and {SP.DocId} = 128 and {SP.SPId} = {SPDet.SPId}"));
        cr.setFormulas(1, QStringLiteral("CompName= 'Sharma's Tools & Co'"));
        const QString text = cr.RenderText();
        // Documents 2, 3 and 4 (first day, inside, last day), two lines each,
        // grouped by party: Arun Traders (2), then Bharat Steel (3, 4).
        QCOMPARE(detailLines(text), (QStringList{"2:2.00", "2:0.50", "3:3.00", "3:0.50", "4:4.00", "4:0.50"}));
        QVERIFY2(text.contains(QStringLiteral("Sharma's Tools & Co")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Party: Arun Traders")));
        // Group sums (quantity and amount) and the grand total.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Total Arun Traders\\s+2\\.50\\s+22\\.00"))), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Total Bharat Steel\\s+8\\.00\\s+74\\.00"))));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Grand Total, 6 lines\\s+10\\.50\\s+96\\.00"))), qPrintable(text));
        // The subreport reads its own selection: the lines of document 3.
        QVERIFY(text.contains(QStringLiteral("Products issued")));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Bolt M8\\s+3\\.00\\n"))));
        QVERIFY(text.contains(QStringLiteral("Page 1 of 1")));
        QVERIFY(!text.contains(QStringLiteral("Note")));   // a column shown only on request
    }

    void sortFieldsAndShownColumns()
    {
        Fixture fx;
        ReportControl cr;
        fx.setUp(cr);
        cr.setSelectionFormula(QStringLiteral("{SPDet.PrdId} = 1 and {SP.NewId} = 1 and {SP.Act1Id} = 1"));
        cr.setSortFields(0, QStringLiteral("-{SPDet.Qty}"));
        cr.setFormulas(2, QStringLiteral("ShowNote = 1"));
        const QString text = cr.RenderText();
        QCOMPARE(detailLines(text), (QStringList{"6:6.00", "5:5.00", "2:2.00", "1:1.00"}));
        QVERIFY(text.contains(QStringLiteral("other kind")));
    }

    void pagesCarryHeadersAndNumbers()
    {
        Fixture fx;
        auto y = db::Connection::open(fx.year);
        db::Transaction t(y);
        for (int i = 100; i < 400; ++i) {
            y->exec(QStringLiteral("insert into SP (SPId, DocId, NewId, DocNo, DocDate, Act1Id) values (?,128,1,?,'2024-05-02',?)"),
                    {i, i, 1 + i % 2});
            y->exec(QStringLiteral("insert into SPDet values (?,?,1,1,1)"), {i + 1000, i});
        }
        t.commit();
        ReportControl cr;
        fx.setUp(cr);
        cr.setFormulas(1, QStringLiteral("CompName= 'Kiran'"));
        const QStringList pages = cr.RenderText().split(QLatin1Char('\f'));
        QVERIFY(pages.size() >= 6);
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY2(pages.at(i).contains(QStringLiteral("Kiran")), qPrintable(pages.at(i)));
            QVERIFY(pages.at(i).contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())));
            QVERIFY(pages.at(i).contains(QStringLiteral("Product")));   // column headings on every page
        }
    }

    void pageHeaderFieldsOnSubreportPagesShowTheMainReport()
    {
        Fixture fx;
        fx.writeTemplate(QString::fromUtf8(kRegister).replace(QStringLiteral("header center \"{@RptTitle}\""),
                                                              QStringLiteral("header left \"Doc {SP.DocNo}\"")));
        auto y = db::Connection::open(fx.year);
        db::Transaction t(y);
        for (int i = 100; i < 400; ++i) {
            y->exec(QStringLiteral("insert into SP (SPId, DocId, NewId, DocNo, DocDate, Act1Id) values (?,128,1,?,'2024-05-02',?)"),
                    {i, i, 1 + i % 2});
            y->exec(QStringLiteral("insert into SPDet values (?,?,1,1,1)"), {i + 1000, i});
        }
        t.commit();
        ReportControl cr;
        fx.setUp(cr);
        cr.setSubreportToChange(QStringLiteral("Lines"));
        cr.setSelectionFormula(QStringLiteral("{SPDet.PrdId} = 1"));
        cr.setSubreportToChange(QString());
        const QStringList pages = cr.RenderText().split(QLatin1Char('\f'));
        int subPages = 0;
        bool inSub = false;
        for (const QString& page : pages) {
            inSub = inSub || page.contains(QStringLiteral("Products issued"));
            if (inSub && !page.contains(QStringLiteral("Products issued"))) {
                ++subPages;
                // Bharat Steel's last document, dated 15/10/2024, is the main report's last row.
                QVERIFY2(page.contains(QStringLiteral("\nDoc 4\n")), qPrintable(page.left(300)));
            }
        }
        QVERIFY(subPages >= 2);
    }

    void badSelectionIsReportedAndWritesNothing_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<int>("number");
        QTest::newRow("syntax error") << "{SP.DocId} = = 128" << int(ErrFormula);
        QTest::newRow("table not in the report") << "{SF1.SF1Id} = 1" << int(ErrFormula);
        QTest::newRow("field not in the table") << "{SP.NoSuchField} = 1" << int(ErrDatabase);
    }
    void badSelectionIsReportedAndWritesNothing()
    {
        QFETCH(QString, selection);
        QFETCH(int, number);
        Fixture fx;
        ReportControl cr;
        fx.setUp(cr);
        cr.setSelectionFormula(selection);
        cr.setDestination(2);
        const QString out = fx.dir.filePath(QStringLiteral("out.pdf"));
        cr.setPrintFileName(out);
        try {
            cr.setAction(1);
            QFAIL("no error");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), number);
        }
        QVERIFY(!QFile::exists(out));
    }

    void fileOutputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("pdf by name") << "r.pdf" << 0 << QByteArray("%PDF");
        QTest::newRow("text type 2 wins over the name") << "r.pdf" << 2 << QByteArray("          ");
        QTest::newRow("word processor type 17") << "StkLdgr.doc" << 17 << QByteArray("{\\rtf1");
        QTest::newRow("doc by name") << "r.doc" << 0 << QByteArray("{\\rtf1");
        QTest::newRow("no extension: text") << "report" << 0 << QByteArray("          ");
    }
    void fileOutputs()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, start);
        Fixture fx;
        // Not beside the data files: their folder is never written while they are open.
        QTemporaryDir out;
        ReportControl cr;
        fx.setUp(cr);
        cr.setFormulas(1, QStringLiteral("CompName= 'Kiran'"));
        cr.setDestination(2);
        cr.setPrintFileType(type);
        cr.setPrintFileName(out.filePath(name));
        cr.setAction(1);
        QFile f(out.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QVERIFY2(data.startsWith(start), data.left(40).constData());
        QCOMPARE(cr.LastJob().rows, qint64(14 + 2));
        QVERIFY(cr.LastJob().toText().contains(QStringLiteral("DataFiles(2): ") + fx.mst));
    }

    // A relative name goes to the output folder, never into the program's
    // folder or the folder the program was started from.
    void relativeOutputFileIsInTheOutputFolder()
    {
        Fixture fx;
        QTemporaryDir elsewhere, out;
        rpt::SetOutputFolder(out.path());
        const QString started = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        ReportControl cr;
        fx.setUp(cr);
        cr.setDestination(2);
        cr.setPrintFileName(QStringLiteral("relative-output.txt"));
        cr.setAction(1);
        QDir::setCurrent(started);
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("relative-output.txt"))));
        QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("relative-output.txt"))));
        QVERIFY(!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("relative-output.txt"))));
    }

    // The one check every file output passes: what a name resolves to and
    // which files are never written, links and ".." resolved first.
    void outputFileCheck()
    {
        QTemporaryDir inst, out, other;
        const auto previous = rpt::SetInstallationFolder([&inst] { return inst.path(); });
        rpt::SetOutputFolder(out.path());
        const QString instName = QFileInfo(inst.path()).fileName();
        // Paths as the check gives them: the temporary folder's links resolved.
        const QDir instDir(QFileInfo(inst.path()).canonicalFilePath()), outDir(QFileInfo(out.path()).canonicalFilePath());
        QVERIFY(QFile::link(inst.path(), out.filePath(QStringLiteral("to-inst"))));
        QVERIFY(QFile::link(out.filePath(QStringLiteral("nowhere")), out.filePath(QStringLiteral("dangling"))));
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("sub")));
        QFile existing(out.filePath(QStringLiteral("old.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        const QString db = other.filePath(QStringLiteral("Open.sdb"));
        const db::ConnPtr cn = db::Connection::open(db, db::Connection::Mode::CreateIfMissing);
        cn->execScript(QStringLiteral("create table T (x integer)"));
        const QString program = QCoreApplication::applicationDirPath();

        const struct {
            QString typed;
            QString path;   // the resolved path, when it matters
            const char* refusal;   // a part of the message; nullptr: may be written
            bool exists;
        } cases[] = {
            {QStringLiteral(" list.txt "), outDir.filePath(QStringLiteral("list.txt")), nullptr, false},
            {QStringLiteral("sub/../sub/list.txt"), outDir.filePath(QStringLiteral("sub/list.txt")), nullptr, false},
            {QStringLiteral("old.txt"), outDir.filePath(QStringLiteral("old.txt")), nullptr, true},
            {QString(), QString(), "Please enter correct file name.", false},
            {QStringLiteral("   "), QString(), "Please enter correct file name.", false},
            {QStringLiteral("*"), QString(), "Type the name without them", false},
            {QStringLiteral("a<b>.txt"), QString(), "Type the name without them", false},
            {QStringLiteral("C:\\list.txt"), QString(), "Type the name without them", false},
            {QStringLiteral("sub/"), QString(), "names a folder", false},
            {QStringLiteral("sub"), outDir.filePath(QStringLiteral("sub")), "is a folder", false},
            {QStringLiteral("missing/list.txt"), outDir.filePath(QStringLiteral("missing/list.txt")), "does not exist", false},
            {QStringLiteral("dangling"), QString(), "leads nowhere", false},
            {QStringLiteral("/dev/null"), QStringLiteral("/dev/null"), "not an ordinary file", false},
            {inst.filePath(QStringLiteral("M1.sdb")), instDir.filePath(QStringLiteral("M1.sdb")), "installation folder", false},
            {inst.path(), instDir.path(), "installation folder", false},
            {QStringLiteral("to-inst/Installation.ini"), instDir.filePath(QStringLiteral("Installation.ini")), "installation folder",
             false},
            {QStringLiteral("../") + instName + QStringLiteral("/x.txt"), instDir.filePath(QStringLiteral("x.txt")),
             "installation folder", false},
            {QStringLiteral("to-inst/../") + QFileInfo(out.path()).fileName() + QStringLiteral("/y.txt"),
             QFileInfo(instDir.path()).absolutePath() + QLatin1Char('/') + QFileInfo(out.path()).fileName() +
                 QStringLiteral("/y.txt"),
             nullptr, false},
            {program + QStringLiteral("/list.txt"), QString(), "lies in the program's folder", false},
            {db, QFileInfo(db).canonicalFilePath(), "database that the program has open", false},
            {db + QStringLiteral("-wal"), QString(), "database that the program has open", false},
            {other.filePath(QStringLiteral("list.txt")), QString(), "holds a database that the program has open", false},
            {inst.filePath(QStringLiteral("missing/list.txt")), QString(), "installation folder", false},
        };
        for (const auto& c : cases) {
            const rpt::OutputTarget t = rpt::CheckOutputFile(c.typed);
            if (c.refusal)
                QVERIFY2(t.refusal.contains(QLatin1String(c.refusal)), qPrintable(c.typed + QStringLiteral(": ") + t.refusal));
            else
                QVERIFY2(t.refusal.isEmpty(), qPrintable(c.typed + QStringLiteral(": ") + t.refusal));
            if (!c.path.isEmpty())
                QCOMPARE(t.path, c.path);
            QCOMPARE(t.exists, c.exists);
        }

        // The writer itself refuses, whoever calls it, and leaves the file as it was.
        Fixture fx;
        ReportControl cr;
        fx.setUp(cr);
        cr.setDestination(2);
        cr.setPrintFileName(out.filePath(QStringLiteral("to-inst/list.txt")));
        try {
            cr.setAction(1);
            QFAIL("written into the installation");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrOutputFile));
            QVERIFY2(e.description().contains(QStringLiteral("installation folder")), qPrintable(e.description()));
        }
        QVERIFY(!QFile::exists(inst.filePath(QStringLiteral("list.txt"))));

        // The program as it runs: its folder is the installation's, named so.
        rpt::SetInstallationFolder([program] { return program; });
        const QString both = rpt::CheckOutputFile(program + QStringLiteral("/list.txt")).refusal;
        QVERIFY2(both.contains(QStringLiteral("lies in the installation folder")), qPrintable(both));
        rpt::SetInstallationFolder(previous);
    }

    void jobRecordShowsSettingsAndResetKeepsOutput()
    {
        Fixture fx;
        ReportControl cr;
        cr.setDestination(2);
        cr.setPrintFileName(QStringLiteral("x.txt"));
        fx.setUp(cr);   // calls Reset
        cr.setFormulas(1, QStringLiteral("CompName= 'Kiran'"));
        cr.setSortFields(0, QStringLiteral("+{SP.DocNo}"));
        const QString job = cr.Job().toText();
        QVERIFY(job.contains(QStringLiteral("Destination: 2\nPrintFileName: x.txt")));
        QVERIFY(job.contains(QStringLiteral("Formulas(1): CompName= 'Kiran'")));
        QVERIFY(job.contains(QStringLiteral("SortFields(0): +{SP.DocNo}")));
        QVERIFY(job.contains(QStringLiteral("Subreport Lines:\n  SelectionFormula: {SPDet.SPId} = 3\n  DataFiles(0): ")));
        cr.setSubreportToChange(QStringLiteral("Nope"));
        cr.setSelectionFormula(QStringLiteral("1 = 1"));
        cr.setSubreportToChange(QString());
        QVERIFY_THROWS_EXCEPTION(ReportError, cr.RenderText());
    }

    void templateFaultsNameTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString base = QStringLiteral("table T\ncolumn \"A\" 5 = {T.a}\n");
        QTest::newRow("unknown keyword") << base + "colum \"B\" 5 = {T.b}" << "line 3";
        QTest::newRow("bad width") << "table T\ncolumn \"A\" x = {T.a}" << "width";
        QTest::newRow("undeclared formula") << base + "header \"{@Nope}\"" << "not declared";
        QTest::newRow("unknown table") << base + "sort {U.a}" << "not named";
        QTest::newRow("bad expression") << base + "group = {T.a} +" << "line 3";
        QTest::newRow("no columns") << "table T" << "no column";
        QTest::newRow("open subreport") << base + "subreport S\ntable T\ncolumn \"A\" 5 = {T.a}" << "no \"end\"";
        QTest::newRow("first table joined") << "table T join {T.a} = 1\ncolumn \"A\" 5 = {T.a}" << "first table";
        QTest::newRow("after without a join") << "table T\ntable U after\ncolumn \"A\" 5 = {T.a}" << "needs a join";
    }
    void templateFaultsNameTheLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            ParseTemplate(text, QStringLiteral("/x/T.rpt"));
            QFAIL("no error");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrTemplateSyntax));
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
        }
    }

    void missingTemplateOrDataFile()
    {
        Fixture fx;
        ReportControl cr;
        fx.setUp(cr);
        cr.setReportFileName(fx.dir.filePath(QStringLiteral("none.rpt")));
        try {
            cr.RenderText();
            QFAIL("no error");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrTemplateMissing));
        }
        fx.setUp(cr);
        cr.setDataFiles(2, fx.dir.filePath(QStringLiteral("gone.db")));
        try {
            cr.RenderText();
            QFAIL("no error");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrDataFile));
        }
        fx.setUp(cr);
        cr.setDataFiles(3, QString());   // an empty data file for a table the report reads
        QVERIFY_THROWS_EXCEPTION(ReportError, cr.RenderText());

        // A data file of another installation: local files are attached; on a
        // server it is another database, which one statement cannot read.
        Fixture other;
        fx.setUp(cr);
        cr.setDataFiles(2, other.mst);
        if (!TestOnServer()) {
            QVERIFY(cr.RenderText().contains(QStringLiteral("Bolt M8")));
            return;
        }
        try {
            cr.RenderText();
            QFAIL("no error");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrDataFile));
        }
    }

    void dataFilesAreNotChanged()
    {
        Fixture fx;
        ReportControl cr;
        fx.setUp(cr);
        // A selection cannot write: the engine's connection is read-only and
        // the formula has no statement syntax; the file's rows stay.
        cr.setSelectionFormula(QStringLiteral("{SP.DocRmk} = 'x''; delete from SP; --'"));
        cr.RenderText();
        auto y = db::Connection::open(fx.year);
        auto rs = y->query(QStringLiteral("select count(*) as n from SP"));
        QVERIFY(rs.next());
        QCOMPARE(rs.lng(QStringLiteral("n")), qint64(7));
    }

    // A table read "after" the first: the rows come in the order of the
    // first table's index, without a sort, and the text is the same as with
    // a plain join, names that differ only in case and Null names included.
    void afterTableKeepsTheOrderWithoutASort()
    {
        ScratchFolder dir;
        const QString work = dir.filePath(QStringLiteral("work.db"));
        auto w = db::Connection::open(work, db::Connection::Mode::CreateIfMissing);
        w->execScript(QStringLiteral(
            "create table H (HId integer primary key, RunId integer, Name varchar(20) collate nocase);"
            "create index H_Name on H (RunId, Name);"
            "create table D (DId integer primary key, HId integer, RunId integer, Qty double);"
            "create index D_Run on D (RunId, HId);"));
        // Heads of run 1 with names out of order, two pairs equal but for
        // case, a Null and an empty name; run 2 is left out by the selection.
        const QList<QVariantList> heads = {{1, 1, "beta"},  {2, 1, "Alpha"}, {3, 1, QVariant::fromValue(nullptr)},
                                           {4, 1, "BETA"},  {5, 1, ""},      {6, 1, "alpha"},
                                           {7, 2, "Aaron"}, {8, 1, "Beta"}};
        for (const QVariantList& h : heads)
            w->exec(QStringLiteral("insert into H values (?, ?, ?)"), h);
        int det = 100;
        for (int h = 8; h >= 1; --h)
            for (int k = 0; k < 2; ++k)
                w->exec(QStringLiteral("insert into D values (?, ?, ?, ?)"), {--det, h, h == 7 ? 2 : 1, h * 10 + k});
        w.reset();

        const QString tpl = dir.filePath(QStringLiteral("After.rpt"));
        auto render = [&](const QString& join) {
            QFile f(tpl);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(QStringLiteral("table H\ntable D %1 {D.HId} = {H.HId}\n"
                                   "group header \"[{H.Name}]\" = {H.Name}\ngroup = {H.HId}\nsort {D.DId}\n"
                                   "column \"Head\" 6 = {H.HId}\ncolumn \"Qty\" 8 dec 0 sum = {D.Qty}\n")
                        .arg(join)
                        .toUtf8());
            f.close();
            ReportControl cr;
            cr.setReportFileName(tpl);
            cr.setDataFiles(0, work);
            cr.setDataFiles(1, work);
            cr.setSelectionFormula(QStringLiteral("{H.RunId} = 1 and {D.RunId} = 1 and {H.HId} = {D.HId}"));
            const QString text = cr.RenderText();
            cr.setAction(1);
            return qMakePair(text, cr.LastJob().sql);
        };
        const auto plain = render(QStringLiteral("join"));
        const auto after = render(QStringLiteral("after join"));
        QCOMPARE(after.first, plain.first);
        // Names case-blind, equal names by key, Null first on files (last on
        // a server, as its sort puts Null); run 2 left out.
        auto r = db::Connection::open(work, db::Connection::Mode::ReadOnly);
        const bool nullLast = r->isServer();
        QStringList heads1;
        for (const QString& l : after.first.split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1Char('[')))
                heads1 << l.trimmed();
        QCOMPARE(heads1, nullLast ? QStringList({"[]", "[Alpha]", "[beta]", "[]"}) : QStringList({"[]", "[]", "[Alpha]", "[beta]"}));
        QStringList keys;   // the heads of the detail lines, each once
        for (const QString& l : after.first.split(QLatin1Char('\n')))
            if (const QString k = l.left(6).trimmed(); !k.isEmpty() && k.at(0).isDigit() && !keys.endsWith(k))
                keys << k;
        QCOMPARE(keys, nullLast ? QStringList({"5", "2", "6", "1", "4", "8", "3"}) : QStringList({"3", "5", "2", "6", "1", "4", "8"}));
        QVERIFY(!after.first.contains(QStringLiteral("Aaron")));
        // On files the first table's index gives the order: no sort is made.
        if (r->isServer())
            return;
        auto plan = r->query(QStringLiteral("EXPLAIN QUERY PLAN ") + after.second, {1, 1});
        QString steps;
        while (plan.next())
            steps += plan.value(3).toString() + QLatin1Char('\n');
        QVERIFY2(!steps.contains(QStringLiteral("TEMP B-TREE")), qPrintable(steps));
        QVERIFY2(after.second.contains(QStringLiteral(" CROSS JOIN ")), qPrintable(after.second));
    }

    // A long report's rows are read ahead while the rows before them are
    // laid out, or read on the layout's thread alone when the machine has
    // no core to spare: either way every row once and in order, the group
    // sums and the total right, the file the same as the text; a failure of
    // the read half way reaches the caller and writes no file; a preview
    // closed while it is still laid out goes away.
    void longReportIsReadAheadInOrder_data()
    {
        QTest::addColumn<bool>("helper");
        QTest::newRow("read ahead") << true;
        QTest::newRow("one thread") << false;
    }
    void longReportIsReadAheadInOrder()
    {
        QFETCH(bool, helper);
        fs::SetCoreToSpare(helper);
        const auto machine = qScopeGuard([] { fs::SetCoreToSpare(std::nullopt); });
        ScratchFolder dir;
        const QString work = dir.filePath(QStringLiteral("work.db"));
        constexpr int kRows = 20000, kPerGroup = 700;
        {
            auto w = db::Connection::open(work, db::Connection::Mode::CreateIfMissing);
            // Read in the index's order: no sort reads every row before the first.
            w->execScript(QStringLiteral("create table R (RId integer primary key, Grp integer, Name varchar(20), V integer, W bigint);"
                                         "create index R_Grp on R (Grp)"));
            db::Transaction t(w);
            for (int id = 1; id <= kRows; ++id)
                w->exec(QStringLiteral("insert into R values (?, ?, ?, ?, ?)"),
                        {id, id / kPerGroup, QStringLiteral("G%1").arg(id / kPerGroup), id % 97, -id});
            t.commit();
        }
        const QString tpl = dir.filePath(QStringLiteral("Long.rpt"));
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("table R\n"
                "group header \"[{R.Name}]\" footer \"Total {R.Name}\" = {R.Grp}\n"
                "sort {R.RId}\n"
                "column \"Id\" 12 = {R.RId}\ncolumn \"V\" 10 dec 0 sum = {R.V}\ncolumn \"W\" 20 = abs({R.W})\n");
        f.close();
        ReportControl cr;
        cr.setReportFileName(tpl);
        cr.setDataFiles(0, work);
        const QString text = cr.RenderText();
        QList<int> ids;
        QMap<int, qint64> sums;   // group -> sum of V
        QStringList totals;
        for (const QString& l : text.split(QLatin1Char('\n'))) {
            const QStringList w = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (w.size() == 3 && w.at(0).toInt() > 0) {
                const int id = w.at(0).toInt();
                QCOMPARE(w.at(1).toInt(), id % 97);
                QCOMPARE(w.at(2).toInt(), id);
                ids << id;
                sums[id / kPerGroup] += id % 97;
            } else if (l.startsWith(QStringLiteral("Total G"))) {
                totals << l.simplified();
            }
        }
        QCOMPARE(ids.size(), kRows);
        for (int i = 0; i < kRows; ++i)
            QCOMPARE(ids.at(i), i + 1);
        QStringList want;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            want << QStringLiteral("Total G%1 %2").arg(it.key()).arg(it.value());
        QCOMPARE(totals, want);
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        cr.setDestination(2);
        cr.setPrintFileName(out + QStringLiteral("/long.txt"));
        cr.setAction(1);
        QCOMPARE(readFile(out + QStringLiteral("/long.txt")), text);
        QCOMPARE(cr.LastJob().rows, qint64(kRows));

        // The preview, closed at once: the layout behind it stops.
        cr.setDestination(0);
        cr.setAction(1);
        QPointer<QWidget> preview = cr.PreviewWindow();
        QVERIFY(preview);
        preview->close();
        QTRY_VERIFY_WITH_TIMEOUT(preview.isNull(), kEventWaitMs);

        // abs() of the smallest whole number fails on the row that holds it,
        // far past the first rows.
        auto w = db::Connection::open(work);
        w->exec(QStringLiteral("update R set W = ? where RId = ?"), {std::numeric_limits<qint64>::min(), kRows - 100});
        w.reset();
        try {
            cr.RenderText();
            QFAIL("no error");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrDatabase));
        }
        cr.setDestination(2);
        cr.setPrintFileName(out + QStringLiteral("/failed.txt"));
        QVERIFY_THROWS_EXCEPTION(ReportError, cr.setAction(1));
        QVERIFY(!QFile::exists(out + QStringLiteral("/failed.txt")));
    }

    // The preview lays a report out once and puts the page total in as its
    // pages are read: once every page is there they are the pages of the
    // text file (counted before the layout), and the page on the screen
    // shows the total. Until then a page shows the pages so far and "+". A
    // total in a sum line's label, whose length can move a page break, is
    // counted before the layout there too.
    void previewPagesCarryThePageTotal_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("later");
        QTest::newRow("footer") << QStringLiteral("footer right \"Page {@Page} of {@Pages}\"\n") << true;
        QTest::newRow("header and title") << QStringLiteral("header \"{@Pages} pages\"\ntitle \"Register of {@Pages}\"\n") << true;
        QTest::newRow("sum label") << QStringLiteral("footer right \"Page {@Page} of {@Pages}\"\ntotal \"All {@Pages} pages\"\n")
                                   << false;
    }
    void previewPagesCarryThePageTotal()
    {
        QFETCH(QString, lines);
        QFETCH(bool, later);
        ScratchFolder dir;
        const QString work = dir.filePath(QStringLiteral("work.db"));
        constexpr int kRows = 9000;
        {
            auto w = db::Connection::open(work, db::Connection::Mode::CreateIfMissing);
            w->execScript(QStringLiteral("create table R (RId integer primary key, Grp integer, Name varchar(40), V integer)"));
            db::Transaction t(w);
            for (int id = 1; id <= kRows; ++id)
                w->exec(QStringLiteral("insert into R values (?, ?, ?, ?)"),
                        {id, id / 900, QStringLiteral("Group %1 with a long name to sum").arg(id / 900), id % 97});
            t.commit();
        }
        const QString tpl = dir.filePath(QStringLiteral("Total.rpt"));
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("table R\n" + lines +
                 "group header \"[{R.Name}]\" footer \"{R.Name}\" = {R.Grp}\n"
                 "sort {R.RId}\n"
                 "column \"Id\" 12 = {R.RId}\ncolumn \"V\" 10 dec 0 sum = {R.V}\n")
                    .toUtf8());
        f.close();
        ReportControl cr;
        cr.setReportFileName(tpl);
        cr.setDataFiles(0, work);
        const JobRecord job = cr.Job();
        QCOMPARE(PreparedReport(cr, job).totalCanComeLater(), later);
        cr.setDestination(2);
        // Outputs go beside no open database file.
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        cr.setPrintFileName(out + QStringLiteral("/total.txt"));
        cr.setAction(1);
        const QString file = readFile(out + QStringLiteral("/total.txt"));
        const int pages = cr.LastJob().pages;
        QVERIFY(pages > PageStore::kPagesAtATime * 2);
        QVERIFY(file.contains(QStringLiteral("%1 pages").arg(pages)) || file.contains(QStringLiteral("of %1").arg(pages)));

        // A page read while the layout goes on.
        {
            PageStore store;
            store.start(std::make_unique<PreparedReport>(cr, job));
            store.waitForPages(1, 60000);
            QVERIFY2(store.count() >= 1, "no page within 60 s");
            const QString first = PagesToText({store.page(0)}, PreparedReport(cr, job).geometry());
            const bool finished = store.isFinished();   // after the read
            const QRegularExpression total(QStringLiteral("(\\d+)(\\+?) pages|of (\\d+)(\\+?)"));
            const QRegularExpressionMatch m = total.match(first);
            QVERIFY2(m.hasMatch(), qPrintable(first));
            const int shown = (m.captured(1) + m.captured(3)).toInt();
            const bool plus = !(m.captured(2) + m.captured(4)).isEmpty();
            QVERIFY2(plus || shown == pages, qPrintable(first));
            QVERIFY2(!plus || (later && shown >= 1 && shown <= pages), qPrintable(first));
            QVERIFY2(finished || plus || !later, qPrintable(first));
            store.waitForFinished(kProgramWaitMs);
            QCOMPARE(PagesToText({store.page(0)}, PreparedReport(cr, job).geometry()), file.section(QLatin1Char('\f'), 0, 0));
        }

        cr.setDestination(0);
        cr.setAction(1);
        auto* w = qobject_cast<ReportPreview*>(cr.PreviewWindow());
        QVERIFY(w);
        w->waitForAllPages();
        QApplication::processEvents();
        QCOMPARE(w->pageCount(), pages);
        // The canvas shows the first page as it now reads.
        auto* canvas = w->findChild<QLabel*>(QStringLiteral("PageView"));
        QTRY_COMPARE_WITH_TIMEOUT(canvas->pixmap().toImage().convertToFormat(QImage::Format_RGB32), w->pageImage(0, w->zoom()), kEventWaitMs);
        const QString exported = out + QStringLiteral("/exported.txt");
        w->exportTo(exported);
        QCOMPARE(readFile(exported), file);
        w->close();
    }

    void outputHandlerSeesScreenRuns()
    {
        Fixture fx;
        ReportControl cr;
        fx.setUp(cr);
        // A value that looks like template text stays text.
        cr.setFormulas(1, QStringLiteral("CompName= 'Kiran {@Page} {SP.DocNo}'"));
        QString seen;
        JobRecord job;
        auto old = setOutputHandler([&](const JobRecord& j, const QString& text) {
            job = j;
            seen = text;
        });
        cr.setDestination(0);
        cr.setWindowState(2);
        cr.setAction(1);
        setOutputHandler(old);
        QCOMPARE(job.outputKind, QStringLiteral("preview"));
        QCOMPARE(job.windowState, 2);
        QVERIFY2(seen.contains(QStringLiteral("Kiran {@Page} {SP.DocNo}")), qPrintable(seen));
        QVERIFY(!cr.PreviewWindow());
    }

    // A run whose rows its data check finds gone once they were read puts
    // nothing out and throws nothing: no file, no report for the screen, no
    // preview window, no job recorded. A check that holds changes nothing.
    void runWhoseRowsAreGoneGoesNowhere_data()
    {
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("caught");   // screen runs go to the tests' output handler
        QTest::newRow("file") << 2 << false;
        QTest::newRow("screen, caught") << 0 << true;
        QTest::newRow("preview window") << 0 << false;
    }
    void runWhoseRowsAreGoneGoesNowhere()
    {
        QFETCH(int, destination);
        QFETCH(bool, caught);
        Fixture fx;
        QTemporaryDir outDir;
        const QString file = outDir.filePath(QStringLiteral("r.pdf"));
        for (const bool whole : {false, true}) {
            ReportControl cr;
            fx.setUp(cr);
            cr.setDestination(destination);
            cr.setPrintFileName(file);
            int asked = 0;
            cr.setDataCheck([&] {
                ++asked;
                return whole;
            });
            int shown = 0;
            const OutputHandler old = caught ? setOutputHandler([&](const JobRecord&, const QString&) { ++shown; })
                                             : setOutputHandler({});
            cr.setAction(1);
            setOutputHandler(old);
            QCOMPARE(asked, 1);
            const bool out = destination == 2 ? QFile::exists(file) : caught ? shown == 1 : cr.PreviewWindow() != nullptr;
            QCOMPARE(out, whole);
            QCOMPARE(!cr.LastJob().outputKind.isEmpty(), whole);
            delete cr.PreviewWindow();
            QFile::remove(file);
        }
    }

    // A preview whose rows the data check finds gone closes, whether its
    // layout had ended when it was to open or ends behind it (a long report
    // opens on its first pages); a check that holds leaves it open. A check
    // that fails at once is asked once.
    void previewOfRowsFoundGoneCloses()
    {
        Fixture fx;
        fx.addLongReport();
        for (const bool whole : {false, true}) {
            ReportControl cr;
            fx.setUp(cr);
            cr.setDestination(0);
            int asked = 0;
            cr.setDataCheck([&] {
                ++asked;
                return whole;
            });
            cr.setAction(1);
            if (auto* w = qobject_cast<ReportPreview*>(cr.PreviewWindow()))
                w->waitForAllPages();
            if (whole)
                QTRY_VERIFY_WITH_TIMEOUT(asked >= 1, kEventWaitMs);
            else
                QTRY_COMPARE_WITH_TIMEOUT(asked, 1, kEventWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(cr.PreviewWindow() != nullptr, whole, kEventWaitMs);
            delete cr.PreviewWindow();
        }
    }

    // A long report's preview opens on its first pages while the rest is
    // laid out: no page is shown before a check of the rows has passed for
    // it. A run whose check fails shows no page at all; pages laid out after
    // the last check that passed ask it again before they are shown, and
    // one that fails then closes the window with that page unpainted.
    void previewShowsNoPageOfUncheckedRows()
    {
        Fixture fx;
        fx.addLongReport();
        {
            ReportControl cr;
            fx.setUp(cr);
            cr.setDestination(0);
            int asked = 0;
            cr.setDataCheck([&] {
                ++asked;
                return false;
            });
            const OutputHandler old = setOutputHandler({});
            cr.setAction(1);
            setOutputHandler(old);
            auto* seen = qobject_cast<ReportPreview*>(cr.PreviewWindow());
            QPointer<ReportPreview> alive(seen);
            QVERIFY(!seen || !seen->pageShown());
            QCOMPARE(asked, 1);
            QTRY_VERIFY_WITH_TIMEOUT(!alive, kEventWaitMs);
        }
        // Pages arrive as a layout hands them over; the first was checked
        // before the window opened.
        auto page = [](int n) {
            Page p;
            p.number = n;
            OutLine l;
            l.kind = OutLine::Text;
            l.parts = {{0, QStringLiteral("Page %1 of the run").arg(n)}};
            p.lines = {{3, l}};
            return p;
        };
        auto store = std::make_shared<PageStore>();
        store->append(page(1));
        int asked = 0;
        auto* w = new ReportPreview(PageGeometry{}, store, QStringLiteral("Run"), 0, nullptr, [&] { return ++asked <= 1; }, 1);
        QPointer<ReportPreview> alive(w);
        QVERIFY(w->pageShown());
        QCOMPARE(asked, 0);
        store->append(page(2));
        store->append(page(3));
        w->showPage(2);   // laid out after the first check: asked, passes, shown
        QCOMPARE(asked, 1);
        QCOMPARE(w->currentPage(), 2);
        auto* canvas = w->findChild<QLabel*>(QStringLiteral("PageView"));
        QVERIFY(canvas);
        QVERIFY(canvas->pixmap().toImage() == w->pageImage(2, w->zoom()));
        w->showPage(0);   // checked already: nothing asked
        QCOMPARE(asked, 1);
        store->append(page(4));
        w->showPage(3);   // asked again: fails; the page is never painted
        QCOMPARE(asked, 2);
        QVERIFY(canvas->pixmap().toImage() != w->pageImage(3, w->zoom()));
        QTRY_VERIFY_WITH_TIMEOUT(!alive, kEventWaitMs);
    }

    void escapeInTheZoomListClosesOnlyTheList()
    {
        auto* w = new ReportPreview({}, PageGeometry{}, QStringLiteral("Preview"), 0);
        QPointer<ReportPreview> alive(w);
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
        auto* zoom = w->findChild<QComboBox*>(QStringLiteral("cboZoom"));
        zoom->setFocus();
        zoom->showPopup();
        QTRY_VERIFY_WITH_TIMEOUT(zoom->view()->isVisible(), kEventWaitMs);
        QTest::keyClick(zoom->view(), Qt::Key_Escape);
        QApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!zoom->view()->isVisible(), kEventWaitMs);
        QVERIFY(alive);
        QVERIFY(w->isVisible());
        // Escape on the window itself closes it.
        QTest::keyClick(zoom, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isVisible(), kEventWaitMs);
        delete alive.data();
    }

    void previewWindowShowsPagesAndExports()
    {
        Fixture fx;
        auto y = db::Connection::open(fx.year);
        for (int i = 100; i < 250; ++i) {
            y->exec(QStringLiteral("insert into SP (SPId, DocId, NewId, DocNo, DocDate, Act1Id) values (?,128,1,?,'2024-05-02',1)"), {i, i});
            y->exec(QStringLiteral("insert into SPDet values (?,?,1,1,1)"), {i + 1000, i});
        }
        ReportControl cr;
        fx.setUp(cr);
        cr.setDestination(0);
        cr.setWindowState(2);
        cr.setAction(1);
        auto* w = qobject_cast<ReportPreview*>(cr.PreviewWindow());
        QVERIFY(w);
        w->waitForAllPages();
        QVERIFY(w->isMaximized());
        QVERIFY(w->pageCount() >= 3);
        auto* label = w->findChild<QLabel*>(QStringLiteral("lblPage"));
        QCOMPARE(label->text(), QStringLiteral("Page 1 of %1").arg(w->pageCount()));
        w->findChild<QToolButton*>(QStringLiteral("cmdLast"))->click();
        QCOMPARE(w->currentPage(), w->pageCount() - 1);
        w->findChild<QToolButton*>(QStringLiteral("cmdNext"))->click();   // stays on the last page
        QCOMPARE(w->currentPage(), w->pageCount() - 1);
        w->findChild<QToolButton*>(QStringLiteral("cmdFirst"))->click();
        QCOMPARE(w->currentPage(), 0);
        // The page is painted: dark text on white.
        const QImage img = w->pageImage(0, 1.0);
        int dark = 0;
        for (int yy = 0; yy < img.height(); yy += 4)
            for (int xx = 0; xx < img.width(); xx += 4)
                dark += qGray(img.pixel(xx, yy)) < 128;
        QVERIFY(dark > 100);
        // Exports go beside no open database file.
        QTemporaryDir exports;
        const QString pdf = exports.filePath(QStringLiteral("export.pdf"));
        w->exportTo(pdf);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(4) == "%PDF");
        // The window keeps what it shows after the run's own data is gone:
        // its pages read the same once the memory of the run is reused.
        auto exportText = [&](const QString& name) {
            const QString path = exports.filePath(name);
            w->exportTo(path);
            QFile t(path);
            return t.open(QIODevice::ReadOnly) ? t.readAll() : QByteArray();
        };
        const QByteArray before = exportText(QStringLiteral("before.txt"));
        QVERIFY(before.contains("Page 1"));
        std::vector<void*> churn;
        for (size_t size = 16; size <= 8192; size += 16)
            for (int k = 0; k < 4; ++k) {
                void* b = std::malloc(size);
                std::memset(b, 0x7f, size);
                churn.push_back(b);
            }
        const QByteArray after = exportText(QStringLiteral("after.txt"));
        for (void* b : churn)
            std::free(b);
        QCOMPARE(after, before);
        // Export through its dialog, as a user does: the type chosen decides
        // the format and adds its extension to a name typed without one.
        auto* exportButton = w->findChild<QAbstractButton*>(QStringLiteral("cmdExport"));
        QVERIFY(exportButton);
        // Answers the export dialog with the type and the name once it is
        // up; false (and the failure) when it did not open or stayed open.
        auto exportThroughDialog = [&](int type, const QString& typed) {
            // The dialog is looked for until it is up (on a loaded machine it
            // can take longer than any fixed wait to open), then answered
            // through its own calls: keys typed into it could reach its
            // completer while its file list is still being read.
            QPointer<QFileDialog> answered;
            bool found = false;
            QString chosen;
            auto* watch = new QTimer(w);
            watch->setInterval(20);
            QObject::connect(watch, &QTimer::timeout, w, [watch, typed, type, &answered, &found, &chosen] {
                auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!dlg || !dlg->isVisible())
                    return;
                watch->stop();
                watch->deleteLater();
                answered = dlg;
                found = true;
                dlg->selectNameFilter(dlg->nameFilters().value(type));
                // The dialog leaves the name box alone while it has the focus.
                if (QWidget* f = dlg->focusWidget())
                    f->clearFocus();
                dlg->selectFile(typed);
                chosen = dlg->selectedFiles().value(0);
                static_cast<QDialog*>(dlg)->accept();   // QFileDialog makes its override protected
            });
            watch->start();
            exportButton->click();
            return found && chosen == typed && answered.isNull() && !QApplication::activeModalWidget();
        };
        struct ExportCase {
            int type;   // 0 PDF, 1 word processor, 2 text
            const char* typed;
            const char* written;
            QByteArray head;
        };
        MsgRecorder rec;
        for (const ExportCase& c : QList<ExportCase>{{0, "typed", "typed.pdf", "%PDF"},
                                                     {2, "plain", "plain.txt", "Page 1"},
                                                     {1, "letter", "letter.rtf", "{\\rtf"},
                                                     {0, "given.pdf", "given.pdf", "%PDF"}}) {
            const QString typed = exports.filePath(QString::fromLatin1(c.typed));
            QVERIFY2(exportThroughDialog(c.type, typed), c.typed);
            QFile written(exports.filePath(QString::fromLatin1(c.written)));
            QVERIFY2(written.open(QIODevice::ReadOnly), c.written);
            QVERIFY2(written.readAll().contains(c.head), c.written);
            if (QLatin1String(c.typed) != QLatin1String(c.written))
                QVERIFY(!QFile::exists(typed));
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // A file that exists (with its extension added) is replaced only
        // after a Yes; a name that no file may have is refused.
        QFile keep(exports.filePath(QStringLiteral("keep.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("kept");
        keep.close();
        rec.answer(ui::vbNo);
        QVERIFY(exportThroughDialog(2, exports.filePath(QStringLiteral("keep"))));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation question"));
        QVERIFY(rec.last().text.contains(keep.fileName()));
        QCOMPARE(readFile(keep.fileName()), QStringLiteral("kept"));
        rec.answer(ui::vbYes);
        QVERIFY(exportThroughDialog(2, exports.filePath(QStringLiteral("keep"))));
        QVERIFY(readFile(keep.fileName()).contains(QStringLiteral("Page 1")));
        rec.clear();
        QVERIFY(exportThroughDialog(0, exports.filePath(QStringLiteral("*"))));
        QCOMPARE(rec.count(), 1);
        QVERIFY2(rec.last().text.contains(QStringLiteral("Type the name without them")), qPrintable(rec.dump()));
        QVERIFY(!QFile::exists(exports.filePath(QStringLiteral("*.pdf"))));
        // A second screen run replaces the window.
        cr.setAction(1);
        QTRY_VERIFY_WITH_TIMEOUT(cr.PreviewWindow() != w, kEventWaitMs);
        cr.PreviewWindow()->close();
    }
};

QV_TEST_MAIN(TestReportEngine)
#include "tst_ReportEngine.moc"
