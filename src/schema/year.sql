-- Year database: the documents and postings of one financial year.

-- ------------------------------------------------------------- documents
CREATE TABLE SP (
  SPId INTEGER PRIMARY KEY,
  DocPref VARCHAR(20) COLLATE NOCASE,
  DocNo DOUBLE,
  NewId INTEGER,
  OldId INTEGER,
  LocId INTEGER DEFAULT 0,
  SManId INTEGER DEFAULT 0,
  GdnId INTEGER DEFAULT 0,
  IdMark1 VARCHAR(20) COLLATE NOCASE,
  IdMark2 VARCHAR(20) COLLATE NOCASE,
  DocId INTEGER,
  DocDate VARCHAR(10),
  Grp1Id DOUBLE DEFAULT 0,
  Act1Id INTEGER,
  Grp2Id INTEGER DEFAULT 0,
  Act2Id DOUBLE DEFAULT 0,
  CNTId INTEGER DEFAULT 0,
  CustId INTEGER DEFAULT 0,
  NatRmvId INTEGER DEFAULT 0,
  CatId INTEGER DEFAULT 0,
  DueDays VARCHAR(20) COLLATE NOCASE,
  DCNo VARCHAR(50) COLLATE NOCASE,
  DCDate VARCHAR(10),
  PONo VARCHAR(50) COLLATE NOCASE,
  PODate VARCHAR(10),
  DispThrough VARCHAR(50) COLLATE NOCASE,
  DispDocNo VARCHAR(50) COLLATE NOCASE,
  DispDocDate VARCHAR(10),
  Destination VARCHAR(50) COLLATE NOCASE,
  TermsDelevary VARCHAR(100) COLLATE NOCASE,
  BillNo VARCHAR(50) COLLATE NOCASE,
  BillDate VARCHAR(10),
  DiscRate DOUBLE DEFAULT 0,
  DiscVal DOUBLE DEFAULT 0,
  STaxType VARCHAR(10) COLLATE NOCASE,
  STaxRate DOUBLE DEFAULT 0,
  STaxVal DOUBLE DEFAULT 0,
  SurRate DOUBLE DEFAULT 0,
  SurVal DOUBLE DEFAULT 0,
  TOTRate DOUBLE DEFAULT 0,
  TOTVal DOUBLE DEFAULT 0,
  AddOthRate DOUBLE DEFAULT 0,
  AddOthVal DOUBLE DEFAULT 0,
  LessOthRate DOUBLE DEFAULT 0,
  LessOthVal DOUBLE DEFAULT 0,
  RoundUp DOUBLE DEFAULT 0,
  AmtRct DOUBLE DEFAULT 0,
  IssDate VARCHAR(10),
  IssTime VARCHAR(10) COLLATE NOCASE,
  RemvDate VARCHAR(10),
  RemvTime VARCHAR(10) COLLATE NOCASE,
  DocRmk VARCHAR(255) COLLATE NOCASE,
  File1Id DOUBLE DEFAULT 0,
  VehNo VARCHAR(20) COLLATE NOCASE,
  LRNo VARCHAR(20) COLLATE NOCASE,
  LRDate VARCHAR(10),
  FreightType VARCHAR(10) COLLATE NOCASE,
  FreightVal DOUBLE DEFAULT 0,
  TPTName VARCHAR(50) COLLATE NOCASE,
  LinkId INTEGER DEFAULT 0,
  SttsId VARCHAR(2) COLLATE NOCASE,
  UpStk VARCHAR(1) COLLATE NOCASE,
  DCGRN INTEGER DEFAULT 0,
  PackChrgRate DOUBLE DEFAULT 0,
  PackChrgVal DOUBLE DEFAULT 0,
  ExcRate DOUBLE DEFAULT 0,
  ExcVal DOUBLE DEFAULT 0,
  TransIns DOUBLE DEFAULT 0,
  UserId INTEGER DEFAULT 0,
  CostId INTEGER DEFAULT 0,
  Ext1 VARCHAR(50) COLLATE NOCASE,
  Ext2 DOUBLE DEFAULT 0,
  Ext3 VARCHAR(50) COLLATE NOCASE,
  -- carried over as they stand by a merge of another installation
  ETRate DOUBLE DEFAULT 0,
  ETVal DOUBLE DEFAULT 0,
  OctrRate DOUBLE DEFAULT 0,
  OctrVal DOUBLE,
  AORate2 DOUBLE DEFAULT 0,
  AOVal2 DOUBLE,
  LORate2 DOUBLE DEFAULT 0,
  LOVal2 DOUBLE,
  SpExt VARCHAR(50) COLLATE NOCASE,
  Ver INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS SP_Kind ON SP (NewId, OldId, DocId, DocPref, DocNo);
CREATE INDEX IF NOT EXISTS SP_Date ON SP (NewId, OldId, DocId, DocDate);
CREATE INDEX IF NOT EXISTS SP_Party ON SP (Act1Id);
-- A number is looked up by its prefix trimmed and in upper case.
CREATE INDEX IF NOT EXISTS SP_KindPref ON SP (NewId, OldId, DocId, upper(trim(DocPref)), DocNo);

CREATE TABLE SPDet (
  SPDetId INTEGER PRIMARY KEY,
  SPId INTEGER,
  SrNo INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  UnitId INTEGER DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  Disc1Rate DOUBLE DEFAULT 0,
  Disc1Val DOUBLE DEFAULT 0,
  Disc2Rate DOUBLE DEFAULT 0,
  Disc2Val DOUBLE DEFAULT 0,
  ExRate DOUBLE DEFAULT 0,
  ExPUnit DOUBLE DEFAULT 0,
  RgEntNo VARCHAR(100) COLLATE NOCASE,
  RgPgNo VARCHAR(50) COLLATE NOCASE,
  PrdExt3 VARCHAR(100) COLLATE NOCASE,
  PrdExt4 VARCHAR(50) COLLATE NOCASE,
  PrdExt5 VARCHAR(50) COLLATE NOCASE,
  Qty1 DOUBLE DEFAULT 0,
  Qty2 DOUBLE DEFAULT 0,
  Qty3 DOUBLE DEFAULT 0,
  Qty4 DOUBLE DEFAULT 0,
  PackId INTEGER DEFAULT 0,
  ArtNo DOUBLE DEFAULT 0,
  Qty5 DOUBLE DEFAULT 0,
  Unit2Id INTEGER DEFAULT 0,
  STax1Rate DOUBLE DEFAULT 0,
  STax1Val DOUBLE DEFAULT 0,
  EDRate DOUBLE DEFAULT 0,
  EDVal DOUBLE DEFAULT 0,
  DRemark VARCHAR(100) COLLATE NOCASE,
  SPDetExt VARCHAR(50) COLLATE NOCASE,
  PackChrgRate DOUBLE DEFAULT 0,
  PackChrgVal DOUBLE DEFAULT 0,
  Add1Rate DOUBLE DEFAULT 0,
  Add1Val DOUBLE DEFAULT 0,
  ECessRate DOUBLE DEFAULT 0,
  ECessVal DOUBLE DEFAULT 0,
  HECessRate DOUBLE DEFAULT 0,
  HECessVal DOUBLE DEFAULT 0,
  Qty6 DOUBLE DEFAULT 0,
  MRPRate DOUBLE DEFAULT 0,
  RetlCode DOUBLE DEFAULT 0,
  LnkSPDetId DOUBLE DEFAULT 0,
  PrdId2 DOUBLE DEFAULT 0,
  QtyPrd2 DOUBLE DEFAULT 0,
  RatePrd2 DOUBLE DEFAULT 0,
  -- carried over as it stands by a merge of another installation
  PGdnId INTEGER DEFAULT 0,
  -- read by the rates engine from the sibling modules' lines
  SalRate DOUBLE DEFAULT 0,
  SalesRate DOUBLE DEFAULT 0,
  SubRate DOUBLE DEFAULT 0,
  ExumRate DOUBLE DEFAULT 0,
  EduRate DOUBLE DEFAULT 0,
  Disc3Val DOUBLE DEFAULT 0,
  InsVal DOUBLE DEFAULT 0,
  ExVal DOUBLE DEFAULT 0,
  EduVal DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS SPDet_SP ON SPDet (SPId);
CREATE INDEX IF NOT EXISTS SPDet_Prd ON SPDet (PrdId);

-- ------------------------------------------------------- stock postings
-- Store stock: SF1 header, SF2 lines. Qty is never signed: the header's kind
-- decides whether a line adds to stock or takes from it.
CREATE TABLE SF1 (
  SF1Id INTEGER PRIMARY KEY,
  DocPrefix VARCHAR(20) COLLATE NOCASE,
  DocNo DOUBLE,
  NewId INTEGER,
  OldId INTEGER,
  LocId INTEGER DEFAULT 0,
  SManId INTEGER DEFAULT 0,
  GdnId INTEGER DEFAULT 0,
  DocId INTEGER,
  DocDate VARCHAR(10),
  PartyId INTEGER DEFAULT 0,
  SttsId VARCHAR(2) COLLATE NOCASE,
  LinkId INTEGER DEFAULT 0,
  UserId INTEGER DEFAULT 0,
  CostId INTEGER DEFAULT 0,
  SF1Ext VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS SF1_Kind ON SF1 (NewId, OldId, DocId, DocPrefix, DocNo);
CREATE INDEX IF NOT EXISTS SF1_Date ON SF1 (DocDate);
-- A balance looks each posting line's header up by its key for these columns.
CREATE INDEX IF NOT EXISTS SF1_Cover ON SF1 (SF1Id, DocDate, NewId, OldId, DocId);

CREATE TABLE SF2 (
  SF2Id INTEGER PRIMARY KEY,
  SF1Id INTEGER,
  SrNo INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  UnitId INTEGER DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  SF2Ext VARCHAR(50) COLLATE NOCASE,
  BatchSize DOUBLE DEFAULT 0,
  -- carried over as they stand by a merge of another installation
  BasQty DOUBLE DEFAULT 0,
  BasRate DOUBLE DEFAULT 0,
  PGdnId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS SF2_Prd ON SF2 (PrdId, SF1Id);
CREATE INDEX IF NOT EXISTS SF2_SF1 ON SF2 (SF1Id);

-- Party or shop-floor stock of production.
CREATE TABLE PSF1 (
  PSF1Id INTEGER PRIMARY KEY,
  DocPrefix VARCHAR(20) COLLATE NOCASE,
  DocNo DOUBLE,
  NewId INTEGER,
  OldId INTEGER,
  LocId INTEGER DEFAULT 0,
  SManId INTEGER DEFAULT 0,
  GdnId INTEGER DEFAULT 0,
  DocId INTEGER,
  DocDate VARCHAR(10),
  PartyId INTEGER DEFAULT 0,
  SttsId VARCHAR(2) COLLATE NOCASE,
  LinkId INTEGER DEFAULT 0,
  UserId INTEGER DEFAULT 0,
  CostId INTEGER DEFAULT 0,
  PSF1Ext VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PSF1_Date ON PSF1 (DocDate);

CREATE TABLE PSF2 (
  PSF2Id INTEGER PRIMARY KEY,
  PSF1Id INTEGER,
  SrNo INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  UnitId INTEGER DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  PSF2Ext VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PSF2_Prd ON PSF2 (PrdId, PSF1Id);
CREATE INDEX IF NOT EXISTS PSF2_PSF1 ON PSF2 (PSF1Id);

-- Posting register: ties a document (MdlFrTrnId = SPId) to each posting
-- header it made (EngnId 2 SF1, 3 PSF1; EngnFrTrnId = the header's id).
CREATE TABLE MdlsDefM (
  MdlDefMId INTEGER PRIMARY KEY,
  MdlId INTEGER,
  MdlEntType VARCHAR(1) COLLATE NOCASE,
  MdlFrDate VARCHAR(10),
  MdlToDate VARCHAR(10),
  MdlFrTrnId INTEGER,
  MdlToTrnId INTEGER,
  EngnId INTEGER,
  EngnDat VARCHAR(50) COLLATE NOCASE,
  EngnEntType VARCHAR(1) COLLATE NOCASE,
  EngnFrTrnId INTEGER,
  EngnToTrnId INTEGER
);
CREATE INDEX IF NOT EXISTS MdlsDefM_Doc ON MdlsDefM (MdlId, EngnId, MdlFrTrnId);

-- An automatic document (DstId) tied to the document that made it (ScrId).
CREATE TABLE System (
  SystemId INTEGER PRIMARY KEY,
  ScrType VARCHAR(1) COLLATE NOCASE,
  ScrId INTEGER,
  ScrDocId INTEGER,
  DstType VARCHAR(1) COLLATE NOCASE,
  DstId INTEGER,
  DstDocId INTEGER,
  SysExt VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS System_Src ON System (ScrType, ScrId, ScrDocId);

-- Values of a document's extra header fields.
CREATE TABLE SpFldDet (
  SpFldDetId INTEGER PRIMARY KEY,
  SPId INTEGER,
  SpFldDocType VARCHAR(1) COLLATE NOCASE,
  SPFldId INTEGER,
  SpFldVal VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS SpFldDet_Doc ON SpFldDet (SPId, SpFldDocType);

-- ------------------------------------------------------- opening stock
-- Opening stock of the store (OpStk, ActId 0) and of goods lying with parties
-- (OpStkPrty), kind 85, one row per line of the opening-stock window; the
-- window reads rows with RefId '1'. CostId, BasQty and BasRate are carried
-- over by a merge of another installation.
CREATE TABLE OpStk (
  OpStkId INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  DocId INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  TaxType VARCHAR(10) COLLATE NOCASE,
  TaxRate DOUBLE DEFAULT 0,
  ActId INTEGER DEFAULT 0,
  LocId INTEGER DEFAULT 0,
  GdnId INTEGER DEFAULT 0,
  CostId INTEGER DEFAULT 0,
  SrNo INTEGER DEFAULT 0,
  UnitId INTEGER DEFAULT 0,
  BasQty DOUBLE DEFAULT 0,
  BasRate DOUBLE DEFAULT 0,
  RefId VARCHAR(10) COLLATE NOCASE,
  Rmk VARCHAR(255) COLLATE NOCASE,
  PrdExt1 VARCHAR(50) COLLATE NOCASE,
  PrdExt2 VARCHAR(50) COLLATE NOCASE,
  PrdExt3 VARCHAR(50) COLLATE NOCASE,
  PrdExt4 VARCHAR(50) COLLATE NOCASE,
  PrdExt5 VARCHAR(50) COLLATE NOCASE,
  UserId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS OpStk_Prd ON OpStk (PrdId, NewId, OldId);

CREATE TABLE OpStkPrty (
  OpStkPrtyId INTEGER PRIMARY KEY,
  PrdId INTEGER,
  ActId INTEGER,
  NewId INTEGER,
  OldId INTEGER,
  Qty DOUBLE DEFAULT 0,
  DocId INTEGER DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  LocId INTEGER DEFAULT 0,
  GdnId INTEGER DEFAULT 0,
  CostId INTEGER DEFAULT 0,
  SrNo INTEGER DEFAULT 0,
  UnitId INTEGER DEFAULT 0,
  BasQty DOUBLE DEFAULT 0,
  BasRate DOUBLE DEFAULT 0,
  RefId VARCHAR(10) COLLATE NOCASE,
  Rmk VARCHAR(255) COLLATE NOCASE,
  PrdExt1 VARCHAR(50) COLLATE NOCASE,
  PrdExt2 VARCHAR(50) COLLATE NOCASE,
  PrdExt3 VARCHAR(50) COLLATE NOCASE,
  PrdExt4 VARCHAR(50) COLLATE NOCASE,
  PrdExt5 VARCHAR(50) COLLATE NOCASE,
  UserId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS OpStkPrty_Party ON OpStkPrty (NewId, OldId, ActId, DocId);
CREATE INDEX IF NOT EXISTS OpStkPrty_Prd ON OpStkPrty (PrdId, ActId);

-- ------------------------------------------------------------- links
-- Link offers: LnkNew1 one row per offering document and link definition,
-- LnkNew2 one row per offered line. Executions: LnkTrn1 one row per document
-- made from links, LnkTrn2 one row per source offer it used (a copy of that
-- source's LnkNew1 row), LnkTrn3 one row per line with the quantity taken.
-- Executions are tied to their source by AgQDefId, TrnId, DocType and the
-- product, never by LnkNew2Id. A year file may also hold copies of earlier
-- years' offers (their OldId is the offering year).
CREATE TABLE LnkNew1 (
  LnkNew1Id INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  AgQDefId INTEGER,
  LocId INTEGER DEFAULT 0,
  DocType VARCHAR(1) COLLATE NOCASE,
  TrnId INTEGER,
  SF1Id INTEGER DEFAULT 0,
  DocId INTEGER,
  DocPref VARCHAR(10) COLLATE NOCASE,
  DocNo DOUBLE,
  DocDate VARCHAR(10),
  GrpId INTEGER DEFAULT 0,
  ActId INTEGER,
  DocAmt DOUBLE DEFAULT 0,
  LnkNew1Ext VARCHAR(50) COLLATE NOCASE DEFAULT '',
  Carried INTEGER DEFAULT 0,
  UserId INTEGER DEFAULT 0,
  LnkNew1FrDt VARCHAR(10),
  LnkNew1ToDt VARCHAR(10)
);
CREATE INDEX IF NOT EXISTS LnkNew1_Src ON LnkNew1 (AgQDefId, DocType, TrnId);
CREATE INDEX IF NOT EXISTS LnkNew1_Party ON LnkNew1 (AgQDefId, ActId);
CREATE INDEX IF NOT EXISTS LnkNew1_Trn ON LnkNew1 (TrnId, DocType);

CREATE TABLE LnkNew2 (
  LnkNew2Id INTEGER PRIMARY KEY,
  LnkNew1Id INTEGER,
  SrNo INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  Amt DOUBLE DEFAULT 0,
  LnkNew2Ext VARCHAR(255) COLLATE NOCASE DEFAULT ''
);
CREATE INDEX IF NOT EXISTS LnkNew2_Head ON LnkNew2 (LnkNew1Id, PrdId);

CREATE TABLE LnkTrn1 (
  LnkTrn1Id INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  AgQDefId INTEGER,
  LocId INTEGER DEFAULT 0,
  DocType VARCHAR(1) COLLATE NOCASE,
  TrnId INTEGER,
  DocId INTEGER,
  DocPref VARCHAR(10) COLLATE NOCASE,
  DocNo DOUBLE,
  DocDate VARCHAR(10),
  GrpId INTEGER DEFAULT 0,
  ActId INTEGER DEFAULT 0,
  DocAmt DOUBLE DEFAULT 0,
  LnkTrn1Ext VARCHAR(50) COLLATE NOCASE DEFAULT '',
  Carried INTEGER DEFAULT 0,
  UserId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS LnkTrn1_Trn ON LnkTrn1 (TrnId, DocType);

CREATE TABLE LnkTrn2 (
  LnkTrn2Id INTEGER PRIMARY KEY,
  LnkTrn1Id INTEGER,
  NewId INTEGER,
  OldId INTEGER,
  AgQDefId INTEGER,
  LocId INTEGER DEFAULT 0,
  DocType VARCHAR(1) COLLATE NOCASE,
  TrnId INTEGER,
  SF1Id INTEGER DEFAULT 0,
  DocId INTEGER,
  DocPref VARCHAR(10) COLLATE NOCASE,
  DocNo DOUBLE,
  DocDate VARCHAR(10),
  GrpId INTEGER DEFAULT 0,
  ActId INTEGER DEFAULT 0,
  DocAmt DOUBLE DEFAULT 0,
  LnkTrn2Ext VARCHAR(50) COLLATE NOCASE DEFAULT '',
  UserId INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS LnkTrn2_Src ON LnkTrn2 (AgQDefId, TrnId);
CREATE INDEX IF NOT EXISTS LnkTrn2_Trn ON LnkTrn2 (TrnId, DocType);
CREATE INDEX IF NOT EXISTS LnkTrn2_Head ON LnkTrn2 (LnkTrn1Id);

CREATE TABLE LnkTrn3 (
  LnkTrn3Id INTEGER PRIMARY KEY,
  LnkTrn2Id INTEGER,
  LnkTrn1Id INTEGER,
  SrNo INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  Amt DOUBLE DEFAULT 0,
  LnkTrn3Ext VARCHAR(255) COLLATE NOCASE DEFAULT ''
);
CREATE INDEX IF NOT EXISTS LnkTrn3_Head ON LnkTrn3 (LnkTrn2Id, PrdId);
CREATE INDEX IF NOT EXISTS LnkTrn3_Doc ON LnkTrn3 (LnkTrn1Id);

-- ---------------------------------------------------------- rates engine
-- Orders of the sibling purchase and sales modules (1 sales order, 2 purchase
-- order, 5 buying requisition, 195 a further order kind), read for order and
-- landed rates and by the link reports. The party of every order kind is
-- Act1Id; IdMark1 is the job-work mark, IdMark2 the colour mark; OrdIsOpen
-- '2' an order that offers its lines; SttsId '2' an order made from a link.
CREATE TABLE SPOrd (
  SPOrdId INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  LocId INTEGER DEFAULT 0,
  DocId INTEGER,
  DocPref VARCHAR(10) COLLATE NOCASE,
  DocNo DOUBLE,
  DocDate VARCHAR(10),
  Act1Id INTEGER DEFAULT 0,
  SttsId VARCHAR(2) COLLATE NOCASE,
  OrdIsOpen VARCHAR(2) COLLATE NOCASE,
  IdMark1 VARCHAR(20) COLLATE NOCASE,
  IdMark2 VARCHAR(20) COLLATE NOCASE,
  STaxRate DOUBLE DEFAULT 0,
  PackChrgRate DOUBLE DEFAULT 0,
  ETRate DOUBLE DEFAULT 0,
  LessOthRate DOUBLE DEFAULT 0,
  AddOthRate DOUBLE DEFAULT 0,
  OctrRate DOUBLE DEFAULT 0,
  AORate2 DOUBLE DEFAULT 0,
  LORate2 DOUBLE DEFAULT 0,
  STaxVal DOUBLE DEFAULT 0,
  AddOthVal DOUBLE DEFAULT 0,
  PackChrgVal DOUBLE,
  ETVal DOUBLE DEFAULT 0,
  OctrVal DOUBLE,
  AOVal2 DOUBLE,
  DiscVal DOUBLE DEFAULT 0,
  LessOthVal DOUBLE DEFAULT 0,
  LOVal2 DOUBLE
);
CREATE INDEX IF NOT EXISTS SPOrd_Date ON SPOrd (NewId, OldId, DocId, DocDate);

CREATE TABLE SPOrdDet (
  SPOrdDetId INTEGER PRIMARY KEY,
  SPOrdId INTEGER,
  SrNo INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  Disc1Val DOUBLE DEFAULT 0,
  STax1Val DOUBLE DEFAULT 0,
  EDRate DOUBLE DEFAULT 0,
  EDVal DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS SPOrdDet_Prd ON SPOrdDet (PrdId, SPOrdId);
CREATE INDEX IF NOT EXISTS SPOrdDet_Ord ON SPOrdDet (SPOrdId);

-- Daily weighted-average rate of the store stock: one row per company,
-- product and day.
CREATE TABLE WTRate (
  WTRId INTEGER PRIMARY KEY,
  NewId INTEGER,
  WTDate VARCHAR(10),
  PrdId INTEGER,
  BalQty DOUBLE DEFAULT 0,
  WTRate DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS WTRate_Day ON WTRate (NewId, PrdId, WTDate);

-- ---------------------------------------------------------- stock engine
-- Physical counts of a product (kind 198), kept by a sibling module.
CREATE TABLE PhysStk (
  PhysStkId INTEGER PRIMARY KEY,
  PrdId INTEGER,
  DocId INTEGER,
  DocDate VARCHAR(10),
  NewId INTEGER,
  OldId INTEGER,
  Qty DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS PhysStk_Prd ON PhysStk (PrdId, DocDate);

-- Opening stock on the production floor, kept by a sibling module.
CREATE TABLE OpStkPdn (
  OpStkPdnId INTEGER PRIMARY KEY,
  PrdId INTEGER,
  NewId INTEGER,
  OldId INTEGER,
  Qty DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS OpStkPdn_Prd ON OpStkPdn (PrdId, NewId, OldId);

-- A balance reads a product's posting lines with their quantity straight
-- from these indexes, then each header by its key: its cost follows the
-- product's own postings, not the size of the table.
CREATE INDEX IF NOT EXISTS SF2_PrdQty ON SF2 (PrdId, SF1Id, Qty);
CREATE INDEX IF NOT EXISTS PSF2_PrdQty ON PSF2 (PrdId, PSF1Id, Qty);
