-- ---------------------------------------------------------- order schedules
-- Delivery schedules of the sibling modules' orders. A schedule belongs to
-- one order (SPOrd) and offers its lines to links whose base type is '3'
-- (LnkNew1.TrnId = SPOrdSchId); the link reports read its order.
CREATE TABLE SPOrdSch (
  SPOrdSchId INTEGER PRIMARY KEY,
  SPOrdId INTEGER,
  DocId INTEGER,
  SchDate VARCHAR(10),
  SchPref VARCHAR(10) COLLATE NOCASE,
  SchNo DOUBLE,
  SchRmk VARCHAR(255) COLLATE NOCASE,
  SchExt VARCHAR(50) COLLATE NOCASE,
  SchFrDt VARCHAR(10),
  SchToDt VARCHAR(10)
);
CREATE INDEX IF NOT EXISTS SPOrdSch_Ord ON SPOrdSch (SPOrdId);

-- The lines of a schedule.
CREATE TABLE SpOrdSchD (
  SpOrdSchDId INTEGER PRIMARY KEY,
  SpOrdSchId INTEGER,
  SrNo INTEGER,
  DetPrdId INTEGER,
  SchType VARCHAR(5) COLLATE NOCASE,
  PrdQty DOUBLE DEFAULT 0,
  PrdRate DOUBLE DEFAULT 0,
  PrdDRmk VARCHAR(255) COLLATE NOCASE,
  PrdDExt VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS SpOrdSchD_Sch ON SpOrdSchD (SpOrdSchId, SrNo);

-- The dated quantities of a schedule line (SchMonth as the sibling modules
-- keep it: the month's first day).
CREATE TABLE PrdSch (
  PrdSchId INTEGER PRIMARY KEY,
  SPOrdSchDId INTEGER,
  SpOrdSchId INTEGER,
  SchPrdId INTEGER,
  SchMonth VARCHAR(10),
  SchFrDt VARCHAR(10),
  SchToDt VARCHAR(10),
  SchQty DOUBLE DEFAULT 0,
  PrdSchRmk VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdSch_Line ON PrdSch (SPOrdSchDId);

-- The terms of an order: one row per term of TermMst with its value.
CREATE TABLE SPOrdTerm (
  SPOrdTermId INTEGER PRIMARY KEY,
  SPOrdId INTEGER,
  TermId INTEGER DEFAULT 0,
  TermVal VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS SPOrdTerm_Ord ON SPOrdTerm (SPOrdId);
