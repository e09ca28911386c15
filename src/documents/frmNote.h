// The note window: one implementation of the seventeen dispatch and receipt
// note windows (nineteen kinds), driven by the kinds table (NoteKinds.h).
//
// The window opens for its kind, reads its settings (the production mode and
// stock control again at every save and stock check), clears itself to
// the empty state with the kind's extra fields and the prefix of the kind's
// latest document, takes the header (party or department, date, reference
// boxes), numbers a new document, and shows a saved document found by its
// number, by the search dialog or by stepping through the series of its kind
// and prefix. Its state keeps the system's names (lngTrnId, blnNewDoc, ...).
#pragma once

#include "documents/DocWindowBase.h"
#include "records/NoteDoc.h"
#include "records/NoteKinds.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace ui {
class ComboBox;
class DatePicker;
class FlexGrid;
}  // namespace ui

namespace notes {

class DispatchGrid;

// The ids of an automatic production document of a sale (System row, SP,
// SF1, PSF1 and its two register rows).
struct AutoDocIds {
    qint64 systemId = 0, spId = 0, sf1Id = 0, psf1Id = 0;
    qint64 mdlDefMStore = 0, mdlDefMFloor = 0;
};

class frmNote : public QWidget {
    Q_OBJECT
    friend class DispatchSave;
    Q_PROPERTY(int intLocDocId READ intLocDocId WRITE setIntLocDocId)

public:
    // className: the window class (its objectName); docId: the kind, or 0 for
    // frmGRNNonRet, which is told its kind by AssignId before it loads.
    frmNote(const QString& className, int docId, QWidget* parent = nullptr);
    ~frmNote() override;

    int intLocDocId() const { return m_docId; }
    // The opener's kind before the window is shown (frmDCSale, frmDCProcess).
    void setIntLocDocId(int docId);
    // frmGRNNonRet: the kind; the first call loads the window for it, a later
    // one proposes the kind's latest prefix again.
    Q_INVOKABLE void AssignId(qint16 docId);
    // The pending-lines dialog's Done: the ticked lines become the grid's lines.
    Q_INVOKABLE void ShowGrid(QProgressBar* pg);

    const NoteKind& kind() const { return *m_kind; }
    bool isLoaded() const { return m_loaded; }
    // The load could not read the window's settings (the operator has been
    // told): the window is not to be shown.
    bool loadFailed() const { return m_loadFailed; }
    // Reads the company's settings that the window checks and its saves
    // write by (production mode, stock control, rate display, unit system,
    // link-only rule, strict header); a failed read raises db::DbError.
    void LoadSettings();
    // The two of them that decide what a dispatch is held to, the production
    // mode and the stock control, as the company has them now; read again by
    // every save and stock check of the window, so that a copy read earlier
    // never decides. A failed read raises db::DbError.
    void ReadControlSettings();
    // The same before a quantity is held to the stock: false, after a
    // message, when they can not be read (the quantity is then refused).
    bool ReadControlForCheck();

    // ---- window state (the system's names)
    qint64 lngTrnId = 0;
    QString strDocSttsId;
    bool blnNewDoc = false;
    bool blnLinked = false;
    bool blnLinesLoaded = false;
    bool blnSaved = false;
    bool blnDocValid = false;
    bool blnBrowseOpen = false;
    bool blnEditMode = false;
    bool blnLinkOnly = false;
    bool blnNewParty = false;
    qint64 lngDocSF1Id = 0;
    qint64 lngDocVer = 0;   // the version of the note as shown (and when Edit was pressed)
    qint64 curMdlDefMId = 0;
    qint64 lngLnkTrn1Id = 0, lngLnkNew1Id = 0, lngLnkTrn2Id = 0, lngAgQDefId = 0;
    long lngPrevRow = 0;
    double dblNetAmt = 0;
    QString strSysSet1, strStkCtrl, strUnitSys, strSrFilter, strFrmCaption;
    int intStkCtrl = 0;
    int intBOMMode = 0;
    AutoDocIds curAutoIsuSPId, curAutoRctSPId;
    // The item grid's rules of a dispatch kind (nullptr for a receipt).
    DispatchGrid* dispatchGrid = nullptr;
    QString strBOMUnitSys;
    double dblBOMUnitConv = 0;
    // The series being stepped (rsBrowse) and its position.
    QList<SeriesEntry> rsBrowse;
    int browsePos = -1;

