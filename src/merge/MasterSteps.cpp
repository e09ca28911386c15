/*
 * Copies master tables from another installation's company into the current one, adding rows that
 * are lacking rather than replacing those already there. RunMasterSteps walks the list from
 * MasterSteps, gives each step its own transaction, and turns the counts a step returns into log
 * lines and an Outcome. Most steps describe a table, its columns and its references to a RowCopier
 * through CopyTable; accounts, products and link definitions run their own loops because they
 * carry dependent rows or match differently. The list order matters: a step loads its RefMaps when
 * it starts, so the masters it refers to must come from earlier steps. ImpCostCentre stands
 * outside the list and is called on its own.
 */
#include "merge/MasterSteps.h"

#include <QSet>

namespace merge {

namespace {

// The column that ties a row to a company; ImpLinkDef shows the rule, where the current company's
// rows are those with NewId equal to run.newId. Tables whose TableDef names no such column are not
// separated by company. The last argument of RefMap::load follows the same split: it is true for
// the tables defined here with a NewId column and false for the others.
const QString kNewId = QStringLiteral("NewId");

// A step that copies one table by name with the given columns.
int CopyTable(Run& run, TableDef def, const std::function<QList<Column>(RowCopier&)>& columns)
{
    RowCopier c(run, std::move(def));
    c.setColumns(columns(c));
    return c.copyAll();
}

// Wraps a single count as the list a step must return. The text has to end in its own separator,
// since RunMasterSteps appends the bare number: "Units Merged : " with 12 is logged as "Units
// Merged : 12".
QList<LogLine> One(const QString& text, int n)
{
    return {LogLine{text, n}};
}

QList<LogLine> ImpCountry(Run& run)
{
    return One(QStringLiteral("Countries Merged : "),
               CopyTable(run, {QStringLiteral("CountryMst"), QStringLiteral("CountryId"), QStringLiteral("CountryName")},
                         [](RowCopier& c) {
                             return QList<Column>{c.code(QStringLiteral("CountryCode")), c.cut(QStringLiteral("CountryName"))};
                         }));
}

QList<LogLine> ImpState(Run& run)
{
    // The map turns a CountryId of the source into the id of the country with the same name here.
    // It is loaded before the copy starts, so ImpCountry must already have run for newly merged
    // countries to be in it.
    RefMap country;
    country.load(run, QStringLiteral("CountryMst"), QStringLiteral("CountryId"), QStringLiteral("CountryName"), false);
    return One(QStringLiteral("States Merged : "),
               CopyTable(run, {QStringLiteral("StateMst"), QStringLiteral("StateId"), QStringLiteral("StateName")},
                         [&](RowCopier& c) {
                             return QList<Column>{c.code(QStringLiteral("StateCode")), c.cut(QStringLiteral("StateName")),
                                                  c.ref(QStringLiteral("CountryId"), country)};
                         }));
}

// Same pattern as the states, one level down: the StateId is re-mapped by name, which relies on
// ImpState having finished first.
QList<LogLine> ImpCity(Run& run)
{
    RefMap state;
    state.load(run, QStringLiteral("StateMst"), QStringLiteral("StateId"), QStringLiteral("StateName"), false);
    return One(QStringLiteral("Cities Merged : "),
               CopyTable(run, {QStringLiteral("CityMst"), QStringLiteral("CityId"), QStringLiteral("CityName")},
                         [&](RowCopier& c) {
                             return QList<Column>{c.code(QStringLiteral("CityCode")), c.cut(QStringLiteral("CityName")),
                                                  c.ref(QStringLiteral("StateId"), state)};
                         }));
}

QList<LogLine> ImpActGrp(Run& run)
{
    // OldId is filled from run.oldId and not read from the source, so a copied group carries the
    // current installation's value. The accounts are given theirs in the same way.
    TableDef def{QStringLiteral("ActGrpMst"), QStringLiteral("ActGrpId"), QStringLiteral("ActGrpName"), kNewId, 31};
    return One(QStringLiteral("Account Groups Merged : "), CopyTable(run, def, [&](RowCopier& c) {
                   return QList<Column>{c.fixed(QStringLiteral("OldId"), run.oldId), c.cut(QStringLiteral("ActGrpName")),
                                        c.text(QStringLiteral("ActGrpType")), c.code(QStringLiteral("ActGrpCode"))};
               }));
}

// Copies accounts and, beside them, one detail row per account. Details are judged separately from
// the account: an account that already exists here but has no details still receives those of the
// source, while existing details are left untouched. The returned count covers added accounts
// alone, so such a detail row does not show in the log.
QList<LogLine> ImpActMst(Run& run)
{
    // The three place maps serve the detail rows, and the group map serves the account row itself.
    // All four masters belong to earlier steps.
    RefMap group, city, state, country;
    group.load(run, QStringLiteral("ActGrpMst"), QStringLiteral("ActGrpId"), QStringLiteral("ActGrpName"), true);
    city.load(run, QStringLiteral("CityMst"), QStringLiteral("CityId"), QStringLiteral("CityName"), false);
    state.load(run, QStringLiteral("StateMst"), QStringLiteral("StateId"), QStringLiteral("StateName"), false);
    country.load(run, QStringLiteral("CountryMst"), QStringLiteral("CountryId"), QStringLiteral("CountryName"), false);

    RowCopier acc(run, {QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), kNewId, 31});
    acc.setColumns({acc.fixed(QStringLiteral("OldId"), run.oldId), acc.cut(QStringLiteral("ActName")),
                    acc.text(QStringLiteral("ActType")), acc.ref(QStringLiteral("ActGrpId"), group),
                    acc.code(QStringLiteral("ActUsrCode1")), acc.text(QStringLiteral("ActUsrCode2")),
                    acc.text(QStringLiteral("Mstts"))});

