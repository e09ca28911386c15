// Pending quantities of link offers, counted over every year file of a
// company.
//
// The pending quantity of one offer (a base document's LnkNew1 row) and one
// product is what the base document offered (LnkNew2.Qty of the offer in the
// base document's own year file) less what documents made from it took
// (LnkTrn3.Qty under LnkTrn2 rows naming the offer's AgQDefId, TrnId and
// DocType, whose LnkTrn1 document is dated on or after the offer's date). A
// year file's takings count only when that file holds a copy of the offer (a
// LnkNew1 row with the same company, year, definition, party, kind, prefix and
// number, dated on or before the offer's date); the base year always does.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// The year files of a company, opened once for a fill. The current year's
// file is the context's own connection. A file that cannot be opened or read
// is listed in `failed` (name and reason) and left out.
struct CompanyYearFiles {
    struct Year {
        qint16 oldId = 0;
        QString dbName;
        db::ConnPtr cn;
    };
    QList<Year> years;
    QStringList failed;

    // Reads OldMst of the company on the given system connection.
    static CompanyYearFiles open(int newId, const db::ConnPtr& cnSys);
    db::ConnPtr connOf(int oldId) const;
};

// The offered and taken quantities of one party's offers under one link
// definition, read with one query per year file.
class LnkPendingQtys {
public:
    // Reads every year file; a file whose query fails is added to years.failed.
    void load(CompanyYearFiles& years, qint32 agQDefId, int newId, qint64 actId);

    // The offer to count, as its LnkNew1 row gives it.
    struct Offer {
        qint16 oldId = 0;
        int docId = 0;
        QString docPref;
        double docNo = 0;
        QDate docDate;
    };
    // Offered less taken, unrounded.
    double pending(const Offer& offer, qint64 prdId) const;

    // The same for many products of one offer: the offer's rows looked up once.
    class OfferRows;
    OfferRows rowsOf(const Offer& offer) const;

private:
    // Quantities by product; an offer holds few products, so a short list.
    using PrdQtys = QList<QPair<qint64, double>>;
    static void add(PrdQtys& q, qint64 prd, double qty);
    static double qtyOf(const PrdQtys& q, qint64 prd);
    struct Row {
        QString day;        // yyyy-MM-dd
        PrdQtys offered;    // rows of the file's own year only
        PrdQtys taken;
    };
    // What ties the copies of one offer: company year, kind, prefix, number.
    struct Key {
        int oldId;
        int docId;
        QString docPref;   // trimmed, upper case
        double docNo;
        bool operator==(const Key& o) const
        {
            return oldId == o.oldId && docId == o.docId && docNo == o.docNo && docPref == o.docPref;
        }
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.oldId, k.docId, k.docPref, k.docNo); }
    };
    struct YearRows {
        qint16 oldId = 0;
        QHash<Key, QList<Row>> byKey;   // rows by copy key, in LnkNew1Id order
    };
    static Key keyOf(int oldId, int docId, const QString& docPref, double docNo);
    QList<YearRows> m_years;
};

// The rows of every year file that count for one offer.
class LnkPendingQtys::OfferRows {
public:
    double pending(qint64 prdId) const;

private:
    friend class LnkPendingQtys;
    struct Counted {
        const Row* row;
        bool baseYear;
    };
    QList<Counted> m_rows;
};

// The pending quantity of one offer and product (GetLnkPendQty of the
// library): opens the company's year files named in OldMst of `conn` (the
// system database) for the call. DocType is accepted and not used.
double GetLnkPendQty(qint32 AgQDefId, qint16 NewId, qint16 OldId, const QString& DocType, qint16 DocId,
                     const QString& DocPref, double DocNo, const QDate& DocDate, qint64 ActId, qint64 PrdId,
                     const db::ConnPtr& conn);

// Reports the year files that could not be read, once for a fill.
void ReportFailedYearFiles(const QStringList& failed);
