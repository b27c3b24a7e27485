#include "lookup/NumberLookup.h"

#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/NumberRule.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "lookup/BlobToFile.h"
#include "lookup/ContactDatabaseProblem.h"
#include "lookup/LookupHost.h"
#include "lookup/NumberText.h"
#include "lookup/OutlookContactSearch.h"
#include "lookup/ReverseLookup.h"
#include "lookup/SystemDatabase.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/Store.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <optional>

namespace {

QString dataSetting(const QString& name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), name, QString()).toString();
}

// Each column setting of section Data and the name its column goes by in the query.
const QList<QPair<QString, QString>> kContactColumns{
    {QStringLiteral("PrimKey"), QStringLiteral("ContactGUID")},
    {QStringLiteral("FirstName"), QStringLiteral("FirstName")},
    {QStringLiteral("LastName"), QStringLiteral("LastName")},
    {QStringLiteral("ExtraField"), QStringLiteral("ExtraField")},
    {QStringLiteral("Picture"), QStringLiteral("Picture")},
    {QStringLiteral("Number1"), QStringLiteral("Number1")},
    {QStringLiteral("Number2"), QStringLiteral("Number2")},
    {QStringLiteral("Number3"), QStringLiteral("Number3")},
    {QStringLiteral("Number4"), QStringLiteral("Number4")},
    {QStringLiteral("Number5"), QStringLiteral("Number5")},
};

QString text(const db::Recordset& rs, const QString& field)
{
    if (!rs.hasField(field))
        return QString();
    const QVariant v = rs.value(field);
    return v.isNull() ? QString() : v.toString();
}

// The value of the first of the row's number columns Number1 to Number5, in that order, that holds the number;
// empty when none does. With `pastGaps` the test goes on past a column that is not part of the query, as the
// query itself does; without it the test stops there, as for the number the contact stores.
std::optional<QString> numberColumnHolding(const db::Recordset& rs, const NumberRule& rule,
                                           const NumberRule::Form& wanted, bool pastGaps)
{
    for (int i = 1; i <= 5; ++i) {
        const QString field = QStringLiteral("Number%1").arg(i);
        if (!rs.hasField(field)) {
            if (pastGaps)
                continue;
            break;
        }
        const QVariant v = rs.value(field);
        if (v.isNull())
            continue;
        const QString stored = v.toString();
        if (lookup::mayBeNumber(stored) && rule.matches(stored, wanted))
            return stored;
    }
    return std::nullopt;
}

} // namespace

namespace lookup {

void RemoveLookupPicture(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(m_FileSystem::GetTempFolder()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (!folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/')))
        QFile::remove(file);
}

} // namespace lookup

NumberLookup::NumberLookup(LookupHost& host, const ContactIndex::Runner& indexRunner)
    : m_host(host), m_contactIndex(indexRunner), m_bufferIndex(indexRunner), m_directPool(new QThreadPool),
      m_findPool(new QThreadPool)
{
    // One search after the other, never waiting behind other work.
    m_directPool->setMaxThreadCount(1);
    m_directPool->setObjectName(QStringLiteral("DirectSearch"));
    m_findPool->setMaxThreadCount(1);
    m_findPool->setObjectName(QStringLiteral("ContactFinder"));
}

NumberLookup::~NumberLookup()
{
    // A search under way stops before its next card; its answer is dropped.
    m_stopping->store(true);
    m_directPool->waitForDone();
    m_findPool->waitForDone();
}

void NumberLookup::findContactLater(const QString& key, std::function<void(std::optional<outlook::Store::Found>)> done)
{
    QString root;
    QString systemDatabase;
    try {
        root = basCalindo::GetOutlook()->store()->root();
        // With buffering off the buffer's places are not asked: they are those of its last copy, however old.
        if (basCalindo::BufferingContacts())
            systemDatabase = lookup::systemConnectionString();
    } catch (const ComError&) {
        done(std::nullopt);
        return;
    }
    m_findPool->start([alive = std::weak_ptr<int>(m_alive), stopping = m_stopping, root, systemDatabase, key,
                       done = std::move(done)]() mutable {
        // The log is written on the window's thread.
        const outlook::Store::ThreadLogSink notes([](const QString& text) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [text] { outlook::Store::log(text); }, Qt::QueuedConnection);
        });
        std::optional<outlook::Store::Found> found = lookup::findCard(root, systemDatabase, key, stopping.get());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, root, key, found = std::move(found), done = std::move(done)]() mutable {
                if (alive.expired())
                    return;
                // The program's store learns where it is: the item is then read from there on the window's thread.
                try {
                    const std::shared_ptr<outlook::Store> store = basCalindo::GetOutlook()->store();
                    if (found && store->root() == root)
                        store->noteFound(key, found->where);
                } catch (const ComError&) {
                }
                done(std::move(found));
            },
            Qt::QueuedConnection);
    });
}