    // Details: the source's rows and the accounts that have details now, each read once.
    static const QStringList detText = {
        QStringLiteral("MName"),   QStringLiteral("MSirName"), QStringLiteral("MAdd1"),   QStringLiteral("MAdd2"),
        QStringLiteral("MAdd3"),   QStringLiteral("MCity"),    QStringLiteral("MPin"),    QStringLiteral("MState"),
        QStringLiteral("MCountry"), QStringLiteral("MPhoneO"), QStringLiteral("MPhoneO1"), QStringLiteral("MPhoneO2"),
        QStringLiteral("MPhoneO3"), QStringLiteral("MPhoneO4"), QStringLiteral("MWLL"),   QStringLiteral("MFax"),
        QStringLiteral("MPhoneR"), QStringLiteral("MMobile"),  QStringLiteral("MEmail"),  QStringLiteral("MURL"),
        QStringLiteral("CSTNo"),   QStringLiteral("BSTNo"),    QStringLiteral("ExRegNo"), QStringLiteral("EccNo"),
        QStringLiteral("ExRng"),   QStringLiteral("ExCom"),    QStringLiteral("ExDiv")};
    // These four follow the texts in both the column list and the value list. They are kept apart
    // because they are not cut as text: three are re-mapped and MType is passed on as it is.
    const QStringList detIds = {QStringLiteral("MCityId"), QStringLiteral("MStateId"), QStringLiteral("MCountryId"),
                                QStringLiteral("MType")};
    // Indexed by the source's ActId. Where the source holds several detail rows for one account,
    // the first one read is kept and the later ones are ignored.
    QHash<qint64, SrcRow> srcDet;
    for (const SrcRow& r : ReadSource(run, QStringLiteral("ActDet"), detText + detIds, QStringLiteral("ActId")))
        if (!srcDet.contains(Long(r, QStringLiteral("ActId"))))
            srcDet.insert(Long(r, QStringLiteral("ActId")), r);
    // Holds current account ids, not source ids, and grows as details are added below. It must
    // therefore be tested with the key that findOrAdd returned.
    QSet<qint64> hasDet;
    for (db::Recordset rs = run.dst->query(QStringLiteral("select ActId from ActDet")); rs.next();)
        hasDet.insert(rs.lng(QStringLiteral("ActId")));
    // The order here fixes the order of the values in the loop: ActId, the 27 texts, then the four
    // of detIds, 32 in all. A column added to one side without the other would shift the values or
    // leave the counts unequal.
    QStringList detCols{QStringLiteral("ActId")};
    detCols << detText << detIds;
    db::InsertBatch details(run.dst, QStringLiteral("ActDet"), detCols);

