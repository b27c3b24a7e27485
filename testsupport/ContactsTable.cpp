/*
 * Builds a contacts database the way an installation leaves it. It creates the data folder and
 * records it as InstallDir, creates contacts.mdb from the shipped SQL schema, and saves a Jet
 * connection string plus the Data settings that map each logical field to a schema column.
 * rebuildTableWithout drops a column by copying the table into a new one, then dropping and
 * renaming.
 */
#include "testsupport/ContactsTable.h"

#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QList>
#include <QPair>

QString createContactsTable(QString* error)
{
    using basCalindo::SaveRegSetting;
    paths::ensureDir(paths::dataDir());
    SaveRegSetting(QString(), "InstallDir", paths::dataDir());
    const QString file = paths::dataDir() + "contacts.mdb";
    QFile schema(paths::shareDir() + "/schema/contacts.sql");
    // `error` is written through without a check, so callers must pass a valid pointer; a failure
    // returns an empty string.
    if (!schema.open(QIODevice::ReadOnly)) {
        *error = "Cannot read " + schema.fileName();
        return {};
    }
    if (!db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll()), error))
        return {};
    const QString connectString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
    SaveRegSetting("Data", "ConnectString", connectString);
    // Each pair is a setting name under Data and the column of the Contacts table it names.
    const QList<QPair<const char*, const char*>> names = {
        {"DBTable", "Contacts"},   {"PrimKey", "ContactGUID"}, {"FirstName", "FirstName"}, {"LastName", "LastName"},
        {"ExtraField", "Company"}, {"Number1", "TelPrivate"},  {"Number2", "TelCompany"},  {"Number3", "Mobile"},
        {"Number4", "Fax"},        {"Number5", "VoIP"},        {"Picture", "Picture"}};
    for (const auto& [name, column] : names)
        SaveRegSetting("Data", name, column);
    return connectString;
}

void rebuildTableWithout(db::Connection& conn, const QString& table, const QString& column)
{
    // Columns are matched without regard to case; when none matches, the copy keeps every column
    // and the table comes back unchanged.
    QStringList kept;
    for (const db::ColumnInfo& info : conn.columns(table))
        if (info.name.compare(column, Qt::CaseInsensitive) != 0)
            kept << db::Connection::quoteIdentifier(info.name);
    const QString quoted = db::Connection::quoteIdentifier(table);
    const QString rebuilt = db::Connection::quoteIdentifier(table + QStringLiteral("_rebuilt"));
    // The copy is created before the original is dropped, and between the drop and the rename the
    // data exists only under the _rebuilt name. The results of the three commands are not checked.
    conn.executeCommand(QStringLiteral("CREATE TABLE %1 AS SELECT %2 FROM %3").arg(rebuilt, kept.join(','), quoted));
    conn.executeCommand(QStringLiteral("DROP TABLE %1").arg(quoted));
    conn.executeCommand(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, quoted));
}
