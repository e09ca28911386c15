/*
 * Lets the operator choose a company and year in another folder and copies its masters and ticked
 * document kinds into the current company. Choosing opens copies of the source's system and
 * masters databases; starting the run copies them again together with the year, then rehearses the
 * ticked steps on empty tables. Only when both pass are the master steps run, then the document
 * kinds in table order, each outcome going to the log. The check boxes, the step table and the
 * loops share one index. The source connections and m_merged carry state between these stages, so
 * a stage must not be skipped or moved.
 */
#include "utilities/frmMergeWIP.h"

#include "core/Context.h"
#include "core/frmSelCompWIP.h"
#include "merge/SaleSteps.h"
#include "platform/db/Server.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileViews.h"
#include "platform/ui/MsgBox.h"
#include "utilities/MergeBalances.h"
#include "utilities/UtilityWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextStream>
#include <QTreeView>

#include <memory>

using namespace ui;

namespace {
// Divisor that brings the larger window measures down to pixels: 10410 / 15 = 694 wide and 6015 /
// 15 = 401 high.
constexpr int kTw = 15;

// The words of a session lost before the merge began. The check only reads
// the current company's files (whatever it writes there is undone), so a
// loss there, which its connection tells as a write's, is told as a read's;
// a read of the source says what it read already.
QString LostBeforeTheMergeWords(const db::DbError& e)
{
    // Only the two general texts, for a lost connection and for a wait the user left, are
    // replaced; other words already say what was being read and pass unchanged.
    const QString& words = e.description();
    if (words != db::connectionLostMessage() && words != db::noAnswerMessage(db::WaitEnd::Left, false))
        return words;
    // Names the masters and the year together, since the check has transactions open on both
    // files.
    const QString what = MastersWords(G.strCompName) + QStringLiteral(" and ") + YearDataWords(G.strCompName, G.dtFrDt, G.dtToDt);
    return e.isNoAnswer() ? db::leftReadMessage(what) : db::lostReadMessage(what);
}
}  // namespace

// One row per check box: its object name, its label, the caption for messages, the start of its
// log line, the type code and the routine that merges it. An empty log text means ImpTrans writes
// that kind's count line itself; an empty type code means no document kinds are looked up. Labels
// double the ampersand because a check box takes a single one as a shortcut mark, while captions
// keep it single.
const QList<MergeDocStep>& MergeDocSteps()
{
    // The document kinds in the order they run.
    static const QList<MergeDocStep> steps = {
        {"ChDC", "Delivery Challan", "Delivery Challan", "Delivery Challan Merged : ", "DLCH", "ImpDCGRN"},
        {"ChGRN", "GRN", "GRN", "GRN Merged : ", "MRNS", "ImpDCGRN"},
        {"ChSale", "Sales", "Sales Bill", "Sales Invoice Merged : ", "SALE", "ImpSalePur"},
        {"ChPur", "Purchase", "Purchase Voucher", "Purchase Voucher Merged : ", "PURC", "ImpSalePur"},
        {"ChSalRet", "Sales Return", "Sales Return", "Sales Return Merged : ", "SLRT", "ImpSalePur"},
        {"ChPurRet", "Purchase Return", "Purchase Return", "Purchase Return Merged : ", "PRRT", "ImpSalePur"},
        {"ChOpBal", "Opening Balance", "Opening Balance", "", "", "ImpOpBal"},
        {"ChOpStk", "Opening Stock", "Opening Stock", "", "", "ImpOpStk"},
        {"ChQuot", "Quotation", "Quotation", "", "", "ImpQuotation"},
        {"ChExStk", "Excess of Stock", "Excess of Stock", "Excess of Stock Merged : ", "EXST", "ImpStkAdj"},
        {"ChShStk", "Shortage of Stock", "Shortage of Stock", "Shortage of Stock Merged : ", "SHST", "ImpStkAdj"},
        {"ChSO", "Sales Order && Schedule", "Sales Order & Schedule", "Sales Order Merged : ", "", "ImpOrders"},
        {"ChPO", "Purchase Order && Schedule", "Purchase Order & Schedule", "Purchase Order Merged : ", "", "ImpOrders"},
        {"ChCashDep", "Cash Deposit", "Cash Deposit", "Cash Deposit Merged : ", "", "ImpCashDep"},
        {"ChCashWi", "Cash Withdrawal", "Cash Withdrawal", "Cash Withdrawal Merged : ", "", "ImpCashWd"},
        {"ChReceipt", "Receipt Voucher", "Receipt Voucher", "Receipt Voucher Merged : ", "", "ImpVouchers"},
        {"ChPayment", "Payment Voucher", "Payment Voucher", "Payment Voucher Merged : ", "", "ImpVouchers"},
        {"ChJV", "JV", "Journal Voucher", "JV Merged : ", "", "ImpVouchers"},
        {"ChDr", "Debit Note", "Debit Note", "Debit Note Voucher Merged : ", "", "ImpVouchers"},
        {"ChCr", "Credit Note", "Credit Note", "Credit Note Merged : ", "", "ImpVouchers"},
    };
    return steps;
}

