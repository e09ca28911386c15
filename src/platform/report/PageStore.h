// The pages of a preview, kept compactly and laid out as the operator looks
// at them: a worker thread lays the prepared report out while the preview
// already shows its first page; every finished page is serialised,
// compressed (a few kilobytes) and written to a temporary file, so memory
// holds only each page's place in the file however long the report. A page
// is read back only when it is painted, printed or exported.
#pragma once

#include "platform/report/Render.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QTemporaryFile>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace rpt {

class PageStore : public QObject {
    Q_OBJECT
public:
    // The pages counted at a time: pagesAdded comes with the first page and
    // then every this many.
    static constexpr int kPagesAtATime = 64;

    explicit PageStore(QObject* parent = nullptr);
    ~PageStore() override;   // stops the layout and waits for it

    // Lays the report out on a worker thread; the store owns the report from
    // here on. A report that prints its page total is laid out once and the
    // total put in as pages are read (until the layout ends, the pages so
    // far and "+"), unless the total moves a page break: then the pages are
    // counted first.
    void start(std::unique_ptr<PreparedReport> report);
    // Adds a page (the worker's sink, or a caller that has its pages).
    void append(const Page& page);
    // No more pages will come (for pages appended by a caller).
    void finish(const QString& error = QString());

    int count() const;
    bool isFinished() const;
    // The pages show a total that is not final yet.
    bool totalPending() const;
    // The layout's failure, if it failed after the first pages.
    QString error() const;
    Page page(int index) const;
    // Blocks until the layout has ended or the time is up; true when it has ended.
    bool waitForFinished(int milliseconds) const;
    // Blocks until the layout has ended, `pages` pages are there or the time
    // is up; true when it has ended.
    bool waitForPages(int pages, int milliseconds) const;
    // Waits for the layout to end as for an answer of the server (the layout
    // waits for it): told past a few seconds and left by the user, or off
    // the windows' thread by the thread's leave flag (db::awaitServerWork).
    // True once it has ended; false when the wait was left: the layout has
    // been stopped, its thread has ended, and error() says that the wait
    // was left.
    bool awaitFinished();
    // Hands every page to the sink in order, once the layout has ended
    // (awaitFinished; left: throws ReportError).
    void replay(PageSink& sink);
    // Bytes the kept pages take in the file.
    qint64 bytes() const;

signals:
    // Emitted from the worker: the first page, then every few pages.
    void pagesAdded(int count);
    void finished();

private:
    // Stops the layout and waits for its thread.
    void stopLayout();
    QByteArray pack(const Page& page);
    Page unpack(const QByteArray& data) const;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    mutable QTemporaryFile m_file;                  // the compressed pages, one after another
    std::vector<std::pair<qint64, qint32>> m_pages;  // place and size of each page in the file
    std::vector<std::shared_ptr<const QList<ColumnDef>>> m_columns;   // the distinct column lists of the lines
    qint64 m_bytes = 0;
    bool m_finished = false;
    bool m_totalLater = false;   // the pages hold the total's mark
    QString m_error;
    QString m_reads;             // what the layout reads, for the words of a wait left
    std::atomic_bool m_cancel{false};
    std::thread m_worker;
};

}  // namespace rpt
