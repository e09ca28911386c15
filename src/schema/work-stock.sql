-- ---------------------------------------------------------- stock reports
-- Stock movement runs: one row per product of a run, all rows of a run
-- under one StkId (the movement dialogs, by product list and bank statement).
CREATE TABLE StkMnt (
  StkId INTEGER,
  PrdId INTEGER,
  PrdName VARCHAR(100) COLLATE NOCASE,
  PrdCode VARCHAR(25) COLLATE NOCASE,
  PrdSubGrp VARCHAR(50) COLLATE NOCASE,
  PrdMnGrp VARCHAR(50) COLLATE NOCASE,
  Location VARCHAR(100) COLLATE NOCASE,
  OpQty DOUBLE,
  PrdnQty DOUBLE,
  RctQty DOUBLE,
  IsuQty DOUBLE,
  ClStk DOUBLE,
  Rate DOUBLE,
  DocId INTEGER,
  MdlId INTEGER,
  Unit VARCHAR(15) COLLATE NOCASE,
  SalQty DOUBLE,
  SalRate DOUBLE,
  ExcQty DOUBLE,
  ShrtQty DOUBLE,
  PhyStk DOUBLE
);
CREATE INDEX IF NOT EXISTS StkMnt_Run ON StkMnt (StkId);

-- Stock ledger runs: one row per line of a ledger (a product's opening row,
-- then one row per posting line with its running balance), all rows of a
-- run under one SLId, each row numbered by TempId in the order written.
-- A posting of a kind without a stock direction leaves RctQty, IsuQty and
-- ClStk empty.
CREATE TABLE StkLdgr (
  SLId INTEGER,
  TempId INTEGER,
  PrdId INTEGER,
  PrdName VARCHAR(200) COLLATE NOCASE,
  PrdSubGrp VARCHAR(50) COLLATE NOCASE,
  PrdMnGrp VARCHAR(50) COLLATE NOCASE,
  DocDate VARCHAR(10),
  DocNo VARCHAR(50) COLLATE NOCASE,
  DocType VARCHAR(10) COLLATE NOCASE,
  PartyName VARCHAR(100) COLLATE NOCASE,
  OpQty DOUBLE DEFAULT 0,
  RctQty DOUBLE,
  IsuQty DOUBLE,
  ClStk DOUBLE,
  Rate DOUBLE DEFAULT 0,
  TrnId INTEGER DEFAULT 0,
  DocId INTEGER DEFAULT 0,
  MdlId INTEGER DEFAULT 0,
  DocUnitId INTEGER DEFAULT 0,
  Unit VARCHAR(15) COLLATE NOCASE,
  Location VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS StkLdgr_Run ON StkLdgr (SLId, TempId);

-- Valuation and moving-item runs: one row per product of a run, all rows
-- of a run under one TempTbl1Id (stock valuation; fast, slow and
-- non-moving items).
CREATE TABLE TempTbl1 (
  TempTbl1Id INTEGER,
  PrdGrpId INTEGER,
  PrdId INTEGER,
  BalQty DOUBLE,
  Rate DOUBLE,
  TotQty DOUBLE
);
CREATE INDEX IF NOT EXISTS TempTbl1_Run ON TempTbl1 (TempTbl1Id);

-- Stock position runs: one row per product that passed the position
-- filter, all rows of a run under one StkPosId.
CREATE TABLE StkPos (
  StkPosId INTEGER,
  PrdId INTEGER,
  PrdCode VARCHAR(25) COLLATE NOCASE,
  PrdName VARCHAR(100) COLLATE NOCASE,
  PrdSubGrp VARCHAR(50) COLLATE NOCASE,
  PrdMnGrp VARCHAR(50) COLLATE NOCASE,
  BalStk DOUBLE,
  MinLevel DOUBLE,
  MaxLevel DOUBLE,
  Dificit DOUBLE,
  OverStk DOUBLE,
  DocId INTEGER,
  MdlId INTEGER,
  Unit VARCHAR(15) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS StkPos_Run ON StkPos (StkPosId);

-- Date-wise movement runs: one row per product and day with movement (or
-- one row on the start date for stock without movement), all rows of a run
-- under one STDID.
CREATE TABLE StkMntDtPrd (
  STDID INTEGER,
  PrdId INTEGER,
  PrdName VARCHAR(100) COLLATE NOCASE,
  DocDate VARCHAR(10),
  OpQty DOUBLE,
  RctQty DOUBLE,
  IsuQty DOUBLE,
  ClStk DOUBLE
);
CREATE INDEX IF NOT EXISTS StkMntDtPrd_Run ON StkMntDtPrd (STDID, PrdId, DocDate);
