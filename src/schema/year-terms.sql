-- ---------------------------------------------------------- document terms
-- The terms of a document (quotations): one row per term of TermMst with
-- its value.
CREATE TABLE SpTerm (
  SPTermId INTEGER PRIMARY KEY,
  SPId INTEGER,
  TermId INTEGER DEFAULT 0,
  TermVal VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS SpTerm_SP ON SpTerm (SPId);
