-- ---------------------------------------------------------- bill-wise records
-- Open bills of an account: an amount a document put on the account, which
-- later documents of the opposite effect settle. ActEffect '1' debit, '2'
-- credit; DocId -1 an opening balance.
CREATE TABLE AgA1 (
  AgA1Id INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER,
  LocId INTEGER DEFAULT 0,
  DocId INTEGER,
  DocPref VARCHAR(20) COLLATE NOCASE,
  DocNo DOUBLE DEFAULT 0,
  DocDate VARCHAR(10),
  DueDate VARCHAR(10),
  File1Id INTEGER DEFAULT 0,
  GrpId INTEGER DEFAULT 0,
  ActId INTEGER,
  ActEffect VARCHAR(1) COLLATE NOCASE,
  DocAmt DOUBLE DEFAULT 0,
  DocRmk VARCHAR(255) COLLATE NOCASE,
  AgA1Ext VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS AgA1_Act ON AgA1 (NewId, ActId, ActEffect, DocDate);
CREATE INDEX IF NOT EXISTS AgA1_Doc ON AgA1 (NewId, DocId, DocNo);

-- Adjustments: the part of a bill (AgA1Id) that a document settled.
CREATE TABLE AgA2 (
  AgA2Id INTEGER PRIMARY KEY,
  AgA1Id INTEGER,
  NewId INTEGER,
  OldId INTEGER,
  LocId INTEGER DEFAULT 0,
  DocId INTEGER,
  DocPref VARCHAR(20) COLLATE NOCASE,
  DocNo DOUBLE DEFAULT 0,
  DocDate VARCHAR(10),
  DueDate VARCHAR(10),
  File1Id INTEGER DEFAULT 0,
  GrpId INTEGER DEFAULT 0,
  ActId INTEGER,
  ActEffect VARCHAR(1) COLLATE NOCASE,
  DocAmt DOUBLE DEFAULT 0,
  AdjAmt DOUBLE DEFAULT 0,
  AgA2Ext VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS AgA2_Bill ON AgA2 (AgA1Id);
CREATE INDEX IF NOT EXISTS AgA2_Doc ON AgA2 (NewId, DocId, DocNo);
