/*
 * Settles a document's amount against the open bills of one account and keeps the rest as an open
 * bill of the document itself. A load function reads AgA1 and AgA2 into a BillState, the in-memory
 * functions change its rows, and Save checks the state and writes it back. Save relies on the
 * amounts captured at load time, so a saved document has to pass through LoadAdjustments first.
 * SaveNegative and UndoAdjustments work straight on the tables and return other documents'
 * adjustments to them through giveBack. Row lookups match a document by its values, not by a
 * stored key.
 */
#include "utilities/BillWise.h"

#include "core/mdlTextPrint.h"
#include "engine/DocHelpers.h"
#include "platform/db/Keys.h"

#include <QRegularExpression>

#include <cmath>

namespace billwise {

namespace {

// The four placeholders are bound by position, so their order must stay that of docParams.
// Prefixes are compared without regard to case or outer blanks, so "ab " and "AB" name the same
// document.
const QString kDocMatch = QStringLiteral(
    "DocId = ? and upper(trim(DocPref)) = upper(trim(?)) and DocNo = ? and ActId = ?");

// The columns that name a document in AgA1/AgA2.
QVariantList docParams(const BillDoc& d) { return {d.docId, d.docPref, d.docNo, d.actId}; }

Paise paiseOf(const db::Recordset& rs, const QString& column) { return ToPaise(rs.num(column)); }

// The first 8 characters of an extension, trimmed, as a left-aligned field of 8.
QString ext8(const QString& ext) { return AlignText(8, ext.left(8).trimmed(), 0); }

// Without a masters connection, or when the account is not found, the group is 0 and the caller
// goes on.
qint64 accountGroup(const BillDoc& d)
{
    if (!d.mst)
        return 0;
    auto rs = d.mst->query(QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {d.actId});
    return rs.next() ? rs.lng(QStringLiteral("ActGrpId")) : 0;
}

QString accountName(const BillDoc& d)
{
    if (!d.mst)
        return {};
    auto rs = d.mst->query(QStringLiteral("select ActName from ActMst where ActId = ?"), {d.actId});
    return rs.next() ? rs.str(QStringLiteral("ActName")) : QString();
}

// What has been settled of a bill within the company.
Paise settledOf(const db::ConnPtr& cn, int newId, qint64 aga1Id)
{
    // Adjustments by the document being edited are counted too, so a caller that wants its room on
    // a bill must add its own part back. With no adjustments the sum is null, which reads as 0.
    auto rs = cn->query(QStringLiteral("select sum(AdjAmt) from AgA2 where NewId = ? and AgA1Id = ?"), {newId, aga1Id});
    return rs.next() ? ToPaise(rs.value(0).toDouble()) : 0;
}

// The document's own open bill (its rest on account): key and amount.
struct OwnBill {
    // 0 means that no such bill exists; callers test id > 0 before they use the key.
    qint64 id = 0;
    Paise amount = 0;
    QString ext;
};
// Takes the bill with the lowest key when several match. withYear adds OldId to the match: Save
// and LoadAdjustments ask for it, SaveNegative looks without it.
OwnBill ownBill(const BillDoc& d, bool withYear)
{
    QVariantList p{d.newId, d.locId};
    QString sql = QStringLiteral("select AgA1Id, DocAmt, AgA1Ext from AgA1 where NewId = ? and LocId = ? and ");
    if (withYear) {
        sql += QStringLiteral("OldId = ? and ");
        // Appended here because the OldId placeholder stands between LocId and the document match;
        // the values must follow the order of the text.
        p << d.oldId;
    }
    sql += kDocMatch + QStringLiteral(" and trim(ActEffect) = ? order by AgA1Id");
    p << docParams(d) << d.ownEffect.trimmed();
    auto rs = d.year->query(sql, p);
    if (!rs.next())
        return {};
    return {rs.lng(QStringLiteral("AgA1Id")), paiseOf(rs, QStringLiteral("DocAmt")), rs.str(QStringLiteral("AgA1Ext"))};
}

// Fills what identifies the bill; open, adjusted, loaded and aga2Id keep their defaults for the
// caller to set.
BillRow rowOfBill(const db::Recordset& rs)
{
    BillRow r;
    r.aga1Id = rs.lng(QStringLiteral("AgA1Id"));
    r.date = rs.date(QStringLiteral("DocDate"));
    r.docId = int(rs.lng(QStringLiteral("DocId")));
    // A docId of -1 has no document number to show, so docText stays empty.
    if (r.docId != -1)
        r.docText = rs.str(QStringLiteral("DocPref")).trimmed() + QString::number(rs.lng(QStringLiteral("DocNo")));
    r.typeCode = GetDocTypeCode(r.docId);
    r.effect = rs.str(QStringLiteral("ActEffect")).trimmed();
    return r;
}

// The account's open bills of the effect to settle, oldest first, with what is open of each.
QList<BillRow> openBills(const BillDoc& d)
{
    QList<BillRow> out;
    auto rs = d.year->query(
        QStringLiteral("select AgA1.*, (select sum(AdjAmt) from AgA2 where AgA2.NewId = AgA1.NewId and "
                       "AgA2.AgA1Id = AgA1.AgA1Id) as Settled from AgA1 where ActId = ? and trim(ActEffect) = ? and "
                       "NewId = ? and OldId = ? order by DocDate, AgA1Id"),
        {d.actId, d.billEffect.trimmed(), d.newId, d.oldId});
    while (rs.next()) {
        BillRow r = rowOfBill(rs);
        // A bill of 100.00 with 30.00 settled leaves 10000 - 3000 = 7000 paise open. Bills with
        // nothing left are dropped, so LoadAdjustments has to find fully settled ones through
        // their adjustments.
        r.open = paiseOf(rs, QStringLiteral("DocAmt")) - ToPaise(rs.value(QStringLiteral("Settled")).toDouble());
        if (r.open > 0)
            out.append(r);
    }
    return out;
}

// The identifying and descriptive columns of a row the document writes.
QVariantMap docColumns(const BillDoc& d, qint64 group)
{
    return {{"LocId", d.locId},     {"DocId", d.docId},         {"DocPref", d.docPref},   {"DocNo", d.docNo},
            {"DocDate", d.docDate}, {"DueDate", d.dueDate},     {"File1Id", d.file1Id},   {"GrpId", group},
            {"ActId", d.actId},     {"ActEffect", d.ownEffect}};
}

// The map's keys serve both as column names and as parameter names and go into the SQL as they
// are, so they must be real columns of the table.
void insertRow(const db::ConnPtr& cn, const QString& table, QVariantMap row)
{
    QStringList cols, marks;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        cols << it.key();
        marks << QLatin1Char(':') + it.key();
    }
    cn->exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
             db::Named(row));
}

