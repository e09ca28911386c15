-- Work database (DataWork.mdb): report runs, one run id per run. Owner is
-- the workstation and process that made the run ("host/pid-start"), so that
-- a run left by a process that ended can be told and removed; RunTables the
-- tables that hold its rows ("Table.RunColumn;...").
CREATE TABLE WorkRun (WorkRunId INTEGER PRIMARY KEY, RunDate VARCHAR(19), Owner VARCHAR(200), RunTables VARCHAR(400));
-- Keys of run tables given to one run in blocks (FirstKey to LastKey), so
-- that the rows of runs written at the same time never share a key; a
-- block goes with its run.
CREATE TABLE WorkKey (WorkRunId INTEGER, TblName VARCHAR(40) COLLATE NOCASE, FirstKey INTEGER, LastKey INTEGER);
CREATE INDEX IF NOT EXISTS WorkKey_Table ON WorkKey (TblName, LastKey);
CREATE INDEX IF NOT EXISTS WorkKey_Run ON WorkKey (WorkRunId);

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
