-- Year file: tables of the sibling modules that the product master reads.

-- Entries of products under number control.
CREATE TABLE PrdEnt (
  PrdEntId INTEGER PRIMARY KEY,
  PrdId INTEGER
);
CREATE INDEX IF NOT EXISTS PrdEnt_Prd ON PrdEnt (PrdId);

CREATE TABLE PrdEntDet (
  PrdEntDetId INTEGER PRIMARY KEY,
  PrdEntId INTEGER
);
CREATE INDEX IF NOT EXISTS PrdEntDet_Ent ON PrdEntDet (PrdEntId);

-- Books of the accounts module: their lines name products.
CREATE TABLE Book1 (
  Book1Id INTEGER PRIMARY KEY,
  NewId INTEGER,
  OldId INTEGER
);

CREATE TABLE Book2 (
  Book2Id INTEGER PRIMARY KEY,
  Book1Id INTEGER,
  PrdId INTEGER
);
CREATE INDEX IF NOT EXISTS Book2_Prd ON Book2 (PrdId);
