// The runs of the link reports in the work database: the pending and executed
// reports (TrnTmp base rows, TrnDetTmp product rows) and the document
// adjustment report (TrnTemN offered lines, TrnDetTemN their executions).
//
// A fill reads everything first (the link quantities through
// docs::links::ReadLinkQtys, names from the masters) and then writes the
// run's rows through db::RunWrite on the work file, keys from blocks of the
// run's own (workruns::RunKeys), so other workstations' runs and saves never
// wait on a report for longer than a moment.
#pragma once

#include "platform/db/Runs.h"
#include "records/LinkQty.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

struct CompanyYearFiles;

struct LinkRunConnections {
    db::ConnPtr year;                      // the current year file
    int oldId = 0;                         // its year
    const CompanyYearFiles* others = nullptr;   // the company's year files (carried offers)
    db::ConnPtr mst;                       // names (document adjustment report)
    db::ConnPtr work;
};

struct LinkRunOptions {
    enum Kind { Pending, Executed };
    Kind kind = Pending;
    docs::links::OfferFilter filter;
    docs::links::DateWindow taken;
    // Job-work and colour marks that order bases must carry (trimmed, case
    // ignored); both empty: every base passes. Documents always pass.
    QString jobWork, colour;
    // One document's report: no header read and no mark test; the header
    // row takes the party and mark found for the typed number.
    bool oneDocument = false;
    qint64 docParty = 0;
    QString docMark;
};

struct LinkRunResult {
    int bases = 0;     // offers read
    int headers = 0;   // TrnTmp rows written
    int lines = 0;     // TrnDetTmp rows written
};

// Writes the run `runId` into TrnTmp and TrnDetTmp. progress(value, maximum)
// steps once per base. Failed year files (carried offers) go to `failed`.
// Throws db::DbError; nothing of the run is written then.
LinkRunResult FillLinkRun(const LinkRunOptions& o, qint32 runId, const LinkRunConnections& cn,
                          const std::function<void(int, int)>& progress = {}, QStringList* failed = nullptr);

// Values by id, read in chunks of bound ids: `sql` selects the id and the
// value and holds "%1" where the list of placeholders goes; `before` are the
// values bound ahead of the ids. The first row of an id counts.
QHash<qint64, QVariant> ReadByIds(const db::ConnPtr& cn, const QString& sql, const QSet<qint64>& ids,
                                  const QVariantList& before = {});
// A masters column by id ("ActMst", "ActId", "ActName").
QHash<qint64, QString> NamesByIds(const db::ConnPtr& mst, const QString& table, const QString& idCol, const QString& nameCol,
                                  const QSet<qint64>& ids);

// The text of a base's number in TrnTmp.OrdNo: prefix and number, "Sch" before
// a schedule's.
QString BaseNumber(const docs::links::OfferQtys& offer);

// The document adjustment run: one TrnTemN row per offered line of the
// offers of `filter` (bases whose order is gone skipped), one TrnDetTemN row
// per execution of the line's product within `taken`.
LinkRunResult FillDocAdjRun(const docs::links::OfferFilter& filter, const docs::links::DateWindow& taken, qint32 runId,
                            const LinkRunConnections& cn, const std::function<void(int, int)>& progress = {},
                            QStringList* failed = nullptr);
