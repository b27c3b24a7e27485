-- langdata.mdb: the language database. One row per phrase: the program's own English text in Native,
-- its translation in one column per language of the Language menu (empty or NULL: no translation).
-- bIsUsed is set by the text export for every phrase a program still uses; a row with bSkip set is
-- never used for translation.
CREATE TABLE resstrings (
    Native    VARCHAR(255),
    Dutch     VARCHAR(255),
    French    VARCHAR(255),
    German    VARCHAR(255),
    Norwegian VARCHAR(255),
    Spanish   VARCHAR(255),
    Swedish   VARCHAR(255),
    bIsUsed   INTEGER NOT NULL DEFAULT 0,
    bSkip     INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX resstringsByNative ON resstrings (Native);
