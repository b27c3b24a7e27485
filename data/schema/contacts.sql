-- contacts.mdb: the contact database in the default layout of the contact manager. The settings of
-- section Data name this table and its columns.
CREATE TABLE Contacts (
    ContactGUID VARCHAR(255) PRIMARY KEY NOT NULL,
    FirstName   VARCHAR(100),
    LastName    VARCHAR(100),
    Company     VARCHAR(255),
    Picture     BLOB,
    TelPrivate  VARCHAR(50),
    TelCompany  VARCHAR(50),
    Mobile      VARCHAR(50),
    Fax         VARCHAR(50),
    VoIP        VARCHAR(50)
);
