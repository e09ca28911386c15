/*
 * Works out pending quantities in two stages. First the company's year files are opened and one
 * query per file loads a party's offers into a hash keyed by year, kind, prefix and number; then a
 * lookup gathers the rows matching one offer and subtracts what was taken from what was offered.
 * The loading must come first, since the lookup reads only memory. Files that fail are collected
 * by name along the way, so the rest still count and the user can be told once at the end.
 */
#include "masters/LibWIPStk.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/db/FigureSum.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

namespace {

// Keeps the date part of a stored value, so "2024-03-05 00:00:00" becomes "2024-03-05". ISO days
// sort as text in date order, which the comparison in rowsOf relies on. A null gives an empty
// string, which sorts before every day.
QString dayOf(const QVariant& v)
{
    return v.toString().left(10);
}

// One statement per year file: the offered quantities of the file's own
// offers (rows with Part = 0), and the quantities taken from every offer the
// file holds, its own and copies of other years' (Part = 1), by offer row and
// product.
const char* kYearRowsSql =
    "select 0 as Part, n.LnkNew1Id, n.OldId, n.DocId, n.DocPref, n.DocNo, n.DocDate, n2.PrdId, figsum(n2.Qty) as Qty "
    "from LnkNew1 n left join LnkNew2 n2 on n2.LnkNew1Id = n.LnkNew1Id "
    "where n.AgQDefId = ? and n.NewId = ? and n.ActId = ? and n.OldId = ? "
    "group by n.LnkNew1Id, n2.PrdId "
    "union all "
    "select 1, n.LnkNew1Id, n.OldId, n.DocId, n.DocPref, n.DocNo, n.DocDate, t3.PrdId, figsum(t3.Qty) "
    "from LnkNew1 n "
    "join LnkTrn2 t2 on t2.AgQDefId = n.AgQDefId and t2.TrnId = n.TrnId "
    "and upper(trim(t2.DocType)) = upper(trim(n.DocType)) "
    "join LnkTrn1 t1 on t1.LnkTrn1Id = t2.LnkTrn1Id and substr(t1.DocDate, 1, 10) >= substr(n.DocDate, 1, 10) "
    "join LnkTrn3 t3 on t3.LnkTrn2Id = t2.LnkTrn2Id "
    "where n.AgQDefId = ? and n.NewId = ? and n.ActId = ? "
    "group by n.LnkNew1Id, t3.PrdId "
    "order by 2, 1";

}  // namespace

CompanyYearFiles CompanyYearFiles::open(int newId, const db::ConnPtr& cnSys)
{
    CompanyYearFiles out;
    QList<QPair<qint16, QString>> rows;
    try {
        auto rs = RequireConn(cnSys)->query(QStringLiteral("select OldId, DbName from OldMst where NewId = ? order by OldId"),
                                            {newId});
        while (rs.next())
            rows << qMakePair(qint16(rs.lng(QStringLiteral("OldId"))), rs.str(QStringLiteral("DbName")).trimmed());
    } catch (const db::DbError& e) {
        // Without the list of years nothing can be opened, so the result has no years and one
        // failure entry.
        out.failed << QStringLiteral("OldMst: ") + e.description();
        return out;
    }
    for (const auto& [oldId, dbName] : rows) {
        Year y;
        y.oldId = oldId;
        y.dbName = dbName;
        // The current year reuses the open connection and skips both the path check and
        // NameYearData. If that connection is null, the file is opened by name like the others.
        if (oldId == G.intOldId && G.cnYear) {
            y.cn = G.cnYear;
        } else {
            // The file name comes from the database: it is opened only inside the program folder.
            const QString path = ResolveInAppPath(dbName);
            try {
                // Thrown here so that a rejected path ends in the same catch as a failed open:
                // listed and skipped, while the loop goes on.
                if (path.isEmpty())
                    throw db::DbError(db::ErrorKind::CannotOpen, 3044,
                                      QStringLiteral("'%1' is not a file of the program folder.").arg(dbName));
                y.cn = schema::openDb(path, schema::DbKind::Year);
                NameYearData(y.cn, cnSys, newId, oldId);
            } catch (const db::DbError& e) {
                out.failed << dbName + QStringLiteral(": ") + e.description();
                continue;
            }
        }
        out.years << y;
    }
    return out;
}

// Gives null for a year that is not in OldMst and also for one whose file failed to open, so
// callers must test the result.
db::ConnPtr CompanyYearFiles::connOf(int oldId) const
{
    for (const auto& y : years)
        if (y.oldId == oldId)
            return y.cn;
    return nullptr;
}

// Both storing and looking up go through this function, so " ab" and "AB" meet under one key. The
// number is compared exactly.
LnkPendingQtys::Key LnkPendingQtys::keyOf(int oldId, int docId, const QString& docPref, double docNo)
{
    return Key{oldId, docId, docPref.trimmed().toUpper(), docNo};
}

