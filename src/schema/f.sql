-- Company file F: spare; no table of it is used.
CREATE TABLE FSpare (FSpareId INTEGER PRIMARY KEY);