void NumberLookup::reportOpenFailure(const QString& description)
{
    // Reported only: whether the monitor runs is not this lookup's business.
    basFuncs::RaiseError(m_host.getTranslation(QStringLiteral("Unable to open database: ") + description), std::nullopt,
                         true);
}

void NumberLookup::logOutlookError(const QString& description, int location)
{
    if (m_host.debugOrLog())
        m_host.LogStr(QStringLiteral("Error while looking up address book contact: ") + description +
                      QStringLiteral(" in ") + QString::number(location));
}

NumberLookup::Outcome NumberLookup::searchSource(QString& sPhoneNumer, QString& sGuid, QString& sName,
                                                 QString& sImageFile, QString& sExtra, QObject*& oContact,
                                                 std::optional<DirectSearch>* direct)
{
    sGuid.clear();
    sName.clear();
    sImageFile.clear();
    sExtra.clear();
    const NumberRule rule = NumberRule::fromSettings();
    // The caller's text as it came, read once: every stored number of the lookup is compared with this form.
    const NumberRule::Form wanted = rule.form(sPhoneNumer);
    if (wanted.key.isEmpty())
        return Outcome::NotFound;
    const int source = m_host.contactSource();
    if (source == 1)
        return lookupDatabase(rule, wanted, sPhoneNumer, sGuid, sName, sImageFile, sExtra);
    if (source == 2)
        return lookupOutlook(rule, wanted, sPhoneNumer, sGuid, sName, sImageFile, sExtra, oContact, direct);
    return Outcome::NotFound;
}

bool NumberLookup::wantsReverse(Outcome outcome)
{
    return outcome == Outcome::NotFound && m_host.reverseLookupOn();
}

bool NumberLookup::acceptReverse(bool r, const QString& sPhoneNumer, const QString& sName, const QString& sImageFile,
                                 const QString& sExtra)
{
    if (!r || (sName.isEmpty() && sExtra.isEmpty() && sImageFile.isEmpty()))
        return false;
    m_host.LogStr(m_host.getTranslation(QStringLiteral("Found contact by reverse lookup for %s: %s"),
                                        {sPhoneNumer, (sName + QLatin1Char(' ') + sExtra).trimmed()}));
    return true;
}

void NumberLookup::endLookup()
{
    if (m_host.contactSource() == 1) {
        const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
        try {
            if (conn->isOpen())
                conn->close();
        } catch (const db::DbError&) {
        }
    }
}

bool NumberLookup::LookupNumber(QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile,
                                QString& sExtra, QObject*& oContact)
{
    const Outcome outcome = searchSource(sPhoneNumer, sGuid, sName, sImageFile, sExtra, oContact, nullptr);
    endLookup();
    return outcome == Outcome::Found;
}

