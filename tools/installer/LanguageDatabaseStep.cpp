#include "platform/db/SchemaScript.h"
#include "tools/installer/Installer.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The language database langdata.mdb, made from its schema when it is missing; an existing one (with
// its translations) is never touched.
const InstallerStepRegistration languageDatabase(30, "language database", [](Installer::Context& c) {
    const QString file = c.dataDir + QStringLiteral("langdata.mdb");
    if (QFileInfo::exists(file))
        return true;
    const QString schemaPath = c.shareDir + QStringLiteral("/schema/langdata.sql");
    QFile schema(schemaPath);
    if (!schema.open(QIODevice::ReadOnly)) {
        c.error = QStringLiteral("Cannot read the schema \"%1\"").arg(schemaPath);
        return false;
    }
    QString why;
    if (!db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll()), &why)) {
        c.error = QStringLiteral("Cannot create \"%1\": %2").arg(file, why);
        return false;
    }
    c.log.append(QStringLiteral("Created %1").arg(file));
    return true;
});

} // namespace