    const QList<SrcRow> rows = ReadSource(run, QStringLiteral("ActMst"), acc.sourceColumns(),
                                          QStringLiteral("ActId"), kNewId);
    int count = 0, done = 0;
    for (const SrcRow& r : rows) {
        bool added = false;
        // Gives the account's key in the current company whether the row was just added or found
        // by name, so the details below can be attached in both cases.
        const qint64 key = acc.findOrAdd(r, &added);
        if (added)
            ++count;
        const auto det = srcDet.constFind(Long(r, QStringLiteral("ActId")));
        // The last test also covers two source accounts that resolve to the same account here. If
        // source accounts 5 and 9 both give key 40, the details of 5 are added, 40 enters hasDet,
        // and those of 9 are passed over.
        if (key > 0 && det != srcDet.constEnd() && !hasDet.contains(key)) {
            QVariantList v{key};
            // Each text is cut to the width its column has in this kind of database, so a longer
            // text from the source is shortened to fit the column.
            for (const QString& c : detText)
                v << Cut(Text(*det, c), ColumnWidth(run.kind, QStringLiteral("ActDet"), c));
            // The details' city, state and country are re-mapped by name like
            // every other reference.
            v << city.map(Long(*det, QStringLiteral("MCityId"))) << state.map(Long(*det, QStringLiteral("MStateId")))
              << country.map(Long(*det, QStringLiteral("MCountryId")));
            // Read straight from the row so that the stored type is kept, where Text or Long would
            // convert it. A row without the value gives an invalid QVariant, which is replaced by
            // a typed null so that the value list keeps its length.
            const QVariant mtype = det->value(QStringLiteral("mtype"));
            v << (mtype.isValid() ? mtype : QVariant::fromValue(nullptr));
            details.add(v);
            hasDet.insert(key);
        }
        if (run.progress)
            run.progress(++done, int(rows.size()));
    }
    // Added rows may still be waiting in the copier and in the batch. Both must be flushed before
    // the step returns, because RunMasterSteps commits right afterwards.
    acc.flush();
    details.flush();
    return One(QStringLiteral("Accounts Merged : "), count);
}

QList<LogLine> ImpTerm(Run& run)
{
    return One(QStringLiteral("Terms Merged : "),
               CopyTable(run, {QStringLiteral("TermMst"), QStringLiteral("TermId"), QStringLiteral("TermName")},
                         [](RowCopier& c) { return QList<Column>{c.cut(QStringLiteral("TermName"))}; }));
}

// Products refer to units by name, so this step has to stay ahead of ImpPrdMst in the list.
QList<LogLine> ImpUnit(Run& run)
{
    return One(QStringLiteral("Units Merged : "),
               CopyTable(run, {QStringLiteral("UnitMst"), QStringLiteral("UnitId"), QStringLiteral("UnitName")},
                         [](RowCopier& c) {
                             return QList<Column>{c.cut(QStringLiteral("UnitName")), c.cut(QStringLiteral("UnitSName"))};
                         }));
}

// Must precede the products as well: the extra-field values of a new product are re-mapped through
// the names copied here.
QList<LogLine> ImpPrdFld(Run& run)
{
    return One(QStringLiteral("Product Fields Merged : "),
               CopyTable(run, {QStringLiteral("PrdFld"), QStringLiteral("PrdFldId"), QStringLiteral("PrdFldName"), kNewId},
                         [](RowCopier& c) {
                             return QList<Column>{c.cut(QStringLiteral("PrdFldName")), c.text(QStringLiteral("PrdFldValId"))};
                         }));
}

// Source rows of a table by key, read once.
QHash<qint64, SrcRow> SourceByKey(Run& run, const QString& table, const QStringList& columns, const QString& key)
{
    QHash<qint64, SrcRow> out;
    for (const SrcRow& r : ReadSource(run, table, columns, key))
        out.insert(Long(r, key), r);
    return out;
}

// Source rows of a table grouped by one column (the product), read once.
QHash<qint64, QList<SrcRow>> SourceByParent(Run& run, const QString& table, const QStringList& columns,
                                             const QString& key, const QString& parent)
{
    QHash<qint64, QList<SrcRow>> out;
    for (const SrcRow& r : ReadSource(run, table, columns + QStringList{parent}, key))
        out[Long(r, parent)] << r;
    return out;
}

// A master that a new product brings along: added when the current company
// lacks a row of its name; a source key that names no source row gives 0.
struct LazyMaster {
    std::unique_ptr<RowCopier> copier;
    QHash<qint64, SrcRow> source;
    int added = 0;

