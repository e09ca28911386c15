/*
 * Collects look-ups that work out one answer from several tables: document amounts, print formats,
 * the local folder, link sources, excise balances and account use. Most are independent reads
 * through GetFldVal or a bound query. The two link look-ups share walkLinks, which steps from a
 * document back to its source and leaves the queries to the callbacks they pass in. Print formats
 * go through one reader and one template check, and GetLocFldr is the one that writes its answer
 * to the shared context G. Some failures are told to the operator in a message box, others only by
 * an empty or zero result.
 */
#include "engine/EngineLookups.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/MsgBox.h"

#include <QDir>

#include <QFileInfo>
#include <functional>

double GetDocAmt(const db::ConnPtr& cn, qint64 spId)
{
    // A line of 10 at 5 with discounts of 2 and 1 counts as 10 x 5 - 2 - 1 = 47; the discounts are
    // amounts for the whole line, not per unit.
    const double lines = Val(GetFldVal(cn, QStringLiteral("select sum((Qty * Rate) - Disc1Val - Disc2Val) from SPDet where SPId = ?"),
                                       {spId}));
    // These are document-level amounts, read apart from the lines so that a join cannot count them
    // once per line. In SQL one null among these columns makes the whole expression null.
    const double header =
        Val(GetFldVal(cn,
                      QStringLiteral("select STaxVal - DiscVal + SurVal + TOTVal + PackChrgVal + ExcVal + ETVal + AddOthVal + "
                                     "LessOthVal + RoundUp from SP where SPId = ?"),
                      {spId}));
    return lines + header;
}

double GetDocAmtTotal(const db::ConnPtr& cn, int newId, int oldId, int docId, int mode)
{
    // A mode other than 1 selects the opposite group. A document whose TermsDelevary is null falls
    // in neither, since both comparisons are then null.
    const QString terms = mode == 1 ? QStringLiteral("substr(TermsDelevary, 1, 1) = '1'")
                                    : QStringLiteral("substr(TermsDelevary, 1, 1) <> '1'");
    double total = 0;
    // The keys are fetched in full before the loop, where GetDocAmt runs two more queries for each
    // document.
    const db::Table docs = RequireConn(cn)->fetchAll(
        QStringLiteral("select SPId from SP where NewId = ? and OldId = ? and DocId = ? and ") + terms, {newId, oldId, docId});
    for (int i = 0; i < docs.size(); ++i)
        total += GetDocAmt(cn, docs.value(i, QStringLiteral("SPId")).toLongLong());
    return total;
}

