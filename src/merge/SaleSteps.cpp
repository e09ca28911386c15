#include "merge/SaleSteps.h"

#include "merge/DocCopy.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"

namespace merge {

namespace {

using namespace detail;

// The register's engine file, as every save writes it.
const QString kEngineFile = QStringLiteral("FY042003.MDB");
constexpr int kEngineAccounts = 1;

// One side of a voucher: the party (of the copied header) or a fixed account.
struct Side {
    bool party;
    qint64 grpId, actId;   // the fixed account and its group
    const char* effect;    // "1" debit, "2" credit
};
struct Sides {
    Side head, line;
};

// Who is debited and who credited, by the kind's type code.
bool SidesOf(const QString& typeCode, Sides* out)
{
    static const QHash<QString, Sides> sides = {
        {QStringLiteral("SALE"), {{true, 0, 0, "1"}, {false, 6, 2, "2"}}},
        {QStringLiteral("PURC"), {{true, 0, 0, "2"}, {false, 7, 3, "1"}}},
        {QStringLiteral("SLRT"), {{false, 6, 2, "1"}, {true, 0, 0, "2"}}},
        {QStringLiteral("PRRT"), {{true, 0, 0, "1"}, {false, 7, 3, "2"}}},
    };
    auto it = sides.constFind(typeCode.trimmed().toUpper());
    if (it == sides.constEnd())
        return false;
    *out = *it;
    return true;
}

void PutSide(Row& row, const Side& side, qint64 party, qint64 partyGrp)
{
    row.insert(QStringLiteral("GrpId"), side.party ? partyGrp : side.grpId);
    row.insert(QStringLiteral("ActId"), side.party ? party : side.actId);
    row.insert(QStringLiteral("ActEffect"), QLatin1String(side.effect));
}

// A reference whose source id 0 stays 0 without a look-up.
qint64 MapSet(const RefMap& map, qint64 srcId) { return srcId == 0 ? 0 : map.map(srcId); }

}  // namespace

int ImpSalePur(DocRun& run, const QList<int>& kinds, const QString& typeCode)
{
    Sides sides;
    if (!SidesOf(typeCode, &sides))
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("'%1' is not a sales or purchase type").arg(typeCode));
    if (kinds.isEmpty())
        return 0;
    const Run y = YearOf(run);
    const Run m = MastersOf(run);
    const QStringList spCols = Columns(y, QStringLiteral("SP"),
                                       QStringList{"SPId", "NewId", "OldId"} + kSpStored + kSpText + kSpMapped);
    const QStringList detCols = Columns(y, QStringLiteral("SPDet"),
                                        QStringList{"SPDetId", "SPId", "PrdId", "UnitId", "PackId"} + kDetStored + kDetText);
    Columns(y, QStringLiteral("SpFldDet"), {"SpFldDetId", "SPId", "SpFldDocType", "SPFldId", "SpFldVal"});
    auto only = [](const QStringList& list, const QStringList& have) {
        QStringList out;
        for (const QString& c : list)
            if (have.contains(c))
                out << c;
        return out;
    };
    const QStringList spStored = only(kSpStored, spCols), spText = only(kSpText, spCols);
    const QStringList detStored = only(kDetStored, detCols), detText = only(kDetText, detCols);
    const int rmkWidth1 = ColumnWidth(schema::DbKind::Year, QStringLiteral("File1"), QStringLiteral("DocRmk"));
    const int rmkWidth2 = ColumnWidth(schema::DbKind::Year, QStringLiteral("File2"), QStringLiteral("DocRmk"));

    NoteMaps maps(m);
    Groups groups(run.mst);

    QVariantList params;
    const QString where = YearFilter(run, kinds, params);
    const QList<SrcRow> docsIn = Rows(run.srcYear,
                                      QStringLiteral("select %1 from SP where %2 and coalesce(SttsId, '') <> '2' order by SPId")
                                          .arg(spCols.join(QStringLiteral(", ")), where),
                                      params);
    QSet<QString> held = HeldDocs(run, QStringLiteral("SP"), QStringLiteral("DocPref"), kinds);

