-- data.mdb: the calls database. One row per call; the monitor writes it, the history and details
-- windows and the call server read it. Texts are cut by the program to the sizes declared here.
CREATE TABLE Calls (
    CallID       INTEGER PRIMARY KEY NOT NULL,
    CallerID     VARCHAR(50),
    CallerName   VARCHAR(100),
    CallerGUID   VARCHAR(255),
    CallerExtra  VARCHAR(255),
    CalledID     VARCHAR(50),
    CalledName   VARCHAR(100),
    CalledGUID   VARCHAR(255),
    CalledExtra  VARCHAR(255),
    CalledDevice VARCHAR(255),
    Answered     INTEGER NOT NULL DEFAULT 0,
    Incoming     INTEGER NOT NULL DEFAULT 0,
    New          INTEGER NOT NULL DEFAULT 0,
    -- The time of insertion in local time; every reader relies on it being set.
    CallDate     DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    CallEnd      DATETIME,
    -- CallEnd minus CallDate in days.
    CallDuration REAL
);
CREATE INDEX CallsByDate ON Calls (CallDate);
