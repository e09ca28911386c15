#include "platform/report/ReportPreview.h"

#include "platform/report/Output.h"
#include "platform/report/OutputFile.h"
#include "platform/report/PageStore.h"
#include "platform/ui/FileViews.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace rpt {

namespace {
// Pages are shown at 96 dots per inch.
constexpr double kDotsPerMm = 96.0 / 25.4;
}  // namespace

ReportPreview::ReportPreview(QList<Page> pages, const PageGeometry& g, const QString& title, int parts,
                             QWidget* parent)
    : QWidget(parent), m_store(std::make_shared<PageStore>()), m_g(g)
{
    for (const Page& p : std::as_const(pages))
        m_store->append(p);
    m_store->finish();
    setWindowTitle(title);
    build(parts);
}

ReportPreview::ReportPreview(const PageGeometry& g, std::shared_ptr<PageStore> store, const QString& title, int parts,
                             QWidget* parent, DataCheck check, int checkedPages)
    : QWidget(parent), m_store(std::move(store)), m_check(std::move(check)), m_checkedPages(checkedPages), m_g(g)
{
    setWindowTitle(title);
    // Pages arrive from the layout behind the window: the first one is shown
    // at once, later ones only move the page count on. (Connected before the
    // window is built, so no page slips between the two.)
    connect(m_store.get(), &PageStore::pagesAdded, this, [this](int n) {
        if (n > 0 && m_current == 0 && !m_shown)
            updateView();
        else
            updateLabel();
    });
    connect(m_store.get(), &PageStore::finished, this, [this] {
        // The page on screen gets the report's page total once it is known.
        if (m_totalPending)
            updateView();
        else
            updateLabel();
        // Within the window's own wait for the layout, no box opens: the
        // end is taken once the wait is over.
        if (m_waiting)
            m_endPending = true;
        else
            layoutEnded();
    });
    build(parts);
    // A layout that ended before the window heard of it is checked now.
    if (m_check && m_store->isFinished())
        QMetaObject::invokeMethod(this, [this] { pagesWhole(); }, Qt::QueuedConnection);
}

bool ReportPreview::pageChecked(int index)
{
    if (!m_check || index < m_checkedPages)
        return true;
    // The pages there now were laid out, their rows read, before the check.
    const bool finished = m_store->isFinished();
    const int laidOut = m_store->count();
    if (!m_check())
        return gone();
    m_checkedPages = laidOut;
    if (finished)
        m_check = {};   // every page checked: nothing is asked at the end
    return index < laidOut;
}

bool ReportPreview::gone()
{
    // What was shown so far goes with the window; the pages never go out.
    m_check = {};
    m_store->disconnect(this);
    close();
    return false;
}

void ReportPreview::layoutEnded()
{
    if (!m_store->error().isEmpty())
        ui::MsgBox(m_store->error(), ui::vbExclamation, QStringLiteral("Informative message"));
    else
        pagesWhole();
}

bool ReportPreview::awaitLayout()
{
    if (m_store->isFinished())
        return true;
    m_waiting = true;
    const bool ended = m_store->awaitFinished();
    m_waiting = false;
    if (std::exchange(m_endPending, false))
        QMetaObject::invokeMethod(this, [this] { layoutEnded(); }, Qt::QueuedConnection);
    return ended;
}

bool ReportPreview::pagesWhole()
{
    // Left: the layout stopped, and its end says so.
    if (!awaitLayout())
        return false;
    if (!m_check)
        return true;
    // Every page laid out before a check that passed: nothing more to ask.
    if (m_checkedPages >= m_store->count()) {
        m_check = {};
        return true;
    }
    const DataCheck check = std::exchange(m_check, {});
    if (check())
        return true;
    return gone();
}

ReportPreview::~ReportPreview()
{
    // No page news reaches a window that is going away; the store (when no
    // one else holds it) stops its layout as it goes.
    m_store->disconnect(this);
}

int ReportPreview::pageCount() const { return m_store->count(); }

void ReportPreview::waitForAllPages()
{
    awaitLayout();
    updateLabel();
}

void ReportPreview::build(int parts)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A report only reads: a wait for the server over its pages says so.
    ui::MarkReadingWindow(this);
    if (parts == 0)
        parts = WinAll;
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& name, const QString& text, auto slot) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    if (parts & WinNavigation) {
        button(QStringLiteral("cmdFirst"), QStringLiteral("|<"), [this] { showPage(0); });
        button(QStringLiteral("cmdPrev"), QStringLiteral("<"), [this] { showPage(m_current - 1); });
        m_pageLabel = new QLabel(this);
        m_pageLabel->setObjectName(QStringLiteral("lblPage"));
        bar->addWidget(m_pageLabel);
        button(QStringLiteral("cmdNext"), QStringLiteral(">"), [this] { showPage(m_current + 1); });
        button(QStringLiteral("cmdLast"), QStringLiteral(">|"), [this] { showPage(pageCount() - 1); });
        new QShortcut(QKeySequence(Qt::Key_PageDown), this, [this] { showPage(m_current + 1); });
        new QShortcut(QKeySequence(Qt::Key_PageUp), this, [this] { showPage(m_current - 1); });
    }
    if (parts & WinZoom) {
        m_zoomBox = new QComboBox(this);
        m_zoomBox->setObjectName(QStringLiteral("cboZoom"));
        for (int z : {50, 75, 100, 125, 150, 200})
            m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
        m_zoomBox->setCurrentIndex(2);
        connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
                [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
        bar->addWidget(m_zoomBox);
    }
    if (parts & WinPrint)
        button(QStringLiteral("cmdPrint"), tr("Print"), &ReportPreview::printPages);
    if (parts & WinExport)
        button(QStringLiteral("cmdExport"), tr("Export"), &ReportPreview::exportPages);
    bar->addStretch();
    if (parts & WinClose)
        button(QStringLiteral("cmdClose"), tr("Close"), &QWidget::close);
    // Escape closes the window (keyPressEvent): a key event, not a shortcut,
    // so that an Escape that closes an open list (the zoom list) stays there.

    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_canvas = new QLabel;
    m_canvas->setObjectName(QStringLiteral("PageView"));
    m_scroll->setWidget(m_canvas);
    auto* v = new QVBoxLayout(this);
    v->addLayout(bar);
    v->addWidget(m_scroll, 1);
    resize(900, 1000);
    updateView();
}

