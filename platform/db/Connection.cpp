#include "platform/db/Connection.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/LogSyncer.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

// A plug-in module carries its own copy of this layer, with a counter of its own, inside the host's
// process, where Qt SQL's connection names are shared: the counter's address tells the copies apart.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("calindo-db-%1-%2")
        .arg(reinterpret_cast<quintptr>(&counter), 0, 16)
        .arg(counter.fetchAndAddRelaxed(1) + 1);
}

int parseDefinedSize(const QString& declaredType)
{
    static const QRegularExpression sized(QStringLiteral("^\\s*\\w+(?:\\s+\\w+)*\\s*\\(\\s*(\\d+)\\s*\\)"));
    const QRegularExpressionMatch m = sized.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The file's device and inode: a file removed and made again under the same name is another file.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
}

} // namespace

Connection::Connection() : m_name(nextConnectionName()) {}

Connection::~Connection()
{
    release();
}

std::shared_ptr<Connection> Connection::create()
{
    return std::make_shared<Connection>();
}

bool Connection::isOpen() const
{
    return !m_parked && m_db.isValid() && m_db.isOpen();
}

void Connection::requireOpen() const
{
    if (!isOpen())
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
}

void Connection::fail(const QSqlError& error, const QString& what) const
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = what;
    bool ok = false;
    const long native = error.nativeErrorCode().toLong(&ok);
    DbError thrown(text, ok ? native : -1);
    // The engine's last system call tells an I/O error that is a full disk from one that is not.
    if (ok) {
        sqlite3* db = rawHandle();
        thrown.setDiskFull(DbError::isDiskFull(native, db ? sqlite3_system_errno(db) : 0));
        thrown.setTransactionEnded(m_transactionDepth > 0 && db && sqlite3_get_autocommit(db));
        thrown.setHeld(DbError::isHeld(native));
    }
    if (m_db.isValid())
        thrown.setFile(m_db.databaseName());
    throw thrown;
}

void Connection::open(const QString& connectionString)
{
    if (!connectionString.isEmpty())
        m_connectionString = connectionString;
    close();
    const auto parsed = ConnectionString::parse(m_connectionString);
    if (!parsed) {
        release();
        throw DbError(QStringLiteral("The connection string cannot be read: it is not a list of key=value pairs."));
    }
    const QString file = parsed->dataSource();
    if (file.isEmpty()) {
        release();
        throw DbError(QStringLiteral("The connection string names no data source."));
    }
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile()) {
        release();
        if (info.isDir())
            throw DbError(QStringLiteral("'%1' is a folder, not a database file.").arg(file));
        throw DbError(QStringLiteral("Could not find file '%1'.").arg(file));
    }
    if (m_parked) {
        if (m_parkedPath == info.absoluteFilePath() && m_parkedBusyTimeoutMs == m_busyTimeoutMs && m_parkedIdentity &&
            fileIdentity(m_parkedPath) == m_parkedIdentity) {
            m_parked = false;
            m_openedIdentity = m_parkedIdentity;
            m_schemaCheckDue = true;
            return;
        }
        release();
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(info.absoluteFilePath());
    m_openedIdentity = fileIdentity(info.absoluteFilePath());
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        release();
        fail(error, QStringLiteral("Cannot open the database '%1'.").arg(file));
    }
    // SQLite opens anything lazily; reading the schema proves that the file is a database.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QSqlError error = probe.lastError();
        probe = QSqlQuery();
        release();
        fail(error, QStringLiteral("Cannot open the database '%1'.").arg(file));
    }
    // A stored call must survive a power cut: the write-ahead log is synced at every commit, which costs
    // one sync instead of the rollback journal's several. A file that cannot take the log (read-only)
    // keeps its journal; the synchronous setting is the connection's own and always applies.
    probe.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    probe.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

void Connection::close()
{
    if (m_parked)
        return;
    // A handle is kept only between transactions: closing inside one rolls it back, as always.
    if (m_reuseHandle && isOpen() && m_transactionDepth == 0) {
        // The schema lists stay: the next open checks whether another program changed the schema.
        m_parkedPath = m_db.databaseName();
        m_parkedIdentity = fileIdentity(m_parkedPath);
        m_parkedBusyTimeoutMs = m_busyTimeoutMs;
        m_parked = true;
        return;
    }
    release();
}

