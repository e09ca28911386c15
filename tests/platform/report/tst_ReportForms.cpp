// The report engine's forms: summary-only registers, one table under two
// names, subreports printed inside groups, page set-up by paper and
// orientation, number formats and wrapping detail fields.
#include "platform/ui/Figures.h"
#include "platform/db/Database.h"
#include "platform/report/Render.h"
#include "platform/report/ReportControl.h"
#include "platform/report/Template.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace rpt;

namespace {

// A year file (SP, SPDet, Prdn1, Prdn2) and a masters file (PrdMst, ActMst).
struct Files {
    ScratchFolder dir;
    QString year, mst;
    db::ConnPtr y, m;

    Files()
    {
        year = dir.filePath(QStringLiteral("year.db"));
        mst = dir.filePath(QStringLiteral("mst.db"));
        y = db::Connection::open(year, db::Connection::Mode::CreateIfMissing);
        y->execScript(QStringLiteral(
            "create table SP (SPId integer primary key, DocNo integer, DocDate varchar(10), Act1Id integer,"
            " Act2Id integer, DocRmk varchar(200) collate nocase);"
            "create table SPDet (SPDetId integer primary key, SPId integer, PrdId integer, Qty double, Rate double);"
            "create table Prdn1 (Prdn1Id integer primary key, ReportId integer, DocNo integer, PrdId integer, Qty double);"
            "create table Prdn2 (Prdn2Id integer primary key, ReportId integer, Prdn1Id integer, PrdId integer,"
            " Qty double);"));
        m = db::Connection::open(mst, db::Connection::Mode::CreateIfMissing);
        m->execScript(QStringLiteral(
            "create table PrdMst (PrdId integer primary key, PrdName varchar(80) collate nocase);"
            "create table ActMst (ActId integer primary key, ActName varchar(50) collate nocase);"
            "insert into PrdMst values (1, 'Bolt M8'), (2, 'Washer'), (3, 'Steel rod'), (4, 'Paint');"
            "insert into ActMst values (1, 'Arun Traders'), (2, 'Bharat Steel'), (3, 'Chetan Works');"));
    }

    QString tpl(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(text.toUtf8());
        return path;
    }
};

QStringList lines(const QString& text)
{
    QStringList out;
    for (const QString& l : text.split(QRegularExpression(QStringLiteral("[\n\f]"))))
        out.append(l);
    return out;
}

// The lines that print something, blanks between words made one: no
// empty lines, no rules.
QStringList printedLines(const QString& text)
{
    QStringList out;
    for (const QString& l : lines(text))
        if (!l.simplified().isEmpty() && !l.startsWith(QStringLiteral("---")))
            out << l.simplified();
    return out;
}

// The number at the end of the first line that starts with the label.
double figureAfter(const QString& text, const QString& label)
{
    for (const QString& l : lines(text))
        if (l.trimmed().startsWith(label)) {
            const QStringList w = l.simplified().split(QLatin1Char(' '));
            return QString(w.last()).remove(QLatin1Char(',')).toDouble();
        }
    return -1;
}

// The page contents of a PDF (its inflated streams that draw text), so
// that two files can be compared whatever their dates and font names.
QList<QByteArray> pdfPageStreams(const QByteArray& pdf)
{
    QList<QByteArray> out;
    static const QRegularExpression streamStart(QStringLiteral("stream\r?\n"));
    const QString latin = QString::fromLatin1(pdf);
    auto it = streamStart.globalMatch(latin);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype start = m.capturedEnd();
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        // qUncompress takes a zlib stream after its expected size (big-endian).
        const QByteArray z = pdf.mid(start, end - start);
        if (!z.startsWith('\x78'))
            continue;   // not deflated
        const quint32 guess = quint32(z.size()) * 40 + 4096;
        const char size[4] = {char(guess >> 24), char(guess >> 16), char(guess >> 8), char(guess)};
        const QByteArray s = qUncompress(QByteArray(size, 4) + z);
        if (s.contains(" Tj"))
            out.append(s);
    }
    return out;
}

}  // namespace

class TestReportForms : public QObject {
    Q_OBJECT

private slots:
    // The same lines as a register with details and as a summary of its group
    // sums: every group sum and the grand total agree.
    void summaryFormPrintsTheGroupSumsOfTheDetails()
    {
        Files fx;
        const int docs = 20000, perDoc = 5;   // 100,000 lines
        {
            QList<QVariantList> sp, lines;
            for (int d = 1; d <= docs; ++d) {
                sp << QVariantList{d, d, QStringLiteral("2024-05-%1").arg(1 + d % 28, 2, 10, QLatin1Char('0')), 1 + d % 3};
                for (int k = 0; k < perDoc; ++k)
                    lines << QVariantList{d, 1 + (d + k) % 4, 1 + (d * 7 + k) % 13, 2.5};
            }
            db::Transaction t(fx.y);
            fx.y->insertRows(QStringLiteral("SP"), {QStringLiteral("SPId"), QStringLiteral("DocNo"), QStringLiteral("DocDate"),
                                                    QStringLiteral("Act1Id")}, sp);
            fx.y->insertRows(QStringLiteral("SPDet"), {QStringLiteral("SPId"), QStringLiteral("PrdId"), QStringLiteral("Qty"),
                                                       QStringLiteral("Rate")}, lines);
            t.commit();
        }
        const QString body = QStringLiteral(
            "table SP\n"
            "table SPDet join {SPDet.SPId} = {SP.SPId}\n"
            "table ActMst join {ActMst.ActId} = {SP.Act1Id}\n"
            "group footer \"Total {ActMst.ActName}\" = {ActMst.ActName}\n"
            "column \"Party\"  30 = {ActMst.ActName}\n"
            "column \"Doc\"     8 = {SP.DocNo}\n"
            "column \"Qty\"    12 dec 2 thousands sum = {SPDet.Qty}\n"
            "column \"Amount\" 14 dec 2 thousands sum = {SPDet.Qty} * {SPDet.Rate}\n");
        const QString detail = fx.tpl(QStringLiteral("Reg.rpt"), body);
        const QString summary = fx.tpl(QStringLiteral("RegSum.rpt"), QStringLiteral("detail none\n") + body);
        auto run = [&](const QString& path) {
            ReportControl cr;
            cr.setReportFileName(path);
            cr.setDataFiles(0, fx.year);
            cr.setDataFiles(1, fx.year);
            cr.setDataFiles(2, fx.mst);
            return cr.RenderText();
        };
        const QString d = run(detail), s = run(summary);
        const double expected =
            fx.y->fetchAll(QStringLiteral("select sum(Qty * Rate) from SPDet")).rows.at(0).at(0).toDouble();
        QCOMPARE(figureAfter(d, QStringLiteral("Grand Total")), expected);
        QCOMPARE(figureAfter(s, QStringLiteral("Grand Total")), expected);
        for (const QString& party : {QStringLiteral("Arun Traders"), QStringLiteral("Bharat Steel"), QStringLiteral("Chetan Works")}) {
            const double inDetail = figureAfter(d, QStringLiteral("Total ") + party);
            QVERIFY(inDetail > 0);
            QCOMPARE(figureAfter(s, QStringLiteral("Total ") + party), inDetail);
        }
        // No detail line in the summary: only headings, three sums and the total.
        QVERIFY2(!s.contains(QRegularExpression(QStringLiteral("^Arun Traders"), QRegularExpression::MultilineOption)), qPrintable(s));
        QVERIFY(lines(d).size() > 100000);
        QVERIFY2(lines(s).size() < 20, qPrintable(s));
    }

