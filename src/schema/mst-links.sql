-- Link definitions, kept by the sibling modules: a document of kind DocId2
-- (kept in the table coded DocType2: "1" documents, "2" orders, "3" order
-- schedules) may be made from the pending lines of documents of kind DocId1
-- (table DocType1). BaseEdit: "1" a used base may not be deleted, "2" not
-- edited, "4" neither. AgQDefExt1 character 1 = "2": the target kind only
-- from a link.
CREATE TABLE AgQDef (
  AgQDefId INTEGER PRIMARY KEY,
  NewId INTEGER,
  LinkName VARCHAR(50) COLLATE NOCASE,
  DocType1 VARCHAR(1) COLLATE NOCASE,
  DocId1 INTEGER,
  DocType2 VARCHAR(1) COLLATE NOCASE,
  DocId2 INTEGER,
  LinkBase VARCHAR(50) COLLATE NOCASE,
  BaseEdit VARCHAR(10) COLLATE NOCASE,
  NextValid VARCHAR(50) COLLATE NOCASE,
  AgQDefExt1 VARCHAR(50) COLLATE NOCASE DEFAULT ''
);
CREATE INDEX IF NOT EXISTS AgQDef_Target ON AgQDef (NewId, DocType2, DocId2);
CREATE INDEX IF NOT EXISTS AgQDef_Base ON AgQDef (NewId, DocType1, DocId1);
