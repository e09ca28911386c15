-- Company file M: the products' extra fields and suppliers.

-- Extra fields of a company's products, each with a validity code: "0"
-- anything, "1" not blank, "2" not negative, "3" above zero, "4" a signed
-- number. Kept by the sibling modules; ids 3, 4, 5 and 8 feed the derived field.
CREATE TABLE PrdFld (
  PrdFldId INTEGER PRIMARY KEY,
  NewId INTEGER,
  PrdFldName VARCHAR(50) COLLATE NOCASE,
  PrdFldValId VARCHAR(2) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdFld_New ON PrdFld (NewId);

-- The values used so far for each extra field (offered in the value list).
CREATE TABLE PrdFldValMst (
  PrdFldValId INTEGER PRIMARY KEY,
  PrdFldId INTEGER,
  PrdFldVal VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdFldValMst_Fld ON PrdFldValMst (PrdFldId);

-- The suppliers of a product, each from a date, with the supplier's own code.
CREATE TABLE PrdSource (
  PrdSourceId INTEGER PRIMARY KEY,
  PrdSourceDt VARCHAR(10),
  PrdId INTEGER,
  ActId INTEGER,
  SupplCode VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS PrdSource_Prd ON PrdSource (PrdId);
CREATE INDEX IF NOT EXISTS PrdSource_Act ON PrdSource (ActId);