// Keeps one entry per product by adding to an existing one, which lets qtyOf stop at the first
// match.
void LnkPendingQtys::add(PrdQtys& q, qint64 prd, double qty)
{
    for (auto& p : q)
        if (p.first == prd) {
            p.second = db::FigureTotal({p.second, qty});
            return;
        }
    q.append({prd, qty});
}

double LnkPendingQtys::qtyOf(const PrdQtys& q, qint64 prd)
{
    for (const auto& p : q)
        if (p.first == prd)
            return p.second;
    return 0;
}

void LnkPendingQtys::load(CompanyYearFiles& files, qint32 agQDefId, int newId, qint64 actId)
{
    // Frees the rows of an earlier load; an OfferRows taken before this points into them and must
    // not be used afterwards.
    m_years.clear();
    for (const auto& y : files.years) {
        YearRows yr;
        yr.oldId = y.oldId;
        try {
            // The first four values bind the offered part, the last three the taken part, which
            // has no year condition because copies of other years' offers count there too.
            auto rs = y.cn->query(QString::fromLatin1(kYearRowsSql),
                                  {agQDefId, newId, actId, y.oldId, agQDefId, newId, actId});
            // Columns: Part, LnkNew1Id, OldId, DocId, DocPref, DocNo, DocDate, PrdId, Qty.
            qint64 lastId = -1;
            // Points into a list inside the hash. It stays valid because the hash and its lists
            // change only when a new offer row starts, and the pointer is then set again.
            Row* row = nullptr;
            while (rs.next()) {
                const qint64 id = rs.value(1).toLongLong();
                if (id != lastId || !row) {
                    // A row seen in both parts keeps one entry: the offered part comes first.
                    lastId = id;
                    auto& list = yr.byKey[keyOf(rs.value(2).toInt(), rs.value(3).toInt(), rs.value(4).toString(),
                                                rs.value(5).toDouble())];
                    list.append(Row{dayOf(rs.value(6)), {}, {}});
                    row = &list.last();
                }
                const QVariant prdValue = rs.value(7);
                // The left join yields a null product for an offer without LnkNew2 lines. Its row
                // is kept, with no quantity.
                if (prdValue.isNull())
                    continue;
                const qint64 prd = prdValue.toLongLong();
                add(rs.value(0).toInt() == 0 ? row->offered : row->taken, prd, rs.value(8).toDouble());
            }
        } catch (const db::DbError& e) {
            files.failed << y.dbName + QStringLiteral(": ") + e.description();
            continue;
        }
        // Added only after the whole result was read, so a file failing halfway contributes
        // nothing rather than part of its figures.
        m_years << yr;
    }
}

// The result holds pointers into m_years, so it must not outlive this object or its next load.
LnkPendingQtys::OfferRows LnkPendingQtys::rowsOf(const Offer& offer) const
{
    OfferRows out;
    const Key key = keyOf(offer.oldId, offer.docId, offer.docPref, offer.docNo);
    const QString day = offer.docDate.toString(Qt::ISODate);
    for (const auto& y : m_years) {
        const auto it = y.byKey.constFind(key);
        if (it == y.byKey.constEnd())
            continue;
        for (const Row& r : *it)
            if (r.day <= day)
                out.m_rows.append({&r, y.oldId == offer.oldId});
    }
    return out;
}

// With 100 offered in the base year, 30 taken there and 20 in the next year's file, the result is
// 100 - 50 = 50. Nothing stops at zero: taking 120 gives -20.
double LnkPendingQtys::OfferRows::pending(qint64 prdId) const
{
    double offered = 0;
    db::FigureSum taken;
    for (const Counted& c : m_rows) {
        // Only the base document's own year offers; a later copy there replaces an earlier one.
        if (c.baseYear)
            offered = qtyOf(c.row->offered, prdId);
        taken.add(qtyOf(c.row->taken, prdId));
    }
    return db::FigureTotal({offered, -taken.value()});
}

double LnkPendingQtys::pending(const Offer& offer, qint64 prdId) const { return rowsOf(offer).pending(prdId); }

// Opens and reads the files on every call. To count many offers of one party, load once and use
// rowsOf or pending on the same object.
double GetLnkPendQty(qint32 AgQDefId, qint16 NewId, qint16 OldId, const QString&, qint16 DocId, const QString& DocPref,
                     double DocNo, const QDate& DocDate, qint64 ActId, qint64 PrdId, const db::ConnPtr& conn)
{
    CompanyYearFiles files = CompanyYearFiles::open(NewId, conn);
    LnkPendingQtys q;
    q.load(files, AgQDefId, NewId, ActId);
    ReportFailedYearFiles(files.failed);
    return q.pending({OldId, DocId, DocPref, DocNo, DocDate}, PrdId);
}

void ReportFailedYearFiles(const QStringList& failed)
{
    // Lets callers pass their list unconditionally; no box appears when every file was read.
    if (failed.isEmpty())
        return;
    ui::MsgBox(QStringLiteral("(GetLnkPendQty) These year files could not be read; their takings are not deducted "
                              "from the pending quantities:\n") +
                   failed.join(QLatin1Char('\n')),
               ui::vbExclamation, QStringLiteral("Information message"));
}
