// The merge step of the sales and purchase modules' documents: sales and
// purchase bills and their returns of another installation's company and
// year, copied into the current company and year as the dispatch and receipt
// notes are, each with the accounts voucher that books its amount.
#pragma once

#include "merge/DocSteps.h"

namespace merge {

// Bills or returns of the kinds, `typeCode` being their type ("SALE", "PURC",
// "SLRT" or "PRRT"): the header, lines and field values through the document
// writer, the store posting and its register row only for a document that
// moves stock (UpStk "1"), offers under the current link definitions, and one
// voucher (File1 with one File2 line) between the party and the fixed sales
// (2, group 6) or purchase (3, group 7) account, with its register row.
// Returns the number of documents copied. The documents made from a link
// stay behind, each named in `linked`.
int ImpSalePur(DocRun& run, const QList<int>& kinds, const QString& typeCode, QStringList* linked = nullptr);

}  // namespace merge
