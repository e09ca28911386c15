/*
 * Keeps dated rows in PrtyWRate and reads tax figures back from them. The update routines first
 * fetch the newest matching row, then compare its day and figures with the new ones, and leave the
 * writing to SavePrtyWRateRow or SaveRateRow, which run their own transaction. The tax look-ups
 * use the same newest-row query with other conditions. Database errors are caught within each
 * public routine and shown as a notice, so a caller can't tell from the return that a write
 * failed.
 */
#include "engine/PrtyRates.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibPrdAdd.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

using namespace ui;

namespace {

void utilNotice(const QString& code, const db::DbError& e, int icon = vbInformation)
{
    LibNotice(code, e, icon, QStringLiteral("Informative message"));
}

void qaNotice(const QString& code, const db::DbError& e)
{
    MsgBox(code + QString::number(e.number()) + QLatin1Char(' ') + e.source() + QStringLiteral("\r\n") + e.description(),
           vbInformation, QStringLiteral("Informative message"));
}

// An id of 0 means that no row was found; callers test it before they rely on the date or the
// figures.
struct NewestRow {
    qint64 id = 0;
    QDate date;
    db::Table row;   // its columns, one row
    double num(const char* c) const { return Val(row.value(0, QLatin1String(c))); }
};

// The newest row that the query finds (larger key first on one day).
NewestRow newestRow(const db::ConnPtr& cn, const QString& where, const QVariantList& params)
{
    NewestRow r;
    // The condition is pasted into the statement, so it must be fixed text, with its values passed
    // in params in the order of the question marks. With two rows on one day the larger key comes
    // first, so the row added last counts.
    r.row = cn->fetchAll(QStringLiteral("select * from PrtyWRate where ") + where +
                             QStringLiteral(" order by RateDate desc, PrtyWRateId desc limit 1"),
                         params);
    if (!r.row.isEmpty()) {
        r.id = r.row.value(0, QStringLiteral("PrtyWRateId")).toLongLong();
        r.date = db::fromIsoDate(r.row.value(0, QStringLiteral("RateDate")));
    }
    return r;
}

// Shared body of the two public forms. With a newest row of 1 April at sales rate 100, a call for
// 5 April at 100 writes nothing, and one at 110 adds a row. A call for 1 April overwrites that row
// even at 100, so that its other figures are brought up to date too.
void upPrtyWRate(const db::ConnPtr& cnIn, qint64 prdId, const QDate& rateDate, qint64 actId, int newId,
                 const PrtyWRateFigures& f, bool withTax)
{
    try {
        auto cn = RequireConn(cnIn);
        QString where = QStringLiteral("NewId = ? and PrdId = ? and RateType = '1'");
        QVariantList params{newId, prdId};
        if (actId >= 1) {
            where += QStringLiteral(" and ActId = ?");
            params << actId;
        }
        const NewestRow newest = newestRow(cn, where, params);
        // Without any history there is nothing to compare, so the first row is written whatever
        // its figures.
        if (newest.id == 0) {
            SavePrtyWRateRow(cn, 0, newId, prdId, actId, 1, rateDate, f);
            return;
        }
        const bool sameDay = newest.date == rateDate;
        bool differs = newest.num("SalRate") != f.salRate;
        // The tax figures count as a difference just for a party; without one the sales rate alone
        // decides.
        if (withTax && actId >= 1)
            differs = differs || newest.num("TaxType") != f.taxType || newest.num("TaxRate") != f.taxRate;
        if (!sameDay && differs)
            SavePrtyWRateRow(cn, 0, newId, prdId, actId, 1, rateDate, f);
        else if (sameDay)
            SavePrtyWRateRow(cn, newest.id, newId, prdId, actId, 2, rateDate, f);
    } catch (const db::DbError& e) {
        // Catches a failed connection or look-up; SavePrtyWRateRow reports its own database errors
        // and returns normally.
        qaNotice(QStringLiteral("(QAUtil01.UpPrtyWRate) "), e);
    }
}

double gridVal(ui::FlexGrid* grid, int row, int col)
{
    // A missing grid or a cell beyond its size reads as 0, and SaveRateRow then stores that 0 as
    // the companion figure.
    if (!grid || row < 0 || row >= grid->rows() || col >= grid->cols())
        return 0;
    return Val(grid->textMatrix(row, col));
}

// The column that SaveRateRow compares and writes for a kind.
QString figureColumn(int kind)
{
    // The result becomes part of SQL text, so it comes from this fixed list; a kind outside 1 to 6
    // gives an empty name, which SaveRateRow tests before its comparison.
    switch (kind) {
    case 1: return QStringLiteral("SalRate");
    case 2: return QStringLiteral("PurRate");
    case 3: return QStringLiteral("MRP");
    case 4: return QStringLiteral("TaxType");
    case 5: return QStringLiteral("TaxRate");
    case 6: return QStringLiteral("DiscRate");
    default: return {};
    }
}

}  // namespace

void UpPrtyWRate(const db::ConnPtr& cnMst, qint64 prdId, const QDate& rateDate, qint64 actId, int newId,
                 const PrtyWRateFigures& f)
{
    upPrtyWRate(cnMst, prdId, rateDate, actId, newId, f, false);
}

