-- Work database (DataWork.mdb): report runs, one run id per run.
CREATE TABLE WorkRun (WorkRunId INTEGER PRIMARY KEY, RunDate VARCHAR(19));

-- ---------------------------------------------------------- rates engine
-- Movements of one moving-average computation; all rows of a run share
-- WTRateTmpId and are read back by product in date order, rows of one day in
-- the order they were added (SeqNo).
CREATE TABLE WTRateTmp (
  WTRateTmpId INTEGER,
  SeqNo INTEGER DEFAULT 0,
  DocDate VARCHAR(10),
  DocId INTEGER,
  ERPDocType VARCHAR(5) COLLATE NOCASE,
  InOut VARCHAR(5) COLLATE NOCASE,
  PrdId INTEGER,
  Rate DOUBLE DEFAULT 0,
  InQty DOUBLE DEFAULT 0,
  OutQty DOUBLE DEFAULT 0,
  Ext1 INTEGER DEFAULT 0,
  Ext2 INTEGER DEFAULT 0,
  Ext3 VARCHAR(50) COLLATE NOCASE,
  Ext4 VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS WTRateTmp_Run ON WTRateTmp (WTRateTmpId, PrdId, DocDate);