// Builds the window by hand; no source is chosen yet, so Ok refuses until Select Company has
// succeeded.
frmMergeWIP::frmMergeWIP(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMergeWIP"));
    setWindowTitle(QStringLiteral("Merge"));
    // The window is freed once it closes, and CmdOk_Click closes it at the end of a run.
    setAttribute(Qt::WA_DeleteOnClose);
    const int w = 10410 / kTw, h = 6015 / kTw;
    resize(w, h);
    move(1000 / kTw, 500 / kTw);
    installKeyPreview(this);

    auto* label1 = new QLabel(QStringLiteral("Seelct Path of Source Data :"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(12, 8, 190, 20);
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(12, 30, 190, 24);
    for (const QFileInfo& d : QDir::drives())
        Drive1->addItem(d.absoluteFilePath());
    m_dirs = new QFileSystemModel(this);
    UseNameOnlyIcons(m_dirs);   // the folders may hold open database files
    // Folders only: the operator picks the folder, and the database files in it are found by name
    // later.
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_dirs->setRootPath(QDir::rootPath());
    Dir1 = new QTreeView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setModel(m_dirs);
    // Column 0 is the name; the other columns of the file model are hidden.
    for (int c = 1; c < m_dirs->columnCount(); ++c)
        Dir1->hideColumn(c);
    Dir1->header()->hide();
    Dir1->setGeometry(12, 58, 190, h - 110);
    // Starts at the program's own folder, or at the home folder when that is not set.
    const QModelIndex start = m_dirs->index(G.strAppPath.isEmpty() ? QDir::homePath() : G.strAppPath);
    Dir1->setCurrentIndex(start);
    Dir1->scrollTo(start);
    connect(Drive1, &QComboBox::currentTextChanged, this, [this](const QString& drive) {
        // A drive that cannot be read leaves the folder list where it was.
        if (QDir(drive).exists())
            Dir1->setCurrentIndex(m_dirs->index(drive));
    });

    CmdSelComp = new QPushButton(QStringLiteral("Selec&t Company ..."), this);
    CmdSelComp->setObjectName(QStringLiteral("CmdSelComp"));
    CmdSelComp->setGeometry(12, h - 46, 190, 28);
    auto* lblComp = new QLabel(QStringLiteral("Import From Company :"), this);
    lblComp->setObjectName(QStringLiteral("lblComp"));
    lblComp->setGeometry(214, 8, 160, 20);
    lblCompName = new QLabel(this);
    lblCompName->setObjectName(QStringLiteral("lblCompName"));
    lblCompName->setGeometry(376, 4, w - 388, 40);
    lblCompName->setStyleSheet(QStringLiteral("font-weight: bold"));
    CboCompName = new QComboBox(this);
    CboCompName->setObjectName(QStringLiteral("CboCompName"));
    CboCompName->hide();   // the source is chosen through the chooser

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(214, 46, w - 226, 226);
    ChMaster = new QCheckBox(QStringLiteral("Masters"), frame);
    ChMaster->setObjectName(QStringLiteral("ChMaster"));
    ChMaster->setGeometry(10, 8, 130, 22);
    // Masters start ticked, so pressing Ok without further choice merges the masters alone.
    ChMaster->setChecked(true);
    ChTrans = new QCheckBox(QStringLiteral("Transactions"), frame);
    ChTrans->setObjectName(QStringLiteral("ChTrans"));
    ChTrans->setGeometry(150, 8, 130, 22);
    const auto& steps = MergeDocSteps();
    for (int i = 0; i < steps.size(); ++i) {
        auto* b = new QCheckBox(steps[i].label, frame);
        b->setObjectName(steps[i].box);
        static const int xs[] = {8, 138, 328}, ws[] = {128, 188, 134};
        // Columns of seven: i / 7 picks the column and i % 7 the row. Entry 9 goes to column 1,
        // row 2, at x 138 and y 40 + 2 * 25 = 90. The position and width arrays have three
        // entries, so a table of more than 21 steps needs another column here.
        b->setGeometry(xs[i / 7], 40 + (i % 7) * 25, ws[i / 7], 22);
        // Appended in table order: kindBoxes.at(i) must remain the box of MergeDocSteps().at(i),
        // as the run reads the ticks by index.
        kindBoxes << b;
    }
    // clicked fires for the user's action only, not for setChecked, so code that sets the box does
    // not change the kind boxes.
    connect(ChTrans, &QCheckBox::clicked, this, [this] { ChTrans_Click(); });

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setGeometry(214, 280, w - 226, 26);
    PrgBar1 = new QProgressBar(this);
    PrgBar1->setObjectName(QStringLiteral("PrgBar1"));
    PrgBar1->setGeometry(214, 312, w - 226, 18);
    PrgBar2 = new QProgressBar(this);
    PrgBar2->setObjectName(QStringLiteral("PrgBar2"));
    PrgBar2->setGeometry(214, 334, w - 226, 14);
    PrgBar2->setTextVisible(false);
    // Shown only while a run is writing; the check before it leaves them hidden.
    for (QWidget* c : {static_cast<QWidget*>(Picture1), static_cast<QWidget*>(PrgBar1), static_cast<QWidget*>(PrgBar2)})
        c->hide();

    CmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdOk->setGeometry(w - 220, h - 46, 100, 28);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setGeometry(w - 112, h - 46, 100, 28);
    for (QPushButton* b : {CmdSelComp, CmdOk, CmdCancel})
        b->setAutoDefault(false);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    // Escape goes through the button, so it does nothing while Cancel is disabled.
    connect(esc, &QShortcut::activated, CmdCancel, &QPushButton::click);
    connect(CmdSelComp, &QPushButton::clicked, this, [this] { CmdSelComp_Click(); });
    connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOk_Click(); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { close(); });
}

frmMergeWIP::~frmMergeWIP() = default;

// The log lies in the program's folder, G.strAppPath, and not in this window's own strAppPath,
// which holds the source folder.
QString frmMergeWIP::LogPath()
{
    return QDir(G.strAppPath).filePath(QStringLiteral("KMerge.log"));
}

// With newId above 0 the company and year are taken as given and the chooser is not shown. Returns
// true only when a source was opened and taken over.
bool frmMergeWIP::CmdSelComp_Click(qint16 newId, qint16 oldId)
{
    const QString folder = m_dirs->filePath(Dir1->currentIndex());
    // Whatever the folder holds (settings that cannot be used, a server that
    // cannot be reached, files that are not databases) is reported with the
    // folder named; an earlier choice stays.
    try {
        return selectSource(folder, newId, oldId);
    } catch (const db::DbError& e) {
        // The two handlers differ in how they get the words: description() is already a QString,
        // whereas what() is bytes and is read in the local 8-bit encoding.
        MsgBox(QStringLiteral("The folder %1 cannot be used as the source of a merge.\n\n%2").arg(folder, e.description()),
               vbCritical, QStringLiteral("Validation Message"));
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("The folder %1 cannot be used as the source of a merge.\n\n%2").arg(folder, QString::fromLocal8Bit(e.what())),
               vbCritical, QStringLiteral("Validation Message"));
    }
    return false;
}

