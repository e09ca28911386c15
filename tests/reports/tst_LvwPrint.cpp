// Printing a list view as text: the page header with its headings, column
// widths and pitch, number cells, group heading rows, pages of the printer's
// length with their page number and rule, the file read back, the printer
// chosen from the company's setting, and the file sent to a print queue
// (a fake queue command that keeps what it was given).
#include "core/Context.h"
#include "platform/print/RawPrint.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "reports/mdlQVWLvwPrnt.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QChar kExp(14), kCond(15), kNorm(18);

LvwContent sample(int items)
{
    LvwContent c;
    c.columns = {{1440, QStringLiteral("Product"), 0}, {0, QStringLiteral("Id"), 0}, {1440, QStringLiteral("Qty"), 1}};
    for (int i = 0; i < items; ++i)
        c.items << LvwItem{QStringLiteral("Item %1").arg(i + 1), false, {QString::number(i), QStringLiteral("12.5")}};
    c.tag = QStringLiteral("Stock Ledger~For April~");
    return c;
}

LvwCompany company()
{
    return {QStringLiteral("Acme Tools"), QStringLiteral("Plot 4"), QStringLiteral("Phase II"), QStringLiteral("Pune"),
            QStringLiteral("411001"),     QStringLiteral("MH"),     QStringLiteral("India"),    QStringLiteral("123"),
            QStringLiteral("456")};
}

QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

}  // namespace

