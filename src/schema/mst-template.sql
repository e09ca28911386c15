-- Company file M: numbering series and product classes of the weighed-goods
-- template routines.

-- Bill numbering series of a transaction kind from its first day on.
CREATE TABLE TblNo (
  TblNoId INTEGER PRIMARY KEY,
  TrnCode INTEGER,
  StDate VARCHAR(10),
  BillNoId INTEGER
);
CREATE INDEX IF NOT EXISTS TblNo_Kind ON TblNo (TrnCode, StDate);

CREATE TABLE PrdCat (
  PrdCatId INTEGER PRIMARY KEY,
  PrdCatName VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE PrdGrp (
  PrdGrpId INTEGER PRIMARY KEY,
  PrdGrpName VARCHAR(50) COLLATE NOCASE
);