void NumberLookup::LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done)
{
    LookupAnswer found;
    found.number = number;
    std::optional<DirectSearch> direct;
    const Outcome outcome =
        searchSource(found.number, found.key, found.name, found.picture, found.extra, found.contact, &direct);
    if (outcome != Outcome::Direct)
        return answer(outcome, std::move(found), std::move(done));
    // The address book is read off the window's thread: a card of many thousand lines must not hold it.
    ++m_directSearches;
    m_directPool->start([this, alive = std::weak_ptr<int>(m_alive), stopping = m_stopping, search = *direct,
                         found = std::move(found), done = std::move(done)]() mutable {
        // The log is written on the window's thread.
        const outlook::Store::ThreadLogSink notes([](const QString& text) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [text] { outlook::Store::log(text); }, Qt::QueuedConnection);
        });
        DirectResult result = searchAddressBook(search, stopping.get());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, search, result = std::move(result), found = std::move(found),
             done = std::move(done)]() mutable {
                if (alive.expired())
                    return;
                --m_directSearches;
                const Outcome outcome = settleAddressBook(std::move(result), search, found.number, found.key,
                                                          found.name, found.picture, found.extra, found.contact);
                answer(outcome, std::move(found), std::move(done));
            },
            Qt::QueuedConnection);
    });
}

NumberLookup::DirectResult NumberLookup::searchAddressBook(const DirectSearch& search, const std::atomic<bool>* stop)
{
    DirectResult result;
    const NumberRule rule(search.countryCode);
    if (search.buffered) {
        lookup::BufferedFind found =
            lookup::findBuffered(search.root, search.systemDatabase, *search.buffered, rule, search.wanted, stop);
        result.stale = found.stale;
        if (found.hit) {
            result.hit = std::move(found.hit);
            result.buffered = true;
            return result;
        }
    }
    // With buffering off, or where the buffer named only cards that no longer hold the number.
    if (!search.top.isEmpty())
        result.hit = lookup::findInAddressBook(search.root, search.top, rule, search.caller, search.wanted, stop);
    return result;
}

NumberLookup::Outcome NumberLookup::settleAddressBook(DirectResult result, const DirectSearch& search,
                                                      QString& sPhoneNumer, QString& sGuid, QString& sName,
                                                      QString& sImageFile, QString& sExtra, QObject*& oContact)
{
    if (result.stale)
        m_host.refillBuffer();
    if (!result.hit)
        return Outcome::NotFound;
    const lookup::AddressBookHit& hit = *result.hit;
    std::unique_ptr<outlook::ContactItem> contact;
    try {
        contact = lookup::contactOf(hit);
        // The program's own store learns where the card is: the contact opened by the call's key (from the popup or
        // the call's details) is the card named, read from its one file at its offset.
        const std::shared_ptr<outlook::Store> store = basCalindo::GetOutlook()->store();
        if (store->root() == search.root)
            store->noteFound(hit.key, hit.where);
    } catch (const ComError& error) {
        logOutlookError(error.description(), result.buffered ? 3 : 4);
    }
    if (!contact)
        return Outcome::NotFound;
    if (result.buffered)
        m_host.LogStr(QStringLiteral("Found address book contact (buffered): id: ") + hit.entryId +
                      QStringLiteral(" number: ") + hit.number);
    return foundOutlook(std::move(contact), hit.number, search.version, sPhoneNumer, sGuid, sName, sImageFile, sExtra,
                        oContact);
}

void NumberLookup::answer(Outcome outcome, LookupAnswer found, std::function<void(const LookupAnswer&)> done)
{
    if (!wantsReverse(outcome)) {
        found.found = outcome == Outcome::Found;
        endLookup();
        done(found);
        return;
    }
    m_host.reverseLookup().QueryReversePluginLater({found.number, found.name, found.picture, found.extra},
                                                   [this, alive = std::weak_ptr<int>(m_alive), found,
                                                    done](bool r, const LaterReverseLookup::Values& values) mutable {
                                                       if (alive.expired()) {
                                                           lookup::RemoveLookupPicture(values.image);
                                                           return;
                                                       }
                                                       found.number = values.number;
                                                       found.name = values.name;
                                                       found.picture = values.image;
                                                       found.extra = values.extra;
                                                       found.found = acceptReverse(r, found.number, found.name,
                                                                                   found.picture, found.extra);
                                                       endLookup();
                                                       done(found);
                                                   });
}