    docs::DocWriter w(run.year);
    const QDate today = QDate::currentDate();
    const QString runDate = today.toString(Qt::ISODate);
    int count = 0, done = 0;
    for (const SrcRow& s : docsIn) {
        const qint64 docId = Long(s, QStringLiteral("DocId"));
        const QString pref = CutText(s, QStringLiteral("SP"), QStringLiteral("DocPref"));
        const double docNo = Num(s, QStringLiteral("DocNo"));
        const QString key = DocKey(docId, pref, docNo);
        if (!held.contains(key)) {
            held << key;
            const qint64 srcSpId = Long(s, QStringLiteral("SPId"));
            // Only a document that moves stock gets a store posting.
            const bool movesStock = Text(s, QStringLiteral("UpStk")) == QLatin1String("1");
            const QList<SrcRow> lines = Rows(run.srcYear,
                                             QStringLiteral("select %1 from SPDet where SPId = ? order by SrNo, SPDetId")
                                                 .arg(detCols.join(QStringLiteral(", "))),
                                             {srcSpId});

            docs::Document d;
            d.storePosting = movesStock;
            Row& sp = d.sp;
            CopyInto(sp, s, QStringLiteral("SP"), spStored, spText);
            sp.insert(QStringLiteral("NewId"), run.newId);
            sp.insert(QStringLiteral("OldId"), run.oldId);
            sp.insert(QStringLiteral("LocId"), run.locId);
            sp.insert(QStringLiteral("UserId"), run.userId);
            sp.insert(QStringLiteral("SpExt"), QString());
            const qint64 gdn = MapSet(maps.gdn, Long(s, QStringLiteral("GdnId")));
            const qint64 cost = MapSet(maps.cost, Long(s, QStringLiteral("CostId")));
            const qint64 sman = MapSet(maps.act, Long(s, QStringLiteral("SManId")));
            const qint64 act1 = maps.act.map(Long(s, QStringLiteral("Act1Id")));
            const qint64 act2 = maps.act.map(Long(s, QStringLiteral("Act2Id")));
            const qint64 grp1 = groups.of(act1);
            sp.insert(QStringLiteral("GdnId"), gdn);
            sp.insert(QStringLiteral("CostId"), cost);
            sp.insert(QStringLiteral("SManId"), sman);
            sp.insert(QStringLiteral("Act1Id"), act1);
            sp.insert(QStringLiteral("Grp1Id"), grp1);
            sp.insert(QStringLiteral("Act2Id"), act2);
            sp.insert(QStringLiteral("Grp2Id"), groups.of(act2));
            sp.insert(QStringLiteral("CNTId"), MapSet(maps.act, Long(s, QStringLiteral("CNTId"))));
            sp.insert(QStringLiteral("CustId"), MapSet(maps.act, Long(s, QStringLiteral("CustId"))));
            sp.insert(QStringLiteral("NatRmvId"), MapSet(maps.natRmv, Long(s, QStringLiteral("NatRmvId"))));
            sp.insert(QStringLiteral("CatId"), MapSet(maps.cat, Long(s, QStringLiteral("CatId"))));

            d.sf1 = {{QStringLiteral("SManId"), sman},
                     {QStringLiteral("LinkId"), Stored(s, QStringLiteral("LinkId"))},
                     {QStringLiteral("SttsId"), run.sttsId},
                     {QStringLiteral("GdnId"), gdn},
                     {QStringLiteral("CostId"), cost},
                     {QStringLiteral("SF1Ext"), QString()}};

            // The document amount: the lines' net values and the header's charges.
            double amount = 0;
            QList<Row> offerLines;
            for (int i = 0; i < lines.size(); ++i) {
                const SrcRow& l = lines.at(i);
                docs::DocLine line;
                CopyInto(line.det, l, QStringLiteral("SPDet"), detStored, detText);
                const qint64 prd = maps.prd.map(Long(l, QStringLiteral("PrdId")));
                line.det.insert(QStringLiteral("SrNo"), i + 1);
                line.det.insert(QStringLiteral("PrdId"), prd);
                line.det.insert(QStringLiteral("UnitId"), maps.unit.map(Long(l, QStringLiteral("UnitId"))));
                line.det.insert(QStringLiteral("PackId"), maps.pack.map(Long(l, QStringLiteral("PackId"))));
                line.det.insert(QStringLiteral("SPDetExt"), QString());
                line.post = {{QStringLiteral("SF2Ext"), QString()}};
                d.lines << line;
                const double qty = Num(l, QStringLiteral("Qty")), rate = Num(l, QStringLiteral("Rate"));
                amount += qty * rate - Num(l, QStringLiteral("Disc1Val")) - Num(l, QStringLiteral("Disc2Val")) +
                          Num(l, QStringLiteral("STax1Val"));
                docs::links::LinkLine o;
                o.prdId = prd;
                o.qty = qty;
                o.rate = rate;
                o.ext = CutText(l, QStringLiteral("SPDet"), QStringLiteral("DRemark"));
                o.srNo = i + 1;
                offerLines << docs::links::LineRow(o, QStringLiteral("LnkNew2Ext"));
            }
            for (const char* c : {"PackChrgVal", "ExcVal", "ETVal", "STaxVal", "SurVal", "TOTVal", "AddOthVal", "TransIns",
                                  "AOVal2"})
                amount += Num(s, QLatin1String(c));
            for (const char* c : {"DiscVal", "LessOthVal", "LOVal2"})
                amount -= Num(s, QLatin1String(c));

            for (const SrcRow& f : Rows(run.srcYear,
                                        QStringLiteral("select SPFldId, SpFldVal from SpFldDet where SpFldDocType = '1' "
                                                       "and SPId = ? order by SpFldDetId"),
                                        {srcSpId}))
                d.fields << docs::FieldValue{maps.field.map(Long(f, QStringLiteral("SPFldId"))),
                                             CutText(f, QStringLiteral("SpFldDet"), QStringLiteral("SpFldVal"))};

            w.write(d);

            // Offers under the current company's own link definitions; a
            // document without a store posting offers with SF1Id 0.
            docs::links::LinkHead h;
            h.newId = int(run.newId);
            h.oldId = int(run.oldId);
            h.trnId = d.spId;
            h.docId = int(docId);
            h.docPref = pref;
            h.docNo = docNo;
            h.docDate = db::fromIsoDate(Stored(s, QStringLiteral("DocDate")));
            h.grpId = grp1;
            h.actId = act1;
            h.docAmt = amount;
            h.userId = int(run.userId);
            for (qint64 def : docs::links::OfferDefinitions(run.mst, int(run.newId), int(docId))) {
                h.agQDefId = def;
                w.writeOffer(docs::links::OfferRow(h, d.sf1Id, today, today), offerLines);
            }

            // The voucher that books the amount between the party and the
            // sales or purchase account.
            const QString rmk = Text(s, QStringLiteral("DocRmk"));
            Row v{{QStringLiteral("NewId"), run.newId},
                  {QStringLiteral("OldId"), run.oldId},
                  {QStringLiteral("SttsId"), run.sttsId},
                  {QStringLiteral("SManId"), 0},
                  {QStringLiteral("DocPref"), pref},
                  {QStringLiteral("DocNo"), Stored(s, QStringLiteral("DocNo"))},
                  {QStringLiteral("DocDate"), Stored(s, QStringLiteral("DocDate"))},
                  {QStringLiteral("DocId"), QString::number(docId)},
                  {QStringLiteral("DocTime"), QStringLiteral("00:00")},
                  {QStringLiteral("LocId"), run.locId},
                  {QStringLiteral("DocAmt"), amount},
                  {QStringLiteral("DocRmk"), Cut(rmk, rmkWidth1)},
                  {QStringLiteral("ChqNo"), QString()},
                  {QStringLiteral("ChqDate"), runDate},
                  {QStringLiteral("DrawnBank"), 0},
                  {QStringLiteral("LnId"), 0},
                  {QStringLiteral("LinkId"), 0},
                  {QStringLiteral("UserId"), run.userId},
                  {QStringLiteral("CostId"), cost}};
            PutSide(v, sides.head, act1, grp1);
            const qint64 file1Id = w.addRow(QStringLiteral("File1"), QStringLiteral("File1Id"), v);
            Row vl{{QStringLiteral("File1Id"), file1Id},
                   {QStringLiteral("Amt"), amount},
                   {QStringLiteral("DocRmk"), Cut(rmk, rmkWidth2)},
                   {QStringLiteral("ChqNo"), QString()},
                   {QStringLiteral("ChqDate"), runDate},
                   {QStringLiteral("DrawnBank"), 0}};
            PutSide(vl, sides.line, act1, grp1);
            w.addRow(QStringLiteral("File2"), QStringLiteral("File2Id"), vl);

            // The voucher's register row, beside the store posting's.
            const QVariant date = Stored(s, QStringLiteral("DocDate"));
            w.addRow(QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId"),
                     {{QStringLiteral("MdlId"), docs::DocWriter::kModuleId},
                      {QStringLiteral("MdlEntType"), QStringLiteral("1")},
                      {QStringLiteral("MdlFrDate"), date},
                      {QStringLiteral("MdlToDate"), date},
                      {QStringLiteral("MdlFrTrnId"), d.spId},
                      {QStringLiteral("MdlToTrnId"), d.spId},
                      {QStringLiteral("EngnId"), kEngineAccounts},
                      {QStringLiteral("EngnDat"), kEngineFile},
                      {QStringLiteral("EngnEntType"), QStringLiteral("1")},
                      {QStringLiteral("EngnFrTrnId"), file1Id},
                      {QStringLiteral("EngnToTrnId"), file1Id}});
            ++count;
        }
        if (run.progress)
            run.progress(++done, int(docsIn.size()));
    }
    return count;
}

}  // namespace merge
