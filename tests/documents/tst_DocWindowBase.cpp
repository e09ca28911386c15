// The routines every document window shares: stepping through a series (the
// note window stays on the shown document where the production and stock
// windows go to the first), and the report of a failed save in its forms.
#include "documents/DocWindowBase.h"
#include "platform/db/Database.h"
#include "platform/ui/MsgBox.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

#include <stdexcept>

using docwin::SeriesEntry;

namespace {

const QList<SeriesEntry> kThree = {{11, 1}, {12, 2}, {13, 3}};

docwin::SeriesTexts texts(bool firstPastEnd)
{
    return {QStringLiteral("Search DC"), QStringLiteral("Last DC of the series"), QStringLiteral("First DC of the series"),
            firstPastEnd};
}

// A window's series state with a reader over `rows`.
struct Stepper {
    bool open = false;
    QList<SeriesEntry> entries;
    int pos = -1;
    QList<SeriesEntry> rows = kThree;
    QStringList reads;  // prefix/byPrefix of every read
    bool fail = false;
    int emptied = 0;
    QStringList reported;
    docwin::Series series;

    explicit Stepper(bool firstPastEnd)
        : series(open, entries, pos,
                 [this](const QString& prefix, bool byPrefix) {
                     reads << prefix + (byPrefix ? QStringLiteral("/1") : QStringLiteral("/0"));
                     if (fail)
                         throw db::DbError(db::ErrorKind::Other, 1, QStringLiteral("read failed"));
                     return rows;
                 },
                 texts(firstPastEnd))
    {
    }
    qint64 step(bool up, const QString& docNo = QString(), const QString& prefix = QStringLiteral("P"))
    {
        return series.step(
            up, prefix, docNo, [this] { ++emptied; },
            [this](const std::exception& e) { reported << QString::fromUtf8(e.what()); });
    }
};

}  // namespace

class TestDocWindowBase : public QObject {
    Q_OBJECT
private slots:
    // The first step opens the series on the number shown.
    void openingStep_data()
    {
        QTest::addColumn<bool>("firstPastEnd");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("docNo");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("no number, up: the first") << true << true << QString() << qint64(11);
        QTest::newRow("no number, down: the first") << true << false << QString() << qint64(11);
        QTest::newRow("number inside, up: the next") << true << true << QStringLiteral("2") << qint64(13);
        QTest::newRow("number inside, down: the one before") << true << false << QStringLiteral("2") << qint64(11);
        QTest::newRow("number not in the series: the first") << true << true << QStringLiteral("9") << qint64(11);
        QTest::newRow("past the end, production: the first") << true << true << QStringLiteral("3") << qint64(11);
        QTest::newRow("past the end, note: stays") << false << true << QStringLiteral("3") << qint64(13);
        QTest::newRow("before the start, production: the first") << true << false << QStringLiteral("1") << qint64(11);
        QTest::newRow("before the start, note: stays") << false << false << QStringLiteral("1") << qint64(11);
    }
    void openingStep()
    {
        QFETCH(bool, firstPastEnd);
        QFETCH(bool, up);
        QFETCH(QString, docNo);
        QFETCH(qint64, shown);
        MsgRecorder rec;
        Stepper s(firstPastEnd);
        QCOMPARE(s.step(up, docNo), shown);
        QVERIFY(s.open);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(s.reads, QStringList{QStringLiteral("P/1")});
    }

    // An open series moves one document a step and says so at either end,
    // showing the end document again; closing forgets it.
    void movingAndTheEnds()
    {
        MsgRecorder rec;
        Stepper s(true);
        QCOMPARE(s.step(true), qint64(11));
        QCOMPARE(s.step(true), qint64(12));
        QCOMPARE(s.step(true), qint64(13));
        QVERIFY(rec.isEmpty());
        QCOMPARE(s.step(true), qint64(13));
        QCOMPARE(rec.dump(), QStringLiteral("[|64] Last DC of the series"));
        rec.clear();
        QCOMPARE(s.step(false), qint64(12));
        QCOMPARE(s.step(false), qint64(11));
        QCOMPARE(s.step(false), qint64(11));
        QCOMPARE(rec.dump(), QStringLiteral("[|64] First DC of the series"));
        QCOMPARE(s.reads.size(), 1);  // read once while open
        s.series.close();
        QVERIFY(!s.open && s.entries.isEmpty() && s.pos == -1);
        // An empty prefix reads every document of the kind.
        QCOMPARE(s.step(true, QString(), QString()), qint64(11));
        QCOMPARE(s.reads.last(), QStringLiteral("/0"));
    }

