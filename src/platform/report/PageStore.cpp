#include "platform/report/PageStore.h"
#include "platform/db/Server.h"

#include "platform/db/FastRows.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QIODevice>

#include <algorithm>

namespace rpt {

namespace {

struct Cancelled {};

// Hands the worker's pages to the store; stops the layout when the preview closed.
class StoreSink : public PageSink {
public:
    StoreSink(PageStore& store, const std::atomic_bool& cancel) : m_store(store), m_cancel(cancel) {}
    void page(const Page& p) override
    {
        if (m_cancel)
            throw Cancelled();
        m_store.append(p);
    }

private:
    PageStore& m_store;
    const std::atomic_bool& m_cancel;
};

class CancellableCount : public PageSink {
public:
    explicit CancellableCount(const std::atomic_bool& cancel) : m_cancel(cancel) {}
    void page(const Page&) override
    {
        if (m_cancel)
            throw Cancelled();
    }

private:
    const std::atomic_bool& m_cancel;
};

}  // namespace

PageStore::PageStore(QObject* parent) : QObject(parent) {}

PageStore::~PageStore() { stopLayout(); }

void PageStore::stopLayout()
{
    // The layout's waits for the server look at the flag: it ends within a slice of its wait.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void PageStore::start(std::unique_ptr<PreparedReport> report)
{
    std::shared_ptr<PreparedReport> rep(std::move(report));
    m_totalLater = rep->needsPageCount() && rep->totalCanComeLater();
    m_reads = rep->readsWhat();
    m_worker = std::thread([this, rep]() mutable {
        // Closing the window cancels the layout: a wait for the server goes with it.
        db::setThreadWaitLeaveFlag(&m_cancel);
        QString error;
        try {
            // The pages are laid out once, the total filled in as they are
            // read (page()), unless a total has to be known before the
            // layout: then the pages are counted first.
            int total = 0;
            if (m_totalLater)
                total = kPageTotalLater;
            else if (rep->needsPageCount()) {
                CancellableCount c(m_cancel);
                total = rep->layout(c, 0);
            }
            StoreSink sink(*this, m_cancel);
            rep->layout(sink, total);
        } catch (const Cancelled&) {
        } catch (const ReportError& e) {
            error = e.description();
        } catch (const db::DbError& e) {
            error = e.description();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // The report's connection closes on the thread that used it last;
        // the memory of its reading goes back to the system.
        rep.reset();
        db::releaseFreedMemory();
        finish(error);
    });
}

void PageStore::append(const Page& page)
{
    const QByteArray packed = pack(page);
    int n = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_file.isOpen() && !m_file.open())
            throw ReportError(ErrOutputFile, QStringLiteral("The preview's page file cannot be written: %1")
                                                 .arg(m_file.errorString()));
        if (!m_file.seek(m_bytes) || m_file.write(packed) != packed.size())
            throw ReportError(ErrOutputFile, QStringLiteral("The preview's page file cannot be written: %1")
                                                 .arg(m_file.errorString()));
        m_pages.emplace_back(m_bytes, qint32(packed.size()));
        m_bytes += packed.size();
        n = int(m_pages.size());
    }
    m_changed.wakeAll();
    if (n == 1 || n % kPagesAtATime == 0)
        emit pagesAdded(n);
}

void PageStore::finish(const QString& error)
{
    int n = 0;
    {
        QMutexLocker lock(&m_mutex);
        m_finished = true;
        m_error = error;
        n = int(m_pages.size());
    }
    m_changed.wakeAll();
    emit pagesAdded(n);
    emit finished();
}

int PageStore::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pages.size());
}

bool PageStore::isFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_finished;
}

bool PageStore::totalPending() const
{
    QMutexLocker lock(&m_mutex);
    return m_totalLater && !m_finished;
}

QString PageStore::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

qint64 PageStore::bytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

bool PageStore::waitForFinished(int milliseconds) const
{
    return waitForPages(-1, milliseconds);
}