void UpPrtyWRateTax(const db::ConnPtr& cnMst, qint64 prdId, const QDate& rateDate, qint64 actId, int newId,
                    const PrtyWRateFigures& f)
{
    upPrtyWRate(cnMst, prdId, rateDate, actId, newId, f, true);
}

void SavePrtyWRateRow(const db::ConnPtr& cnMst, qint64 rowId, int newId, qint64 prdId, qint64 actId, int mode,
                      const QDate& rateDate, const PrtyWRateFigures& f)
{
    try {
        auto cn = RequireConn(cnMst);
        db::Transaction tr(cn);
        qint64 id = rowId;
        // Mode 1 ignores rowId and takes a new key; any other mode updates the row rowId.
        if (mode == 1) {
            id = NewKey(cn, QStringLiteral("PrtyWRate"), QStringLiteral("PrtyWRateId"));
            // Inserts just the key and the company. The update below fills in the rest within the
            // same transaction, so both steps are committed together.
            cn->exec(QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewID) values (?, ?)"), {id, newId});
        }
        // One input figure serves two columns, and the one not chosen is cleared: markDiscRate
        // 12.5 with markSel 1 gives MarkRate 12.5 and DiscRate 0, with any other markSel the
        // reverse. WSMethod is stored as text with a trailing blank, so 2 becomes "2 ".
        const bool markUp = f.markSel == 1;
        cn->exec(QStringLiteral("update PrtyWRate set PrdId = ?, RateType = '1', RateDate = ?, ActId = ?, SalRate = ?, "
                                "WSMethod = ?, WSRate = ?, MarkRate = ?, DiscRate = ?, PurRate = ?, WSQty = ?, TaxType = ?, "
                                "TaxRate = ?, MRP = ? where PrtyWRateId = ?"),
                 {prdId, rateDate, actId, f.salRate, QString::number(f.wsMethod) + QLatin1Char(' '), f.wsRate,
                  markUp ? f.markDiscRate : 0.0, markUp ? 0.0 : f.markDiscRate, f.purRate, f.wsQty, f.taxType, f.taxRate,
                  f.mrp, id});
        tr.commit();
    } catch (const db::DbError& e) {
        utilNotice(QStringLiteral("(Util-01/16) "), e);
    }
}

void UpRatePrd(ui::FlexGrid* grid, int row, const db::ConnPtr& cnMst, qint64 prdId, const QDate& rateDate, qint64 actId,
               int kind, double value, int newId, int updGeneral, int updParty)
{
    // Other kinds return before the connection is even looked at.
    if (kind != 1 && kind != 2 && kind != 4 && kind != 5)
        return;
    const QString compared = kind == 1 ? QStringLiteral("SalRate") : QStringLiteral("PurRate");
    try {
        auto cn = RequireConn(cnMst);
        // Runs the look-up and the write for one level, party or general. The bound of the day
        // after rateDate, compared with "less than", takes in the whole of rateDate and leaves out
        // later rows.
        auto keep = [&](const QString& where, const QVariantList& params, qint64 rowActId) {
            const NewestRow newest = newestRow(cn, where, params);
            // A row of the same day is passed on even when its figure is unchanged, because
            // SaveRateRow also refreshes the companion figures from the grid.
            const bool write = newest.id == 0 || newest.date == rateDate ||
                               Val(newest.row.value(0, compared)) != value;
            if (write)
                SaveRateRow(grid, row, cn, newest.id, newId, prdId, rowActId, value, kind, rateDate);
        };
        // The party and general rows are saved in separate transactions. A database error inside
        // the first save is reported there, and the general row is still attempted.
        if (actId > 0 && updParty == 1)
            keep(QStringLiteral("NewId = ? and RateDate < ? and PrdId = ? and ActId = ? and RateType = '2'"),
                 {newId, rateDate.addDays(1), prdId, actId}, actId);
        // Passing 0 as the party makes SaveRateRow store RateType 1, which is what this condition
        // searches for.
        if (updGeneral == 1)
            keep(QStringLiteral("NewId = ? and RateDate < ? and PrdId = ? and RateType = '1'"),
                 {newId, rateDate.addDays(1), prdId}, 0);
    } catch (const db::DbError& e) {
        qaNotice(QStringLiteral("(QAUtil01.UpRatePrd) "), e);
    }
}

