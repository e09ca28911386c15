// The demo's saved notes: a few complete dispatch and receipt notes of every
// one of the nineteen kinds (header references, lines with packs, remarks and
// receipt quantities, postings, extra-field values), written through the
// document writer, and the extra-field definitions of each kind. The notes are
// dated in the year's last days, so each note window proposes their prefix.
#include "admin/Demo.h"
#include "admin/DemoRules.h"

#include "records/DocWriter.h"
#include "records/NoteKinds.h"

#include <QRandomGenerator>

namespace admin {

namespace {

// A product as the note lines need it, held in memory so that lines can be drawn without a query
// each. A quantity in unit times conv gives the quantity in unit2.
struct Product {
    qint64 id;
    qint64 unit;
    QString ext1;
    qint64 unit2;
    double conv;
};

}  // namespace

// The extra-field definitions must be written before the notes, because each note reads its kind's
// definitions back to fill in its values. Products, customers and vendors must already exist: if
// one of the three is missing, nothing is written, not even the definitions. The scale only
// switches the step on or off; the count stays three notes a kind.
void DemoNotes(DemoContext& dc)
{
    if (dc.options.scale <= 0)
        return;
    // The same seed and master data give the same notes. Every draw comes from this one sequence,
    // so adding, removing or moving a draw changes all values drawn after it. The offset gives a
    // sequence other than that of the plain seed.
    QRandomGenerator rng(dc.options.seed + 41);
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    auto& mst = dc.mst;
    auto& y = dc.year;

    QList<Product> products;
    for (auto rs = mst->query(QStringLiteral("select PrdId, PrdUnit1Id, PrdExt1, Unit2Id, UnitConv from PrdMst where NewId = ? "
                                             "order by PrdId"),
                              {newId});
         rs.next();)
        products << Product{rs.lng(QStringLiteral("PrdId")), rs.lng(QStringLiteral("PrdUnit1Id")), rs.str(QStringLiteral("PrdExt1")),
                            rs.lng(QStringLiteral("Unit2Id")), rs.num(QStringLiteral("UnitConv"))};
    // The statement must have one placeholder, for the company, and give the id in its first
    // column. It also needs an order by, since the ids are picked by position and would otherwise
    // not be repeatable for a seed.
    auto idsOf = [&](const QString& sql) {
        QList<qint64> ids;
        for (auto rs = mst->query(sql, {newId}); rs.next();)
            ids << rs.value(0).toLongLong();
        return ids;
    };
    // The account groups 4 and 5 used here are the same ones the note header stores in Grp1Id, so
    // change them together.
    const QList<qint64> customers = idsOf(QStringLiteral("select ActId from ActMst where NewId = ? and ActGrpId = 4 order by ActId"));
    const QList<qint64> vendors = idsOf(QStringLiteral("select ActId from ActMst where NewId = ? and ActGrpId = 5 order by ActId"));
    const QList<qint64> depts = idsOf(QStringLiteral("select DeptId from DeptMst where NewId = ? order by DeptId"));
    const QList<qint64> boms = idsOf(QStringLiteral("select BOM1Id from BOM1 where NewId = ? order by BOM1Id"));
    // Parties and products are picked by index, which needs lists that are not empty. Departments
    // and bills may be empty; their uses below check for it.
    if (products.isEmpty() || customers.isEmpty() || vendors.isEmpty())
        return;

    // Extra-field definitions: two to four fields a kind, with each valid type.
    struct Field { const char* name; const char* valid; };
    // A kind takes its fields from the front of this list, so the order decides which kinds get
    // which field. The second member is the type code that selects the sort of value written into
    // each note.
    const QList<Field> fields = {{"Gate Pass No", "1"}, {"Seal No", "0"}, {"Boxes", "3"}, {"Freight", "2"}};
    {
        // This commits on the master database, apart from the year's transaction below, so the
        // definitions stay even if writing the notes fails.
        db::Transaction tr(mst);
        qint64 fldId = 0;
        // The largest id is taken over the whole table, not just this company, because the ids are
        // shared. An empty table gives 0, and the first field then gets 1.
        for (auto rs = mst->query(QStringLiteral("select coalesce(max(SPFldId), 0) from SpFldMst")); rs.next();)
            fldId = rs.value(0).toLongLong();
        // The remainder gives two, three or four fields: 126 % 3 is 0, so kind 126 gets two; kind
        // 130 gets three and kind 128 all four. A higher count would run past the end of the list.
        for (const auto& k : notes::NoteKinds())
            for (int i = 0; i < 2 + k.docId % 3; ++i)
                mst->exec(QStringLiteral("insert into SpFldMst (SPFldId, SpFldNewId, SpFldName, SpFldValid, SpFldDocType, "
                                         "SpFldDocId) values (?,?,?,?,'1',?)"),
                          {++fldId, newId, QString::fromUtf8(fields.at(i).name), QString::fromUtf8(fields.at(i).valid), k.docId});
        tr.commit();
    }

    // The receipt for process shows its bill-of-materials header (the 7th
    // character of its document setting).
    dc.set->exec(QStringLiteral("insert into DocSet (NewId, DocId, MdlId, ERPDocType, Set1) values (?, 172, 19, '1', '1000001')"),
                 {newId});

    const QDate last = dc.result->to;
    db::Transaction tr(y);
    docs::DocWriter writer(y);
    // Vehicles and transports are indexed by the note's number less one, so both lists need at
    // least as many entries as there are notes in a kind.
    const QStringList vehicles = {"MH12 AB 4521", "MH14 CD 1180", "MH09 EF 7734"};
    const QStringList transports = {"Shree Roadways", "Deccan Carriers", "Own vehicle"};
    const QStringList remarks = {"", "urgent", "handle with care", "as per order", ""};
    for (const auto& k : notes::NoteKinds()) {
        // The next free number of the prefix in the kind.
        const QString pref = QStringLiteral("N%1/").arg(k.docId);
        // Numbers are fixed at 1 to 3, so the prefix must still be unused in the kind. The link
        // returns of kind 126 share its prefix and go on from the highest number found there.
        for (int n = 1; n <= 3; ++n) {
            // The third note falls on the year's last day and the first two days before it: for a
            // year ending 31 March, the 29th, 30th and 31st.
            const QDate date = last.addDays(n - 3);
            const bool dispatch = !k.receipt;
            // Kind 209 names a department instead of an account, or 0 when there are none.
            // Otherwise dispatches go to customers and receipts come from vendors.
            qint64 party = k.docId == 209 ? (depts.isEmpty() ? 0 : depts.at(rng.bounded(int(depts.size()))))
                         : dispatch ? customers.at(rng.bounded(int(customers.size())))
                                    : vendors.at(rng.bounded(int(vendors.size())));
            docs::Document doc;
            // These are the defaults for every kind; a note made from a bill replaces Act2Id
            // further down. For kinds with a type, IssTime holds the type number instead of a
            // time: 2, 1 and 2 for the three notes.
            doc.sp = {{"NewId", newId}, {"OldId", oldId}, {"LocId", 0}, {"DocId", k.docId}, {"DocPref", pref},
                      {"DocNo", n}, {"DocDate", date}, {"Act1Id", party}, {"Grp1Id", dispatch ? 4 : 5}, {"Grp2Id", 6},
                      {"Act2Id", 2}, {"SttsId", "1"}, {"UpStk", "1"}, {"UserId", -1},
                      {"PONo", QStringLiteral("PO/%1/%2").arg(k.docId).arg(100 + n)}, {"PODate", date.addDays(-7)},
                      {"LRNo", QStringLiteral("LR%1").arg(rng.bounded(1000, 9999))}, {"LRDate", date},
                      {"VehNo", vehicles.at(n - 1)}, {"TPTName", transports.at(n - 1)},
                      {"DocRmk", n == 1 ? QStringLiteral("Demo note %1 of kind %2").arg(n).arg(k.docId) : QString()},
                      {"IssDate", date}, {"IssTime", k.hasType ? QString::number(1 + n % 2) : QStringLiteral("00:00")},
                      {"RemvDate", date}, {"RemvTime", "00:00"}, {"DispDocDate", date},
                      {"BillNo", k.hasInvoice || k.hasBill ? QStringLiteral("INV-%1-%2").arg(k.docId).arg(n) : QString()},
                      {"BillDate", date}, {"DCDate", date},
                      {"DCNo", k.hasDC ? QStringLiteral("DC-%1").arg(rng.bounded(100, 999)) : QString()}};
            // The first note of a process kind is made from a bill for 10 of its
            // output: its lines are the bill's inputs for that quantity.
            struct Planned {
                Product p;
                // perBill is the input quantity as the bill states it, for the bill's own output
                // quantity, while qty is scaled to the note. For lines drawn at random the two are
                // equal.
                double qty, rate, perBill;
            };
            QList<Planned> planned;
            if (k.hasBom && n == 1 && !boms.isEmpty()) {
                const qint64 bom = boms.at(rng.bounded(int(boms.size())));
                qint64 out = 0;
                double opQty = 0;
                for (auto rs = mst->query(QStringLiteral("select OPPrdId, OpQty from BOM1 where BOM1Id = ?"), {bom}); rs.next();) {
                    out = rs.lng(QStringLiteral("OPPrdId"));
                    opQty = rs.num(QStringLiteral("OpQty"));
                }
                // The link offers read these three values back for kinds 130 and 172 and offer one
                // line of the output, here 10 of it, instead of the note's input lines. The 10
                // must match the one that scales the inputs below.
                doc.sp.insert(QStringLiteral("File1Id"), bom);
                doc.sp.insert(QStringLiteral("Act2Id"), out);
                doc.sp.insert(QStringLiteral("AmtRct"), 10);
                // The output quantity is tested before the first row is read, so a bill without
                // one gives no lines and is never divided by.
                for (auto rs = mst->query(QStringLiteral("select IPPrdId, IPQty, IPUnitId, Rate from BOM2 where BOM1Id = ? "
                                                         "order by SrNo"),
                                          {bom});
                     opQty > 0 && rs.next();) {
                    Product p{rs.lng(QStringLiteral("IPPrdId")), rs.lng(QStringLiteral("IPUnitId")), QString(), 0, 0};
                    // The product's second unit and conversion come from the master, but the unit
                    // stays the bill's, since the bill's quantity is stated in it. An input not
                    // found in the list keeps a conversion of 0.
                    for (const Product& known : products)
                        if (known.id == p.id)
                            p = Product{known.id, p.unit, known.ext1, known.unit2, known.conv};
                    const double perBill = rs.num(QStringLiteral("IPQty"));
                    const double rate = rs.num(QStringLiteral("Rate"));
                    // A bill that uses 2 of an input for 5 of output needs 2 * 10 / 5 = 4 here. A
                    // bill rate of zero becomes 1.
                    planned << Planned{p, perBill * 10 / opQty, rate == 0 ? 1 : rate, perBill};
                }
            }
            // Covers the second and third notes, kinds without a bill, and a bill that gave no
            // inputs. It draws 4 to 15 lines, and a product may occur more than once in a note.
            if (planned.isEmpty())
                for (int l = 4 + rng.bounded(12); l > 0; --l) {
                    const Product& p = products.at(rng.bounded(int(products.size())));
                    // The upper bound is exclusive, so quantities are whole numbers from 1 to 29.
                    const double qty = double(rng.bounded(1, 30));
                    planned << Planned{p, qty, double(rng.bounded(20, 1500)) + (rng.bounded(4) == 0 ? 0.5 : 0), qty};
                }
            for (const Planned& plan : std::as_const(planned)) {
                const Product& p = plan.p;
                const double qty = plan.qty;
                const double rate = plan.rate;
                docs::DocLine line;
                // Nor does a dispatch that keeps no rate (returnable, on loan,
                // ...): its window saves none.
                const bool noRate = k.family == notes::GridFamily::GrnPlain || k.family == notes::GridFamily::GrnReturn;
                line.det = {{"PrdId", p.id},
                            {"Qty", qty},
                            {"UnitId", p.unit},
                            {"Rate", noRate ? 0 : DemoSaveRules::rate(k.docId, rate)}};
                // The quantity posted to the store: all of it for a dispatch, only the accepted
                // part for a receipt.
                double moved = qty;
                if (dispatch) {
                    line.det.insert(QStringLiteral("PackId"), 1 + rng.bounded(6));
                    line.det.insert(QStringLiteral("ArtNo"), 1 + rng.bounded(5));
                    line.det.insert(QStringLiteral("PrdExt3"), remarks.at(rng.bounded(int(remarks.size()))));
                    if (k.family == notes::GridFamily::Sale)
                        line.det.insert(QStringLiteral("RgEntNo"), QStringLiteral("Sale"));
                    // Qty5 restates the line in the second unit: 30 at a conversion of 0.5 gives
                    // 15.
                    if (k.family == notes::GridFamily::Process) {
                        line.det.insert(QStringLiteral("Qty4"), plan.perBill);
                        line.det.insert(QStringLiteral("Unit2Id"), p.unit2);
                        line.det.insert(QStringLiteral("Qty5"), qty * p.conv);
                    }
                } else {
                    // About one receipt line in eight has one piece rejected. Received always
                    // equals rejected plus accepted: of 12 received with 1 rejected, Qty3 and the
                    // posting are 11.
                    const double rejected = rng.bounded(8) == 0 ? 1 : 0;
                    moved = qty - rejected;
                    line.det.insert(QStringLiteral("Qty1"), qty);
                    line.det.insert(QStringLiteral("Qty2"), rejected);
                    line.det.insert(QStringLiteral("Qty3"), moved);
                    if (k.family == notes::GridFamily::GrnNonRet)
                        line.det.insert(QStringLiteral("Qty6"), qty + rng.bounded(3));
                    // The second-unit quantity is worked out from the accepted quantity here, not
                    // from the received one.
                    if (k.family == notes::GridFamily::GrnReturn) {
                        line.det.insert(QStringLiteral("Unit2Id"), p.unit2);
                        line.det.insert(QStringLiteral("Qty5"), moved * p.conv);
                    }
                }
                // The chargeable dispatch and the dispatch for process post no unit.
                line.post = {{"Qty", moved}, {"UnitId", k.docId == 157 || k.docId == 130 ? 0 : p.unit}};
                doc.lines << line;
            }
            for (auto rs = mst->query(QStringLiteral("select SPFldId, SpFldValid from SpFldMst where SpFldNewId = ? and "
                                                     "SpFldDocId = ? and SpFldDocType = '1' order by SPFldId"),
                                      {newId, k.docId});
                 rs.next();) {
                const QString valid = rs.str(QStringLiteral("SpFldValid"));
                // Type 1 gets a text, type 0 stays blank and the others get a number from 1 to 20.
                doc.fields << docs::FieldValue{rs.lng(QStringLiteral("SPFldId")),
                                               valid == QLatin1String("1") ? QStringLiteral("GP/%1").arg(rng.bounded(100, 999))
                                               : valid == QLatin1String("0") ? QString()
                                                                             : QString::number(1 + rng.bounded(20))};
            }
            writer.write(doc);
            dc.result->postingLines += doc.lines.size();
        }
    }
    tr.commit();
}

// Must run after the definitions and the year's stock documents are written. Documents that
// already have a value are passed over, so a second run adds nothing.
void DemoNoteFieldValues(DemoContext& dc)
{
    if (dc.options.scale <= 0)
        return;
    // The bulk stock documents were made before the kinds had extra fields:
    // give every note of the year a value for each field that may not be left
    // blank, so that any demo note can be opened, edited and saved again.
    auto& y = dc.year;
    // The definitions are in the master database and the values go into the year's, so they are
    // collected first and then applied with one statement a field.
    QList<std::tuple<qint64, QString, int>> required;
    for (auto rs = dc.mst->query(QStringLiteral("select SPFldId, SpFldValid, SpFldDocId from SpFldMst where SpFldNewId = ? and "
                                                "SpFldDocType = '1' and SpFldValid in ('1', '3') order by SPFldId"),
                                 {dc.result->newId});
         rs.next();)
        required << std::tuple{rs.lng(QStringLiteral("SPFldId")), rs.str(QStringLiteral("SpFldValid")),
                               int(rs.lng(QStringLiteral("SpFldDocId")))};
    db::Transaction tr(y);
    for (const auto& [fldId, valid, docId] : required) {
        // Read again for every field, because the insert before it has used up keys. With 40 as
        // the largest and three documents to fill, the rows get 41 to 43 and the next field starts
        // from 43.
        qint64 base = 0;
        for (auto rs = y->query(QStringLiteral("select coalesce(max(SpFldDetId), 0) from SpFldDet")); rs.next();)
            base = rs.value(0).toLongLong();
        // The constant fits the field's type: a text for type 1, a number for type 3. The field id
        // is bound twice, once as the stored value and once for the check that skips documents
        // already filled.
        y->exec(QStringLiteral("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) "
                               "select ? + row_number() over (order by SP.SPId), SP.SPId, '1', ?, ? from SP "
                               "where SP.DocId = ? and not exists (select 1 from SpFldDet d where d.SPId = SP.SPId and "
                               "d.SpFldDocType = '1' and d.SPFldId = ?)"),
                {base, fldId, valid == QLatin1String("1") ? QStringLiteral("GP/100") : QStringLiteral("1"), docId, fldId});
    }
    tr.commit();
}

}  // namespace admin
