#include "reports/StkLdgRun.h"

#include "core/LibFun01.h"
#include "engine/DocHelpers.h"
#include "engine/Stock.h"
#include "platform/db/FastRows.h"
#include "platform/db/FigureSum.h"
#include "platform/db/Server.h"
#include "reports/LinkRptRun.h"
#include "reports/WorkRuns.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

// A product list at most this long is read through the product index; a
// longer one by one pass over the period's postings.
constexpr int kFewProducts = 64;

const db::RunTable kLedgerRun{QStringLiteral("StkLdgr"), QStringLiteral("SLId")};

const QStringList& ledgerColumns()
{
    static const QStringList c = {
        QStringLiteral("SLId"),    QStringLiteral("TempId"),    QStringLiteral("PrdId"),    QStringLiteral("PrdName"),
        QStringLiteral("PrdSubGrp"), QStringLiteral("PrdMnGrp"), QStringLiteral("DocDate"), QStringLiteral("DocNo"),
        QStringLiteral("DocType"), QStringLiteral("PartyName"), QStringLiteral("OpQty"),    QStringLiteral("RctQty"),
        QStringLiteral("IsuQty"),  QStringLiteral("ClStk"),     QStringLiteral("Rate"),     QStringLiteral("TrnId"),
        QStringLiteral("DocId"),   QStringLiteral("MdlId"),     QStringLiteral("DocUnitId"), QStringLiteral("Unit"),
        QStringLiteral("Location")};
    return c;
}

struct Product {
    QString name, group, mainGroup, unit, location;
};

struct OpeningStock {
    db::FigureSum qty;      // this company's and year's opening stock
    double rate = 0;        // its first row's rate
    bool hasRate = false;
    qint64 docId = 0, unitId = 0;   // the company's first opening-stock row in the file
    bool hasKind = false;
};

// One product's place in the run: its opening, its rows' TempIds, its balance.
struct Slot {
    qint64 prdId = 0;
    double opening = 0;
    qint64 nextTempId = 0;
    db::FigureSum balance;  // exact, whatever the count and size of the lines
};

QString marks(int n)
{
    QStringList m(n, QStringLiteral("?"));
    return m.join(QLatin1Char(','));
}

QVariantList idParams(const QList<qint64>& ids)
{
    QVariantList p;
    for (qint64 id : ids)
        p << id;
    return p;
}

QString docNoText(const QVariant& prefix, const QVariant& no) { return Str(prefix) + QLatin1Char(' ') + Str(no); }

QHash<qint64, QString> names(const db::ConnPtr& mst, const QString& sql)
{
    QHash<qint64, QString> out;
    auto rs = mst->query(sql);
    while (rs.next())
        if (!out.contains(rs.value(0).toLongLong()))
            out.insert(rs.value(0).toLongLong(), Str(rs.value(1)));
    return out;
}

// The products' names, groups, unit and (one product's ledger) location.
QHash<qint64, Product> readProducts(const StkLdgOptions& o, const db::ConnPtr& mst, const QList<qint64>& ids, bool all)
{
    QHash<qint64, Product> out;
    if (!all && ids.isEmpty())
        return out;
    QString sql = QStringLiteral(
        "SELECT PrdMst.PrdId, PrdMst.PrdName, PrdGrpMst.PrdGrpName, PrdGrpMn.PrdGrpMnName, UnitMst.UnitSName "
        "FROM PrdMst LEFT JOIN PrdGrpMst ON PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId "
        "LEFT JOIN PrdGrpMn ON PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId "
        "LEFT JOIN UnitMst ON UnitMst.UnitId = PrdMst.PrdUnit1Id WHERE ");
    QVariantList p;
    if (o.form == LedgerForm::Tree || o.form == LedgerForm::Groups) {
        sql += QStringLiteral("PrdMst.NewId = ?");
        p << o.newId;
    } else {
        sql += QStringLiteral("1 = 1");
    }
    if (!all) {
        sql += QStringLiteral(" AND PrdMst.PrdId IN (%1)").arg(marks(int(ids.size())));
        p += idParams(ids);
    }
    sql += QStringLiteral(" ORDER BY PrdMst.PrdId");
    auto rs = mst->query(sql, p);
    while (rs.next()) {
        const qint64 id = rs.value(0).toLongLong();
        if (out.contains(id))
            continue;
        Product pr;
        pr.name = Str(rs.value(1));
        pr.group = Str(rs.value(2)).trimmed().toUpper();
        pr.mainGroup = Str(rs.value(3)).trimmed().toUpper();
        pr.unit = Str(rs.value(4));
        out.insert(id, pr);
    }
    if (o.form == LedgerForm::Product && !ids.isEmpty() && mst->tableExists(QStringLiteral("PrdDetFld"))) {
        auto l = mst->query(QStringLiteral("SELECT PrdFldVal FROM PrdDetFld WHERE PrdId = ? AND PrdFldId = 1 ORDER BY PrdDetFldId"),
                            {ids.first()});
        if (l.next() && out.contains(ids.first()))
            out[ids.first()].location = Str(l.value(0));
    }
    return out;
}

