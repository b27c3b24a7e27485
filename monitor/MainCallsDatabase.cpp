#include "monitor/MainCallsDatabase.h"

#include <QSqlDatabase>

bool MainCallsDatabase::createConnections()
{
    // Without the SQLite driver no database of the program can be opened at all.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return false;
    CallsDatabase::createConnection();
    return true;
}

void MainCallsDatabase::openAtStart()
{
    m_database.openAtStart();
}

void MainCallsDatabase::createCallQueue()
{
    m_calls = std::make_shared<colCalls>();
}

void MainCallsDatabase::emptyCallQueue()
{
    if (!m_calls)
        return;
    while (m_calls->Count() > 0)
        m_calls->Remove(0);
    m_calls.reset();
}

void MainCallsDatabase::closeConnections()
{
    CallsDatabase::releaseConnection();
}