NumberLookup::DataSettings NumberLookup::readDataSettings(bool withConnectString)
{
    // The dozen contact settings of every call are read from one look at the settings file, before anything
    // else is done with them.
    DataSettings settings;
    const registry::ReadBatch batch(registry::HKEY_CURRENT_USER);
    if (withConnectString)
        settings.connectString = dataSetting(QStringLiteral("ConnectString"));
    settings.table = dataSetting(QStringLiteral("DBTable"));
    for (const auto& column : kContactColumns)
        settings.columns << dataSetting(column.first);
    return settings;
}

NumberLookup::ContactQuery NumberLookup::contactQuery(db::Connection& conn, const DataSettings& settings)
{
    // Names come from the settings: each must be a real table or column, and is quoted.
    ContactQuery query;
    const QStringList tables = conn.tables();
    if (std::none_of(tables.begin(), tables.end(),
                     [&](const QString& name) { return name.compare(settings.table, Qt::CaseInsensitive) == 0; })) {
        query.problem = ContactQuery::Problem::NoTable;
        return query;
    }
    query.table = conn.checkedTable(settings.table);
    const QList<db::ColumnInfo> present = conn.columns(settings.table);
    for (qsizetype i = 0; i < kContactColumns.size(); ++i) {
        const auto& [setting, alias] = kContactColumns[i];
        const QString& column = settings.columns[i];
        if (column.isEmpty())
            continue;
        const bool number = setting.startsWith(QLatin1String("Number"));
        if (std::none_of(present.begin(), present.end(), [&](const db::ColumnInfo& info) {
                return info.name.compare(column, Qt::CaseInsensitive) == 0;
            })) {
            // Another program rebuilt the table without it: the columns still there name the caller.
            if (!query.missing.contains(column))
                query.missing << column;
            if (number && !query.missingNumbers.contains(column))
                query.missingNumbers << column;
            continue;
        }
        const QString quoted = conn.checkedColumn(settings.table, column);
        query.select << quoted + QStringLiteral(" AS ") + alias;
        if (number)
            query.numbers << quoted;
    }
    if (query.numbers.isEmpty())
        query.problem = ContactQuery::Problem::NoNumberColumn;
    return query;
}

void NumberLookup::noteMissingColumns(const QString& connectString, const DataSettings& settings,
                                      const ContactQuery& query)
{
    lookup::noteMissingColumns(
        translate(), m_host.listening(), [this](const QString& line) { m_host.LogStr(line); }, connectString,
        settings.table, query.missing);
}

void NumberLookup::reportUnusableQuery(const QString& connectString, const DataSettings& settings,
                                       const ContactQuery& query)
{
    // What stops the lookup is said in the log once too: the calls it leaves unnamed have their reason there.
    QString what;
    QString problem;
    if (query.problem == ContactQuery::Problem::NoTable) {
        lookup::noteTableGone(
            translate(), m_host.listening(), [this](const QString& line) { m_host.LogStr(line); }, connectString,
            settings.table);
        basFuncs::RaiseWarning(
            lookup::noContactTableLine(translate(), m_host.listening(), connectString, settings.table));
        return;
    }
    if (!query.missingNumbers.isEmpty()) {
        problem = QStringLiteral("numbers gone: ") + query.missingNumbers.join(QLatin1Char(',')).toCaseFolded();
        what = m_host.getTranslation(QStringLiteral("The contact table \"%s\" has none of the columns chosen for "
                                                    "telephone numbers any more (%s)."),
                                     {settings.table, lookup::quotedNames(query.missingNumbers)}) +
               QLatin1Char(' ') +
               lookup::inContactSettings(m_host, m_host.getTranslation(QStringLiteral("choose the columns again")));
    } else {
        problem = QStringLiteral("no number chosen");
        what = m_host.getTranslation(
                   QStringLiteral("No column of the contact table \"%s\" is chosen for telephone numbers."),
                   {settings.table}) +
               QLatin1Char(' ') +
               lookup::inContactSettings(
                   m_host, m_host.getTranslation(QStringLiteral("choose at least one column for a number")));
    }
    what += QLatin1Char(' ') + m_host.getTranslation(QStringLiteral("Callers are not looked up in it until then."));
    lookup::noteUnusableTable([this](const QString& line) { m_host.LogStr(line); }, connectString, settings.table,
                              problem, what);
    basFuncs::RaiseWarning(what);
}