// The opening stock of the company's products, or of those of `ids` alone
// when it is not empty (a run of a few products reads only their rows).
QHash<qint64, OpeningStock> readOpeningStock(const StkLdgOptions& o, const db::ConnPtr& year, const QList<qint64>& ids = {})
{
    QHash<qint64, OpeningStock> out;
    QString sql = QStringLiteral("SELECT PrdId, OldId, Qty, Rate, DocId, UnitId FROM OpStk WHERE NewId = ?");
    QVariantList p{o.newId};
    if (!ids.isEmpty()) {
        sql += QStringLiteral(" AND PrdId IN (%1)").arg(marks(int(ids.size())));
        p += idParams(ids);
    }
    auto rs = year->query(sql + QStringLiteral(" ORDER BY OpStkId"), p);
    while (rs.next()) {
        OpeningStock& s = out[rs.value(0).toLongLong()];
        if (!s.hasKind) {
            s.hasKind = true;
            s.docId = rs.value(4).toLongLong();
            s.unitId = rs.value(5).toLongLong();
        }
        if (rs.value(1).toLongLong() == o.oldId) {
            s.qty.add(rs.value(2).toDouble());
            if (!s.hasRate) {
                s.hasRate = true;
                s.rate = rs.value(3).toDouble();
            }
        }
    }
    return out;
}

QString partyText(int kind, const QString& code, LedgerForm form, qint64 partyId, const QHash<qint64, QString>& accounts,
                  const QHash<qint64, QString>& departments)
{
    if (code == QLatin1String("EXST"))
        return QStringLiteral("Excess of Stock");
    if (code == QLatin1String("SHST"))
        return QStringLiteral("Shortage of Stock");
    if (form == LedgerForm::Product) {
        if (code == QLatin1String("IPRD"))
            return QStringLiteral("Issue to production");
        if (code == QLatin1String("RPRD"))
            return QStringLiteral("Receipt from production");
    }
    if (form == LedgerForm::Groups) {
        if (kind == 179 || kind == 181)
            return QStringLiteral("Issue to production");
        if (kind == 180 || kind == 182)
            return QStringLiteral("Receive from production");
    }
    return kind == 209 ? departments.value(partyId) : accounts.value(partyId);
}

// The values of one row in ledgerColumns() order; columns a form does not
// write keep the table's defaults.
struct RowValues {
    qint64 prdId = 0;
    QString prdName;
    const Product* product = nullptr;
    QString date;   // ISO text
    QString docNo, docType, partyName;
    double opQty = 0;
    bool directed = true;
    double rct = 0, isu = 0, clStk = 0, rate = 0;
    qint64 trnId = 0, docId = 0, unitId = 0;
};