// The key column is taken to be the table name followed by Id, as in AgA1 and AgA1Id. Columns
// missing from the map keep their stored values.
void updateRow(const db::ConnPtr& cn, const QString& table, qint64 key, QVariantMap row)
{
    QStringList sets;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        sets << QStringLiteral("%1 = :%1").arg(it.key());
    // Added after the SET list is built, otherwise _key would be written as a column.
    row.insert(QStringLiteral("_key"), key);
    cn->exec(QStringLiteral("update %1 set %2 where %1Id = :_key").arg(table, sets.join(QLatin1Char(','))), db::Named(row));
}

// Gives an adjustment back to its document: that document's own open bill
// (found by the values the adjustment carries) grows by `amount`, or is
// made with it. `ext` is the new bill's extension.
void giveBack(const db::ConnPtr& cn, const db::Table& adj, int i, Paise amount, const QString& ext)
{
    auto v = [&](const char* c) { return adj.value(i, QLatin1String(c)); };
    auto rs = cn->query(QStringLiteral("select AgA1Id, DocAmt from AgA1 where NewId = ? and OldId = ? and LocId = ? and "
                                       "DocId = ? and upper(trim(DocPref)) = upper(trim(?)) and DocNo = ? and ActId = ? and "
                                       "trim(ActEffect) = trim(?) order by AgA1Id"),
                        {v("NewId"), v("OldId"), v("LocId"), v("DocId"), v("DocPref"), v("DocNo"), v("ActId"), v("ActEffect")});
    if (rs.next()) {
        const qint64 id = rs.lng(QStringLiteral("AgA1Id"));
        const Paise now = paiseOf(rs, QStringLiteral("DocAmt")) + amount;
        // Lets go of the select before the same table is written.
        rs = db::Recordset();
        cn->exec(QStringLiteral("update AgA1 set DocAmt = ? where AgA1Id = ?"), {ToRupees(now), id});
        return;
    }
    rs = db::Recordset();
    QVariantMap row;
    for (const char* c : {"NewId", "OldId", "LocId", "DocId", "File1Id", "DocPref", "DocNo", "DocDate", "DueDate", "GrpId",
                          "ActId", "ActEffect"})
        row.insert(QLatin1String(c), v(c));
    // With no bill left to grow, one is made from the values the adjustment carries, so its dates,
    // group and effect are those of the document that made the adjustment.
    row.insert(QStringLiteral("AgA1Id"), db::nextKey(cn, QStringLiteral("AgA1"), QStringLiteral("AgA1Id")));
    row.insert(QStringLiteral("DocAmt"), ToRupees(amount));
    row.insert(QStringLiteral("DocRmk"), QString());
    row.insert(QStringLiteral("AgA1Ext"), ext);
    insertRow(cn, QStringLiteral("AgA1"), row);
}

}  // namespace

