// Text bills: each kind printed to its file and compared with the layout
// (header rows, item and continuation lines, the item area of 25 lines, the
// footers, the amount in words), a party without an address, the quantity
// that is never cut, a deleted bill and a printer that refuses the file.
#include "core/Context.h"
#include "core/mdlTextPrint.h"
#include "platform/print/RawPrint.h"
#include "reports/PrintBillText.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pads on the right to exactly w characters and cuts anything longer, so a row built from these
// pieces keeps its columns whatever the text.
QString L(const QString& t, int w) { return t.leftJustified(w, QLatin1Char(' '), true); }
// Pads on the left instead, but text that is too long still loses its end, not its beginning: a
// figure wider than w would keep only its first digits.
QString R(const QString& t, int w) { return t.rightJustified(w, QLatin1Char(' '), true); }
// The default of 80 is the full width of the page; the header's left block is ruled with 40 and
// the box of totals with 33.
QString dashes(int n = 80) { return QString(n, QLatin1Char('-')); }
// Control characters that the bill carries in its text. They are added outside L() and R(), so
// they take no part in the column widths, yet they count as characters when lines are compared.
const QString c14(QChar(14)), c15(QChar(15)), c18(QChar(18));

// 100 characters: 40 on the item line, then 38 and 22.
const QString kLongName = QStringLiteral("Stainless steel impeller for monoblock pump, balanced, "
                                         "with brass insert and key, size 125 x 32 mm k");

// A header row: left block, label, separator, value.
QString row(const QString& left, const QString& label, const QString& value, const QString& sep = QStringLiteral(": "))
{
    // The widths add up to 80: 2 + 38 + 2 + 18 + 2 + 18 with a separator of two characters. A
    // separator of three makes the row 81 long, since nothing cuts the whole row.
    return QStringLiteral("  ") + L(left, 38) + QStringLiteral("  ") + L(label, 18) + sep + L(value, 18);
}
// The row on which the left block's company part ends: 40 dashes stand where row() has its indent
// and left text, and the right block goes on unchanged.
QString dashRow(const QString& label, const QString& value, const QString& sep = QStringLiteral(": "))
{
    return dashes(40) + QStringLiteral("  ") + L(label, 18) + sep + L(value, 18);
}
// A row whose left block has run out, as for a party without an address. The 42 spaces stand for
// indent, left text and gap, so label and value stay in the columns of row().
QString blankRow(const QString& label, const QString& value, const QString& sep = QStringLiteral(": "))
{
    return QString(42, QLatin1Char(' ')) + L(label, 18) + sep + L(value, 18);
}
// The opposite case: only the left block has text. The line ends after 40 characters and is not
// padded to 80, which matters because lines are compared exactly.
QString alone(const QString& left) { return QStringLiteral("  ") + L(left, 38); }

}  // namespace

// Stores bills in a test installation, prints them and compares the captured text line by line
// with an expectation built from fixed-width pieces. A sender set in initTestCase takes the place
// of the printer: it reads the file handed to it into sentText and counts the call, and printed()
// splits that text into lines. Expected bills are put together from top(), the header rows of each
// kind and itemsAndTotal(), which relies on the figures of standardBill(). The slots share the
// global G, the sender and the stored rows, so a slot that changes the sender has to put the
// capturing one back.
class tst_PrintBillText : public QObject {
    Q_OBJECT

    TestInstallation inst;
    // Ids of the rows that initTestCase inserts: three products and two parties, of which only
    // withAddress has a row in ActDet.
    qint64 prdA = 0, prdB = 0, prdC = 0, withAddress = 0, without = 0;
    // Text of the last file sent. printed() empties it first, so a bill that sends nothing cannot
    // pass with the text of the one before.
    QString sentText;
    // Counts the files handed to the capturing sender. A comparison before and after shows that
    // nothing was sent, which the return value of PrintBillText alone does not tell.
    int sends = 0;