sqlite3* Connection::rawHandle() const
{
    if (!m_db.isValid() || !m_db.isOpen())
        return nullptr;
    const QVariant handle = m_db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

sqlite3* Connection::handle() const
{
    requireOpen();
    sqlite3* db = rawHandle();
    if (!db)
        throw DbError(QStringLiteral("The database driver offers no SQLite handle."));
    return db;
}

QByteArray Connection::runPragma(const char* text)
{
    sqlite3* db = rawHandle();
    if (!db)
        return {};
    sqlite3_stmt* statement = nullptr;
    QByteArray value;
    if (sqlite3_prepare_v2(db, text, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

const Connection::SyncSettings* Connection::syncSettings()
{
    if (!rawHandle())
        return nullptr;
    if (!m_syncSettings) {
        SyncSettings read;
        read.synchronous = runPragma("PRAGMA synchronous").toInt();
        read.wal = runPragma("PRAGMA journal_mode") == "wal";
        read.checkpointFrames = runPragma("PRAGMA wal_autocheckpoint").toInt();
        m_syncSettings = read;
    }
    return &*m_syncSettings;
}

void Connection::noteStatement(const QString& sql)
{
    if (m_syncSettings && sql.contains(QLatin1String("pragma"), Qt::CaseInsensitive) &&
        (sql.contains(QLatin1String("synchronous"), Qt::CaseInsensitive) ||
         sql.contains(QLatin1String("journal_mode"), Qt::CaseInsensitive) ||
         sql.contains(QLatin1String("wal_autocheckpoint"), Qt::CaseInsensitive)))
        m_syncSettings.reset();
}

void Connection::applyBusyTimeout(int milliseconds)
{
    // Straight to the handle: as a PRAGMA statement this was a good part of every call's save.
    sqlite3_busy_timeout(handle(), milliseconds);
}

int Connection::waitUntilDurable()
{
    return m_logSyncer ? m_logSyncer->wait() : 0;
}

bool Connection::reserveLogSpace()
{
    requireOpen();
    if (m_transactionDepth > 0 || execute(QStringLiteral("PRAGMA journal_mode")).value(0).toString() != "wal")
        return false;
    const qint64 checkpointPages = execute(QStringLiteral("PRAGMA wal_autocheckpoint")).value(0).toLongLong();
    const qint64 pageSize = execute(QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
    if (checkpointPages <= 0 || pageSize <= 0)
        return false;
    // A commit that lengthens the log makes its sync commit the file system's journal too (the new size),
    // which took about twice the data's own sync. After each checkpoint the log is written again from its
    // start over what it already holds; writing that room once ahead gives the first commits the same.
    // What lies past the log's last valid frame never passes its checksums, so the zeros are never read as
    // pages, after a crash either. The log header is 32 bytes, each frame 24 and a page.
    constexpr qint64 kSpareFrames = 64;
    const qint64 wanted = 32 + (checkpointPages + kSpareFrames) * (pageSize + 24);
    try {
        // The write lock: no other writer appends to the log (or starts it again) while it is lengthened.
        beginTransaction();
    } catch (const DbError&) {
        return false;
    }
    bool reserved = false;
    const QByteArray log = QFile::encodeName(logPath());
    const int fd = ::open(log.constData(), O_WRONLY | O_CLOEXEC);
    struct stat st = {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        const qint64 had = st.st_size;
        reserved = had >= wanted;
        if (!reserved) {
            static const QByteArray zeros(256 * 1024, '\0');
            qint64 at = had;
            while (at < wanted) {
                const ssize_t n =
                    ::pwrite(fd, zeros.constData(), size_t(std::min<qint64>(zeros.size(), wanted - at)), at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                at += n;
            }
            // Made durable now, or the first commit's sync would carry it all.
            reserved = at >= wanted && ::fdatasync(fd) == 0;
            if (!reserved && ::ftruncate(fd, had) != 0) {
                // Left longer than it was: harmless, the log's frames end where their checksums do.
            }
        }
    }
    if (fd >= 0)
        ::close(fd);
    try {
        commitTransaction();
    } catch (const DbError&) {
        rollbackTransaction();
    }
    return reserved;
}

bool Connection::fileIsStillThere() const
{
    if (!isOpen() || !m_openedIdentity)
        return true;
    return fileIdentity(m_db.databaseName()) == m_openedIdentity;
}

void Connection::setReuseHandle(bool reuse)
{
    m_reuseHandle = reuse;
    if (!reuse && m_parked)
        release();
}

void Connection::release()
{
    // What was committed on the handle reaches the disk before the handle goes.
    m_logSyncer.reset();
    m_parked = false;
    m_parkedIdentity.reset();
    m_openedIdentity.reset();
    m_queries.clear();
    m_syncSettings.reset();
    forgetSchemaLists();
    m_transactionDepth = 0;
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

std::shared_ptr<QSqlQuery> Connection::prepared(const QString& sql)
{
    const auto cached = m_queries.constFind(sql);
    if (cached != m_queries.constEnd())
        return *cached;
    auto query = std::make_shared<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        fail(query->lastError(), sql);
    // Statements whose text names settings' tables and columns vary; the cache must not grow with them.
    if (m_queries.size() >= kMaxPreparedQueries)
        m_queries.clear();
    m_queries.insert(sql, query);
    return query;
}

Recordset Connection::execute(const QString& sql, const QVariantList& values)
{
    requireOpen();
    noteStatement(sql);
    const std::shared_ptr<QSqlQuery> held = prepared(sql);
    QSqlQuery& query = *held;
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        fail(error, sql);
    }
    const QSqlRecord record = query.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(names.size());
        for (int i = 0; i < names.size(); ++i)
            row.append(query.value(i));
        rows.append(std::move(row));
    }
    const QSqlError error = query.lastError();
    // Done with the rows: the statement lets go of its read snapshot until its next use.
    query.finish();
    if (error.isValid())
        fail(error, sql);
    return Recordset(std::move(names), std::move(rows));
}

qint64 Connection::executeCommand(const QString& sql, const QVariantList& values)
{
    requireOpen();
    noteStatement(sql);
    const std::shared_ptr<QSqlQuery> held = prepared(sql);
    QSqlQuery& query = *held;
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        fail(error, sql);
    }
    const qint64 changed = query.numRowsAffected();
    query.finish();
    if (sql.trimmed().startsWith(QLatin1String("create"), Qt::CaseInsensitive) ||
        sql.trimmed().startsWith(QLatin1String("alter"), Qt::CaseInsensitive) ||
        sql.trimmed().startsWith(QLatin1String("drop"), Qt::CaseInsensitive)) {
        forgetSchemaLists();
        m_queries.clear();
    }
    return changed;
}

void Connection::beginTransaction()
{
    requireOpen();
    if (m_transactionDepth == 0)
        executeCommand(QStringLiteral("BEGIN IMMEDIATE"));
    ++m_transactionDepth;
}

void Connection::commitTransaction()
{
    if (m_transactionDepth <= 0)
        return;
    if (m_transactionDepth == 1)
        executeCommand(QStringLiteral("COMMIT"));
    --m_transactionDepth;
}

void Connection::rollbackTransaction()
{
    if (m_transactionDepth <= 0)
        return;
    // An inner failure undoes the whole transaction; the outer levels then have nothing left to commit.
    m_transactionDepth = 0;
    if (isOpen()) {
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

void Connection::forgetSchemaLists()
{
    m_columnCache.clear();
    m_tableCache.reset();
    m_listedSchemaVersion.reset();
    m_schemaCheckDue = true;
}

void Connection::checkSchemaLists()
{
    if (!m_schemaCheckDue)
        return;
    // Any connection's schema change raises the version, so one number tells whether the lists still hold;
    // reading them again cost a schema query per table and per column looked up.
    const qint64 version = execute(QStringLiteral("PRAGMA schema_version")).value(0).toLongLong();
    if (m_listedSchemaVersion != version) {
        m_columnCache.clear();
        m_tableCache.reset();
        m_listedSchemaVersion = version;
    }
    m_schemaCheckDue = false;
}

QStringList Connection::tables()
{
    requireOpen();
    checkSchemaLists();
    if (m_tableCache)
        return *m_tableCache;
    Recordset rs = execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names.append(rs.value(0).toString());
    m_tableCache = names;
    return names;
}

QStringList Connection::procedures()
{
    requireOpen();
    return QStringList();
}

QList<ColumnInfo> Connection::columns(const QString& table)
{
    requireOpen();
    checkSchemaLists();
    const QString key = table.toLower();
    const auto cached = m_columnCache.constFind(key);
    if (cached != m_columnCache.constEnd())
        return *cached;
    QList<ColumnInfo> result;
    Recordset rs = execute(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"), {table});
    for (; !rs.eof(); rs.moveNext()) {
        ColumnInfo c;
        c.name = rs.value(0).toString();
        c.declaredType = rs.value(1).toString();
        c.definedSize = parseDefinedSize(c.declaredType);
        c.notNull = rs.value(2).toInt() != 0;
        c.primaryKey = rs.value(3).toInt() != 0;
        result.append(c);
    }
    if (!result.isEmpty())
        m_columnCache.insert(key, result);
    return result;
}

int Connection::definedSize(const QString& table, const QString& column)
{
    for (const ColumnInfo& c : columns(table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c.definedSize;
    return -1;
}

QString Connection::quoteIdentifier(const QString& name)
{
    QString doubled = name;
    doubled.replace('"', QStringLiteral("\"\""));
    return '"' + doubled + '"';
}

QString Connection::checkedTable(const QString& table)
{
    for (const QString& name : tables())
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return quoteIdentifier(name);
    throw DbError(QStringLiteral("no such table: %1").arg(table), 1);
}

QString Connection::checkedColumn(const QString& table, const QString& column)
{
    checkedTable(table);
    for (const ColumnInfo& c : columns(table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return quoteIdentifier(c.name);
    throw DbError(QStringLiteral("no such column: %1").arg(column), 1);
}

LaterSync::LaterSync(Connection& connection) : m_connection(connection)
{
    if (!connection.isOpen() || connection.m_transactionDepth > 0)
        return;
    // SQLite syncs at every commit only from FULL on; below that no commit was promised to be on disk.
    const Connection::SyncSettings* settings = connection.syncSettings();
    if (!settings || settings->synchronous < 2 || !settings->wal)
        return;
    sqlite3* db = connection.handle();
    // A transaction begun by a statement of the caller's own commits after the scope, with SQLite's sync.
    if (!sqlite3_get_autocommit(db))
        return;
    if (!connection.m_logSyncer) {
        // A read makes SQLite open (and if need be create) the log of a file just switched to it.
        connection.runPragma("PRAGMA schema_version");
        connection.m_logSyncer = std::make_unique<LogSyncer>(connection.logPath());
    }
    if (!connection.m_logSyncer->isOpen()) {
        connection.m_logSyncer.reset();
        return;
    }
    connection.runPragma("PRAGMA synchronous=NORMAL");
    m_db = db;
    m_restore = settings->synchronous == 2 ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA";
    m_checkpointFrames = settings->checkpointFrames;
    // Tells which commits wrote to the log: a save that changed nothing writes nothing and needs no sync.
    sqlite3_wal_hook(db, &LaterSync::committed, this);
}

LaterSync::~LaterSync()
{
    // A handle let go meanwhile took its settings with it; a kept one gets them back.
    if (!m_db || m_connection.rawHandle() != m_db)
        return;
    // The sync first: what the connection commits from here on is synced by SQLite again, whenever the
    // setting is back.
    if (m_wrote && m_connection.m_logSyncer)
        m_connection.m_logSyncer->request();
    // Back to SQLite's own hook, which is what checkpoints the log now and then.
    sqlite3_wal_autocheckpoint(m_db, m_checkpointFrames);
    m_connection.runPragma(m_restore);
}

int LaterSync::committed(void* self, sqlite3* db, const char* name, int frames)
{
    auto* scope = static_cast<LaterSync*>(self);
    scope->m_wrote = true;
    // What SQLite's own hook does, which this one stands in for meanwhile. A checkpoint syncs the log
    // itself before it copies anything into the database.
    if (scope->m_checkpointFrames > 0 && frames >= scope->m_checkpointFrames)
        sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

} // namespace db
