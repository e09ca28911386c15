#include "records/LinkQty.h"

#include "masters/LibWIPStk.h"
#include "platform/db/FigureSum.h"
#include "platform/db/FastRows.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace docs::links {

namespace {

constexpr int kChunk = 500;   // ids bound in one statement

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// A date column within a window: the last day is compared as "before the next
// day", so a value that carries a time still counts on its day.
void addWindow(QString& sql, QVariantList& p, const QString& column, const DateWindow& w)
{
    if (!w.from.isNull()) {
        sql += QStringLiteral(" and %1 >= ?").arg(column);
        p << iso(w.from);
    }
    if (!w.to.isNull()) {
        sql += QStringLiteral(" and %1 < ?").arg(column);
        p << iso(w.to.addDays(1));
    }
}

QString placeholders(int n)
{
    QStringList q;
    q.reserve(n);
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

QString normType(const QVariant& v)
{
    return v.toString().trimmed().toUpper();
}

QDate dayOf(const QVariant& v)
{
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// What ties the copies of one offer across year files.
struct CopyKey {
    int oldId;
    int docId;
    QString docPref;   // trimmed, upper case
    double docNo;
    qint64 actId;
    bool operator==(const CopyKey& o) const
    {
        return oldId == o.oldId && docId == o.docId && docNo == o.docNo && actId == o.actId && docPref == o.docPref;
    }
    friend size_t qHash(const CopyKey& k, size_t seed = 0)
    {
        return qHashMulti(seed, k.oldId, k.docId, k.docPref, k.docNo, k.actId);
    }
};

CopyKey keyOf(const OfferQtys& o)
{
    return {o.oldId, o.docId, o.docPref.trimmed().toUpper(), o.docNo, o.actId};
}

// Takings of one year file by base (type, id) and product.
struct TakenKey {
    QString docType;
    qint64 trnId;
    qint64 prdId;
    bool operator==(const TakenKey& o) const { return trnId == o.trnId && prdId == o.prdId && docType == o.docType; }
    friend size_t qHash(const TakenKey& k, size_t seed = 0) { return qHashMulti(seed, k.docType, k.trnId, k.prdId); }
};
struct Taken {
    double qty = 0;
    QList<Execution> executions;
};
using TakenMap = QHash<TakenKey, Taken>;

// The candidates of a typed document number: every split of the text into a
// prefix and a trailing whole number.
QList<double> numberCandidates(const QString& text)
{
    QList<double> out;
    for (int i = text.size() - 1; i >= 0 && text.at(i).isDigit(); --i) {
        bool ok = false;
        const double n = text.mid(i).toDouble(&ok);
        if (ok && !out.contains(n))
            out << n;
    }
    return out;
}

// The conditions of the offers of a filter, asked of LnkNew1 as "n".
struct OfferQuery {
    QString where;
    QVariantList params;
    QString typedNo;         // a typed document number (trimmed, upper case)
    bool none = false;       // a typed number that names no document
};

OfferQuery offerQuery(const OfferFilter& f)
{
    OfferQuery q;
    QList<double> numbers;
    q.typedNo = f.docNo.trimmed().toUpper();
    if (!q.typedNo.isEmpty()) {
        numbers = numberCandidates(q.typedNo);
        if (numbers.isEmpty()) {
            q.none = true;
            return q;
        }
    }
    QVariantList& p = q.params;
    q.where = QStringLiteral(" where n.AgQDefId = ? and n.NewId = ?");
    p << f.agQDefId << f.newId;
    if (f.oldId >= 0) {
        q.where += QStringLiteral(" and n.OldId = ?");
        p << f.oldId;
    }
    addWindow(q.where, p, QStringLiteral("n.DocDate"), f.offerDates);
    if (f.actId > 0) {
        q.where += QStringLiteral(" and n.ActId = ?");
        p << f.actId;
    }
    if (f.trnId > 0) {
        q.where += QStringLiteral(" and n.TrnId = ? and upper(trim(n.DocType)) = ?");
        p << f.trnId << f.docType.trimmed().toUpper();
    }
    if (!numbers.isEmpty()) {
        q.where += QStringLiteral(" and n.DocNo in (%1)").arg(placeholders(int(numbers.size())));
        for (double n : numbers)
            p << n;
    }
    return q;
}

// The offers in key order, without their lines.
QList<OfferQtys> readOfferRows(const db::ConnPtr& year, const OfferQuery& q)
{
    QList<OfferQtys> out;
    if (q.none)
        return out;
    db::RowReader rs(year,
                     QStringLiteral("select n.LnkNew1Id, n.OldId, n.DocType, n.TrnId, n.DocId, n.DocPref, n.DocNo, n.DocDate, n.ActId "
                                    "from LnkNew1 n") + q.where + QStringLiteral(" order by n.LnkNew1Id"),
                     q.params);
    while (rs.next()) {
        OfferQtys o;
        o.lnkNew1Id = rs.int64(0);
        o.oldId = int(rs.int64(1));
        o.docType = normType(rs.value(2));
        o.trnId = rs.int64(3);
        o.docId = int(rs.int64(4));
        o.docPref = rs.text(5);
        o.docNo = rs.real(6);
        o.docDate = dayOf(rs.value(7));
        o.actId = rs.int64(8);
        if (!q.typedNo.isEmpty() && DocNumber(o.docPref, o.docNo).trimmed().toUpper() != q.typedNo)
            continue;
        out << o;
    }
    return out;
}

// One line of an offer as read.
struct RawLine {
    bool numbered;
    qint64 srNo;
    qint64 key;
    OfferedLine line;
};

// The statement of the offers' lines: the offer's key first. `inOrder`: the
// lines offer by offer in key order. Otherwise, when the offers are a large
// part of the file's, every line is read in the table's order and each
// looked up among the offers, which costs less than finding each offer's
// lines through the index; few offers take the index. SQLite reads the
// tables of a CROSS JOIN in their written order.
QString linesSql(const db::ConnPtr& year, const OfferQuery& q, qint64 prdId, int offers, bool inOrder, QVariantList& params)
{
    bool scan = false;
    if (!inOrder && year->crossJoinFixesOrder()) {
        db::RowReader count(year, QStringLiteral("select count(*) from LnkNew1"));
        scan = count.next() && offers * 4 >= count.int64(0);
    }
    QString sql = QStringLiteral("select l.LnkNew1Id, l.SrNo, l.PrdId, l.Qty, l.Rate, l.LnkNew2Id from ") +
                  (scan ? QStringLiteral("LnkNew2 l cross join LnkNew1 n on n.LnkNew1Id = l.LnkNew1Id")
                        : inOrder && year->crossJoinFixesOrder() ? QStringLiteral("LnkNew1 n cross join LnkNew2 l on l.LnkNew1Id = n.LnkNew1Id")
                                                                 : QStringLiteral("LnkNew1 n join LnkNew2 l on l.LnkNew1Id = n.LnkNew1Id"));
    if (prdId > 0) {
        sql += QStringLiteral(" and l.PrdId = ?");
        params << prdId;
    }
    sql += q.where;
    params += q.params;
    if (inOrder)
        sql += QStringLiteral(" order by n.LnkNew1Id");
    return sql;
}

RawLine rawLine(const db::RowReader& rs)
{
    return RawLine{!rs.isNull(1), rs.int64(1), rs.int64(5), OfferedLine{int(rs.int64(1)), rs.int64(2), rs.real(3), rs.real(4)}};
}

// An offer's lines in SrNo order (Null first, then by key, as SQL orders
// them); its products in the order of their first lines.
void setLines(OfferQtys& o, QList<RawLine>& lines)
{
    std::sort(lines.begin(), lines.end(), [](const RawLine& a, const RawLine& b) {
        return std::tie(a.numbered, a.srNo, a.key) < std::tie(b.numbered, b.srNo, b.key);
    });
    o.lines.reserve(lines.size());
    for (const RawLine& r : std::as_const(lines)) {
        const OfferedLine& l = r.line;
        o.lines << l;
        auto it = std::find_if(o.products.begin(), o.products.end(), [&](const ProductQty& q) { return q.prdId == l.prdId; });
        if (it == o.products.end()) {
            ProductQty q;
            q.prdId = l.prdId;
            q.rate = l.rate;
            o.products << q;
            it = o.products.end() - 1;
        }
        it->offered += l.qty;
    }
}

// The takings of one year file under the definition within the window; only
// of the bases named in `trnIds` when that list is short.
TakenMap readTaken(const db::ConnPtr& cn, const OfferFilter& f, const DateWindow& w, const QSet<qint64>& trnIds,
                   bool executions)
{
    TakenMap out;
    QVariantList p{f.agQDefId, f.newId};
    QString sql = QStringLiteral("select t2.DocType, t2.TrnId, t3.PrdId, t3.Qty, t1.DocPref, t1.DocNo, t1.DocDate "
                                 "from LnkTrn2 t2 join LnkTrn1 t1 on t1.LnkTrn1Id = t2.LnkTrn1Id "
                                 "join LnkTrn3 t3 on t3.LnkTrn2Id = t2.LnkTrn2Id "
                                 "where t2.AgQDefId = ? and t2.NewId = ?");
    if (trnIds.size() <= kChunk) {
        sql += QStringLiteral(" and t2.TrnId in (%1)").arg(placeholders(int(trnIds.size())));
        for (qint64 id : trnIds)
            p << id;
    }
    addWindow(sql, p, QStringLiteral("t1.DocDate"), w);
    if (executions)
        sql += QStringLiteral(" order by t1.DocDate, t1.LnkTrn1Id, t3.LnkTrn3Id");
    db::RowReader rs(cn, sql, p);
    while (rs.next()) {
        const qint64 trnId = rs.int64(1);
        if (!trnIds.contains(trnId))
            continue;
        Taken& t = out[TakenKey{normType(rs.value(0)), trnId, rs.int64(2)}];
        const double qty = rs.real(3);
        t.qty += qty;
        if (executions)
            t.executions << Execution{rs.value(4).toString(), rs.real(5), dayOf(rs.value(6)), qty};
    }
    return out;
}

// The copies that another year file holds of the offers: by copy key, the
// (type, id) of each copy and its date.
struct Copy {
    QString docType;
    qint64 trnId;
    QDate docDate;
};
QHash<CopyKey, QList<Copy>> readCopies(const db::ConnPtr& cn, const OfferFilter& f)
{
    QHash<CopyKey, QList<Copy>> out;
    auto rs = cn->query(QStringLiteral("select OldId, DocId, DocPref, DocNo, ActId, DocType, TrnId, DocDate from LnkNew1 "
                                       "where AgQDefId = ? and NewId = ?"),
                        {f.agQDefId, f.newId});
    while (rs.next())
        out[CopyKey{rs.value(0).toInt(), rs.value(1).toInt(), rs.value(2).toString().trimmed().toUpper(),
                    rs.value(3).toDouble(), rs.value(4).toLongLong()}]
            << Copy{normType(rs.value(5)), rs.value(6).toLongLong(), dayOf(rs.value(7))};
    return out;
}

void addTaken(OfferQtys& o, const TakenMap& taken, const QString& docType, qint64 trnId)
{
    for (ProductQty& q : o.products) {
        const auto it = taken.constFind(TakenKey{docType, trnId, q.prdId});
        if (it == taken.constEnd())
            continue;
        q.taken += it->qty;
        q.executions += it->executions;
    }
}

// Headers of the bases of one year file, by (type, id).
void readHeaders(const db::ConnPtr& cn, QList<OfferQtys*>& offers)
{
    QHash<QString, QList<qint64>> idsOf;
    QSet<QPair<QString, qint64>> listed;
    for (const OfferQtys* o : offers)
        if (!listed.contains({o->docType, o->trnId})) {
            listed.insert({o->docType, o->trnId});
            idsOf[o->docType] << o->trnId;
        }
    QHash<QPair<QString, qint64>, BaseHeader> found;
    for (auto it = idsOf.cbegin(); it != idsOf.cend(); ++it) {
        QString head;
        if (it.key() == QLatin1String("1"))
            head = QStringLiteral("select SPId, IdMark1, IdMark2, CASE WHEN coalesce(CustId, 0) <> 0 THEN CustId ELSE Act1Id END "
                                  "from SP where SPId in (%1)");
        else if (it.key() == QLatin1String("2"))
            head = QStringLiteral("select SPOrdId, IdMark1, IdMark2, Act1Id from SPOrd where SPOrdId in (%1)");
        else if (it.key() == QLatin1String("3"))
            head = QStringLiteral("select s.SPOrdSchId, o.IdMark1, o.IdMark2, o.Act1Id from SPOrdSch s "
                                  "join SPOrd o on o.SPOrdId = s.SPOrdId where s.SPOrdSchId in (%1)");
        else
            continue;
        const QList<qint64>& ids = it.value();
        for (int i = 0; i < ids.size(); i += kChunk) {
            const int n = int(std::min<qsizetype>(kChunk, ids.size() - i));
            QVariantList p;
            for (int k = 0; k < n; ++k)
                p << ids.at(i + k);
            db::RowReader rs(cn, head.arg(placeholders(n)), p);
            while (rs.next())
                found.insert({it.key(), rs.int64(0)},
                             BaseHeader{true, rs.value(1).toString(), rs.value(2).toString(), rs.int64(3)});
        }
    }
    for (OfferQtys* o : offers)
        o->header = found.value({o->docType, o->trnId});
}

}  // namespace

double ProductQty::pending() const
{
    db::FigureSum left;
    left.add(offered);
    left.subtract(taken);
    return left.value();
}

const ProductQty* OfferQtys::product(qint64 prdId) const
{
    for (const ProductQty& q : products)
        if (q.prdId == prdId)
            return &q;
    return nullptr;
}

QString DocNumber(const QString& docPref, double docNo)
{
    return docPref + QString::number(qint64(std::llround(docNo)));
}

struct LinkQtyReader::State {
    db::ConnPtr year;
    OfferFilter filter;
    ReadOptions options;
    OfferQuery query;
    QList<OfferQtys> offers;
    QHash<qint64, int> indexOf;              // offer key -> place in `offers`
    TakenMap own;                            // the current file's takings
    std::vector<TakenMap> theirs;            // another year file's takings
    QList<QList<QPair<int, Copy>>> heldOf;   // per offer: its copies (file in `theirs`, the copy)
    int next = 0;                            // the first offer not yet complete

    // The offer's lines and products, then what was taken from it: in the
    // current file, then in each other file that holds a copy of it.
    void complete(int k, QList<RawLine>& lines)
    {
        OfferQtys& o = offers[k];
        setLines(o, lines);
        addTaken(o, own, o.docType, o.trnId);
        for (const auto& [file, c] : std::as_const(heldOf[k]))
            addTaken(o, theirs[size_t(file)], c.docType, c.trnId);
        if (options.executions)
            for (ProductQty& q : o.products)
                std::stable_sort(q.executions.begin(), q.executions.end(),
                                 [](const Execution& a, const Execution& b) { return a.docDate < b.docDate; });
    }
};

LinkQtyReader::LinkQtyReader(const db::ConnPtr& year, int oldId, const CompanyYearFiles* others, const OfferFilter& filter,
                             const DateWindow& taken, const ReadOptions& options, QStringList* failed)
    : d(std::make_unique<State>())
{
    d->year = year;
    d->filter = filter;
    d->options = options;
    d->query = offerQuery(filter);
    d->offers = readOfferRows(year, d->query);
    QList<OfferQtys>& offers = d->offers;
    if (offers.isEmpty())
        return;
    d->heldOf.resize(offers.size());
    QSet<qint64> trnIds;
    for (int k = 0; k < offers.size(); ++k) {
        d->indexOf.insert(offers.at(k).lnkNew1Id, k);
        trnIds.insert(offers.at(k).trnId);
    }

    // The current file's takings count for every offer it holds.
    d->own = readTaken(year, filter, taken, trnIds, options.executions);

    // Another year file's takings count for the offers it holds a copy of.
    struct Other {
        int oldId;
        QString name;
        db::ConnPtr cn;
    };
    QList<Other> files;
    if (others)
        for (const auto& y : others->years)
            if (y.oldId != oldId && y.cn)
                files << Other{y.oldId, y.dbName, y.cn};
    for (const Other& y : std::as_const(files)) {
        try {
            const auto copies = readCopies(y.cn, filter);
            if (copies.isEmpty())
                continue;
            QList<QPair<int, Copy>> held;
            QSet<qint64> heldIds;
            for (int k = 0; k < offers.size(); ++k) {
                const OfferQtys& o = offers.at(k);
                const auto it = copies.constFind(keyOf(o));
                if (it == copies.constEnd())
                    continue;
                // One copy per file counts (a second one repeats the same takings).
                for (const Copy& c : *it)
                    if (c.docDate <= o.docDate) {
                        held << qMakePair(k, c);
                        heldIds.insert(c.trnId);
                        break;
                    }
            }
            if (held.isEmpty())
                continue;
            d->theirs.push_back(readTaken(y.cn, filter, taken, heldIds, options.executions));
            const int file = int(d->theirs.size() - 1);
            for (const auto& [k, c] : std::as_const(held))
                d->heldOf[k] << qMakePair(file, c);
        } catch (const db::DbError& e) {
            if (failed)
                *failed << y.name + QStringLiteral(": ") + e.description();
        }
    }

    if (options.headers) {
        QHash<int, QList<OfferQtys*>> byYear;
        for (OfferQtys& o : offers)
            byYear[o.oldId] << &o;
        for (auto it = byYear.begin(); it != byYear.end(); ++it) {
            db::ConnPtr cn = it.key() == oldId ? year : nullptr;
            QString name;
            for (const Other& y : std::as_const(files))
                if (y.oldId == it.key()) {
                    cn = y.cn;
                    name = y.name;
                }
            if (!cn)
                continue;   // a year without a file: the headers stay not found
            try {
                readHeaders(cn, it.value());
            } catch (const db::DbError& e) {
                if (!failed || cn == year)
                    throw;
                *failed << name + QStringLiteral(": ") + e.description();
            }
        }
    }
}

LinkQtyReader::~LinkQtyReader() = default;

const QList<OfferQtys>& LinkQtyReader::offers() const { return d->offers; }

void LinkQtyReader::readLines(const std::function<bool(int)>& done)
{
    const int n = int(d->offers.size());
    if (d->next >= n)
        return;
    QVariantList p;
    db::RowReader rs(d->year, linesSql(d->year, d->query, d->filter.prdId, n, true, p), p);
    QList<RawLine> lines;
    int at = -1;   // the offer whose lines are being read
    // Completes the offers up to `upTo` (those before it without lines).
    auto completeTo = [&](int upTo) {
        for (; d->next <= upTo && d->next < n; ++d->next) {
            QList<RawLine> none;
            d->complete(d->next, d->next == at ? lines : none);
            if (!done(d->next)) {
                d->next = n;
                return false;
            }
        }
        return true;
    };
    while (rs.next()) {
        const auto it = d->indexOf.constFind(rs.int64(0));
        if (it == d->indexOf.cend())
            continue;
        if (*it != at) {
            if (at >= 0 && !completeTo(at))
                return;
            at = *it;
            lines.clear();
        }
        lines << rawLine(rs);
    }
    completeTo(n - 1);
}

void LinkQtyReader::readAllLines()
{
    const int n = int(d->offers.size());
    if (n == 0)
        return;
    QVariantList p;
    QList<QList<RawLine>> raw(n);
    {
        db::RowReader rs(d->year, linesSql(d->year, d->query, d->filter.prdId, n, false, p), p);
        while (rs.next()) {
            const auto it = d->indexOf.constFind(rs.int64(0));
            if (it != d->indexOf.cend())
                raw[*it] << rawLine(rs);
        }
    }
    for (int k = 0; k < n; ++k)
        d->complete(k, raw[k]);
    d->next = n;
}

QList<OfferQtys> ReadLinkQtys(const db::ConnPtr& year, int oldId, const CompanyYearFiles* others, const OfferFilter& filter,
                              const DateWindow& taken, const ReadOptions& options, QStringList* failed)
{
    LinkQtyReader r(year, oldId, others, filter, taken, options, failed);
    r.readAllLines();
    return std::move(r.d->offers);
}

}  // namespace docs::links