    QString partyName(qint64 id) const { return RowsText(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {id}); }

    // Stores one document with the given lines (product, quantity, rate, discount value) and
    // returns its id. Everything else is the same for each bill, so bills of different kinds
    // differ in print only through their layout.
    qint64 bill(int kind, qint64 party, const QList<std::tuple<qint64, double, double, double>>& lines)
    {
        // The next free id; coalesce makes it 1 while the table is still empty.
        const qint64 spId = RowsText(G.cnYear, QStringLiteral("select coalesce(max(SPId), 0) + 1 from SP")).toLongLong();
        QList<QVariantMap> det;
        int sr = 0;
        // Serial numbers start at 1 and follow the order of the list, which is also the order in
        // which the expected item lines stand.
        for (const auto& [prd, qty, rate, disc] : lines)
            det << QVariantMap{{QStringLiteral("SrNo"), ++sr}, {QStringLiteral("PrdId"), prd}, {QStringLiteral("Qty"), qty},
                               {QStringLiteral("Rate"), rate}, {QStringLiteral("Disc1Val"), disc}};
        // The order number is empty although the order date is filled: the expected headers show
        // both as blank. The delivery terms are 30 characters long, so that they overflow the
        // value column of 18. The four values at the end are the ones from which itemsAndTotal()
        // works out the net amount.
        InsertDoc(G.cnYear, spId, kind, QDate(2024, 6, 15), G.intNewId, G.intOldId,
                  {{QStringLiteral("DocPref"), QStringLiteral("INV/")}, {QStringLiteral("DocNo"), 7},
                   {QStringLiteral("Act1Id"), party}, {QStringLiteral("DCNo"), QStringLiteral("DC-11")},
                   {QStringLiteral("DCDate"), QStringLiteral("2024-06-14")}, {QStringLiteral("DueDays"), QStringLiteral("30")},
                   {QStringLiteral("PONo"), QString()}, {QStringLiteral("PODate"), QStringLiteral("2024-06-01")},
                   {QStringLiteral("DispDocNo"), QStringLiteral("LR-5")}, {QStringLiteral("DispDocDate"), QStringLiteral("2024-06-16")},
                   {QStringLiteral("DispThrough"), QStringLiteral("Shree Roadways")},
                   {QStringLiteral("Destination"), QStringLiteral("Nashik")},
                   {QStringLiteral("TermsDelevary"), QStringLiteral("Door delivery, freight paid by")},
                   {QStringLiteral("BillNo"), QStringLiteral("B-77")}, {QStringLiteral("BillDate"), QStringLiteral("2024-06-10")},
                   {QStringLiteral("DiscVal"), 10.0}, {QStringLiteral("STaxVal"), 50.5}, {QStringLiteral("AddOthVal"), 5.0},
                   {QStringLiteral("LessOthVal"), 0.5}},
                  det, prdA);
        return spId;
    }
    // The bill that itemsAndTotal() describes. Its amounts are 2 x 4500 = 9000, 1250.50 - 50.50 =
    // 1200 and 10 x 12.25 = 122.50, together 10322.50 for a quantity of 13. A change here has to
    // be made there too.
    qint64 standardBill(int kind, qint64 party)
    {
        return bill(kind, party, {{prdA, 2, 4500, 0}, {prdB, 1, 1250.5, 50.5}, {prdC, 10, 12.25, 0}});
    }