    qint64 map(qint64 srcKey)
    {
        if (srcKey < 1)
            return 0;
        // The row is found by its source id, but the current company is searched by what the
        // copier matches on, the name. Source group 7 named "Pipes" thus yields the id of the
        // "Pipes" already here, say 31, and counts in added only when the row had to be created.
        const auto it = source.constFind(srcKey);
        if (it == source.constEnd())
            return 0;
        bool isNew = false;
        const qint64 k = copier->findOrAdd(*it, &isNew);
        if (isNew)
            ++added;
        return k;
    }
};

// Copies products together with the masters and dependent rows they need, in one pass. Adding a
// product evaluates its columns, which pull in its group (and through that the main group) and its
// five parts; onAdded then copies its suppliers, rates and field values under the new key. A
// product whose name is already here gets none of these dependent rows, so its present rates and
// suppliers are not mixed with the source's.
QList<LogLine> ImpPrdMst(Run& run)
{
    // The column lambdas below hold references to these objects, so they must live as long as the
    // copiers that use them. That is why all of them are locals of this one function.
    LazyMaster mainGroup, group, parts[5];
    mainGroup.copier = std::make_unique<RowCopier>(
        run, TableDef{QStringLiteral("PrdGrpMn"), QStringLiteral("PrdGrpMnId"), QStringLiteral("PrdGrpMnName"), kNewId});
    mainGroup.copier->setColumns({mainGroup.copier->cut(QStringLiteral("PrdGrpMnName")),
                                  mainGroup.copier->code(QStringLiteral("PrdGrpMnCode")),
                                  mainGroup.copier->fixed(QStringLiteral("PrdGrpMnRmk"), QString())});
    mainGroup.source = SourceByKey(run, QStringLiteral("PrdGrpMn"),
                                   {QStringLiteral("PrdGrpMnName"), QStringLiteral("PrdGrpMnCode")}, QStringLiteral("PrdGrpMnId"));

    group.copier = std::make_unique<RowCopier>(
        run, TableDef{QStringLiteral("PrdGrpMst"), QStringLiteral("PrdGrpId"), QStringLiteral("PrdGrpName"), kNewId});
    // The main group is resolved while the row of a sub group is being built, so it is looked up
    // for the sub groups that products bring along and not for the whole source table. The last
    // member of a Column names the source columns its lambda reads; leaving PrdGrpMnId out there
    // would leave the lambda without its value.
    group.copier->setColumns({group.copier->cut(QStringLiteral("PrdGrpName")),
                              Column{QStringLiteral("PrdGrpMnId"),
                                     [&](const SrcRow& r) {
                                         const qint64 k = mainGroup.map(Long(r, QStringLiteral("PrdGrpMnId")));
                                         if (run.subProgress)
                                             run.subProgress(1, 10);
                                         return QVariant(k);
                                     },
                                     {QStringLiteral("PrdGrpMnId")}},
                              group.copier->code(QStringLiteral("PrdGrpCode")), group.copier->cut(QStringLiteral("PrdGrpRmk"))});
    group.source = SourceByKey(run, QStringLiteral("PrdGrpMst"),
                               {QStringLiteral("PrdGrpName"), QStringLiteral("PrdGrpMnId"), QStringLiteral("PrdGrpCode"),
                                QStringLiteral("PrdGrpRmk")},
                               QStringLiteral("PrdGrpId"));

    // The five part tables have the same shape and differ by a digit: n = 3 gives PrdMst3 with
    // PrdId3 and PrdName3, held in parts[2].
    for (int n = 1; n <= 5; ++n) {
        const QString table = QStringLiteral("PrdMst%1").arg(n), key = QStringLiteral("PrdId%1").arg(n),
                      name = QStringLiteral("PrdName%1").arg(n);
        LazyMaster& p = parts[n - 1];
        p.copier = std::make_unique<RowCopier>(run, TableDef{table, key, name, kNewId});
        p.copier->setColumns({p.copier->cut(name)});
        p.source = SourceByKey(run, table, {name}, key);
    }

    // Unlike the groups and parts, these masters are not brought along by a product. They are
    // mapped from what the earlier unit, account and product field steps have left.
    RefMap unit, account, field;
    unit.load(run, QStringLiteral("UnitMst"), QStringLiteral("UnitId"), QStringLiteral("UnitName"), false);
    account.load(run, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), true);
    field.load(run, QStringLiteral("PrdFld"), QStringLiteral("PrdFldId"), QStringLiteral("PrdFldName"), true);

    // What hangs from a product: suppliers, dated rates, extra-field values.
    qint64 newPrd = 0;
    // Shared by the three dependent copiers. It ignores the source row and gives whatever newPrd
    // holds at that moment, so newPrd must be set before any of them adds a row; its list of
    // source columns is empty for the same reason.
    const Column prdCol{QStringLiteral("PrdId"), [&](const SrcRow&) { return QVariant(newPrd); }, {}};
    // The definition names no column to match on, and neither do those of the rates and field
    // values. Repeats are avoided by calling these copiers for newly added products alone.
    RowCopier supplier(run, {QStringLiteral("PrdSource"), QStringLiteral("PrdSourceId")});
    supplier.setColumns({supplier.value(QStringLiteral("PrdSourceDt")), prdCol,
                         supplier.ref(QStringLiteral("ActId"), account), supplier.cut(QStringLiteral("SupplCode"))});
    RowCopier rate(run, {QStringLiteral("PrtyWRate"), QStringLiteral("PrtyWRateId"), QString(), kNewId});
    rate.setColumns({prdCol, rate.text(QStringLiteral("RateType")), rate.value(QStringLiteral("RateDate")),
                     rate.ref(QStringLiteral("ActId"), account), rate.value(QStringLiteral("PurRate")),
                     rate.value(QStringLiteral("SalRate"))});
    RowCopier fieldValue(run, {QStringLiteral("PrdDetFld"), QStringLiteral("PrdDetFldId")});
    fieldValue.setColumns({prdCol, fieldValue.ref(QStringLiteral("PrdFldId"), field), fieldValue.cut(QStringLiteral("PrdFldVal"))});
    // The three tables are read once and grouped by the source's PrdId, so onAdded finds a
    // product's rows without going back to the source.
    const auto srcSuppliers = SourceByParent(run, QStringLiteral("PrdSource"),
                                             {QStringLiteral("PrdSourceDt"), QStringLiteral("ActId"), QStringLiteral("SupplCode")},
                                             QStringLiteral("PrdSourceId"), QStringLiteral("PrdId"));
    const auto srcRates = SourceByParent(run, QStringLiteral("PrtyWRate"),
                                         {QStringLiteral("RateType"), QStringLiteral("RateDate"), QStringLiteral("ActId"),
                                          QStringLiteral("PurRate"), QStringLiteral("SalRate")},
                                         QStringLiteral("PrtyWRateId"), QStringLiteral("PrdId"));
    const auto srcFields = SourceByParent(run, QStringLiteral("PrdDetFld"), {QStringLiteral("PrdFldId"), QStringLiteral("PrdFldVal")},
                                          QStringLiteral("PrdDetFldId"), QStringLiteral("PrdId"));

