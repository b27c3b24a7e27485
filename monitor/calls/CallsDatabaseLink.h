#pragma once

// The database side of the main window: the connection objects, the calls database and the queue of
// calls in progress, as the load and the unload use them.
class CallsDatabaseLink
{
public:
    virtual ~CallsDatabaseLink() = default;
    // Creates gContactConn and gCallsConn, both closed; false when the database components are missing.
    virtual bool createConnections() = 0;
    // Opens the calls database: the stored connection, else the default one. Throws ErrInfo with the
    // message to report when neither opens.
    virtual void openAtStart() = 0;
    // Creates the system-database connection object, closed.
    virtual void createSystemConnection() = 0;
    // Creates the empty queue of calls in progress.
    virtual void createCallQueue() = 0;
    // Exit: hides every queued call's popup and empties the queue, then releases it.
    virtual void emptyCallQueue() = 0;
    // Menu "&Set call-Database": lets the user choose another calls database.
    virtual void mnuSetCallDB_Click() = 0;
    // Exit: closes gContactConn when open and gCallsConn, and releases both.
    virtual void closeConnections() = 0;
};