// Checks the folder, gets a company and year, opens the two databases and only then replaces the
// earlier choice. The order matters: every return of false comes before the first member is
// assigned.
bool frmMergeWIP::selectSource(const QString& folder, qint16 newId, qint16 oldId)
{
    // The system database has to be there first, because the list of companies and years is read
    // from it.
    const QString sys = ResolveInFolder(folder, QStringLiteral("QVSYSDB.MDB"));
    if (sys.isEmpty() || !db::databaseExists(sys)) {
        MsgBox(QStringLiteral("Database files not found in the Selected path."), vbCritical,
               QStringLiteral("Validation Message"));
        return false;
    }
    // The chooser hands its result back through these two globals. They are cleared first so that
    // a cancelled chooser leaves 0 rather than the ids of an earlier choice.
    G.intMrgNewId = 0;
    G.intMrgOldId = 0;
    if (newId > 0) {
        G.intMrgNewId = newId;
        G.intMrgOldId = oldId;
    } else {
        frmSelCompWIP chooser(this);
        chooser.setWindowTitle(QStringLiteral("Select Company & Financial Year"));
        if (!chooser.OpenConnection(folder))
            return false;
        chooser.exec();
    }
    if (G.intMrgNewId < 1 || G.intMrgOldId < 1)
        return false;   // cancelled: an earlier choice stays

    // The source is read from private copies of its files (nothing is ever
    // opened or left beside them), never through the schema opener (which
    // would add tables and columns to it); its file names only inside the folder.
    const QString mst = ResolveInFolder(folder, QStringLiteral("M%1.sdb").arg(G.intMrgNewId));
    // Held in locals until both files are open, so that a failure on the second does not leave the
    // window with half of a new source.
    db::ConnPtr cnSys, cnMst;
    try {
        if (mst.isEmpty())
            throw db::DbError(db::ErrorKind::CannotOpen, 0, QStringLiteral("no masters database"));
        // Opened in one call so that both are copied together; the connections come back in the
        // order of the names, system first.
        const QList<db::ConnPtr> cns = db::Connection::openSources({sys, mst});
        cnSys = cns.at(0);
        cnMst = cns.at(1);
    } catch (const db::DbError& e) {
        // A source that changed during the copy gets its own advice, since choosing again at a
        // quiet time can succeed, unlike a file that cannot be opened.
        MsgBox(e.kind() == db::ErrorKind::Changed
                   ? QStringLiteral("The source was being written while it was read: %1.\n\nNothing was chosen. Choose the "
                                    "source when nobody works in it.")
                         .arg(e.description())
                   : QStringLiteral("The source company's database cannot be opened: %1").arg(e.description()),
               vbCritical, QStringLiteral("Validation Message"));
        return false;
    }
    // Nothing before this line touched the earlier choice. From here the folder, ids, file names
    // and connections are replaced as one set; OpenRunSource combines them and would otherwise
    // look for one company's year in another's folder.
    strAppPath = folder;
    intSrcNewId = G.intMrgNewId;
    intSrcOldId = G.intMrgOldId;
    strSrcMstDb = mst;
    strSrcSysDb = sys;
    cnMrgSys = cnSys;
    cnMrgMst = cnMst;
    QString name;
    // When the company has no row the name stays empty and the choice still stands.
    if (auto rs = cnMrgSys->query(QStringLiteral("select NewName from NewMst where NewId = ?"), {intSrcNewId}); rs.next())
        name = rs.str(QStringLiteral("NewName"));
    // Set before nameSources, which puts this name into the words of the masters connection.
    m_srcCompany = name;
    // No dates are passed: the year database is not opened until the run starts.
    nameSources();
    lblCompName->setText(name);
    // The label has the name alone when the year has no row; otherwise the period is added on a
    // second line. The log copies this label as the source.
    if (auto rs = cnMrgSys->query(QStringLiteral("select OldFrDt, OldToDt from OldMst where OldId = ?"), {intSrcOldId}); rs.next())
        lblCompName->setText(name + QStringLiteral("  \n (From ") + rs.date(QStringLiteral("OldFrDt")).toString(QStringLiteral("dd-MMM-yyyy")) +
                             QStringLiteral("  To ") + rs.date(QStringLiteral("OldToDt")).toString(QStringLiteral("dd-MMM-yyyy")) +
                             QStringLiteral(")"));
    FillSrcCompanies();
    return true;
}