    RowCopier prd(run, {QStringLiteral("PrdMst"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), kNewId});
    // The order of this list also sets the order of the small progress steps, as the group column
    // reports before the part columns. Moving a column with a lambda would make the indicator jump
    // backwards.
    QList<Column> cols{prd.cut(QStringLiteral("PrdName")),
                       prd.cut(QStringLiteral("PrdSpec")),
                       prd.code(QStringLiteral("PrdCode")),
                       prd.value(QStringLiteral("Prdtype")),
                       prd.ref(QStringLiteral("PrdUnit1Id"), unit, 1),
                       Column{QStringLiteral("PrdGrpId"),
                              [&](const SrcRow& r) {
                                  // The ten steps for one product run: 0 before the group, 1 when
                                  // a main group is looked up, 2 after the group, 3 to 7 for the
                                  // parts, 8, 9 and 10 after suppliers, rates and field values.
                                  if (run.subProgress)
                                      run.subProgress(0, 10);
                                  const qint64 k = group.map(Long(r, QStringLiteral("PrdGrpId")));
                                  if (run.subProgress)
                                      run.subProgress(2, 10);
                                  return QVariant(k);
                              },
                              {QStringLiteral("PrdGrpId")}},
                       prd.value(QStringLiteral("PrdMinLevel")),
                       prd.value(QStringLiteral("PrdMaxLevel")),
                       prd.value(QStringLiteral("PrdReord")),
                       prd.cut(QStringLiteral("PrdTerifCls")),
                       prd.cut(QStringLiteral("PrdIdMark")),
                       prd.cut(QStringLiteral("PrdChaptHead")),
                       prd.text(QStringLiteral("PrdNoCtrl")),
                       prd.cut(QStringLiteral("PrdExt1")),
                       prd.cut(QStringLiteral("PrdExt2"))};
    for (int n = 1; n <= 5; ++n) {
        const QString c = QStringLiteral("PrdId%1").arg(n);
        // n and c are captured by value because they end with each turn of the loop while the
        // lambda is called much later; parts and run outlive it and are taken by reference. Part 1
        // reports step 3 and part 5 reports step 7.
        cols << Column{c,
                       [&, n, c](const SrcRow& r) {
                           const qint64 k = parts[n - 1].map(Long(r, c));
                           if (run.subProgress)
                               run.subProgress(n + 2, 10);
                           return QVariant(k);
                       },
                       {c}};
    }
    prd.setColumns(cols);
    prd.onAdded = [&](const SrcRow& r, qint64 key) {
        // Has to come first: the supplier, rate and field value rows take their PrdId from this
        // variable. Set later, they would hang from the product added before, or from 0 for the
        // first one.
        newPrd = key;
        // The dependent rows are grouped by the source's id, so they are looked up with that and
        // not with the new key.
        const qint64 src = Long(r, QStringLiteral("PrdId"));
        for (const SrcRow& s : srcSuppliers.value(src))
            supplier.findOrAdd(s);
        if (run.subProgress)
            run.subProgress(8, 10);
        for (const SrcRow& s : srcRates.value(src))
            rate.findOrAdd(s);
        if (run.subProgress)
            run.subProgress(9, 10);
        for (const SrcRow& s : srcFields.value(src))
            fieldValue.findOrAdd(s);
        if (run.subProgress)
            run.subProgress(10, 10);
    };

    const QList<SrcRow> rows = ReadSource(run, QStringLiteral("PrdMst"), prd.sourceColumns(), QStringLiteral("PrdId"), kNewId);
    int count = 0, done = 0;
    for (const SrcRow& r : rows) {
        bool added = false;
        // The returned key is not needed here, since onAdded has already passed it to the
        // dependent rows.
        prd.findOrAdd(r, &added);
        if (added)
            ++count;
        if (run.subProgress)
            run.subProgress(-1, 10);   // hidden after each source product
        if (run.progress)
            run.progress(++done, int(rows.size()));
    }
    // Rows are written table by table; nothing refers to a row not yet written
    // inside the database, so the order of the flushes does not matter.
    for (RowCopier* c : {mainGroup.copier.get(), group.copier.get(), &prd, &supplier, &rate, &fieldValue})
        c->flush();
    for (auto& p : parts)
        p.copier->flush();

    // The products' own line must stay last: RunMasterSteps takes the count of the last line for
    // its summary of the step.
    QList<LogLine> out{{QStringLiteral("Product Main Groups Merged : "), mainGroup.added},
                       {QStringLiteral("Product Sub Groups Merged : "), group.added}};
    for (int n = 1; n <= 5; ++n)
        out << LogLine{QStringLiteral("Product Part%1 Merged : ").arg(n), parts[n - 1].added};
    out << LogLine{QStringLiteral("Products Merged : "), count};
    return out;
}