Paise ToPaise(double rupees)
{
    // Infinity and NaN have no whole number to round to and count as 0.
    if (!std::isfinite(rupees))
        return 0;
    // Rounding matters because a double seldom holds cents exactly: 0.29 * 100 comes out just
    // under 29, and cutting it off would give 28.
    return qint64(std::llround(rupees * 100.0));
}

double ToRupees(Paise p) { return double(p) / 100.0; }

QString PaiseText(Paise p)
{
    // The sign is taken apart first because -5 / 100 is 0 in whole numbers and would lose it; -5
    // gives "-0.05".
    const QString sign = p < 0 ? QStringLiteral("-") : QString();
    const qint64 a = p < 0 ? -p : p;
    return sign + QString::number(a / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

std::optional<Paise> ParsePaise(const QString& text)
{
    // No sign is accepted, and twelve digits before the point keep the paise well inside 64 bits.
    // Both parts may be empty here, so the test below turns away a blank text or a lone point.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{0,12})(?:\\.(\\d{0,2}))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return std::nullopt;
    const qint64 whole = m.captured(1).isEmpty() ? 0 : m.captured(1).toLongLong();
    QString frac = m.captured(2);
    // Pads to two digits so that "12.5" is 1250 and not 1205; "12." gives 1200.
    while (frac.size() < 2)
        frac += QLatin1Char('0');
    return whole * 100 + frac.toLongLong();
}

Paise BillState::adjusted() const
{
    Paise s = 0;
    for (const BillRow& r : rows)
        s += r.adjusted;
    return s;
}

BillState LoadPendingBills(const BillDoc& doc)
{
    BillState s;
    s.newDocument = true;
    s.account = accountName(doc);
    s.previous = doc.amount;
    s.total = doc.amount;
    // The rows and the total must be in place before AutoAdjust, which spreads one over the other.
    s.rows = openBills(doc);
    AutoAdjust(s);
    return s;
}

// Keeps the saved allocation and does not spread anything anew. The document's own adjustments
// come first, then the other open bills with nothing adjusted. The total is the amount now, which
// may differ from the one last saved.
BillState LoadAdjustments(const BillDoc& doc)
{
    BillState s;
    s.newDocument = false;
    s.account = accountName(doc);
    const OwnBill own = ownBill(doc, true);
    s.previous = own.amount;

    auto rs = doc.year->query(QStringLiteral("select * from AgA2 where NewId = ? and OldId = ? and LocId = ? and ") + kDocMatch +
                                  QStringLiteral(" and trim(ActEffect) = ? order by DocDate, AgA2Id"),
                              QVariantList{doc.newId, doc.oldId, doc.locId} + docParams(doc) + QVariantList{doc.ownEffect.trimmed()});
    QList<std::pair<qint64, std::pair<qint64, Paise>>> adjustments;  // bill, (AgA2Id, AdjAmt)
    while (rs.next())
        adjustments.append({rs.lng(QStringLiteral("AgA1Id")),
                            {rs.lng(QStringLiteral("AgA2Id")), paiseOf(rs, QStringLiteral("AdjAmt"))}});
    rs = db::Recordset();
    for (const auto& [bill, adj] : adjustments) {
        // The amount last saved is rebuilt as the document's own bill plus all its adjustments,
        // for example 40.00 on account and 60.00 settled make 100.00.
        s.previous += adj.second;
        BillRow r;
        auto b = doc.year->query(QStringLiteral("select * from AgA1 where AgA1Id = ?"), {bill});
        Paise billAmt = 0;
        if (b.next()) {
            r = rowOfBill(b);
            billAmt = paiseOf(b, QStringLiteral("DocAmt"));
        }
        b = db::Recordset();
        r.aga1Id = bill;
        // What this document settled is open to it again. For a bill of 100.00 with 30.00 settled
        // by this document and 20.00 by another, that is 30.00 + (100.00 - 50.00) = 80.00.
        r.open = adj.second + (billAmt - settledOf(doc.year, doc.newId, bill));
        r.adjusted = adj.second;
        r.loaded = adj.second;
        r.aga2Id = adj.first;
        s.rows.append(r);
    }
    // A partly settled bill is found by both queries; it is skipped here so that its room is not
    // offered twice.
    for (const BillRow& r : openBills(doc)) {
        bool listed = false;
        for (const BillRow& o : s.rows)
            listed = listed || o.aga1Id == r.aga1Id;
        if (!listed)
            s.rows.append(r);
    }
    // Amounts that others settled against the own bill are bound and cannot be spread again, so
    // available() takes them off.
    if (own.id > 0)
        s.adjustedBy = settledOf(doc.year, doc.newId, own.id);
    s.total = doc.amount;
    return s;
}

// Replaces amounts set by hand. With 100.00 to spread over bills open for 60.00, 70.00 and 20.00,
// the rows get 60.00, 40.00 and 0.
void AutoAdjust(BillState& s)
{
    Paise remaining = s.total - s.adjustedBy;
    for (BillRow& r : s.rows) {
        // Cleared before the test, so that rows after the money has run out do not keep an older
        // amount.
        r.adjusted = 0;
        if (remaining <= 0)
            continue;
        r.adjusted = std::min(remaining, r.open);
        remaining -= r.adjusted;
    }
}

// Switching on and off again leaves the rows at 0 until AutoAdjust or SetAdjusted fills them.
void SetOnAccount(BillState& s, bool on)
{
    s.onAccount = on;
    if (on)
        for (BillRow& r : s.rows)
            r.adjusted = 0;
}

// The state changes only after all checks have passed, so a refusal leaves the old amount
// standing. The order of the checks decides which text the user gets.
std::optional<QString> SetAdjusted(BillState& s, int row, Paise value)
{
    if (row < 0 || row >= s.rows.size() || s.onAccount)
        return QStringLiteral("Amount is not adjusted properly");
    if (value < 0 || value > s.rows.at(row).open)
        return QStringLiteral("Adjusted amount can not be more than Doc Amount.");
    if (value > s.total)
        return QStringLiteral("Adjusted amount can not be more than Total Amount.");
    Paise others = 0;
    for (int i = 0; i < s.rows.size(); ++i)
        if (i != row)
            others += s.rows.at(i).adjusted;
    // With a total of 100.00, 20.00 settled by others against the own bill and 50.00 on the other
    // rows, this row may take up to 30.00.
    if (value + others > s.total - s.adjustedBy)
        return QStringLiteral("Total Adjusted amount can not be more than Total Amount.");
    s.rows[row].adjusted = value;
    return std::nullopt;
}

// Catches what SetAdjusted could not see, such as a document whose amount was lowered below what
// is already settled.
std::optional<Refusal> Validate(const BillState& s)
{
    if (s.available() < 0)
        return Refusal{QStringLiteral("Amount is not adjusted properly"), -1};
    for (int i = 0; i < s.rows.size(); ++i)
        if (s.rows.at(i).adjusted > s.rows.at(i).open || s.rows.at(i).adjusted < 0)
            return Refusal{QStringLiteral("Amount is greater than Doc Amount."), i};
    if (s.available() + s.adjusted() + s.adjustedBy != s.total)
        return Refusal{QStringLiteral("Amount is not adjusted properly"), -1};
    return std::nullopt;
}

std::optional<Refusal> Save(const BillDoc& doc, const BillState& s)
{
    // Checked before the transaction opens, so a refusal touches no table.
    if (auto refused = Validate(s))
        return refused;
    const auto& cn = doc.year;
    const qint64 group = accountGroup(doc);  // read before the write lock is taken
    db::Transaction tr(cn);
    // Collects by how much the own bill must shrink: the fall in the total plus the rise in what
    // is settled. With a total going from 100.00 to 120.00 and settled from 60.00 to 70.00, it is
    // -20.00 + 10.00 = -10.00, so an own bill of 40.00 grows to 50.00.
    Paise change = s.previous - s.total;
    for (const BillRow& r : s.rows) {
        change += r.adjusted - r.loaded;
        if (r.adjusted == 0) {
            // An adjustment taken back to 0 loses its record; a row that never had one needs
            // nothing.
            if (r.aga2Id > 0)
                cn->exec(QStringLiteral("delete from AgA2 where AgA2Id = ?"), {r.aga2Id});
            continue;
        }
        QVariantMap row = docColumns(doc, group);
        row.insert(QStringLiteral("AgA2Ext"), QString());
        row.insert(QStringLiteral("DocAmt"), ToRupees(s.total));
        row.insert(QStringLiteral("AdjAmt"), ToRupees(r.adjusted));
        bool exists = false;
        // The record may have gone since it was loaded; it is then inserted anew, as an update
        // would change no row.
        if (r.aga2Id > 0) {
            auto rs = cn->query(QStringLiteral("select 1 from AgA2 where AgA2Id = ?"), {r.aga2Id});
            exists = rs.next();
        }
        if (exists) {
            // The update leaves AgA1Id, NewId and OldId alone, so the adjustment stays with its
            // bill.
            updateRow(cn, QStringLiteral("AgA2"), r.aga2Id, row);
        } else {
            row.insert(QStringLiteral("AgA2Id"), db::nextKey(cn, QStringLiteral("AgA2"), QStringLiteral("AgA2Id")));
            row.insert(QStringLiteral("AgA1Id"), r.aga1Id);
            row.insert(QStringLiteral("NewId"), doc.newId);
            row.insert(QStringLiteral("OldId"), doc.oldId);
            insertRow(cn, QStringLiteral("AgA2"), row);
        }
    }

    // The document's own open bill: what stays on account.
    const OwnBill own = ownBill(doc, true);
    // Excludes what others settled against the own bill, whereas the stored DocAmt includes it.
    // That is why an existing bill is moved by change and not set to this value.
    const Paise available = s.available();
    QVariantMap cols = docColumns(doc, group);
    cols.insert(QStringLiteral("NewId"), doc.newId);
    cols.insert(QStringLiteral("OldId"), doc.oldId);
    cols.insert(QStringLiteral("DocRmk"), QString());
    cols.insert(QStringLiteral("AgA1Ext"), own.id > 0 ? ext8(own.ext) : ext8(QString()));
    auto add = [&](Paise amount) {
        QVariantMap row = cols;
        row.insert(QStringLiteral("AgA1Id"), db::nextKey(cn, QStringLiteral("AgA1"), QStringLiteral("AgA1Id")));
        row.insert(QStringLiteral("DocAmt"), ToRupees(amount));
        insertRow(cn, QStringLiteral("AgA1"), row);
    };
    // Needs an existing own bill. An amount of 0 removes it; without allColumns its date, group
    // and other columns stay as stored.
    auto rewrite = [&](Paise amount, bool allColumns) {
        if (amount == 0) {
            cn->exec(QStringLiteral("delete from AgA1 where AgA1Id = ?"), {own.id});
            return;
        }
        QVariantMap row = allColumns ? cols : QVariantMap{};
        row.insert(QStringLiteral("DocAmt"), ToRupees(amount));
        updateRow(cn, QStringLiteral("AgA1"), own.id, row);
    };
    if (s.newDocument) {
        if (available > 0) {
            // A bill already there for the same document is overwritten, so that it does not get a
            // second one.
            if (own.id > 0) {
                QVariantMap row = cols;
                row.insert(QStringLiteral("DocAmt"), ToRupees(available));
                updateRow(cn, QStringLiteral("AgA1"), own.id, row);
            } else {
                add(available);
            }
        }
    } else if (available > 0) {
        if (own.id > 0)
            rewrite(own.amount - change, true);
        else
            add(available);
    } else if (own.id > 0) {
        // Nothing is left on account, but the bill must still cover what others settled against
        // it. It shrinks to that part, or goes when there is none.
        rewrite(own.amount - change, false);
    }
    tr.commit();
    return std::nullopt;
}

void SaveNegative(const BillDoc& doc)
{
    const auto& cn = doc.year;
    db::Transaction tr(cn);
    const qint64 bill = ownBill(doc, false).id;
    Paise left = doc.amount;
    // Read whole before the loop, which writes to the same table.
    const db::Table adj = cn->fetchAll(QStringLiteral("select * from AgA2 where AgA1Id = ? order by AgA2Id"), {bill});
    for (int i = 0; i < adj.size(); ++i) {
        const Paise a = ToPaise(adj.value(i, QStringLiteral("AdjAmt")).toDouble());
        // Takes the adjustments in turn while the amount lasts. With 100.00 against 40.00, 80.00
        // and 30.00, the first stays, the second is cut to 60.00 with 20.00 given back, and the
        // third is given back in full.
        if (a < left) {
            left -= a;
            continue;
        }
        giveBack(cn, adj, i, a - left, ext8(adj.value(i, QStringLiteral("AgA2Ext")).toString()));
        cn->exec(QStringLiteral("update AgA2 set AdjAmt = ? where AgA2Id = ?"),
                 {ToRupees(left), adj.value(i, QStringLiteral("AgA2Id"))});
        left = 0;
    }
    // Adjustments cut to 0 above are removed here.
    cn->exec(QStringLiteral("delete from AgA2 where AdjAmt = 0"));
    cn->exec(QStringLiteral("update AgA1 set DocAmt = ? where AgA1Id = ?"), {ToRupees(doc.amount), bill});
    cn->exec(QStringLiteral("delete from AgA2 where NewId = ? and LocId = ? and ") + kDocMatch +
                 QStringLiteral(" and trim(ActEffect) = ?"),
             QVariantList{doc.newId, doc.locId} + docParams(doc) + QVariantList{doc.ownEffect.trimmed()});
    tr.commit();
}

// Matches without the effect, so debit and credit rows of the document on this account both go.
void UndoAdjustments(const BillDoc& doc)
{
    const auto& cn = doc.year;
    const QVariantList where = QVariantList{doc.newId, doc.oldId, doc.locId} + docParams(doc);
    const QString cond = QStringLiteral(" where NewId = ? and OldId = ? and LocId = ? and ") + kDocMatch;
    db::Transaction tr(cn);
    // Done before the bills are walked, so that the document's own adjustments are not given back
    // to it as new bills.
    cn->exec(QStringLiteral("delete from AgA2") + cond, where);
    const db::Table bills = cn->fetchAll(QStringLiteral("select AgA1Id, AgA1Ext from AgA1") + cond + QStringLiteral(" order by AgA1Id"),
                                         where);
    for (int b = 0; b < bills.size(); ++b) {
        const qint64 billId = bills.value(b, QStringLiteral("AgA1Id")).toLongLong();
        const QString billExt = bills.value(b, QStringLiteral("AgA1Ext")).toString();
        const db::Table adj = cn->fetchAll(QStringLiteral("select * from AgA2 where AgA1Id = ? order by AgA2Id"), {billId});
        for (int i = 0; i < adj.size(); ++i) {
            // The returned bill's extension is the removed bill's, padded to 8 characters,
            // followed by the adjustment's own.
            giveBack(cn, adj, i, ToPaise(adj.value(i, QStringLiteral("AdjAmt")).toDouble()),
                     ext8(billExt) + adj.value(i, QStringLiteral("AgA2Ext")).toString());
            cn->exec(QStringLiteral("delete from AgA2 where AgA2Id = ?"), {adj.value(i, QStringLiteral("AgA2Id"))});
        }
        // Last for each bill, once nothing refers to it any more.
        cn->exec(QStringLiteral("delete from AgA1 where AgA1Id = ?"), {billId});
    }
    tr.commit();
}

}  // namespace billwise
