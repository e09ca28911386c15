-- Work database (DataWork.mdb): report runs, one run id per run. Owner names
-- the workstation and process that made the run ("host/pid-start"), or the
-- one removing it once its maker has ended; RunTables the tables that hold
-- its rows ("Table.RunColumn;..."). LockHeld tells how the owner holds the
-- run's lock for the run's life: 1 a lock of the owner's server session (or,
-- by an earlier build, of the lock file beside the work file), 2 a mark in
-- the work file's folder. A run whose lock is free has ended. Runs written
-- before there were such locks have 0 and are kept. LockPlace names the lock
-- file a run of an earlier build is locked in (its inode, then what that
-- build wrote after it; empty on a server): a free lock in another lock file
-- (the one at the path was deleted or replaced since) proves nothing.
CREATE TABLE WorkRun (WorkRunId INTEGER PRIMARY KEY, RunDate VARCHAR(19), Owner VARCHAR(200), RunTables VARCHAR(400),
  LockHeld INTEGER DEFAULT 0, LockPlace VARCHAR(100));
-- Keys of run tables given to one run in blocks (FirstKey to LastKey), as
-- earlier builds kept them: a block goes with its run.
CREATE TABLE WorkKey (WorkRunId INTEGER, TblName VARCHAR(40) COLLATE NOCASE, FirstKey INTEGER, LastKey INTEGER);
CREATE INDEX IF NOT EXISTS WorkKey_Table ON WorkKey (TblName, LastKey);
CREATE INDEX IF NOT EXISTS WorkKey_Run ON WorkKey (WorkRunId);
-- The last value handed out of each series that never goes back: run ids
-- (SeqName 'WorkRun') and the keys of each run table (the table's name), so
-- that no id or key is given twice, not even after its run was removed.
CREATE TABLE WorkSeq (SeqName VARCHAR(40) COLLATE NOCASE PRIMARY KEY, LastValue INTEGER);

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
