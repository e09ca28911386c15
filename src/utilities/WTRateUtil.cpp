#include "utilities/WTRateUtil.h"

#include "core/Context.h"
#include "engine/WTRate.h"
#include "platform/db/FastRows.h"

#include <QHash>

namespace wtrate {

const QList<DocBox>& DocBoxes()
{
    static const QList<DocBox> boxes{
        {"Buying requision", {5}, "2"},
        {"Purchase Voucher", {170}, "1"},
        {"(GRN) Goods Received Note", {172, 169, 125, 167, 126, 127, 168, 166, 177}, "1"},
        {"Sales Order", {1}, "2"},
        {"Sales Invoice", {161, 165}, "1"},
        {"(GDN) Goods Gispatch Note", {157, 130, 152, 159, 173, 156, 131, 158, 128, 178}, "1"},
        {"Purchase Order", {2}, "2"},
        {"Purchase Order Shedule", {2}, "3"},
        {"Receipt From Production", {180, 182}, "1"},
        {"Issue To Production", {181, 179}, "1"},
        {"Sales Order Schedule", {1}, "3"},
    };
    return boxes;
}

namespace {

qint64 rowOf(const db::ConnPtr& cn, int docId, const char* erpType)
{
    auto rs = cn->query(QStringLiteral("select WTRateDocSetId from WTRateDocSet where DocId = ? and trim(ERPDocType) = ? "
                                       "order by WTRateDocSetId"),
                        {docId, QLatin1String(erpType)});
    return rs.next() ? rs.lng(QStringLiteral("WTRateDocSetId")) : 0;
}

// A stored day ("yyyy-MM-dd"), read without a QString for the common form.
QDate dayOf(QByteArrayView text)
{
    const auto digits = [&](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i) {
            const char c = text.at(i);
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    if (text.size() == 10 && text.at(4) == '-' && text.at(7) == '-') {
        const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    return db::fromIsoDate(QString::fromUtf8(text));
}

}  // namespace

QList<bool> LoadWTDocSet(const db::ConnPtr& cnSet)
{
    QList<bool> out;
    for (const DocBox& b : DocBoxes()) {
        bool ticked = false;
        for (int k : b.kinds)
            ticked = rowOf(cnSet, k, b.erpType) > 0;
        out << ticked;
    }
    return out;
}

void SaveWTDocSet(const db::ConnPtr& cnSet, int newId, const QList<bool>& ticked)
{
    db::Transaction tr(cnSet);
    const QList<DocBox>& boxes = DocBoxes();
    for (int i = 0; i < boxes.size(); ++i) {
        const DocBox& b = boxes.at(i);
        for (int k : b.kinds) {
            if (i < ticked.size() && ticked.at(i)) {
                if (rowOf(cnSet, k, b.erpType) > 0)
                    continue;
                auto rs = cnSet->query(QStringLiteral("select coalesce(max(WTRateDocSetId), 0) + 1 from WTRateDocSet"));
                rs.next();
                const qint64 key = rs.value(0).toLongLong();
                rs = db::Recordset();
                cnSet->exec(QStringLiteral("insert into WTRateDocSet (WTRateDocSetId, NewId, DocId, ERPDocType) values (?,?,?,?)"),
                            {key, newId, k, QLatin1String(b.erpType)});
            } else {
                cnSet->exec(QStringLiteral("delete from WTRateDocSet where DocId = ? and trim(ERPDocType) = ?"),
                            {k, QLatin1String(b.erpType)});
            }
        }
    }
    tr.commit();
}

RecalcResult RecalcWTRates(const db::ConnPtr& cnYear, const db::ConnPtr& cnDatSet, int newId, int oldId,
                           const Progress& progress, qint64 groupLines)
{
    RecalcResult r;
    // The daily rate keeps the working company's rows.
    if (newId != G.intNewId)
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("The rates are recalculated for the working company only"));

    // Every product with a line or a row, in product order, with its lines.
    QList<std::pair<qint64, qint64>> products;
    for (db::RowReader rs(cnYear,
                          QStringLiteral("select PrdId, sum(N) from ("
                                         "select SF2.PrdId as PrdId, count(*) as N from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                                         "where SF1.NewId = ? and SF1.OldId = ? group by SF2.PrdId "
                                         "union all select distinct PrdId, 0 from WTRate where NewId = ?) as Products "
                                         "group by PrdId order by PrdId"),
                          {newId, oldId, newId});
         rs.next();) {
        products.append({rs.int64(0), rs.int64(1)});
        r.lines += rs.int64(1);
    }
    if (r.lines == 0)
        return r;

    // The direction of every kind, read once: receipts (mode 1) and issues (2).
    QHash<int, int> modeOf;
    for (auto rs = cnDatSet->query(QStringLiteral("select DocId, DocStkType from DocIdDef")); rs.next();) {
        const QString t = rs.str(QStringLiteral("DocStkType")).trimmed().toUpper();
        if (t == QLatin1String("IN"))
            modeOf.insert(int(rs.lng(QStringLiteral("DocId"))), 1);
        else if (t == QLatin1String("OUT"))
            modeOf.insert(int(rs.lng(QStringLiteral("DocId"))), 2);
    }
    // The openings and orders of every product, read once.
    const QHash<qint64, RateSources> sources = ReadRateSources(cnYear, newId, oldId);
    const RateSources none;

    // The products from..to (indexes of the list, a range of ids) rebuilt in
    // one transaction: their lines read, their rows deleted and written.
    // The group's lines from SF2's product index, each with its header by
    // key: a file's CROSS JOIN fixes that order; a server's planner would
    // hash every header of the year for each group instead, so there the
    // header is a lateral sub-query that it cannot pull up (OFFSET 0).
    const bool fixed = cnYear->crossJoinFixesOrder();
    db::RowReader read(cnYear,
                       fixed ? QStringLiteral("select SF2.PrdId, SF1.DocDate, SF1.DocId, SF2.Qty from SF2 cross join SF1 "
                                              "where SF1.SF1Id = SF2.SF1Id and SF1.NewId = ? and SF1.OldId = ? "
                                              "and SF2.PrdId >= ? and SF2.PrdId <= ? "
                                              "order by SF2.PrdId, SF1.DocDate, SF1.SF1Id, SF2.SF2Id")
                             : QStringLiteral("select SF2.PrdId, H.DocDate, H.DocId, SF2.Qty from SF2 cross join lateral "
                                              "(select SF1.DocDate, SF1.DocId from SF1 where SF1.SF1Id = SF2.SF1Id "
                                              "and SF1.NewId = ? and SF1.OldId = ? offset 0) as H "
                                              "where SF2.PrdId >= ? and SF2.PrdId <= ? "
                                              "order by SF2.PrdId, H.DocDate, SF2.SF1Id, SF2.SF2Id"),
                       {newId, oldId, qint64(1), qint64(0)});
    // The rows of the listed products only, kDeleteIds a statement (the
    // last id repeated to fill it, so that one statement serves): a product
    // in the group's range of ids that is not in the list had its first
    // document saved since the list was read, and keeps the rows its save wrote.
    constexpr int kDeleteIds = 100;
    static const QString deleteRows = [] {
        QString sql = QStringLiteral("delete from WTRate where NewId = ? and PrdId in (?");
        for (int i = 1; i < kDeleteIds; ++i)
            sql += QStringLiteral(",?");
        return sql + QLatin1Char(')');
    }();
    QVariantList ids;
    auto deleteListed = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at <= to; at += kDeleteIds) {
            ids = {newId};
            for (qsizetype i = at; i < at + kDeleteIds; ++i)
                ids << products.at(std::min(i, to)).first;
            cnYear->exec(deleteRows, ids);
        }
    };
    QList<RateLine> moves;
    QList<std::pair<qint64, QList<DailyRow>>> rows;
    auto rebuild = [&](qsizetype from, qsizetype to) {
        const qint64 first = products.at(from).first, last = products.at(to).first;
        db::Transaction tr(cnYear);
        read.restart({newId, oldId, first, last});
        bool more = read.next();
        deleteListed(from, to);
        rows.clear();
        for (qsizetype i = from; i <= to; ++i) {
            const qint64 prd = products.at(i).first;
            moves.clear();
            // (Lines of a product first saved since the list was read are
            // left to the next run: its rows stay as its save wrote them.)
            while (more && read.int64(0) < prd)
                more = read.next();
            for (; more && read.int64(0) == prd; more = read.next()) {
                const int kind = int(read.int64(2));
                moves.append({dayOf(read.utf8(1)), modeOf.value(kind, 0), read.real(3), kind});
            }
            // The rows the daily rate leaves after every line in turn, worked
            // out day by day and written once each.
            rows.append({prd, ReplayDailyRates(sources.value(prd, none), moves, G.dtFrDt)});
        }
        while (more)
            more = read.next();
        WriteDailyRows(cnYear, rows);
        tr.commit();
    };