    // One table under two names: the party and the consignee of a document.
    void aliasReadsOneTableTwice()
    {
        Files fx;
        fx.y->execScript(QStringLiteral("insert into SP (SPId, DocNo, DocDate, Act1Id, Act2Id) values"
                                        " (1, 11, '2024-05-01', 1, 2), (2, 12, '2024-05-02', 3, 1), (3, 13, '2024-05-03', 2, null);"));
        const QString path = fx.tpl(QStringLiteral("Cngee.rpt"), QStringLiteral(
            "table SP\n"
            "table ActMst join {ActMst.ActId} = {SP.Act1Id}\n"
            "table ActMst as Consignee left join {Consignee.ActId} = {SP.Act2Id}\n"
            "sort {SP.DocNo}\n"
            "column \"No\" 4 = {SP.DocNo}\n"
            "column \"Party\" 16 = {ActMst.ActName}\n"
            "column \"Consignee\" 16 = {Consignee.ActName}\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        cr.setDataFiles(1, fx.mst);
        cr.setDataFiles(2, fx.mst);
        const QString text = cr.RenderText();
        QVERIFY2(text.contains(QStringLiteral("11   Arun Traders     Bharat Steel")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("12   Chetan Works     Arun Traders")));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("13   Bharat Steel *\n"))));
        // "first": a party listed twice in a second table joins once, by the smallest key.
        fx.m->execScript(QStringLiteral("create table Note (NoteId integer primary key, ActId integer, Txt varchar(20));"
                                        "insert into Note values (7, 1, 'later'), (3, 1, 'earlier'), (9, 2, 'only');"));
        const QString first = fx.tpl(QStringLiteral("First.rpt"), QStringLiteral(
            "table SP\ntable Note first NoteId left join {Note.ActId} = {SP.Act1Id}\nsort {SP.DocNo}\n"
            "column \"No\" 4 = {SP.DocNo}\ncolumn \"Note\" 10 = {Note.Txt}\n"));
        cr.setReportFileName(first);
        cr.setDataFiles(1, fx.mst);
        const QString f = cr.RenderText();
        QCOMPARE(f.count(QRegularExpression(QStringLiteral("^1[123]( |$)"), QRegularExpression::MultilineOption)), 3);
        QVERIFY2(f.contains(QStringLiteral("11   earlier")) && !f.contains(QStringLiteral("later\n")) &&
                     f.contains(QStringLiteral("13   only")) && f.contains(QRegularExpression(QStringLiteral("12\n"))),
                 qPrintable(f));
        // A field of the real name under its alias is a template fault.
        const QString bad = fx.tpl(QStringLiteral("Bad.rpt"), QStringLiteral(
            "table SP\ntable ActMst as Consignee join {Consignee.ActId} = {SP.Act2Id}\ncolumn \"P\" 10 = {ActMst.ActName}\n"));
        cr.setReportFileName(bad);
        try {
            cr.RenderText();
            QFAIL("a field of a table the report does not name was accepted");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrTemplateSyntax));
        }
    }

    // A consumption subreport in the footer (and another in the header) of each
    // production receipt: each group prints its own lines; a group without
    // lines prints no empty subreport.
    void subreportInGroupPrintsEachGroupsOwnLines()
    {
        Files fx;
        fx.y->execScript(QStringLiteral(
            "insert into Prdn1 values (1, 7, 101, 1, 10), (2, 7, 102, 2, 5), (3, 7, 103, 1, 4), (4, 8, 104, 1, 99);"
            "insert into Prdn2 values (1, 7, 1, 3, 20), (2, 7, 1, 4, 1.5), (3, 7, 2, 3, 7), (4, 8, 4, 3, 500),"
            " (5, 8, 1, 4, 666);"));
        const QString path = fx.tpl(QStringLiteral("RptPrdn.rpt"), QStringLiteral(
            "table Prdn1\n"
            "table PrdMst join {PrdMst.PrdId} = {Prdn1.PrdId}\n"
            "group header \"Receipt {Prdn1.DocNo}\" footer \"Produced\" = {Prdn1.DocNo}\n"
            "column \"Product\" 20 = {PrdMst.PrdName}\n"
            "column \"Qty\" 10 dec 2 sum = {Prdn1.Qty}\n"
            "subreport Consume\n"
            "  place footer 1\n"
            "  link {Prdn2.Prdn1Id} = {Prdn1.Prdn1Id} and {Prdn2.ReportId} = {Prdn1.ReportId}\n"
            "  table Prdn2\n"
            "  table PrdMst join {PrdMst.PrdId} = {Prdn2.PrdId}\n"
            "  title \"Consumed\"\n"
            "  total \"Consumed in all\"\n"
            "  column \"Material\" 20 = {PrdMst.PrdName}\n"
            "  column \"Used\" 10 dec 2 sum = {Prdn2.Qty}\n"
            "end\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        cr.setDataFiles(1, fx.mst);
        cr.setSelectionFormula(QStringLiteral("{Prdn1.ReportId} = 7"));
        cr.setSubreportToChange(QStringLiteral("Consume"));
        cr.setSelectionFormula(QStringLiteral("{Prdn2.ReportId} = 7"));
        const QString text = cr.RenderText();
        const QStringList l = lines(text);
        auto at = [&](const QString& s) {
            for (int i = 0; i < l.size(); ++i)
                if (l.at(i).contains(s))
                    return i;
            return -1;
        };
        // Receipt 101 consumed 20 steel rod and 1.5 paint; 102 seven steel rod; 103 nothing.
        const int r1 = at(QStringLiteral("Receipt 101")), r2 = at(QStringLiteral("Receipt 102")), r3 = at(QStringLiteral("Receipt 103"));
        QVERIFY2(r1 >= 0 && r2 > r1 && r3 > r2, qPrintable(text));
        const QString first = l.mid(r1, r2 - r1).join(QLatin1Char('\n'));
        const QString second = l.mid(r2, r3 - r2).join(QLatin1Char('\n'));
        const QString third = l.mid(r3).join(QLatin1Char('\n'));
        QVERIFY2(first.contains(QStringLiteral("Steel rod                 20.00")) && first.contains(QStringLiteral("Paint")), qPrintable(first));
        QVERIFY(first.contains(QRegularExpression(QStringLiteral("Consumed in all\\s+21.50"))));
        QVERIFY2(second.contains(QStringLiteral("Steel rod                  7.00")) && !second.contains(QStringLiteral("Paint")), qPrintable(second));
        QVERIFY(!third.contains(QStringLiteral("Consumed")));
        QVERIFY(!text.contains(QStringLiteral("666")) && !text.contains(QStringLiteral("500")));   // other runs
        // The produced sum comes before the group's consumption.
        QVERIFY(at(QStringLiteral("Produced")) < at(QStringLiteral("Consumed")));
        QVERIFY(figureAfter(text, QStringLiteral("Grand Total")) == 19.0);

        // Placed in the header, the lines come right under the group's header line.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString headerTpl = QString::fromUtf8(f.readAll()).replace(QStringLiteral("place footer 1"), QStringLiteral("place header 1"));
        f.close();
        cr.setReportFileName(fx.tpl(QStringLiteral("RptPrdnHead.rpt"), headerTpl));
        const QStringList h = lines(cr.RenderText());
        const int hr = int(h.indexOf(QRegularExpression(QStringLiteral("^Receipt 101"))));
        QVERIFY(hr >= 0);
        QVERIFY2(h.at(hr + 1).contains(QStringLiteral("Consumed")), qPrintable(h.join(QLatin1Char('\n'))));
    }

    // A placed subreport that runs over a page break repeats its own headings,
    // and the main report's headings come back after it.
    void placedSubreportOverPageBreaks()
    {
        Files fx;
        {
            db::Transaction t(fx.y);
            for (int g = 1; g <= 3; ++g) {
                fx.y->exec(QStringLiteral("insert into Prdn1 values (?, 1, ?, 1, 1)"), {g, 100 + g});
                for (int k = 0; k < 50; ++k)
                    fx.y->exec(QStringLiteral("insert into Prdn2 (ReportId, Prdn1Id, PrdId, Qty) values (1, ?, 3, 1)"), {g});
            }
            t.commit();
        }
        const QString path = fx.tpl(QStringLiteral("P.rpt"), QStringLiteral(
            "table Prdn1\n"
            "group header \"Receipt {Prdn1.DocNo}\" = {Prdn1.DocNo}\n"
            "column \"Produced\" 10 dec 2 = {Prdn1.Qty}\n"
            "subreport Consume\n"
            "  place footer 1\n"
            "  link {Prdn2.Prdn1Id} = {Prdn1.Prdn1Id}\n"
            "  table Prdn2\n"
            "  column \"Line used\" 10 dec 2 sum = {Prdn2.Qty}\n"
            "end\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        const QStringList pages = cr.RenderText().split(QLatin1Char('\f'));
        QVERIFY(pages.size() >= 3);
        int consumedTotals = 0;
        for (const QString& page : pages) {
            const QString first = lines(page).value(0);
            QVERIFY2(first.startsWith(QStringLiteral("Produced")) || first.startsWith(QStringLiteral(" Line used")),
                     qPrintable(page.left(200)));
            consumedTotals += int(page.count(QRegularExpression(QStringLiteral("Total\\s+50.00"))));
        }
        QCOMPARE(consumedTotals, 3);
    }

    // Lines per page and characters per line follow paper, orientation and
    // margins; the installation's paper code wins over the template's.
    void pageSetUpFollowsThePaper_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("paperCode");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("chars");
        QTest::addColumn<QString>("mediaBox");
        QTest::newRow("A4 portrait (default)") << "" << 0 << 0 << 64 << 84 << "0 0 595.000000 842.000000";
        QTest::newRow("A4 landscape") << "page landscape" << 0 << 0 << 44 << 124 << "0 0 842.000000 595.000000";
        QTest::newRow("legal landscape by the template") << "page legal landscape" << 0 << 0 << 45 << 150 << "0 0 1008.000000 612.000000";
        QTest::newRow("legal portrait by the template") << "page legal" << 0 << 0 << 78 << 87 << "0 0 612.000000 1008.000000";
        QTest::newRow("legal by the installation, landscape") << "page landscape" << 5 << 0 << 45 << 150 << "0 0 1008.000000 612.000000";
        QTest::newRow("installation's A4 over the template's legal") << "page legal" << 9 << 0 << 64 << 84 << "0 0 595.000000 842.000000";
        QTest::newRow("orientation set by the window") << "page legal" << 0 << 2 << 45 << 150 << "0 0 1008.000000 612.000000";
        QTest::newRow("unknown code: the template's paper") << "page letter" << 77 << 0 << 60 << 87 << "0 0 612.000000 792.000000";
        QTest::newRow("wide margins") << "page margins 30" << 0 << 0 << 56 << 68 << "0 0 595.000000 842.000000";
    }
    void pageSetUpFollowsThePaper()
    {
        QFETCH(QString, page);
        QFETCH(int, paperCode);
        QFETCH(int, orientation);
        QFETCH(int, lines);
        QFETCH(int, chars);
        QFETCH(QString, mediaBox);
        Files fx;
        {
            db::Transaction t(fx.y);
            for (int i = 1; i <= 300; ++i)
                fx.y->exec(QStringLiteral("insert into SP (SPId, DocNo) values (?, ?)"), {i, i});
            t.commit();
        }
        const QString path = fx.tpl(QStringLiteral("W.rpt"), page + QStringLiteral("\ntable SP\nsort {SP.DocNo}\n"
                                                                                   "footer right \"Page {@Page}\"\n"
                                                                                   "column \"No\" 6 = {SP.DocNo}\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        cr.setPaperSize(paperCode);
        cr.setPaperOrientation(orientation);
        const ReportDef def = LoadTemplate(path);
        PageGeometry g;
        g.paper = PaperFromCode(paperCode, def.paper);
        g.landscape = orientation ? orientation == 2 : def.landscape;
        if (def.margins[0] >= 0)
            g.margins = QMarginsF(def.margins[0], def.margins[1], def.margins[2], def.margins[3]);
        g.fitToPaper();
        QCOMPARE(g.unitsPerPage, lines);
        QCOMPARE(g.charsAcross, chars);
        // The text output breaks its pages after that many lines.
        const QStringList pages = cr.RenderText().split(QLatin1Char('\f'));
        QVERIFY(pages.size() > 2);
        QCOMPARE(int(pages.first().count(QLatin1Char('\n'))), lines);
        // The PDF's pages have the paper's size and orientation.
        cr.setDestination(2);
        QTemporaryDir out;   // not beside the open data files
        cr.setPrintFileName(out.filePath(QStringLiteral("w.pdf")));
        cr.setAction(1);
        QFile pdf(out.filePath(QStringLiteral("w.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY2(pdf.readAll().contains(("/MediaBox [" + mediaBox + "]").toLatin1()), qPrintable(mediaBox));
        QCOMPARE(cr.LastJob().pages, int(pages.size()));
    }

    // Number formats and wrapping detail fields.
    void numberFormats_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("thousands, 2 decimals") << "dec 2 thousands" << QVariant(1234567.891) << "1,234,567.89";
        QTest::newRow("thousands, negative") << "dec 2 thousands" << QVariant(-1234.5) << "-1,234.50";
        QTest::newRow("thousands, below a thousand") << "dec 2 thousands" << QVariant(-999.0) << "-999.00";
        QTest::newRow("thousands, no decimals") << "dec 0 thousands" << QVariant(1000000) << "1,000,000";
        QTest::newRow("fixed decimals") << "dec 3" << QVariant(2.5) << "2.500";
        QTest::newRow("blank when zero") << "dec 2 blankzero" << QVariant(0.0) << "";
        QTest::newRow("blank when zero keeps others") << "dec 2 blankzero" << QVariant(0.25) << "0.25";
        QTest::newRow("blank when zero, no decimals given") << "blankzero" << QVariant(7) << "7";
        QTest::newRow("a text in a number column") << "dec 2 thousands" << QVariant(QStringLiteral("n/a")) << "n/a";
        QTest::newRow("fixed decimals round") << "dec 2" << QVariant(2.555) << "2.56";
        QTest::newRow("held: as many as it holds") << "dec 2 held" << QVariant(2.555) << "2.555";
        QTest::newRow("held: at least dec") << "dec 2 held thousands" << QVariant(1234.5) << "1,234.50";
    }
    void numberFormats()
    {
        QFETCH(QString, options);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        Files fx;
        // The column's type follows the value (a file would take any value in a column without one).
        const int type = value.metaType().id();
        fx.y->execScript(QStringLiteral("create table T (Id integer, V %1)")
                       .arg(type == QMetaType::QString ? QStringLiteral("varchar(20)")
                            : type == QMetaType::Double ? QStringLiteral("double")
                                                        : QStringLiteral("integer")));
        fx.y->exec(QStringLiteral("insert into T values (1, ?)"), {value});
        const QString path = fx.tpl(QStringLiteral("N.rpt"), QStringLiteral("table T\ntotal none\ncolumn \"Id\" 3 = {T.Id}\n"
                                                                           "column \"Value\" 16 right %1 = {T.V}\n").arg(options));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        const QStringList l = lines(cr.RenderText());
        const int row = int(l.indexOf(QRegularExpression(QStringLiteral("1( .*)?"))));
        QVERIFY2(row >= 0, qPrintable(l.join(QLatin1Char('\n'))));
        QCOMPARE(l.at(row).mid(4).trimmed(), shown);
        QCOMPARE(l.at(row).size(), shown.isEmpty() ? 1 : 20);   // right-aligned in its 16 characters
    }

    // A figure wider than its column is never cut: its cell is filled with
    // '*' on detail lines (a fixed-decimals number, a plain whole number,
    // one with thousands separators, a negative one), on sum lines and on
    // the further lines of a "sum per" column, while a figure exactly as
    // wide as its column prints whole and a text is cut to its column. The
    // laid-out pages, which the preview, the printer and PDF paint, hold
    // the same cells as the text.
    void figuresWiderThanTheirColumnAreMarked()
    {
        Files fx;
        fx.y->execScript(QStringLiteral(
            "create table T (Id integer, Name varchar(20), Qty double, Unit varchar(5), N integer, Amt double);"
            "insert into T values (1, 'Washers', 1234.5, 'Nos', 7, 12.5),"
            " (2, 'Bolt', 12345.678, 'Nos', 1234, 9999999.99),"
            " (3, 'Nut', -12345.5, 'Kg', 5, 1);"));
        const QString path = fx.tpl(QStringLiteral("Over.rpt"), QStringLiteral(
            "table T\n"
            "sort {T.Id}\n"
            "total \"Total\"\n"
            "column \"Name\" 6 = {T.Name}\n"
            "column \"Qty\" 9 dec 3 right sum per \"Unit\" = {T.Qty}\n"
            "column \"Unit\" 4 = {T.Unit}\n"
            "column \"No\" 3 right = {T.N}\n"
            "column \"Amount\" 12 dec 2 thousands right sum = {T.Amt}\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        const QString text = cr.RenderText();
        const QStringList expected{
            QStringLiteral("Washer  1234.500 Nos    7        12.50"),
            QStringLiteral("Bolt   12345.678 Nos  *** 9,999,999.99"),
            QStringLiteral("Nut    ********* Kg     5         1.00"),
            QStringLiteral("Total  13580.178 Nos      ************"),
            QStringLiteral("       ********* Kg"),
        };
        const QStringList l = lines(text);
        const qsizetype first = l.indexOf(expected.first());
        QVERIFY2(first >= 0, qPrintable(text));
        QVERIFY2(l.mid(first, expected.size()) == expected, qPrintable(text));

        // The pages as laid out for painting carry the same cells.
        MemorySink pages;
        PreparedReport(cr, cr.Job()).layout(pages, 0);
        QStringList cells;
        for (const Page& p : std::as_const(pages.pages))
            for (const PlacedLine& pl : p.lines)
                if (pl.line.kind == OutLine::Cells)
                    cells << pl.line.cells;
        for (const QString& c : {QStringLiteral("12345.678"), QStringLiteral("9,999,999.99"), QStringLiteral("Washers"),
                                 QStringLiteral("*********"), QStringLiteral("***"), QStringLiteral("************")})
            QVERIFY2(cells.contains(c), qPrintable(c + QLatin1Char('\n') + cells.join(QLatin1Char('|'))));
        for (const QString& cut : {QStringLiteral("-12345.500"), QStringLiteral("1234"), QStringLiteral("10,000,013.49")})
            QVERIFY2(!cells.contains(cut), qPrintable(cut));
    }

    void wrappedFieldsGoOnOverFurtherLines()
    {
        Files fx;
        fx.y->execScript(QStringLiteral(
            "insert into SP (SPId, DocNo, DocRmk) values (1, 1, 'Sent back for rework after the second inspection found cracks'),"
            " (2, 2, 'Short'), (3, 3, 'Averyveryverylongwordwithoutanyblank');"));
        const QString path = fx.tpl(QStringLiteral("Wrap.rpt"), QStringLiteral(
            "table SP\nsort {SP.DocNo}\ncolumn \"No\" 3 = {SP.DocNo}\ncolumn \"Remark\" 16 wrap = {SP.DocRmk}\n"
            "column \"Cut\" 6 = {SP.DocRmk}\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        const QString text = cr.RenderText();
        QVERIFY2(text.contains(QStringLiteral("1   Sent back for    Sent b\n"
                                              "    rework after the\n"
                                              "    second\n"
                                              "    inspection found\n"
                                              "    cracks\n"
                                              "2   Short            Short\n"
                                              "3   Averyveryverylon Averyv\n"
                                              "    gwordwithoutanyb\n"
                                              "    lank\n")),
                 qPrintable(text));
    }

    // A value with line breaks (a narration typed over two lines) prints a
    // line for each of its lines, the later ones under the value's start; a
    // "wrap" line longer than the page's line goes on over further lines at
    // blanks; a page footer keeps its one line.
    void freeLinesWithLineBreaksAndWrap()
    {
        Files fx;
        const QString two = QStringLiteral("Deliver to site gate 2\r\nCall Mr Patil before unloading\r\n");
        const QString longer = QStringLiteral("Received against the annual rate contract; the second lot of the castings "
                                              "is to be inspected at the foundry before it is sent");
        fx.y->exec(QStringLiteral("insert into SP (SPId, DocNo, DocRmk) values (1, 1, ?), (2, 2, ?), (3, 3, ?)"),
                   {two, longer, QStringLiteral("batch 12\nSupervisor\rShift B")});
        const QString path = fx.tpl(QStringLiteral("Lines.rpt"), QStringLiteral(
            "table SP\n"
            "header left \"No. {SP.DocNo}\"\n"
            "footer left \"Note {SP.DocRmk}\"\n"
            "title left hideempty \"Remark: {SP.DocRmk}\"\n"
            "group footer \"Total\" = {SP.SPId}\n"
            "groupfooter 1 left hideempty wrap \"Narration: {SP.DocRmk}\"\n"
            "total none\n"
            "column \"No\" 3 = {SP.DocNo}\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        cr.setSelectionFormula(QStringLiteral("{SP.SPId} = 1"));
        QString text = cr.RenderText();
        QVERIFY2(text.contains(QStringLiteral("Remark: Deliver to site gate 2\n"
                                              "        Call Mr Patil before unloading\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Narration: Deliver to site gate 2\n"
                                              "           Call Mr Patil before unloading\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Note Deliver to site gate 2 Call Mr Patil before unloading")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1Char('\r')), qPrintable(text));
        const int pageLines = int(lines(text).size());

        // Each kind of break, and the lines of the page stay as many.
        cr.setSelectionFormula(QStringLiteral("{SP.SPId} = 3"));
        text = cr.RenderText();
        QVERIFY2(text.contains(QStringLiteral("Narration: batch 12\n"
                                              "           Supervisor\n"
                                              "           Shift B\n")),
                 qPrintable(text));
        QCOMPARE(int(lines(text).size()), pageLines);

        // A long narration: cut at blanks into lines of the page's width (60
        // characters for these narrow columns), each word once.
        cr.setSelectionFormula(QStringLiteral("{SP.SPId} = 2"));
        text = cr.RenderText();
        QStringList narration;
        bool in = false;
        for (const QString& l : lines(text)) {
            in = in || l.startsWith(QStringLiteral("Narration: "));
            if (in && l.trimmed().isEmpty())
                break;
            if (in)
                narration << l;
        }
        QVERIFY2(narration.size() == 3, qPrintable(text));
        for (const QString& l : narration) {
            QVERIFY2(l.size() <= 60, qPrintable(l));
            if (l != narration.first())
                QVERIFY2(l.startsWith(QStringLiteral("           ")) && l.at(11) != QLatin1Char(' '), qPrintable(l));
        }
        QCOMPARE(narration.join(QLatin1Char(' ')).simplified(), QStringLiteral("Narration: ") + longer);
        // The title line is not marked "wrap": it is cut at the page's width.
        QVERIFY2(text.contains(QStringLiteral("Remark: ") + longer.left(52) + QLatin1Char('\n')), qPrintable(text));
    }

    // The forms of a printed document: the page header and the title show
    // the first row on page 1; a "hideempty" text with no value is left out
    // and a date in a text takes its format; an address table read from the
    // file of another table ("file of"); the extra lines of a subreport
    // placed below the title, without headings; quantities summed per unit.
    void documentForms()
    {
        Files fx;
        fx.y->execScript(QStringLiteral(
            "alter table SPDet add column UnitId integer;"
            "insert into SP (SPId, DocNo, DocDate, Act1Id, Act2Id, DocRmk) values (1, 11, '2026-11-25', 2, 0, ''),"
            " (2, 12, '2026-11-26', 1, 0, 'Urgent');"
            "insert into SPDet (SPDetId, SPId, PrdId, Qty, Rate, UnitId) values (1, 1, 1, 2, 10, 1), (2, 1, 2, 3, 5, 2),"
            " (3, 1, 3, 5, 1, 1), (4, 1, 4, 0.5, 100, 3), (5, 2, 1, 7, 1, 1);"));
        fx.m->execScript(QStringLiteral(
            "create table UnitMst (UnitId integer primary key, UnitSName varchar(10));"
            "insert into UnitMst values (1, 'Nos'), (2, 'Set'), (3, 'Kg');"
            "create table ActDet (ActId integer primary key, MAdd1 varchar(50), MCity varchar(30));"
            "insert into ActDet values (2, '4 Dock Road', 'Vasco');"));
        const QString path = fx.tpl(QStringLiteral("Doc.rpt"), QStringLiteral(
            "table SP\n"
            "table SPDet join {SPDet.SPId} = {SP.SPId}\n"
            "table PrdMst join {PrdMst.PrdId} = {SPDet.PrdId}\n"
            "table UnitMst left join {UnitMst.UnitId} = {SPDet.UnitId}\n"
            "table ActMst file of PrdMst left join {ActMst.ActId} = {SP.Act1Id}\n"
            "table ActDet file of ActMst left join {ActDet.ActId} = {ActMst.ActId}\n"
            "header left \"Party : {ActMst.ActName}\" right \"Date {SP.DocDate:dd/MM/yyyy}\"\n"
            "title left hideempty \"    {ActDet.MAdd1}\"\n"
            "title left hideempty \"Remark: {SP.DocRmk}\"\n"
            "title left hideempty \"City: {ActDet.MCity}\" \"Pin: {ActDet.MPin}\"\n"
            "group footer \"Total\" = {SP.SPId}\n"
            "total none\n"
            "sort {SPDet.SPDetId}\n"
            "column \"Product\" 12 = {PrdMst.PrdName}\n"
            "column \"Qty\" 8 dec 2 sum per \"Unit\" = {SPDet.Qty}\n"
            "column \"Unit\" 5 = {UnitMst.UnitSName}\n"
            "column \"Amount\" 9 dec 2 sum = {SPDet.Qty} * {SPDet.Rate}\n"
            "subreport Lines\n"
            "  place title\n"
            "  link {Prdn2.Prdn1Id} = {SP.SPId}\n"
            "  table Prdn2\n"
            "  table PrdMst file of PrdMst join {PrdMst.PrdId} = {Prdn2.PrdId}\n"
            "  headings none\n"
            "  column \"Item\" 12 = {PrdMst.PrdName} & ':'\n"
            "  column \"Qty\" 6 = {Prdn2.Qty}\n"
            "end\n").replace(QStringLiteral("{ActDet.MPin}"), QStringLiteral("{ActDet.MCity}")));
        fx.y->execScript(QStringLiteral("insert into Prdn2 (Prdn2Id, Prdn1Id, PrdId, Qty) values (1, 1, 4, 3), (2, 2, 3, 9);"));
        ReportControl cr;
        cr.setReportFileName(path);
        // Only the year's tables and the product and unit lists are given files.
        cr.setDataFiles(0, fx.year);
        cr.setDataFiles(1, fx.year);
        cr.setDataFiles(2, fx.mst);
        cr.setDataFiles(3, fx.mst);
        cr.setSelectionFormula(QStringLiteral("{SP.SPId} = 1"));
        const QString text = cr.RenderText();
        QCOMPARE(text.count(QLatin1Char('\f')), 0);
        const QStringList l = lines(text);
        QVERIFY2(l.at(0).startsWith(QStringLiteral("Party : Bharat Steel")) && l.at(0).endsWith(QStringLiteral("Date 25/11/2026")),
                 qPrintable(text));
        QCOMPARE(l.at(1), QStringLiteral("    4 Dock Road"));
        QCOMPARE(l.at(2), QStringLiteral("City: Vasco Pin: Vasco"));   // the empty remark's line is left out
        QCOMPARE(l.at(3), QStringLiteral("Paint:       3"));            // the subreport's line, no headings
        QCOMPARE(l.at(4).simplified(), QStringLiteral("Product Qty Unit Amount"));
        QVERIFY2(text.contains(QStringLiteral("Total            7.00 Nos       90.00\n"
                                              "                 3.00 Set\n"
                                              "                 0.50 Kg\n")),
                 qPrintable(text));

        // The second document: its own party, no address, the remark shown.
        cr.setSelectionFormula(QStringLiteral("{SP.SPId} = 2"));
        const QStringList l2 = lines(cr.RenderText());
        QVERIFY(l2.at(0).startsWith(QStringLiteral("Party : Arun Traders")));
        QCOMPARE(l2.at(1), QStringLiteral("Remark: Urgent"));
        QCOMPARE(l2.at(2), QStringLiteral("Steel rod:   9"));
        QVERIFY(lines(cr.RenderText()).contains(QStringLiteral("Total            7.00 Nos        7.00")));
    }

    // A column's decimals taken from the row ("rowdec"): each line with its
    // product's count (never below "dec"; a product without one takes
    // "dec"), the same value twice with different counts, and the sums per
    // unit with the most decimals of the lines they add, so the printed
    // quantities add up to the printed total.
    void rowDecimalsFollowEachRow()
    {
        Files fx;
        fx.y->execScript(QStringLiteral(
            "alter table SPDet add column UnitId integer;"
            "insert into SP (SPId, DocNo, DocDate, Act1Id, Act2Id, DocRmk) values (1, 11, '2026-11-25', 2, 0, '');"
            "insert into SPDet (SPDetId, SPId, PrdId, Qty, Rate, UnitId) values (1, 1, 1, 2.555, 10, 1),"
            " (2, 1, 4, 2.555, 2, 1), (3, 1, 2, 4, 5, 2), (4, 1, 3, 1.5, 3, 2);"));
        fx.m->execScript(QStringLiteral(
            "alter table PrdMst add column PrdExt1 varchar(10);"
            "update PrdMst set PrdExt1 = '01300000' where PrdId = 1;"
            "update PrdMst set PrdExt1 = '01000000' where PrdId = 2;"
            "update PrdMst set PrdExt1 = '01400000' where PrdId = 4;"
            "create table UnitMst (UnitId integer primary key, UnitSName varchar(10));"
            "insert into UnitMst values (1, 'Nos'), (2, 'Set');"));
        const QString path = fx.tpl(QStringLiteral("Dec.rpt"), QStringLiteral(
            "table SP\n"
            "table SPDet join {SPDet.SPId} = {SP.SPId}\n"
            "table PrdMst join {PrdMst.PrdId} = {SPDet.PrdId}\n"
            "table UnitMst left join {UnitMst.UnitId} = {SPDet.UnitId}\n"
            "group footer \"Total\" = {SP.SPId}\n"
            "total none\n"
            "sort {SPDet.SPDetId}\n"
            "column \"Product\" 12 = {PrdMst.PrdName}\n"
            "column \"Qty\" 10 dec 2 rowdec \"mid({PrdMst.PrdExt1}, 3, 1)\" sum per \"Unit\" = {SPDet.Qty}\n"
            "column \"Unit\" 5 = {UnitMst.UnitSName}\n"
            "column \"Rate\" 8 dec 2 = {SPDet.Rate}\n"
            "column \"Amount\" 10 dec 2 sum = {SPDet.Qty} * {SPDet.Rate}\n"
            "column \"Own\" 8 rowdec \"mid({PrdMst.PrdExt1}, 3, 1)\" = {SPDet.Qty}\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        cr.setDataFiles(1, fx.year);
        cr.setDataFiles(2, fx.mst);
        cr.setDataFiles(3, fx.mst);
        const QString text = cr.RenderText();
        // The product's decimals of both columns are read once a row.
        QCOMPARE(PreparedReport(cr, cr.Job()).mainSql().count(QStringLiteral("substr(")), 1);
        const QStringList shown = printedLines(text);
        const QStringList expected{
            QStringLiteral("Product Qty Unit Rate Amount Own"),
            QStringLiteral("Bolt M8 2.555 Nos 10.00 25.55 2.555"),
            // The same value as the line before, with the product's four decimals.
            QStringLiteral("Paint 2.5550 Nos 2.00 5.11 2.5550"),
            // No decimals kept: at least dec's two; with no dec, none.
            QStringLiteral("Washer 4.00 Set 5.00 20.00 4"),
            // No count at all: dec's two; with no dec, the value as it comes.
            QStringLiteral("Steel rod 1.50 Set 3.00 4.50 1.5"),
            QStringLiteral("Total 5.1100 Nos 55.16"),
            QStringLiteral("5.50 Set"),
        };
        QVERIFY2(shown.mid(shown.indexOf(expected.first())).mid(0, expected.size()) == expected, qPrintable(text));
    }

    // Printed figures add up and keep what the store holds: a column's sum
    // adds its lines as printed (three amounts of 0.335 x 1.00 print 0.34
    // each and total 1.02; three of 2.555 x 12.35 print 31.55 and total
    // 94.65), and a quantity prints with its product's decimals (1 to 9;
    // two for 0, none or not a digit) or as many as it holds when more
    // (1.125 of a product keeping two prints 1.125 beside 11.25).
    void printedFiguresAddUpAndKeepWhatIsStored()
    {
        Files fx;
        fx.m->execScript(QStringLiteral(
            "alter table PrdMst add column PrdExt1 varchar(10);"
            "insert into PrdMst (PrdId, PrdName, PrdExt1) values (11, 'Keeps2', '01200000'), (12, 'Keeps3', '01300000'),"
            " (13, 'Keeps0', '01000000'), (14, 'KeepsNone', null), (15, 'NotDigit', '01x00000'), (16, 'Keeps1', '01100000'),"
            " (17, 'Keeps9', '01900000'), (18, 'Short', '01');"));
        fx.y->execScript(QStringLiteral(
            "insert into SP (SPId, DocNo) values (1, 1), (2, 2), (3, 3), (4, 4);"
            "insert into SPDet (SPDetId, SPId, PrdId, Qty, Rate) values"
            " (1, 1, 11, 0.335, 1), (2, 1, 11, 0.335, 1), (3, 1, 11, 0.335, 1),"
            " (4, 2, 12, 2.555, 12.35), (5, 2, 12, 2.555, 12.35), (6, 2, 12, 2.555, 12.35),"
            " (7, 3, 11, 1.125, 10),"
            " (8, 4, 13, 2.5, 1), (9, 4, 14, 2.5, 1), (10, 4, 15, 2.5, 1), (11, 4, 18, 2.5, 1), (12, 4, 16, 2.5, 1),"
            " (13, 4, 17, 1234.123456789, 1);"));
        const QString path = fx.tpl(QStringLiteral("Sums.rpt"), QStringLiteral(
            "table SP\n"
            "table SPDet join {SPDet.SPId} = {SP.SPId}\n"
            "table PrdMst join {PrdMst.PrdId} = {SPDet.PrdId}\n"
            "group footer \"Total\" = {SP.SPId}\n"
            "sort {SPDet.SPDetId}\n"
            "column \"Product\" 12 = {PrdMst.PrdName}\n"
            "column \"Qty\" 16 dec 2 rowdec \"mid({PrdMst.PrdExt1}, 3, 1)\" sum = {SPDet.Qty}\n"
            "column \"Rate\" 8 dec 2 = {SPDet.Rate}\n"
            "column \"Amount\" 10 dec 2 sum = {SPDet.Qty} * {SPDet.Rate}\n"));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        cr.setDataFiles(1, fx.year);
        cr.setDataFiles(2, fx.mst);
        const QStringList shown = printedLines(cr.RenderText());
        const QStringList expected{
            QStringLiteral("Product Qty Rate Amount"),
            QStringLiteral("Keeps2 0.335 1.00 0.34"),
            QStringLiteral("Keeps2 0.335 1.00 0.34"),
            QStringLiteral("Keeps2 0.335 1.00 0.34"),
            QStringLiteral("Total 1.005 1.02"),
            QStringLiteral("Keeps3 2.555 12.35 31.55"),
            QStringLiteral("Keeps3 2.555 12.35 31.55"),
            QStringLiteral("Keeps3 2.555 12.35 31.55"),
            QStringLiteral("Total 7.665 94.65"),
            QStringLiteral("Keeps2 1.125 10.00 11.25"),
            QStringLiteral("Total 1.125 11.25"),
            QStringLiteral("Keeps0 2.50 1.00 2.50"),
            QStringLiteral("KeepsNone 2.50 1.00 2.50"),
            QStringLiteral("NotDigit 2.50 1.00 2.50"),
            QStringLiteral("Short 2.50 1.00 2.50"),
            QStringLiteral("Keeps1 2.5 1.00 2.50"),
            QStringLiteral("Keeps9 1234.123456789 1.00 1234.12"),
            QStringLiteral("Total 1246.623456789 1246.62"),
            QStringLiteral("Grand Total 1256.418456789 1353.54"),
        };
        QVERIFY2(shown == expected, qPrintable(shown.join(QLatin1Char('\n'))));
    }

    // A sum is the exact sum of its lines as printed, shown with the most
    // decimals they printed; where its column has no room for them it takes
    // as many as fit, never fewer than the fewest its lines printed with,
    // and only a sum that does not fit even then is marked. Lines of
    // 1,000.00, 0.500 and 1.123456789 (products keeping two, three and nine)
    // total 1001.623456789; 1,000,000.00 and 0.123456789 total
    // 1000000.123456789, which a double sum cannot hold in 15 digits.
    void sumsAreExactAndTakeTheDecimalsTheirColumnHolds_data()
    {
        QTest::addColumn<QString>("lines");     // quantity:decimals kept, ...
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("thousands");
        QTest::addColumn<QString>("total");
        const QString mixed = QStringLiteral("1000:2,0.5:3,1.123456789:9");
        QTest::newRow("room for all nine") << mixed << 16 << false << "1001.623456789";
        QTest::newRow("thousands, room for all") << mixed << 16 << true << "1,001.623456789";
        QTest::newRow("13 characters: eight decimals") << mixed << 13 << false << "1001.62345679";
        QTest::newRow("thousands, 13: seven") << mixed << 13 << true << "1,001.6234568";
        QTest::newRow("7: the fewest, two") << mixed << 7 << false << "1001.62";
        QTest::newRow("6: no room at two") << mixed << 6 << false << "******";
        QTest::newRow("all keeping three: never fewer") << QStringLiteral("1000:3,0.5:3") << 7 << false << "*******";
        QTest::newRow("16 digits, exact") << QStringLiteral("1000000:2,0.123456789:9") << 17 << false << "1000000.123456789";
        QTest::newRow("a million lines' worth") << QStringLiteral("100000000.555:3,-99999998:3") << 13 << false << "2.555";
    }
    void sumsAreExactAndTakeTheDecimalsTheirColumnHolds()
    {
        QFETCH(QString, lines);
        QFETCH(int, width);
        QFETCH(bool, thousands);
        QFETCH(QString, total);
        Files fx;
        fx.m->execScript(QStringLiteral("alter table PrdMst add column PrdExt1 varchar(10);"));
        fx.y->exec(QStringLiteral("insert into SP (SPId, DocNo) values (1, 1)"));
        int id = 0;
        for (const QString& l : lines.split(QLatin1Char(','))) {
            ++id;
            fx.m->exec(QStringLiteral("insert into PrdMst (PrdId, PrdName, PrdExt1) values (?, ?, ?)"),
                       {100 + id, QStringLiteral("P%1").arg(id), QStringLiteral("01%100000").arg(l.section(QLatin1Char(':'), 1))});
            fx.y->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, PrdId, Qty, Rate) values (?, 1, ?, ?, 1)"),
                       {id, 100 + id, l.section(QLatin1Char(':'), 0, 0).toDouble()});
        }
        const QString path = fx.tpl(QStringLiteral("Mixed.rpt"), QStringLiteral(
            "table SP\n"
            "table SPDet join {SPDet.SPId} = {SP.SPId}\n"
            "table PrdMst join {PrdMst.PrdId} = {SPDet.PrdId}\n"
            "total \"Total\"\n"
            "sort {SPDet.SPDetId}\n"
            "column \"Product\" 8 = {PrdMst.PrdName}\n"
            "column \"Qty\" %1 dec 2 rowdec \"mid({PrdMst.PrdExt1}, 3, 1)\" %2 sum = {SPDet.Qty}\n")
                                                               .arg(width)
                                                               .arg(thousands ? QStringLiteral("thousands") : QString()));
        ReportControl cr;
        cr.setReportFileName(path);
        cr.setDataFiles(0, fx.year);
        cr.setDataFiles(1, fx.year);
        cr.setDataFiles(2, fx.mst);
        const QStringList shown = printedLines(cr.RenderText());
        QCOMPARE(shown.filter(QRegularExpression(QStringLiteral("^Total "))), QStringList{QStringLiteral("Total ") + total});
    }

    // The decimals a stored figure holds, read on its 15 significant
    // digits, and the decimals it is shown with: its own count or as many
    // as it holds when more.
    void heldAndShownDecimals()
    {
        const struct {
            double value;
            int most;
            int held;
        } held[] = {{2.555, 9, 3},        {2.5, 9, 1},           {7, 9, 0},          {0, 9, 0},
                    {-1.125, 9, 3},       {1234.123456789, 9, 9}, {0.1 + 0.2, 9, 1},  {2.675, 9, 3},
                    {3 * 0.835, 9, 3},    {1e-10, 9, 0},         {1.0000000001, 9, 0}, {123456789.123456789, 9, 6},
                    {2.555, 2, 2},        {2.555, 0, 0},         {std::nan(""), 9, 0}, {double(INFINITY), 9, 0},
                    {99999999999.99, 9, 2}};
        for (const auto& c : held)
            QVERIFY2(ui::HeldDecimals(c.value, c.most) == c.held,
                     qPrintable(QStringLiteral("%1 (most %2): %3").arg(c.value, 0, 'g', 17).arg(c.most).arg(ui::HeldDecimals(c.value, c.most))));
        const struct {
            double value;
            int decimals;
            int shown;
        } shown[] = {{2.555, 2, 3}, {2.5, 2, 2},  {1.125, 2, 3}, {7, 0, 0},        {2.5, 9, 9},
                     {1234.123456789, 9, 9}, {1234.123456789, 2, 9}, {2.5549999999, 2, 3}, {-0.335, 2, 3}};
        for (const auto& c : shown)
            QVERIFY2(ui::ShownDecimals(c.value, c.decimals) == c.shown,
                     qPrintable(QStringLiteral("%1 at %2").arg(c.value, 0, 'g', 17).arg(c.decimals)));
        // The engine's quick reading of a row's figure agrees with them.
        QRandomGenerator rnd(5);
        for (int i = 0; i < 100000; ++i) {
            const int dec = int(rnd.bounded(11));
            const int places = int(rnd.bounded(10));
            const double v = double(rnd.bounded(1000000000)) / std::pow(10.0, places) * (i % 7 == 0 ? -1 : 1);
            const int expect = std::max(dec, ui::HeldDecimals(v));
            if (RowFigureDecimals(v, dec) != expect)
                QFAIL(qPrintable(QStringLiteral("%1 at %2: %3, not %4").arg(v, 0, 'g', 17).arg(dec).arg(RowFigureDecimals(v, dec)).arg(expect)));
        }
    }

    void templateFaultsOfTheNewSettings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString head = QStringLiteral("table Prdn1\ncolumn \"Q\" 5 = {Prdn1.Qty}\n");
        QTest::newRow("placed in a group the report lacks")
            << head + "subreport S\nplace footer 1\ntable Prdn2\ncolumn \"Q\" 5 = {Prdn2.Qty}\nend\n" << "group 1";
        QTest::newRow("a link without a place")
            << head + "subreport S\nlink {Prdn2.Prdn1Id} = {Prdn1.Prdn1Id}\ntable Prdn2\ncolumn \"Q\" 5 = {Prdn2.Qty}\nend\n"
            << "place";
        QTest::newRow("a link to a table of neither report")
            << "table Prdn1\ngroup = {Prdn1.DocNo}\ncolumn \"Q\" 5 = {Prdn1.Qty}\n"
               "subreport S\nplace footer 1\nlink {Prdn2.Prdn1Id} = {SP.SPId}\ntable Prdn2\ncolumn \"Q\" 5 = {Prdn2.Qty}\nend\n"
            << "SP";
        QTest::newRow("place outside a subreport") << "place footer 1\n" + head << "not a template keyword";
        QTest::newRow("an alias without a name") << "table Prdn1 as\ncolumn \"Q\" 5 = {Prdn1.Qty}\n" << "line 1";
        QTest::newRow("the same alias twice")
            << "table ActMst as A\ntable ActMst as A join {A.ActId} = {A.ActId}\ncolumn \"Q\" 5 = {A.ActId}\n" << "twice";
        QTest::newRow("an unknown paper") << "page folio\n" + head << "page option";
        QTest::newRow("margins too wide") << "page margins 80\n" + head << "margin";
        QTest::newRow("detail typo") << "detail nothing\n" + head << "detail none";
        QTest::newRow("per without sum") << "table Prdn1\ncolumn \"Q\" 5 per \"U\" = {Prdn1.Qty}\ncolumn \"U\" 3 = {Prdn1.PrdId}\n"
                                         << "goes with";
        QTest::newRow("per naming no column") << "table Prdn1\ncolumn \"Q\" 5 sum per \"Unit\" = {Prdn1.Qty}\n" << "Unit";
        QTest::newRow("groupfooter of a missing group") << head + "groupfooter 1 \"Signed\"\n" << "groupfooter N";
        QTest::newRow("file of an unknown table") << "table Prdn1\ntable Prdn2 file of Nowhere join {Prdn2.Prdn1Id} = {Prdn1.Prdn1Id}\n"
                                                     "column \"Q\" 5 = {Prdn1.Qty}\n" << "Nowhere";
        QTest::newRow("hideempty typo") << head + "title hideempti \"x\"\n" << "text option";
        QTest::newRow("rowdec without its expression") << "table Prdn1\ncolumn \"Q\" 5 rowdec = {Prdn1.Qty}\n"
                                                      << "not a column option";
        QTest::newRow("rowdec of a table not named") << "table Prdn1\ncolumn \"Q\" 5 rowdec \"{PrdMst.PrdExt1}\" = {Prdn1.Qty}\n"
                                                    << "PrdMst";
    }
    void templateFaultsOfTheNewSettings()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            ParseTemplate(text, QStringLiteral("T.rpt"));
            QFAIL("the template was accepted");
        } catch (const ReportError& e) {
            QCOMPARE(e.number(), int(ErrTemplateSyntax));
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
        }
    }

    // Fixed decimals are the screen's: rounded half away from zero on the
    // number's 15 significant digits (ui::RoundedDigits), so a product of a
    // quantity and a rate prints what the window shows, saves and sums; a
    // negative value that rounds to nothing keeps its sign. The digits are
    // written by hand for speed: the same as the decimal reading at random
    // values too, at every count of decimals a column may give.
    void fixedNumbersAreTheScreensOwn()
    {
        const struct {
            double value;
            int decimals;
            const char* text;
        } cases[] = {{0.0, 2, "0.00"},          {0.5, 0, "1"},           {-2.5, 0, "-3"},         {2.675, 2, "2.68"},
                     {3 * 0.835, 2, "2.51"},    {2.5 * 10.01, 2, "25.03"}, {1.5 * 0.03, 2, "0.05"}, {1.005, 2, "1.01"},
                     {0.045, 2, "0.05"},        {-0.005, 2, "-0.01"},    {-0.001, 2, "-0.00"},    {999.995, 2, "1000.00"},
                     {1234567.125, 3, "1234567.125"}, {1234567.125 * 1.00, 2, "1234567.13"},
                     {123456789.125, 2, "123456789.13"}, {9999999999999.99, 2, "9999999999999.99"},
                     {2592606.464, 3, "2592606.464"}, {0.1 + 0.2, 1, "0.3"},  {2.345, 6, "2.345000"}};
        for (const auto& c : cases)
            QCOMPARE(FixedNumber(c.value, c.decimals), QString::fromLatin1(c.text));
        for (double v : {std::nan(""), double(INFINITY), -double(INFINITY)})
            QCOMPARE(FixedNumber(v, 2), QString::number(v, 'f', 2));
        auto decimal = [](double v, int dec) { return (v < 0 ? QStringLiteral("-") : QString()) + ui::RoundedDigits(v, dec); };
        QRandomGenerator rnd(11);
        for (int i = 0; i < 200000; ++i) {
            const int dec = (i / 5) % 10;
            double v = 0;
            switch (i % 5) {
            case 0: v = (rnd.generateDouble() - 0.5) * 2e6; break;
            case 1: v = double(rnd.bounded(1000000)) / 1000.0 - 300; break;   // decimals as typed
            case 2: v = double(rnd.bounded(100000)) / 16.0 - 3000; break;    // exact halves at every place
            case 3: v = double(rnd.bounded(100000)) / 1000.0 * (double(rnd.bounded(100000)) / 100.0);   // qty x rate
                break;
            default: v = (rnd.generateDouble() - 0.5) * std::pow(10.0, rnd.bounded(14)); break;
            }
            if (FixedNumber(v, dec) != decimal(v, dec))
                QFAIL(qPrintable(QStringLiteral("%1 with %2 decimals: %3, not %4")
                                     .arg(QString::number(v, 'g', 17)).arg(dec).arg(FixedNumber(v, dec), decimal(v, dec))));
        }
    }

    // Date columns are written by hand for the plain day, month and year
    // formats; every format gives what QDate writes.
    void dateTextsAreQDatesOwn()
    {
        const QStringList formats = {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yy"), QStringLiteral("yyyy-MM-dd"),
                                     QStringLiteral("dd.MM.yy"),   QStringLiteral("MM/yyyy"), QStringLiteral("dd MMM yyyy"),
                                     QStringLiteral("ddd d"),      QStringLiteral("'day' d"), QStringLiteral("yyyyy"),
                                     QStringLiteral("d--M  y")};
        for (const QDate& date : {QDate(2024, 4, 1), QDate(2025, 12, 31), QDate(2000, 2, 29), QDate(999, 1, 5)})
            for (const QString& f : formats)
                QCOMPARE(DateText(date.year(), date.month(), date.day(), f), date.toString(f));
    }

    // PDF texts are drawn as glyphs measured once per character and pair:
    // the page must come out as the full shaping draws it, kerned pairs,
    // joined letters, accents, other scripts and cut texts included.
    void pdfGlyphsAreTheShapedTexts()
    {
        auto cols = std::make_shared<QList<ColumnDef>>();
        for (int w : {12, 30, 10}) {
            ColumnDef c;
            c.width = w;
            c.align = cols->size() == 2 ? AlignRight : AlignLeft;
            cols->append(c);
        }
        Page page;
        page.number = 1;
        const QStringList texts = {QStringLiteral("AVATAR Ty"), QStringLiteral("Office fluffy"), QStringLiteral("1,234.50"),
                                   QStringLiteral("Caf\u00e9 \u00c5ngstr\u00f6m"), QStringLiteral("\u0926\u093e\u092e mixed"),
                                   QStringLiteral("a text far too long for its column of thirty characters"),
                                   QStringLiteral("12345678901234"), QStringLiteral("We'll \"quote\" (x)")};
        int y = 0;
        for (int i = 0; i < texts.size(); ++i) {
            OutLine l;
            l.kind = OutLine::Cells;
            l.columns = cols;
            l.bold = i % 3 == 1;
            l.italic = i % 3 == 2;
            l.cells = {texts.at(i), texts.at((i + 1) % texts.size()), texts.at((i + 2) % texts.size())};
            page.lines.append({y++, l});
        }
        OutLine title;
        title.kind = OutLine::Text;
        title.size = 1;
        title.parts = {{AlignCenter, QStringLiteral("WAVE Tools & Co")}, {AlignRight, QStringLiteral("Page 1")}};
        page.lines.append({y, title});
        PageGeometry g;
        g.textWidth = 54;
        g.fitToPaper();
        auto pdf = [&](bool cached) {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            {
                QPdfWriter w(&b);
                w.setResolution(300);
                w.setPageLayout(g.pageLayout());
                QPainter p(&w);
                const QRectF area(QPointF(0, 0), QSizeF(w.width(), w.height()));
                if (cached) {
                    PainterSink sink(&p, area, g);
                    sink.page(page);
                } else {
                    PainterSink::paintPage(p, area, g, page);
                }
            }
            return pdfPageStreams(b.data());
        };
        const QList<QByteArray> shaped = pdf(false);
        QCOMPARE(shaped.size(), 1);
        QCOMPARE(pdf(true), shaped);
    }
};

QV_TEST_MAIN(TestReportForms)
#include "tst_ReportForms.moc"
