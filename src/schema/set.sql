-- Company file X: the company's settings.

CREATE TABLE PrintSet (
  PrintSetId INTEGER PRIMARY KEY,
  NewId INTEGER,
  Pprsize DOUBLE
);

CREATE TABLE PrnFrmt (
  PrnFrmtId INTEGER PRIMARY KEY,
  NewID INTEGER,
  OldId INTEGER,
  DocId INTEGER,
  FrmtName VARCHAR(255) COLLATE NOCASE,
  FrmtListId INTEGER,
  FormListId INTEGER,
  RptHdng VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE FormSet (
  FormSetId INTEGER PRIMARY KEY,
  NewId INTEGER,
  ERPDocType VARCHAR(5) COLLATE NOCASE,
  DocId INTEGER,
  AutoDocNo VARCHAR(5) COLLATE NOCASE,
  DiscType VARCHAR(5) COLLATE NOCASE
);

-- ---------------------------------------------------------- rates engine
-- Document and order kinds that enter the moving weighted average:
-- ERPDocType '1' a document kind of SP, '2' an order kind of SPOrd, '3' a
-- schedule, '4' a further order kind; rows with an empty type are ignored.
CREATE TABLE WTRateDocSet (
  WTRateDocSetId INTEGER PRIMARY KEY,
  NewId INTEGER,
  DocId INTEGER,
  ERPDocType VARCHAR(5) COLLATE NOCASE
);

-- ---------------------------------------------------------- stock engine
-- Dispatch kinds that share the company's one number series.
CREATE TABLE GDNSr (
  GDNSrId INTEGER PRIMARY KEY,
  NewId INTEGER,
  GDNDocId INTEGER
);
CREATE INDEX IF NOT EXISTS GDNSr_Company ON GDNSr (NewId, GDNDocId);
