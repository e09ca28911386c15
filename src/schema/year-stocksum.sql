-- Year file: posted store quantities per product, day and document kind,
-- kept by the document writer in the transaction that writes or removes the
-- posting lines (engine/StockSum), so a balance reads a few rows per product
-- instead of every posting line with its header. Lines counts the posting
-- lines summed; a row whose lines are all gone holds 0.
CREATE TABLE StkSum (
  PrdId INTEGER NOT NULL,
  NewId INTEGER NOT NULL,
  OldId INTEGER NOT NULL,
  DocDate VARCHAR(10) NOT NULL,
  DocId INTEGER NOT NULL,
  Qty DOUBLE NOT NULL DEFAULT 0,
  Lines INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (PrdId, NewId, OldId, DocDate, DocId)
) WITHOUT ROWID;
-- A file keeps the rows in the key's order, one b-tree that a balance and
-- the stock pass read alone (a server keeps its own key index).

-- A year made before the summary existed gets it from its postings when the
-- table is added (the schema loader runs a table's fill when it creates it).
INSERT INTO StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines)
SELECT SF2.PrdId, SF1.NewId, SF1.OldId, SF1.DocDate, SF1.DocId, coalesce(sum(SF2.Qty), 0), count(*)
FROM SF2 JOIN SF1 ON SF1.SF1Id = SF2.SF1Id
WHERE SF2.PrdId IS NOT NULL AND SF1.NewId IS NOT NULL AND SF1.OldId IS NOT NULL AND SF1.DocDate IS NOT NULL
  AND SF1.DocId IS NOT NULL
GROUP BY SF2.PrdId, SF1.NewId, SF1.OldId, SF1.DocDate, SF1.DocId;
