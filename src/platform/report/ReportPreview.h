// The preview window of a screen run: its pages, page by page, with zoom,
// printing and export to a file.
#pragma once

#include "platform/report/Output.h"
#include "platform/report/Render.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;

namespace rpt {

class PageStore;

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    ReportPreview(QList<Page> pages, const PageGeometry& g, const QString& title, int parts,
                  QWidget* parent = nullptr);
    // The pages of a store that may still be laying them out: the window
    // shows the first page as soon as it is there. With a check of the rows
    // read (DataCheck), a page is shown only once a check that passed was
    // asked after it was laid out (its rows read): the first `checkedPages`
    // were; a page beyond them asks the check again when it is to be shown,
    // and the layout's end asks it once more unless every page was checked
    // so. A check that fails closes the window, nothing of the run shown.
    ReportPreview(const PageGeometry& g, std::shared_ptr<PageStore> store, const QString& title, int parts,
                  QWidget* parent = nullptr, DataCheck check = {}, int checkedPages = 0);
    ~ReportPreview() override;

    // Waits until every page is laid out (tests and benchmarks), as printing
    // and export wait: told and left as a wait for the server.
    void waitForAllPages();

    int pageCount() const;
    int currentPage() const { return m_current; }   // 0-based
    // A page of the report is on the canvas (not the blank of a report
    // still laying out its first page).
    bool pageShown() const { return m_shown; }
    void showPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double z);
    // Writes the pages to a file: .pdf, .doc/.rtf or text otherwise. Throws
    // ReportError, also for a file that CheckOutputFile refuses; an existing
    // file is replaced (the export dialog asks first).
    void exportTo(const QString& fileName) const;
    // Writes the pages as that kind of file (the type chosen in the export
    // dialog), under the name with the kind's extension; returns that name.
    QString exportAs(const QString& fileName, FileKind kind) const;
    // The page as an image at the current zoom (tests and thumbnails).
    QImage pageImage(int index, double zoom) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private slots:
    void printPages();
    void exportPages();

private:
    void updateView();
    void updateLabel();
    void build(int parts);
    // Whether the pages may go out: the layout ended (awaitLayout) and its
    // rows were found whole (asked once; otherwise the window closes).
    bool pagesWhole();
    // Waits for the layout's end as for an answer of the server: told past
    // a few seconds and left by the user (PageStore::awaitFinished); false
    // when left, the layout stopped (its end says so in a box).
    bool awaitLayout();
    // The layout has ended: its error said, or its rows checked.
    void layoutEnded();
    // Whether a page may be shown: laid out before a check that passed
    // (asked now when it was not yet); false closes the window when the
    // check fails.
    bool pageChecked(int index);
    bool gone();

    std::shared_ptr<PageStore> m_store;
    DataCheck m_check;
    int m_checkedPages = 0;   // with m_check: the pages laid out before the last check that passed
    PageGeometry m_g;
    int m_current = 0;
    bool m_shown = false;   // a page has been painted
    bool m_totalPending = false;   // the page on screen shows a page total still growing
    bool m_waiting = false;        // awaitLayout is waiting
    bool m_endPending = false;     // the layout ended while awaitLayout waited
    double m_zoom = 1.0;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_canvas = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QScrollArea* m_scroll = nullptr;
};

}  // namespace rpt
