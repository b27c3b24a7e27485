#pragma once

#include "monitor/calls/CallsDatabase.h"
#include "monitor/calls/CallsDatabaseLink.h"
#include "monitor/calls/colCalls.h"

#include <memory>

// The main window's database side on the calls database and the call queue: the connection is created
// and opened at load with its fallbacks, and released at exit after the queue is emptied.
class MainCallsDatabase : public CallsDatabaseLink
{
public:
    // The prompt edits the connection string for "&Set call-Database"; the connection dialog unless given.
    explicit MainCallsDatabase(CallsDatabase::Prompt prompt = {});

    bool createConnections() override;
    void openAtStart() override;
    void createSystemConnection() override;
    void createCallQueue() override;
    void emptyCallQueue() override;
    void mnuSetCallDB_Click() override;
    void closeConnections() override;

    // The queue of calls in progress; null before the load created it and after the exit.
    std::shared_ptr<colCalls> calls() const { return m_calls; }

private:
    CallsDatabase m_database;
    std::shared_ptr<colCalls> m_calls;
};