void addRow(db::RowWriter& out, LedgerForm form, qint32 runId, qint64 tempId, const RowValues& v)
{
    const bool tree = form == LedgerForm::Tree;
    out.add(runId).add(tempId).add(v.prdId).add(v.prdName);
    if (tree)
        out.add(v.product->group).add(v.product->mainGroup);
    else
        out.addNull().addNull();
    out.add(v.date).add(v.docNo).add(v.docType).add(v.partyName).add(v.opQty);
    if (v.directed)
        out.add(v.rct).add(v.isu).add(v.clStk);
    else
        out.addNull().addNull().addNull();
    out.add(v.rate);
    out.add(tree ? v.trnId : qint64(0)).add(tree ? v.docId : qint64(0)).add(0).add(tree ? v.unitId : qint64(0));
    if (tree)
        out.add(v.product->unit);
    else
        out.addNull();
    if (form == LedgerForm::Product)
        out.add(v.product->location);
    else
        out.addNull();
    out.endRow();
}

// Applies a line's direction in the store balance (StockKinds) to the
// balance and the row: a kind that moves no balance leaves the row's
// quantities blank.
void direct(RowValues& v, int direction, double qty, db::FigureSum& balance)
{
    if (direction > 0) {
        balance.add(qty);
        v.rct = qty;
        v.isu = 0;
    } else if (direction < 0) {
        balance.subtract(qty);
        v.rct = 0;
        v.isu = qty;
    } else {
        v.directed = false;
        return;
    }
    v.clStk = balance.value();
}

// TempIds number the rows of one run: they go on after the run's own rows.
qint64 firstTempId(const db::ConnPtr& work, qint32 runId)
{
    auto rs = work->query(QStringLiteral("SELECT max(TempId) FROM StkLdgr WHERE SLId = ?"), {runId});
    return rs.next() ? rs.value(0).toLongLong() + 1 : 1;
}

// ---------------------------------------------------------- store ledgers

