#include "reports/LinkRptRun.h"
#include "reports/WorkRuns.h"

#include "core/LibFun01.h"
#include "masters/LibWIPStk.h"
#include "platform/db/FastRows.h"
#include "platform/db/FigureSum.h"
#include "platform/db/Server.h"
#include "platform/fs/MachineLoad.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

using namespace docs::links;

namespace {

bool marksPass(const LinkRunOptions& o, const OfferQtys& b)
{
    const QString jw = o.jobWork.trimmed().toUpper(), colour = o.colour.trimmed().toUpper();
    if (jw.isEmpty() && colour.isEmpty())
        return true;
    if (b.docType == QLatin1String("1"))
        return true;
    if (b.docType != QLatin1String("2") && b.docType != QLatin1String("3"))
        return false;
    if (!b.header.found)
        return false;
    return (jw.isEmpty() || b.header.idMark1.trimmed().toUpper() == jw)
           && (colour.isEmpty() || b.header.idMark2.trimmed().toUpper() == colour);
}

QVariant orNull(bool found, const QVariant& v)
{
    return found ? v : QVariant::fromValue(nullptr);
}

// "yyyy-MM-dd" of a valid date, empty for none; written by hand, as every
// base of a long run passes here.
QString isoDay(const QDate& d)
{
    if (!d.isValid())
        return QString();
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1 || y > 9999)
        return d.toString(Qt::ISODate);
    const char16_t text[10] = {char16_t(u'0' + y / 1000),      char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),        u'-',
                               char16_t(u'0' + m / 10),        char16_t(u'0' + m % 10),       u'-',
                               char16_t(u'0' + day / 10),      char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// The offers' lines read on a helper thread while the caller writes the
// offers already complete: the year file's reading and the work file's
// writing go on side by side. The helper hands the offers over 64 at a time:
// a caller that has caught up is woken once a hand-off, not once an offer
// (on a busy machine each wake-up waits for a scheduler slice), and the
// offers left to write when the reading is over stay few. It is
// not started when the process may use no more than one processor
// (fs::CoreToSpare): the lines are then read first, on the caller's thread.
// The helper uses the year connection alone; it stops (and is waited for)
// when the caller is done or gives up.
class LinesAhead {
public:
    LinesAhead(LinkQtyReader& reader, bool helper) : m_reader(reader)
    {
        if (helper && fs::CoreToSpare())
            m_thread = std::thread([this] { read(); });
        else
            read();
    }
    ~LinesAhead()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    LinesAhead(const LinesAhead&) = delete;
    LinesAhead& operator=(const LinesAhead&) = delete;

    // Blocks until offer k is complete; throws the read's failure.
    void waitFor(int k)
    {
        if (k < m_seen)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return k < m_complete || m_finished; });
        m_seen = m_complete;
        if (k >= m_complete && m_error)
            std::rethrow_exception(m_error);
    }

private:
    // Offers a hand-off.
    static constexpr int kBatch = 64;

    void read()
    {
        std::exception_ptr error;
        int handed = 0;   // offers handed over (the helper's own count)
        try {
            m_reader.readLines([&](int k) {
                if (k + 1 - handed < kBatch)
                    return true;
                handed = k + 1;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_complete = handed;
                    if (m_stop)
                        return false;
                }
                m_changed.notify_one();
                return true;
            });
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!error)
                m_complete = int(m_reader.offers().size());
            m_error = error;
            m_finished = true;
        }
        m_changed.notify_one();
    }

    LinkQtyReader& m_reader;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_complete = 0;   // offers handed over
    bool m_finished = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    int m_seen = 0;       // the caller's last look at m_complete
};

}  // namespace

QHash<qint64, QVariant> ReadByIds(const db::ConnPtr& cn, const QString& sql, const QSet<qint64>& ids, const QVariantList& before)
{
    QHash<qint64, QVariant> out;
    const QList<qint64> list(ids.cbegin(), ids.cend());
    for (int i = 0; i < list.size(); i += 500) {
        const int n = int(std::min<qsizetype>(500, list.size() - i));
        QStringList marks;
        QVariantList p = before;
        for (int k = 0; k < n; ++k) {
            marks << QStringLiteral("?");
            p << list.at(i + k);
        }
        auto rs = cn->query(sql.arg(marks.join(QLatin1Char(','))), p);
        while (rs.next())
            if (!out.contains(rs.value(0).toLongLong()))
                out.insert(rs.value(0).toLongLong(), rs.value(1));
    }
    return out;
}