lookup::Translate NumberLookup::translate()
{
    return [this](const QString& text, const QStringList& params) { return m_host.getTranslation(text, params); };
}

void NumberLookup::prepareIndex()
{
    const NumberRule rule = NumberRule::fromSettings();
    try {
        const std::shared_ptr<db::Connection> conn = db::Connection::create();
        if (m_host.contactSource() == 1) {
            const DataSettings settings = readDataSettings(true);
            conn->open(settings.connectString);
            const ContactQuery query = contactQuery(*conn, settings);
            // A table that cannot be looked up in is reported by the lookup of a call; columns left out are said
            // now, before the first call.
            if (query.problem != ContactQuery::Problem::None)
                return;
            noteMissingColumns(conn->connectionString(), settings, query);
            m_contactIndex.prepare(conn->connectionString(), query.table, query.numbers, rule);
        } else if (m_host.contactSource() == 2 && basCalindo::BufferingContacts()) {
            // With buffering off the copy is never read for a call: its numbers are not read into memory either.
            conn->open(lookup::systemConnectionString());
            m_bufferIndex.prepare(conn->connectionString(), conn->checkedTable(QStringLiteral("ContactBuffer")),
                                  {conn->checkedColumn(QStringLiteral("ContactBuffer"), QStringLiteral("phonenumber"))},
                                  rule);
        }
    } catch (const db::DbError&) {
        // A source that cannot be read is reported by the lookup of a call, which runs its query.
    }
}

