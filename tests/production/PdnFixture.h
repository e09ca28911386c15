// The production tests' fixture: products of their own with codes, a bill,
// opening stock, the settings the windows read, and helpers that drive a
// production window with real keys.
#pragma once

#include "admin/Installation.h"
#include "core/LibFun01.h"
#include "documents/DocWindowBase.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "engine/Stock.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/frmIsuRecPdn.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace pdntest {

// Products of their own (codes PX1.. PX4, a produced item PXF with a bill of
// two inputs), opening stock, and the settings the window reads.
struct PdnFixture {
    TestInstallation inst;
    static constexpr qint64 kRaw1 = 9001, kRaw2 = 9002, kRaw3 = 9003, kMade = 9010, kMade2 = 9011;

    PdnFixture()
    {
        auto& mst = G.cnMst;
        for (auto [id, code, name, minLevel] :
             {std::tuple{kRaw1, "PX1", "Test Sheet", 100.0}, std::tuple{kRaw2, "PX2", "Test Bar", 0.0},
              std::tuple{kRaw3, "PX3", "Test Paint", 0.0}, std::tuple{kMade, "PXF", "Test Pump", 0.0},
              std::tuple{kMade2, "PXG", "Test Motor", 0.0}})
            mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdMinLevel) "
                                     "values (?,?,?,?,1,?)"),
                      {id, G.intNewId, QString::fromLatin1(code), QString::fromLatin1(name), minLevel});
        // Bill 9001 of the pump: 5 pumps take 2 sheets and 0.5 of paint.
        addBill(9001, kMade, 5, G.dtFrDt, {{kRaw1, 2, 10}, {kRaw3, 0.5, 4}});
        for (auto [prd, qty] : {std::pair{kRaw1, 200.0}, std::pair{kRaw2, 12.5}, std::pair{kRaw3, 50.0}})
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,?,3)"),
                           {G.intNewId, G.intOldId, prd, qty});
        for (int kind : {179, 180})
            G.cnSet->exec(QStringLiteral("insert into DocSet (NewId, DocId, MdlId, ERPDocType, Set1) values (?,?,19,'1','1')"),
                          {G.intNewId, kind});
        setPrefs(1, 0);
        setAuto(false);
        admin::SetEdtDelPassword(inst.folder(), G.intNewId, kEditPassword);
    }
    static constexpr const char* kEditPassword = "pdn-edit-7";

    struct In {
        qint64 prd;
        double qty, rate;
    };
    void addBill(qint64 id, qint64 out, double opQty, const QDate& date, const QList<In>& inputs)
    {
        G.cnMst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, OPUnitId) "
                                     "values (?,?,0,'TB',?,?,?,?,1)"),
                      {id, G.intNewId, id, date, out, opQty});
        int sr = 0;
        for (const In& in : inputs)
            G.cnMst->exec(QStringLiteral("insert into BOM2 (BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values (?,?,?,?,1,?)"),
                          {id, ++sr, in.prd, in.qty, in.rate});
    }
    // Stock control (character 8) and the monthly issue control (character 19).
    static void setPrefs(int stockControl, int monthly)
    {
        QString res1 = QString(48, QLatin1Char('0'));
        res1[7] = QChar('0' + stockControl);
        res1[18] = QChar('0' + monthly);
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {res1, G.intNewId});
    }
    static void setAuto(bool on)
    {
        G.cnSet->exec(QStringLiteral("delete from SysSet where NewId = ?"), {G.intNewId});
        G.cnSet->exec(QStringLiteral("insert into SysSet (NewId, Set1) values (?, ?)"), {G.intNewId, on ? "2" : "1"});
    }
    static double stock(qint64 prd, const QDate& d)
    {
        return GetOpClStk(d, d, prd, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
    }
    static double floorQty(qint64 prd, int docId)
    {
        return Val(GetFldVal(G.cnYear, QStringLiteral("select sum(PSF2.Qty) from PSF2 join PSF1 on PSF1.PSF1Id = PSF2.PSF1Id "
                                                      "where PSF2.PrdId = ? and PSF1.DocId = ?"),
                             {prd, docId}));
    }
    static qint64 count(const QString& sql, const QVariantList& params = {})
    {
        return qint64(Val(GetFldVal(G.cnYear, sql, params)));
    }
    QDate day(int n) const { return G.dtFrDt.addDays(n); }
};

// The party the tests' documents are typed for: the company's first account.
inline qint64 testParty()
{
    return qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId})));
}

// An issue ("OT" 1) for the test party as another workstation saves it:
// one line of the product per quantity; spId and version for a saved one
// rewritten.
inline pdn::PdnDoc issueOf(qint64 prd, const QList<double>& qtys, const QDate& date, qint64 spId = 0, qint64 version = 0)
{
    pdn::PdnDoc d;
    d.docId = pdn::kIssue;
    d.spId = spId;
    d.version = version;
    d.prefix = QStringLiteral("OT");
    d.docNo = 1;
    d.date = date;
    d.partyId = testParty();
    int sr = 0;
    for (double q : qtys)
        d.lines.append({++sr, prd, 1, q, 0, q, 2, {}});
    return d;
}
inline pdn::PdnDoc issueOf(qint64 prd, double qty, const QDate& date, qint64 spId = 0, qint64 version = 0)
{
    return issueOf(prd, QList<double>{qty}, date, spId, version);
}

inline std::unique_ptr<pdn::frmIsuRecPdn> openWindow(int kind)
{
    G.intPdnDocId = qint16(kind);
    std::unique_ptr<pdn::frmIsuRecPdn> w(kind >= 181 ? new pdn::frmIsuPdnBOM() : new pdn::frmIsuRecPdn());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
}

inline QWidget* focused() { return QApplication::focusWidget(); }

// The party in the window's boxes, as its code typed leaves them.
inline void chooseParty(pdn::frmIsuRecPdn* w, qint64 party)
{
    w->TxtParty->setText(docwin::PartyCode(party));
    ui::setTag(w->TxtParty, QString::number(party));
    w->CboParty->setText(docwin::PartyName(party));
}

// Starts a new document with the prefix: the prefix box, Tab, Tab, "Yes";
// the date and the test party in the header.
inline void startNew(pdn::frmIsuRecPdn* w, MsgRecorder& rec, const QString& prefix, const QDate& date)
{
    w->TxtDocPrefix->setFocus();
    w->TxtDocPrefix->setText(prefix);
    QTest::keyClick(w->TxtDocPrefix, Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(focused() == w->txtDocNo, kEventWaitMs);
    rec.answer(ui::vbYes);
    QTest::keyClick(w->txtDocNo, Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(w->blnNewDoc, kEventWaitMs);
    w->DTPDate->setValue(date);
    chooseParty(w, testParty());
}

// Types into a grid cell: the first key opens the editor, the rest go to it,
// Enter commits. False when the editor stayed open (a refusal).
inline bool typeCell(pdn::frmIsuRecPdn* w, int row, int col, const QString& text)
{
    if (!w->isActiveWindow()) {  // after a modal dialog
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w, kEventWaitMs))
            return QTest::qFail("the window did not become active", __FILE__, __LINE__), false;
    }
    w->Fg->setFocus();
    w->Fg->setRowCol(row, col);
    QTest::keyClicks(w->Fg, text.left(1));
    QWidget* ed = focused();
    if (text.size() > 1)
        QTest::keyClicks(ed, text.mid(1));
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    return !w->txtGrid->isVisible();
}

}  // namespace pdntest