// Called after a choice and again each time the run takes new copies, because a new connection
// does not carry the earlier one's name. Each connection may be null: the year is opened only when
// a ticked kind needs it.
void frmMergeWIP::nameSources(const QDate& from, const QDate& to)
{
    // A read of the source that fails names what it was reading.
    if (cnMrgSys)
        cnMrgSys->setDisplayName(SystemDataWords());
    if (cnMrgMst)
        cnMrgMst->setDisplayName(MastersWords(m_srcCompany));
    if (cnMrgYear)
        cnMrgYear->setDisplayName(YearDataWords(m_srcCompany, from, to));
}

// Lists the source's companies other than the one with the current company's id. It reads through
// cnMrgSys, so that must be set first, and it clears the list because a source can be chosen
// repeatedly.
void frmMergeWIP::FillSrcCompanies()
{
    CboCompName->clear();
    for (auto rs = cnMrgSys->query(QStringLiteral("select NewId, NewName from NewMst where NewId <> ?"), {G.intNewId}); rs.next();)
        CboCompName->addItem(rs.str(QStringLiteral("NewName")), rs.lng(QStringLiteral("NewId")));
    if (CboCompName->count() > 0)
        CboCompName->setCurrentIndex(0);
}

// Sets all the kind boxes that are enabled to the state of Transactions; a disabled box keeps its
// tick or its blank.
void frmMergeWIP::ChTrans_Click()
{
    const bool on = ChTrans->isChecked();
    // Ticking brings Masters along, since the kinds look up their masters in the current company
    // by name. Clearing leaves Masters alone.
    if (on)
        ChMaster->setChecked(true);
    for (QCheckBox* b : kindBoxes)
        if (b->isEnabled())
            b->setChecked(on);
}

// Copies and opens the source files for one run and checks that they hold what the ticked steps
// read. An empty return means ready. Otherwise the text is the reason, except when *written is
// true: then it is only the name of the file that changed, and the caller makes the sentence. A
// lost connection is thrown on, as it says nothing about the source.
QString frmMergeWIP::OpenRunSource(db::ReadSnapshot& snapshot, bool* written)
{
    *written = false;
    // Clears what an earlier attempt left, so that a failure below cannot leave an old year file
    // or m_yearFound standing.
    cnMrgYear.reset();
    strSrcYearDb.clear();
    dtSrcFrDt = QDate();
    m_yearFound = false;
    auto named = [](const QString& file, const QString& why) {
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), why);
    };
    // What the run reads: the masters for the master steps and for every
    // kind (their masters are found by name), the year for the kinds.
    QStringList mstTables = ChMaster->isChecked() ? merge::MasterTables() : QStringList();
    // Filled only from ticked kinds. While it is empty no year is needed, and the code below uses
    // that as its test for a run of masters alone.
    QStringList yearTables;
    const auto& steps = MergeDocSteps();
    for (int i = 0; i < steps.size(); ++i) {
        if (!kindBoxes.at(i)->isChecked())
            continue;
        // A kind adds to both lists: the masters it looks up have to be present even when the
        // Masters box is clear.
        const merge::StepTables t = merge::TablesOf(steps.at(i).step);
        mstTables += t.masters;
        yearTables += t.year;
    }
    // The year's row and file as the system database names them; empty
    // when the source cannot serve (the reason in `why`).
    struct Year {
        QString file, why;
        QDate from, to;
        bool found = false;
    };
    auto yearOf = [&](const db::ConnPtr& sys) {
        Year y;
        if (const QString why = merge::CheckSource(sys, {QStringLiteral("OldMst")}); !why.isEmpty()) {
            // Without a ticked kind a missing list of years is no obstacle, so the reason is left
            // empty and the masters can still be merged.
            y.why = yearTables.isEmpty() ? QString() : named(strSrcSysDb, why);
            return y;
        }
        auto rs = sys->query(QStringLiteral("select DbName, OldFrDt, OldToDt from OldMst where NewId = ? and OldId = ?"),
                             {intSrcNewId, intSrcOldId});
        // Without its year no document kind is merged: said when one is ticked.
        if (!rs.next()) {
            if (!yearTables.isEmpty())
                y.why = named(strSrcSysDb, QStringLiteral("the chosen year of the company is no longer in its "
                                                          "list of years. Choose the source company and year again"));
            return y;
        }
        y.found = true;
        y.from = rs.date(QStringLiteral("OldFrDt"));
        y.to = rs.date(QStringLiteral("OldToDt"));
        // The dates are known, but with no year table to read the file stays empty, which equals
        // the expected empty file and ends the loop below in its first round.
        if (yearTables.isEmpty())
            return y;
        // The year's file name comes from the source: it is opened only
        // inside the chosen folder.
        const QString dbName = rs.str(QStringLiteral("DbName")).trimmed();
        y.file = ResolveInFolder(strAppPath, dbName);
        if (y.file.isEmpty())
            y.why = named(QDir(strAppPath).filePath(dbName), QStringLiteral("it is no file of the chosen folder"));
        else if (!db::databaseExists(y.file))
            y.why = named(y.file, QStringLiteral("the file cannot be found"));
        return y;
    };

    // Every file of the source is read as of one moment: the system, the
    // masters and the year databases are copied together (on a server the
    // snapshot gives the moment). The year's file is the one the chosen
    // source named; when the copy of the system database names another, the
    // copies are taken again.
    QString file = strSrcSysDb;
    try {
        // The year as the copy from the time of the choice names it. It is only a first guess,
        // needed because the year's file must be listed before the new copy of the system database
        // can be read.
        Year expected;
        if (!yearTables.isEmpty() && cnMrgSys) {
            expected = yearOf(cnMrgSys);
            // A guess that failed is dropped: the first round copies the two other files, and the
            // new system copy decides whether the year can be used.
            if (!expected.why.isEmpty())
                expected.file.clear();
        }
        // At most three rounds. If the earlier copy names file A and the new one B, round 1 copies
        // A, sees B and expects it; round 2 copies B with a fresh system copy, and the names
        // agree. A name that still differs in round 3 stops the run.
        for (int round = 1;; ++round) {
            QStringList files{strSrcSysDb, strSrcMstDb};
            if (!expected.file.isEmpty())
                files << expected.file;
            // Kept at the file being read, so that the handler below can name it when the error
            // does not.
            file = strSrcSysDb;
            const QList<db::ConnPtr> cns = db::Connection::openSources(files);
            cnMrgSys = cns.at(0);
            cnMrgMst = cns.at(1);
            // value(2) gives a null connection when only two files were listed, where at(2) would
            // be out of range.
            cnMrgYear = cns.value(2);
            nameSources(expected.from, expected.to);
            const Year y = yearOf(cnMrgSys);
            // The round ends on a reason against the source, on matching names or on the last
            // round; the inner test then tells the good ending from the two bad ones.
            if (!y.why.isEmpty() || y.file == expected.file || round == 3) {
                if (!y.why.isEmpty() || y.file != expected.file) {
                    // The copy may be of a file that is no longer the chosen year's, so it is not
                    // kept for a later step.
                    cnMrgYear.reset();
                    if (!y.why.isEmpty())
                        return y.why;
                    return named(strSrcSysDb, QStringLiteral("the chosen year's file was renamed while the merge began. "
                                                             "Choose the source company and year again"));
                }
                // ImpTrans merges nothing while this is false, so it is set only once the names
                // have settled.
                m_yearFound = y.found;
                dtSrcFrDt = y.from;
                break;
            }
            expected = y;
        }
        // Each connection joins the read snapshot before its tables are checked, so the check and
        // the later steps read the same state.
        snapshot.add(cnMrgSys);
        file = strSrcMstDb;
        snapshot.add(cnMrgMst);
        if (!mstTables.isEmpty())
            if (const QString why = merge::CheckSource(cnMrgMst, mstTables); !why.isEmpty())
                return named(strSrcMstDb, why);
        // A run of masters alone is ready here; strSrcYearDb stays empty, and FileName passes over
        // it.
        if (!cnMrgYear)
            return QString();
        file = expected.file;
        snapshot.add(cnMrgYear);
        if (const QString why = merge::CheckSource(cnMrgYear, yearTables); !why.isEmpty())
            return named(file, why);
        // Recorded last, after the year's tables have passed.
        strSrcYearDb = file;
    } catch (const db::DbError& e) {
        cnMrgYear.reset();
        if (e.isConnectionLost())
            throw;   // nothing of the source's own: the merge could not begin
        // The error's own source is used when it is a file that exists; otherwise the last file
        // being read is named.
        const QString from = e.source().isEmpty() || !QFileInfo::exists(e.source()) ? file : e.source();
        *written = e.kind() == db::ErrorKind::Changed;
        return *written ? QDir::toNativeSeparators(from) : named(from, e.description());
    }
    return QString();
}