void ReportPreview::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ReportPreview::showPage(int index)
{
    if (pageCount() == 0)
        return;
    m_current = std::clamp(index, 0, pageCount() - 1);
    updateView();
}

void ReportPreview::setZoom(double z)
{
    m_zoom = std::clamp(z, 0.25, 4.0);
    updateView();
}

QImage ReportPreview::pageImage(int index, double zoom) const
{
    const double k = kDotsPerMm * zoom;
    const QSizeF mm = m_g.pageMm();
    const double w = mm.width() * k;
    const double h = mm.height() * k;
    QImage img(QSize(int(w), int(h)), QImage::Format_RGB32);
    img.fill(Qt::white);
    if (index < 0 || index >= pageCount())
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QMarginsF& m = m_g.margins;
    PainterSink::paintPage(p, QRectF(m.left() * k, m.top() * k, w - (m.left() + m.right()) * k, h - (m.top() + m.bottom()) * k),
                           m_g, m_store->page(index));
    return img;
}

void ReportPreview::updateLabel()
{
    // While pages are still being laid out the count is marked as growing.
    if (m_pageLabel)
        m_pageLabel->setText(tr("Page %1 of %2").arg(m_current + 1).arg(pageCount()) +
                             (m_store->isFinished() ? QString() : QStringLiteral("+")));
}

void ReportPreview::updateView()
{
    updateLabel();
    // A page of rows not yet checked is not shown: the blank stands until
    // the check has passed.
    const bool page = m_current < pageCount() && pageChecked(m_current);
    m_shown = m_shown || page;
    // Asked before the page is read: a total completed in between is only
    // painted once more.
    m_totalPending = m_store->totalPending();
    const QImage img = pageImage(page ? m_current : -1, m_zoom);
    m_canvas->setPixmap(QPixmap::fromImage(img));
    m_canvas->resize(img.size());
}

void ReportPreview::exportTo(const QString& fileName) const
{
    const std::shared_ptr<PageStore> store = m_store;
    WriteReportFile(fileName, ChooseFileKind(fileName, 0), m_g, [store](PageSink& s) { store->replay(s); },
                    windowTitle());
}

QString ReportPreview::exportAs(const QString& fileName, FileKind kind) const
{
    const QString name = FileNameForKind(fileName, kind);
    const std::shared_ptr<PageStore> store = m_store;
    WriteReportFile(name, kind, m_g, [store](PageSink& s) { store->replay(s); }, windowTitle());
    return name;
}

void ReportPreview::printPages()
{
    if (!pagesWhole())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(m_g.paper));
    printer.setPageOrientation(m_g.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dlg(&printer, this);
    // Printing to a file would browse with a file dialog of Qt's making,
    // whose icons read the files it lists; Export writes files instead.
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    try {
        const std::shared_ptr<PageStore> store = m_store;
        PrintReport(printer, m_g, [store](PageSink& s) { store->replay(s); });
    } catch (const ReportError& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, QStringLiteral("Informative message"));
    }
}

void ReportPreview::exportPages()
{
    if (!pagesWhole())
        return;
    // The type chosen decides the format; a name typed without its extension gets it.
    const QList<QPair<QString, FileKind>> types = {{tr("PDF (*.pdf)"), FileKind::Pdf},
                                                   {tr("Word processor (*.doc *.rtf)"), FileKind::Rtf},
                                                   {tr("Text (*.txt)"), FileKind::Text}};
    const auto dialog = ui::MakeFileDialog(this, tr("Export"), OutputFolder());
    QFileDialog& dlg = *dialog;
    dlg.setObjectName(QStringLiteral("dlgExport"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The question before replacing a file is asked once the type's
    // extension is added, through the program's own check.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters;
    for (const auto& t : types)
        filters << t.first;
    dlg.setNameFilters(filters);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString name = dlg.selectedFiles().constFirst();
    FileKind kind = FileKind::Pdf;
    for (const auto& t : types)
        if (t.first == dlg.selectedNameFilter())
            kind = t.second;
    const QString path = ConfirmOutputFile(FileNameForKind(name, kind));
    if (path.isEmpty())
        return;
    try {
        exportAs(path, kind);
    } catch (const ReportError& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, QStringLiteral("Informative message"));
    }
}

}  // namespace rpt
