-- ---------------------------------------------------------- production reports
-- Material requirement runs: one TrnDet2 row per component required by a
-- pending order line (TrnDetTmp) at any depth of its bills; a run's rows
-- share TmpId with the TrnTmp and TrnDetTmp rows of the same run.
CREATE TABLE TrnDet2 (
  TrnDet2Id INTEGER PRIMARY KEY,
  TmpId INTEGER,
  TrnDetTmpId INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  Weight DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  Stock DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TrnDet2_Run ON TrnDet2 (TmpId, TrnDetTmpId);

-- Production report runs: Prdn1 the receipts from production, Prdn2 the
-- issues to production and the inputs the receipts' bills call for.
CREATE TABLE Prdn1 (
  Prdn1Id INTEGER PRIMARY KEY,
  ReportId INTEGER,
  DocDate VARCHAR(10),
  DocNo VARCHAR(40) COLLATE NOCASE,
  PrdId INTEGER,
  PrdName VARCHAR(100) COLLATE NOCASE,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  Id1 INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS Prdn1_Run ON Prdn1 (ReportId, Id1);

CREATE TABLE Prdn2 (
  Prdn2Id INTEGER PRIMARY KEY,
  ReportId INTEGER,
  DocDate VARCHAR(10),
  DocNo VARCHAR(40) COLLATE NOCASE,
  PrdId INTEGER,
  PrdName VARCHAR(100) COLLATE NOCASE,
  OpStk DOUBLE DEFAULT 0,
  RctQty DOUBLE DEFAULT 0,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  BOMQty DOUBLE DEFAULT 0,
  Id1 INTEGER
);
-- A run's rows go in at the end of its index: the run id alone (an index by
-- run and product took each row in among the run's rows of its product, at
-- several times the cost of the row itself).
DROP INDEX IF EXISTS Prdn2_Run;
CREATE INDEX IF NOT EXISTS Prdn2_Report ON Prdn2 (ReportId);

-- Production variance runs: one row per production line set against the
-- bill its document names (Type 1 receipts, 2 issues).
CREATE TABLE TmpPrdVar (
  TmpPrdVarId INTEGER PRIMARY KEY,
  TmpId INTEGER,
  Type INTEGER,
  DocDate VARCHAR(10),
  BatchNo VARCHAR(50) COLLATE NOCASE,
  OPPrdId INTEGER DEFAULT 0,
  QtyPrd DOUBLE DEFAULT 0,
  QtyRej DOUBLE DEFAULT 0,
  NetQty DOUBLE DEFAULT 0,
  RejPer DOUBLE DEFAULT 0,
  IPPrdId INTEGER DEFAULT 0,
  QtyCon DOUBLE DEFAULT 0,
  QtyBom DOUBLE DEFAULT 0,
  Variance DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TmpPrdVar_Run ON TmpPrdVar (TmpId);

-- Consumption runs: one row per line of the issues to production and the
-- dispatches for process, valued at the day's weighted-average rate.
CREATE TABLE Cons (
  ConsRowId INTEGER PRIMARY KEY,
  ConsId INTEGER,
  Date VARCHAR(10),
  number VARCHAR(40) COLLATE NOCASE,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS Cons_Run ON Cons (ConsId);
