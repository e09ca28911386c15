-- Installation settings (Settings.mdb): the files that start-up puts in place.

CREATE TABLE Files (
  FilesId INTEGER PRIMARY KEY,
  MdlId INTEGER,
  FileType VARCHAR(5) COLLATE NOCASE,
  Ext1 VARCHAR(5) COLLATE NOCASE,
  FrFile VARCHAR(255) COLLATE NOCASE,
  ToFile VARCHAR(255) COLLATE NOCASE
);