// City, state and country are re-mapped by name, so the three place steps come first. Stores,
// godowns and cost centres refer to locations in turn and therefore have to follow this step.
QList<LogLine> ImpLocation(Run& run)
{
    RefMap city, state, country;
    city.load(run, QStringLiteral("CityMst"), QStringLiteral("CityId"), QStringLiteral("CityName"), false);
    state.load(run, QStringLiteral("StateMst"), QStringLiteral("StateId"), QStringLiteral("StateName"), false);
    country.load(run, QStringLiteral("CountryMst"), QStringLiteral("CountryId"), QStringLiteral("CountryName"), false);
    return One(QStringLiteral("Locations Merged : "),
               CopyTable(run, {QStringLiteral("LocMst"), QStringLiteral("LocId"), QStringLiteral("LocName"), kNewId},
                         [&](RowCopier& c) {
                             QList<Column> cols{c.code(QStringLiteral("LocCode"))};
                             for (const char* t : {"LocName", "LocAdd1", "LocAdd2", "LocAdd3", "LocPin", "LocPhone1",
                                                   "LocPhone2", "LocFax", "LocEmail", "LocHead1", "LocHead2"})
                                 cols << c.cut(QLatin1String(t));
                             cols << c.ref(QStringLiteral("LocCityId"), city) << c.ref(QStringLiteral("LocStateId"), state)
                                  << c.ref(QStringLiteral("LocCountryId"), country)
                                  << c.fixed(QStringLiteral("LocRmk"), QString());
                             return cols;
                         }));
}

// Stores and godowns: a code, a name, a remark and the location.
QList<LogLine> ImpPlace(Run& run, const QString& table, const QString& prefix, const QString& logText)
{
    RefMap loc;
    loc.load(run, QStringLiteral("LocMst"), QStringLiteral("LocId"), QStringLiteral("LocName"), true);
    return One(logText, CopyTable(run, {table, prefix + QStringLiteral("Id"), prefix + QStringLiteral("Name"), kNewId},
                                  [&](RowCopier& c) {
                                      return QList<Column>{c.code(prefix + QStringLiteral("Code")),
                                                           c.cut(prefix + QStringLiteral("Name")),
                                                           c.cut(prefix + QStringLiteral("Rmk")),
                                                           c.ref(QStringLiteral("LocId"), loc)};
                                  }));
}

// A list of names alone.
QList<LogLine> ImpList(Run& run, const QString& table, const QString& key, const QString& name, const QString& logText)
{
    return One(logText, CopyTable(run, {table, key, name}, [&](RowCopier& c) { return QList<Column>{c.cut(name)}; }));
}

// This table has its own name for the company column, SpFldNewId, so kNewId cannot be used.
// SpFldDocId is copied as a plain value and not re-mapped.
QList<LogLine> ImpSpFld(Run& run)
{
    return One(QStringLiteral("Sp Fields Merged : "),
               CopyTable(run, {QStringLiteral("SpFldMst"), QStringLiteral("SPFldId"), QStringLiteral("SpFldName"),
                               QStringLiteral("SpFldNewId")},
                         [](RowCopier& c) {
                             return QList<Column>{c.text(QStringLiteral("SpFldDocType")), c.text(QStringLiteral("SpFldValid")),
                                                  c.value(QStringLiteral("SpFldDocId")), c.cut(QStringLiteral("SpFldName"))};
                         }));
}

// Link definitions match by the pair of kinds they join, not by a name.
QList<LogLine> ImpLinkDef(Run& run)
{
    // Direction counts: a link from kind 2 to kind 9 gives "2|T1|T2|9" and the reverse gives
    // "9|T2|T1|2", so the two are separate definitions. The types pass through NameKey on both
    // sides, so that source and current rows are compared in the same form.
    auto pairKey = [](qint64 d1, const QString& t1, const QString& t2, qint64 d2) {
        return QStringLiteral("%1|%2|%3|%4").arg(d1).arg(NameKey(t1), NameKey(t2)).arg(d2);
    };
    QSet<QString> have;
    for (db::Recordset rs = run.dst->query(
             QStringLiteral("select DocId1, DocType1, DocType2, DocId2 from AgQDef where NewId = ?"), {run.newId});
         rs.next();)
        have.insert(pairKey(rs.lng(QStringLiteral("DocId1")), rs.str(QStringLiteral("DocType1")),
                            rs.str(QStringLiteral("DocType2")), rs.lng(QStringLiteral("DocId2"))));
    // No name column is given, so the copier has nothing to match on and the test against have
    // decides alone. A source definition whose pair exists here under another LinkName is
    // therefore not copied.
    RowCopier c(run, {QStringLiteral("AgQDef"), QStringLiteral("AgQDefId"), QString(), kNewId});
    c.setColumns({c.cut(QStringLiteral("LinkName")), c.cut(QStringLiteral("DocType1")), c.value(QStringLiteral("DocId1")),
                  c.cut(QStringLiteral("DocType2")), c.value(QStringLiteral("DocId2")), c.cut(QStringLiteral("LinkBase")),
                  c.cut(QStringLiteral("BaseEdit")), c.cut(QStringLiteral("NextValid"))});
    const QList<SrcRow> rows = ReadSource(run, QStringLiteral("AgQDef"), c.sourceColumns(), QStringLiteral("AgQDefId"), kNewId);
    int count = 0, done = 0;
    for (const SrcRow& r : rows) {
        const QString k = pairKey(Long(r, QStringLiteral("DocId1")), Text(r, QStringLiteral("DocType1")),
                                  Text(r, QStringLiteral("DocType2")), Long(r, QStringLiteral("DocId2")));
        if (!have.contains(k)) {
            c.findOrAdd(r);
            // Recorded at once, so that a second source definition for the same pair is not added
            // either; the first one read stands.
            have.insert(k);
            ++count;
        }
        if (run.progress)
            run.progress(++done, int(rows.size()));
    }
    c.flush();
    return One(QStringLiteral("Links Merged : "), count);
}

}  // namespace

