#pragma once

#include "lookup/ContactDatabaseProblem.h"
#include "lookup/ContactIndex.h"
#include "lookup/LookupAnswer.h"
#include "lookup/OutlookContactSearch.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class LookupHost;
class QObject;
class QThreadPool;

namespace db {
class Connection;
}

namespace outlook {
class ContactItem;
}

// The number lookup: the chosen contact source (the contact database, or the address book: through its
// buffered number table, or with buffering off by a direct search of its folders), then the reverse lookup.
// A card the buffer names is read from the one file the buffer says it is in, to see that it still holds the
// number; where it does not (changed or deleted since the last copy), the buffer's other cards with that number
// are tried, then the folders are searched directly, and a new copy is asked for soon.
class NumberLookup
{
public:
    // The number indexes are read as indexRunner says; by default on a worker thread.
    explicit NumberLookup(LookupHost& host, const ContactIndex::Runner& indexRunner = {});
    ~NumberLookup();

    // The chosen source alone, for a caller that waits for the answer: no directory is asked, since nothing may
    // wait for one. True when a contact was found: key (only one the contact has: empty where the contact table
    // has no key column), name, picture file (a private temporary file, or empty) and extra text are filled, the number
    // becomes the one the contact stores, and for the address book `oContact` is the contact item, owned by the caller.
    // Otherwise `oContact` is left as passed.
    bool LookupNumber(QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile, QString& sExtra,
                      QObject*& oContact);

    // Starts reading the chosen source's number index off the call's road (monitoring starts), so that the
    // first call finds it ready; a call before that runs the source's query.
    void prepareIndex();

    // The lookup of a call's road: the chosen source, then, when it knows no contact and reverse lookup is on,
    // the reverse-lookup plug-ins, which the road does not wait for. The address book is read on a thread of the
    // lookup's own: the card a buffered number names, and the folders in a direct search. done gets the answer (the
    // contact item, when there is one, owned by done), within this call when nothing had to be waited for, else later
    // from the event loop; not at all when this lookup has gone by then.
    void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done);

    // Searches of the address book on the lookup's thread (of a buffered card or of the folders) started and not
    // yet answered.
    int directSearches() const { return m_directSearches; }

    // The address book's card that a contact key names (or an entry id a call kept earlier), looked for on a thread
    // of its own (lookup::findCard: where the key says, where the number buffer last saw it, then the whole address
    // book), never on the window's thread nor behind a call's lookup. done gets it on the window's thread, the
    // program's store having noted where it is; none when no card has it or there is no address book. Not called
    // when this lookup has gone by then.
    void findContactLater(const QString& key, std::function<void(std::optional<outlook::Store::Found>)> done);

    ContactIndex& contactIndex() { return m_contactIndex; }
    ContactIndex& bufferIndex() { return m_bufferIndex; }