bool PageStore::waitForPages(int pages, int milliseconds) const
{
    const QDeadlineTimer deadline(std::max(milliseconds, 0));
    QMutexLocker lock(&m_mutex);
    while (!m_finished && (pages < 0 || int(m_pages.size()) < pages))
        if (!m_changed.wait(&m_mutex, deadline))
            break;
    return m_finished;
}

Page PageStore::page(int index) const
{
    QByteArray data;
    QString total;
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= int(m_pages.size()))
            return Page();
        const auto [at, size] = m_pages.at(size_t(index));
        if (!m_file.seek(at))
            return Page();
        data = m_file.read(size);
        // While the layout goes on, the total shows the pages so far and
        // that more may come.
        if (m_totalLater)
            total = QString::number(m_pages.size()) + (m_finished ? QString() : QStringLiteral("+"));
    }
    Page p = unpack(data);
    if (!total.isEmpty())
        FillPageTotal(p, total);
    return p;
}

bool PageStore::awaitFinished()
{
    if (db::awaitServerWork([this](int ms) { return waitForFinished(ms); }))
        return true;
    stopLayout();
    QMutexLocker lock(&m_mutex);
    m_error = db::leftWaitError(m_reads).description();
    return false;
}

void PageStore::replay(PageSink& sink)
{
    if (!awaitFinished())
        throw ReportError(ErrDatabase, error());
    const int n = count();
    for (int i = 0; i < n; ++i)
        sink.page(page(i));
}

// A page as a compressed stream: its number, then per line the place, the
// kind, the type, the texts and, for cells, the index of the column list.
QByteArray PageStore::pack(const Page& page)
{
    QByteArray raw;
    {
        QDataStream out(&raw, QIODevice::WriteOnly);
        out << qint32(page.number) << qint32(page.lines.size());
        for (const PlacedLine& pl : page.lines) {
            const OutLine& l = pl.line;
            qint32 columns = -1;
            if (l.columns) {
                QMutexLocker lock(&m_mutex);   // the list is read by unpack on the window's thread
                for (size_t i = 0; i < m_columns.size(); ++i)
                    if (m_columns[i] == l.columns)
                        columns = qint32(i);
                if (columns < 0) {
                    m_columns.push_back(l.columns);
                    columns = qint32(m_columns.size() - 1);
                }
            }
            out << qint32(pl.y) << qint8(l.kind) << l.bold << l.italic << qint8(l.size) << qint32(l.parts.size());
            for (const auto& part : l.parts)
                out << qint8(part.first) << part.second;
            out << l.cells << qint32(l.spanFirst) << l.ruleAbove << columns;
        }
    }
    return qCompress(raw, 1);
}

Page PageStore::unpack(const QByteArray& data) const
{
    const QByteArray raw = qUncompress(data);
    QDataStream in(raw);
    Page page;
    qint32 number = 0, lines = 0;
    in >> number >> lines;
    page.number = number;
    page.lines.reserve(lines);
    for (qint32 i = 0; i < lines; ++i) {
        PlacedLine pl;
        OutLine& l = pl.line;
        qint32 y = 0, parts = 0, span = 1, columns = -1;
        qint8 kind = 0, size = 0;
        in >> y >> kind >> l.bold >> l.italic >> size >> parts;
        pl.y = y;
        l.kind = OutLine::Kind(kind);
        l.size = size;
        for (qint32 p = 0; p < parts; ++p) {
            qint8 align = 0;
            QString text;
            in >> align >> text;
            l.parts.append({int(align), text});
        }
        in >> l.cells >> span >> l.ruleAbove >> columns;
        l.spanFirst = span;
        if (columns >= 0) {
            QMutexLocker lock(&m_mutex);
            if (size_t(columns) < m_columns.size())
                l.columns = m_columns[size_t(columns)];
        }
        page.lines.append(pl);
    }
    return page;
}

}  // namespace rpt