void SaveRateRow(ui::FlexGrid* grid, int row, const db::ConnPtr& cnMst, qint64 rowId, int newId, qint64 prdId,
                 qint64 actId, double value, int kind, const QDate& rateDate)
{
    const QString column = figureColumn(kind);
    try {
        auto cn = RequireConn(cnMst);
        db::Transaction tr(cn);
        qint64 id = rowId;
        // Decides between overwriting and adding. For a row of 1 April with SalRate 100, saving
        // 110 for 5 April sets id to 0 and so adds a row, while saving 100 keeps the key and moves
        // the row to 5 April.
        if (id != 0 && !column.isEmpty()) {
            auto cur = cn->query(QStringLiteral("select RateDate, %1 from PrtyWRate where PrtyWRateId = ?").arg(column), {id});
            if (cur.next() && cur.date(QStringLiteral("RateDate")) != rateDate && cur.num(column) != value)
                id = 0;
        }
        if (id == 0) {
            id = NewKey(cn, QStringLiteral("PrtyWRate"), QStringLiteral("PrtyWRateId"));
            cn->exec(QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewID) values (?, ?)"), {id, newId});
        }
        // RateType follows from the party: below 1 the row is general (1), otherwise it belongs to
        // the party (2).
        cn->exec(QStringLiteral("update PrtyWRate set PrdId = ?, RateType = ?, RateDate = ?, ActId = ? where PrtyWRateId = ?"),
                 {prdId, actId < 1 ? QStringLiteral("1") : QStringLiteral("2"), rateDate, actId, id});
        // Kinds 1 and 2 also overwrite companion figures from fixed grid columns, so the grid's
        // layout must match these numbers. Kinds 3 to 6 touch their own column and leave the other
        // figures of an existing row alone.
        switch (kind) {
        case 1:
            cn->exec(QStringLiteral("update PrtyWRate set SalRate = ?, MRP = ?, TaxType = ?, TaxRate = ? where PrtyWRateId = ?"),
                     {value, gridVal(grid, row, 12), gridVal(grid, row, 30), gridVal(grid, row, 21), id});
            break;
        case 2:
            cn->exec(QStringLiteral("update PrtyWRate set PurRate = ?, SalRate = ?, TaxType = ?, TaxRate = ? where PrtyWRateId = ?"),
                     {value, gridVal(grid, row, 29), gridVal(grid, row, 34), gridVal(grid, row, 23), id});
            break;
        case 3: case 4: case 5: case 6:
            cn->exec(QStringLiteral("update PrtyWRate set %1 = ? where PrtyWRateId = ?").arg(column), {value, id});
            break;
        default: break;
        }
        tr.commit();
    } catch (const db::DbError& e) {
        utilNotice(QStringLiteral("(Util-01/08) "), e);
    }
}

double GetTaxInfo(qint64 prdId, const QDate& date, int newId, const db::ConnPtr& cnMst, int what)
{
    try {
        auto cn = RequireConn(cnMst);
        // DefType tells whether PrdId holds a product (1), a group (2) or a main group (3). Rows
        // with tax type 0 are passed over, so a newer one doesn't hide an older row that has a
        // type.
        auto level = [&](qint64 id, const char* defType) {
            return newestRow(cn,
                             QStringLiteral("NewId = ? and PrdId = ? and trim(DefType) = ? and RateDate < ? and TaxType > 0"),
                             {newId, id, QLatin1String(defType), date.addDays(1)});
        };
        NewestRow found = level(prdId, "1");
        if (found.id == 0) {
            qint64 grpId = 0;
            auto g = cn->query(QStringLiteral("select PrdGrpId from PrdMst where PrdId = ?"), {prdId});
            // An unknown product is reported, but the search goes on with group 0 instead of
            // stopping.
            if (g.next())
                grpId = g.lng(QStringLiteral("PrdGrpId"));
            else
                utilNotice(QStringLiteral("(Util-01/10) "),
                           db::DbError(db::ErrorKind::Other, 13, QStringLiteral("Type mismatch")));
            // Lets go of the product query before the next look-ups run on the connection.
            g = db::Recordset();
            found = level(grpId, "2");
            if (found.id == 0) {
                const qint64 mnId = qint64(Val(GetFldVal(cn, QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpId = ?"),
                                                         {grpId})));
                found = level(mnId, "3");
            }
        }
        if (found.id == 0)
            return 0;
        // Any other value of what gives 0, the same answer as when no row is found.
        return what == 1 ? found.num("TaxType") : what == 2 ? found.num("TaxRate") : 0;
    } catch (const db::DbError& e) {
        utilNotice(QStringLiteral("(Util-01/10) "), e);
        return 0;
    }
}

void FillGridTax(ui::FlexGrid* grid, qint64 prdId, const QDate& date, const db::ConnPtr& cnMst, int taxTypeCol,
                 int taxRateCol)
{
    try {
        // The company comes from the global context, not from a parameter. Rows with a rate of 0
        // are skipped, so an older row with a positive rate can supply both figures.
        const NewestRow r = newestRow(RequireConn(cnMst),
                                      QStringLiteral("NewId = ? and PrdId = ? and RateType = '1' and RateDate < ? and TaxRate > 0"),
                                      {G.intNewId, prdId, date.addDays(1)});
        if (r.id == 0 || !grid)
            return;
        // Writes to the grid's current row, so the caller must have selected the right one
        // beforehand.
        grid->setTextMatrix(grid->row(), taxTypeCol, Str(r.row.value(0, QStringLiteral("TaxType"))));
        grid->setTextMatrix(grid->row(), taxRateCol, Str(r.row.value(0, QStringLiteral("TaxRate"))));
    } catch (const db::DbError& e) {
        utilNotice(QStringLiteral("(Util-01/18 Tax info) "), e, vbExclamation);
    }
}
