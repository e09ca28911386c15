-- The highest key given out per table (platform/db/Keys): a key freed by a
-- delete is never given again.
CREATE TABLE KeyMark (
  TblName VARCHAR(64) PRIMARY KEY,
  LastKey INTEGER NOT NULL DEFAULT 0
);
