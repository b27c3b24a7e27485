/*
 * Creates a database file by running a whole SQL script in one transaction on a temporary file
 * beside the target. Only once the script succeeds is the temporary made private to its owner and
 * renamed into place. Any failure removes the temporary and reports the reason through the
 * optional error text.
 */
#include "platform/db/SchemaScript.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace db {

namespace {

bool setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool createDatabaseFromScript(const QString& file, const QString& script, QString* error)
{
    if (QFileInfo::exists(file))
        return setError(error, QStringLiteral("The file \"%1\" exists already.").arg(file));
    const QString temporary = file + QStringLiteral(".new");
    // A temporary left by an earlier failed run is removed, so the script never runs on top of it.
    QFile::remove(temporary);

    sqlite3* handle = nullptr;
    const QByteArray path = QFile::encodeName(temporary);
    int rc = sqlite3_open_v2(path.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString failure;
    if (rc != SQLITE_OK) {
        // The open may fail and still return a handle holding the message; without a handle only
        // the code's text is available.
        failure = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    } else {
        char* message = nullptr;
        // The newline and ";" end a last statement that lacks its own semicolon before COMMIT
        // runs.
        const QByteArray sql = "BEGIN;\n" + script.toUtf8() + "\n;COMMIT;";
        rc = sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK)
            failure = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
    }
    // The handle is closed on both paths, so the file can then be removed or renamed.
    sqlite3_close(handle);
    if (!failure.isEmpty()) {
        QFile::remove(temporary);
        return setError(error, QStringLiteral("Cannot create \"%1\": %2").arg(file, failure));
    }
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // rename() does not replace an existing file, so a database made meanwhile by someone else stays.
    if (!QFile::rename(temporary, file)) {
        QFile::remove(temporary);
        return setError(error, QStringLiteral("Cannot create \"%1\".").arg(file));
    }
    return true;
}

} // namespace db
