-- Year database: transactions of the weighed-goods template routines.

-- Transaction header: TrnCode the kind, BillNoId the numbering series,
-- ActDrId and ActCrId the debit and credit accounts.
CREATE TABLE Trn1 (
  Trn1Id INTEGER PRIMARY KEY,
  TrnCode INTEGER,
  SttsId INTEGER,
  NewId VARCHAR(10) COLLATE NOCASE,
  OldId VARCHAR(10) COLLATE NOCASE,
  DocNo INTEGER,
  DocDate VARCHAR(10),
  BillNoId INTEGER,
  DocAmt DOUBLE DEFAULT 0,
  ActDrId INTEGER DEFAULT 0,
  ActCrId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS Trn1_Series ON Trn1 (TrnCode, SttsId, BillNoId, DocNo);

CREATE TABLE Trn1Det (
  Trn1DetId INTEGER PRIMARY KEY,
  Trn1Id INTEGER,
  PrdId INTEGER,
  PrdWt DOUBLE DEFAULT 0,
  PrdNWt DOUBLE DEFAULT 0,
  PrdPcs DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS Trn1Det_Head ON Trn1Det (Trn1Id);

-- Opening weights of a product.
CREATE TABLE Trn4 (
  Trn4Id INTEGER PRIMARY KEY,
  PrdId INTEGER,
  SttsId INTEGER,
  NewId VARCHAR(10) COLLATE NOCASE,
  PrdGWt DOUBLE DEFAULT 0,
  PrdNWt DOUBLE DEFAULT 0,
  PrdPcs DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS Trn4_Prd ON Trn4 (PrdId);

-- Opening balances (ActOpBal) and their accounts (ActOBDet).
CREATE TABLE ActOpBal (
  OpBalId INTEGER PRIMARY KEY,
  NewId VARCHAR(10) COLLATE NOCASE,
  OldId VARCHAR(10) COLLATE NOCASE,
  SttsId INTEGER,
  OpAmt DOUBLE DEFAULT 0
);

CREATE TABLE ActOBDet (
  ActOBDetId INTEGER PRIMARY KEY,
  OpBalId INTEGER,
  ActId INTEGER
);
