#include "lookup/NumberLookup.h"

#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/OutlookHelpers.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "lookup/BlobToFile.h"
#include "lookup/LookupHost.h"
#include "lookup/NumberPattern.h"
#include "lookup/OutlookContactSearch.h"
#include "lookup/ReverseLookup.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

QString dataSetting(const QString& name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), name, QString()).toString();
}

ErrInfo errInfo(const db::DbError& e)
{
    return ErrInfo{e.description(), int(e.number()), e.source(), 0};
}

QString text(const db::Recordset& rs, const QString& field)
{
    if (!rs.hasField(field))
        return QString();
    const QVariant v = rs.value(field);
    return v.isNull() ? QString() : v.toString();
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

NumberLookup::NumberLookup(LookupHost& host) : m_host(host) {}

NumberLookup::~NumberLookup() = default;

void NumberLookup::reportOpenFailure(const QString& description)
{
    // Reported only: whether the monitor runs is not this lookup's business.
    basFuncs::RaiseError(m_host.getTranslation(QStringLiteral("Unable to open database: ") + description), std::nullopt,
                         true);
}

void NumberLookup::logOutlookError(const QString& description, int location)
{
    if (m_host.debugOrLog())
        m_host.LogStr(QStringLiteral("Error while looking up outlook contact: ") + description +
                      QStringLiteral(" in ") + QString::number(location));
}

bool NumberLookup::LookupNumber(QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile,
                                QString& sExtra, QObject*& oContact)
{
    sGuid.clear();
    sName.clear();
    sImageFile.clear();
    sExtra.clear();
    QString n = basFuncs::PureTelNumber(sPhoneNumer);

    Outcome outcome = Outcome::NotFound;
    if (!n.isEmpty()) {
        const int source = m_host.contactSource();
        if (source == 1)
            outcome = lookupDatabase(n, sPhoneNumer, sGuid, sName, sImageFile, sExtra);
        else if (source == 2)
            outcome = lookupOutlook(n, sPhoneNumer, sGuid, sName, sImageFile, sExtra, oContact);
    }

    bool result = outcome == Outcome::Found;
    if (outcome == Outcome::NotFound && m_host.reverseLookupOn()) {
        const bool r = m_host.reverseLookup().QueryReversePlugin(sPhoneNumer, sName, sImageFile, sExtra);
        if (r && (!sName.isEmpty() || !sExtra.isEmpty() || !sImageFile.isEmpty())) {
            result = true;
            m_host.LogStr(m_host.getTranslation(QStringLiteral("Found contact by reverse lookup for %s: %s"),
                                                {sPhoneNumer, (sName + QLatin1Char(' ') + sExtra).trimmed()}));
        }
    }

    if (m_host.contactSource() == 1) {
        const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
        try {
            if (conn->isOpen())
                conn->close();
        } catch (const db::DbError&) {
        }
    }
    return result;
}

NumberLookup::Outcome NumberLookup::lookupDatabase(QString& n, QString& sPhoneNumer, QString& sGuid, QString& sName,
                                                   QString& sImageFile, QString& sExtra)
{
    const std::shared_ptr<db::Connection> conn = m_host.contactConnection();
    static const QList<QPair<QString, QString>> kColumns{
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

    // The dozen contact settings of every call are read from one look at the settings file, before anything
    // else is done with them.
    QString connectString;
    QString table;
    QStringList columnNames;
    {
        const registry::ReadBatch settings(registry::HKEY_CURRENT_USER);
        if (!conn->isOpen())
            connectString = dataSetting(QStringLiteral("ConnectString"));
        table = dataSetting(QStringLiteral("DBTable"));
        for (const auto& column : kColumns)
            columnNames << dataSetting(column.first);
    }

    if (!conn->isOpen()) {
        try {
            conn->open(connectString);
        } catch (const db::DbError& error) {
            reportOpenFailure(error.description());
            return Outcome::Failed;
        }
    }
    if (!conn->isOpen())
        return Outcome::NotFound;

    const QString pattern = lookup::buildNumberPattern(n, QLatin1Char('%'));

    db::Recordset rs;
    try {
        // Names come from the settings: each must be a real table or column, and is quoted.
        const QString quotedTable = conn->checkedTable(table);
        QStringList select;
        QStringList numbers;
        for (qsizetype i = 0; i < kColumns.size(); ++i) {
            const auto& [setting, alias] = kColumns[i];
            const QString& column = columnNames[i];
            if (column.isEmpty())
                continue;
            const QString quoted = conn->checkedColumn(table, column);
            select << quoted + QStringLiteral(" AS ") + alias;
            if (setting.startsWith(QLatin1String("Number")))
                numbers << quoted;
        }
        if (numbers.isEmpty())
            throw db::DbError(QStringLiteral("No telephone number column is configured for the contact database."));
        const QString head = QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM ") +
                             quotedTable + QStringLiteral(" WHERE ");
        const ContactIndex::Answer answer =
            m_contactIndex.firstMatch(conn->connectionString(), quotedTable, numbers, pattern);
        if (answer.usable) {
            if (!answer.rowid)
                return Outcome::NotFound;
            rs = conn->execute(head + QStringLiteral("rowid = ?"), {*answer.rowid});
        } else {
            QStringList conditions;
            QVariantList values;
            for (const QString& column : numbers) {
                conditions << column + QStringLiteral(" LIKE ?");
                values << pattern;
            }
            rs = conn->execute(head + conditions.join(QStringLiteral(" OR ")), values);
        }
    } catch (const db::DbError& error) {
        // Reported, and the call goes on as one without a contact.
        basFuncs::RaiseError(QString(), errInfo(error), true);
        return Outcome::NotFound;
    }
    if (rs.eof())
        return Outcome::NotFound;

    const QString firstName = text(rs, QStringLiteral("FirstName"));
    const QString lastName = text(rs, QStringLiteral("LastName"));
    sExtra = text(rs, QStringLiteral("ExtraField"));

    // The number as the contact stores it: the first configured column that matches, in order; the
    // tests stop at the first column that is not configured.
    QString testPattern = pattern;
    testPattern.replace(QLatin1Char('%'), QLatin1Char('*'));
    for (int i = 1; i <= 5; ++i) {
        const QString field = QStringLiteral("Number%1").arg(i);
        if (!rs.hasField(field))
            break;
        const QVariant v = rs.value(field);
        if (!v.isNull() && lookup::likeMatch(v.toString(), testPattern)) {
            sPhoneNumer = v.toString();
            break;
        }
    }

    if (rs.hasField(QStringLiteral("ContactGUID")))
        sGuid = text(rs, QStringLiteral("ContactGUID"));
    else
        sGuid = firstName + QLatin1Char(',') + lastName + QLatin1Char(',') + sExtra;

    sImageFile = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
    if (!basApis::BlobToFile(rs, QStringLiteral("Picture"), sImageFile)) {
        QFile::remove(sImageFile);
        sImageFile.clear();
    }

    sName = firstName.isEmpty() ? lastName : firstName + QLatin1Char(' ') + lastName;
    m_host.LogStr(m_host.getTranslation(QStringLiteral("Found contact in Database for %s: %s"), {sPhoneNumer, sName}));
    return Outcome::Found;
}

NumberLookup::Outcome NumberLookup::lookupOutlook(QString& n, QString& sPhoneNumer, QString& sGuid, QString& sName,
                                                  QString& sImageFile, QString& sExtra, QObject*& oContact)
{
    const std::shared_ptr<db::Connection> system = m_host.systemConnection();
    if (!system->isOpen()) {
        try {
            system->open(lookup::systemConnectionString());
        } catch (const db::DbError& error) {
            reportOpenFailure(error.description());
            return Outcome::Failed;
        }
    }

    int location = 1;
    std::unique_ptr<outlook::ContactItem> contact;
    QString pattern;
    QString version;
    try {
        const std::shared_ptr<outlook::Application> ol = basCalindo::GetOutlook();
        version = ol->Version();
        const std::optional<outlook::Folder> folder = basCalindo::GetOutlookContactsFolder();

        location = 2;
        pattern = lookup::buildNumberPattern(n, QLatin1Char('%'));
        const QString table = system->checkedTable(QStringLiteral("ContactBuffer"));
        const QString head = QStringLiteral("SELECT contactid, phonenumber FROM ") + table + QStringLiteral(" WHERE ");
        db::Recordset rs;
        const ContactIndex::Answer answer = m_bufferIndex.firstMatch(
            system->connectionString(), table,
            {system->checkedColumn(QStringLiteral("ContactBuffer"), QStringLiteral("phonenumber"))}, pattern);
        if (answer.usable) {
            if (answer.rowid)
                rs = system->execute(head + QStringLiteral("rowid = ?"), {*answer.rowid});
        } else {
            rs = system->execute(head + QStringLiteral("phonenumber LIKE ?"), {pattern});
        }
        if (rs.isOpen() && !rs.eof()) {
            const QString contactId = text(rs, QStringLiteral("contactid"));
            const QString stored = text(rs, QStringLiteral("phonenumber"));
            m_host.LogStr(QStringLiteral("Found Outlook contact (buffered): id: ") + contactId +
                          QStringLiteral(" number: ") + stored);
            location = 3;
            std::unique_ptr<outlook::OutlookItem> item =
                ol->GetNamespace(QStringLiteral("MAPI")).GetItemFromID(contactId);
            if (auto* c = qobject_cast<outlook::ContactItem*>(item.get())) {
                item.release();
                contact.reset(c);
            } else {
                throw ComError(13, QStringLiteral("Type mismatch"), QStringLiteral("Calindo"));
            }
            pattern = stored;
        }

        location = 4;
        const bool buffering = basCalindo::GetRegSetting(QStringLiteral("Outlook"), QStringLiteral("BufferContacts"), 1)
                                   .toString()
                                   .trimmed() != QLatin1String("0");
        if (!contact && !buffering) {
            if (!folder)
                throw ComError(91, QStringLiteral("Object variable or With block variable not set"),
                               QStringLiteral("Calindo"));
            pattern = lookup::buildNumberPattern(n, QLatin1Char('*'));
            contact = lookup::FindOutlookContact(*folder, pattern);
            if (!contact)
                for (const outlook::Folder& sub : folder->Folders()) {
                    contact = lookup::FindOutlookContact(sub, pattern);
                    if (contact)
                        break;
                }
        }
    } catch (const ComError& error) {
        logOutlookError(error.description(), location);
        return Outcome::NotFound;
    } catch (const db::DbError& error) {
        logOutlookError(error.description(), location);
        return Outcome::NotFound;
    }
    if (!contact)
        return Outcome::NotFound;

    sImageFile.clear();
    if (lookup::isNewOutlook(version))
        sImageFile = lookup::ContactPhoto(*contact);
    sName = contact->FirstName().isEmpty() ? contact->LastName()
                                           : contact->FirstName() + QLatin1Char(' ') + contact->LastName();
    sExtra = contact->CompanyName();
    sGuid = contact->EntryID();
    m_host.LogStr(m_host.getTranslation(QStringLiteral("Found Outlook contact for %s: %s"), {sPhoneNumer, sName}) +
                  QStringLiteral(" (id: ") + contact->EntryID() + QLatin1Char(')'));
    sPhoneNumer = pattern;
    oContact = contact.release();
    try {
        if (system->isOpen())
            system->close();
    } catch (const db::DbError&) {
    }
    return Outcome::Found;
}