QHash<qint64, QString> NamesByIds(const db::ConnPtr& mst, const QString& table, const QString& idCol, const QString& nameCol,
                                  const QSet<qint64>& ids)
{
    QHash<qint64, QString> out;
    const auto values = ReadByIds(mst, QStringLiteral("select %1, %2 from %3 where %1 in (%4)").arg(idCol, nameCol, table, QStringLiteral("%1")), ids);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

QString BaseNumber(const OfferQtys& offer)
{
    const QString no = DocNumber(offer.docPref, offer.docNo);
    return offer.docType == QLatin1String("3") ? QStringLiteral("Sch") + no : no;
}

LinkRunResult FillLinkRun(const LinkRunOptions& o, qint32 runId, const LinkRunConnections& cn,
                          const std::function<void(int, int)>& progress, QStringList* failed)
{
    LinkRunResult res;
    ReadOptions read;
    read.headers = !o.oneDocument;
    LinkQtyReader reader(cn.year, cn.oldId, cn.others, o.filter, o.taken, read, failed);
    const QList<OfferQtys>& bases = reader.offers();
    res.bases = int(bases.size());
    // The lines come on a helper thread, unless the year connection is one
    // of those used here.
    LinesAhead lines(reader, !bases.isEmpty() && cn.year != cn.mst && cn.year != cn.work);

    // The party of each header row, its name as the masters hold it and the
    // name's place among the names (Null for a row without a party or a
    // party that is gone). The report is ordered by the place, a whole
    // number read from the run's own rows and their index: the back end
    // orders the names once, by their own collation, which decides too
    // which names are the same (one place); a sort of every line by a text
    // compared case-blind costs seconds on a server.
    auto partyOf = [&](const OfferQtys& b) -> QVariant {
        if (o.oneDocument)
            return o.kind == LinkRunOptions::Pending ? b.actId : o.docParty;
        return orNull(b.header.found, b.header.partyId);
    };
    QSet<qint64> parties;
    for (const OfferQtys& b : bases)
        if (const QVariant party = partyOf(b); !party.isNull())
            parties.insert(party.toLongLong());
    struct PartyName {
        QVariant name;
        QVariant place;
    };
    QHash<qint64, PartyName> partyName;
    if (cn.mst && !parties.isEmpty()) {
        auto readPlaces = [&](bool company) {
            partyName.clear();
            const QString sql = QStringLiteral("select ActId, ActName, dense_rank() over (order by ActName) from ActMst where ActName is not null") +
                                (company ? QStringLiteral(" and NewId = ?") : QString());
            db::RowReader rs(cn.mst, sql, company ? QVariantList{o.filter.newId} : QVariantList{});
            while (rs.next())
                if (parties.contains(rs.int64(0)))
                    partyName.insert(rs.int64(0), PartyName{rs.value(1), rs.int64(2)});
        };
        // The company's accounts; all of them when a party is of another
        // company (places of a part of the names would not compare with the rest).
        readPlaces(true);
        if (partyName.size() < parties.size()) {
            const auto named = ReadByIds(cn.mst, QStringLiteral("select ActId, ActName from ActMst where ActName is not null and ActId in (%1)"),
                                         parties);
            if (named.size() > partyName.size())
                readPlaces(false);
        }
    }

    // A year's run writes tens of megabytes.
    db::PageCacheScope cache(cn.work, 64);
    db::RunWrite t(cn.work, runId, {{QStringLiteral("TrnTmp"), QStringLiteral("TmpId")}, {QStringLiteral("TrnDetTmp"), QStringLiteral("TmpId")}});
    workruns::RunKeys trnKeys(t, cn.work, QStringLiteral("TrnTmp"), QStringLiteral("TrnId"));
    workruns::RunKeys detKeys(t, cn.work, QStringLiteral("TrnDetTmp"), QStringLiteral("TrnDetTmpId"));
    // On a server, thousands of rows a batch: fewer savepoints and round trips.
    constexpr int kServerBatch = 4096;
    db::RowWriter heads(cn.work, QStringLiteral("TrnTmp"),
                          {QStringLiteral("TrnId"), QStringLiteral("TmpId"), QStringLiteral("IdMark1"), QStringLiteral("IdMark2"),
                           QStringLiteral("ActId"), QStringLiteral("CustId"), QStringLiteral("OrdNo"), QStringLiteral("DocDate"),
                           QStringLiteral("LnkNew1Id"), QStringLiteral("PartyName"), QStringLiteral("PartyOrd")},
                        kServerBatch);
    db::RowWriter details(cn.work, QStringLiteral("TrnDetTmp"),
                          {QStringLiteral("TrnDetTmpId"), QStringLiteral("TrnId"), QStringLiteral("TmpId"), QStringLiteral("PrdId"),
                           QStringLiteral("Qty"), QStringLiteral("Rate")},
                        kServerBatch);
    for (int step = 0; step < res.bases; ++step) {
        lines.waitFor(step);
        const OfferQtys& b = bases.at(step);
        if (progress)
            progress(step + 1, res.bases);
        if (!o.oneDocument && !marksPass(o, b))
            continue;
        const QString day = isoDay(b.docDate);
        const QVariant party = partyOf(b);
        const auto named = party.isNull() ? partyName.cend() : partyName.constFind(party.toLongLong());
        const qint64 trnId = trnKeys.next();
        heads.add(trnId).add(runId);
        if (o.oneDocument) {
            heads.add(o.docMark).add(QString()).add(party).add(o.docParty);
        } else {
            const BaseHeader& h = b.header;
            heads.add(h.found ? h.idMark1 : QString()).add(h.found ? h.idMark2 : QString()).add(party).addNull();
        }
        heads.add(BaseNumber(b)).add(day).add(b.lnkNew1Id);
        if (named == partyName.cend())
            heads.addNull().addNull();
        else
            heads.add(named->name).add(named->place);
        heads.endRow();
        ++res.headers;
        for (const ProductQty& q : b.products) {
            // Offers and takings as figures, whatever decimals they hold:
            // what is pending and what was executed print as computed.
            const double pending = q.pending();
            double qty = 0;
            if (o.kind == LinkRunOptions::Pending) {
                qty = pending;
                if (qty <= 0)
                    continue;
            } else {
                // A product executed beyond its offer, or not at all, is not listed.
                qty = db::FigureOf(q.taken);
                if (qty == 0 || pending < 0)
                    continue;
            }
            details.add(detKeys.next()).add(trnId).add(runId).add(q.prdId).add(qty).add(q.rate);
            details.endRow();
            ++res.lines;
        }
    }
    heads.flush();
    details.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("TrnTmp"), QStringLiteral("TrnDetTmp")}, res.headers + res.lines);
    return res;
}

