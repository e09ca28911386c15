/*
 * Fills the demo with prices, taxes and orders, and then sets which document kinds count in the
 * moving weighted average. One random generator runs through all the sections, so their order
 * shapes the data. The general rates come first because they fill two per-product lists, the
 * starting purchase rate and the excise flag, from which the party rates and order lines are then
 * priced. Taxes, rates and orders are each committed in their own transaction, and the settings go
 * through the save function of the rate utility.
 */
#include "admin/Demo.h"
#include "utilities/WTRateUtil.h"

#include <QRandomGenerator>

#include <cmath>

namespace admin {

namespace {

// Rounds to two decimals, with halves going away from zero: 10.127 becomes 10.13.
double money(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

// Dated general and party rates, dated taxes, the orders of the year and the
// kinds of the moving weighted average.
void DemoRates(DemoContext& dc)
{
    // Each draw advances this one sequence, so adding, removing or moving a draw changes the data
    // made after it for the same seed.
    QRandomGenerator rng(dc.options.seed + 13);
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    // Product ids are taken to run from 1 to this count without gaps; the loops and draws below
    // use the numbers directly as PrdId.
    const int products = dc.result->products;
    const QDate from = dc.result->from;
    // Both end days count, so a year from 1 April to 31 March has 364 + 1 = 365 days outside a
    // leap year.
    const int days = int(from.daysTo(dc.result->to)) + 1;

    QList<int> customers, vendors;
    {
        // Among accounts above 30, group 4 means customer and any other group falls to the
        // vendors.
        auto rs = dc.mst->query(QStringLiteral("select ActId, ActGrpId from ActMst where ActId > 30 order by ActId"));
        while (rs.next())
            (rs.lng(QStringLiteral("ActGrpId")) == 4 ? customers : vendors) << int(rs.lng(QStringLiteral("ActId")));
    }

    // The taxes every product may carry.
    {
        db::Transaction tr(dc.datSet);
        // The position fixes the TaxId, and the taxRow calls below rely on it: 1 is excise, 2
        // sales tax, 3 VAT and 4 octroi. Rows that already exist are left as they are.
        const QStringList taxes = {"Excise Duty", "Sales Tax", "VAT", "Octroi"};
        for (int i = 0; i < taxes.size(); ++i)
            dc.datSet->exec(QStringLiteral("insert into TaxMst (TaxId, TaxName) values (?, ?) on conflict do nothing"), {i + 1, taxes.at(i)});
        tr.commit();
    }

    // One slot more than the products, so that a product id is its own index; slot 0 stays unused.
    QList<double> purRate(products + 1, 0.0);
    QList<bool> excisable(products + 1, false);
    {
        db::Transaction tr(dc.mst);
        qint64 rateId = 0, taxId = 0;
        // Keys count up from 1, so the table must not hold those keys yet. General rates use type
        // 1 with party 0 and null mark-up and discount; party rates use type 2 with the account's
        // id.
        auto rateRow = [&](int prd, const char* type, const QDate& date, int act, double pur, double sal, double mrp,
                           const QVariant& mark, const QVariant& disc) {
            dc.mst->exec(QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, RateDate, ActId, "
                                        "PurRate, SalRate, MRP, MarkRate, DiscRate) values (?,?,?,?,?,?,?,?,?,?,?)"),
                         {++rateId, newId, prd, QString::fromLatin1(type), date, act, pur, sal, mrp, mark, disc});
        };
        // A tax is either a percentage or a fixed amount; callers pass 0 for the one that does not
        // apply.
        auto taxRow = [&](int prd, const QDate& date, int tax, double rate, double value) {
            dc.mst->exec(QStringLiteral("insert into PrdTax (PrdTaxId, NewId, LocId, PrdId, PrdTaxDate, TaxId, PrdTaxRate, "
                                        "PrdTaxVal, PrdTaxExt) values (?,?,0,?,?,?,?,?,'')"),
                         {++taxId, newId, prd, date, tax, rate, value});
        };

        for (int p = 1; p <= products; ++p) {
            // General rates from the year's first day, revised during the year.
            double pur = double(rng.bounded(20, 2000));
            // Keeps the rate of the year's first day. The revisions below change only the local
            // value, so party rates and orders are priced from this one.
            purRate[p] = pur;
            excisable[p] = rng.bounded(3) != 0;
            rateRow(p, "1", from, 0, pur, money(pur * 1.25), money(pur * 1.45), QVariant(), QVariant());
            if (rng.bounded(2) == 0) {
                // Revisions compound. A purchase rate of 100 sells at 125, becomes 105 and 131.25
                // here, and 109.20 and 136.50 after the second; if only the second happens it is
                // 104. Their dates, days 120 to 149 and 240 to 269 after the start, cannot cross.
                pur = money(pur * 1.05);
                rateRow(p, "1", from.addDays(120 + rng.bounded(30)), 0, pur, money(pur * 1.25), money(pur * 1.45),
                        QVariant(), QVariant());
            }
            if (rng.bounded(3) == 0) {
                pur = money(pur * 1.04);
                rateRow(p, "1", from.addDays(240 + rng.bounded(30)), 0, pur, money(pur * 1.25), money(pur * 1.45),
                        QVariant(), QVariant());
            }

            // Taxes: excise on excisable goods, sales tax replaced by VAT mid-year,
            // octroi as a fixed amount on a few products.
            if (excisable[p])
                taxRow(p, from, 1, 16, 0);
            taxRow(p, from, 2, rng.bounded(2) ? 12.5 : 4, 0);
            if (rng.bounded(2) == 0)
                taxRow(p, from.addDays(180), 3, 12.5, 0);
            if (rng.bounded(5) == 0)
                taxRow(p, from, 4, 0, double(rng.bounded(5, 50)));
        }

        // Party rates: agreed purchase rates with vendors, sales rates with
        // customers, with the discount and mark-up of the agreement.
        const int perParty = qMax(3, products / 8);
        for (int v : vendors)
            for (int k = 0; k < perParty; ++k) {
                const int p = 1 + rng.bounded(products);
                // Vendors agree to 90 to 97 percent of the starting rate, so 200 becomes 180 to
                // 194.
                const double pur = money(purRate[p] * (0.9 + rng.bounded(8) / 100.0));
                rateRow(p, "2", from.addDays(rng.bounded(days / 2)), v, pur, money(pur * 1.2), 0, 0.0,
                        double(rng.bounded(2, 10)));
            }
        for (int c : customers)
            for (int k = 0; k < perParty; ++k) {
                const int p = 1 + rng.bounded(products);
                // Customers pay 115 to 124 percent of the starting purchase rate, just under the
                // general 125: for 200, between 230 and 248.
                const double sal = money(purRate[p] * (1.15 + rng.bounded(10) / 100.0));
                rateRow(p, "2", from.addDays(rng.bounded(days / 2)), c, 0, sal, 0, double(rng.bounded(5, 20)),
                        double(rng.bounded(0, 6)));
            }
        tr.commit();
    }

    // Orders of the year: purchase orders, buying requisitions and sales
    // orders; none for a masters-only demo.
    {
        db::Transaction tr(dc.year);
        // A scale of 50 gives 20 orders and 500 gives 100. At 0 the loop is skipped, and with it
        // the division by the number of orders.
        const int orders = dc.options.scale > 0 ? qMax(20, dc.options.scale / 5) : 0;
        qint64 lineId = 0;
        int noPO = 0, noReq = 0, noSO = 0;
        for (int o = 1; o <= orders; ++o) {
            const int pick = rng.bounded(20);
            // Of twenty equally likely picks, 0 to 11 make a purchase order (2), 12 to 14 a
            // requisition (5) and 15 to 19 a sales order (1). Each kind has its own number series.
            const int kind = pick < 12 ? 2 : pick < 15 ? 5 : 1;
            const int no = kind == 2 ? ++noPO : kind == 5 ? ++noReq : ++noSO;
            const QString pref = kind == 2 ? QStringLiteral("PO") : kind == 5 ? QStringLiteral("RQ") : QStringLiteral("SO");
            // Needs at least one customer and one vendor, since at() requires a valid index.
            const int party = kind == 1 ? customers.at(rng.bounded(int(customers.size())))
                                        : vendors.at(rng.bounded(int(vendors.size())));
            // Spreads the orders evenly in date order. With 100 orders in 365 days, order 2 falls
            // 3 days after the start and order 100 falls 361 days after, so the last stays inside
            // the year.
            const QDate date = from.addDays(qint64(o - 1) * days / orders);
            const double sTaxRate = kind == 5 ? 0 : (rng.bounded(2) ? 12.5 : 4);
            const double packRate = double(rng.bounded(0, 4));
            const double etRate = rng.bounded(3) == 0 ? 2 : 0;
            const double lessRate = double(rng.bounded(0, 3));
            const int nLines = 1 + rng.bounded(10);
            double gross = 0;
            // Lines are held back because the order's row carries amounts worked out from their
            // total. Each list must keep the column order of the SPOrdDet insert below.
            QList<QVariantList> lines;
            for (int l = 1; l <= nLines; ++l) {
                const int p = 1 + rng.bounded(products);
                const double qty = double(rng.bounded(5, 200));
                const double rate = money(purRate[p] * (kind == 1 ? 1.25 : 0.95 + rng.bounded(10) / 100.0));
                const double edRate = excisable[p] && kind != 1 ? 16 : 0;
                const double edVal = money(qty * rate * edRate / 100);
                // Gross includes excise: 10 pieces at 100 with 16 percent make 1160. The order's
                // percentages are each taken on that sum and not on one another, so 12.5 percent
                // sales tax is 145.
                gross += qty * rate + edVal;
                lines.append({++lineId, o, l, p, qty, rate, 0.0, 0.0, edRate, edVal});
            }
            dc.year->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, "
                                         "STaxRate, PackChrgRate, ETRate, LessOthRate, STaxVal, AddOthVal, PackChrgVal, ETVal, "
                                         "DiscVal, LessOthVal) values (?,?,?,0,?,?,?,?,?,?,?,?,?,?,0,?,0,0,?)"),
                          {o, newId, oldId, kind, pref, no, date, party, sTaxRate, packRate, etRate, lessRate,
                           money(gross * sTaxRate / 100), money(gross * packRate / 100), money(gross * lessRate / 100)});
            for (const auto& line : lines)
                dc.year->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, SrNo, PrdId, Qty, Rate, Disc1Val, "
                                             "STax1Val, EDRate, EDVal) values (?,?,?,?,?,?,?,?,?,?)"),
                              line);
        }
        tr.commit();
    }

    // The kinds of the moving weighted average, ticked as the settings
    // window ticks them and written by its own save: buying requisitions,
    // receipts and dispatches of the store, purchase orders, and the
    // receipts from and issues to production.
    {
        QList<bool> ticked;
        // One tick for each box, in the order of DocBoxes, so the positions match. Captions are
        // compared letter for letter, spelling included; a box whose caption changes would be left
        // unticked.
        for (const wtrate::DocBox& b : wtrate::DocBoxes()) {
            const QString caption = QString::fromLatin1(b.caption);
            ticked << (caption == QLatin1String("Buying requision") || caption.startsWith(QLatin1String("(GRN)")) ||
                       caption.startsWith(QLatin1String("(GDN)")) || caption == QLatin1String("Purchase Order") ||
                       caption == QLatin1String("Receipt From Production") || caption == QLatin1String("Issue To Production"));
        }
        wtrate::SaveWTDocSet(dc.set, newId, ticked);
    }
}

}  // namespace admin