    // Products of about groupLines lines together: a commit for each
    // product would cost more than its work. A group that fails is rolled
    // back and its products are rebuilt one by one up to the one that
    // fails, so the run stops with every product before it new.
    auto failed = [&](qsizetype at, const db::DbError& e) {
        r.failedPrdId = products.at(at).first;
        r.error = e;
        for (qsizetype i = at; i < products.size(); ++i)
            r.kept << products.at(i).first;
    };
    qint64 done = 0;
    for (qsizetype from = 0; from < products.size();) {
        qsizetype to = from;
        qint64 lines = products.at(from).second;
        while (to + 1 < products.size() && lines + products.at(to + 1).second <= groupLines)
            lines += products.at(++to).second;
        try {
            rebuild(from, to);
            r.products += int(to - from + 1);
            done += lines;
        } catch (const db::DbError& e) {
            if (to == from) {
                failed(from, e);
                return r;
            }
            for (qsizetype i = from; i <= to; ++i) {
                try {
                    rebuild(i, i);
                } catch (const db::DbError& one) {
                    failed(i, one);
                    return r;
                }
                ++r.products;
                done += products.at(i).second;
                if (progress)
                    progress(done, r.lines);
            }
        }
        if (progress)
            progress(done, r.lines);
        from = to + 1;
    }
    return r;
}

