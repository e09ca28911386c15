-- Masters that the note windows read and sibling modules keep.

-- Extra header fields of the documents, per company and kind. SpFldValid is
-- the check of the value: "1" not blank, "2" not negative, "3" above zero.
CREATE TABLE SpFldMst (
  SPFldId INTEGER PRIMARY KEY,
  SpFldNewId INTEGER,
  SpFldName VARCHAR(50) COLLATE NOCASE,
  SpFldValid VARCHAR(1) COLLATE NOCASE,
  SpFldDocType VARCHAR(1) COLLATE NOCASE,
  SpFldDocId INTEGER
);
CREATE INDEX IF NOT EXISTS SpFldMst_Kind ON SpFldMst (SpFldNewId, SpFldDocId, SpFldDocType);
