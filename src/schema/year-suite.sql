-- Year database: accounting and excise tables that the sibling modules of
-- the suite keep; this module only reads them.

-- Excise account (PLA): duty (EX), education cess (ET), higher education cess (HE).
CREATE TABLE PLA (
  PLAId INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  PLADate VARCHAR(10),
  DrAmtEX DOUBLE DEFAULT 0,
  CrAmtEX DOUBLE DEFAULT 0,
  DrAmtET DOUBLE DEFAULT 0,
  CrAmtET DOUBLE DEFAULT 0,
  DrAmtHE DOUBLE DEFAULT 0,
  CrAmtHE DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS PLA_Date ON PLA (NewId, OldId, PLADate);

-- Excise register.
CREATE TABLE Ex1 (
  Ex1Id INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  ExDocId INTEGER,
  ExDocDate VARCHAR(10),
  ExAmt DOUBLE DEFAULT 0,
  ETAmt DOUBLE DEFAULT 0,
  HEAmt DOUBLE DEFAULT 0,
  IsPay VARCHAR(1) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS Ex1_Kind ON Ex1 (NewId, OldId, ExDocId, ExDocDate);

-- Opening excise balance of the year and its date.
CREATE TABLE ExOpBal (
  ExOpBalId INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  ExAmt DOUBLE DEFAULT 0,
  ETAmt DOUBLE DEFAULT 0,
  OpDate VARCHAR(10)
);

-- Sales targets of a party or account group for a product, group or main group.
CREATE TABLE Target (
  TargetId INTEGER PRIMARY KEY,
  FrDt VARCHAR(10),
  ToDt VARCHAR(10),
  TrgtVal DOUBLE DEFAULT 0,
  ActId INTEGER DEFAULT 0,
  ActGrpId INTEGER DEFAULT 0,
  PrdId INTEGER DEFAULT 0,
  PrdGrpId INTEGER DEFAULT 0,
  PrdGrpMnId INTEGER DEFAULT 0
);

-- Opening balances of accounts and the accounts vouchers: File1 header with
-- its account, File2 further account lines, File3 the parts of a line, File4
-- the notes counted into a cash deposit. ActEffect "1" debit, "2" credit;
-- OpAmt signed, below 0 a credit balance. DocId of a voucher is its kind code
-- as text ("62", "15", ...).
CREATE TABLE OpBal (
  OpBalId INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  ActId INTEGER,
  OpAmt DOUBLE DEFAULT 0,
  SttsId VARCHAR(2) COLLATE NOCASE,
  LocId INTEGER DEFAULT 0,
  DocPref VARCHAR(20) COLLATE NOCASE,
  DocNo DOUBLE DEFAULT 0,
  DocDate VARCHAR(10),
  OpRmk VARCHAR(255) COLLATE NOCASE,
  UserId INTEGER DEFAULT 0,
  CostId INTEGER DEFAULT 0,
  OpExt VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS OpBal_Act ON OpBal (ActId, NewId, OldId);

CREATE TABLE File1 (
  File1Id INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  ActId INTEGER,
  ActEffect VARCHAR(1) COLLATE NOCASE,
  DocAmt DOUBLE DEFAULT 0,
  DocDate VARCHAR(10),
  SttsId VARCHAR(2) COLLATE NOCASE,
  DocId VARCHAR(4) COLLATE NOCASE,
  DocPref VARCHAR(20) COLLATE NOCASE,
  DocNo DOUBLE DEFAULT 0,
  DocTime VARCHAR(10) COLLATE NOCASE,
  SManId INTEGER DEFAULT 0,
  LocId INTEGER DEFAULT 0,
  GrpId INTEGER DEFAULT 0,
  DocRmk VARCHAR(255) COLLATE NOCASE,
  ChqNo VARCHAR(20) COLLATE NOCASE,
  ChqDate VARCHAR(10),
  DrawnBank INTEGER DEFAULT 0,
  LnId INTEGER DEFAULT 0,
  LinkId INTEGER DEFAULT 0,
  UserId INTEGER DEFAULT 0,
  File1Ext VARCHAR(50) COLLATE NOCASE,
  CostId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS File1_Act ON File1 (ActId, NewId, OldId);
CREATE INDEX IF NOT EXISTS File1_Kind ON File1 (NewId, OldId, DocId, DocNo);

CREATE TABLE File2 (
  File2Id INTEGER PRIMARY KEY,
  File1Id INTEGER,
  ActId INTEGER,
  ActEffect VARCHAR(1) COLLATE NOCASE,
  Amt DOUBLE DEFAULT 0,
  GrpId INTEGER DEFAULT 0,
  DocRmk VARCHAR(255) COLLATE NOCASE,
  ChqNo VARCHAR(20) COLLATE NOCASE,
  ChqDate VARCHAR(10),
  DrawnBank INTEGER DEFAULT 0,
  File2Ext VARCHAR(50) COLLATE NOCASE,
  ACostId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS File2_Head ON File2 (File1Id);
CREATE INDEX IF NOT EXISTS File2_Act ON File2 (ActId);

CREATE TABLE File3 (
  File3Id INTEGER PRIMARY KEY,
  File1Id INTEGER,
  File2Id INTEGER,
  PersId INTEGER DEFAULT 0,
  ActEffect VARCHAR(1) COLLATE NOCASE,
  Amt DOUBLE DEFAULT 0,
  ChqNo VARCHAR(20) COLLATE NOCASE,
  ChqDate VARCHAR(10),
  DrawnBank INTEGER DEFAULT 0,
  File3Ext VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS File3_Line ON File3 (File1Id, File2Id);

CREATE TABLE File4 (
  File4Id INTEGER PRIMARY KEY,
  File1Id INTEGER,
  Note DOUBLE DEFAULT 0,
  Nos DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS File4_Head ON File4 (File1Id);
