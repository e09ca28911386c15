/*
 * Holds the fixed description of each note kind and the column positions of each grid family.
 * dispatch() and receipt() fill in what the kinds of a group share, build() then overrides what
 * differs, and the look-ups search the finished list, which is built once on first use. A kind
 * points to its columns through its family, so its heading text, column count, hidden columns and
 * column kinds must agree with the positions in ColumnsOf. Inserting a column means shifting all
 * of these together.
 */
#include "records/NoteKinds.h"

#include <initializer_list>
#include <utility>

namespace notes {

namespace {

// A heading line from its headings and their padded widths ("|" between).
QString headings(std::initializer_list<std::pair<const char*, int>> segs)
{
    // Padding lengthens a short heading but does not cut a long one, and a leading ">" counts
    // towards the width. The separator stands only between headings, so whatever is appended to
    // the result must bring its own "|".
    QStringList out;
    for (const auto& [text, width] : segs)
        out << QString::fromLatin1(text).leftJustified(width, QLatin1Char(' '));
    return out.join(QLatin1Char('|'));
}

// Both ends are included: range(11, 16) gives the six columns 11 to 16. A start above the end
// gives an empty list.
QList<int> range(int from, int to)
{
    QList<int> r;
    for (int c = from; c <= to; ++c)
        r << c;
    return r;
}

// Short forms that let the kinds of a whole grid be read as one row in build().
constexpr int T = ColText, N = ColNumber, L = ColList, X = ColLocked;

// The dispatch headings up to "Remark", with the code column's width.
QString dispatchHeadings(int codeWidth, int blanks, bool lastEmpty = false)
{
    // These ten headings are columns 0 to 9, and each blank adds one more. Six blanks therefore
    // make the 16 columns of the Plain kinds, and seven make the 17 of the resale kind.
    QString s = headings({{"Sr.", 3}, {"Prod.Code", codeWidth}, {"Product Name", 98}, {"Pack Nos", 8},
                          {"Pack Method", 20}, {">Qty", 17}, {"Units", 18}, {">Rate", 25}, {">Amount", 26},
                          {"Remark", 23}});
    for (int i = 0; i < blanks; ++i)
        s += QStringLiteral("|   ");
    if (lastEmpty)
        s += QLatin1Char('|');
    return s;
}

QString receiptHead()
{
    // Eight headings, columns 0 to 7, without a closing separator: each receipt kind continues
    // with its own "|" and further columns.
    return headings({{"Sr.", 3}, {"Prod.Code", 23}, {"Product Name", 68}, {"Chl_Qty", 12}, {"Unit", 12},
                     {">Qty Received", 13}, {">Qty Rejected", 13}, {">Qty Accepted", 13}});
}

NoteKind dispatch(const char* cls, int docId, const QString& caption, const QString& linkedSep, GridFamily fam,
                  const QString& fs, int cols, QList<int> hidden, QList<int> kinds, int lastCol)
{
    // Sets the values common to dispatch notes, so build() must make its changes after this call.
    // Rates and units start switched on, and kinds that go without them turn them off; flags not
    // named here keep the initial value NoteKind gives them.
    NoteKind k{};
    k.className = cls;
    k.docId = docId;
    k.receipt = false;
    k.newPerClick = false;
    k.caption = caption;
    k.showCaption = caption;
    k.linkedCaption = caption + linkedSep + QStringLiteral("(Linked)");
    k.family = fam;
    k.formatString = fs;
    k.cols = cols;
    k.hidden = std::move(hidden);
    k.colKinds = std::move(kinds);
    k.lastCol = lastCol;
    k.orderLabel = QStringLiteral("Order No");
    k.orderDateLabel = QStringLiteral("Order Date");
    k.newPartyGroup = 4;
    k.heightTw = 6870;
    k.storesRates = true;
    k.postsUnit = true;
    return k;
}

NoteKind receipt(const char* cls, int docId, const QString& caption, GridFamily fam, const QString& fs, int cols,
                 QList<int> hidden, QList<int> kinds, int lastCol)
{
    // Differs from dispatch() mainly in the DC fields, which are on from the start, and in the
    // party group. Both shown captions are derived from the caption argument, so a kind that
    // passes an empty one has to set showCaption and linkedCaption itself, as the non-returnable
    // kinds do.
    NoteKind k{};
    k.className = cls;
    k.docId = docId;
    k.receipt = true;
    k.caption = caption;
    k.showCaption = caption;
    k.linkedCaption = caption + QStringLiteral("   (Linked)");
    k.family = fam;
    k.formatString = fs;
    k.cols = cols;
    k.hidden = std::move(hidden);
    k.colKinds = std::move(kinds);
    k.lastCol = lastCol;
    k.hasDC = true;
    k.dcLabel = QStringLiteral("DC No.");
    k.dcDateLabel = QStringLiteral("DC Date");
    k.orderLabel = QStringLiteral("Order No");
    k.orderDateLabel = QStringLiteral("Order Date");
    k.newPartyGroup = 5;
    k.heightTw = 7035;
    k.storesRates = true;
    k.postsUnit = true;
    return k;
}

void invoice(NoteKind& k, const char* no = "Invoice No", const char* date = "Invoice Date")
{
    // Switches the invoice fields on and names them together. A caller that gives just the first
    // label keeps "Invoice Date" for the second, as the rejection kinds do.
    k.hasInvoice = true;
    k.invoiceLabel = QString::fromLatin1(no);
    k.invoiceDateLabel = QString::fromLatin1(date);
}

QList<NoteKind> build()
{
    // A kinds list starts at column 1 because column 0 is the serial number, so it holds one entry
    // fewer than the kind has columns: 15 for 16 columns. Kinds with a 17th column append one more
    // locked entry.
    const QList<int> plainKinds = {T, L, N, L, N, L, N, N, T, X, X, X, X, X, X};  // columns 1 to 15
    QList<NoteKind> all;

    // ---- dispatch notes
    const QString saleFs = headings({{"Sr.", 3}, {"Prod.Code", 23}, {"Product Name", 98}, {"Bal Stk", 14},
                                     {"Pack Nos", 8}, {"Pack Method", 20}, {">Qty", 17}, {"Units", 18},
                                     {">Rate", 25}, {">Amount", 26}, {"Remark", 23}}) +
                           QStringLiteral("|   |   |   |   |   |");
    // Seventeen entries for 18 columns. The third is locked because the stock balance stands in
    // column 3. The last is text: column 17 holds the reason, has no heading in saleFs and is left
    // out of the hidden range 11 to 16.
    const QList<int> saleKinds = {T, L, X, N, L, N, L, N, N, T, X, X, X, X, X, X, T};
    for (int docId : {128, 209}) {
        NoteKind k = dispatch("frmDCSale", docId, QStringLiteral("GDN For Sales"), QStringLiteral("   "), GridFamily::Sale,
                              saleFs, 18, range(11, 16), saleKinds, 10);
        k.newPerClick = true;
        k.verdana = true;
        invoice(k);
        k.hasDept = true;
        k.rateFromDocSet = true;
        // These are the rate and amount columns of the Sale family and must follow ColumnsOf if
        // those positions move.
        k.rateCols = {8, 9};
        k.readsSysSet = true;
        k.readsStkCtrl = true;
        k.byAmount = true;
        // The sole difference between the two sales kinds, which otherwise share class, captions
        // and grid.
        k.departmentParty = docId == 209;
        all << k;
    }
    {
        const QString fs = headings({{"Sr.", 3}, {"Prod.Code", 23}, {"Product Name", 98}, {"Pack Nos", 8},
                                     {"Pack Method", 20}, {">Qty", 17}, {"Units", 18}, {">Conv Qty", 19},
                                     {"Conv Unit", 18}, {">Rate", 25}, {">Amount", 26}, {"Remark", 23}}) +
                           QStringLiteral("|   |   |   |   |   |   |   |   ");
        // Conv Qty and Conv Unit at 7 and 8 push rate, amount and remark two places right of the
        // Plain layout, to 9, 10 and 11. Hence the last column is 11 and the hidden ones run from
        // 12 to 21. Conv Unit is shown but locked.
        NoteKind k = dispatch("frmDCProcess", 130, QStringLiteral("DC for Processing"), QStringLiteral("   "),
                              GridFamily::Process, fs, 22, range(12, 21),
                              {T, L, N, L, N, L, N, X, N, N, T, X, X, X, X, X, X, X, X, X, X}, 11);
        k.newPerClick = true;
        k.hasBom = true;
        k.readsStkCtrl = true;
        k.heightTw = 6855;
        k.byAmount = true;
        k.postsUnit = false;
        all << k;
    }
    {
        // Hides 7 and 8, the rate and amount, in line with storesRates being off, but skips 9 so
        // that the remark stays visible. The rejection kinds do the same.
        NoteKind k = dispatch("frmGDNReturn", 158, QStringLiteral("GDN - Returnable"), QStringLiteral(" "),
                              GridFamily::Plain, dispatchHeadings(25, 6), 16, QList<int>{7, 8} + range(10, 15),
                              plainKinds, 9);
        invoice(k);
        k.partiesOfYear = true;
        k.storesRates = false;
        all << k;
    }
    {
        // The unbroken range from 7 takes in the remark at 9 as well as rate and amount. The
        // on-loan and resale dispatches hide it in the same way.
        NoteKind k = dispatch("frmGDNPrRet", 173, QStringLiteral("GDN - Process & Return"), QStringLiteral(" "),
                              GridFamily::PrRet, dispatchHeadings(25, 6), 17, range(7, 16), plainKinds + QList<int>{X}, 9);
        invoice(k, "Linked Doc No.", "Date");
        k.hasDC = true;
        k.dcLabel = QStringLiteral("DC No.");
        k.dcDateLabel = QStringLiteral("Date");
        k.readsStkCtrlNum = true;
        k.storesRates = false;
        all << k;
    }
    {
        // Hides from 10 onwards, so rate and amount stay visible here, unlike in the other kinds
        // of the Plain family.
        NoteKind k = dispatch("frmGDNCharge", 157, QStringLiteral("CHARGEABLE GOODS DISPATCH NOTE"), QStringLiteral("   "),
                              GridFamily::Plain, dispatchHeadings(23, 6), 16, range(10, 15), plainKinds, 9);
        k.verdana = true;
        invoice(k);
        k.byAmount = true;
        k.postsUnit = false;
        all << k;
    }
    // Both rows must deduce the same tuple type (const char*, int, const char*), or the braced
    // list does not compile.
    for (auto [cls, docId, caption] : {std::tuple{"frmGDNRej", 156, "REJECTION GOODS DISPATCH NOTE"},
                                       std::tuple{"frmGDNLineRej", 152, "LINE REJECTION GOODS DISPATCH NOTE"}}) {
        NoteKind k = dispatch(cls, docId, QString::fromLatin1(caption), QStringLiteral("   "), GridFamily::Plain,
                              dispatchHeadings(25, 6), 16, QList<int>{7, 8} + range(10, 15), plainKinds, 9);
        invoice(k, "INV/57F4 No");
        k.hasDC = true;
        k.dcLabel = QStringLiteral("DC No");
        k.dcDateLabel = QStringLiteral("DC Date");
        k.hasType = true;
        // Replaces the "Order No" and "Order Date" that dispatch() has just set, so it has to come
        // after that call.
        k.orderLabel = QStringLiteral("RCIA No");
        k.orderDateLabel = QStringLiteral("RCIA Date");
        k.rejection = true;
        k.storesRates = false;
        all << k;
    }
    {
        NoteKind k = dispatch("frmGDNOnLoan", 159, QStringLiteral("ON LOAN GOODS DISPATCH NOTE"), QStringLiteral("   "),
                              GridFamily::Plain, dispatchHeadings(25, 6), 16, range(7, 15), plainKinds, 9);
        invoice(k);
        k.storesRates = false;
        all << k;
    }
    {
        NoteKind k = dispatch("frmDCReSale", 131, QStringLiteral("DC for ReSale"), QStringLiteral("   "),
                              GridFamily::ReSale, dispatchHeadings(25, 7), 17, range(7, 16), plainKinds + QList<int>{X}, 9);
        k.storesRates = false;
        all << k;
    }

    // ---- receipt notes
    const QString nonRetFs = headings({{"Sr.", 3}, {"Prod.Code", 23}, {"Product Name", 68}, {">PO Qty", 18},
                                       {"Chl_Qty", 12}, {"Unit", 12}, {">Qty Received", 13}, {">Qty Rejected", 13},
                                       {">Qty Accepted", 13}, {">Rate", 16}, {">Amount", 16}}) +
                             QStringLiteral("|   |   |  ");
    for (int docId : {125, 199}) {
        // The PO quantity at column 3 moves the later columns one place right of the other
        // receipts. Rate and amount are therefore 9 and 10 here, and 8 and 9 in the process
        // receipt.
        NoteKind k = receipt("frmGRNNonRet", docId, QString(), GridFamily::GrnNonRet, nonRetFs, 17, range(11, 16),
                             {T, L, N, N, L, N, N, N, N, N, X, X, X, X, X, X}, 10);
        k.showCaption = QStringLiteral("Non Returnable GRN");
        k.linkedCaption = QStringLiteral("Non Returnable GRN   (Linked)");
        k.newPerClick = true;
        k.verdana = true;
        k.hasBill = true;
        k.rateFromDocSet = true;
        k.rateCols = {9, 10};
        k.readsLinkOnly = true;
        all << k;
    }
    {
        // Eight common headings, five of its own and six blanks make the 19 columns. The product
        // to return, with its quantity and rate, stands at 10 to 12, past lastCol but outside the
        // hidden range, so those columns stay visible.
        const QString fs = receiptHead() + QLatin1Char('|') +
                           headings({{">Rate", 15}, {">Amount", 21}, {"Product to return", 39}, {"Qty", 13}, {"Rate", 13}}) +
                           QStringLiteral("|   |   |   |   |  |   ");
        NoteKind k = receipt("FrmGRNProcess", 172, QStringLiteral("GRN For Process"), GridFamily::GrnProcess, fs, 19,
                             range(13, 18), {T, L, N, L, N, N, N, N, N, L, N, N, X, X, X, X, X, X}, 9);
        k.hasBom = true;
        k.rateFromDocSet = true;
        k.rateCols = {8, 9};
        k.readsBomMode = true;
        k.heightTw = 7170;
        all << k;
    }
    {
        const QString fs = receiptHead() + QLatin1Char('|') + headings({{">Qty Converted", 14}, {"Unit", 11}}) +
                           QStringLiteral("|   |   |   |   |  |   |  ");
        // Converted quantity and its unit follow the common eight columns at 8 and 9. The unit is
        // locked yet visible, as hiding starts at 10.
        NoteKind k = receipt("frmGRNReturn", 126, QStringLiteral("Returnable GRN"), GridFamily::GrnReturn, fs, 17,
                             range(10, 16), {T, L, N, L, N, N, N, N, X, X, X, X, X, X, X, X}, 8);
        k.readsUnitSys = true;
        all << k;
    }
    // Five blanks after the common eight columns give 13. They are hidden as 8 to 12, so these
    // receipts show nothing beyond the accepted quantity at 7.
    const QString plainFs = receiptHead() + QStringLiteral("|   |   |   |   |   ");
    for (auto [cls, docId, caption] : {std::tuple{"frmGRNReSale", 127, "ReSale GRN"},
                                       std::tuple{"frmGRNSalRet", 168, "Sales Return GRN"},
                                       std::tuple{"frmGRNVendor", 166, "Vendor Return GRN"},
                                       std::tuple{"frmGRNNonMst", 169, "Non Master GRN"},
                                       std::tuple{"frmGRNOnLoan", 167, "On Loan GRN"}})
        all << receipt(cls, docId, QString::fromLatin1(caption), GridFamily::GrnPlain, plainFs, 13, range(8, 12),
                       {T, L, N, L, N, N, N, X, X, X, X, X}, 7);
    return all;
}

}  // namespace

const QList<NoteKind>& NoteKinds()
{
    // The list is const and lives until the program ends, so the pointers handed out by NoteKindOf
    // and NoteKindsOfClass stay valid and must not be deleted. Initialisation of a local static is
    // thread-safe.
    static const QList<NoteKind> kinds = build();
    return kinds;
}

const NoteKind* NoteKindOf(int docId)
{
    // The DocIds in build() are all different, so the first match is the only one. A new kind must
    // keep that, or the later entry could not be reached here.
    for (const auto& k : NoteKinds())
        if (k.docId == docId)
            return &k;
    return nullptr;
}

QList<const NoteKind*> NoteKindsOfClass(const QString& className)
{
    QList<const NoteKind*> out;
    // One class can serve several kinds: frmDCSale gives 128 and 209, frmGRNNonRet gives 125 and
    // 199. The comparison is case-sensitive, so FrmGRNProcess must be asked for with its capital
    // F. An unknown name gives an empty list.
    for (const auto& k : NoteKinds())
        if (className == QLatin1String(k.className))
            out << &k;
    return out;
}

QStringList NoteClassNames()
{
    QStringList out;
    // Names keep the order in which build() first lists them, and a class shared by two kinds
    // appears once.
    for (const auto& k : NoteKinds())
        if (!out.contains(QLatin1String(k.className)))
            out << QString::fromLatin1(k.className);
    return out;
}

const GridColumns& ColumnsOf(GridFamily family)
{
    static const auto table = [] {
        // One entry per family, indexed by the enum's value; a further family needs a larger size
        // here. Serial number, code and product name are columns 0 to 2 in every heading line, so
        // no position is set for them.
        QList<GridColumns> t(9);
        auto& sale = t[int(GridFamily::Sale)];
        sale.balStk = 3, sale.artNo = 4, sale.packName = 5, sale.qty = 6, sale.unit = 7, sale.rate = 8, sale.amount = 9;
        sale.remark = 10, sale.prdId = 11, sale.unitId = 12, sale.packId = 13, sale.srcBal = 15, sale.srcRate = 16;
        sale.reason = 17;
        // Without the stock balance of the Sale grid, the same columns stand one place lower:
        // quantity at 5 instead of 6, product id at 10 instead of 11.
        auto& plain = t[int(GridFamily::Plain)];
        plain.artNo = 3, plain.packName = 4, plain.qty = 5, plain.unit = 6, plain.rate = 7, plain.amount = 8;
        plain.remark = 9, plain.prdId = 10, plain.unitId = 11, plain.packId = 12, plain.srcBal = 14, plain.srcRate = 15;
        // Copies the Plain positions, so it must run after they are all set. The references into t
        // stay good because the list is not resized.
        t[int(GridFamily::PrRet)] = plain;
        t[int(GridFamily::PrRet)].extra16 = 16;
        t[int(GridFamily::ReSale)] = plain;
        t[int(GridFamily::ReSale)].extra16 = 16;
        auto& pr = t[int(GridFamily::Process)];
        pr.artNo = 3, pr.packName = 4, pr.qty = 5, pr.unit = 6, pr.convQty = 7, pr.convUnit = 8, pr.rate = 9;
        pr.amount = 10, pr.remark = 11, pr.prdId = 12, pr.unitId = 13, pr.packId = 14, pr.srcBal = 16;
        pr.srcRate = 17, pr.unit2Id = 18, pr.conv = 19, pr.decimals = 20, pr.savedQty = 21;
        // Receipt families keep the unit id just before the product id, the reverse of the
        // dispatch families. Code shared by both must therefore go by these members and not by a
        // fixed offset.
        auto& nr = t[int(GridFamily::GrnNonRet)];
        nr.poQty = 3, nr.chlQty = 4, nr.unit = 5, nr.rcvQty = 6, nr.rejQty = 7, nr.accQty = 8, nr.rate = 9;
        nr.amount = 10, nr.unitId = 11, nr.prdId = 12, nr.srcBal = 14, nr.decimals = 15, nr.savedQty = 16;
        auto& gp = t[int(GridFamily::GrnProcess)];
        gp.chlQty = 3, gp.unit = 4, gp.rcvQty = 5, gp.rejQty = 6, gp.accQty = 7, gp.rate = 8, gp.amount = 9;
        gp.ret = 10, gp.retQty = 11, gp.retRate = 12, gp.unitId = 13, gp.prdId = 14, gp.srcBal = 16, gp.decimals = 17;
        gp.retPrdId = 18;
        auto& gr = t[int(GridFamily::GrnReturn)];
        gr.chlQty = 3, gr.unit = 4, gr.rcvQty = 5, gr.rejQty = 6, gr.accQty = 7, gr.convQty = 8, gr.convUnit = 9;
        gr.unitId = 10, gr.prdId = 11, gr.srcBal = 13, gr.decimals = 14, gr.unit2Id = 15, gr.conv = 16;
        auto& gpl = t[int(GridFamily::GrnPlain)];
        gpl.chlQty = 3, gpl.unit = 4, gpl.rcvQty = 5, gpl.rejQty = 6, gpl.accQty = 7, gpl.unitId = 8, gpl.prdId = 9;
        gpl.srcBal = 11, gpl.decimals = 12;
        return t;
    }();
    return table[int(family)];
}

QString ExtraFormatString()
{
    // The closing "|" leaves an empty sixth segment after the five headings.
    return QStringLiteral("Sr.|Field Name                             |Field Value                                    |Field Id|Valid|");
}

}  // namespace notes