// Rehearses the ticked steps and returns why the run cannot start, or an empty text. It needs the
// connections that OpenRunSource set, and it finds gaps that a list of tables cannot show, such as
// a missing column.
QString frmMergeWIP::CheckRun()
{
    // The run reads of the source only what is there: every ticked step
    // runs once over empty likenesses of the source databases (their tables
    // and columns, no rows), inside transactions of the current files that
    // are undone, and whatever a step misses stops the run before anything
    // is written.
    const db::ConnPtr mst = merge::EmptyLike(cnMrgMst);
    const db::ConnPtr year = cnMrgYear ? merge::EmptyLike(cnMrgYear) : db::ConnPtr();
    merge::Outcome out;
    {
        // Neither transaction is committed, so leaving this block undoes what the rehearsal wrote.
        // The block closes before the result is worded, and the current files are not held
        // meanwhile.
        db::Transaction mstTr(G.cnMst);
        db::Transaction yearTr(G.cnYear);
        if (ChMaster->isChecked()) {
            merge::Run run = MasterRun(mst);
            // An empty report and no progress callbacks: the rehearsal shows nothing and writes no
            // log line.
            out = merge::RunMasterSteps(run, merge::Report{});
        }
        // Kinds are tried only after the masters passed without a gap, so the first obstacle in
        // run order is the one reported.
        if (out.ok && out.skipped.isEmpty())
            out = ImpTrans({}, mst, year, true);
    }
    // ImpTrans lists each kind it gets through, in a rehearsal too. Without this the real run
    // would report kinds as merged that were only tried.
    m_merged.clear();
    // A gap is told before a failure, and only the first: the loops stop there.
    if (!out.skipped.isEmpty()) {
        const auto& [step, lack] = out.skipped.first();
        return QStringLiteral("%1: it lacks the %2, which the merge of %3 reads")
            .arg(FileName(lack.file), lack.what, StepTitle(step));
    }
    if (!out.ok)
        return QStringLiteral("%1: %2 (the merge of %3 reads it)").arg(FileName(out.file), out.error, StepTitle(out.failedStep));
    return QString();
}

// Fills in what the rehearsal and the real run have in common. They differ in the source passed,
// and the real run adds its progress callbacks afterwards.
merge::Run frmMergeWIP::MasterRun(const db::ConnPtr& src)
{
    merge::Run run;
    run.src = src;
    run.dst = G.cnMst;
    run.kind = schema::DbKind::Mst;
    run.srcNewId = intSrcNewId;
    run.newId = G.intNewId;
    run.oldId = G.intOldId;
    return run;
}

