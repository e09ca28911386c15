/*
 * Turns one stored document into fixed-width text lines, saves them as a file and hands that file
 * to a printer sender. PrintBillText drives it: BillTextLines builds the lines, BillTextFile gives
 * the path, and g_sender or the raw print layer takes the finished file. The document and its
 * items are read through G.cnYear, the party and product names through G.cnMst, so both
 * connections must be there first. Head answers for the document's row and Bill gathers the lines.
 * The layout rests on column widths that add up, so widening one field moves whatever stands to
 * its right.
 */
#include "reports/PrintBillText.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/mdlTextPrint.h"
#include "platform/db/Database.h"
#include "platform/print/RawPrint.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace ui;

namespace {

BillTextSender g_sender;

// Each code is a character of the string but takes no column on paper, so it is added outside the
// AlignText widths.
const QChar kDouble(14), kCondensed(15), kCondensedOff(18);

QString dashes(int n = 80) { return RepeatStr(QStringLiteral("-"), n); }

// A quantity as the bill prints it: a whole number without decimals.
QString qtyText(double q) { return QString::number(q, 'g', 15); }

// A quantity right in 4 and the next figure right in `width`; a wider
// quantity takes its room from the next column instead of being cut.
QString qtyAndNext(const QString& qty, const QString& next, int width)
{
    // With qty "12345" and width 14, over is 1: the fields become 5 and 13 wide and still end
    // where 4 and 14 would. The max keeps the second field at least as wide as its own text, so
    // the line grows once the borrowed room runs out.
    const int over = std::max(0, int(qty.size()) - 4);
    return AlignText(4 + over, qty, 1) + AlignText(std::max(width - over, int(next.size())), next, 1);
}

// The document's header row, keyed by lower-cased column name; the getters lower the name they are
// given, so callers may write it in any case. A column that is null or absent reads as an empty
// string or 0, which means a misspelt name prints blank instead of failing.
struct Head {
    QVariantMap sp;
    QString str(const char* c) const { return sp.value(QString::fromLatin1(c).toLower()).toString(); }
    double num(const char* c) const { return sp.value(QString::fromLatin1(c).toLower()).toDouble(); }
    QString date(const char* c) const
    {
        const QDate d = db::fromIsoDate(sp.value(QString::fromLatin1(c).toLower()));
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    // A date that belongs to a number is empty when the number is.
    QString dateOf(const char* no, const char* c) const { return str(no).isEmpty() ? QString() : date(c); }
};

// Copies the current row, so it can be used after the recordset has gone. Of two columns with the
// same name the later one wins.
QVariantMap rowOf(const db::Recordset& rs)
{
    QVariantMap m;
    for (int i = 0; i < rs.columnCount(); ++i)
        m.insert(rs.columnName(i).toLower(), rs.value(i));
    return m;
}

// Gathers the finished lines. A two-sided header line is a left block of 42 columns (2 + 38 + 2)
// followed by label 18, separator 2 and value 18, 80 in all; a left block of another width would
// shift the labels.
class Bill {
public:
    QStringList out;

