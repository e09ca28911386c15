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
    // shows the first page as soon as it is there.
    ReportPreview(const PageGeometry& g, std::shared_ptr<PageStore> store, const QString& title, int parts,
                  QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Blocks until every page is laid out (tests and benchmarks).
    void waitForAllPages();
    // The check of the rows read (DataCheck), asked once the layout has
    // ended, before the pages are printed or exported: when they are found
    // gone the window closes.
    void setDataCheck(DataCheck check);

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
    // Whether the pages may go out: the layout ended and its rows found
    // whole (asked once); otherwise the window closes.
    bool pagesWhole();

    std::shared_ptr<PageStore> m_store;
    DataCheck m_check;
    PageGeometry m_g;
    int m_current = 0;
    bool m_shown = false;   // a page has been painted
    bool m_totalPending = false;   // the page on screen shows a page total still growing
    double m_zoom = 1.0;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_canvas = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QScrollArea* m_scroll = nullptr;
};

}  // namespace rpt
