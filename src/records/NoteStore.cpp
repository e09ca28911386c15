#include "records/NoteStore.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "core/QtyDecimals.h"
#include "engine/Stock.h"
#include "engine/WTRate.h"
#include "masters/LibWIPStk.h"
#include "platform/db/FigureSum.h"
#include "platform/db/Keys.h"
#include "platform/db/WholeTransaction.h"
#include "platform/ui/MsgBox.h"
#include "records/NoteDoc.h"
#include "records/NoteKinds.h"
#include "records/NoteRecords.h"
#include "records/PaperCheck.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace notes {

namespace {

const QString kVm = QStringLiteral("Validation message");
const QString kVM = QStringLiteral("Validation Message");
const QString kStock = QStringLiteral("Stock control message");
const QString kInfo = QStringLiteral("Informative message");

db::ConnPtr year() { return RequireConn(G.cnYear); }
db::ConnPtr masters() { return RequireConn(G.cnMst); }

StoreResult refused(StoreRefusal::What what, const QString& text, const QString& title, int icon, int line = -1)
{
    StoreResult r;
    r.refusal = StoreRefusal{text, title, icon, line, what};
    return r;
}

bool isReceipt(int kind)
{
    const NoteKind* k = NoteKindOf(kind);
    return k && k->receipt;
}

// The column whose quantity a line moves in the store.
QString movedColumn(bool receipt) { return receipt ? QStringLiteral("Qty3") : QStringLiteral("Qty"); }

QVariant col(const docs::Row& row, const char* name)
{
    const QString n = QLatin1String(name);
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(n, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}
void setCol(docs::Row& row, const QString& name, const QVariant& v)
{
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = v;
            return;
        }
    row.insert(name, v);
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The columns that hold numbers: quantities, rates, amounts and keys.
bool numericColumn(const QString& column)
{
    const QString c = column.toLower();
    return c.startsWith(QLatin1String("qty")) || c.endsWith(QLatin1String("rate")) || c.endsWith(QLatin1String("amt")) ||
           c.endsWith(QLatin1String("val")) || c.endsWith(QLatin1String("id"));
}

QString figureName(const QString& column)
{
    const QString c = column.toLower();
    if (c.startsWith(QLatin1String("qty")))
        return QStringLiteral("quantity");
    if (c.endsWith(QLatin1String("rate")))
        return QStringLiteral("rate");
    if (c.endsWith(QLatin1String("amt")) || c.endsWith(QLatin1String("val")))
        return QStringLiteral("amount");
    return column;
}

// A figure that no column of a note may hold: not a number (also text in a
// column of numbers), not finite, beyond kMaxFigure, or below zero
// (quantities, rates and amounts of notes are never negative). `name` is the
// box or grid column as the window shows it.
std::optional<QString> badFigure(const QVariant& v, const QString& column, const QString& name)
{
    if (v.typeId() == QMetaType::QString && numericColumn(column)) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!v.toString().trimmed().isEmpty() && (!ok || std::isnan(d)))
            return QStringLiteral("The %1 is not a number. Please enter a number.").arg(name);
        return badFigure(d, column, name);
    }
    if (!isNumber(v))
        return std::nullopt;
    const double d = v.toDouble();
    if (std::isnan(d))
        return QStringLiteral("The %1 is not a number. Please enter a number.").arg(name);
    if (!std::isfinite(d) || std::fabs(d) > kMaxFigure)
        return QStringLiteral("The %1 is too large. Please enter a smaller number.").arg(name);
    if (d < 0)
        return QStringLiteral("The %1 can not be negative. Please enter 0 or more.").arg(name);
    return std::nullopt;
}

// A text that the note's tables can not keep: a control character other
// than tab, line feed and carriage return (a NUL, a bell, an escape, ...).
std::optional<QString> badText(const QVariant& v, const QString& name)
{
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    for (const QChar c : v.toString())
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return QStringLiteral("The %1 holds a control character (code %2), which can not be saved. Please remove it.")
                .arg(name)
                .arg(c.unicode());
    return std::nullopt;
}

// The name of a box or grid column as the window shows it; the column's own
// name when the window gave none.
QString labelOf(const NoteDraft& d, const QString& column)
{
    const QString l = d.labels.value(column).trimmed();
    return l.isEmpty() ? column : l;
}

