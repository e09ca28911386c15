// The link quantities of many offers at once: what the base documents,
// orders and schedules of one link definition offered, what later documents
// took from them within a window of dates, and the base's header (party and
// marks). The link reports and the order-based reports read through it.
//
// Offers are read from the current year file (offers of earlier years carried
// into it take part unless the filter names a year). What an offer gave is
// counted in every year file that holds a copy of it (same company, base
// year, definition, party, kind, prefix and number, dated on or before it),
// so a carried offer's takings of the earlier year are deducted once. The
// header is read in the file of the offer's own year.
//
// Every read is set-based: one statement for the offers and their lines, one
// for the takings and one for the copies of each year file, and the headers
// in chunks of ids.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct CompanyYearFiles;

namespace docs::links {

// Dates of the executing documents (or of the offers) that count.
struct DateWindow {
    QDate from;   // null: no first day
    QDate to;     // null: no last day
    static DateWindow Between(const QDate& from, const QDate& to) { return {from, to}; }
    static DateWindow UpTo(const QDate& to) { return {QDate(), to}; }
    static DateWindow AnyDate() { return {}; }
    bool contains(const QDate& d) const { return (from.isNull() || d >= from) && (to.isNull() || d <= to); }
};

// Which offers are read.
struct OfferFilter {
    qint32 agQDefId = 0;
    int newId = 0;
    int oldId = -1;             // >= 0: only offers made in that year
    DateWindow offerDates;      // the offers' own dates
    qint64 actId = 0;           // the offer's party; 0: every party
    qint64 prdId = 0;           // 0: every product
    QString docType;            // with trnId: the offers of one base
    qint64 trnId = 0;
    QString docNo;              // prefix and number written together (trimmed, case ignored); empty: any
};

// One executing document's taking of a product.
struct Execution {
    QString docPref;
    double docNo = 0;
    QDate docDate;
    double qty = 0;
};

// An offer's figures for one product.
struct ProductQty {
    qint64 prdId = 0;
    double offered = 0;   // the offer's lines of the product
    double taken = 0;     // within the window, over the year files holding a copy
    double rate = 0;      // the rate of the product's first line (lowest SrNo)
    QList<Execution> executions;   // filled on request, in date order
    // What is left of the offer: the exact difference of the two as
    // figures (on their 15 significant digits and 9 decimals), so that a
    // pending 1.000056789 is that and a sum's binary noise is none.
    double pending() const;
};

// One offered line (LnkNew2), in SrNo order.
struct OfferedLine {
    int srNo = 0;
    qint64 prdId = 0;
    double qty = 0;
    double rate = 0;
};

// The base's header as its own year file holds it.
struct BaseHeader {
    bool found = false;
    QString idMark1, idMark2;
    qint64 partyId = 0;   // a document's CustId (its Act1Id when 0), an order's Act1Id
};

struct OfferQtys {
    qint64 lnkNew1Id = 0;
    int oldId = 0;
    QString docType;
    qint64 trnId = 0;
    int docId = 0;
    QString docPref;
    double docNo = 0;
    QDate docDate;
    qint64 actId = 0;     // the offer's party (LnkNew1.ActId)
    BaseHeader header;
    QList<OfferedLine> lines;       // the chosen product's lines only, when one is chosen
    QList<ProductQty> products;     // one per product of `lines`, in first-line order
    const ProductQty* product(qint64 prdId) const;
};

struct ReadOptions {
    bool headers = true;       // read each base's header
    bool executions = false;   // list the executing documents per product
};

// Reads the offers of `filter` in the current year file `year` (year id
// `oldId`) with their takings within `taken`. `others` (may be null) are the
// company's year files; the one of `oldId` is skipped. A year file that
// cannot be read is added to `failed` and left out.
QList<OfferQtys> ReadLinkQtys(const db::ConnPtr& year, int oldId, const CompanyYearFiles* others, const OfferFilter& filter,
                              const DateWindow& taken, const ReadOptions& options = {}, QStringList* failed = nullptr);

// The same read in two steps, for a caller that uses each offer as soon as
// it is complete: the constructor reads the offers, what was taken from
// them and their headers; readLines() then reads their lines offer by offer
// in key order and completes each (lines, products, takings). The offers
// are not moved meanwhile: one thread may read the lines while another uses
// the offers already complete.
class LinkQtyReader {
public:
    LinkQtyReader(const db::ConnPtr& year, int oldId, const CompanyYearFiles* others, const OfferFilter& filter,
                  const DateWindow& taken, const ReadOptions& options = {}, QStringList* failed = nullptr);
    ~LinkQtyReader();
    LinkQtyReader(const LinkQtyReader&) = delete;
    LinkQtyReader& operator=(const LinkQtyReader&) = delete;

    // In key order; without lines and products until readLines() completes them.
    const QList<OfferQtys>& offers() const;
    // Completes the offers in their order, calling done(i) once offer i is
    // complete; a false return stops the read there.
    void readLines(const std::function<bool(int)>& done);

private:
    friend QList<OfferQtys> ReadLinkQtys(const db::ConnPtr&, int, const CompanyYearFiles*, const OfferFilter&,
                                         const DateWindow&, const ReadOptions&, QStringList*);
    void readAllLines();
    struct State;
    std::unique_ptr<State> d;
};

// A document number as the reports show it: the prefix followed by the whole
// number ("N126/12"), the same on every back end.
QString DocNumber(const QString& docPref, double docNo);

}  // namespace docs::links
