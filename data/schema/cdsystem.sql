-- cdsystem.mdb: the system database. ContactBuffer holds every telephone number of the address book's
-- contacts with the contact's entry id and where its card is: the card file's path below the address book's
-- root, the card's place among the cards of that file (from 0), the byte of the file its BEGIN line starts at, and
-- the file's size and last change then ("size:milliseconds since 1970"), while which that byte holds. No key, no
-- order.
CREATE TABLE ContactBuffer (
    phonenumber   VARCHAR(255),
    contactid     VARCHAR(255),
    contactfile   TEXT,
    contactplace  INTEGER,
    contactoffset INTEGER,
    contactstamp  TEXT
);
CREATE INDEX ContactBufferByNumber ON ContactBuffer (phonenumber);
CREATE INDEX ContactBufferByCard ON ContactBuffer (contactfile, contactplace);
CREATE INDEX ContactBufferByContact ON ContactBuffer (contactid);
