#include "utilities/WTRateUtil.h"

#include "core/Context.h"
#include "engine/WTRate.h"
#include "platform/db/FastRows.h"
#include "platform/db/Runs.h"
#include "platform/db/Server.h"
#include "platform/db/WriteWatch.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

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

// How a wait for the server ended whose commit went unanswered, from the
// words the connection gave it.
db::WaitEnd waitEndOf(const db::DbError& e)
{
    return e.description() == db::noAnswerMessage(db::WaitEnd::Left, true) ? db::WaitEnd::Left : db::WaitEnd::LostAtCommit;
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

    // The headers of the company's store postings of the year, read once: a
    // group's lines come from SF2 alone, by its product index, and take
    // their day and kind from here (a look-up of each line's header on the
    // database cost more than the rest of the read). Inside each group's
    // transaction the headers written since are read again (WriteWatch), so
    // a note saved or changed during the run is in its group as it stands
    // then. The openings and orders are read there too, those of the group's
    // products alone (below).
    struct Head {
        QDate day;
        int kind = 0;
    };
    QHash<qint64, Head> heads;
    db::WriteWatch watch(cnYear);
    const QString headColumns = QStringLiteral("SF1Id, NewId, OldId, DocDate, DocId");
    auto keepHead = [&](db::RowReader& rs) {
        if (rs.int64(1) == newId && rs.int64(2) == oldId)
            heads.insert(rs.int64(0), {dayOf(rs.utf8(3)), int(rs.int64(4))});
        else
            heads.remove(rs.int64(0));
    };
    auto readHeads = [&] {
        heads.clear();
        db::RowReader rs(cnYear, QStringLiteral("select %1 from SF1 where NewId = ? and OldId = ?").arg(headColumns), {newId, oldId});
        while (rs.next())
            keepHead(rs);
    };
    readHeads();
    // Every product with a line or a row, in product order, with its lines.
    // Where the rows come from inside the process they are counted here,
    // from SF2's product index and the headers in memory: the database's
    // join of every line with its header and the grouping cost more.
    QList<std::pair<qint64, qint64>> products;
    if (cnYear->readsRowsInProcess()) {
        QList<std::pair<qint64, qint64>> counted;
        for (db::RowReader rs(cnYear, QStringLiteral("select PrdId, SF1Id from SF2 order by PrdId")); rs.next();) {
            if (!heads.contains(rs.int64(1)))
                continue;   // another company's or year's
            if (counted.isEmpty() || counted.last().first != rs.int64(0))
                counted.append({rs.int64(0), 0});
            ++counted.last().second;
        }
        QList<qint64> rated;
        for (db::RowReader rs(cnYear, QStringLiteral("select distinct PrdId from WTRate where NewId = ? order by PrdId"), {newId});
             rs.next();)
            rated << rs.int64(0);
        for (qsizetype c = 0, w = 0; c < counted.size() || w < rated.size();) {
            if (w == rated.size() || (c < counted.size() && counted.at(c).first <= rated.at(w))) {
                if (w < rated.size() && rated.at(w) == counted.at(c).first)
                    ++w;
                products.append(counted.at(c++));
            } else {
                products.append({rated.at(w++), 0});
            }
        }
    } else {
        for (db::RowReader rs(cnYear,
                              QStringLiteral("select PrdId, sum(N) from ("
                                             "select SF2.PrdId as PrdId, count(*) as N from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                                             "where SF1.NewId = ? and SF1.OldId = ? group by SF2.PrdId "
                                             "union all select distinct PrdId, 0 from WTRate where NewId = ?) as Products "
                                             "group by PrdId order by PrdId"),
                              {newId, oldId, newId});
             rs.next();)
            products.append({rs.int64(0), rs.int64(1)});
    }
    for (const auto& p : products)
        r.lines += p.second;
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
    const RateSources none;

    // The lines of the products first..last, by product, put in order of
    // day and document here. SF2's index of product, document and quantity
    // holds all that is read (a server reads no row of the table itself,
    // whose lines of a group lie all over it). The lines of one product in
    // one document are of one kind, so their order among themselves changes
    // nothing: their quantities add up exactly (figures) whatever the order.
    db::RowReader read(cnYear, QStringLiteral("select PrdId, SF1Id, Qty from SF2 where PrdId >= ? and PrdId <= ? order by PrdId"),
                       {qint64(1), qint64(0)});
    // The rows of the listed products only, kDeleteIds a statement (the
    // last id repeated to fill it, so that one statement serves): a product
    // in the group's range of ids that is not in the list had its first
    // document saved since the list was read, and keeps the rows its save
    // wrote. The statement's own range of ids beside the list keeps the
    // delete to the range's rows in any plan: a server that planned it once
    // for all values while the table was nearly empty would otherwise read
    // every row of the company and test each against the hundred ids.
    constexpr int kDeleteIds = 100;
    static const QString deleteRows = [] {
        QString sql = QStringLiteral("delete from WTRate where NewId = ? and PrdId >= ? and PrdId <= ? and PrdId in (?");
        for (int i = 1; i < kDeleteIds; ++i)
            sql += QStringLiteral(",?");
        return sql + QLatin1Char(')');
    }();
    QVariantList ids;
    auto deleteListed = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at <= to; at += kDeleteIds) {
            const qsizetype last = std::min(at + kDeleteIds - 1, to);
            ids = {newId, products.at(at).first, products.at(last).first};
            for (qsizetype i = at; i < at + kDeleteIds; ++i)
                ids << products.at(std::min(i, last)).first;
            cnYear->exec(deleteRows, ids);
        }
    };
    struct Line {
        QDate day;
        qint64 head;
        double qty;
        int kind;
    };
    std::vector<Line> ofProduct;
    QList<RateLine> moves;
    QList<std::pair<qint64, QList<DailyRow>>> rows;
    // The products from..to (indexes of the list, a range of ids) rebuilt in
    // one transaction: their lines, openings and orders read, their rows
    // deleted and written. The openings and orders are those of the range's
    // ids as they stand in the group's transaction: one changed or deleted
    // during the run is in the groups after it. (A watch of the rows written
    // since, as of the headers, does not tell a deleted row, and on a server
    // reads each table whole; these two reads go by the product indexes.)
    auto rebuild = [&](qsizetype from, qsizetype to) {
        const qint64 first = products.at(from).first, last = products.at(to).first;
        db::Transaction tr(cnYear);
        const auto own = qScopeGuard([&] { watch.ownWritesDone(); });
        if (watch.writtenSince(QStringLiteral("SF1"), headColumns, keepHead) == db::WriteWatch::Written::Unknown)
            readHeads();
        const QHash<qint64, RateSources> sources = ReadRateSources(cnYear, newId, oldId, first, last);
        read.restart({first, last});
        bool more = read.next();
        deleteListed(from, to);
        rows.clear();
        for (qsizetype i = from; i <= to; ++i) {
            const qint64 prd = products.at(i).first;
            // (Lines of a product first saved since the list was read are
            // left to the next run: its rows stay as its save wrote them.)
            while (more && read.int64(0) < prd)
                more = read.next();
            ofProduct.clear();
            for (; more && read.int64(0) == prd; more = read.next()) {
                const auto h = heads.constFind(read.int64(1));
                if (h != heads.cend())   // else another company's or year's
                    ofProduct.push_back({h->day, read.int64(1), read.real(2), h->kind});
            }
            // In order of day and document.
            std::stable_sort(ofProduct.begin(), ofProduct.end(), [](const Line& a, const Line& b) {
                return a.day != b.day ? a.day < b.day : a.head < b.head;
            });
            moves.clear();
            for (const Line& l : ofProduct)
                moves.append({l.day, modeOf.value(l.kind, 0), l.qty, l.kind});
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
    // A group from..to of `count` lines whose commit went unanswered: the
    // server is asked whether it kept it, and the run stops there (the user
    // left the wait, or the session broke: nothing is sent again); a last
    // group that the server kept ends the run done.
    auto unanswered = [&](qsizetype from, qsizetype to, qint64 count, const db::DbError& e) {
        using db::WaitEnd;
        const WaitEnd how = waitEndOf(e);
        const db::CommitCheck::Outcome told = db::askCommit(e.commitCheck(), true);
        switch (told) {
        case db::CommitCheck::Outcome::Kept:
            r.products += int(to - from + 1);
            done += count;
            if (progress)
                progress(done, r.lines);
            if (to + 1 == products.size())
                return;   // the last group: every product is new
            r.error = e;
            r.savedPrdId = products.at(to).first;
            for (qsizetype i = to + 1; i < products.size(); ++i)
                r.kept << products.at(i).first;
            return;
        case db::CommitCheck::Outcome::NotKept:
            failed(from, db::DbError(db::ErrorKind::ConnectionLost, db::DbError::kNoAnswer, db::noAnswerMessage(how, false),
                                     e.source()));
            return;
        case db::CommitCheck::Outcome::NotKnownYet:
        case db::CommitCheck::Outcome::StillHeld:
            break;
        }
        r.error = e;
        r.failedPrdId = products.at(from).first;
        r.notKnownCheck = e.commitCheck();
        r.stillHeld = told == db::CommitCheck::Outcome::StillHeld;
        for (qsizetype i = from; i < products.size(); ++i)
            (i <= to ? r.notKnown : r.kept) << products.at(i).first;
    };
    // From here on a writer of a file that waits shows itself (writersWaiting).
    cnYear->writersWaiting();
    for (qsizetype from = 0; from < products.size();) {
        qsizetype to = from;
        qint64 lines = products.at(from).second;
        while (to + 1 < products.size() && lines + products.at(to + 1).second <= groupLines)
            lines += products.at(++to).second;
        // Another workstation's save that waits for the file meanwhile goes
        // first: the next group's BEGIN would otherwise take the file again
        // at once, and the save wait out the whole run. (Inside a caller's
        // transaction, as the demo tool's, nobody can go first.)
        if (from > 0 && cnYear->transactionDepth() == 0 && cnYear->writersWaiting())
            cnYear->letWaitingWritersIn(db::waits::kTurnMs);
        try {
            rebuild(from, to);
            r.products += int(to - from + 1);
            done += lines;
        } catch (const db::DbError& e) {
            if (e.number() == db::DbError::kNoAnswerAtCommit) {
                unanswered(from, to, lines, e);
                return r;
            }
            // A lost session is no fault of a product: nothing is tried again.
            if (to == from || e.isConnectionLost()) {
                failed(from, e);
                return r;
            }
            for (qsizetype i = from; i <= to; ++i) {
                try {
                    rebuild(i, i);
                } catch (const db::DbError& one) {
                    if (one.number() == db::DbError::kNoAnswerAtCommit)
                        unanswered(i, i, products.at(i).second, one);
                    else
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

// Up to five products by code and name, the rest counted.
QString namedList(const QList<qint64>& products, const db::ConnPtr& cnMst)
{
    constexpr int kNamed = 5;
    QStringList named;
    for (qsizetype i = 0; i < products.size() && i < kNamed; ++i)
        named << productWords(cnMst, products.at(i));
    QString list = named.join(QStringLiteral(", "));
    if (products.size() > kNamed)
        list += QStringLiteral(" and %1 more").arg(products.size() - kNamed);
    return list;
}

// "The product added ... after X keeps" / "The N products added ... after X keep".
QString laterProducts(const QList<qint64>& later, const QString& after, const db::ConnPtr& cnMst)
{
    if (later.isEmpty())
        return QString();
    return (later.size() == 1 ? QStringLiteral("The product added to the product master after %1 keeps its earlier rates: ").arg(after)
                              : QStringLiteral("The %1 products added to the product master after %2 keep their earlier rates: ")
                                    .arg(later.size())
                                    .arg(after)) +
           namedList(later, cnMst) + QStringLiteral(". ");
}

// The first words of a wait for the server that ended without its answer
// (what noAnswerMessage says before whether anything was saved).
QString noAnswerHead(db::WaitEnd how)
{
    const QString unsure = db::noAnswerMessage(how, true), none = db::noAnswerMessage(how, false);
    qsizetype n = 0;
    while (n < unsure.size() && n < none.size() && unsure.at(n) == none.at(n))
        ++n;
    return unsure.left(n).trimmed();
}

// "P" or "P and the N products added to the product master after it up to Q".
QString groupWords(const QList<qint64>& group, const db::ConnPtr& cnMst)
{
    QString words = productWords(cnMst, group.first());
    if (group.size() == 2)
        words += QStringLiteral(" and the product added to the product master after it, %1").arg(productWords(cnMst, group.last()));
    else if (group.size() > 2)
        words += QStringLiteral(" and the %1 products added to the product master after it up to %2")
                     .arg(group.size() - 1)
                     .arg(productWords(cnMst, group.last()));
    return words;
}

}  // namespace

QString FailureText(const RecalcResult& r, const db::ConnPtr& cnMst)
{
    if (!r.error)
        return {};
    const db::DbError& e = *r.error;
    const QString again = e.isBusy() ? QStringLiteral("Please start the recalculation again after some time.")
                                     : QStringLiteral("Please start the recalculation again.");

    // A group whose commit went unanswered and that the server then said it kept.
    if (r.savedPrdId != 0) {
        const QString saved = productWords(cnMst, r.savedPrdId);
        return QStringLiteral("The recalculation of the weighted average rates stopped after %1.\n\n").arg(saved) +
               noAnswerHead(waitEndOf(e)) +
               QStringLiteral(" The server has since told that the last changes were saved: %1 and the products before it "
                              "have their new rates.\n\n")
                   .arg(saved) +
               laterProducts(r.kept, QStringLiteral("it"), cnMst) + again;
    }
    // A group whose commit went unanswered, and nothing told whether it was kept.
    if (!r.notKnown.isEmpty()) {
        QString text = QStringLiteral("The recalculation of the weighted average rates stopped at %1.\n\n")
                           .arg(productWords(cnMst, r.notKnown.first())) +
                       e.description() + QStringLiteral("\n\n");
        if (r.stillHeld)
            text += QStringLiteral("The database server still has the save of these new rates under way. ");
        if (r.notKnown.size() == 1)
            text += QStringLiteral("Whether it has its new rates is not known. ");
        else
            text += (r.notKnown.size() == 2
                         ? QStringLiteral("Whether it and the product added to the product master after it have their new rates is "
                                          "not known: ")
                         : QStringLiteral("Whether it and the %1 products added to the product master after it have their new "
                                          "rates is not known: ")
                               .arg(r.notKnown.size() - 1)) +
                    namedList(r.notKnown.mid(1), cnMst) + QStringLiteral(". ");
        text += laterProducts(r.kept, r.notKnown.size() == 1 ? QStringLiteral("it") : productWords(cnMst, r.notKnown.last()), cnMst);
        if (r.products > 0)
            text += QStringLiteral("The products before it have their new rates. ");
        return text + again;
    }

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

    // The products that kept their earlier rates: it and those after it,
    // the first few named.
    const QList<qint64> later = r.kept.mid(1);
    text += QStringLiteral("\n\n");
    if (later.isEmpty())
        text += QStringLiteral("It keeps its earlier rates. ");
    else
        text += (later.size() == 1 ? QStringLiteral("It and the product added to the product master after it keep their earlier rates: ")
                                   : QStringLiteral("It and the %1 products added to the product master after it keep their earlier "
                                                    "rates: ")
                                         .arg(later.size())) +
                namedList(later, cnMst) + QStringLiteral(". ");
    if (r.products > 0)
        text += QStringLiteral("The products before it have their new rates. ");
    return text + again;
}

QString NotKnownGroupWords(const RecalcResult& r, const db::ConnPtr& cnMst)
{
    return r.notKnown.isEmpty() ? QString() : groupWords(r.notKnown, cnMst);
}

QString NotKnownAnswerText(const RecalcResult& r, bool kept, const db::ConnPtr& cnMst)
{
    return NotKnownAnswerText(r, kept, NotKnownGroupWords(r, cnMst));
}

QString NotKnownAnswerText(const RecalcResult& r, bool kept, const QString& group)
{
    if (r.notKnown.isEmpty())
        return {};
    if (kept)
        return QStringLiteral("The database server has answered: the new weighted average rates of %1 were saved.").arg(group);
    return QStringLiteral("The database server has answered: the new weighted average rates of %1 were not saved; %2 "
                          "earlier rates.")
        .arg(group, r.notKnown.size() == 1 ? QStringLiteral("it keeps its") : QStringLiteral("they keep their"));
}

}  // namespace wtrate
