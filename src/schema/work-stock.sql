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
