-- Settings of the note windows, kept by sibling modules of the suite and read
-- when a note window loads.

-- Document settings: one option per character of Set1 (1 rate display,
-- 7 bill-of-materials mode, 8 unit system).
CREATE TABLE DocSet (
  DocSetId INTEGER PRIMARY KEY,
  NewId INTEGER,
  DocId INTEGER,
  LocId INTEGER DEFAULT 0,
  MdlId INTEGER DEFAULT 0,
  ERPDocType VARCHAR(1) COLLATE NOCASE,
  Set1 VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS DocSet_Kind ON DocSet (NewId, DocId);

-- Production settings of the company: Set1's first two characters decide the
-- automatic production documents of a sales dispatch.
CREATE TABLE SysSet (
  SysSetId INTEGER PRIMARY KEY,
  NewId INTEGER,
  Set1 VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS SysSet_Comp ON SysSet (NewId);