QString PrintTemplatePath(const QString& frmtName)
{
    // A format name is a file name of the program folder: a name with a folder
    // part (or "..") counts as missing, as does a name that reaches out of the
    // folder through a link.
    const QString name = frmtName.trimmed();
    // Both kinds of slash are refused on every platform: "a.txt" may pass, "sub/a.txt" and
    // "sub\a.txt" may not.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        return {};
    const QString path = ResolveInAppPath(name);
    // isFile() also turns down a folder that bears the format's name.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

namespace {

// FrmtName and RptHdng of the company's format of the kind; a window format
// (kind 1) whose template is missing gives an empty name.
QStringList readPrnFrmt(const QString& where, const QVariantList& params, int fmtMode)
{
    // The result has two entries in a fixed order, name and then heading, which callers reach by
    // index. The condition is fixed text from this file, with its values bound.
    QStringList out{Str(GetFldVal(G.cnSet, QStringLiteral("select FrmtName") + where, params)),
                    Str(GetFldVal(G.cnSet, QStringLiteral("select RptHdng") + where, params))};
    // Only the name is emptied; the heading stays usable.
    if (fmtMode == 1 && PrintTemplatePath(out[0]).isEmpty())
        out[0].clear();
    return out;
}

}  // namespace

QStringList GetPrnFrmtByType(int docId, int fmtMode, int erpDocType)
{
    // In PrnFrmt the OldId column is matched with the format kind, not with G.intOldId as in other
    // tables here. The type is bound as text.
    return readPrnFrmt(QStringLiteral(" from PrnFrmt where NewId = ? and OldId = ? and DocId = ? and ERPDocType = ?"),
                       {G.intNewId, fmtMode, docId, QString::number(erpDocType)}, fmtMode);
}

QStringList GetPrnFrmt(int docId, int formatKind)
{
    // Passing 0 switches off the check inside readPrnFrmt, so that the missing file's name is
    // still there for the message below.
    QStringList out = readPrnFrmt(QStringLiteral(" from PrnFrmt where NewId = ? and OldId = ? and DocId = ?"),
                                  {G.intNewId, formatKind, docId}, 0);
    // A kind without a format has an empty name, which counts as missing, so the message appears
    // for it too. GetPrnFrmtByType makes the same check silently.
    if (formatKind == 1 && PrintTemplatePath(out[0]).isEmpty()) {
        ui::MsgBox(QStringLiteral("The file ") + out[0] + QStringLiteral(" does not exists"), ui::vbInformation,
                   QStringLiteral("Informative message"));
        out[0].clear();
    }
    return out;
}

QString GetWinFrmtFile(int docId)
{
    return readPrnFrmt(QStringLiteral(" from PrnFrmt where NewId = ? and OldId = 1 and DocId = ?"), {G.intNewId, docId}, 1).at(0);
}

void GetLocFldr(int newId)
{
    // The stored setting is held in G only until it is checked: an empty one or one outside the
    // program folder is replaced by strAppPath, another by its resolved path.
    G.strLocFldr = Str(GetFldVal(G.cnSet, QStringLiteral("Select LocFldr from PrintSet where NewId = ?"), {newId}));
    if (G.strLocFldr.trimmed().isEmpty()) {
        G.strLocFldr = G.strAppPath;
        return;
    }
    // The folder comes from data: it is made only inside the program folder.
    const QString path = ResolveInAppPath(G.strLocFldr);
    auto report = [](const QString& description) {
        ui::MsgBox(QStringLiteral("(Get local folder) ") + description + QStringLiteral(" 0 GetLocFldr"), ui::vbInformation,
                   QStringLiteral("Informative message"));
    };
    if (path.isEmpty()) {
        report(QStringLiteral("The folder ") + G.strLocFldr + QStringLiteral(" is not inside the program folder."));
        G.strLocFldr = G.strAppPath;
        return;
    }
    G.strLocFldr = path;
    // mkpath() also makes missing parent folders. If it fails, the operator is told and strLocFldr
    // keeps the path.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        report(QStringLiteral("The folder ") + path + QStringLiteral(" cannot be made."));
}

namespace {

// A document is known by id and type together; the link queries match on both.
struct LinkDoc {
    qint64 id = 0;
    QString type;
};

// The walk shared by the link-source look-ups: at each step the current
// document's execution header, then its source (sourceOf), then what the
// source offers (offerOf, which updates the result when it finds one).
void walkLinks(int levels, LinkDoc cur, const std::function<bool(qint64 lnkTrn1Id, LinkDoc& src, qint64& agQDefId)>& sourceOf,
               const std::function<void(const LinkDoc& src, qint64 agQDefId)>& offerOf)
{
    auto cn = RequireConn(G.cnYear);
    // Counting starts at 2, so levels is the length of the chain with the starting document
    // included: 3 follows at most two links, and 1 or less follows none.
    for (int step = 2; step <= levels; ++step) {
        auto head = cn->query(QStringLiteral("select LnkTrn1Id from LnkTrn1 where TrnId = ? and DocType = ? order by LnkTrn1Id limit 1"),
                              {cur.id, cur.type});
        if (!head.next())
            continue;   // the next step looks again for the same document
        const qint64 lnkTrn1Id = head.lng(QStringLiteral("LnkTrn1Id"));
        // Assigning an empty Recordset lets go of the header query before the callbacks run theirs
        // on the same connection.
        head = db::Recordset();
        LinkDoc src;
        qint64 agQDefId = 0;
        if (!sourceOf(lnkTrn1Id, src, agQDefId))
            return;   // no source can be read: the walk cannot go on
        offerOf(src, agQDefId);
        // The source becomes the current document, which takes the next step one link further
        // back.
        cur = src;
    }
}

}  // namespace

qint64 GetLinkSourceOffer(int levels, qint64 trnId, const QString& docType)
{
    // Each offer found overwrites the last, so the furthest one wins. If the first source gives 40
    // and the second 25, the result is 25; if the second gives nothing, 40 stays. With no offer at
    // all it is 0.
    qint64 result = 0;
    auto cn = RequireConn(G.cnYear);
    walkLinks(
        levels, {trnId, docType},
        [&](qint64 lnkTrn1Id, LinkDoc& src, qint64& agQDefId) {
            // Only the first source row of the header is followed, even when the document was made
            // from several.
            auto rs = cn->query(QStringLiteral("select AgQDefId, DocType, TrnId from LnkTrn2 where LnkTrn1Id = ? "
                                               "order by LnkTrn2Id limit 1"),
                                {lnkTrn1Id});
            if (!rs.next())
                return false;
            agQDefId = rs.lng(QStringLiteral("AgQDefId"));
            src = {rs.lng(QStringLiteral("TrnId")), rs.str(QStringLiteral("DocType"))};
            return true;
        },
        [&](const LinkDoc& src, qint64 agQDefId) {
            auto rs = cn->query(QStringLiteral("select LnkNew1Id from LnkNew1 where AgQDefId = ? and DocType = ? and TrnId = ? "
                                               "order by LnkNew1Id limit 1"),
                                {agQDefId, src.type, src.id});
            if (rs.next())
                result = rs.lng(QStringLiteral("LnkNew1Id"));
        });
    return result;
}

int GetLinkSourceSrNo(int levels, qint64 prdId, qint64 trnId, const QString& docType)
{
    // The furthest match wins here as well; 0 means that no serial number was found.
    int result = 0;
    auto cn = RequireConn(G.cnYear);
    walkLinks(
        levels, {trnId, docType},
        [&](qint64 lnkTrn1Id, LinkDoc& src, qint64& agQDefId) {
            // The join keeps to source rows that carry the product, so the walk may follow another
            // source than GetLinkSourceOffer does, and it ends where the product is no longer
            // listed.
            auto rs = cn->query(QStringLiteral("select LnkTrn2.AgQDefId, LnkTrn2.DocType, LnkTrn2.TrnId from LnkTrn2 "
                                               "join LnkTrn3 on LnkTrn3.LnkTrn2Id = LnkTrn2.LnkTrn2Id "
                                               "where LnkTrn3.PrdId = ? and LnkTrn2.LnkTrn1Id = ? "
                                               "order by LnkTrn2.LnkTrn2Id, LnkTrn3.LnkTrn3Id limit 1"),
                                {prdId, lnkTrn1Id});
            if (!rs.next())
                return false;
            agQDefId = rs.lng(QStringLiteral("AgQDefId"));
            src = {rs.lng(QStringLiteral("TrnId")), rs.str(QStringLiteral("DocType"))};
            return true;
        },
        [&](const LinkDoc& src, qint64 agQDefId) {
            // The product is matched again on the offer's own lines, because the number wanted
            // belongs to a line and not to the offer's header.
            auto rs = cn->query(QStringLiteral("select LnkNew2.SrNo from LnkNew1 join LnkNew2 on LnkNew1.LnkNew1Id = LnkNew2.LnkNew1Id "
                                               "where LnkNew2.PrdId = ? and LnkNew1.AgQDefId = ? and LnkNew1.DocType = ? "
                                               "and LnkNew1.TrnId = ? order by LnkNew1.LnkNew1Id, LnkNew2.LnkNew2Id limit 1"),
                                {prdId, agQDefId, src.type, src.id});
            if (rs.next())
                result = int(rs.lng(QStringLiteral("SrNo")));
        });
    return result;
}

double GetExciseBal(const QVariant&, const QDate& asOnDate, const QString& kindIn)
{
    const QString kind = kindIn.trimmed().toUpper();
    if (kind != QLatin1String("EX") && kind != QLatin1String("ET"))
        return 0;
    // A column name cannot be bound as a parameter, so it is chosen from two fixed names; the text
    // of kindIn never enters the SQL.
    const QString column = kind == QLatin1String("EX") ? QStringLiteral("ExAmt") : QStringLiteral("ETAmt");
    auto cn = RequireConn(G.cnYear);
    double opening = 0;
    // Without an opening row the balance starts from 0 on G.dtFrDt; with one, both the amount and
    // the start date come from that row.
    QDate from = G.dtFrDt;
    {
        auto rs = cn->query(QStringLiteral("select * from ExOpBal where NewId = ? and OldId = ? order by ExOpBalId limit 1"),
                            {G.intNewId, G.intOldId});
        if (rs.next()) {
            opening = rs.num(column);
            from = rs.date(QStringLiteral("OpDate"));
        }
    }
    // The period includes the start date and leaves out asOnDate, so the result is the balance
    // before that day's entries.
    const double paid = Val(GetFldVal(
        cn, QStringLiteral("select figsum(%1) from Ex1 where ExDocId = 165 and ExDocDate < ? and ExDocDate >= ? and IsPay = '1'").arg(column),
        {asOnDate, from}));
    // Same period as above, but without the IsPay condition.
    const double taken = Val(GetFldVal(
        cn, QStringLiteral("select figsum(%1) from Ex1 where ExDocId = 170 and ExDocDate < ? and ExDocDate >= ?").arg(column),
        {asOnDate, from}));
    // An opening of 1000 with 300 paid and 50 taken gives 1000 - 300 + 50 = 750.
    return opening - paid + taken;
}

bool IsActUsed(qint64 actId, int newId, int oldId, const QVariant&, const QVariant&, const db::ConnPtr& cn)
{
    // An opening balance row counts as use whatever its amount, and finding one spares the join
    // below.
    if (Val(GetFldVal(cn, QStringLiteral("select count(*) from OpBal where NewId = ? and OldId = ? and ActId = ?"),
                      {newId, oldId, actId})) > 0)
        return true;
    // The account may stand in the header or on a line. The inner join means that a File1 row
    // without File2 rows does not count.
    return Val(GetFldVal(cn,
                         QStringLiteral("select count(*) from File1 join File2 on File1.File1Id = File2.File1Id "
                                        "where File1.NewId = ? and File1.OldId = ? and (File1.ActId = ? or File2.ActId = ?)"),
                         {newId, oldId, actId, actId})) > 0;
}
