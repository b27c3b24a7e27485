/*
 * Gives plug-ins access to a shared Connection by member name. Each call asks the provider for the
 * current connection, checks that it is open, then passes the call on to it. Execute copies the
 * recordset into a list of maps, one per row.
 */
#include "platform/db/ConnectionObject.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QVariantMap>

namespace db {

ConnectionObject::ConnectionObject(std::shared_ptr<Connection> connection, QObject* parent)
    : QObject(parent), m_provider([connection = std::move(connection)] { return connection; })
{
}

ConnectionObject::ConnectionObject(Provider provider, QObject* parent)
    : QObject(parent), m_provider(std::move(provider))
{
}

ConnectionObject::~ConnectionObject() = default;

int ConnectionObject::State() const
{
    // A missing provider or a null connection reads as closed (0) instead of throwing.
    const std::shared_ptr<Connection> connection = m_provider ? m_provider() : nullptr;
    return connection ? connection->state() : 0;
}

std::shared_ptr<Connection> ConnectionObject::open() const
{
    const std::shared_ptr<Connection> connection = m_provider ? m_provider() : nullptr;
    // A missing connection and a closed one both throw here, before any call reaches the
    // connection.
    if (!connection || !connection->isOpen())
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
    return connection;
}

QVariantList ConnectionObject::Execute(const QString& CommandText, const QVariantList& Parameters)
{
    Recordset rs = open()->execute(CommandText, Parameters);
    const QStringList names = rs.fieldNames();
    QVariantList rows;
    for (; !rs.eof(); rs.moveNext()) {
        // Each row becomes a map keyed by column name; when two columns share a name, insert keeps
        // only the later column's value.
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], rs.value(i));
        rows << row;
    }
    return rows;
}

void ConnectionObject::BeginTrans()
{
    open()->beginTransaction();
}

void ConnectionObject::CommitTrans()
{
    open()->commitTransaction();
}

void ConnectionObject::RollbackTrans()
{
    open()->rollbackTransaction();
}

int ConnectionObject::DefinedSize(const QString& table, const QString& column)
{
    return open()->definedSize(table, column);
}

} // namespace db