LinkRunResult FillDocAdjRun(const OfferFilter& filter, const DateWindow& taken, qint32 runId, const LinkRunConnections& cn,
                            const std::function<void(int, int)>& progress, QStringList* failed)
{
    LinkRunResult res;
    ReadOptions read;
    read.executions = true;
    const QList<OfferQtys> bases = ReadLinkQtys(cn.year, cn.oldId, cn.others, filter, taken, read, failed);
    res.bases = int(bases.size());

    QSet<qint64> prds, parties;
    for (const OfferQtys& b : bases) {
        parties.insert(b.actId);
        for (const OfferedLine& l : b.lines)
            prds.insert(l.prdId);
    }
    const auto prdName = NamesByIds(cn.mst, QStringLiteral("PrdMst"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), prds);
    const auto actName = NamesByIds(cn.mst, QStringLiteral("ActMst"), QStringLiteral("ActId"), QStringLiteral("ActName"), parties);

    db::RunWrite t(cn.work, runId, {{QStringLiteral("TrnTemN"), QStringLiteral("TmpId")}, {QStringLiteral("TrnDetTemN"), QStringLiteral("TmpId")}});
    workruns::RunKeys tKeys(t, cn.work, QStringLiteral("TrnTemN"), QStringLiteral("TId"));
    workruns::RunKeys tdKeys(t, cn.work, QStringLiteral("TrnDetTemN"), QStringLiteral("TdId"));
    db::InsertBatch heads(cn.work, QStringLiteral("TrnTemN"),
                          {QStringLiteral("TId"), QStringLiteral("TmpId"), QStringLiteral("DocDate"), QStringLiteral("DocNo"),
                           QStringLiteral("PrdName"), QStringLiteral("Qty"), QStringLiteral("party")});
    db::InsertBatch execs(cn.work, QStringLiteral("TrnDetTemN"),
                          {QStringLiteral("TdId"), QStringLiteral("TId"), QStringLiteral("TmpId"), QStringLiteral("DocDate"),
                           QStringLiteral("DocNo"), QStringLiteral("Qty")});
    int step = 0;
    for (const OfferQtys& b : bases) {
        if (progress)
            progress(++step, res.bases);
        // A base order (or a schedule's order) that is gone is skipped.
        const bool exists = b.docType == QLatin1String("1")
                            || ((b.docType == QLatin1String("2") || b.docType == QLatin1String("3")) && b.header.found);
        if (!exists)
            continue;
        const QString day = b.docDate.isValid() ? b.docDate.toString(Qt::ISODate) : QString();
        for (const OfferedLine& l : b.lines) {
            const qint64 tId = tKeys.next();
            heads.add({tId, runId, day, DocNumber(b.docPref, b.docNo).trimmed(), prdName.value(l.prdId), l.qty,
                       actName.value(b.actId)});
            ++res.headers;
            if (const ProductQty* q = b.product(l.prdId))
                for (const Execution& e : q->executions) {
                    execs.add({tdKeys.next(), tId, runId, e.docDate.isValid() ? e.docDate.toString(Qt::ISODate) : QString(),
                               DocNumber(e.docPref, e.docNo).trimmed(), e.qty});
                    ++res.lines;
                }
        }
    }
    heads.flush();
    execs.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("TrnTemN"), QStringLiteral("TrnDetTemN")}, res.headers + res.lines);
    return res;
}