// Turns the name of a master step into its title. A document kind already goes by its caption, is
// not found here and comes back unchanged.
QString frmMergeWIP::StepTitle(const QString& step)
{
    for (const merge::MasterStep& m : merge::MasterSteps())
        if (m.name == step)
            return m.title;
    return step;
}

// Gives the operator the name of the real file. The source is read from private copies, so a
// connection's own path would point at a copy nobody knows.
QString frmMergeWIP::FileName(const QString& connectionPath) const
{
    const std::pair<db::ConnPtr, QString> files[] = {
        {cnMrgMst, strSrcMstDb},
        {cnMrgSys, strSrcSysDb},
        {cnMrgYear, strSrcYearDb},
        {G.cnMst, G.strMstDb},
        {G.cnYear, G.strYearDb},
    };
    // Entries without a connection or a name are passed over: the year is missing in a run of
    // masters alone. A path that matches none is returned as it is.
    for (const auto& [cn, name] : files)
        if (cn && !name.isEmpty() && cn->path() == connectionPath)
            return QDir::toNativeSeparators(name);
    return connectionPath;
}

// Runs the ticked kinds in table order, for the rehearsal (check true, empty source) and for the
// real run alike, so both take the same branches. A real run stops at the first failure; a
// rehearsal also stops at the first thing the source lacks. Each kind that gets through is added
// to m_merged with its count.
merge::Outcome frmMergeWIP::ImpTrans(const std::function<void(const QString&)>& line, const db::ConnPtr& srcMst,
                                     const db::ConnPtr& srcYear, bool check)
{
    merge::Outcome out;
    // The source year must be there; no document kind is merged otherwise
    // (its file is open when a kind is ticked).
    if (!m_yearFound)
        return out;
    // The rehearsal passes no line function, and calling an empty std::function would throw.
    auto log = [&line](const QString& l) {
        if (line)
            line(l);
    };

    // One run object serves all kinds. The source ids and the current company's ids are set side
    // by side, and swapping them would read one company's rows under another's id.
    merge::DocRun run;
    run.srcYear = srcYear;
    run.srcMst = srcMst;
    run.year = G.cnYear;
    run.mst = G.cnMst;
    run.srcNewId = intSrcNewId;
    run.srcOldId = intSrcOldId;
    run.newId = G.intNewId;
    run.oldId = G.intOldId;
    run.frDt = G.dtFrDt;
    run.toDt = G.dtToDt;
    // The start of the source's own year, read by OpenRunSource, beside the current year's two
    // dates.
    run.srcFrDt = dtSrcFrDt;
    run.userId = G.intUserId;
    run.locId = G.intLocId;
    // Without a status in the session the documents get status 1.
    run.sttsId = G.strSttsId.isEmpty() ? QStringLiteral("1") : G.strSttsId;
    // The rehearsal leaves both callbacks empty, so the bars do not move before anything is really
    // merged.
    if (!check) {
        run.progress = [this](int done, int total) { stepProgress(done, total); };
        run.subProgress = [this](int done, int total) { partProgress(done, total); };
    }
    auto caption = [this, check](const QString& c) {
        if (check)
            return;
        Picture1->setText(c);
        // Painted at once: the steps run on this same thread, and an ordinary update would wait
        // until control returns to the event loop.
        Picture1->repaint();
    };

    const auto& steps = MergeDocSteps();
    for (int i = 0; i < steps.size() && out.ok && (!check || out.skipped.isEmpty()); ++i) {
        const MergeDocStep& st = steps.at(i);
        // The heading stands above the cash and voucher kinds, which are last in the table. It
        // comes before the tick test, so it is logged even when the cash deposit box is clear.
        if (st.box == QLatin1String("ChCashDep")) {
            log(QString());
            log(QStringLiteral("Accounts"));
        }
        if (!kindBoxes.at(i)->isChecked())
            continue;
        // The opening stock shows its caption once it has run.
        const bool captionAfter = st.box == QLatin1String("ChOpStk");
        if (!captionAfter)
            caption(st.caption);
        std::function<int(merge::DocRun&)> step;
        QList<int> kinds;
        // The kinds are looked up in the current company's settings, not in the source's.
        if (!st.typeCode.isEmpty())
            kinds = merge::KindsOfType(G.cnDatSet, st.typeCode);
        // The accounts steps: what the bill-wise service refused is logged
        // once the step has committed; so are the opening rows left out.
        auto refused = std::make_shared<QStringList>();
        // Shared between the step, which fills the lists, and this loop, which logs them
        // afterwards. They are made anew for each kind, so one kind's rows are not counted for the
        // next.
        auto skipped = std::make_shared<QStringList>();
        // The documents made from a link, which the note, bill and order steps leave behind.
        auto linked = std::make_shared<QStringList>();
        if (st.step == QLatin1String("ImpDCGRN")) {
            // Both delivery kinds use one routine; this flag tells it which of the two it merges.
            const bool receipt = st.box == QLatin1String("ChGRN");
            step = [kinds, receipt, linked, skipped](merge::DocRun& r) {
                return merge::ImpDCGRN(r, kinds, receipt, linked.get(), skipped.get());
            };
        } else if (st.step == QLatin1String("ImpSalePur")) {
            const QString type = st.typeCode;
            step = [kinds, type, linked](merge::DocRun& r) { return merge::ImpSalePur(r, kinds, type, linked.get()); };
        } else if (st.step == QLatin1String("ImpStkAdj")) {
            step = [kinds, skipped](merge::DocRun& r) { return merge::ImpStkAdj(r, kinds, skipped.get()); };
        } else if (st.step == QLatin1String("ImpOpStk")) {
            step = [skipped](merge::DocRun& r) { return merge::ImpOpStk(r, skipped.get()); };
        } else if (st.step == QLatin1String("ImpQuotation")) {
            step = [](merge::DocRun& r) { return merge::ImpQuotation(r); };
        } else if (st.step == QLatin1String("ImpOrders")) {
            // Sales orders pass 1 and purchase orders 2 to the same routine.
            const int kind = st.box == QLatin1String("ChSO") ? 1 : 2;
            step = [kind, linked](merge::DocRun& r) { return merge::ImpOrders(r, kind, linked.get()); };
        } else if (st.step == QLatin1String("ImpOpBal")) {
            step = [refused, skipped](merge::DocRun& r) { return merge::ImpOpBal(r, refused.get(), skipped.get()); };
        } else if (st.step == QLatin1String("ImpCashDep")) {
            step = [refused](merge::DocRun& r) { return merge::ImpCashDep(r, refused.get()); };
        } else if (st.step == QLatin1String("ImpCashWd")) {
            step = [refused](merge::DocRun& r) { return merge::ImpCashWd(r, refused.get()); };
        } else if (st.step == QLatin1String("ImpVouchers")) {
            // The five voucher boxes share one routine and differ only in the codes found for the
            // box.
            const QStringList codes = merge::VoucherCodes(st.box);
            step = [refused, codes](merge::DocRun& r) { return merge::ImpVouchers(r, codes, refused.get()); };
        }
        int count = 0;
        // A kind that has a type code but no document kind in the settings is not run: out stays
        // good, and the log shows a count of 0. An empty kind list is normal for a row without a
        // type code, so that case does run.
        if (step && (st.typeCode.isEmpty() || !kinds.isEmpty()))
            out = merge::RunDocStep(run, st.step, step, &count, log);
        // Replaces the routine's name with the caption, because several boxes share a routine and
        // the name alone would not tell the operator which one is meant.
        for (auto& sk : out.skipped)
            sk.first = st.caption;
        // Only after success: the work of a failed step is undone, and notes about its rows would
        // describe documents that are not there.
        if (out.ok)
            for (const QString& r : *refused + *skipped)
                log(r);
        if (out.ok && st.box == QLatin1String("ChOpBal"))
            log(QStringLiteral("Opening Balance Merged : ") + QString::number(count));
        if (captionAfter) {
            caption(st.caption);
            if (out.ok)
                log(QStringLiteral("Opening Stock Merged : ") + QString::number(count));
        }
        // Beside the merged count, how many rows were left out.
        if (out.ok && !skipped->isEmpty())
            log(QStringLiteral("%1 Skipped : %2").arg(st.caption).arg(skipped->size()));
        if (out.ok && st.box == QLatin1String("ChQuot"))
            log(QStringLiteral("Quotation Stock Merged : ") + QString::number(count));
        if (out.ok && !st.logText.isEmpty())
            log(st.logText + QString::number(count));
        // Beside the merged count, the documents made from a link that stay
        // behind, each named: the current year lacks what they moved.
        if (out.ok && !linked->isEmpty()) {
            // The title comes from the log text without its ending: "Delivery Challan Merged : "
            // becomes "Delivery Challan", then "Left Behind". The routines that fill this list
            // belong to rows that all have a log text, so the title is not empty.
            log(QStringLiteral("%1 Left Behind (made from a link) : %2")
                    .arg(QString(st.logText).remove(QStringLiteral(" Merged : ")))
                    .arg(linked->size()));
            for (const QString& l : *linked)
                log(l);
        }
        // Counts of 0 are listed too. On failure the caption goes into failedStep, and the loop
        // condition ends the run there.
        if (out.ok)
            m_merged << QStringLiteral("%1 (%2)").arg(st.caption).arg(count);
        else
            out.failedStep = st.caption;
    }
    return out;
}

