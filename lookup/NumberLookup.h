#pragma once

#include "lookup/ContactIndex.h"

#include <QString>

class LookupHost;
class QObject;

namespace outlook {
class ContactItem;
}

// The number lookup: the chosen contact source (the contact database, or the address book through its
// buffered number table and, with buffering off, a direct search), then the reverse lookup.
class NumberLookup
{
public:
    explicit NumberLookup(LookupHost& host);
    ~NumberLookup();

    // True when a contact was found: key, name, picture file (a private temporary file, or empty) and
    // extra text are filled, the number becomes the one the contact stores, and for the address book
    // `oContact` is the contact item, owned by the caller. Otherwise `oContact` is left as passed.
    bool LookupNumber(QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile, QString& sExtra,
                      QObject*& oContact);

    ContactIndex& contactIndex() { return m_contactIndex; }
    ContactIndex& bufferIndex() { return m_bufferIndex; }

private:
    enum class Outcome
    {
        Found,
        NotFound, // go on with the reverse lookup
        Failed,   // reported; no reverse lookup
    };
    Outcome lookupDatabase(QString& n, QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile,
                           QString& sExtra);
    Outcome lookupOutlook(QString& n, QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile,
                          QString& sExtra, QObject*& oContact);
    void reportOpenFailure(const QString& description);
    void logOutlookError(const QString& description, int location);

    LookupHost& m_host;
    ContactIndex m_contactIndex;
    ContactIndex m_bufferIndex;
};

namespace lookup {
// Removes a picture file the lookup wrote; files outside the private temporary folder are left alone.
void RemoveLookupPicture(const QString& path);
} // namespace lookup