// The same for a figure: a quantity, rate or amount the window gave no name
// for is named by what it is, never by its column.
QString figureLabel(const NoteDraft& d, const QString& column)
{
    const QString l = d.labels.value(column).trimmed();
    return l.isEmpty() ? figureName(column) : l;
}

// The values of the draft that no column of a note may hold, with the box,
// or the grid column and row, that holds them.
std::optional<StoreRefusal> badValue(const NoteDraft& d)
{
    auto refusal = [](const QString& text, int line, const QString& column) {
        return StoreRefusal{text, kVM, ui::vbInformation, line, StoreRefusal::What::Value, column};
    };
    if (auto bad = badText(d.prefix, labelOf(d, QStringLiteral("DocPref"))))
        return refusal(*bad, -1, QStringLiteral("DocPref"));
    for (int i = 0; i < d.lines.size(); ++i)
        for (const docs::Row* row : {&d.lines.at(i).det, &d.lines.at(i).post})
            for (auto it = row->constBegin(); it != row->constEnd(); ++it) {
                auto bad = badFigure(it.value(), it.key(), figureLabel(d, it.key()));
                if (!bad)
                    bad = badText(it.value(), labelOf(d, it.key()));
                if (bad)
                    return refusal(QStringLiteral("In row %1: ").arg(i + 1) + *bad, i, it.key());
            }
    for (auto it = d.header.constBegin(); it != d.header.constEnd(); ++it) {
        auto bad = badFigure(it.value(), it.key(), figureLabel(d, it.key()));
        if (!bad)
            bad = badText(it.value(), labelOf(d, it.key()));
        if (bad)
            return refusal(*bad, -1, it.key());
    }
    for (int i = 0; i < d.fields.size(); ++i)
        if (auto bad = badText(d.fields.at(i).value, QStringLiteral("value of extra field %1").arg(i + 1)))
            return refusal(*bad, -1, QString());
    for (const auto* list : {&d.offered, &d.taken})
        for (const auto& l : *list) {
            for (double v : {l.qty, l.rate})
                if (auto bad = badFigure(v, QStringLiteral("Qty"), figureName(QStringLiteral("Qty"))))
                    return refusal(*bad, -1, QString());
            if (auto bad = badText(l.ext, labelOf(d, QStringLiteral("PrdExt3"))))
                return refusal(*bad, -1, QString());
        }
    if (auto bad = badFigure(d.netAmt, QStringLiteral("NetAmt"), figureLabel(d, QStringLiteral("NetAmt"))))
        return refusal(*bad, -1, QString());
    return std::nullopt;
}

// The first figure or total of the note that its print has no room for.
// Every quantity column is printed and totalled per unit; the amounts are
// the quantity (a register's) and the moved quantity (the note's) times the
// rate.
std::optional<docs::PaperRefusal> paperRefusal(const NoteDraft& d, const QString& moved)
{
    QList<docs::PaperLine> lines;
    for (const NoteLine& l : d.lines)
        lines << docs::NotePaperLine(l.det, moved);
    return docs::PaperRefusalOf(lines);
}

struct Product {
    QString name;
};

// The products the draft names, read from the masters (company's own).
QHash<qint64, Product> readProducts(const QSet<qint64>& ids)
{
    QHash<qint64, Product> out;
    if (ids.isEmpty())
        return out;
    // One statement for all of them.
    QVariantList params{G.intNewId};
    const QString in = BindList(QList<qint64>(ids.cbegin(), ids.cend()), params);
    auto rs = masters()->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? and PrdId in (%1)").arg(in),
                               params);
    while (rs.next())
        out.insert(rs.lng(QStringLiteral("PrdId")), {rs.str(QStringLiteral("PrdName"))});
    return out;
}

QList<db::ConnPtr> companyYears(CompanyYearFiles& files)
{
    QList<db::ConnPtr> years{year()};
    if (!G.cnSys)
        return years;
    files = CompanyYearFiles::open(G.intNewId, G.cnSys);
    if (!files.failed.isEmpty())
        throw db::DbError(db::ErrorKind::CannotOpen, 0,
                          QStringLiteral("A year file of the company could not be read: ") + files.failed.join(QStringLiteral("; ")));
    for (const auto& y : files.years)
        if (y.cn && y.cn != G.cnYear)
            years << y.cn;
    return years;
}

