-- Definitions database (QVDATSet1.mdb), shared by all companies.

-- One row per kind of the suite and per table it lives in: a number can name
-- a document kind (ERPDocType '1') and an order kind ('2') at once.
CREATE TABLE DocIdDef (
  DocIdDefId INTEGER PRIMARY KEY,
  DocId INTEGER,
  DocName VARCHAR(50) COLLATE NOCASE,
  DocType VARCHAR(10) COLLATE NOCASE,
  ERPDocType VARCHAR(5) COLLATE NOCASE,
  ERPMdlName VARCHAR(50) COLLATE NOCASE,
  MdlId INTEGER,
  DocStkType VARCHAR(5) COLLATE NOCASE
);
CREATE UNIQUE INDEX IF NOT EXISTS DocIdDef_Kind ON DocIdDef (DocId, ERPDocType);

-- The documents that can be given a print format, and the formats offered
-- for each (WinText 'W' a report template, 'T' a text format).
CREATE TABLE FormList (
  FormListId INTEGER PRIMARY KEY,
  DocId INTEGER,
  FormUsrName VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE FrmtList (
  FrmtListId INTEGER PRIMARY KEY,
  DocId INTEGER,
  WinText VARCHAR(1) COLLATE NOCASE,
  FrmtUsrName VARCHAR(50) COLLATE NOCASE,
  FrmtName VARCHAR(255) COLLATE NOCASE,
  FrmtDesc VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS FrmtList_Kind ON FrmtList (DocId, WinText);

CREATE TABLE PrdType (
  PrdTypeId INTEGER PRIMARY KEY,
  PrdTypeName VARCHAR(50) COLLATE NOCASE,
  PrdType VARCHAR(10) COLLATE NOCASE
);

-- ---------------------------------------------------------- rates engine
-- The taxes every product may carry (dated per product in PrdTax).
CREATE TABLE TaxMst (
  TaxId INTEGER PRIMARY KEY,
  TaxName VARCHAR(50) COLLATE NOCASE
);
