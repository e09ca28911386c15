-- Company file M: the company's masters.

-- ---------------------------------------------------------------- products
-- Main groups carry a two-digit code, groups their main group's code and a
-- two-digit serial, products their group's code and a three-digit serial.
CREATE TABLE PrdGrpMn (
  PrdGrpMnId INTEGER PRIMARY KEY,
  NewId INTEGER,
  PrdGrpMnName VARCHAR(100) COLLATE NOCASE,
  PrdGrpMnCode VARCHAR(2) COLLATE NOCASE,
  PrdGrpMnRmk VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdGrpMn_New ON PrdGrpMn (NewId, PrdGrpMnName);

CREATE TABLE PrdGrpMst (
  PrdGrpId INTEGER PRIMARY KEY,
  NewId INTEGER,
  PrdGrpMnId INTEGER,
  PrdGrpName VARCHAR(200) COLLATE NOCASE,
  PrdGrpCode VARCHAR(20) COLLATE NOCASE,
  PrdGrpRmk VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdGrpMst_Mn ON PrdGrpMst (PrdGrpMnId);
CREATE INDEX IF NOT EXISTS PrdGrpMst_Code ON PrdGrpMst (NewId, PrdGrpCode);

CREATE TABLE PrdMst (
  PrdId INTEGER PRIMARY KEY,
  NewId INTEGER,
  PrdName VARCHAR(200) COLLATE NOCASE,
  PrdSpec VARCHAR(255) COLLATE NOCASE,
  Prdtype INTEGER,
  PrdCode VARCHAR(25) COLLATE NOCASE,
  PrdGrpId INTEGER,
  PrdUnit1Id INTEGER,
  PrdTerifCls VARCHAR(25) COLLATE NOCASE,
  PrdMinLevel DOUBLE DEFAULT 0,
  PrdMaxLevel DOUBLE DEFAULT 0,
  PrdReord DOUBLE DEFAULT 0,
  PrdIdMark VARCHAR(10) COLLATE NOCASE,
  PrdNoCtrl VARCHAR(1) COLLATE NOCASE,
  PrdChaptHead VARCHAR(25) COLLATE NOCASE,
  PrdExt1 VARCHAR(50) COLLATE NOCASE,
  PrdExt2 VARCHAR(50) COLLATE NOCASE,
  PrdId1 INTEGER DEFAULT 0,
  PrdId2 INTEGER DEFAULT 0,
  PrdId3 INTEGER DEFAULT 0,
  PrdId4 INTEGER DEFAULT 0,
  PrdId5 INTEGER DEFAULT 0,
  Unit2Id INTEGER DEFAULT 0,
  UnitConv DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS PrdMst_Grp ON PrdMst (NewId, PrdGrpId);
CREATE INDEX IF NOT EXISTS PrdMst_Name ON PrdMst (NewId, PrdName);
CREATE INDEX IF NOT EXISTS PrdMst_Code ON PrdMst (NewId, PrdCode);

CREATE TABLE PrdMst1 (PrdId1 INTEGER PRIMARY KEY, NewId INTEGER, PrdName1 VARCHAR(40) COLLATE NOCASE);
CREATE TABLE PrdMst2 (PrdId2 INTEGER PRIMARY KEY, NewId INTEGER, PrdName2 VARCHAR(40) COLLATE NOCASE);
CREATE TABLE PrdMst3 (PrdId3 INTEGER PRIMARY KEY, NewId INTEGER, PrdName3 VARCHAR(40) COLLATE NOCASE);
CREATE TABLE PrdMst4 (PrdId4 INTEGER PRIMARY KEY, NewId INTEGER, PrdName4 VARCHAR(40) COLLATE NOCASE);
CREATE TABLE PrdMst5 (PrdId5 INTEGER PRIMARY KEY, NewId INTEGER, PrdName5 VARCHAR(40) COLLATE NOCASE);

CREATE TABLE PrdCaption (
  PrdCaptionId INTEGER PRIMARY KEY,
  NewId INTEGER,
  Cap1 VARCHAR(30) COLLATE NOCASE,
  Cap2 VARCHAR(30) COLLATE NOCASE,
  Cap3 VARCHAR(30) COLLATE NOCASE,
  Cap4 VARCHAR(30) COLLATE NOCASE,
  Cap5 VARCHAR(30) COLLATE NOCASE
);

CREATE TABLE PrdDetFld (
  PrdDetFldId INTEGER PRIMARY KEY,
  PrdId INTEGER,
  PrdFldId INTEGER,
  PrdFldVal VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdDetFld_Prd ON PrdDetFld (PrdId, PrdFldId);

CREATE TABLE UnitMst (
  UnitId INTEGER PRIMARY KEY,
  UnitName VARCHAR(50) COLLATE NOCASE,
  UnitSName VARCHAR(15) COLLATE NOCASE,
  Unit2Id INTEGER DEFAULT 0,
  UnitConv DOUBLE DEFAULT 0
);

CREATE TABLE PackMst (
  TypeId INTEGER PRIMARY KEY,
  PackType VARCHAR(50) COLLATE NOCASE
);

-- ---------------------------------------------------------------- accounts
-- Account groups are kept by the sibling modules; ActGrpType is the class of
-- the group ("ASST", "LIAB", "EMPY", "PRTY", "CASH" are the party classes).
CREATE TABLE ActGrpMst (
  ActGrpId INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  ActGrpName VARCHAR(50) COLLATE NOCASE,
  ActGrpType VARCHAR(4) COLLATE NOCASE,
  ActGrpCode VARCHAR(10) COLLATE NOCASE
);

-- Accounts of all companies. Ids 1 to 30 are reserved accounts; the account
-- master gives out ids from 31 on. ActUsrCode1 is the party code the entry
-- windows look parties up by. ActType, ActUsrCode2 and Mstts belong to the
-- sibling modules. The details of an account are in ActDet.
CREATE TABLE ActMst (
  ActId INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  ActGrpId INTEGER,
  ActName VARCHAR(100) COLLATE NOCASE,
  ActUsrCode1 VARCHAR(15) COLLATE NOCASE,
  ActType VARCHAR(4) COLLATE NOCASE,
  ActUsrCode2 VARCHAR(15) COLLATE NOCASE,
  Mstts VARCHAR(2) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS ActMst_Name ON ActMst (NewId, ActName);
CREATE INDEX IF NOT EXISTS ActMst_Code ON ActMst (NewId, ActUsrCode1);

-- ---------------------------------------------------------- rates engine
-- Dated product rates: one general set (RateType '1', ActId 0) and any number
-- of party sets (RateType '2') per product and date. Readers take the newest
-- row on or before a date, the largest key among rows of one date.
CREATE TABLE PrtyWRate (
  PrtyWRateId INTEGER PRIMARY KEY,
  NewId INTEGER,
  PrdId INTEGER,
  RateType VARCHAR(1) COLLATE NOCASE,
  RateDate VARCHAR(10),
  ActId INTEGER DEFAULT 0,
  PurRate DOUBLE DEFAULT 0,
  SalRate DOUBLE DEFAULT 0,
  MRP DOUBLE,
  MarkRate DOUBLE,
  DiscRate DOUBLE,
  TaxType INTEGER,
  TaxRate DOUBLE,
  WSMethod VARCHAR(10) COLLATE NOCASE,
  WSRate DOUBLE,
  WSQty DOUBLE,
  DefType VARCHAR(1) COLLATE NOCASE
);
-- party rate of a product (and a party's mark-up or discount) on or before a date
CREATE INDEX IF NOT EXISTS PrtyWRate_Party ON PrtyWRate (NewId, PrdId, ActId, RateType, RateDate);
-- general rate of a product on or before a date
CREATE INDEX IF NOT EXISTS PrtyWRate_Gen ON PrtyWRate (NewId, PrdId, RateType, RateDate);

-- Dated product taxes: the rate or the value of one tax from a date on.
CREATE TABLE PrdTax (
  PrdTaxId INTEGER PRIMARY KEY,
  NewId INTEGER,
  LocId INTEGER DEFAULT 0,
  PrdId INTEGER,
  PrdTaxDate VARCHAR(10),
  TaxId INTEGER,
  PrdTaxRate DOUBLE DEFAULT 0,
  PrdTaxVal DOUBLE DEFAULT 0,
  PrdTaxExt VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdTax_Prd ON PrdTax (NewId, PrdId, TaxId, PrdTaxDate);

-- ---------------------------------------------------------- stock engine
-- Strict-header flag of a document kind: first character "1" on.
CREATE TABLE DocValid (
  DocValidId INTEGER PRIMARY KEY,
  NewId INTEGER,
  DocType VARCHAR(2) COLLATE NOCASE,
  DocId INTEGER,
  DocValid VARCHAR(10) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS DocValid_Kind ON DocValid (NewId, DocId, DocType);

-- Bills of materials, kept by a sibling module: BOM1 the output and its
-- batch quantity, BOM2 the inputs needed for that batch.
CREATE TABLE BOM1 (
  BOM1Id INTEGER PRIMARY KEY,
  NewId INTEGER,
  LocId INTEGER DEFAULT 0,
  DocPref VARCHAR(10) COLLATE NOCASE,
  DocNo DOUBLE,
  DocDate VARCHAR(10),
  OPPrdId INTEGER,
  OpQty DOUBLE DEFAULT 0,
  OPUnitId INTEGER DEFAULT 0,
  BOM1Ext2 VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS BOM1_Out ON BOM1 (OPPrdId, NewId);

CREATE TABLE BOM2 (
  BOM2Id INTEGER PRIMARY KEY,
  BOM1Id INTEGER,
  SrNo INTEGER,
  IPPrdId INTEGER,
  IPQty DOUBLE DEFAULT 0,
  IPUnitId INTEGER DEFAULT 0,
  Rate DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS BOM2_Head ON BOM2 (BOM1Id, SrNo);
CREATE INDEX IF NOT EXISTS BOM2_In ON BOM2 (IPPrdId);