NumberLookup::Outcome NumberLookup::lookupDatabase(const NumberRule& rule, const NumberRule::Form& wanted,
                                                   QString& sPhoneNumer, QString& sGuid, QString& sName,
                                                   QString& sImageFile, QString& sExtra)
{
    const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
    const DataSettings settings = readDataSettings(!conn->isOpen());

    if (!conn->isOpen()) {
        try {
            conn->open(settings.connectString);
        } catch (const db::DbError& error) {
            // The caller is not looked up: the box names the source that failed and what to do about it.
            basFuncs::RaiseWarning(
                lookup::contactDatabaseProblem(m_host, settings.connectString, error, lookup::ProblemPlace::Call) +
                QLatin1Char(' ') +
                m_host.getTranslation(QStringLiteral("Callers are not looked up in it until then.")));
            return Outcome::Failed;
        }
    }
    if (!conn->isOpen())
        return Outcome::NotFound;

    // The pattern narrows the rows; the first row that holds the same number is the contact.
    const QString pattern = NumberRule::likePattern(wanted);

    db::Recordset rs;
    try {
        const ContactQuery query = contactQuery(*conn, settings);
        if (query.problem != ContactQuery::Problem::None) {
            reportUnusableQuery(conn->connectionString(), settings, query);
            return Outcome::NotFound;
        }
        lookup::noteUnusableTable({}, conn->connectionString(), settings.table, QString(), QString());
        noteMissingColumns(conn->connectionString(), settings, query);
        const QStringList& numbers = query.numbers;
        const QString head = QStringLiteral("SELECT ") + query.select.join(QLatin1Char(',')) +
                             QStringLiteral(" FROM ") + query.table + QStringLiteral(" WHERE ");
        const ContactIndex::Answer answer =
            m_contactIndex.firstMatch(conn->connectionString(), query.table, numbers, rule, wanted);
        if (answer.usable) {
            if (!answer.rowid)
                return Outcome::NotFound;
            rs = conn->execute(head + QStringLiteral("rowid = ?"), {*answer.rowid});
        } else {
            QStringList conditions;
            QVariantList values;
            // A text longer than any number is no number: the query passes it over unread.
            for (const QString& column : numbers) {
                conditions << lookup::numberCondition(column);
                values << pattern;
            }
            rs = conn->execute(head + conditions.join(QStringLiteral(" OR ")), values);
            while (!rs.eof() && !numberColumnHolding(rs, rule, wanted, true))
                rs.moveNext();
        }
    } catch (const db::DbError& error) {
        // The names are checked: what is left is the file itself (locked, damaged, taken away meanwhile). Said in
        // words, and the call goes on as one without a contact.
        basFuncs::RaiseWarning(
            lookup::contactDatabaseProblem(m_host, conn->connectionString(), error, lookup::ProblemPlace::Call) +
            QLatin1Char(' ') + m_host.getTranslation(QStringLiteral("This caller was not looked up in it.")));
        return Outcome::NotFound;
    }
    if (rs.eof())
        return Outcome::NotFound;

    const QString firstName = text(rs, QStringLiteral("FirstName"));
    const QString lastName = text(rs, QStringLiteral("LastName"));
    const QString extra = text(rs, QStringLiteral("ExtraField"));
    // The contact database is outside text too (another program may write it): its names are cleaned and cut to
    // the columns of table Calls here. The key stays as stored, so that it still names the contact.
    sExtra = plaintext::outsideText(extra, fieldsize::kLongText);

    // The number becomes the contact's own spelling of it, cleaned as the line's numbers are: a direction override
    // in the row, formatting to the rule, would turn the number round in the popup and the call history.
    if (const std::optional<QString> stored = numberColumnHolding(rs, rule, wanted, false))
        sPhoneNumer = plaintext::outsideNumber(*stored, fieldsize::kNumberAsItCame);

    // The call keeps only a key that the contact's row holds: it is how the call windows and the contact manager
    // find her again. A table without its key column (or none chosen) names the caller but gives no key; names
    // joined into one would name no row, also once the column is back.
    if (rs.hasField(QStringLiteral("ContactGUID")))
        sGuid = text(rs, QStringLiteral("ContactGUID"));

    sImageFile = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
    if (!basApis::BlobToFile(rs, QStringLiteral("Picture"), sImageFile)) {
        QFile::remove(sImageFile);
        sImageFile.clear();
    }

    sName = plaintext::outsideText(firstName.isEmpty() ? lastName : firstName + QLatin1Char(' ') + lastName,
                                   fieldsize::kName);
    m_host.LogStr(m_host.getTranslation(QStringLiteral("Found contact in Database for %s: %s"), {sPhoneNumer, sName}));
    return Outcome::Found;
}

