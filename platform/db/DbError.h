#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// A database failure as the callers report it: a number (the driver's native code, or -1 when there is
// none), a description that never holds a password, and the source that raised it. The connection marks an
// engine error that means a full disk.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& description, long number = -1,
                     const QString& source = QStringLiteral("Calindo.Db"));

    QString description() const { return m_description; }
    long number() const { return m_number; }
    QString source() const { return m_source; }
    // The disk (or the user's quota on it) holding the database has no room left: nothing the program did
    // wrong, and nothing a restart mends; what could not be written can be written once there is room.
    bool diskFull() const { return m_diskFull; }
    void setDiskFull(bool full) { m_diskFull = full; }
    // The engine undid the whole transaction the failed statement ran in (it does so on a full disk, an I/O error
    // or no memory): what the transaction wrote before is gone, and a statement run after this one would be
    // committed on its own.
    bool transactionEnded() const { return m_transactionEnded; }
    void setTransactionEnded(bool ended) { m_transactionEnded = ended; }
    // Another program (a backup, a database browser) holds the database file locked: nothing the program did wrong,
    // and nothing a restart mends; what could not be done can be done once that program lets go of the file.
    bool held() const { return m_held; }
    void setHeld(bool held) { m_held = held; }
    // The database file the error happened on; empty when not known.
    QString file() const { return m_file; }
    void setFile(const QString& file) { m_file = file; }

    // Whether an engine's result code, with the system's error number of its last failed call, means a full
    // disk: the engine's own "full" code, or an I/O error whose system call found no room (a write-ahead log
    // or its index that could not grow).
    static bool isDiskFull(long code, int systemErrno);
    // Whether an engine's result code means that another connection holds the file locked (the engine's "busy").
    static bool isHeld(long code);

private:
    QString m_description;
    long m_number;
    QString m_source;
    bool m_diskFull = false;
    bool m_transactionEnded = false;
    bool m_held = false;
    QString m_file;
};

} // namespace db