    // Prints the bill and returns its lines as the sender received them. The sender fills sentText
    // during the call to PrintBillText, so the text is ready as soon as that returns. Any message
    // shown on the way counts as a failure.
    QStringList printed(qint64 spId, int kind)
    {
        sentText.clear();
        MsgRecorder rec;
        const bool ok = PrintBillText(spId, kind);
        // QVERIFY2 leaves its function with a plain return, which does not compile in a function
        // that returns a list. Inside the lambda it records the failure, and printed() then
        // carries on with whatever text it has.
        [&] { QVERIFY2(ok && rec.isEmpty(), qPrintable(rec.dump())); }();
        QStringList lines = sentText.split(QStringLiteral("\r\n"));
        // The line break that ends the last line leaves one empty string after the split. Only
        // that one is dropped, so blank lines that belong to the bill still count. If nothing was
        // sent, the result is an empty list.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Everything from the rule above the item heading to the last line, for standardBill(). With
    // plain the footer has the net amount beside the total quantity; otherwise it has the gross
    // amount and a box of taxes, and footerFigure is not used.
    QStringList itemsAndTotal(bool plain, const QString& footerFigure)
    {
        // 10322.50 gross, less 10 discount, plus 50.50 tax and 5 other, less 0.50, gives 10367.50,
        // the figure expected in both kinds of footer.
        const double net = 10322.5 - 10 + 50.5 + 5 - 0.5;
        // Taken from the program's own function, so this test checks how the words are split over
        // the lines, not the wording itself.
        const QString words = AmtInWords(net, 0);
        QStringList e;
        e << dashes()
          << R(QStringLiteral(" Sr "), 5) + L(QStringLiteral("Particulars"), 40) + R(QStringLiteral("Qty"), 4) +
                 R(QStringLiteral("Rate"), 14) + R(QStringLiteral("Amount"), 14)
          << dashes();
        // The columns are 5 + 40 + 4 + 14 + 14 = 77 wide, the same as in the heading, and thus a
        // little shorter than the rule of 80.
        e << QStringLiteral("  1  ") + L(QStringLiteral("Centrifugal pump 2 HP"), 40) + R(QStringLiteral("2"), 4) +
                 R(QStringLiteral("4500.00"), 14) + R(QStringLiteral("9000.00"), 14);
        // The name is cut at 40 characters even within a word: this line ends with the "p" of
        // "pump" and the next begins with "ump,". The amount is net of the line's discount.
        e << QStringLiteral("  2  ") + kLongName.left(40) + R(QStringLiteral("1"), 4) + R(QStringLiteral("1250.50"), 14) +
                 R(QStringLiteral("1200.00"), 14);
        // Continuation lines are indented by 6, one more than the name above, and hold 38
        // characters: 40 to 77 on the first and the remaining 22, padded, on the second.
        e << QStringLiteral("      ") + L(kLongName.mid(40, 38), 38) << QStringLiteral("      ") + L(kLongName.mid(78), 38);
        e << QStringLiteral("  3  ") + L(QStringLiteral("Gland packing"), 40) + R(QStringLiteral("10"), 4) +
                 R(QStringLiteral("12.25"), 14) + R(QStringLiteral("122.50"), 14);
        // The three items have used 5 lines, 1 + 3 + 1, so 20 blank ones bring the area to 25.
        // Continuation lines count towards the 25 as well.
        for (int i = 6; i <= 25; ++i)
            e << QString();
        e << dashes();
        if (plain) {
            // The words get 65 characters on each of the first two lines and the rest on the
            // third. All three lines are there even when the words are short, as padded blanks, so
            // the footer keeps its height.
            e << R(QStringLiteral("Total : "), 45) + R(QStringLiteral("13"), 4) + R(QStringLiteral("Net Amount : "), 14) +
                     R(footerFigure, 14)
              << dashes() << L(QStringLiteral("  Amount Chargable (In Words)"), 70) << L(QStringLiteral("  ") + words.left(65), 70)
              << L(QStringLiteral("   ") + words.mid(65, 65), 70) << L(QStringLiteral("   ") + words.mid(130), 70)
              << L(QStringLiteral("  Received in good condition"), 70) << dashes() << QString() << QString() << QString()
              << QString();
        } else {
            // The words share their lines with the tax figures here, so they are split at 43 and
            // 85: 2 + 43 and 3 + 42 both fill the left part of 45.
            e << R(QStringLiteral("Total : "), 45) + R(QStringLiteral("13"), 4) + R(QStringLiteral("Gross : "), 14) +
                     R(QStringLiteral("10322.50"), 14)
              << dashes()
              << L(QStringLiteral("  Amount Chargable (In Words)"), 45) + L(QStringLiteral("  Discount Value"), 18) +
                     R(QStringLiteral("10.00"), 14)
              << L(QStringLiteral("  ") + words.left(43), 45) + L(QStringLiteral("  Sales Tax Value"), 18) + R(QStringLiteral("50.50"), 14)
              << L(QStringLiteral("   ") + words.mid(43, 42), 45) + L(QStringLiteral("  Add Other Value"), 18) +
                     R(QStringLiteral("5.00"), 14)
              << L(QStringLiteral("   ") + words.mid(85), 45) + L(QStringLiteral("  Less Other Val"), 18) + R(QStringLiteral("0.50"), 14)
              << L(QStringLiteral("  Received in good condition"), 45) + dashes(33)
              << QString(45, QLatin1Char(' ')) + L(QStringLiteral("  Net Amount"), 18) + R(QStringLiteral("10367.50"), 14)
              << dashes();
            // These lines are neither padded nor cut, and each one begins with the control
            // character anew. The two tax numbers are those that initTestCase puts into G.
            for (const char* l : {"  Once sold will not be taken back. 24% interest p.a. after",
                                  "  30 days of due date. Warranty void if cheque bounces ",
                                  "  or signature removed from our product. ", "  Local Sales tax No. : SST/123",
                                  "  Inter State Sales tax No. : CST/456", "  Declaration : ",
                                  "  We declare that this invoice shows the actual price of",
                                  "  the goods described and that all particulars are true and correct"})
                e << c15 + QLatin1String(l);
        }
        // Both kinds of footer end alike. The place of jurisdiction is the company's city and the
        // signature line bears its name, both as set in G.
        e << c18 + QStringLiteral("  ") + L(QStringLiteral("Subject to Pune Jurisdiction"), 45) +
                 R(QStringLiteral("Authorised Signatory  "), 35)
          << c18 + QStringLiteral("  ") + R(QStringLiteral("Quorvel Test Works  "), 80) << dashes();
        return e;
    }

    // The first four lines of every bill. The indent is a parameter because the goods received
    // note starts its title at 23, not 25. The first header row after these begins with c18, which
    // the callers add.
    QStringList top(const QString& title, int indent = 25)
    {
        return {QString(), QString(indent, QLatin1Char(' ')) + c14 + title, dashes(),
                c14 + c15 + QStringLiteral("  Quorvel Test Works")};
    }

private slots:
    void initTestCase()
    {
        // The bill's text file goes into the temporary folder: this program's own.
        qputenv("TMPDIR", QFile::encodeName(TestOutputFolder()));
        // Has to come before the first InsertRow, which needs the open connections in G.
        inst.open();
        G.strCompName = QStringLiteral("Quorvel Test Works");
        G.strCompAdd1 = QStringLiteral("Plot 14, Industrial Estate Phase II");
        G.strCompAdd2 = QStringLiteral("MIDC Bhosari");
        G.strCompCity = QStringLiteral("Pune");
        G.strCompPin = QStringLiteral("411018");
        G.strCompPhone = QStringLiteral("020-2712 3456");
        // With no second number the printed phone line still ends in a comma and a space, and the
        // expected rows include them.
        G.strCompPhone2 = QString();
        G.strSSTNo = QStringLiteral("SST/123");
        G.strCSTNo = QStringLiteral("CST/456");
        auto product = [](const QString& name) {
            return InsertRow(G.cnMst, QStringLiteral("PrdMst"), QStringLiteral("PrdId"),
                             {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("PrdName"), name}});
        };
        prdA = product(QStringLiteral("Centrifugal pump 2 HP"));
        prdB = product(kLongName);
        prdC = product(QStringLiteral("Gland packing"));
        withAddress = InsertRow(G.cnMst, QStringLiteral("ActMst"), QStringLiteral("ActId"),
                                {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("ActGrpId"), 4},
                                 {QStringLiteral("ActName"), QStringLiteral("Deccan Agro Traders Test")}});
        // The address is a row of its own, tied to the party by ActId. The walk-in customer below
        // gets none, which gives the case of a party without an address.
        InsertRow(G.cnMst, QStringLiteral("ActDet"), QStringLiteral("ActId"),
                  {{QStringLiteral("ActId"), withAddress}, {QStringLiteral("MAdd1"), QStringLiteral("Gala No. 4, MIDC Bhosari")},
                   {QStringLiteral("MAdd2"), QStringLiteral("Near Telco Road")}, {QStringLiteral("MCity"), QStringLiteral("Pune")},
                   {QStringLiteral("MPin"), QStringLiteral("411026")}});
        without = InsertRow(G.cnMst, QStringLiteral("ActMst"), QStringLiteral("ActId"),
                            {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("ActGrpId"), 4},
                             {QStringLiteral("ActName"), QStringLiteral("Walk-in Customer")}});
        // Stands in for the printer in all slots. Reading as Latin-1 turns each byte into one
        // character, so control characters survive and positions in the string equal positions in
        // the file. Returning true reports the file as accepted.
        SetBillTextSender([this](const QString& file, QString*) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            sentText = QString::fromLatin1(f.readAll());
            ++sends;
            return true;
        });
    }
    // The sender holds a pointer to this object, so it is taken out before the object goes away.
    void cleanupTestCase() { SetBillTextSender({}); }

    // The sales invoice whole: header rows with the address, terms over two
    // lines, an empty order date for an empty order number, a long name over
    // continuation lines, the item area of 25 lines, the footer with taxes.
    void invoiceIsLaidOutWhole()
    {
        // Kind 7 is the sales invoice. Its header is the fullest one: dispatch details,
        // destination and delivery terms all stand in the right block.
        const qint64 id = standardBill(7, withAddress);
        QStringList e = top(QStringLiteral("SALES INVOICE"));
        e << c18 + row(G.strCompAdd1, QStringLiteral("DocNo"), QStringLiteral("INV/ 7"))
          << row(G.strCompAdd2, QStringLiteral("Dated"), QStringLiteral("15/06/2024"))
          << row(QStringLiteral("Pune - 411018"), QStringLiteral("Delivery Note"), QStringLiteral("DC-11 14/06/2024"))
          << row(QStringLiteral("Phone : 020-2712 3456, "), QStringLiteral("Terms Of Payment"), QStringLiteral("30"))
          << dashRow(QStringLiteral("Buyer's Order No"), QString(), QStringLiteral(":  "))
          << row(QStringLiteral("Consignee"), QStringLiteral("Dated"), QString())
          << row(QStringLiteral(" M/s. Deccan Agro Traders Test"), QStringLiteral("Dispatch Doc No"), QStringLiteral("LR-5"))
          << row(QStringLiteral(" Gala No. 4, MIDC Bhosari"), QStringLiteral("Dated"), QStringLiteral("16/06/2024"))
          << row(QStringLiteral(" Near Telco Road"), QStringLiteral("Dispatch Through"), QStringLiteral("Shree Roadways"))
          << row(QStringLiteral(" Pune - 411026"), QStringLiteral("Destination"), QStringLiteral("Nashik"))
          << blankRow(QStringLiteral("Terms of Delivery"), QStringLiteral("Door delivery, fre"))
          << QString(50, QLatin1Char(' ')) + QStringLiteral("ight paid by");
        // The figure can stay empty because the full footer does not use it.
        e << itemsAndTotal(false, QString());
        const QStringList got = printed(id, 7);
        // Lines are compared before the counts, so a failure names the first line that differs and
        // shows both versions. The common length keeps the index within both lists; a missing or
        // extra line at the end is caught by the size check after the loop.
        for (int i = 0; i < std::min(got.size(), e.size()); ++i)
            QVERIFY2(got.at(i) == e.at(i), qPrintable(QStringLiteral("line %1:\n[%2]\n[%3]").arg(i + 1).arg(got.at(i), e.at(i))));
        QCOMPARE(got.size(), e.size());
        // The same bill as a purchase return differs only in its title.
        QStringList ret = printed(standardBill(12, withAddress), 12);
        QCOMPARE(ret.at(1), QString(25, QLatin1Char(' ')) + c14 + QStringLiteral("PURCHASE RETURN"));
        // With the title, already checked, made equal, one comparison covers the rest of the bill.
        ret[1] = got.at(1);
        QCOMPARE(ret, got);
        // The file is the user's own, in a folder nobody else reads.
        const QFileInfo file(BillTextFile());
        // The file is still there after printing; only its folder's permissions are looked at
        // below.
        QVERIFY(file.exists());
        QVERIFY(file.absolutePath().startsWith(QDir::tempPath()));
#ifdef Q_OS_UNIX
        // The group and others must both lack the right to read the folder. This is checked on
        // Unix only, where these permission bits exist.
        QCOMPARE(QFileInfo(file.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
#endif
    }

    // The other headers, with and without the party's address, and the
    // plain footer, whose net amount is the one in words.
    void otherKindsHeadersAndFooters()
    {
        const QString party = QStringLiteral(" M/s. Deccan Agro Traders Test"), walkIn = QStringLiteral(" M/s. Walk-in Customer");
        const QString add1 = G.strCompAdd1, add2 = G.strCompAdd2, city = QStringLiteral("Pune - 411018"),
                      phone = QStringLiteral("Phone : 020-2712 3456, ");
        // One layout to check: head holds every line above the item area, and plain chooses the
        // footer.
        struct Case {
            int kind;
            bool address;
            QStringList head;
            bool plain;
        };
        // With an address the left block may outlast the right one, giving alone() rows; without
        // it the right block goes on under blankRow(). Kind 8 appears both ways because its second
        // date moves from the one form to the other, and its separator then changes from a colon
        // to two spaces.
        const QList<Case> cases = {
            {8, true,
             top(QStringLiteral("PURCHASE VOUCHER"))
                 << c18 + row(add1, QStringLiteral("DocNo"), QStringLiteral("INV/ 7"))
                 << row(add2, QStringLiteral("Dated"), QStringLiteral("15/06/2024"))
                 << row(city, QStringLiteral("GRN No & Date"), QStringLiteral("DC-11 14/06/2024"))
                 << row(phone, QStringLiteral("Terms Of Payment"), QStringLiteral("30"))
                 << dashRow(QStringLiteral("Order No"), QString())
                 << row(QStringLiteral("Consignee"), QStringLiteral("Dated"), QString())
                 << row(party, QStringLiteral("Party Bill No"), QStringLiteral("B-77"))
                 << row(QStringLiteral(" Gala No. 4, MIDC Bhosari"), QStringLiteral("Dated"), QStringLiteral("10/06/2024"))
                 << alone(QStringLiteral(" Near Telco Road")) << alone(QStringLiteral(" Pune - 411026")),
             false},
            {8, false,
             top(QStringLiteral("PURCHASE VOUCHER"))
                 << c18 + row(add1, QStringLiteral("DocNo"), QStringLiteral("INV/ 7"))
                 << row(add2, QStringLiteral("Dated"), QStringLiteral("15/06/2024"))
                 << row(city, QStringLiteral("GRN No & Date"), QStringLiteral("DC-11 14/06/2024"))
                 << row(phone, QStringLiteral("Terms Of Payment"), QStringLiteral("30"))
                 << dashRow(QStringLiteral("Order No"), QString())
                 << row(QStringLiteral("Consignee"), QStringLiteral("Dated"), QString())
                 << row(walkIn, QStringLiteral("Party Bill No"), QStringLiteral("B-77"))
                 << blankRow(QStringLiteral("Dated"), QStringLiteral("10/06/2024"), QStringLiteral("  ")),
             false},
            {9, false,
             top(QStringLiteral("GOODS RECEIVED NOTE"), 23)
                 << c18 + row(add1, QStringLiteral("DocNo"), QStringLiteral("INV/ 7"))
                 << row(add2, QStringLiteral("Dated"), QStringLiteral("15/06/2024"))
                 << row(city, QStringLiteral("Terms Of Payment"), QStringLiteral("30"))
                 << row(phone, QStringLiteral("Order No"), QString()) << dashRow(QStringLiteral("Dated"), QString())
                 << alone(QStringLiteral("Consignee")) << alone(walkIn),
             true},
            {10, false,
             top(QStringLiteral("DELIVERY CHALLAN"))
                 << c18 + row(add1, QStringLiteral("DocNo"), QStringLiteral("INV/ 7"))
                 << row(add2, QStringLiteral("Dated"), QStringLiteral("15/06/2024"))
                 << row(city, QStringLiteral("Terms Of Payment"), QStringLiteral("30"))
                 << row(phone, QStringLiteral("Buyer's Order No"), QString()) << dashRow(QStringLiteral("Dated"), QString())
                 << row(QStringLiteral("Consignee"), QStringLiteral("Dispatch Doc No"), QStringLiteral("LR-5"))
                 << row(walkIn, QStringLiteral("Dated"), QStringLiteral("16/06/2024"))
                 << blankRow(QStringLiteral("Dispatch Through"), QStringLiteral("Shree Roadways"))
                 << blankRow(QStringLiteral("Destination"), QStringLiteral("Nashik"), QStringLiteral(":  "))
                 << blankRow(QStringLiteral("Terms of Delivery"), QStringLiteral("Door delivery, fre"))
                 << QString(50, QLatin1Char(' ')) + QStringLiteral("ight paid by"),
             true},
            {11, true,
             top(QStringLiteral("SALES RETURN"))
                 << c18 + row(add1, QStringLiteral("DocNo"), QStringLiteral("INV/ 7"))
                 << row(add2, QStringLiteral("Dated"), QStringLiteral("15/06/2024"))
                 << row(city, QStringLiteral("Terms Of Payment"), QStringLiteral("30")) << alone(phone) << dashes(40)
                 << alone(QStringLiteral("Consignee")) << alone(party) << alone(QStringLiteral(" Gala No. 4, MIDC Bhosari"))
                 << alone(QStringLiteral(" Near Telco Road")) << alone(QStringLiteral(" Pune - 411026")),
             false},
        };
        for (const Case& c : cases) {
            // Each case stores a bill of its own, so the order of the cases does not matter.
            const QStringList got = printed(standardBill(c.kind, c.address ? withAddress : without), c.kind);
            const QStringList e = c.head + itemsAndTotal(c.plain, QStringLiteral("10367.50"));
            for (int i = 0; i < std::min(got.size(), e.size()); ++i)
                QVERIFY2(got.at(i) == e.at(i),
                         qPrintable(QStringLiteral("kind %1 line %2:\n[%3]\n[%4]").arg(c.kind).arg(i + 1).arg(got.at(i), e.at(i))));
            QCOMPARE(got.size(), e.size());
        }
    }

    void longBillsWideQuantitiesAndFailures()
    {
        // More than 25 item lines: no padding, no page break.
        QList<std::tuple<qint64, double, double, double>> many;
        for (int i = 0; i < 30; ++i)
            many.append({prdC, 1, 1, 0});
        QStringList got = printed(bill(7, without, many), 7);
        // indexOf compares whole lines and gives -1 if none matches, so the check for a positive
        // index also proves the layout of the first item.
        const int firstItem = int(got.indexOf(QStringLiteral("  1  ") + L(QStringLiteral("Gland packing"), 40) +
                                              R(QStringLiteral("1"), 4) + R(QStringLiteral("1.00"), 14) + R(QStringLiteral("1.00"), 14)));
        QVERIFY(firstItem > 0);
        // Thirty items of one line each are followed directly by the rule, so neither blank lines
        // nor a new heading came between them.
        QCOMPARE(got.at(firstItem + 30), dashes());

        // A quantity wider than its column is printed whole; the rate gives way.
        got = printed(bill(9, without, {{prdC, 123456.5, 2, 0}}), 9);
        // The quantity takes 8 characters instead of 4 and the rate 10 instead of 14. Both pairs
        // make 18, so the amount, 123456.5 x 2 = 246913, stays in its column.
        QVERIFY(got.contains(QStringLiteral("  1  ") + L(QStringLiteral("Gland packing"), 40) + QStringLiteral("123456.5") +
                             R(QStringLiteral("2.00"), 10) + R(QStringLiteral("246913.00"), 14)));

        // A kind without a layout prints nothing.
        const int before = sends;
        // This counts as success, not failure, so only the unchanged number of sends shows that
        // nothing was printed.
        QVERIFY(PrintBillText(standardBill(128, without), 128));
        QCOMPARE(sends, before);

        // A bill deleted meanwhile.
        MsgRecorder rec;
        // Without arguments PrintBillText takes the bill's id and its kind from these two globals,
        // so both have to be set before each such call. No bill is stored under this id.
        G.lngPrnTrnId = 999999;
        G.intRptDocId = 7;
        QVERIFY(!PrintBillText());
        QCOMPARE(rec.last().text, QStringLiteral("Bill is deleted by somebody."));
        QCOMPARE(rec.last().title, QStringLiteral("Message"));
        QCOMPARE(sends, before);

        // The printer refuses the file: reported, and a failure.
        SetBillTextSender([](const QString&, QString* error) {
            *error = QStringLiteral("port busy");
            return false;
        });
        // A bill that does exist, so that the failure can only come from the sender. The two
        // globals keep these values for the later call through the raw print layer.
        G.lngPrnTrnId = standardBill(10, without);
        G.intRptDocId = 10;
        QVERIFY(!PrintBillText());
        QVERIFY2(rec.last().text.contains(QStringLiteral("port busy")), qPrintable(rec.last().text));

        // Through the raw print layer: the default queue gets the file.
        SetBillTextSender({});
        QTemporaryDir queue;
        const QString script = queue.filePath(QStringLiteral("lp.sh"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script takes its last argument as the file, whatever options come before it, and
        // copies it next to itself under a fixed name.
        f.write("#!/bin/sh\nfor a; do last=$a; done\ncp \"$last\" \"$(dirname \"$0\")/queued.txt\"\n");
        // The script must be closed before it is run, so that its text is written out and the file
        // is no longer open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        rawprint::SetQueueCommand({script});
        QVERIFY(PrintBillText());
        // The command is reset at once, since the script disappears with the temporary folder at
        // the end of this function.
        rawprint::SetQueueCommand({});
        QFile queued(queue.filePath(QStringLiteral("queued.txt")));
        QVERIFY(queued.open(QIODevice::ReadOnly));
        // Kind 10 is still set in G, so its title proves that the bill itself reached the queue.
        QVERIFY(queued.readAll().contains("DELIVERY CHALLAN"));
        // Puts the capturing sender back, so that this function leaves the shared state as it
        // found it.
        SetBillTextSender([this](const QString& file, QString*) {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            sentText = QString::fromLatin1(in.readAll());
            ++sends;
            return true;
        });
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated .moc has to be included
// here, after the class.
QV_TEST_MAIN(tst_PrintBillText)
#include "tst_PrintBillText.moc"
