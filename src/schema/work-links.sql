-- ---------------------------------------------------------- link reports
-- Pending and executed link report runs: one TrnTmp row per base offer of a
-- run, one TrnDetTmp row per listed product of it; a run's rows share TmpId,
-- a header and its products TrnId. PartyName is the party's name when the run
-- was made, PartyOrd its place in the order of the names (equal names, one
-- place): the report is ordered by the place, the index gives that order.
CREATE TABLE TrnTmp (
  TrnId INTEGER PRIMARY KEY,
  TmpId INTEGER,
  IdMark1 VARCHAR(20) COLLATE NOCASE,
  IdMark2 VARCHAR(20) COLLATE NOCASE,
  ActId INTEGER DEFAULT 0,
  CustId INTEGER DEFAULT 0,
  OrdNo VARCHAR(40) COLLATE NOCASE,
  DocDate VARCHAR(10),
  LnkNew1Id INTEGER DEFAULT 0,
  PartyName VARCHAR(100) COLLATE NOCASE,
  PartyOrd INTEGER
);
CREATE INDEX IF NOT EXISTS TrnTmp_PartyOrd ON TrnTmp (TmpId, PartyOrd);

CREATE TABLE TrnDetTmp (
  TrnDetTmpId INTEGER PRIMARY KEY,
  TrnId INTEGER,
  TmpId INTEGER,
  PrdId INTEGER,
  Qty DOUBLE DEFAULT 0,
  Rate DOUBLE DEFAULT 0,
  Weight DOUBLE DEFAULT 0,
  Stock DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TrnDetTmp_Run ON TrnDetTmp (TmpId, TrnId);

-- Document adjustment runs: one TrnTemN row per offered line, one TrnDetTemN
-- row per execution of it; a run's rows share TmpId.
CREATE TABLE TrnTemN (
  TId INTEGER PRIMARY KEY,
  TmpId INTEGER,
  DocDate VARCHAR(10),
  DocNo VARCHAR(40) COLLATE NOCASE,
  PrdName VARCHAR(100) COLLATE NOCASE,
  Qty DOUBLE DEFAULT 0,
  party VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS TrnTemN_Run ON TrnTemN (TmpId);

CREATE TABLE TrnDetTemN (
  TdId INTEGER PRIMARY KEY,
  TId INTEGER,
  TmpId INTEGER,
  DocDate VARCHAR(10),
  DocNo VARCHAR(40) COLLATE NOCASE,
  Qty DOUBLE DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TrnDetTemN_Run ON TrnDetTemN (TmpId, TId);