// Takes the user id that each copied row is stamped with, which is why it does not fit the steps'
// signature of a Run alone. Since it is not in the list, RunMasterSteps gives it no transaction or
// error handling; its caller has to provide both. The locations must be merged before it is
// called.
QList<LogLine> ImpCostCentre(Run& run, qint64 userId)
{
    RefMap loc;
    loc.load(run, QStringLiteral("LocMst"), QStringLiteral("LocId"), QStringLiteral("LocName"), true);
    return One(QStringLiteral("Cost Entry Merged : "),
               CopyTable(run, {QStringLiteral("CostMst"), QStringLiteral("CostId"), QStringLiteral("CostName"), kNewId},
                         [&](RowCopier& c) {
                             return QList<Column>{c.code(QStringLiteral("CostCode")), c.cut(QStringLiteral("CostName")),
                                                  c.cut(QStringLiteral("CostRmk")), c.ref(QStringLiteral("LocId"), loc),
                                                  c.fixed(QStringLiteral("CostExt"), QString()),
                                                  c.fixed(QStringLiteral("UserId"), userId)};
                         }));
}

// The order is a dependency order: countries, states, cities; account groups and places before
// accounts; units, accounts and product fields before products; locations before stores and
// godowns. A new step belongs after every master it maps. Each entry also names the tables it
// reads, including those used just for look-ups, because MasterTables builds its list from them.
const QList<MasterStep>& MasterSteps()
{
    // Declared ahead of steps because the initialiser below uses it, for accounts and for
    // locations. Both lists are built on the first call, and the returned reference stays valid
    // for later ones.
    static const QStringList places = {QStringLiteral("CityMst"), QStringLiteral("StateMst"), QStringLiteral("CountryMst")};
    static const QList<MasterStep> steps = {
        {QStringLiteral("ImpCountry"), QStringLiteral("Countries"), QString(), ImpCountry, {QStringLiteral("CountryMst")}},
        {QStringLiteral("ImpState"), QStringLiteral("States"), QString(), ImpState, {QStringLiteral("StateMst"), QStringLiteral("CountryMst")}},
        {QStringLiteral("ImpCity"), QStringLiteral("Cities"), QString(), ImpCity, {QStringLiteral("CityMst"), QStringLiteral("StateMst")}},
        {QStringLiteral("ImpActGrp"), QStringLiteral("Account Groups"), QStringLiteral("Account Group Master"), ImpActGrp, {QStringLiteral("ActGrpMst")}},
        {QStringLiteral("ImpActMst"), QStringLiteral("Accounts"), QStringLiteral("Account Master"), ImpActMst,
         QStringList{QStringLiteral("ActMst"), QStringLiteral("ActDet"), QStringLiteral("ActGrpMst")} + places},
        {QStringLiteral("ImpTerm"), QStringLiteral("Terms"), QStringLiteral("Term Master"), ImpTerm, {QStringLiteral("TermMst")}},
        {QStringLiteral("ImpUnit"), QStringLiteral("Units"), QStringLiteral("Unit Master"), ImpUnit, {QStringLiteral("UnitMst")}},
        {QStringLiteral("ImpPrdFld"), QStringLiteral("Product Fields"), QStringLiteral("Product Field Master"), ImpPrdFld, {QStringLiteral("PrdFld")}},
        {QStringLiteral("ImpPrdMst"), QStringLiteral("Products"), QString(), ImpPrdMst,
         {QStringLiteral("PrdMst"), QStringLiteral("PrdGrpMn"), QStringLiteral("PrdGrpMst"), QStringLiteral("PrdMst1"),
          QStringLiteral("PrdMst2"), QStringLiteral("PrdMst3"), QStringLiteral("PrdMst4"), QStringLiteral("PrdMst5"),
          QStringLiteral("UnitMst"), QStringLiteral("ActMst"), QStringLiteral("PrdFld"), QStringLiteral("PrdSource"),
          QStringLiteral("PrtyWRate"), QStringLiteral("PrdDetFld")}},
        {QStringLiteral("ImpLocation"), QStringLiteral("Locations"), QStringLiteral("Location Master"), ImpLocation, QStringList{QStringLiteral("LocMst")} + places},
        {QStringLiteral("ImpStore"), QStringLiteral("Stores"), QString(),
         [](Run& r) { return ImpPlace(r, QStringLiteral("StoreMst"), QStringLiteral("Store"), QStringLiteral("Stores Merged : ")); },
         {QStringLiteral("StoreMst"), QStringLiteral("LocMst")}},
        {QStringLiteral("ImpGodown"), QStringLiteral("Godowns"), QStringLiteral("Godown Master"),
         [](Run& r) { return ImpPlace(r, QStringLiteral("GdnMst"), QStringLiteral("Gdn"), QStringLiteral("Godowns Merged : ")); },
         {QStringLiteral("GdnMst"), QStringLiteral("LocMst")}},
        {QStringLiteral("ImpCngeeCat"), QStringLiteral("Consignee Categories"), QString(),
         [](Run& r) {
             return ImpList(r, QStringLiteral("CngeeCat"), QStringLiteral("CatId"), QStringLiteral("Category"),
                            QStringLiteral("Consignor Catgories Merged : "));
         },
         {QStringLiteral("CngeeCat")}},
        {QStringLiteral("ImpNatRmv"), QStringLiteral("Natures of Removal"), QString(),
         [](Run& r) {
             return ImpList(r, QStringLiteral("NatRmvMst"), QStringLiteral("NatRmvId"), QStringLiteral("NatOfRmv"),
                            QStringLiteral("No. of Nature of Removal Merged : "));
         },
         {QStringLiteral("NatRmvMst")}},
        {QStringLiteral("ImpPack"), QStringLiteral("Packing Methods"), QString(),
         [](Run& r) {
             return ImpList(r, QStringLiteral("PackMst"), QStringLiteral("TypeId"), QStringLiteral("PackType"),
                            QStringLiteral("Packing Methods Merged : "));
         },
         {QStringLiteral("PackMst")}},
        {QStringLiteral("ImpSpFld"), QStringLiteral("Extra Fields"), QString(), ImpSpFld, {QStringLiteral("SpFldMst")}},
        {QStringLiteral("ImpLinkDef"), QStringLiteral("Link Definitions"), QStringLiteral("Link Definition"), ImpLinkDef, {QStringLiteral("AgQDef")}},
    };
    return steps;
}

