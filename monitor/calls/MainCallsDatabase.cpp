#include "monitor/calls/MainCallsDatabase.h"

#include "callwindows/CallWindowsHost.h"
#include "monitor/contacts/ContactConnections.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QSqlDatabase>
#include <utility>

MainCallsDatabase::MainCallsDatabase(CallsDatabase::Prompt prompt) : m_database(std::move(prompt)) {}

bool MainCallsDatabase::createConnections()
{
    // Without the SQLite driver no database of the program can be opened at all.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return false;
    CallsDatabase::createConnection();
    gContactConn = db::Connection::create();
    // The lookup and the popup open and close it around every call; the file's handle is kept between.
    gContactConn->setReuseHandle(true);
    // The popup's contact check uses the same connection.
    callwindows::setContactConnection(gContactConn);
    return true;
}

void MainCallsDatabase::createSystemConnection()
{
    objSystemConn = db::Connection::create();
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

void MainCallsDatabase::mnuSetCallDB_Click()
{
    m_database.mnuSetCallDB_Click();
}

void MainCallsDatabase::closeConnections()
{
    if (gContactConn) {
        try {
            if (gContactConn->isOpen())
                gContactConn->close();
        } catch (const db::DbError&) {
        }
        gContactConn.reset();
        callwindows::setContactConnection(nullptr);
    }
    CallsDatabase::releaseConnection();
}