int fillStore(const StkLdgOptions& o, qint32 runId, const StkLdgConnections& cn, const std::function<void(int, int)>& progress)
{
    // Rows that another writer puts under the run's id while it is filled
    // are none of the ledger's (checked before its last commit).
    const qint64 before = workruns::RowsOfRun(cn.work, runId, kLedgerRun);
    // The products in the order the run takes them.
    QList<qint64> order;
    QHash<qint64, Product> products;
    if (o.form == LedgerForm::Groups) {
        if (o.groupIds.isEmpty())
            return 0;
        auto rs = cn.mst->query(QStringLiteral("SELECT PrdId FROM PrdMst WHERE NewId = ? AND PrdGrpId IN (%1) ORDER BY PrdId")
                                    .arg(marks(int(o.groupIds.size()))),
                                QVariantList{o.newId} + idParams(o.groupIds));
        while (rs.next())
            order << rs.value(0).toLongLong();
        products = readProducts(o, cn.mst, order, order.size() > kFewProducts);
    } else {
        const QList<qint64> distinct = QSet<qint64>(o.products.begin(), o.products.end()).values();
        products = readProducts(o, cn.mst, distinct, distinct.size() > kFewProducts);
        for (qint64 id : o.products)
            if (products.contains(id))
                order << id;   // an unknown product is skipped
    }
    if (order.isEmpty())
        return 0;
    const QSet<qint64> chosen(order.begin(), order.end());
    const bool few = chosen.size() <= kFewProducts;

    // Opening stock, and per product the balance movement before the start
    // date and the count of the period's lines, in one grouped pass; a few
    // products read only their own opening rows, and the parties of their
    // lines for the names below.
    const QHash<qint64, OpeningStock> opStk = readOpeningStock(o, cn.year, few ? chosen.values() : QList<qint64>());
    const QString from = o.from.toString(Qt::ISODate), upTo = o.to.addDays(1).toString(Qt::ISODate);
    QString restrict;
    QVariantList restrictParams;
    if (few) {
        const QList<qint64> ids = chosen.values();
        restrict = QStringLiteral(" AND SF2.PrdId IN (%1)").arg(marks(int(ids.size())));
        restrictParams = idParams(ids);
    }
    // On files a short list is read through the product index (SF2 first);
    // a long one through the headers of the dates.
    const QString join = few ? QStringLiteral("SF2 CROSS JOIN SF1") : QStringLiteral("SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id");
    QHash<qint64, db::FigureSum> movement;
    QHash<qint64, int> lines;
    QSet<qint64> parties, departmentIds;   // of a few products' lines
    {
        // A few products' pass is grouped by party too: their lines name the
        // only parties whose names the run needs.
        auto rs = cn.year->query(
            QStringLiteral("SELECT SF2.PrdId, figsum(CASE WHEN SF1.DocDate < ? THEN (CASE WHEN %1 THEN SF2.Qty ELSE 0 END) - "
                           "(CASE WHEN %2 THEN SF2.Qty ELSE 0 END) ELSE 0 END), "
                           "sum(CASE WHEN SF1.DocDate >= ? AND SF1.DocId <> 147 THEN 1 ELSE 0 END)%5 "
                           "FROM %3 WHERE SF1.SF1Id = SF2.SF1Id AND SF1.DocDate >= ? AND SF1.DocDate < ? "
                           "AND SF1.NewId = ? AND SF1.OldId = ?%4 GROUP BY SF2.PrdId%6")
                .arg(StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::BalanceReceipts()),
                     StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::BalanceIssues()), join, restrict,
                     few ? QStringLiteral(", SF1.PartyId, max(CASE WHEN SF1.DocId = 209 THEN 1 ELSE 0 END), "
                                          "min(CASE WHEN SF1.DocId = 209 THEN 1 ELSE 0 END)")
                         : QString(),
                     few ? QStringLiteral(", SF1.PartyId") : QString()),
            QVariantList{from, from, o.yearStart.toString(Qt::ISODate), upTo, o.newId, o.oldId} + restrictParams);
        while (rs.next()) {
            const qint64 prd = rs.value(0).toLongLong();
            movement[prd].add(rs.value(1).toDouble());
            lines[prd] += int(rs.value(2).toLongLong());
            if (few) {
                const qint64 party = rs.value(3).toLongLong();
                if (rs.value(4).toLongLong() != 0)
                    departmentIds.insert(party);   // a line of kind 209 names a department
                if (rs.value(5).toLongLong() == 0)
                    parties.insert(party);
            }
        }
    }

    // Masters read once: every account and department, or for a few
    // products those that their lines name.
    const bool hasDepartments = cn.mst->tableExists(QStringLiteral("DeptMst"));
    const QHash<qint64, QString> accounts =
        few ? NamesByIds(cn.mst, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), parties)
            : names(cn.mst, QStringLiteral("SELECT ActId, ActName FROM ActMst ORDER BY ActId"));
    const QHash<qint64, QString> departments =
        !hasDepartments ? QHash<qint64, QString>()
        : few ? NamesByIds(cn.mst, QStringLiteral("DeptMst"), QStringLiteral("DeptId"), QStringLiteral("DeptName"), departmentIds)
              : names(cn.mst, QStringLiteral("SELECT DeptId, DeptName FROM DeptMst ORDER BY DeptId"));
    QHash<int, QString> codes;

    // The rows go product by product while the lines come in date order, so
    // the run index takes each row at another place: the index must stay in
    // the cache.
    db::PageCacheScope cache(cn.work, 128);
    db::RunWrite t(cn.work, runId, {kLedgerRun});
    db::RowWriter out(cn.work, QStringLiteral("StkLdgr"), ledgerColumns(), 200);
    qint64 tempId = firstTempId(cn.work, runId);
    // Each product in the run's order gets its TempIds now: its opening row
    // first, then one per line.
    QList<Slot> places;
    // Per product: its places in the list, its master and its name as the
    // form writes it, found by one look-up a line.
    struct Target {
        QList<int> places;
        Product product;
        QString name;
    };
    QHash<qint64, Target> targets;
    int total = 0, written = 0;
    for (qint64 prd : order) {
        Slot s;
        s.prdId = prd;
        s.balance = opStk.value(prd).qty;
        s.balance.add(movement.value(prd));
        s.opening = s.balance.value();
        const int n = lines.value(prd);
        if (s.opening == 0 && n == 0)
            continue;
        s.nextTempId = tempId;
        tempId += (s.opening != 0 ? 1 : 0) + n;
        total += n;
        Target& target = targets[prd];
        if (target.places.isEmpty()) {
            target.product = products.value(prd);
            switch (o.form) {
            case LedgerForm::Tree: target.name = target.product.name.trimmed().toUpper(); break;
            case LedgerForm::Groups: target.name = target.product.name.left(200); break;
            default: target.name = target.product.name; break;
            }
        }
        target.places << int(places.size());
        places << s;
    }
    for (Slot& s : places) {
        if (s.opening == 0)
            continue;
        const Target& target = targets.find(s.prdId).value();
        const OpeningStock st = opStk.value(s.prdId);
        RowValues v;
        v.prdId = s.prdId;
        v.prdName = target.name;
        v.product = &target.product;
        v.date = from;
        v.docNo = QStringLiteral("");
        v.docType = QStringLiteral("OPST");
        v.partyName = QStringLiteral("Opening Stock");
        v.opQty = s.opening;
        v.clStk = s.opening;
        v.rate = st.rate;
        v.trnId = -1;
        v.docId = st.docId;
        v.unitId = st.unitId;
        addRow(out, o.form, runId, s.nextTempId++, v);
        ++written;
    }

    // The period's lines in date order, each header's lines together.
    db::RowReader rs(cn.year,
        QStringLiteral("SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, "
                       "SF2.UnitId, SF1.SF1Id FROM %1 WHERE SF1.SF1Id = SF2.SF1Id AND SF1.DocDate >= ? AND SF1.DocDate < ? "
                       "AND SF1.NewId = ? AND SF1.OldId = ? AND SF1.DocId <> 147%2 "
                       "ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id")
            .arg(join, restrict),
        QVariantList{from, upTo, o.newId, o.oldId} + restrictParams);
    // The lines of one header come together: its date, number, kind and
    // party text are worked out once for all of them.
    struct Header {
        qint64 sf1Id = -1;
        int kind = 0;
        QString date, docNo, docType, partyName;
        int direction = 0;
    } head;
    int done = 0;
    while (rs.next()) {
        const qint64 prd = rs.int64(0);
        const auto it = targets.constFind(prd);
        if (it == targets.constEnd())
            continue;
        const qint64 sf1Id = rs.int64(9);
        if (sf1Id != head.sf1Id) {
            head.sf1Id = sf1Id;
            head.kind = int(rs.int64(6));
            auto code = codes.find(head.kind);
            if (code == codes.end())
                code = codes.insert(head.kind, GetDocTypeCode(head.kind));
            head.date = rs.text(1).left(10);
            head.docNo = docNoText(rs.value(2), rs.value(3));
            head.docType = *code;
            head.partyName = partyText(head.kind, code->trimmed().toUpper(), o.form, rs.int64(4), accounts, departments);
            head.direction = StockKinds::BalanceDirection(head.kind);
        }
        RowValues base;
        base.prdId = prd;
        base.prdName = it->name;
        base.product = &it->product;
        base.date = head.date;
        base.docNo = head.docNo;
        base.docType = head.docType;
        base.partyName = head.partyName;
        base.trnId = sf1Id;
        base.docId = head.kind;
        base.unitId = rs.int64(8);
        base.rate = o.form == LedgerForm::Product ? 0 : rs.real(7);
        const double qty = rs.real(5);
        // A product listed twice is written once for each place in the list.
        for (int i : it->places) {
            Slot& s = places[i];
            RowValues v = base;
            v.opQty = s.opening;
            direct(v, head.direction, qty, s.balance);
            addRow(out, o.form, runId, s.nextTempId++, v);
            ++written;
        }
        if (progress && (++done % 1000 == 0 || done == total))
            progress(done, total);
    }
    out.flush();
    workruns::RequireOwnRows(cn.work, runId, kLedgerRun, before + written);
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("StkLdgr")}, written);
    if (progress)
        progress(total, total);
    return written;
}

