/*
 * Lists the distinct dates a product has in one table and sets the chosen one in the owner's date
 * picker. A Kind record supplies the table, date column and texts, so the two derived dialogs
 * differ only in that record. PopListView has to be called before exec; it fills the list and
 * preselects the first date, takeSelected follows the selection into m_chosen, and Ok passes
 * m_chosen on.
 */
#include "masters/frmSearchRate.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/MasterErrors.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// DateSearchDialog keeps a reference to its Kind, not a copy, so these records must outlive the
// dialogs, as constants at file level do.
const DateSearchDialog::Kind kRateSearch = {"frmSearchRate", "Search Rate", "Rate Date", "PrtyWRate", "RateDate",
                                            "There is no Rate Entries for this Product."};
const DateSearchDialog::Kind kTaxSearch = {"frmSearchTax", "Search Tax", "Tax Date", "PrdTax", "PrdTaxDate",
                                           "There is no Tax Entries for this Product."};

}  // namespace

DateSearchDialog::DateSearchDialog(const Kind& kind, QWidget* owner)
    : EnterTabDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_kind(kind)
    , m_owner(owner)
{
    setObjectName(QString::fromLatin1(kind.className));
    setWindowTitle(QString::fromLatin1(kind.caption));
    resize(Twips(4005), Twips(6060));
    lvwDoc = new ui::ListView(this);
    lvwDoc->setObjectName(QStringLiteral("lvwDoc"));
    lvwDoc->addColumn(QString::fromLatin1(kind.heading), 3000);
    lvwDoc->addColumn(QStringLiteral("AscDate"), 0);
    lvwDoc->setSortKey(0, 1);
    lvwDoc->header()->setSectionsClickable(true);
    // Whichever heading is clicked, the sort runs on column 0, whose order setSortKey ties to the
    // hidden yyyyMMdd text.
    connect(lvwDoc->header(), &QHeaderView::sectionClicked, this,
            [this](int) { lvwDoc->sortByColumn(0, Qt::AscendingOrder); });
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdDoc(0)"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdDoc(1)"));
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(lvwDoc);
    root->addLayout(buttons);

    connect(lvwDoc, &QTreeWidget::itemSelectionChanged, this, &DateSearchDialog::takeSelected);
    connect(cmdOk, &QPushButton::clicked, this, [this] {
        // m_owner is a QPointer and turns null if the owner is destroyed. The date is set before
        // accept, so it is in place when exec returns.
        if (m_owner && m_chosen.isValid())
            if (auto* dtp = m_owner->findChild<ui::DatePicker*>(QStringLiteral("DTPDate")))
                dtp->setValue(m_chosen);
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DateSearchDialog::PopListView(qint64 lngPrdId)
{
    lvwDoc->clearRows();
    m_chosen = QDate();
    QList<QDate> dates;
    try {
        // Table and column names cannot be bound as parameters, so they are put into the text from
        // the Kind constants. Cutting at ten characters makes two times on 2024-03-05 one date.
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select distinct substr(%1, 1, 10) as d from %2 where NewId = ? and PrdId = ? order by d")
                .arg(QLatin1String(m_kind.dateColumn), QLatin1String(m_kind.table)),
            {G.intNewId, lngPrdId});
        while (rs.next())
            dates << db::fromIsoDate(rs.value(0));
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Search for Voucher"));
    }
    if (dates.isEmpty()) {
        ui::MsgBox(QString::fromLatin1(m_kind.emptyMessage), ui::vbInformation, QStringLiteral("Search for Voucher"));
        lvwDoc->setEnabled(false);
        cmdOk->setEnabled(false);
        return;
    }
    lvwDoc->setEnabled(true);
    cmdOk->setEnabled(true);
    for (const QDate& d : dates)
        lvwDoc->addRow({d.toString(QStringLiteral("dd/MM/yyyy")), d.toString(QStringLiteral("yyyyMMdd"))});
    m_chosen = dates.first();
    // With signals blocked, selecting row 0 does not run takeSelected; m_chosen already holds that
    // date from the line above.
    const QSignalBlocker block(lvwDoc);
    lvwDoc->setSelectedRow(0);
}

void DateSearchDialog::takeSelected()
{
    // With no row selected the former choice stands.
    const int row = lvwDoc->selectedRow();
    if (row >= 0)
        m_chosen = QDate::fromString(lvwDoc->text(row, 1), QStringLiteral("yyyyMMdd"));
}

frmSearchRate::frmSearchRate(QWidget* owner)
    : DateSearchDialog(kRateSearch, owner)
{
}

frmSearchTax::frmSearchTax(QWidget* owner)
    : DateSearchDialog(kTaxSearch, owner)
{
}
