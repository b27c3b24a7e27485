#pragma once

#include "platform/db/Recordset.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <utility>

struct sqlite3;

namespace db {

class LogSyncer;

// One column of a table as the schema lists it.
struct ColumnInfo
{
    QString name;
    QString declaredType;
    // The defined size of a text column ("VARCHAR(50)" gives 50); -1 when the column declares none.
    int definedSize = -1;
    bool notNull = false;
    bool primaryKey = false;
};

// A database connection opened from an ADO-style connection string: the SQLite file that "Data Source"
// names (other keys are ignored). Objects are shared (std::shared_ptr), so one open connection can be
// handed to other code and stays the same object for everyone. Every failure is a DbError.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static std::shared_ptr<Connection> create();

    // 1 when open, 0 when closed, as ADO's State.
    int state() const { return isOpen() ? 1 : 0; }
    bool isOpen() const;
    // The string last given, as given (it may hold a password: mask it before showing it anywhere).
    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString& text) { m_connectionString = text; }

    // Opens the string (or the one set before when empty). The file must exist and be a database;
    // nothing is ever created here. The string is kept even when opening fails.
    void open(const QString& connectionString = QString());
    // How long a writer waits for another's transaction (from the next open on).
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    // The same wait for the open connection, at once and until it is changed again or the connection
    // opened anew (which takes setBusyTimeout's). DbError when closed.
    void applyBusyTimeout(int milliseconds);
    // Closes the connection. With reuse on, the file's handle (and its prepared statements) is kept
    // while closed and taken up again by the next open of the same file, as long as the file is still
    // the one that was opened (not removed, not replaced); nothing else changes for the caller.
    void close();
    // For a connection that is opened and closed around every call: reopening costs a file open, the
    // schema probe and the journal settings each time.
    void setReuseHandle(bool reuse);
    // Writes the room a checkpoint's worth of commits takes in the write-ahead log ahead of time, so that
    // those commits overwrite the log in place and their syncs need not make a new file size durable.
    // For a database written on a path where each commit's sync counts. False when the file keeps no
    // such log, another writer holds the lock, or the room could not be written (nothing changes then).
    bool reserveLogSpace();
    // Waits until every commit made under a LaterSync of this connection is on disk. 0 when it is (or none
    // was made); the error number of a sync that failed otherwise: those commits may not survive a power cut.
    int waitUntilDurable();
    // False once the file this open connection works on was removed or another file put in its place:
    // what it writes then reaches no one (or fails). True while closed.
    bool fileIsStillThere() const;

    // Runs a query with bound values; the rows are read at once.
    Recordset execute(const QString& sql, const QVariantList& values = {});
    // Runs a statement with bound values; the number of rows it changed.
    qint64 executeCommand(const QString& sql, const QVariantList& values = {});

    // Transactions; BEGIN IMMEDIATE takes the write lock at once, so two writers cannot both read a
    // value and then write it. Nested begins join the outer transaction.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Schema lists. Tables include views; SQLite has no stored procedures, so that list is empty. The
    // lists of tables and of a table's columns are read once per open and read again after a statement
    // of this connection that changes the schema; a kept handle keeps them while the file's schema
    // version says no one changed the schema meanwhile.
    QStringList tables();
    QStringList procedures();
    // For a connection kept open while other programs may change the schema: the lists are checked against the
    // file's schema version again at their next use, which reads them anew when it changed.
    void recheckSchema() { m_schemaCheckDue = true; }
    // The columns of a table in their order; empty when the table does not exist.
    QList<ColumnInfo> columns(const QString& table);
    // The defined size of a text column; -1 when it has none or does not exist.
    int definedSize(const QString& table, const QString& column);

    // The table's name as the schema spells it, quoted for SQL; DbError when there is no such table.
    QString checkedTable(const QString& table);
    // The column's name, quoted; DbError when the table has no such column.
    QString checkedColumn(const QString& table, const QString& column);
    static QString quoteIdentifier(const QString& name);

    QSqlDatabase database() const { return m_parked ? QSqlDatabase() : m_db; }

private:
    friend class LaterSync;
    void requireOpen() const;
    // The open handle's SQLite connection; DbError when there is none.
    sqlite3* handle() const;
    // The handle's SQLite connection, kept or open; null when there is none.
    sqlite3* rawHandle() const;
    // Runs a PRAGMA on the handle; its first value as text, empty when it gives none. SQLite compiles a
    // PRAGMA anew at every run, kept or not, so none is kept.
    QByteArray runPragma(const char* text);
    // The handle's journal and sync settings, read once per handle (forgotten with it): each read is a PRAGMA compiled
    // anew, which cost more than the save they were read for. Null when there is no handle.
    struct SyncSettings
    {
        int synchronous = 0;
        bool wal = false;
        int checkpointFrames = 0;
    };
    const SyncSettings* syncSettings();
    // Forgets them when a statement run here may have changed one.
    void noteStatement(const QString& sql);
    // The write-ahead log's file beside the open database.
    QString logPath() const { return m_db.databaseName() + QStringLiteral("-wal"); }
    // Ends the handle, kept or not.
    void release();
    // The statement prepared for the text, prepared once per open and kept for its next use.
    std::shared_ptr<QSqlQuery> prepared(const QString& sql);
    static constexpr qsizetype kMaxPreparedQueries = 64;
    [[noreturn]] void fail(const class QSqlError& error, const QString& what) const;
    // Drops the schema lists when the file's schema changed since they were read (once after each open).
    void checkSchemaLists();
    void forgetSchemaLists();

    QString m_name;
    QSqlDatabase m_db;
    QString m_connectionString;
    int m_transactionDepth = 0;
    int m_busyTimeoutMs = 5000;
    QHash<QString, QList<ColumnInfo>> m_columnCache;
    std::optional<QStringList> m_tableCache;
    // The file's schema version the lists were read at; checked again after each open.
    std::optional<qint64> m_listedSchemaVersion;
    bool m_schemaCheckDue = true;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_queries;
    bool m_reuseHandle = false;
    // Closed with the handle kept: the file it was opened on, and that file's identity then.
    bool m_parked = false;
    QString m_parkedPath;
    std::optional<std::pair<quint64, quint64>> m_parkedIdentity;
    // The identity of the file when it was opened.
    std::optional<std::pair<quint64, quint64>> m_openedIdentity;
    int m_parkedBusyTimeoutMs = 0;
    // The write-ahead log's own syncer, made by the first LaterSync that needs it.
    std::unique_ptr<LogSyncer> m_logSyncer;
    std::optional<SyncSettings> m_syncSettings;
};

// While it lives, commits of the connection are written without SQLite's own sync of the write-ahead log;
// each commit that wrote to the log has it synced at once on a thread of the connection's own, beside
// whatever the caller does next, and the caller waits for that (Connection::waitUntilDurable) before anyone
// may rely on what was written. A connection that keeps no such log, does not sync at every commit, or is
// inside a transaction when the scope begins commits as ever.
class LaterSync
{
public:
    explicit LaterSync(Connection& connection);
    ~LaterSync();
    LaterSync(const LaterSync&) = delete;
    LaterSync& operator=(const LaterSync&) = delete;

private:
    static int committed(void* self, sqlite3* db, const char* name, int frames);

    Connection& m_connection;
    sqlite3* m_db = nullptr;
    int m_checkpointFrames = 0;
    // The connection's setting to go back to.
    const char* m_restore = nullptr;
    bool m_wrote = false;
};

} // namespace db
