-- Definitions database (QVDATSet1.mdb), shared by all companies.

CREATE TABLE DocIdDef (
  DocId INTEGER PRIMARY KEY,
  DocName VARCHAR(50) COLLATE NOCASE,
  DocType VARCHAR(10) COLLATE NOCASE,
  ERPDocType VARCHAR(5) COLLATE NOCASE,
  ERPMdlName VARCHAR(50) COLLATE NOCASE,
  MdlId INTEGER,
  DocStkType VARCHAR(5) COLLATE NOCASE
);

CREATE TABLE PrdType (
  PrdTypeId INTEGER PRIMARY KEY,
  PrdTypeName VARCHAR(50) COLLATE NOCASE,
  PrdType VARCHAR(10) COLLATE NOCASE
);

-- ---------------------------------------------------------- rates engine
-- The taxes every product may carry (dated per product in PrdTax).
CREATE TABLE TaxMst (
  TaxId INTEGER PRIMARY KEY,
  TaxName VARCHAR(50) COLLATE NOCASE
);