namespace {

// A product as the operator knows it: its code and name from the master;
// one the master does not have (or cannot be read) by its number.
QString productWords(const db::ConnPtr& cnMst, qint64 prd)
{
    try {
        auto rs = cnMst->query(QStringLiteral("select PrdCode, PrdName from PrdMst where PrdId = ?"), {prd});
        if (rs.next()) {
            const QString words =
                (rs.str(QStringLiteral("PrdCode")).trimmed() + QLatin1Char(' ') + rs.str(QStringLiteral("PrdName")).trimmed())
                    .trimmed();
            if (!words.isEmpty())
                return words;
        }
    } catch (const db::DbError&) {
        // named by its number below
    }
    return QStringLiteral("product number %1 (not in the product master)").arg(prd);
}

}  // namespace

QString FailureText(const RecalcResult& r, const db::ConnPtr& cnMst)
{
    if (!r.error)
        return {};
    const db::DbError& e = *r.error;
    QString text = QStringLiteral("The weighted average rates of %1 could not be recalculated").arg(productWords(cnMst, r.failedPrdId));
    // A lost session says in its own words what became of the work.
    if (e.isConnectionLost() || e.isHeldByOwnSession())
        text += QStringLiteral(".\n\n") + e.description();
    else if (e.isBusy())
        text += QStringLiteral(": another user on the network was saving the same data.");
    else if (e.kind() == db::ErrorKind::Constraint)
        text += QStringLiteral(": the database refused its new rates.");
    else
        text += QStringLiteral(": the database reported an error.");

    // The products that kept their earlier rates: it (unless its commit
    // went unanswered, when whether it was kept is not known) and those after
    // it, the first few named.
    constexpr int kNamed = 5;
    const bool unsure = e.isConnectionLost() && e.number() == db::DbError::kNoAnswerAtCommit;
    const qsizetype after = std::max<qsizetype>(r.kept.size() - 1, 0);
    QStringList named;
    for (qsizetype i = 1; i <= after && i <= kNamed; ++i)
        named << productWords(cnMst, r.kept.at(i));
    QString list = named.join(QStringLiteral(", "));
    if (after > kNamed)
        list += QStringLiteral(" and %1 more").arg(after - kNamed);
    const QString others = after == 1 ? QStringLiteral("the product added to the product master after it")
                                      : QStringLiteral("the %1 products added to the product master after it").arg(after);
    text += QStringLiteral("\n\n");
    if (unsure) {
        if (after > 0) {
            QString them = others;
            them[0] = them.at(0).toUpper();
            text += them + (after == 1 ? QStringLiteral(" keeps its earlier rates: ") : QStringLiteral(" keep their earlier rates: ")) +
                    list + QStringLiteral(". ");
        }
    } else if (after == 0) {
        text += QStringLiteral("It keeps its earlier rates. ");
    } else {
        text += QStringLiteral("It and ") + others + QStringLiteral(" keep their earlier rates: ") + list + QStringLiteral(". ");
    }
    if (r.products > 0)
        text += QStringLiteral("The products before it have their new rates. ");
    text += e.isBusy() ? QStringLiteral("Please start the recalculation again after some time.")
                       : QStringLiteral("Please start the recalculation again.");
    return text;
}

}  // namespace wtrate