// The fixed header values of every note; the window's values and the kind's
// own columns come over them.
docs::Row fixedHeader()
{
    const QDate today = QDate::currentDate();
    return {{"NewId", G.intNewId}, {"OldId", G.intOldId}, {"LocId", G.intLocId}, {"SManId", 0}, {"GdnId", 0},
            {"Grp2Id", kSecondAccountGroup}, {"Act2Id", kSecondAccount}, {"UpStk", "1"}, {"DispDocDate", today},
            {"IssDate", today},    {"RemvDate", today},   {"IssTime", "00:00"},  {"RemvTime", "00:00"},
            {"UserId", G.intUserId}};
}

}  // namespace

std::optional<double> DocNumberOf(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    const double no = t.toDouble();
    if (no < 1 || no > kMaxDocNo)
        return std::nullopt;
    return no;
}

qint64 NoteVersion(qint64 spId)
{
    if (spId <= 0)
        return 0;
    auto rs = year()->query(QStringLiteral("select coalesce(Ver, 0) from SP where SPId = ?"), {spId});
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

bool LinkForbids(int kind, bool erase)
{
    const QStringList codes = erase ? QStringList{QStringLiteral("1"), QStringLiteral("4")}
                                    : QStringList{QStringLiteral("2"), QStringLiteral("4")};
    for (auto rs = masters()->query(QStringLiteral("select BaseEdit from AgQDef where NewId = ? and DocType1 = '1' and DocId1 = ?"),
                                    {G.intNewId, kind});
         rs.next();)
        if (codes.contains(rs.str(QStringLiteral("BaseEdit")).trimmed()))
            return true;
    return false;
}

bool TakenByLater(qint64 spId)
{
    if (spId <= 0)
        return false;
    CompanyYearFiles files;
    const QList<db::ConnPtr> years = companyYears(files);
    // The document's year: the working year, widened to the document's own
    // date should it lie outside.
    QDate from = G.dtFrDt, to = G.dtToDt;
    auto rs = year()->query(QStringLiteral("select DocDate from SP where SPId = ?"), {spId});
    if (rs.next()) {
        const QDate date = db::fromIsoDate(rs.value(0));
        if (date.isValid()) {
            from = from.isValid() ? qMin(from, date) : date;
            to = to.isValid() ? qMax(to, date) : date;
        }
    }
    rs = db::Recordset();
    return docs::links::OffersTaken(years, spId, from, to);
}

StoreResult SaveNote(NoteDraft d)
{
    const NoteKind* kind = NoteKindOf(d.kind);
    if (!kind)
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("Not a note kind: %1").arg(d.kind));
    const bool receipt = kind->receipt;
    const QString moved = movedColumn(receipt);
    using W = StoreRefusal::What;

    // ---- values, whatever filled the grid
    double docNo = 0;
    if (d.spId == 0) {
        const auto no = DocNumberOf(d.number);
        if (!no)
            return refused(W::Number, QStringLiteral("The document number must be a whole number from 1 to 999999999."), kVm,
                           ui::vbInformation);
        docNo = *no;
    }
    if (d.lines.isEmpty())
        return refused(W::Value, QStringLiteral("Please select at least one product."), kVm, ui::vbInformation);
    if (auto bad = badValue(d)) {
        StoreResult r;
        r.refusal = *bad;
        return r;
    }

    // ---- masters, read before the transaction
    QSet<qint64> ids;
    for (const NoteLine& l : d.lines)
        ids << qint64(Val(col(l.det, "PrdId")));
    for (const auto* list : {&d.offered, &d.taken})
        for (const auto& l : *list)
            ids << l.prdId;
    ids.remove(0);
    QHash<qint64, Product> products = readProducts(ids);
    // The units the lines name that exist, read in one statement.
    QSet<qint64> units;
    {
        QSet<qint64> named;
        for (const NoteLine& l : d.lines)
            for (const char* unitCol : {"UnitId", "Unit2Id"})
                if (const qint64 unit = qint64(Val(col(l.det, unitCol))); unit > 0)
                    named << unit;
        if (!named.isEmpty()) {
            QVariantList params;
            const QString in = BindList(QList<qint64>(named.cbegin(), named.cend()), params);
            for (auto rs = masters()->query(QStringLiteral("select UnitId from UnitMst where UnitId in (%1)").arg(in), params); rs.next();)
                units << rs.value(0).toLongLong();
        }
    }
    for (int i = 0; i < d.lines.size(); ++i) {
        const qint64 prd = qint64(Val(col(d.lines.at(i).det, "PrdId")));
        if (!products.contains(prd))
            return refused(W::Master, QStringLiteral("The product of row %1 does not exist any more.").arg(i + 1), kVM,
                           ui::vbExclamation, i);
        for (const char* unitCol : {"UnitId", "Unit2Id"}) {
            const qint64 unit = qint64(Val(col(d.lines.at(i).det, unitCol)));
            if (unit > 0 && !units.contains(unit))
                return refused(W::Master, QStringLiteral("The unit of row %1 does not exist.").arg(i + 1), kVM,
                               ui::vbExclamation, i);
        }
    }
    const NoteKind* noteKind = NoteKindOf(d.kind);
    const bool department = noteKind && noteKind->departmentParty;
    qint64 partyGroup = 0;
    if (!department) {
        auto rs = masters()->query(QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {d.partyId});
        if (!rs.next())
            return refused(W::Master, QStringLiteral("Please select the party."), kVm, ui::vbInformation);
        partyGroup = rs.value(0).toLongLong();
    }
    // The quantities are kept as the draft gives them: the windows round a
    // quantity to its product's decimals as it is typed, and a figure nobody
    // typed (one saved before, whatever the product keeps now, or a balance
    // taken from a link) keeps every decimal it holds.
    QHash<qint64, db::FigureSum> total;  // what the note moves, per product
    for (const NoteLine& l : d.lines)
        total[qint64(Val(col(l.det, "PrdId")))].add(Val(col(l.det, moved.toLatin1().constData())));

    // ---- what the printed note has room for
    if (auto bad = paperRefusal(d, moved))
        return refused(W::Value, bad->text, kVm, ui::vbInformation, bad->line);

    // ---- the document as written
    docs::Document doc;
    doc.spId = d.spId;
    doc.sp = fixedHeader();
    for (auto it = d.header.constBegin(); it != d.header.constEnd(); ++it)
        setCol(doc.sp, it.key(), it.value());
    setCol(doc.sp, QStringLiteral("DocId"), d.kind);
    setCol(doc.sp, QStringLiteral("DocDate"), d.date);
    setCol(doc.sp, QStringLiteral("Act1Id"), d.partyId);
    setCol(doc.sp, QStringLiteral("Grp1Id"), department ? 0 : partyGroup);
    setCol(doc.sp, QStringLiteral("SttsId"), d.linked ? QStringLiteral("2") : QStringLiteral("1"));
    doc.sf1 = {{"SttsId", G.strSttsId.isEmpty() ? QStringLiteral("1") : G.strSttsId}, {"LinkId", 0}};
    for (const NoteLine& l : d.lines) {
        docs::DocLine line;
        line.det = l.det;
        line.post = l.post;
        setCol(line.post, QStringLiteral("Qty"), col(l.det, moved.toLatin1().constData()));
        doc.lines << line;
    }
    doc.fields = d.fields;
    // The kinds that keep the daily weighted-average rate: every receipt and
    // the dispatch for process.
    const bool rates = receipt || kind->family == GridFamily::Process;

    StoreResult res;
    const auto y = year();
    db::Transaction t(y);
    // Any failure below gives the whole save up (refused or thrown).
    db::WholeTransaction whole(y);
    // Each table's key is read once and then counted up. That holds because,
    // under the write lock, every keyed row that this save adds goes through
    // the document writer (header, lines, postings, register rows, fields,
    // offers, executions, the automatic documents and their ties), and
    // nothing here raises a key mark: the links, the automatic documents and
    // the summary's upkeep only delete or read those tables, the summary's
    // rows have no key, and the daily rates (WTRate) take their own keys from
    // a table the writer never gives keys to.
    // The tables the save gives keys to are read together, at its first key.
    QList<db::KeyColumn> keyed{{QStringLiteral("SP"), QStringLiteral("SPId")},
                               {QStringLiteral("SF1"), QStringLiteral("SF1Id")},
                               {QStringLiteral("SF2"), QStringLiteral("SF2Id")},
                               {QStringLiteral("MdlsDefM"), QStringLiteral("MdlDefMId")},
                               {QStringLiteral("SPDet"), QStringLiteral("SPDetId")},
                               {QStringLiteral("LnkNew1"), QStringLiteral("LnkNew1Id")},   // the kind's offers
                               {QStringLiteral("LnkNew2"), QStringLiteral("LnkNew2Id")}};
    if (!d.fields.isEmpty())
        keyed.append({QStringLiteral("SpFldDet"), QStringLiteral("SpFldDetId")});
    if (d.linked)
        keyed += {{QStringLiteral("LnkTrn1"), QStringLiteral("LnkTrn1Id")},
                  {QStringLiteral("LnkTrn2"), QStringLiteral("LnkTrn2Id")},
                  {QStringLiteral("LnkTrn3"), QStringLiteral("LnkTrn3Id")}};
    if (d.autoPlan)
        keyed += {{QStringLiteral("PSF1"), QStringLiteral("PSF1Id")},
                  {QStringLiteral("PSF2"), QStringLiteral("PSF2Id")},
                  {QStringLiteral("System"), QStringLiteral("SystemId")}};
    db::CountedKeys keys(y, keyed);
    // ---- what another workstation can change, under the write lock
    qint64 version = 0;
    if (d.spId != 0) {
        auto rs = y->query(QStringLiteral("select coalesce(Ver, 0), DocNo from SP where SPId = ?"), {d.spId});
        if (!rs.next())
            return refused(W::Deleted, QStringLiteral("Can't save. Somebody else has deleted this record."), QString(),
                           ui::vbExclamation);
        version = rs.value(0).toLongLong();
        docNo = rs.value(1).toDouble();
        if (version != d.version)
            return refused(W::Stale,
                           QStringLiteral("This document has been changed on another computer since it was shown. It is "
                                          "shown again; please make your changes once more."),
                           kInfo, ui::vbExclamation);
    } else {
        // A number taken meanwhile, in the kind's series as it stands now,
        // gives way to the next free one.
        docNo = save::freeNumber(receipt ? QList<int>{d.kind} : NumberSeriesKinds(d.kind), d.prefix, docNo);
        setCol(doc.sp, QStringLiteral("DocPref"), d.prefix);
        setCol(doc.sp, QStringLiteral("DocNo"), docNo);
    }
    setCol(doc.sp, QStringLiteral("Ver"), version + 1);
    // The company's settings as they stand now decide what is written: a
    // window that checked the note under others is sent back to read them.
    // A kind that reads neither is held to no stock control, whatever the
    // draft says.
    QString control;
    if (kind->readsSysSet || kind->readsStkCtrl || kind->readsStkCtrlNum) {
        const QString mode = kind->readsSysSet ? ProductionMode() : QString();
        control = (kind->readsStkCtrl || kind->readsStkCtrlNum) && mode != QLatin1String("3") ? StockControlMode() : QString();
        const bool makes = mode == QLatin1String("2") || mode == QLatin1String("3");
        if (mode != d.productionMode || control != d.stockControl || (makes && !d.autoPlan))
            return refused(W::Settings,
                           QStringLiteral("The company's production or stock-control setting was changed on another "
                                          "computer. The window has read it again; please save the note again."),
                           kInfo, ui::vbExclamation);
    }
    if (readProducts(ids).size() != products.size())
        return refused(W::Master, QStringLiteral("A product of this document has been deleted meanwhile."), kVM,
                       ui::vbExclamation);
    // The pending balance of every offer taken, as it stands now.
    if (d.linked && !d.taken.isEmpty()) {
        CompanyYearFiles files;
        const QList<db::ConnPtr> years = companyYears(files);
        QMap<std::pair<qint64, qint64>, double> take;
        for (const auto& l : d.taken)
            take[{l.lnkNew1Id, l.prdId}] = db::FigureTotal({take.value({l.lnkNew1Id, l.prdId}), l.qty});
        for (int i = 0; i < d.taken.size(); ++i) {
            const auto& l = d.taken.at(i);
            const auto key = std::make_pair(l.lnkNew1Id, l.prdId);
            auto src = y->query(QStringLiteral("select TrnId from LnkNew1 where LnkNew1Id = ?"), {l.lnkNew1Id});
            if (l.lnkNew1Id <= 0 || !src.next())
                return refused(W::Balance, QStringLiteral("Can't Save. Some problem occured while saving."),
                               QStringLiteral("Save Error"), ui::vbInformation, i);
            const bool self = d.spId != 0 && src.value(0).toLongLong() == d.spId;
            src = db::Recordset();
            const double pending = docs::links::PendingQty(years, l.lnkNew1Id, l.prdId);
            if (self || QtyAbove(take.value(key), pending)) {
                const QString row = QString::number(i + 1);
                const QString name = i < d.lines.size() ? d.lines.at(i).name : products.value(l.prdId).name;
                QString text = receipt ? QStringLiteral("Quantity can not be more than balance quantity.")
                               : kind->family == GridFamily::Process
                                   ? QStringLiteral("Sorry, In ") + row + QStringLiteral(" row for product ") + name +
                                         QStringLiteral(" Quantity is becoming more than balance.")
                                   : QStringLiteral("Sorry, In ") + row + QStringLiteral(" row for product ") + name +
                                         QStringLiteral(" Quantity is becoming more than balance quantity of based document.");
                return refused(W::Balance, text, receipt ? kVM : kStock, ui::vbInformation, i);
            }
        }
    }
    const QList<RateMove> before = rates ? StoredRateMoves(y, d.spId, receipt) : QList<RateMove>{};

    // ---- the writes
    docs::DocWriter writer(y);
    writer.write(doc);
    const docs::links::LinkDoc head{doc.spId, doc.sf1Id, d.kind, Str(col(doc.sp, "DocPref")).isEmpty() ? d.prefix
                                                                                                       : Str(col(doc.sp, "DocPref")),
                                    docNo, d.date, d.partyId, d.netAmt};
    docs::links::WriteOffers(writer, masters(), head, d.offered);
    if (d.linked) {
        try {
            res.lnkTrn1Id = docs::links::WriteExecutions(writer, d.agQDefId, head, d.taken);
        } catch (const db::DbError& e) {
            // A line whose source offer is gone.
            if (e.kind() != db::ErrorKind::Constraint)
                throw;
            return refused(W::Balance, QStringLiteral("Can't Save. Some problem occured while saving."),
                           QStringLiteral("Save Error"), ui::vbInformation);
        }
    }
    if (d.autoPlan)
        SaveAutoProduction(writer, y, *d.autoPlan, doc.spId);

    // ---- the stock, as this note leaves it
    const bool refuse = control == QLatin1String("1");
    const bool ask = control == QLatin1String("2");
    if (!receipt && (refuse || ask)) {
        // Every product's balance as the note leaves it, read in one statement.
        const QHash<qint64, double> left = ClosingStocksOrThrow(d.date, total.keys(), y);
        for (int i = 0; i < d.lines.size(); ++i) {
            const qint64 prd = qint64(Val(col(d.lines.at(i).det, "PrdId")));
            if (!total.contains(prd))
                continue;
            const double q = total.take(prd).value();
            // The balance as the postings hold it, never rounded: 2.559 is
            // more than a stock of 2.555.
            const double bal = db::FigureTotal({left.value(prd), q});
            if (!QtyAbove(q, bal))
                continue;
            if (ask && d.acceptedStock.contains(prd) && !QtyAbove(d.acceptedStock.value(prd), bal))
                continue;
            if (ask)
                return refused(W::AskStock, QString(), kStock, ui::vbQuestion, i);
            return refused(W::Stock,
                           QStringLiteral("Sorry, In ") + QString::number(i + 1) + QStringLiteral(" row for product ") +
                               d.lines.at(i).name + QStringLiteral("  quantity in stock is ") + QtyText(bal, 2) +
                               QStringLiteral(" and quantity entered is ") + QtyText(q, 2) +
                               QStringLiteral(", hence can not be issued!"),
                           kStock, ui::vbInformation, i);
        }
    }
    // The inputs of the automatic issue under the refusing control.
    if (d.autoPlan && d.autoPlan->issue && refuse) {
        QHash<qint64, db::FigureSum> inputs;
        for (const docs::DocLine& l : d.autoPlan->issueLines)
            inputs[qint64(Val(col(l.det, "PrdId")))].add(Val(col(l.det, "Qty")));
        for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
            const double q = it.value().value();
            const double bal = db::FigureTotal({ClosingStockOrThrow(d.date, it.key(), y), q});
            if (!QtyAbove(q, bal))
                continue;
            auto rs = masters()->query(QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {it.key()});
            const QString name = rs.next() ? rs.str(QStringLiteral("PrdName")) : QString();
            return refused(W::Stock,
                           QStringLiteral("The stock of raw material ") + name + QStringLiteral(" is ") +
                               QtyText(bal, 2) + QStringLiteral(" and you are trying to issue quantity is ") +
                               Str(QVariant(q)) + QStringLiteral(".\rCan not issue more than stock?"),
                           kStock, ui::vbExclamation);
        }
    }
    if (rates) {
        QList<RateMove> after;
        for (const NoteLine& l : d.lines)
            after.append({d.date, qint64(Val(col(l.det, "PrdId"))), Val(col(l.det, moved.toLatin1().constData()))});
        UpdateDailyRates(y, receipt, before, after);
    }
    res.spId = doc.spId;
    res.sf1Id = doc.sf1Id;
    res.mdlDefMId = doc.mdlDefMId;
    res.docNo = docNo;
    res.version = version + 1;
    try {
        t.commit();
    } catch (const db::DbError& e) {
        // Sent, but its answer never came: the caller finds out later
        // whether the note was kept, and under which ids.
        if (e.number() != db::DbError::kNoAnswerAtCommit)
            throw;
        res.notKnown = e.commitCheck();
        res.notKnownText = e.description();
        return res;
    }
    res.ok = true;
    return res;
}