NumberLookup::Outcome NumberLookup::lookupOutlook(const NumberRule& rule, const NumberRule::Form& wanted,
                                                  QString& sPhoneNumer, QString& sGuid, QString& sName,
                                                  QString& sImageFile, QString& sExtra, QObject*& oContact,
                                                  std::optional<DirectSearch>* direct)
{
    const std::shared_ptr<db::Connection> system = m_host.systemConnection();
    const bool buffering = basCalindo::BufferingContacts();
    if (buffering && !system->isOpen()) {
        try {
            system->open(lookup::systemConnectionString());
        } catch (const db::DbError& error) {
            reportOpenFailure(error.description());
            return Outcome::Failed;
        }
    }

    int location = 1;
    DirectSearch search;
    try {
        const std::shared_ptr<outlook::Application> ol = basCalindo::GetOutlook();
        search.version = ol->Version();
        const std::optional<outlook::Folder> folder = basCalindo::GetOutlookContactsFolder();

        // With buffering off the buffer is not asked: it holds the numbers of its last copy, however old.
        if (buffering) {
            location = 2;
            // The pattern narrows the rows; the first row that holds the same number is the contact.
            const QString pattern = NumberRule::likePattern(wanted);
            const QString table = system->checkedTable(QStringLiteral("ContactBuffer"));
            // Every column there is: a table of an older system database has no place of the card yet.
            const QString head = lookup::bufferSelect(*system) + QStringLiteral(" WHERE ");
            db::Recordset rs;
            const ContactIndex::Answer answer = m_bufferIndex.firstMatch(
                system->connectionString(), table,
                {system->checkedColumn(QStringLiteral("ContactBuffer"), QStringLiteral("phonenumber"))}, rule, wanted);
            if (answer.usable) {
                if (answer.rowid)
                    rs = system->execute(head + QStringLiteral("rowid = ?"), {*answer.rowid});
            } else {
                rs = system->execute(head + lookup::numberCondition(QStringLiteral("phonenumber")), {pattern});
                while (!rs.eof() && !rule.matches(text(rs, QStringLiteral("phonenumber")), wanted))
                    rs.moveNext();
            }
            if (rs.isOpen() && !rs.eof()) {
                search.buffered = lookup::bufferedEntry(rs);
                search.systemDatabase = system->connectionString();
                location = 3;
            } else if (lookup::bufferHoldsACopy(*system)) {
                // A contact missing from the copy is not searched for while buffering is on.
                return Outcome::NotFound;
            } else {
                // No copy yet (the first fill is under way, or the last was ended before it was complete): the
                // folders are searched directly, as with buffering off.
                location = 4;
                if (!folder)
                    throw ComError(91, QStringLiteral("Object variable or With block variable not set"),
                                   QStringLiteral("Calindo"));
            }
        } else {
            location = 4;
            if (!folder)
                throw ComError(91, QStringLiteral("Object variable or With block variable not set"),
                               QStringLiteral("Calindo"));
        }
        // The card the buffer names is read from its file, and where it no longer holds the number the folders are
        // searched directly; both off the window's thread when the caller does not wait.
        search.root = ol->store()->root();
        search.top = folder ? folder->path() : QString();
        search.countryCode = rule.homeCountryCode();
        search.caller = sPhoneNumer;
        search.wanted = wanted;
        if (direct) {
            *direct = std::move(search);
            return Outcome::Direct;
        }
    } catch (const ComError& error) {
        logOutlookError(error.description(), location);
        return Outcome::NotFound;
    } catch (const db::DbError& error) {
        logOutlookError(error.description(), location);
        return Outcome::NotFound;
    }
    // A caller that waits for the answer: the search runs here.
    return settleAddressBook(searchAddressBook(search, nullptr), search, sPhoneNumer, sGuid, sName, sImageFile, sExtra,
                             oContact);
}

NumberLookup::Outcome NumberLookup::foundOutlook(std::unique_ptr<outlook::ContactItem> contact, const QString& stored,
                                                 const QString& version, QString& sPhoneNumer, QString& sGuid,
                                                 QString& sName, QString& sImageFile, QString& sExtra,
                                                 QObject*& oContact)
{
    sImageFile.clear();
    if (lookup::isNewOutlook(version))
        sImageFile = lookup::ContactPhoto(*contact);
    sName = outlook::cardName(contact->FullName(), contact->FirstName(), contact->LastName());
    sExtra = contact->CompanyName();
    // The very card, also where another card shares its UID.
    sGuid = contact->CardKey();
    m_host.LogStr(m_host.getTranslation(QStringLiteral("Found address book contact for %s: %s"), {sPhoneNumer, sName}) +
                  QStringLiteral(" (id: ") + contact->EntryID() + QLatin1Char(')'));
    // As for the contact database: whatever the card holds, the call keeps no direction override.
    sPhoneNumer = plaintext::outsideNumber(stored, fieldsize::kNumberAsItCame);
    oContact = contact.release();
    const std::shared_ptr<db::Connection> system = m_host.systemConnection();
    try {
        if (system->isOpen())
            system->close();
    } catch (const db::DbError&) {
    }
    return Outcome::Found;
}
