-- Company file X: the company's settings.

CREATE TABLE PrintSet (
  PrintSetId INTEGER PRIMARY KEY,
  NewId INTEGER,
  Pprsize DOUBLE,
  LocFldr VARCHAR(255) COLLATE NOCASE,
  PrintName VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE PrnFrmt (
  PrnFrmtId INTEGER PRIMARY KEY,
  NewID INTEGER,
  OldId INTEGER,
  DocId INTEGER,
  ERPDocType VARCHAR(5) COLLATE NOCASE,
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

-- ---------------------------------------------------------- window helpers
-- Which header fields an entry window of a document kind shows: one row per
-- company and kind, one switch per group of fields (1 shown, 0 hidden).
CREATE TABLE EntFrmDef (
  EntFrmDefId INTEGER PRIMARY KEY,
  NewID INTEGER,
  DocId INTEGER,
  DueDate INTEGER,
  DocAct INTEGER,
  DCNo INTEGER,
  GRNNo INTEGER,
  PONo INTEGER,
  BillNo INTEGER,
  DispDocNo INTEGER,
  DispThrough INTEGER,
  Destination INTEGER,
  TermsDelevary INTEGER,
  DiscVal INTEGER,
  STaxVal INTEGER,
  SurVal INTEGER,
  TOTVal INTEGER,
  AddOthVal INTEGER,
  LessOthVal INTEGER,
  IssDate INTEGER,
  RemvDate INTEGER,
  DocRmk INTEGER,
  VehNo INTEGER,
  LRNo INTEGER,
  FreightVal INTEGER,
  TPTName INTEGER,
  SMan INTEGER
);
CREATE INDEX IF NOT EXISTS EntFrmDef_Kind ON EntFrmDef (NewID, DocId);