QString ChangedElsewhereText() { return QStringLiteral("This note was changed on another computer; it is shown again."); }
QString DeletedElsewhereText() { return QStringLiteral("This note was deleted on another computer."); }

std::optional<qint64> CurrentVersion(qint64 spId)
{
    auto rs = year()->query(QStringLiteral("select coalesce(Ver, 0) from SP where SPId = ?"), {spId});
    if (!rs.next())
        return std::nullopt;
    return rs.value(0).toLongLong();
}

StoreResult EraseNote(int kind, qint64 spId, qint64 version)
{
    using W = StoreRefusal::What;
    const bool receipt = isReceipt(kind);
    const NoteKind* k = NoteKindOf(kind);
    const bool rates = receipt || (k && k->family == GridFamily::Process);
    const auto y = year();
    const bool forbids = LinkForbids(kind, true);
    db::Transaction t(y);
    db::WholeTransaction whole(y);   // any failure gives the whole erase up
    // The note as it was shown, or nothing is erased.
    const std::optional<qint64> now = CurrentVersion(spId);
    if (!now)
        return refused(W::Deleted, DeletedElsewhereText(), kInfo, ui::vbExclamation);
    if (*now != version)
        return refused(W::Stale, ChangedElsewhereText(), kInfo, ui::vbExclamation);
    if (forbids && TakenByLater(spId))
        return refused(W::Guard, QStringLiteral("In Link defination it is defined that it can not be Deleted."), kVM,
                       ui::vbCritical);
    const QList<RateMove> before = rates ? StoredRateMoves(y, spId, receipt) : QList<RateMove>{};
    docs::DocWriter writer(y);
    writer.erase(spId);
    docs::links::DeleteLinks(y, spId);
    if (const NoteKind* k = NoteKindOf(kind); k && k->family == GridFamily::Sale)
        DeleteAutoDocs(y, spId, kind);
    if (rates)
        UpdateDailyRates(y, receipt, before, {});
    t.commit();
    StoreResult res;
    res.ok = true;
    res.spId = spId;
    return res;
}

}  // namespace notes