    // An empty series says "No records" under the window's title and lets the
    // window clear itself; a failed read is reported and shows nothing.
    void emptyAndFailedSeries()
    {
        MsgRecorder rec;
        Stepper s(true);
        s.rows.clear();
        QCOMPARE(s.step(true), qint64(0));
        QCOMPARE(rec.dump(), QStringLiteral("[Search DC|64] No records"));
        QCOMPARE(s.emptied, 1);
        QVERIFY(!s.open);
        rec.clear();
        s.rows = kThree;
        s.fail = true;
        QCOMPARE(s.step(true), qint64(0));
        QVERIFY(rec.isEmpty());
        QCOMPARE(s.reported.size(), 1);
        QVERIFY(s.reported.first().contains(QStringLiteral("read failed")));
        QVERIFY(!s.open);
    }

    // After a delete the open series is read again under the prefix it was
    // opened with: the position stays inside it, an empty one closes.
    void rereadAfterADelete()
    {
        MsgRecorder rec;
        Stepper s(true);
        s.step(true, QStringLiteral("3"), QStringLiteral("Q"));  // opens on the first
        s.step(true);
        s.step(true);
        QCOMPARE(s.pos, 2);
        s.rows = {{11, 1}, {12, 2}};
        s.series.reread({});
        QVERIFY(s.open);
        QCOMPARE(s.pos, 1);
        QCOMPARE(s.reads.last(), QStringLiteral("Q/1"));
        s.rows.clear();
        s.series.reread({});
        QVERIFY(!s.open);
        // A closed series is not read.
        const int reads = int(s.reads.size());
        s.series.reread({});
        QCOMPARE(s.reads.size(), reads);
        QVERIFY(rec.isEmpty());
    }