class TestLvwPrint : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    QTemporaryDir queue;

    // A queue command that writes its arguments and a copy of the file it
    // was given beside itself, then ends with the given code.
    QString fakeQueue(int exitCode)
    {
        const QString path = queue.filePath(QStringLiteral("lp-%1.sh").arg(exitCode));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/args.txt\"\n"
                               "for a; do last=$a; done\ncp \"$last\" \"$d/queued.txt\"\necho 'queue says no' >&2\nexit %1\n")
                    .arg(exitCode)
                    .toLatin1());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void setPrinter(const QVariant& name)
    {
        G.cnSet->exec(QStringLiteral("delete from PrintSet where NewId = ?"), {G.intNewId});
        G.cnSet->exec(QStringLiteral("insert into PrintSet (PrintSetId, NewId, PrintName) values (900, ?, ?)"), {G.intNewId, name});
    }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>(0);
        QVERIFY(queue.isValid());
    }
    void cleanupTestCase()
    {
        rawprint::SetQueueCommand({});
        rawprint::SetInstalledPrinters({});
        inst.reset();
    }

    void pageHeaderAndColumns()
    {
        const QStringList l = LvwTextLines(sample(2), company(), 66);
        QCOMPARE(l.at(0), QString());
        QCOMPARE(l.at(1), QString());
        // (110 - 2 * 10) / 4 = 22.5: halves go to the even number.
        QCOMPARE(l.at(2), QString(22, QLatin1Char(' ')) + kExp + QStringLiteral("Acme Tools"));
        QCOMPARE(l.at(3), kNorm + QString(32, QLatin1Char(' ')) + QStringLiteral("Plot 4 Phase II") + QString(32, QLatin1Char(' ')));
        QVERIFY(l.at(4).contains(QStringLiteral("Pune-411001, MH, India. Phone: 123, 456")));
        QCOMPARE(l.at(5), QString());
        QCOMPARE(l.at(6), kNorm + QStringLiteral("Stock Ledger").leftJustified(80));
        QCOMPARE(l.at(7), kNorm + QStringLiteral("For April").leftJustified(80));
        QCOMPARE(l.at(8), kNorm + QString(65, QLatin1Char(' ')) + QStringLiteral("Page No - 1"));
        QCOMPARE(l.at(9), kNorm + QString(80, QLatin1Char('-')));
        // 1440 twips: 9 characters and a blank; a hidden column an empty cell and its blank.
        QCOMPARE(l.at(10), kNorm + QStringLiteral("Product  ") + QStringLiteral(" ") + QStringLiteral(" ") + QStringLiteral("      Qty "));
        QCOMPARE(l.at(12), kNorm + QStringLiteral("Item 1    ") + QStringLiteral(" ") + QStringLiteral("    12.50 "));
    }

    void pitchHeadingsAndRows()
    {
        LvwContent c = sample(0);
        // 9 columns of 1440 twips: 90 characters at 10 an inch, condensed.
        c.columns.clear();
        for (int i = 0; i < 9; ++i)
            c.columns << LvwColumn{1440, QStringLiteral("C%1").arg(i), 1};
        c.items << LvwItem{QStringLiteral("Group name that is longer than its column"), true, QStringList(8, QStringLiteral(" "))}
                << LvwItem{QStringLiteral("Total"), true, QStringList{QStringLiteral("abc"), QStringLiteral("7")} + QStringList(6, QString())};
        c.tag = QString(79, QLatin1Char('h')) + QLatin1Char('~') + QString(80, QLatin1Char('w')) + QLatin1Char('~') +
                QStringLiteral("rest without end");
        const QStringList l = LvwTextLines(c, company(), 66);
        QCOMPARE(l.at(6), kNorm + QString(79, QLatin1Char('h')) + QLatin1Char(' '));
        QCOMPARE(l.at(7), kCond + QString(80, QLatin1Char('w')) + QString(50, QLatin1Char(' ')));
        // The rest after the last "~" is not a heading line.
        QVERIFY(l.at(8).contains(QStringLiteral("Page No - 1")));
        QVERIFY(l.at(10).startsWith(kCond));
        // A bold row with blank cells is a heading: expanded condensed, uncut.
        QCOMPARE(l.at(12), QString(kExp) + kCond + QStringLiteral("Group name that is longer than its column"));
        // A bold total row with figures prints like any row; text stays as it is.
        QCOMPARE(l.at(13), kCond + QStringLiteral("    Total ") + QStringLiteral("      abc ") + QStringLiteral("     7.00 ") +
                                QString(6 * 10, QLatin1Char(' ')));
    }

    void pagesOfThePrintersLength()
    {
        // An empty list: the header, the closing rule and blank lines to the page's end.
        const QStringList empty = LvwTextLines(sample(0), company(), 66);
        QCOMPARE(empty.at(12), kNorm + QString(80, QLatin1Char('-')));
        QCOMPARE(empty.size(), 13 + (66 - 12 + 1));
        // 66 lines: 53 items a page, then the rule and the next page's header.
        const QStringList l = LvwTextLines(sample(60), company(), 66);
        const int lastOfPage = int(l.indexOf(QRegularExpression(QStringLiteral(".*Item 53 .*"))));
        QVERIFY(lastOfPage > 0);
        QCOMPARE(l.at(lastOfPage + 1), kNorm + QString(80, QLatin1Char('-')));
        QCOMPARE(l.at(lastOfPage + 2), QString());
        QCOMPARE(l.at(lastOfPage + 10), kNorm + QString(65, QLatin1Char(' ')) + QStringLiteral("Page No - 2"));
        QVERIFY(l.at(lastOfPage + 14).contains(QStringLiteral("Item 54 ")));
        QCOMPARE(l.filter(QStringLiteral("Page No - ")).size(), 2);
    }

    void listViewFileAndQueue()
    {
        MsgRecorder msgs;
        ui::ListView lvw;
        lvw.addColumn(QStringLiteral("Product"), 1440, Qt::AlignLeft);
        lvw.addColumn(QStringLiteral("Qty"), 1440, Qt::AlignRight);
        lvw.addColumn(QStringLiteral("Id"), 0, Qt::AlignLeft);
        for (int i = 0; i < 100; ++i)
            lvw.addRow({QStringLiteral("Row %1").arg(i), QStringLiteral("%1").arg(i * 1.5), QString::number(i)});
        ui::setTag(&lvw, QStringLiteral("Ledger~"));
        const QString file = QDir(G.strAppPath).filePath(QStringLiteral("LvwPrint.txt"));

        // Left unsent: the file holds the whole print, lines ended by CR LF.
        QVERIFY(PrintLvw(&lvw, 0, 1, 66));
        const QString text = readAll(file);
        QVERIFY(text.contains(QStringLiteral("Row 99   ") + QStringLiteral(" ") + QStringLiteral("   148.50 ") + QStringLiteral(" \r\n")));
        QCOMPARE(text.count(QStringLiteral("Page No - ")), 2);
        QVERIFY(!text.contains(QLatin1Char('\f')));
        QVERIFY(!QFile::exists(queue.filePath(QStringLiteral("args.txt"))));

        // "lpt1" with blanks around it is the stored default: the default queue.
        rawprint::SetQueueCommand({fakeQueue(0)});
        setPrinter(QStringLiteral("  lpt1 "));
        QCOMPARE(GetPrinterName(G.intNewId), QStringLiteral("  lpt1 "));
        QVERIFY(PrintLvw(&lvw, 0, 0, 66));
        QCOMPARE(readAll(queue.filePath(QStringLiteral("args.txt"))), QStringLiteral("-o\nraw\n") + file + QLatin1Char('\n'));
        QCOMPARE(readAll(queue.filePath(QStringLiteral("queued.txt"))), text);

        // An installed printer is named to the queue as one argument.
        rawprint::SetInstalledPrinters([] { return QStringList{QStringLiteral("Dot Matrix; rm -rf")}; });
        setPrinter(QStringLiteral("dot matrix; rm -rf"));
        QCOMPARE(GetPrinterName(G.intNewId), QStringLiteral("dot matrix; rm -rf"));
        QVERIFY(PrintLvw(&lvw, 0, 0, 66));
        QCOMPARE(readAll(queue.filePath(QStringLiteral("args.txt"))),
                 QStringLiteral("-d\ndot matrix; rm -rf\n-o\nraw\n") + file + QLatin1Char('\n'));
        // A printer that is not installed, or none: the default queue.
        setPrinter(QStringLiteral("Laser"));
        QCOMPARE(GetPrinterName(G.intNewId), QString());
        setPrinter(QVariant());
        QCOMPARE(GetPrinterName(G.intNewId), QString());
        QVERIFY(msgs.isEmpty());

        // A queue that refuses: reported, and the print fails.
        rawprint::SetQueueCommand({fakeQueue(3)});
        QVERIFY(!PrintLvw(&lvw, 0, 0, 66));
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.last().title, QStringLiteral("Information Message"));
        QVERIFY(msgs.last().text.startsWith(QStringLiteral("(Printing) ")));
        QVERIFY(msgs.last().text.contains(QStringLiteral("queue says no")));
        // A queue command that does not exist.
        rawprint::SetQueueCommand({queue.filePath(QStringLiteral("no-such-command"))});
        QVERIFY(!PrintLvw(&lvw, 0, 0, 66));
        QCOMPARE(msgs.count(), 2);
        rawprint::SetQueueCommand({});
    }

    void deviceTarget()
    {
        // Only a character device is written; any other path is refused and
        // left exactly as it was (never created, truncated or written).
        const QString src = queue.filePath(QStringLiteral("print.txt"));
        QFile s(src);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("line\r\n");
        s.close();
        QString error;
        QVERIFY2(rawprint::SendFile(src, {QStringLiteral("/dev/null")}, &error), qPrintable(error));

        const QString plain = queue.filePath(QStringLiteral("ledger.sdb"));
        QFile p(plain);
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write("precious data");
        p.close();
        const QString link = queue.filePath(QStringLiteral("printer-link"));
        QVERIFY(QFile::link(plain, link));
        for (const QString& target : {plain, link, queue.filePath(QStringLiteral("missing-device")), queue.path()}) {
            error.clear();
            QVERIFY2(!rawprint::SendFile(src, {target}, &error), qPrintable(target));
            QVERIFY(!error.isEmpty());
        }
        QCOMPARE(readAll(plain), QStringLiteral("precious data"));
        QVERIFY(!QFile::exists(queue.filePath(QStringLiteral("missing-device"))));

        // The list print to a company printer named as that file: refused with
        // a message, the file unchanged, nothing queued.
        MsgRecorder msgs;
        QFile::remove(queue.filePath(QStringLiteral("args.txt")));
        rawprint::SetQueueCommand({fakeQueue(0)});
        setPrinter(plain);
        ui::ListView lvw;
        lvw.addColumn(QStringLiteral("Product"), 1440, Qt::AlignLeft);
        lvw.addRow({QStringLiteral("Row")});
        QVERIFY(!PrintLvw(&lvw, 0, 0, 66));
        QCOMPARE(msgs.count(), 1);
        QVERIFY2(msgs.last().text.startsWith(QStringLiteral("(Printing) ")) && msgs.last().text.contains(plain)
                     && msgs.last().text.contains(QStringLiteral("not a printer device")),
                 qPrintable(msgs.last().text));
        QCOMPARE(readAll(plain), QStringLiteral("precious data"));
        QVERIFY(!QFile::exists(queue.filePath(QStringLiteral("args.txt"))));
        // A printer port that does not exist: said so, never the default queue.
        const QString missing = queue.filePath(QStringLiteral("no-such-port"));
        setPrinter(QStringLiteral(" ") + missing);
        msgs.clear();
        QVERIFY(!PrintLvw(&lvw, 0, 0, 66));
        QCOMPARE(msgs.count(), 1);
        QVERIFY2(msgs.last().text.startsWith(QStringLiteral("(Printing) ")) && msgs.last().text.contains(missing) &&
                     msgs.last().text.contains(QStringLiteral("does not exist")) &&
                     msgs.last().text.contains(QStringLiteral("print settings")),
                 qPrintable(msgs.last().text));
        QVERIFY(!QFile::exists(queue.filePath(QStringLiteral("args.txt"))));
        QVERIFY(!QFile::exists(missing));
        setPrinter(QVariant());
        rawprint::SetQueueCommand({});
    }
};

QV_TEST_MAIN(TestLvwPrint)
#include "tst_LvwPrint.moc"