private:
    enum class Outcome
    {
        Found,
        NotFound, // go on with the reverse lookup
        Failed,   // reported; no reverse lookup
        Direct,   // the address book is to be read on the lookup's thread
    };
    // What a search of the address book needs, taken on the window's thread: with buffering on, the buffer's first
    // entry for the number, else none; the folders are searched when no buffered card holds the number.
    struct DirectSearch
    {
        QString root;
        QString top;
        int countryCode = 0;
        QString caller;
        NumberRule::Form wanted;
        QString version;
        std::optional<lookup::BufferedEntry> buffered;
        QString systemDatabase;
    };
    // What it found: the card, whether the buffer named it, and whether a buffered entry was passed over.
    struct DirectResult
    {
        std::optional<lookup::AddressBookHit> hit;
        bool buffered = false;
        bool stale = false;
    };
    // The search itself; it touches nothing but its arguments, so it may run on any thread.
    static DirectResult searchAddressBook(const DirectSearch& search, const std::atomic<bool>* stop);
    // Its result on the window's thread: a new copy of the buffer asked for when it is stale, and the card found
    // into the outputs.
    Outcome settleAddressBook(DirectResult result, const DirectSearch& search, QString& sPhoneNumer, QString& sGuid,
                              QString& sName, QString& sImageFile, QString& sExtra, QObject*& oContact);
    // Section Data: the connection string (when asked for), the table and the ten column settings.
    struct DataSettings
    {
        QString connectString;
        QString table;
        QStringList columns;
    };
    static DataSettings readDataSettings(bool withConnectString);
    // The contact query's parts, every name checked against the schema and quoted: the table, the select
    // list and the number columns. A chosen column the table no longer has is left out and listed in `missing`
    // (another program may rebuild the table); the columns still there name the caller. DbError when the
    // database cannot be read.
    struct ContactQuery
    {
        enum class Problem
        {
            None,
            NoTable,        // the chosen table is not there
            NoNumberColumn, // no number column chosen, or none of those chosen is still there
        };
        Problem problem = Problem::None;
        QString table;
        QStringList select;
        QStringList numbers;
        QStringList missing;        // chosen columns the table no longer has, as the settings name them
        QStringList missingNumbers; // those of them chosen for numbers
    };
    static ContactQuery contactQuery(db::Connection& conn, const DataSettings& settings);
    // Columns left out of the lookup are said in the log once (also when a call window met them first), and again
    // only when what is missing changes.
    void noteMissingColumns(const QString& connectString, const DataSettings& settings, const ContactQuery& query);
    // A lookup that cannot run: said in the user's words, with what to do; the caller is not looked up in it.
    void reportUnusableQuery(const QString& connectString, const DataSettings& settings, const ContactQuery& query);
    // The host's translation, for the texts the lookup shares with the call windows.
    lookup::Translate translate();

    // The chosen source's search (the outputs emptied first), the reverse lookup's turn and what counts of
    // its answer, and the end of every lookup; shared by both ways of looking up. With `direct` the reading of
    // the address book is left to the caller (Outcome::Direct); without it, it runs here.
    Outcome searchSource(QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile, QString& sExtra,
                         QObject*& oContact, std::optional<DirectSearch>* direct);
    void answer(Outcome outcome, LookupAnswer answer, std::function<void(const LookupAnswer&)> done);
    bool wantsReverse(Outcome outcome);
    bool acceptReverse(bool r, const QString& sPhoneNumer, const QString& sName, const QString& sImageFile,
                       const QString& sExtra);
    void endLookup();

    // `wanted` is the form of the caller's number `n`, compared with the stored ones under `rule`.
    Outcome lookupDatabase(const NumberRule& rule, const NumberRule::Form& wanted, QString& sPhoneNumer, QString& sGuid,
                           QString& sName, QString& sImageFile, QString& sExtra);
    Outcome lookupOutlook(const NumberRule& rule, const NumberRule::Form& wanted, QString& sPhoneNumer, QString& sGuid,
                          QString& sName, QString& sImageFile, QString& sExtra, QObject*& oContact,
                          std::optional<DirectSearch>* direct);
    // The contact found, into the outputs.
    Outcome foundOutlook(std::unique_ptr<outlook::ContactItem> contact, const QString& stored, const QString& version,
                         QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile, QString& sExtra,
                         QObject*& oContact);
    void reportOpenFailure(const QString& description);
    void logOutlookError(const QString& description, int location);

    LookupHost& m_host;
    ContactIndex m_contactIndex;
    ContactIndex m_bufferIndex;
    // The address book's thread, and what tells a search under way that the program ends.
    std::unique_ptr<QThreadPool> m_directPool;
    // The thread that finds a contact by its key: a look through the whole address book must not hold a call.
    std::unique_ptr<QThreadPool> m_findPool;
    int m_directSearches = 0;
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    // Gone with the lookup, so that an answer that comes later is dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

namespace lookup {
// Removes a picture file the lookup wrote; files outside the private temporary folder are left alone.
void RemoveLookupPicture(const QString& path);
} // namespace lookup
