-- Year file: posted store quantities per product, day and document kind,
-- kept by the document writer in the transaction that writes or removes the
-- posting lines (engine/StockSum), so a balance reads a few rows per product
-- instead of every posting line with its header. Lines counts the posting
-- lines summed; a row whose lines are all gone holds 0. Qty is the exact
-- decimal sum of the lines' figures (figsum, figadd), so a balance made of
-- large or many postings carries no binary noise. Exact marks a summary so
-- summed: a year summed before in plain doubles lacks the column and gets
-- its rows summed again from the postings when the column is added.
CREATE TABLE StkSum (
  PrdId INTEGER NOT NULL,
  NewId INTEGER NOT NULL,
  OldId INTEGER NOT NULL,
  DocDate VARCHAR(10) NOT NULL,
  DocId INTEGER NOT NULL,
  Qty DOUBLE NOT NULL DEFAULT 0,
  Lines INTEGER NOT NULL DEFAULT 0,
  Exact INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (PrdId, NewId, OldId, DocDate, DocId)
) WITHOUT ROWID;
-- A file keeps the rows in the key's order, one b-tree that a balance and
-- the stock pass read alone (a server keeps its own key index).

-- A year made before the summary existed gets it from its postings when the
-- table is added (the schema loader runs a table's fill when it creates it,
-- and again, on an emptied table, when it adds a column to it).
INSERT INTO StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines)
SELECT SF2.PrdId, SF1.NewId, SF1.OldId, SF1.DocDate, SF1.DocId, coalesce(figsum(SF2.Qty), 0), count(*)
FROM SF2 JOIN SF1 ON SF1.SF1Id = SF2.SF1Id
WHERE SF2.PrdId IS NOT NULL AND SF1.NewId IS NOT NULL AND SF1.OldId IS NOT NULL AND SF1.DocDate IS NOT NULL
  AND SF1.DocId IS NOT NULL
GROUP BY SF2.PrdId, SF1.NewId, SF1.OldId, SF1.DocDate, SF1.DocId;

-- The same postings by month, signed as the store balance counts them
-- (receipts less issues; kinds that move no balance are left out), so that a
-- balance reads a row a month and only the days of the months it cuts.
-- Lines counts the posting lines summed; a row whose lines are all gone holds 0.
-- Qty and Exact as in StkSum.
CREATE TABLE StkMonth (
  PrdId INTEGER NOT NULL,
  NewId INTEGER NOT NULL,
  OldId INTEGER NOT NULL,
  Month VARCHAR(7) NOT NULL,
  Qty DOUBLE NOT NULL DEFAULT 0,
  Lines INTEGER NOT NULL DEFAULT 0,
  Exact INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (PrdId, NewId, OldId, Month)
) WITHOUT ROWID;

-- A year made before the months existed gets them from the summary (filled
-- just before when the summary is new too). The kind lists are the store
-- balance's (engine/Stock.cpp); the summary check compares the months with
-- the postings.
INSERT INTO StkMonth (PrdId, NewId, OldId, Month, Qty, Lines)
SELECT PrdId, NewId, OldId, substr(DocDate, 1, 7),
  figsum(CASE WHEN DocId IN (1, 3, 6, 8, 9, 11, 13, 52, 78, 80, 83, 86, 88, 90, 92, 94, 96, 101, 103, 107, 109, 111, 113,
    115, 117, 119, 121, 123, 125, 126, 127, 132, 134, 142, 150, 151, 153, 166, 167, 168, 169, 170, 172, 177, 180, 182, 197,
    199, 200, 202, 223, 225, 229) THEN Qty ELSE -Qty END), sum(Lines)
FROM StkSum
WHERE Lines <> 0 AND DocId IN (1, 3, 6, 8, 9, 11, 13, 52, 78, 80, 83, 86, 88, 90, 92, 94, 96, 101, 103, 107, 109, 111,
    113, 115, 117, 119, 121, 123, 125, 126, 127, 132, 134, 142, 150, 151, 153, 166, 167, 168, 169, 170, 172, 177, 180, 182,
    197, 199, 200, 202, 223, 225, 229, 2, 4, 5, 7, 10, 12, 14, 53, 72, 73, 79, 81, 82, 87, 89, 91, 93, 95, 97, 100, 102, 104,
    105, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 128, 129, 130, 131, 133, 135, 141, 146, 148, 149, 152, 156, 157,
    158, 159, 161, 162, 163, 164, 165, 171, 173, 178, 179, 181, 186, 196, 201, 209, 210, 222, 224, 228)
GROUP BY PrdId, NewId, OldId, substr(DocDate, 1, 7);