// ---------------------------------------------------------- party ledger

struct PartyLine {
    QString date;
    QString docNo;
    int kind = 0;
    double qty = 0;
};

int fillParty(const StkLdgOptions& o, qint32 runId, const StkLdgConnections& cn, const std::function<void(int, int)>& progress)
{
    // Rows that another writer puts under the run's id while it is filled
    // are none of the ledger's (checked before its last commit).
    const qint64 before = workruns::RowsOfRun(cn.work, runId, kLedgerRun);
    // Every line of the party up to the end date, product by product.
    QString sql = QStringLiteral("SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF2.Qty, SF1.DocId "
                                 "FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id WHERE SF1.PartyId = ? AND SF1.NewId = ? "
                                 "AND SF1.OldId = ? AND SF1.DocDate < ?");
    QVariantList p{o.partyId, o.newId, o.oldId, o.to.addDays(1).toString(Qt::ISODate)};
    if (!o.products.isEmpty()) {
        sql += QStringLiteral(" AND SF2.PrdId = ?");
        p << o.products.first();
    }
    sql += QStringLiteral(" ORDER BY SF2.PrdId, SF1.DocDate, SF1.SF1Id, SF2.SF2Id");
    QList<qint64> order;
    QHash<qint64, db::FigureSum> opening;
    QHash<qint64, QList<PartyLine>> lines;
    const QString from = o.from.toString(Qt::ISODate);
    int total = 0;
    {
        auto rs = cn.year->query(sql, p);
        while (rs.next()) {
            const qint64 prd = rs.value(0).toLongLong();
            if (order.isEmpty() || order.last() != prd)
                order << prd;
            const QString date = Str(rs.value(1)).left(10);
            const int kind = int(rs.value(5).toLongLong());
            const double qty = rs.value(4).toDouble();
            if (date < from) {
                // Received from the party less issued to it, before the period.
                opening[prd].add(StockKinds::BalanceDirection(kind) * qty);
            } else {
                lines[prd] << PartyLine{date, docNoText(rs.value(2), rs.value(3)), kind, qty};
                ++total;
            }
        }
    }
    if (order.isEmpty())
        return 0;
    const QHash<qint64, Product> products = readProducts(o, cn.mst, order, order.size() > kFewProducts);
    const QHash<qint64, OpeningStock> opStk = readOpeningStock(o, cn.year);

    db::RunWrite t(cn.work, runId, {kLedgerRun});
    db::RowWriter out(cn.work, QStringLiteral("StkLdgr"), ledgerColumns(), 200);
    qint64 tempId = firstTempId(cn.work, runId);
    int written = 0, done = 0;
    const Product none;
    for (qint64 prd : order) {
        const double op = opening.value(prd).value();
        const Product& pr = products.contains(prd) ? products[prd] : none;
        RowValues base;
        base.prdId = prd;
        base.prdName = pr.name;
        base.product = &pr;
        base.partyName = o.partyName;
        base.opQty = op;
        if (op != 0) {
            RowValues v = base;
            v.date = from;
            v.docNo = QStringLiteral("");
            v.docType = QStringLiteral("OPST");
            v.clStk = op;
            v.rate = opStk.value(prd).rate;
            addRow(out, LedgerForm::Party, runId, tempId++, v);
            ++written;
        }
        db::FigureSum balance = opening.value(prd);
        for (const PartyLine& l : lines.value(prd)) {
            RowValues v = base;
            v.date = l.date;
            v.docNo = l.docNo;
            v.docType = GetDocTypeCode(l.kind);
            direct(v, StockKinds::BalanceDirection(l.kind), l.qty, balance);
            addRow(out, LedgerForm::Party, runId, tempId++, v);
            ++written;
            if (progress && (++done % 1000 == 0 || done == total))
                progress(done, total);
        }
    }
    out.flush();
    workruns::RequireOwnRows(cn.work, runId, kLedgerRun, before + written);
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("StkLdgr")}, written);
    return written;
}

}  // namespace

int FillStkLdgr(const StkLdgOptions& o, qint32 runId, const StkLdgConnections& cn, const std::function<void(int, int)>& progress)
{
    if (runId <= 0)
        return 0;
    if (o.form == LedgerForm::Party)
        return fillParty(o, runId, cn, progress);
    return fillStore(o, runId, cn, progress);
}