    // An extra field's value against its valid type; the production window
    // also takes blanks alone for blank, the note window does not.
    void extraValues_data()
    {
        QTest::addColumn<QString>("valid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blankTrimmed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("free text, empty") << "0" << "" << true << QString();
        QTest::newRow("not blank, empty") << "1" << "" << false << QStringLiteral("Blank Value is not allowded.");
        QTest::newRow("not blank, blanks, note") << "1" << "  " << false << QString();
        QTest::newRow("not blank, blanks, production") << "1" << "  " << true << QStringLiteral("Blank Value is not allowded.");
        QTest::newRow("not negative, -1") << "2" << "-1" << true << QStringLiteral("Value less than zero is not allowded.");
        QTest::newRow("not negative, 0") << "2" << "0" << true << QString();
        QTest::newRow("above zero, 0") << "3" << "0" << false
                                       << QStringLiteral("Value less than or equal to zero or blank is not allowded.");
        QTest::newRow("above zero, empty") << "3" << "" << true
                                           << QStringLiteral("Value less than or equal to zero or blank is not allowded.");
        QTest::newRow("above zero, 0.5") << "3" << "0.5" << true << QString();
    }
    void extraValues()
    {
        QFETCH(QString, valid);
        QFETCH(QString, text);
        QFETCH(bool, blankTrimmed);
        QFETCH(QString, refusal);
        MsgRecorder rec;
        QCOMPARE(docwin::CheckExtraValue(valid, text, blankTrimmed), refusal.isEmpty());
        QCOMPARE(rec.dump(), refusal.isEmpty() ? QString() : QStringLiteral("[Validaiton Message|64] ") + refusal);
    }

    // A failed save, after its rollback, in the dispatch's, the receipt's
    // and the production wordings; a busy database ends with the id the save
    // was writing, or with words that it had none yet; any other error gives
    // the error's text as the box's details, in every wording.
    void saveErrorForms_data()
    {
        QTest::addColumn<QString>("wording");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<qint64>("id");   // -1: none known
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("details");
        const QString busyBox = QStringLiteral("[Help message - Save bill after some time|64] ");
        const QString dispatch = busyBox + QStringLiteral("Someone else on network is working on same bill. Please save this bill "
                                                          "after some time. Id:\r\n");
        const QString receipt = busyBox + QStringLiteral("Someone else on network is working on same bill OR same data. Please "
                                                         "save this bill after some time. Id:\r\n");
        const QString production = busyBox + QStringLiteral("Someone else on network is working on same bill. Please save this "
                                                            "bill after some time. Id:");
        const QString noteOther = QStringLiteral("[Informative message|48] (Saving): the document could not be written, so "
                                                 "nothing of it was saved. Please save this bill again.");
        const qint64 none = -1;
        QTest::newRow("dispatch, busy") << "dispatch" << true << qint64(42) << dispatch + QStringLiteral("42")
                                        << QString();
        QTest::newRow("dispatch, busy, no id yet") << "dispatch" << true << none << dispatch + docwin::IdNotKnownText()
                                                   << QString();
        QTest::newRow("dispatch, other") << "dispatch" << false << qint64(42) << noteOther
                                         << QStringLiteral("disk full");
        QTest::newRow("receipt, busy") << "receipt" << true << qint64(42) << receipt + QStringLiteral("42")
                                       << QString();
        QTest::newRow("receipt, other") << "receipt" << false << qint64(42) << noteOther
                                        << QStringLiteral("disk full");
        QTest::newRow("production, busy") << "production" << true << qint64(42)
                                          << production + QStringLiteral("42") << QString();
        QTest::newRow("production, busy, no id yet") << "production" << true << none
                                                     << production + docwin::IdNotKnownText() << QString();
        QTest::newRow("production, other") << "production" << false << qint64(42)
                                           << QStringLiteral("[Save Error|16] The save could not be completed, so nothing of "
                                                             "it was saved.\nPlease save the bill again.")
                                           << QStringLiteral("disk full");
    }
    void saveErrorForms()
    {
        QFETCH(QString, wording);
        QFETCH(bool, busy);
        QFETCH(qint64, id);
        QFETCH(QString, expected);
        QFETCH(QString, details);
        MsgRecorder rec;
        const db::DbError e(busy ? db::ErrorKind::Busy : db::ErrorKind::Other, 5, QStringLiteral("disk full"));
        const docwin::SaveErrorTexts texts = wording == QLatin1String("dispatch") ? docwin::DispatchSaveTexts()
                                             : wording == QLatin1String("receipt")  ? docwin::ReceiptSaveTexts()
                                                                                    : docwin::ProductionSaveTexts();
        docwin::ReportSaveError(e, [id] { return id < 0 ? std::nullopt : std::optional<qint64>(id); }, texts);
        QCOMPARE(rec.dump(), expected);
        QCOMPARE(rec.last().details, details);
    }

    // Without a busy text a busy database is said in plain words of another
    // user's save; the error's own text, the database's or another's, is
    // the box's details, never its message.
    void saveErrorWithoutBusyText()
    {
        MsgRecorder rec;
        docwin::ReportSaveError(db::DbError(db::ErrorKind::Busy, 5, QStringLiteral("database is locked")), 0,
                                {QString(), QStringLiteral("\nPlease save again.")});
        QCOMPARE(rec.dump(), QStringLiteral("[Save Error|16] Another user on the network was saving the same data, so "
                                            "nothing of this was saved.\nPlease save again."));
        QCOMPARE(rec.last().details, QStringLiteral("database is locked"));
        rec.clear();
        docwin::ReportSaveError(std::runtime_error("bad line"), 7, docwin::ProductionSaveTexts());
        QCOMPARE(rec.dump(), QStringLiteral("[Save Error|16] The save could not be completed, so nothing of it was "
                                            "saved.\nPlease save the bill again."));
        QCOMPARE(rec.last().details, QStringLiteral("bad line"));
    }
};

QV_TEST_MAIN(TestDocWindowBase)
#include "tst_DocWindowBase.moc"
