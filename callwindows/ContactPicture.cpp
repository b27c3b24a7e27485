#include "callwindows/ContactPicture.h"

#include "common/FileSystem.h"
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace callwindows {

namespace {

QString dataSetting(const char* name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), QLatin1String(name), QString()).toString();
}

bool ensureOpen(db::Connection& conn)
{
    if (conn.isOpen())
        return true;
    try {
        conn.open(dataSetting("ConnectString"));
    } catch (const db::DbError&) {
        return false;
    }
    return conn.isOpen();
}

} // namespace

QString ContactPictureFile(db::Connection& contactConn, const QString& sGuid)
{
    const QString picture = dataSetting("Picture");
    if (picture.isEmpty() || sGuid.isEmpty())
        return QString();
    try {
        if (!ensureOpen(contactConn))
            return QString();
        const QString table = dataSetting("DBTable");
        const QString column = contactConn.checkedColumn(table, picture);
        const QString key = contactConn.checkedColumn(table, dataSetting("PrimKey"));
        const db::Recordset rs = contactConn.execute(QStringLiteral("SELECT %1 FROM %2 WHERE %3=? AND %1 IS NOT NULL")
                                                         .arg(column, contactConn.checkedTable(table), key),
                                                     {sGuid});
        if (rs.eof())
            return QString();
        const QByteArray bytes = rs.value(0).toByteArray();
        if (bytes.isEmpty())
            return QString();
        const QString file = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
        return m_FileSystem::WriteBinaryFile(file, bytes) ? file : QString();
    } catch (const db::DbError&) {
        return QString();
    }
}

bool ContactExists(db::Connection& contactConn, const QString& sGuid)
{
    if (sGuid.isEmpty() || !ensureOpen(contactConn))
        return false;
    const QString table = dataSetting("DBTable");
    const QString key = contactConn.checkedColumn(table, dataSetting("PrimKey"));
    const db::Recordset rs = contactConn.execute(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2=?").arg(contactConn.checkedTable(table), key), {sGuid});
    return !rs.eof();
}

} // namespace callwindows