// The whole run, from the log file to the closing message. Refusals before the merge leave the
// window open for another try; once writing has begun the window closes at the end, whether the
// merge succeeded or not. The returned outcome tells the two apart.
merge::Outcome frmMergeWIP::CmdOk_Click()
{
    merge::Outcome out;
    if (intSrcNewId < 1) {
        MsgBox(QStringLiteral("No Company to import data."), vbInformation, QStringLiteral("validation Message"));
        out.ok = false;
        return out;
    }
    // The log is started anew for each run and must open before anything else happens: a merge
    // without its record is refused.
    QFile::remove(LogPath());
    QFile file(LogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        MsgBox(QStringLiteral("The log file %1 cannot be written.").arg(LogPath()), vbCritical,
               QStringLiteral("Validation Message"));
        out.ok = false;
        return out;
    }
    QTextStream log(&file);
    auto line = [&log](const QString& l) { log << l << "\r\n"; };
    const QDateTime now = QDateTime::currentDateTime();
    line(QStringLiteral("Import/Merge                Date : ") + now.toString(QStringLiteral("dd-MMM-yyyy")) +
         QStringLiteral("  Time : ") + now.toString(QStringLiteral("hh:mm")));
    line(QStringLiteral("Merged From (Source) : ") + lblCompName->text());
    line(QStringLiteral("Current Company (Destination) : ") + G.strCompName);
    line(QStringLiteral("Current Financial year : From ") + G.dtFrDt.toString(QStringLiteral("dd-MMM-yyyy")) +
         QStringLiteral("  To ") + G.dtToDt.toString(QStringLiteral("dd-MMM-yyyy")));
    line(QString());

    // Repeated here because the operator can tick Transactions and then clear Masters again.
    if (ChTrans->isChecked())
        ChMaster->setChecked(true);
    // The whole run reads one state of the source's files, however other
    // workstations save into them meanwhile, and what every ticked step reads
    // is checked there before anything is written.
    db::ReadSnapshot snapshot;
    // Belongs to this run only; left from an earlier attempt it would claim steps that were not
    // done.
    m_merged.clear();
    bool written = false;
    QString why;
    QString current;   // the current company's files failed the check (busy, ...), or a session was lost
    try {
        why = OpenRunSource(snapshot, &written);
        // The rehearsal uses the connections opened just above, so it runs only when they are
        // ready.
        if (why.isEmpty())
            why = CheckRun();
    } catch (const db::DbError& e) {
        // Both texts are set: why stops the run, and current shows that the fault is not in the
        // source, which changes the heading below.
        why = current = LostBeforeTheMergeWords(e);
    }
    if (!why.isEmpty()) {
        // The source is let go before the message box, which may stand open for a long time.
        snapshot.end();
        cnMrgYear.reset();
        QString reason = why, text;
        // Three cases with their own words: the source changed while being read, where why is only
        // a file name; the current files or a session failed; or the source itself lacks
        // something.
        if (written) {
            reason = QStringLiteral("it was being written while the merge read it (%1 changed as it was read); nothing of it "
                                    "was kept. Merge when nobody works in the source")
                         .arg(why);
            text = QStringLiteral("The source was being written while the merge read it: %1 changed as it was read.\n\n"
                                  "Nothing of it was kept and nothing was merged. Merge when nobody works in the source.")
                       .arg(why);
        } else if (!current.isEmpty()) {
            text = QStringLiteral("The merge could not begin; nothing was merged.\n\n%1").arg(current);
        } else {
            text = QStringLiteral("The source cannot be merged; nothing was merged.\n\n%1").arg(why);
        }
        line((current.isEmpty() ? QStringLiteral("The source cannot be merged: ") : QStringLiteral("The merge could not begin: ")) +
             reason);
        // The stream buffers its text, so it is flushed before the file closes; both come before
        // the message, and the log can be read while that stands open.
        log.flush();
        file.close();
        MsgBox(text, vbCritical, QStringLiteral("Merge"));
        out.ok = false;
        out.error = text;
        return out;
    }

    Picture1->show();
    PrgBar1->show();
    if (ChMaster->isChecked()) {
        // The same settings as in the rehearsal, now with the real source and with progress.
        merge::Run run = MasterRun(cnMrgMst);
        run.progress = [this](int done, int total) { stepProgress(done, total); };
        run.subProgress = [this](int done, int total) { partProgress(done, total); };
        merge::Report report;
        report.caption = [this](const QString& c) {
            Picture1->setText(c);
            Picture1->repaint();
        };
        report.line = line;
        out = merge::RunMasterSteps(run, report);
        // The last step may have left the second bar showing.
        PrgBar2->hide();
        if (out.ok) {
            line(QString());
            // Success is told as one entry for all masters; after a failure the steps that were
            // finished are listed by name instead.
            m_merged = {QStringLiteral("the masters")};
        } else {
            m_merged = out.merged;
            // Done here for master steps only; ImpTrans already gives a caption.
            out.failedStep = StepTitle(out.failedStep);
        }
    }
    // Documents follow only when the masters succeeded or were not asked for, as the kinds find
    // their masters by name in the current company.
    if (out.ok)
        out = ImpTrans(line, cnMrgMst, cnMrgYear, false);
    // The last read of the source is behind this line, so the snapshot is no longer needed.
    snapshot.end();
    log.flush();
    file.close();
    PrgBar1->hide();
    Picture1->clear();
    Picture1->hide();
    if (!out.ok) {
        // Reported after the step's rollback and the end of the source's read.
        out.merged = m_merged;
        // Must come before cnMrgYear is reset below: FileName compares the paths of open
        // connections and could no longer recognise the year's copy.
        out.file = FileName(out.file);
        MsgBox(QStringLiteral("The merge stopped at the step \"%1\" and undid it.\n\n%2\n\nFile: %3\n\n%4\n\n"
                              "Running the merge again completes it: what is merged already is not copied again. "
                              "See %5.")
                   .arg(out.failedStep, out.error, out.file,
                        m_merged.isEmpty() ? QStringLiteral("Nothing was merged before it.")
                                           : QStringLiteral("Merged before it, and kept: %1.").arg(m_merged.join(QStringLiteral(", "))),
                        LogPath()),
               vbCritical, QStringLiteral("Merge"));
    }
    // The year's copy is let go, while the system and masters connections stay with the window.
    cnMrgYear.reset();
    close();
    return out;
}

void frmMergeWIP::stepProgress(int done, int total)
{
    // A total of 0 or less keeps the earlier maximum, since a maximum of 0 would turn the bar into
    // a busy display.
    if (total > 0 && PrgBar1->maximum() != total)
        PrgBar1->setMaximum(total);
    StepProgress(PrgBar1, done);
}

// Shows the progress inside one step on the second bar. A negative done is the signal that the
// part is over and hides the bar; otherwise it appears with the first report, so steps without
// parts do not show it.
void frmMergeWIP::partProgress(int done, int total)
{
    if (done < 0) {
        PrgBar2->hide();
        return;
    }
    PrgBar2->setMaximum(total);
    if (!PrgBar2->isVisible())
        PrgBar2->show();
    StepProgress(PrgBar2, done);
}