    // ---- operations of the window
    void FormLoad();
    void ClearForm();
    void CmdNewClick();
    void CmdCancelClick();
    void CmdCloseClick();
    void CmdSearchClick();
    // Print: the document on screen goes to the document print dialog.
    void CmdPrintClick();
    // After a committed save: prints the document just saved (G.lngPrnTrnId).
    void PrintSaved();
    void CmdUpClick();
    void CmdDownClick();
    // The prefix box's check: the next number of the prefix. A number that
    // can not be read is reported and left at 0; the save then reads it
    // again (NumberUnread).
    void ValidatePrefix();
    // The next number of the prefix into the number box; raises when it can
    // not be read.
    void ProposeNumber();
    // The last proposal of a number failed and the box still holds its 0.
    bool NumberUnread() const { return m_numberUnread; }
    // The number box's check: shows the document or starts a new one; false
    // keeps the focus in the box.
    bool ValidateDocNo();
    // Shows a saved document; false (after a message) when it no longer
    // exists or has no lines.
    bool ShowDocById(qint64 spId);
    // After a save has cleared the window: the status bar tells the number
    // saved, and the series arrows go on from it.
    void NoteSaved(const QString& prefix, const QString& docNo);
    // After a delete: an open series is read again and stands at its first
    // document; a series left empty is closed.
    void ReadSeriesAgain();
    // Party and department checks (false keeps the focus).
    bool ValidatePartyCode();
    bool ValidatePartyName();
    void ValidateDeptCode();
    void ValidateDeptName();
    void ValidateDate();
    // The extra-field grid: its value editor and the check of a value by the
    // field's valid type ("1" not blank, "2" not negative, "3" above zero).
    void ShowExtraEditor(int keyAscii, bool numeric);
    bool CommitExtraCell();

    // The window's designed size (the main window's child frame takes it).
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void layoutControls();
    void setupGrid();
    void deside_Screen();
    void FillCombos();
    void SetMaxLengths();
    void ShowBOMFields();
    void fillExtraRows(qint64 spId);
    void ShowDoc(const SavedNote& note);
    void ShowDocLines(const SavedNote& note);
    void showAutoDocs(qint64 spId);
    void closeSeries();
    void step(bool up);
    void startNewDoc(const QString& prefix, qint64 number);
    void putBackNumber();
    void NewPartyMaster(const QString& name);
    bool partyTypeOk(qint64 actId);
    QList<int> seriesKinds(bool others);
    QString unitName(const QVariant& id) const;
    QString packName(const QVariant& id) const;
    void reportError(const std::exception& e);

    QString m_className;
    int m_docId = 0;
    const NoteKind* m_kind = nullptr;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_hideRates = false;
    bool m_numberUnread = false;
    bool m_placed = false;
    docwin::Header m_header;
    // Steps through rsBrowse (the first step opens it on the prefix shown).
    docwin::Series m_browse{blnBrowseOpen, rsBrowse, browsePos,
                            [this](const QString& prefix, bool byPrefix) { return ReadSeries(m_docId, prefix, byPrefix); },
                            {}};
    QHash<qint64, QString> m_units, m_packs;

public:
    // ---- controls (objectName = the name below)
    QPushButton *cmdUp = nullptr, *cmdDown = nullptr;
    QLineEdit *TxtDocPrefix = nullptr, *txtDocNo = nullptr;
    ui::DatePicker* DTPDate = nullptr;
    QLabel* lblParty = nullptr;
    QLineEdit* TxtParty = nullptr;
    ui::ComboBox* CboParty = nullptr;
    QLineEdit* txtDept = nullptr;
    ui::ComboBox* cboDept = nullptr;
    ui::ComboBox* CboType = nullptr;
    QLineEdit *TxtOrderNo = nullptr, *txtInvNo = nullptr, *txtBillNo = nullptr, *txtDCNo = nullptr;
    ui::DatePicker *DTPOrderDate = nullptr, *DtpInvDate = nullptr, *DTPBillDate = nullptr, *dtpDCDate = nullptr;
    QLineEdit *txtLRNo = nullptr, *txtVehNo = nullptr, *txtTnpt = nullptr;
    ui::DatePicker* DTPLRDate = nullptr;
    QPlainTextEdit* txtRmk = nullptr;
    // Bill-of-materials header (130, 172).
    QLineEdit *TxtBomNo = nullptr, *TxtProduct = nullptr, *TxtQty = nullptr, *txtQty2 = nullptr, *txtRate = nullptr;
    QPushButton* CmdBOM = nullptr;
    ui::DatePicker* DTPBomNo = nullptr;
    QLabel *lblUnit1 = nullptr, *lblUnit2 = nullptr, *lblQty = nullptr;
    QPushButton* cmdDocAdj = nullptr;
    // Grids and their editors.
    ui::FlexGrid* Fg = nullptr;
    QLineEdit* txtGrid = nullptr;
    ui::ComboBox *CboPrd = nullptr, *CboUnit = nullptr, *CboPack = nullptr;
    ui::FlexGrid* fgExtra = nullptr;
    QLineEdit* TxtExtra = nullptr;
    QLabel* LblNet = nullptr;
    // Buttons.
    QPushButton *CmdNew = nullptr, *CmdEdit = nullptr, *CmdSave = nullptr, *CmdsavePrint = nullptr,
                *CmdDelete = nullptr, *CmdSearch = nullptr, *CmdPrint = nullptr, *CmdLink = nullptr,
                *cmdCancel = nullptr, *cmdClose = nullptr;
};

}  // namespace notes
