/*
 * Scope guard over a connection's transaction: the destructor rolls it back unless commit returned
 * without throwing.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"

namespace db {

Transaction::Transaction(Connection& connection) : m_connection(connection)
{
    m_connection.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollbackTransaction();
}

void Transaction::commit()
{
    m_connection.commitTransaction();
    m_done = true;
}

} // namespace db