// Several steps read the same table (LocMst is named by locations, stores and godowns), so each
// name is taken once, at its first place in step order.
QStringList MasterTables()
{
    QStringList out;
    for (const MasterStep& s : MasterSteps())
        for (const QString& t : s.reads)
            if (!out.contains(t))
                out << t;
    return out;
}

// A step that lacks something in the source is skipped and the run goes on; a database error ends
// the run. Steps committed before the failure stay merged and are listed in out.merged, so a
// failed outcome can still have changed the current company.
Outcome RunMasterSteps(Run& run, const Report& report)
{
    Outcome out;
    for (const MasterStep& step : MasterSteps()) {
        // Steps with an empty caption announce nothing, so the caption of an earlier step stays in
        // place while they run. The callbacks are optional and are tested before each call.
        if (!step.caption.isEmpty() && report.caption)
            report.caption(step.caption);
        // Sent before the step has read anything, when the number of rows is not yet known; it
        // clears what the previous step reported.
        if (run.progress)
            run.progress(0, 0);
        QList<LogLine> lines;
        try {
            // Lives inside the try block, so leaving it by an exception destroys the transaction
            // before a handler runs. The commit is inside as well, which means that a failing
            // commit is handled like any other database error of the step.
            db::Transaction tr(run.dst);
            lines = step.run(run);
            tr.commit();
        } catch (const SourceLacks& lack) {
            // Nothing of the step remains at this point, and no count is logged for it. The reason
            // is kept in out.skipped, so the caller can tell a skipped step from one that found
            // nothing to add.
            if (report.line)
                report.line(QStringLiteral("%1 skipped: the source lacks %2").arg(step.name, lack.what));
            out.skipped.append({step.name, lack});
            continue;
        } catch (const SourceFailed& e) {
            // The step's transaction is rolled back by now.
            out.ok = false;
            out.failedStep = step.name;
            out.error = e.error.description();
            // A failure while reading names the source's file, whereas the handler below names the
            // current database, so the outcome tells which of the two went wrong.
            out.file = e.file;
        } catch (const db::DbError& e) {
            out.ok = false;
            out.failedStep = step.name;
            out.error = e.description();
            out.file = run.dst->path();
        }
        if (!out.ok) {
            if (report.line)
                report.line(QStringLiteral("%1 failed and was undone: %2").arg(step.name, out.error));
            return out;
        }
        // The counts are logged after the commit, so the log does not report rows that were
        // undone.
        for (const LogLine& l : lines)
            if (report.line)
                report.line(l.text + QString::number(l.count));
        // What the step merged (its last log line counts the products).
        out.merged << QStringLiteral("%1 (%2)").arg(step.title).arg(lines.isEmpty() ? 0 : lines.last().count);
    }
    return out;
}

}  // namespace merge
