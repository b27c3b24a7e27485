#pragma once

namespace db {

class Connection;

// Begins a transaction on construction and rolls it back on destruction unless it was committed, so an
// error that leaves a block never leaves a half-written change behind.
class Transaction
{
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

} // namespace db
