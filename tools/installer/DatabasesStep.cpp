#include "common/Settings.h"
#include "platform/db/SchemaScript.h"
#include "tools/installer/Installer.h"

#include <QFile>
#include <QFileInfo>

namespace {

struct InstalledDatabase
{
    const char* file;
    const char* schema;
};

// The databases the programs expect in the data folder; none of them ever creates one.
const InstalledDatabase kDatabases[] = {
    {"data.mdb", "data.sql"},
    {"cdsystem.mdb", "cdsystem.sql"},
    {"contacts.mdb", "contacts.sql"},
};

bool createIfMissing(Installer::Context& c, const InstalledDatabase& d)
{
    const QString file = c.dataDir + QLatin1String(d.file);
    if (QFileInfo::exists(file))
        return true;
    QFile schema(c.shareDir + QStringLiteral("/schema/") + QLatin1String(d.schema));
    if (!schema.open(QIODevice::ReadOnly)) {
        c.error = QStringLiteral("Cannot read the schema \"%1\"").arg(schema.fileName());
        return false;
    }
    QString error;
    if (!db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll()), &error)) {
        c.error = error;
        return false;
    }
    c.log.append(QStringLiteral("Created %1").arg(file));
    return true;
}

// Points the number lookup and the contact manager at the installed contact database, unless a
// contact database has been chosen already (then nothing of section Data is touched).
void writeContactSettings(Installer::Context& c)
{
    const QString section = QStringLiteral("Data");
    if (!basCalindo::GetRegSetting(section, QStringLiteral("ConnectString"), QVariant()).isNull())
        return;
    const QPair<const char*, QString> values[] = {
        {"ConnectString", QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + c.dataDir +
                              QStringLiteral("contacts.mdb;Persist Security Info=False")},
        {"DBTable", "Contacts"},
        {"PrimKey", "ContactGUID"},
        {"FirstName", "FirstName"},
        {"LastName", "LastName"},
        {"ExtraField", "Company"},
        {"Picture", "Picture"},
        {"Number1", "TelPrivate"},
        {"Number2", "TelCompany"},
        {"Number3", "Mobile"},
        {"Number4", "Fax"},
        {"Number5", "VoIP"},
    };
    // ConnectString last, so an interrupted run is completed by the next one.
    for (qsizetype i = std::size(values) - 1; i >= 0; --i) {
        const QString name = QLatin1String(values[i].first);
        if (i > 0 && !basCalindo::GetRegSetting(section, name, QVariant()).isNull())
            continue;
        basCalindo::SaveRegSetting(section, name, values[i].second);
    }
    c.log.append(QStringLiteral("Set the contact database to %1contacts.mdb").arg(c.dataDir));
}

const InstallerStepRegistration databases(20, "databases", [](Installer::Context& c) {
    for (const InstalledDatabase& d : kDatabases)
        if (!createIfMissing(c, d))
            return false;
    writeContactSettings(c);
    return true;
});

} // namespace
