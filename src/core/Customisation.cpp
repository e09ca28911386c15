/*
 * Resets a company to a fixed set of customisation settings and applies stored customisation to an
 * open window. The constant tables hold the rows to write; writeSettings looks each one up by its
 * identifying columns, adds a bare row if there is none, then fills it with an update.
 * SetDefaultCustomisation locks the company's year files through CompanyYearLocks, lets
 * WriteDefaultCustomisation write the system and settings files, and turns a database error into a
 * message. ApplyFormDef reads FormDef1 and FormDef2, which the reset does not write.
 */
#include "core/Customisation.h"

#include "core/Context.h"
#include "core/DocPrint.h"
#include "core/LibFun01.h"
#include "core/LibPrdAdd.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QWidget>

#include <memory>
#include <vector>

using namespace ui;

// The header declares this extern, which makes it visible to other files; a const at namespace
// scope would otherwise stay local to this one.
const char* const kDefaultNewRes1 = "001626122111012105101201111112200020000000010101";

namespace {

// All four values are part of the look-up as well as of the update. Changing one here makes the
// next reset add a row beside a company's old one instead of rewriting it.
struct FormDefRow {
    int menuListId;
    const char* menuName;
    int formListId;
    const char* formName;
};
const FormDefRow kFormDefs[] = {
    {2, "mnuSales1", 22, "frmSalBilNew"},
    {6, "mnuDC1", 1, "frmDC"},
    {8, "mnuPurch1", 24, "FrmPurNew"},
};

const char* const kEntFrmSwitches[] = {"DueDate",   "DocAct",   "DCNo",          "GRNNo",   "PONo",    "BillNo",
                                       "DispDocNo", "DispThrough", "Destination", "TermsDelevary", "DiscVal", "STaxVal",
                                       "SurVal",    "TOTVal",   "AddOthVal",     "LessOthVal", "IssDate", "RemvDate",
                                       "DocRmk",    "VehNo",    "LRNo",          "FreightVal", "TPTName", "SMan"};
// on[i] is the value for the column kEntFrmSwitches[i], so the two lists must keep the same order
// and length. For docId 8, on[3] and on[5] are 1, which writes 1 to GRNNo and BillNo, while on[2]
// writes 0 to DCNo. A row with fewer than 24 values still compiles, its tail filled with zeros.
struct EntFrmRow {
    int docId;
    int on[24];
};
const EntFrmRow kEntFrmDefs[] = {
    {10, {1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0}},
    {7, {1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
    {8, {1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
};

// Within a company docId alone picks the row to write, so a docId listed twice, here or again in
// DocPrintFormats(), would leave only its later entry.
struct PrnFrmtRow {
    int docId;
    const char* frmtName;
    int frmtListId;
    int formListId;
};
const PrnFrmtRow kPrnFrmts[] = {
    {7, "RptSALStdVatPrd.rpt", 95, 2},   {10, "RptDCBill.rpt", 1, 1},      {11, "RptSlsRetBill.rpt", 3, 3},
    {77, "RptQuatationSR.rpt", 4, 4},    {8, "RptQuatationSR.rpt", 136, 24}, {12, "RptPurBill.rpt", 37, 7},
    {67, "RptRctVchrWP.rpt", 71, 8},     {68, "RptPayVchrWP.rpt", 72, 9},  {62, "RptCashDep.rpt", 76, 10},
    {63, "RptCashWi.rpt", 100, 11},      {70, "RptDrNoteWP.rpt", 74, 13},  {71, "RptCrNoteWP.rpt", 75, 14},
    {69, "RptJVWP.rpt", 73, 12},         {5, "RptSLStdVatPrd8X6.rpt", 101, 23},
};

const char* const kFormDefCaptions[] = {"CapQty1",   "CapQty2",    "CapQty3",    "CapQty4",    "CapQty5",
                                        "CapUnit",   "CapRate",    "CapAmt",     "CapDisc1Rate", "CapDisc1Val",
                                        "CapDisc2Rate", "CapDisc2Val", "CapEXRate", "CapEXVal",  "CapECRate",
                                        "CapECVal",  "CapTaxType", "CapTaxRate", "CapTaxVal",  "CapCol1",
                                        "CapCol2",   "CapCol3"};

// The key of the first row that matches, 0 when none.
qint64 firstKey(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    // Only the first row is read, so the order by in the caller's SQL decides which of several
    // matches is used.
    auto rs = cn->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

// Opens no transaction itself: WriteDefaultCustomisation holds one on cn, so an exception halfway
// undoes the rows already written. Column names are joined into the SQL from the constant tables,
// because a placeholder can stand only for a value.
void writeSettings(const db::ConnPtr& cn, int newId, int oldId)
{
    QStringList captionSets;
    for (const char* c : kFormDefCaptions)
        captionSets << QLatin1String(c) + QStringLiteral(" = ''");
    for (const FormDefRow& r : kFormDefs) {
        const QVariantList match{newId, oldId, r.menuListId, QLatin1String(r.menuName), r.formListId,
                                 QLatin1String(r.formName)};
        qint64 id = firstKey(cn,
                             QStringLiteral("select FormDefId from FormDef where NewId = ? and OldId = ? and MenuListId = ? "
                                            "and MenuName = ? and FormListId = ? and FormName = ? order by FormDefId"),
                             match);
        // A new row gets only its keys here and the update below fills the rest, so added and
        // existing rows end up with the same settings.
        if (id == 0) {
            id = NewKey(cn, QStringLiteral("FormDef"), QStringLiteral("FormDefId"));
            cn->exec(QStringLiteral("insert into FormDef (FormDefId, NewID, OldId) values (?, ?, ?)"), {id, newId, oldId});
        }
        cn->exec(QStringLiteral("update FormDef set MenuListId = ?, MenuName = ?, FormListId = ?, FormName = ?, "
                                "Ext1 = '112221222221000020020', Ext2 = 0, %1, CapRmk1 = ' ', CapRmk2 = ' ' "
                                "where FormDefId = ?")
                     .arg(captionSets.join(QStringLiteral(", "))),
                 {r.menuListId, QLatin1String(r.menuName), r.formListId, QLatin1String(r.formName), id});
    }

    QStringList switchSets;
    for (const char* s : kEntFrmSwitches)
        switchSets << QLatin1String(s) + QStringLiteral(" = ?");
    for (const EntFrmRow& r : kEntFrmDefs) {
        qint64 id = firstKey(cn, QStringLiteral("select EntFrmDefId from EntFrmDef where NewId = ? and DocId = ? order by EntFrmDefId"),
                             {newId, r.docId});
        if (id == 0) {
            id = NewKey(cn, QStringLiteral("EntFrmDef"), QStringLiteral("EntFrmDefId"));
            cn->exec(QStringLiteral("insert into EntFrmDef (EntFrmDefId) values (?)"), {id});
        }
        // The order must follow the placeholders: NewID, DocId, the 24 switches, then the key of
        // the where clause, 27 values in all.
        QVariantList params{newId, r.docId};
        for (int v : r.on)
            params << v;
        params << id;
        cn->exec(QStringLiteral("update EntFrmDef set NewID = ?, DocId = ?, %1 where EntFrmDefId = ?")
                     .arg(switchSets.join(QStringLiteral(", "))),
                 params);
    }

    // The window print formats: the suite's, then this module's printable
    // kinds with their document name as the heading. Each row carries
    // ERPDocType '1' (a document of SP), so the look-up by type finds it.
    auto writeFormat = [&](int docId, const QString& frmtName, int frmtListId, int formListId, const QString& heading) {
        // OldId is fixed at 1 in both the look-up and the update, so these formats are written
        // once per company, whereas FormDef rows are written for the given oldId.
        qint64 id = firstKey(cn,
                             QStringLiteral("select PrnFrmtId from PrnFrmt where NewId = ? and OldId = 1 and DocId = ? order by PrnFrmtId"),
                             {newId, docId});
        if (id == 0) {
            id = NewKey(cn, QStringLiteral("PrnFrmt"), QStringLiteral("PrnFrmtId"));
            cn->exec(QStringLiteral("insert into PrnFrmt (PrnFrmtId) values (?)"), {id});
        }
        cn->exec(QStringLiteral("update PrnFrmt set NewID = ?, OldId = 1, DocId = ?, ERPDocType = '1', FrmtName = ?, "
                                "FrmtListId = ?, FormListId = ?, RptHdng = ? where PrnFrmtId = ?"),
                 {newId, docId, frmtName, frmtListId, formListId, heading, id});
    };
    for (const PrnFrmtRow& r : kPrnFrmts)
        writeFormat(r.docId, QLatin1String(r.frmtName), r.frmtListId, r.formListId, QString());
    // The heading is cut to 30 characters. The longest name at present, "Receive From Production -
    // BOM", has 29 and goes in whole.
    for (const DocPrintFormat& f : DocPrintFormats())
        writeFormat(f.docId, QLatin1String(f.frmtName), f.frmtListId, f.formListId, QString::fromUtf8(f.docName).left(30));
}

// Every year file of the company under its write lock while the object
// lives. The saves of the company's documents read its stock control and
// production mode once they hold their year's lock, so a change of the
// preference string made under these locks waits for the saves in progress,
// and a save never commits under a setting changed after it read it. Nothing
// is written through them; the locks go when the object does.
class CompanyYearLocks {
public:
    // Locks are taken in OldId order, so two runs for one company ask for the files in the same
    // sequence and cannot each hold one that the other waits for. If a later year fails to open or
    // lock, the exception destroys the members already built, which releases the years taken so
    // far.
    CompanyYearLocks(int newId, const db::ConnPtr& sys)
    {
        QList<std::pair<int, QString>> years;
        for (auto rs = sys->query(QStringLiteral("select OldId, DbName from OldMst where NewId = ? order by OldId"), {newId});
             rs.next();)
            years.append({int(rs.lng(QStringLiteral("OldId"))), rs.str(QStringLiteral("DbName")).trimmed()});
        for (const auto& [oldId, dbName] : years) {
            db::ConnPtr cn;
            // The working year is locked on the connection already open in G.cnYear; the other
            // years get connections of their own, kept in m_conns.
            if (newId == G.intNewId && oldId == G.intOldId && G.cnYear) {
                cn = G.cnYear;
            } else {
                const QString path = ResolveInAppPath(dbName);
                // Skipping the year instead would let its saves run outside the locks, so the
                // whole reset is given up.
                if (path.isEmpty())
                    throw db::DbError(db::ErrorKind::CannotOpen, 3044,
                                      QStringLiteral("'%1' is not a file of the program folder.").arg(dbName));
                cn = schema::openDb(path, schema::DbKind::Year);
                NameYearData(cn, sys, newId, oldId);
            }
            m_conns.append(cn);
            m_locks.push_back(std::make_unique<db::Transaction>(cn));
        }
    }

private:
    // Members are destroyed in reverse order of declaration, so m_locks goes first; the order of
    // these two lines matters.
    QList<db::ConnPtr> m_conns;                            // outlive the locks
    std::vector<std::unique_ptr<db::Transaction>> m_locks;  // rolled back: nothing written
};

void reportError(const db::DbError& e)
{
    MsgBox(e.description() + QLatin1Char(' ') + QString::number(e.number()) + QLatin1Char(' ') + e.source(), vbExclamation,
           QStringLiteral("Informative message"));
}

}  // namespace

void WriteDefaultCustomisation(int newId, int oldId, const db::ConnPtr& cnSysDb, const db::ConnPtr& cnSetDb)
{
    auto sys = RequireConn(cnSysDb);
    auto set = RequireConn(cnSetDb);
    // An error in writeSettings comes before either commit and unwinds through both transactions,
    // so the preference string and the settings rows are dropped together.
    db::Transaction trSys(sys);
    sys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {QLatin1String(kDefaultNewRes1), newId});
    db::Transaction trSet(set);
    writeSettings(set, newId, oldId);
    trSet.commit();
    trSys.commit();
}

bool SetDefaultCustomisation(int newId, int oldId, const db::ConnPtr& cnSysDb, const db::ConnPtr& cnSetDb)
{
    // The locks live until the end of the try block: they cover both commits, yet are released
    // before a message box opens, so an unanswered message does not hold up saves. Exceptions
    // other than db::DbError pass to the caller.
    try {
        // The string holds the stock-control mode: it changes only while no
        // save of the company is in progress (the year locks are taken
        // before the system file's).
        const CompanyYearLocks years(newId, RequireConn(cnSysDb));
        WriteDefaultCustomisation(newId, oldId, cnSysDb, cnSetDb);
    } catch (const db::DbError& e) {
        if (e.isBusy())
            MsgBox(QStringLiteral("A document of this company is being saved on another computer, so the settings were not "
                                  "changed. Please try again in a moment."),
                   vbExclamation, QStringLiteral("Informative message"));
        else
            reportError(e);
        return false;
    }
    MsgBox(QStringLiteral("Default setting has been performed."), vbInformation, QStringLiteral("Informtive message"));
    return true;
}

// Each row sets visibility outright, so when two rows name the same control the later one in the
// query's order decides. A kind without rows leaves the window as it is.
void ApplyFormDef(QWidget* form, int docId)
{
    if (!form)
        return;
    db::Table rows;
    try {
        rows = RequireConn(G.cnSet)->fetchAll(
            QStringLiteral("select FormDef2.CtrlType, FormDef2.Required, FormDef2.CtrlName, FormDef2.CtrlLblName, "
                           "FormDef2.Ctrlname2 from FormDef1 join FormDef2 on FormDef1.FormDef1Id = FormDef2.FormDef1Id "
                           "where FormDef1.NewId = ? and FormDef1.DocId = ? order by FormDef2.CtrlType, FormDef2.FormDef2Id"),
            {G.intNewId, docId});
    } catch (const db::DbError& e) {
        if (e.kind() == db::ErrorKind::MissingTable) {
            MsgBox(QStringLiteral("This is new release of 'Orbanite'. Please make X1, X2 files for this company. "
                                  "For assistance please contact") +
                       QStringLiteral("\r\r") + QStringLiteral("Quorvel"),
                   vbExclamation, QStringLiteral("Important message"));
            return;
        }
        MsgBox(QStringLiteral("Update customisation settings: ") + e.description() + QString::number(e.number()) + e.source(),
               vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    auto* fg = form->findChild<ui::FlexGrid*>(QStringLiteral("Fg"));
    for (int i = 0; i < rows.size(); ++i) {
        const QString type = rows.value(i, QStringLiteral("CtrlType")).toString().trimmed().toUpper();
        const bool required = Val(rows.value(i, QStringLiteral("Required"))) != 0;
        // A grid row carries its column number in Ctrlname2. Width 0 hides the column; a row with
        // Required set leaves the width alone, so it does not bring back a column hidden earlier.
        if (type == QLatin1String("FG")) {
            if (!required && fg) {
                const int col = int(Val(rows.value(i, QStringLiteral("Ctrlname2"))));
                if (col >= 0 && col < fg->cols())
                    fg->setColWidth(col, 0);
            }
            continue;
        }
        QStringList names;
        for (const char* c : {"CtrlName", "CtrlLblName", "Ctrlname2"}) {
            const QString n = rows.value(i, QLatin1String(c)).toString().trimmed().toUpper();
            if (!n.isEmpty())
                names << n;
        }
        // One row can govern up to three controls. Both names are upper-cased, so case does not
        // matter, and widgets without an object name are skipped.
        for (QWidget* w : controls)
            if (!w->objectName().isEmpty() && names.contains(w->objectName().toUpper()))
                w->setVisible(required);
    }
}
