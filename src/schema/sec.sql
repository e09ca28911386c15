-- Company file S: users and their menu rights.

CREATE TABLE UserMst (
  UserId INTEGER PRIMARY KEY,
  UserCode VARCHAR(20) COLLATE NOCASE,
  NewId INTEGER,
  UserName VARCHAR(50) COLLATE NOCASE,
  UserSName VARCHAR(20) COLLATE NOCASE,
  UserWinName VARCHAR(50) COLLATE NOCASE,
  -- hash of the user's password (never the password itself)
  UserPass VARCHAR(255)
);

CREATE TABLE UserRights (
  UserRightsId INTEGER PRIMARY KEY,
  NewId INTEGER,
  UserId INTEGER,
  SecCd VARCHAR(100) COLLATE NOCASE,
  MdlName VARCHAR(100) COLLATE NOCASE,
  MenuName VARCHAR(50) COLLATE NOCASE,
  Rights BOOLEAN
);
CREATE INDEX IF NOT EXISTS UserRights_User ON UserRights (NewId, UserId);
