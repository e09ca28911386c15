-- Work database (DataWork.mdb): report runs, one run id per run.
CREATE TABLE WorkRun (WorkRunId INTEGER PRIMARY KEY, RunDate VARCHAR(19));
