-- cdsystem.mdb: the system database. ContactBuffer holds every telephone number of the Outlook
-- contacts with the contact's entry id; no key, no order.
CREATE TABLE ContactBuffer (
    phonenumber VARCHAR(255),
    contactid   VARCHAR(255)
);
CREATE INDEX ContactBufferByNumber ON ContactBuffer (phonenumber);
CREATE INDEX ContactBufferByContact ON ContactBuffer (contactid);
