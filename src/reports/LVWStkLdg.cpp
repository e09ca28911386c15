/*
 * Lays out the columns of a stock ledger and fills them from one run's rows in the work table
 * StkLdgr. The constructor stores its arguments, adds the columns and only then calls FillList,
 * which needs both. FillList turns each row into display cells and a parallel set of figures, and
 * GroupedList derives headings and totals from the order of the rows. Cells and figures are
 * separate, so what a row shows can differ from what it adds to a total.
 */
#include "reports/LVWStkLdg.h"

#include "core/Context.h"
#include "platform/ui/ListView.h"
#include "reports/GroupedList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Positions in the list, in the order of the addColumn calls: a column added or moved must change
// in both places. Cols comes last and so is the count, 12, that sizes each row.
enum Col { Date, DocNo, Type, Particulars, RecQty, RecRate, IsuQty, IsuRate, BalQty, TrnId, DocId, MdlId, Cols };
}

LVWStkLdg::LVWStkLdg(const StkLdgViewArgs& args, QWidget* parent) : GroupedListViewer(parent), m_args(args)
{
    setObjectName(QStringLiteral("LVWStkLdg"));
    setWindowTitle(QStringLiteral("Ledger"));
    // Lines between the cells.
    lvwLedger->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"));

    const auto L = Qt::AlignLeft, R = Qt::AlignRight;
    lvwLedger->addColumn(QStringLiteral("Date"), 1100, L);
    lvwLedger->addColumn(QStringLiteral("Doc No"), 1200, L);
    lvwLedger->addColumn(QStringLiteral("Type"), 750, L);
    lvwLedger->addColumn(QStringLiteral("Particulars"), 3000, L);
    lvwLedger->addColumn(QStringLiteral("Rec Qty"), 1000, R);
    lvwLedger->addColumn(QStringLiteral("Rec Rate"), 1000, R);
    lvwLedger->addColumn(QStringLiteral("Isu Qty"), 1000, R);
    lvwLedger->addColumn(QStringLiteral("Isu Rate"), 1000, R);
    lvwLedger->addColumn(QStringLiteral("Bal Qty"), 1000, R);
    lvwLedger->addColumn(QStringLiteral("TrnId"), 0, L);
    lvwLedger->addColumn(QStringLiteral("DocId"), 0, L);
    lvwLedger->addColumn(QStringLiteral("MdlId"), 0, L);
    FillList();
}

void LVWStkLdg::FillList()
{
    lvwLedger->clearRows();
    const QString fmt = QStringLiteral("dd/MM/yyyy");
    lblHdng->setText(QStringLiteral(" Stock Ledger ") + QStringLiteral(" From : ") + m_args.from.toString(fmt) +
                     QStringLiteral(" To : ") + m_args.to.toString(fmt) + QStringLiteral("  "));
    GroupedList g(lvwLedger, {{QStringLiteral("Main Group Total"), Qt::black, QString(), true},
                              {QStringLiteral("Sub Group Total"), QColor(255, 0, 255), QString(), true},
                              {QStringLiteral("Product Total"), QColor(0, 0, 255), QString(), false}});
    g.setLabelColumn(Particulars);
    g.setEndAsEmptyKey(true);
    g.setTotals({RecQty, IsuQty}, {RecQty, IsuQty});
    const auto F = GroupedList::Figure;
    // Blank (one blank) unless above 0.
    auto positive = [&](double v) { return v > 0 ? F(v) : QStringLiteral(" "); };
    if (G.cnWork) {
        // Totals are written when the next row's key differs, so the rows of a group must arrive
        // together; unsorted, one group would be headed and totalled several times.
        auto rs = G.cnWork->query(QStringLiteral("SELECT * FROM StkLdgr WHERE SLId = ? ORDER BY PrdMnGrp, PrdSubGrp, PrdName, TempId"),
                                  {m_args.runId});
        while (rs.next()) {
            auto num = [&](const char* c) { return rs.num(QLatin1String(c)); };
            auto txt = [&](const char* c) { return rs.str(QLatin1String(c)); };
            const double rct = num("RctQty"), isu = num("IsuQty"), rate = num("Rate");
            const bool opening = txt("DocType").trimmed().compare(QLatin1String("OPST"), Qt::CaseInsensitive) == 0;
            QVector<double> fig(Cols, 0.0);
            // Stays RctQty even on an opening row, whose cell shows OpQty: with OpQty 40 and
            // RctQty 0 the cell reads 40.00 and the receipt total gains nothing.
            fig[RecQty] = rct;
            fig[IsuQty] = isu;
            QStringList cells(Cols, QStringLiteral(" "));
            const QDate date = rs.date(QStringLiteral("DocDate"));
            cells[Date] = date.isValid() ? date.toString(QStringLiteral("dd/MM/yy")) : QStringLiteral(" ");
            cells[DocNo] = txt("DocNo");
            cells[Type] = txt("DocType");
            cells[Particulars] = txt("PartyName").trimmed();
            cells[RecQty] = positive(opening ? num("OpQty") : rct);
            // A row has a single Rate, and IsuQty decides its column: an issue of 5 at 12.5 shows
            // 12.50 under Isu Rate and a blank here.
            cells[RecRate] = isu == 0 ? positive(rate) : QStringLiteral(" ");
            cells[IsuQty] = positive(isu);
            cells[IsuRate] = isu != 0 ? positive(rate) : QStringLiteral(" ");
            // Not passed through positive, so a zero or negative balance stays visible.
            cells[BalQty] = F(num("ClStk"));
            cells[TrnId] = rs.value(QStringLiteral("TrnId")).toString();
            cells[DocId] = rs.value(QStringLiteral("DocId")).toString();
            cells[MdlId] = rs.value(QStringLiteral("MdlId")).toString();
            const QString prdName = txt("PrdName").trimmed();
            // PrdId separates products that share a name; the name serves only as heading.
            g.addRow({txt("PrdMnGrp"), txt("PrdSubGrp"), rs.value(QStringLiteral("PrdId")).toString()}, cells, fig,
                     {txt("PrdMnGrp").trimmed(), txt("PrdSubGrp").trimmed(), prdName});
        }
    }
    g.finish(QString());
}