    void left(const QString& text) { out << QStringLiteral("  ") + AlignText(38, text, 0); }
    QString block(const QString& text) const { return QStringLiteral("  ") + AlignText(38, text, 0) + QStringLiteral("  "); }
    static QString dashBlock() { return dashes(40) + QStringLiteral("  "); }
    static QString blankBlock() { return SpaceStr(42); }
    void row(const QString& leftBlock, const QString& label, const QString& value, const QString& sep = QStringLiteral(": "))
    {
        out << leftBlock + AlignText(18, label, 0) + sep + AlignText(18, value, 0);
    }
};

}  // namespace

// Gives the path of the print file, or an empty string on Unix when the folder is not a real one
// owned by this user. PrintBillText takes an empty path as a failed write.
QString BillTextFile()
{
    QString dir = QDir::tempPath();
#ifdef Q_OS_UNIX
    // The shared temporary folder: a folder of the user's own, readable by
    // nobody else and never a link.
    dir += QStringLiteral("/quorvel-print-%1").arg(::getuid());
    const QByteArray d = QFile::encodeName(dir);
    ::mkdir(d.constData(), 0700);
    // The result of mkdir is ignored because the folder usually exists from an earlier bill; this
    // check decides instead. lstat does not follow a link, so a link, a plain file or another
    // user's folder is refused, and chmod then narrows a folder that was made with wider rights.
    struct stat st {};
    if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QString();
    ::chmod(d.constData(), 0700);
#else
    // A folder that cannot be made is not reported here; it shows when PrintBillText fails to open
    // the file.
    dir += QStringLiteral("/quorvel-print");
    QDir().mkpath(dir);
#endif
    // The name is fixed, so each bill replaces the one before it.
    return QDir(dir).filePath(QStringLiteral("pur.txt"));
}

void SetBillTextSender(BillTextSender sender) { g_sender = std::move(sender); }

// Works from top to bottom: document row, title, party, header frame, items, footer. The totals
// gathered over the items feed the footer, so the items must come first.
QStringList BillTextLines(qint64 spId, int kind, bool* found)
{
    QStringList none;
    Head h;
    {
        auto rs = G.cnYear->query(QStringLiteral("SELECT * FROM SP WHERE SPId = ?"), {spId});
        if (found)
            *found = false;
        if (!rs.next())
            return none;
        h.sp = rowOf(rs);
        // Set before the kind is looked at, so that an existing document of an unknown kind gives
        // found true with no lines, and PrintBillText does not call it deleted.
        if (found)
            *found = true;
    }
    QString title;
    // The indent stands before the double-width code and so prints at normal width. GOODS RECEIVED
    // NOTE has 19 characters, 38 columns when doubled, and starts two columns earlier than the
    // shorter titles.
    int titleIndent = 25;
    switch (kind) {
    case 7: title = QStringLiteral("SALES INVOICE"); break;
    case 12: title = QStringLiteral("PURCHASE RETURN"); break;
    case 8: title = QStringLiteral("PURCHASE VOUCHER"); break;
    case 9: title = QStringLiteral("GOODS RECEIVED NOTE"); titleIndent = 23; break;
    case 10: title = QStringLiteral("DELIVERY CHALLAN"); break;
    case 11: title = QStringLiteral("SALES RETURN"); break;
    default: return none;
    }

    // The party and its address row.
    const qint64 party = h.sp.value(QStringLiteral("act1id")).toLongLong();
    QString partyName, m1, m2, m3;
    // Tells a party without an address row from one whose address fields are blank: the second
    // still gets its address lines, the first gets blank blocks or fewer lines, depending on the
    // kind.
    bool hasAddress = false;
    {
        auto rs = G.cnMst->query(QStringLiteral("SELECT ActName FROM ActMst WHERE ActId = ?"), {party});
        if (rs.next())
            partyName = rs.str(QStringLiteral("ActName"));
        auto ad = G.cnMst->query(QStringLiteral("SELECT MAdd1, MAdd2, MCity, MPin FROM ActDet WHERE ActId = ?"), {party});
        if (ad.next()) {
            hasAddress = true;
            m1 = QStringLiteral(" ") + ad.str(QStringLiteral("MAdd1"));
            m2 = QStringLiteral(" ") + ad.str(QStringLiteral("MAdd2"));
            m3 = QStringLiteral(" ") + ad.str(QStringLiteral("MCity")) + QStringLiteral(" - ") + ad.str(QStringLiteral("MPin"));
        }
    }

    Bill b;
    const QString add1 = G.strCompAdd1, add2 = G.strCompAdd2;
    const QString city = G.strCompCity + QStringLiteral(" - ") + G.strCompPin;
    const QString phone = QStringLiteral("Phone : ") + G.strCompPhone + QStringLiteral(", ") + G.strCompPhone2;
    const QString consignee = QStringLiteral("Consignee");
    const QString partyText = QStringLiteral(" M/s. ") + partyName;
    const QString number = h.str("DocPref") + QStringLiteral(" ") + h.str("DocNo");
    // Number and date share one value field of 18 columns. The date takes 10 and the space 1,
    // which leaves 7 for the number.
    const QString dc = h.str("DCNo") + QStringLiteral(" ") + h.dateOf("DCNo", "DCDate");
    const QString terms = h.str("TermsDelevary");

    // Header frame.
    b.out << QString();
    b.out << SpaceStr(titleIndent) + kDouble + title;
    b.out << dashes();
    // Condensed print stays on past the end of this line, until kCondensedOff is sent at the start
    // of the next one.
    b.out << QString(kDouble) + kCondensed + QStringLiteral("  ") + G.strCompName;
    // Remembers where the first row after the company name will stand. Kinds without a layout have
    // already returned, and each branch below adds at least one row, so the index is valid when it
    // is used.
    const int firstHeaderRow = int(b.out.size());
    // Without an address the left side is filled with 42 spaces, which keeps the labels on the
    // right in their column.
    auto addressOr = [&](const QString& m) { return hasAddress ? b.block(m) : Bill::blankBlock(); };
    // The value column holds the first 18 characters of the terms; the rest goes on one further
    // line without wrapping. Terms of 30 characters print as 18 and 12.
    auto termsRest = [&] {
        if (terms.size() > 18)
            b.out << SpaceStr(50) + terms.mid(18);
    };
    // The left side runs in the same order for all kinds: company address, rule, consignee, party,
    // party address. What differs is the list on the right and how far down it reaches, so moving
    // a label also changes which address line it stands beside.
    switch (kind) {
    case 7:
    case 12:
        b.row(b.block(add1), QStringLiteral("DocNo"), number);
        b.row(b.block(add2), QStringLiteral("Dated"), h.date("DocDate"));
        b.row(b.block(city), QStringLiteral("Delivery Note"), dc);
        b.row(b.block(phone), QStringLiteral("Terms Of Payment"), h.str("DueDays"));
        b.row(Bill::dashBlock(), QStringLiteral("Buyer's Order No"), h.str("PONo"), QStringLiteral(":  "));
        b.row(b.block(consignee), QStringLiteral("Dated"), h.dateOf("PONo", "PODate"));
        b.row(b.block(partyText), QStringLiteral("Dispatch Doc No"), h.str("DispDocNo"));
        b.row(addressOr(m1), QStringLiteral("Dated"), h.dateOf("DispDocNo", "DispDocDate"));
        b.row(addressOr(m2), QStringLiteral("Dispatch Through"), h.str("DispThrough"));
        b.row(addressOr(m3), QStringLiteral("Destination"), h.str("Destination"));
        b.row(Bill::blankBlock(), QStringLiteral("Terms of Delivery"), terms.left(18));
        termsRest();
        break;
    case 8:
        b.row(b.block(add1), QStringLiteral("DocNo"), number);
        b.row(b.block(add2), QStringLiteral("Dated"), h.date("DocDate"));
        b.row(b.block(city), QStringLiteral("GRN No & Date"), dc);
        b.row(b.block(phone), QStringLiteral("Terms Of Payment"), h.str("DueDays"));
        b.row(Bill::dashBlock(), QStringLiteral("Order No"), h.str("PONo"));
        b.row(b.block(consignee), QStringLiteral("Dated"), h.dateOf("PONo", "PODate"));
        b.row(b.block(partyText), QStringLiteral("Party Bill No"), h.str("BillNo"));
        // The right side ends at this row. With an address its last two lines stand alone on the
        // left; without one the header is two lines shorter.
        if (hasAddress) {
            b.row(b.block(m1), QStringLiteral("Dated"), h.dateOf("BillNo", "BillDate"));
            b.left(m2);
            b.left(m3);
        } else {
            b.row(Bill::blankBlock(), QStringLiteral("Dated"), h.dateOf("BillNo", "BillDate"), QStringLiteral("  "));
        }
        break;
    case 9:
        b.row(b.block(add1), QStringLiteral("DocNo"), number);
        b.row(b.block(add2), QStringLiteral("Dated"), h.date("DocDate"));
        b.row(b.block(city), QStringLiteral("Terms Of Payment"), h.str("DueDays"));
        b.row(b.block(phone), QStringLiteral("Order No"), h.str("PONo"));
        b.row(Bill::dashBlock(), QStringLiteral("Dated"), h.dateOf("PONo", "PODate"));
        b.left(consignee);
        b.left(partyText);
        if (hasAddress)
            for (const QString& m : {m1, m2, m3})
                b.left(m);
        break;
    case 10:
        b.row(b.block(add1), QStringLiteral("DocNo"), number);
        b.row(b.block(add2), QStringLiteral("Dated"), h.date("DocDate"));
        b.row(b.block(city), QStringLiteral("Terms Of Payment"), h.str("DueDays"));
        b.row(b.block(phone), QStringLiteral("Buyer's Order No"), h.str("PONo"));
        b.row(Bill::dashBlock(), QStringLiteral("Dated"), h.dateOf("PONo", "PODate"));
        b.row(b.block(consignee), QStringLiteral("Dispatch Doc No"), h.str("DispDocNo"));
        b.row(b.block(partyText), QStringLiteral("Dated"), h.dateOf("DispDocNo", "DispDocDate"));
        b.row(addressOr(m1), QStringLiteral("Dispatch Through"), h.str("DispThrough"));
        b.row(addressOr(m2), QStringLiteral("Destination"), h.str("Destination"),
              hasAddress ? QStringLiteral(": ") : QStringLiteral(":  "));
        b.row(addressOr(m3), QStringLiteral("Terms of Delivery"), terms.left(18));
        termsRest();
        break;
    case 11:
        b.row(b.block(add1), QStringLiteral("DocNo"), number);
        b.row(b.block(add2), QStringLiteral("Dated"), h.date("DocDate"));
        b.row(b.block(city), QStringLiteral("Terms Of Payment"), h.str("DueDays"));
        // This kind has only three entries on the right, so from here on the left side is written
        // by itself.
        b.left(phone);
        b.out << dashes(40);
        b.left(consignee);
        b.left(partyText);
        if (hasAddress)
            for (const QString& m : {m1, m2, m3})
                b.left(m);
        break;
    }
    // Ends the condensed print of the company name; without it the header rows would print
    // condensed and lose their columns. It is put in afterwards so that no branch has to know
    // which of its rows comes first.
    b.out[firstHeaderRow].prepend(kCondensedOff);
    b.out << dashes();
    // The widths 5, 40, 4, 14 and 14 are those of the item lines and of the total line below;
    // change them together.
    b.out << AlignText(5, QStringLiteral(" Sr "), 1) + AlignText(40, QStringLiteral("Particulars"), 0) +
                 AlignText(4, QStringLiteral("Qty"), 1) + AlignText(14, QStringLiteral("Rate"), 1) +
                 AlignText(14, QStringLiteral("Amount"), 1);
    b.out << dashes();

    // Item lines.
    int counter = 1;
    // counter is the number of the next line in the item area, not of the next item, as a long
    // name takes several lines.
    double totalQty = 0, totalAmt = 0;
    {
        auto rs = G.cnYear->query(QStringLiteral("SELECT SrNo, PrdId, Qty, Rate, Disc1Val FROM SPDet WHERE SPId = ? "
                                                 "ORDER BY SPDetId"),
                                  {spId});
        while (rs.next()) {
            const double qty = rs.num(QStringLiteral("Qty")), rate = rs.num(QStringLiteral("Rate"));
            // The line discount is an amount, not a percentage: 3 at 250 less 50 gives 700. The
            // total adds the amounts as calculated, before FormatDec turns them into text.
            const double amount = qty * rate - rs.num(QStringLiteral("Disc1Val"));
            totalAmt += amount;
            totalQty += qty;
            // Stays empty when the product is not found; the line still prints with its quantity
            // and amounts.
            QString name;
            auto p = G.cnMst->query(QStringLiteral("SELECT PrdName FROM PrdMst WHERE PrdId = ?"), {rs.lng(QStringLiteral("PrdId"))});
            if (p.next())
                name = p.str(QStringLiteral("PrdName"));
            b.out << QStringLiteral("  ") + AlignText(2, QString::number(rs.lng(QStringLiteral("SrNo"))), 0) +
                         QStringLiteral(" ") + AlignText(40, name.left(40), 0) +
                         qtyAndNext(qtyText(qty), FormatDec(rate, 0), 14) + AlignText(14, FormatDec(amount, 0), 1);
            ++counter;
            // The first line took 40 characters and each further one takes 38, indented by 6. A
            // name of 90 characters gives 40, 38 and 12, and counter moves on by 3 in all.
            for (int at = 40; at < name.size(); at += 38) {
                b.out << SpaceStr(6) + AlignText(38, name.mid(at, 38), 0);
                ++counter;
            }
        }
    }
    // After 3 printed lines counter is 4 and 22 empty lines follow, making 25. With 25 or more
    // lines nothing is added and the bill simply gets longer.
    for (; counter <= 25; ++counter)
        b.out << QString();
    b.out << dashes();

    // Footer.
    const double net = totalAmt - h.num("DiscVal") + h.num("STaxVal") + h.num("AddOthVal") - h.num("LessOthVal");
    const QString words = AmtInWords(net, 0);
    const QString signature = QString(kCondensedOff) + QStringLiteral("  ") +
                              AlignText(45, QStringLiteral("Subject to ") + G.strCompCity + QStringLiteral(" Jurisdiction"), 0) +
                              AlignText(35, QStringLiteral("Authorised Signatory  "), 1);
    const QString companyLine = QString(kCondensedOff) + QStringLiteral("  ") + AlignText(80, G.strCompName + QStringLiteral("  "), 1);
    if (kind == 9 || kind == 10) {
        // The caption needs 13 columns. A total quantity of 6 characters leaves it only 12, so the
        // amount then moves one column to the right.
        b.out << AlignText(45, QStringLiteral("Total : "), 1) +
                     qtyAndNext(qtyText(totalQty), QStringLiteral("Net Amount : "), 14) + AlignText(14, FormatDec(net, 0), 1);
        b.out << dashes();
        b.out << AlignText(70, QStringLiteral("  Amount Chargable (In Words)"), 0);
        // The words are cut by count, not at spaces: 150 characters print as 65, 65 and 20. Short
        // words leave blank lines, so the footer keeps its height.
        b.out << AlignText(70, QStringLiteral("  ") + words.left(65), 0);
        b.out << AlignText(70, QStringLiteral("   ") + words.mid(65, 65), 0);
        b.out << AlignText(70, QStringLiteral("   ") + words.mid(130), 0);
        b.out << AlignText(70, QStringLiteral("  Received in good condition"), 0);
        b.out << dashes();
        for (int i = 0; i < 4; ++i)
            b.out << QString();
    } else {
        // Shows the sum of the items before the header's charges; the net amount follows below
        // them.
        b.out << AlignText(45, QStringLiteral("Total : "), 1) + qtyAndNext(qtyText(totalQty), QStringLiteral("Gross : "), 14) +
                     AlignText(14, FormatDec(totalAmt, 0), 1);
        b.out << dashes();
        // The pieces of 43 and 42 characters fill the 45 columns left of the charges, together
        // with their indents of 2 and 3.
        const QString lefts[4] = {QStringLiteral("  Amount Chargable (In Words)"), QStringLiteral("  ") + words.left(43),
                                  QStringLiteral("   ") + words.mid(43, 42), QStringLiteral("   ") + words.mid(85)};
        // The values print as stored, without a sign; only the captions tell which are taken off
        // in net. Each shares a line with the entry of lefts that has the same index.
        const std::pair<const char*, double> charges[4] = {{"  Discount Value", h.num("DiscVal")},
                                                           {"  Sales Tax Value", h.num("STaxVal")},
                                                           {"  Add Other Value", h.num("AddOthVal")},
                                                           {"  Less Other Val", h.num("LessOthVal")}};
        for (int i = 0; i < 4; ++i)
            b.out << AlignText(45, lefts[i], 0) + AlignText(18, QLatin1String(charges[i].first), 0) +
                         AlignText(14, FormatDec(charges[i].second, 0), 1);
        b.out << AlignText(45, QStringLiteral("  Received in good condition"), 0) + dashes(33);
        b.out << SpaceStr(45) + AlignText(18, QStringLiteral("  Net Amount"), 0) + AlignText(14, FormatDec(net, 0), 1);
        b.out << dashes();
        for (const QString& l : {QStringLiteral("  Once sold will not be taken back. 24% interest p.a. after"),
                                 QStringLiteral("  30 days of due date. Warranty void if cheque bounces "),
                                 QStringLiteral("  or signature removed from our product. "),
                                 QStringLiteral("  Local Sales tax No. : ") + G.strSSTNo,
                                 QStringLiteral("  Inter State Sales tax No. : ") + G.strCSTNo,
                                 QStringLiteral("  Declaration : "),
                                 QStringLiteral("  We declare that this invoice shows the actual price of"),
                                 QStringLiteral("  the goods described and that all particulars are true and correct")})
            b.out << QString(kCondensed) + l;
    }
    // Begins with kCondensedOff because the conditions printed just before it, where the kind has
    // them, leave the printer condensed.
    b.out << signature;
    b.out << companyLine;
    b.out << dashes();
    return b.out;
}

bool PrintBillText() { return PrintBillText(G.lngPrnTrnId, G.intRptDocId); }

// Builds, saves and sends, in that order; a failure at any of these steps shows a message and
// returns false, and the steps after it are not run.
bool PrintBillText(qint64 spId, int kind)
{
    QStringList lines;
    bool found = false;
    try {
        lines = BillTextLines(spId, kind, &found);
    } catch (const db::DbError& e) {
        MsgBox(QStringLiteral("(Printing bill) ") + e.description(), vbInformation, QStringLiteral("Information Message"));
        return false;
    }
    // Must be asked before the lines are looked at, since an empty list alone does not tell a
    // deleted document from a kind without a layout.
    if (!found) {
        MsgBox(QStringLiteral("Bill is deleted by somebody."), vbExclamation, QStringLiteral("Message"));
        return false;
    }
    const QString path = BillTextFile();
    QSaveFile f(path);
    // The text goes out as Latin-1, one byte per character, so the printer codes pass unchanged
    // but characters beyond Latin-1 do not survive.
    QByteArray data;
    for (const QString& l : lines)
        data += l.toLatin1() + "\r\n";
    // The tests run in this order and stop at the first failure. QSaveFile puts the new file in
    // place only at commit, so a failed write leaves the previous bill's file as it was.
    if (path.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        MsgBox(QStringLiteral("The bill could not be written to ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                   f.errorString(),
               vbInformation, QStringLiteral("Information Message"));
        return false;
    }
    // Comes after the write, so for such a kind the print file has already been replaced by an
    // empty one.
    if (lines.isEmpty())
        return true;   // a kind without a layout prints nothing
    QString error;
    const bool sent = g_sender ? g_sender(path, &error) : rawprint::SendFile(path, rawprint::Target{}, &error);
    if (!sent) {
        MsgBox(QStringLiteral("The bill could not be printed: ") + error, vbInformation, QStringLiteral("Information Message"));
        return false;
    }
    return true;
}
