#include "platform/registry/Registry.h"

#include "platform/paths/Paths.h"
#include "platform/registry/RegistryBatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <charconv>
#include <iterator>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>
#include <unordered_map>

namespace registry {
namespace {

// Several processes share a hive; a writer waits this long for another's transaction to end.
constexpr int kBusyTimeoutMs = 30000;

// Lowers A to Z from `from` on, in place; false (the text then half lowered) at the first character past
// ASCII, which only the Unicode tables fold.
bool lowerAscii(QString& text, qsizetype from)
{
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = from; i < text.size(); ++i) {
        if (out[i] >= 0x80)
            return false;
        if (out[i] >= u'A' && out[i] <= u'Z')
            out[i] = char16_t(out[i] + (u'a' - u'A'));
    }
    return true;
}

// The form names are matched by, as the file stores it. Names are nearly always plain ASCII, where folding is
// lowering A to Z: the Unicode tables cost more than the rest of a read the hive already knows.
QString fold(const QString& name)
{
    const auto* text = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype size = name.size();
    qsizetype i = 0;
    for (; i < size && text[i] < 0x80; ++i) {
        if (text[i] >= u'A' && text[i] <= u'Z')
            break;
    }
    if (i == size)
        return name;
    QString folded = name;
    return lowerAscii(folded, i) ? folded : name.toCaseFolded();
}

QStringList splitPath(const QString& path)
{
    QStringList parts;
    for (const QString& p : path.split('\\')) {
        if (!p.isEmpty())
            parts.append(p);
    }
    return parts;
}

// Prepared statements of the open hives, kept for reuse: parsing the SQL again on every call cost more than
// running it. Keyed by the text's address (every statement text is a literal). Used only under the hive lock.
struct CachedStatement
{
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
};

// Node-based maps: a Statement keeps a pointer to its entry while others are added.
using StatementCache = std::unordered_map<sqlite3*, std::unordered_map<const char*, CachedStatement>>;

StatementCache& statementCache()
{
    static StatementCache cache;
    return cache;
}

void finalizeStatements(sqlite3* db)
{
    const auto it = statementCache().find(db);
    if (it == statementCache().end())
        return;
    for (const auto& [sql, cached] : it->second)
        sqlite3_finalize(cached.stmt);
    statementCache().erase(it);
}

class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        CachedStatement& cached = statementCache()[db][sql];
        if (!cached.inUse) {
            if (!cached.stmt &&
                sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached.stmt, nullptr) != SQLITE_OK)
                cached.stmt = nullptr;
            if (cached.stmt) {
                cached.inUse = true;
                m_cached = &cached;
                m_stmt = cached.stmt;
                return;
            }
        }
        // The same statement is still running further up (a recursion): this one gets a copy of its own.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement()
    {
        if (!m_cached) {
            sqlite3_finalize(m_stmt);
            return;
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_cached->inUse = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, const QString& v)
    {
        const QByteArray utf8 = v.toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, const QByteArray& v)
    {
        // A zero-length blob is still a blob, never NULL.
        sqlite3_bind_blob(m_stmt, i, v.isEmpty() ? "" : v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    bool step()
    {
        m_rc = m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE;
        return m_rc == SQLITE_ROW;
    }
    // After the last step: every row was read, not cut short by an error.
    bool finished() const { return m_rc == SQLITE_DONE; }
    bool exec()
    {
        if (!m_stmt)
            return false;
        const int rc = sqlite3_step(m_stmt);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                                 sqlite3_column_bytes(m_stmt, col));
    }
    QByteArray blob(int col) const
    {
        const void* p = sqlite3_column_blob(m_stmt, col);
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    CachedStatement* m_cached = nullptr;
    int m_rc = SQLITE_OK;
};

// One open connection per hive file, reopened when the file's path changes (tests move CALINDO_HOME).
class Hive
{
public:
    ~Hive() { close(); }

    sqlite3* open(const QString& file)
    {
        // Inside a batch the file stays as it is until the batch ends: reopening would end its transaction.
        // The file is asked for by its encoded name: QFile's own check cost more than the read it guards.
        if (m_db && file == m_file && (batchDepth > 0 || ::access(m_encodedFile.constData(), F_OK) == 0))
            return m_db;
        close();
        paths::ensureDir(QFileInfo(file).absolutePath());
        const bool existed = QFile::exists(file);
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            close();
            return nullptr;
        }
        if (!existed)
            paths::makePrivate(file);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        if (!exec("CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL, "
                  "folded TEXT NOT NULL, UNIQUE(parent, folded));"
                  "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, "
                  "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
                  "UNIQUE(key, folded));"
                  "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES (1, NULL, '', '');")) {
            close();
            return nullptr;
        }
        m_file = file;
        m_encodedFile = QFile::encodeName(file);
        return m_db;
    }

    bool exec(const char* sql) { return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // One statement, prepared once: the transaction statements around every call were parsed anew each time.
    bool run(const char* sql)
    {
        if (!m_db)
            return false;
        Statement statement(m_db, sql);
        return statement.exec();
    }
    sqlite3* handle() const { return m_db; }

    // Nesting depth of the batches holding a transaction open on this hive (see registry::Batch).
    int batchDepth = 0;
    // Nesting depth of the read batches holding a read transaction open on this hive (registry::ReadBatch).
    int readDepth = 0;

    // A write ends the read transaction of a read batch: it could not take the write lock inside it once
    // another connection has committed. Reads after it check the file's version again, each on its own.
    void endRead()
    {
        if (readDepth == 0)
            return;
        readDepth = 0;
        run("COMMIT");
    }

    // Values this connection read or wrote, by folded key path and name; an entry without a value is one
    // known to be absent. Settings are read and saved on every call while they rarely change; the
    // entries hold only while no other connection has committed to the file (its data version).
    QHash<QString, std::optional<Value>> known;
    qint64 knownVersion = -1;
    // Counts the write transactions and savepoints that ended without their changes.
    quint64 writesUndone = 0;

    void forgetValues()
    {
        known.clear();
        knownVersion = -1;
    }

    // True when `known` may answer: inside a batch this connection holds the write lock (checked when the
    // batch began); otherwise the file's data version must be the one the entries were taken at.
    bool knownIsCurrent()
    {
        if (batchDepth > 0 || readDepth > 0)
            return knownVersion >= 0;
        return checkVersion();
    }

    bool checkVersion()
    {
        if (!m_db)
            return false;
        Statement version(m_db, "PRAGMA data_version");
        if (!version.step()) {
            forgetValues();
            return false;
        }
        const qint64 now = version.int64(0);
        if (now != knownVersion) {
            known.clear();
            knownVersion = now;
        }
        return true;
    }

    void close()
    {
        batchDepth = 0;
        readDepth = 0;
        forgetValues();
        if (m_db) {
            finalizeStatements(m_db);
            sqlite3_close_v2(m_db);
        }
        m_db = nullptr;
        m_file.clear();
        m_encodedFile.clear();
    }

private:
    sqlite3* m_db = nullptr;
    QString m_file;
    QByteArray m_encodedFile;
};

std::recursive_mutex& hiveLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The hives live until the process ends and are closed then. A hive's statements sit in the statement cache,
// which therefore has to be made first, so that it is destroyed after them.
std::unordered_map<HKEY, std::unique_ptr<Hive>>& hives()
{
    statementCache();
    static std::unordered_map<HKEY, std::unique_ptr<Hive>> all;
    return all;
}

Hive* knownHive(HKEY root)
{
    const auto it = hives().find(root);
    return it == hives().end() ? nullptr : it->second.get();
}

} // namespace

void closeHives()
{
    std::lock_guard guard(hiveLock());
    for (const auto& [root, hive] : hives())
        hive->close();
}

namespace {

// The root's hive as this process keeps it, made on first use, and the file it belongs to; null when the root
// has no file. Under the hive lock.
Hive* hiveOf(HKEY root, QString& file)
{
    file = hivePath(root);
    if (file.isEmpty())
        return nullptr;
    std::unique_ptr<Hive>& hive = hives()[root];
    if (!hive)
        hive = std::make_unique<Hive>();
    return hive.get();
}

// The root's hive, opened; null when the root has no file or it cannot be opened. Under the hive lock.
Hive* openHive(HKEY root)
{
    // A batch keeps its hive on the file it began on: no need to work the path out again for every call.
    if (Hive* held = knownHive(root); held && (held->batchDepth > 0 || held->readDepth > 0) && held->handle())
        return held;
    QString file;
    Hive* hive = hiveOf(root, file);
    return hive && hive->open(file) ? hive : nullptr;
}

// Runs fn inside one transaction on the open hive; a failed fn rolls back. Under the hive lock.
template <typename Fn>
auto inTransaction(Hive& hive, sqlite3* db, bool write, Fn fn) -> decltype(fn(static_cast<sqlite3*>(nullptr)))
{
    using Result = decltype(fn(static_cast<sqlite3*>(nullptr)));
    if (hive.readDepth > 0) {
        // A read inside a read batch reads from its transaction.
        if (!write)
            return fn(db);
        hive.endRead();
    }
    if (hive.batchDepth > 0) {
        // Inside a batch each call is a savepoint of its transaction: a failing call undoes only itself.
        if (!hive.run("SAVEPOINT call"))
            return Result{};
        Result r = fn(db);
        if (!r) {
            hive.run("ROLLBACK TO call");
            if (write)
                ++hive.writesUndone;
        }
        hive.run("RELEASE call");
        return r;
    }
    if (!hive.run(write ? "BEGIN IMMEDIATE" : "BEGIN"))
        return Result{};
    Result r = fn(db);
    const bool committed = hive.run(r ? "COMMIT" : "ROLLBACK");
    if (!committed)
        hive.run("ROLLBACK");
    if (write && (!r || !committed)) {
        ++hive.writesUndone;
        // What the transaction changed is gone, whatever was noted of it.
        hive.forgetValues();
    }
    return r;
}

// Runs fn inside one transaction on the root's hive; a failed fn rolls back.
template <typename Fn> auto withHive(HKEY root, bool write, Fn fn) -> decltype(fn(static_cast<sqlite3*>(nullptr)))
{
    using Result = decltype(fn(static_cast<sqlite3*>(nullptr)));
    std::lock_guard guard(hiveLock());
    Hive* hive = openHive(root);
    if (!hive)
        return Result{};
    return inTransaction(*hive, hive->handle(), write, std::move(fn));
}

// Drops what the root's hive knows of its values (a change to many keys at once).
void forgetValues(HKEY root)
{
    std::lock_guard guard(hiveLock());
    if (Hive* hive = knownHive(root))
        hive->forgetValues();
}

// The cache entry of a value: the key path and the value name, folded. Made for every read and write, most of
// which the cache answers, so it is built in one buffer and folded in place.
QString knownKey(const QString& path, const QString& name)
{
    // Paths as findKey reads them: separators at either end or doubled change nothing.
    const qsizetype size = path.size();
    bool plain = true;
    for (qsizetype i = 0; i < size && plain; ++i)
        plain = path[i] != QLatin1Char('\\') || (i > 0 && i + 1 < size && path[i + 1] != QLatin1Char('\\'));
    const QString normal = plain ? path : splitPath(path).join(QLatin1Char('\\'));
    // The path's length first: a value name may hold the separator and anything else.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), normal.size()).ptr;
    QString key;
    key.reserve(qsizetype(end - digits) + 1 + normal.size() + name.size());
    key.append(QLatin1StringView(digits, end)).append(QLatin1Char(':')).append(normal).append(name);
    // Letters already lowered fold to themselves: the half-lowered text folds as the whole one would.
    return lowerAscii(key, 0) ? key : key.toCaseFolded();
}

std::optional<qint64> findKey(sqlite3* db, const QString& path)
{
    qint64 id = 1;
    for (const QString& part : splitPath(path)) {
        Statement q(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        q.bind(1, id);
        q.bind(2, fold(part));
        if (!q.step())
            return std::nullopt;
        id = q.int64(0);
    }
    return id;
}

std::optional<qint64> makeKey(sqlite3* db, const QString& path)
{
    qint64 id = 1;
    for (const QString& part : splitPath(path)) {
        Statement q(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        q.bind(1, id);
        q.bind(2, fold(part));
        if (q.step()) {
            id = q.int64(0);
            continue;
        }
        Statement ins(db, "INSERT INTO keys(parent, name, folded) VALUES (?, ?, ?)");
        ins.bind(1, id);
        ins.bind(2, part);
        ins.bind(3, fold(part));
        if (!ins.exec())
            return std::nullopt;
        id = sqlite3_last_insert_rowid(db);
    }
    return id;
}

// An update in place keeps the value's position in the creation order (and its stored name case). `stored`
// (when given) receives the value as the file holds it afterwards.
bool upsertValue(sqlite3* db, qint64 key, const Value& v, Value* stored = nullptr)
{
    {
        // Rewriting the same bytes would still cost a commit's writes; settings are saved far more often
        // than they change.
        Statement cur(db, "SELECT name, type, data FROM vals WHERE key = ? AND folded = ?");
        cur.bind(1, key);
        cur.bind(2, fold(v.name));
        if (cur.step()) {
            if (stored)
                *stored = Value{cur.text(0), v.type, v.data};
            if (std::uint32_t(cur.int64(1)) == v.type && cur.blob(2) == v.data)
                return true;
        } else if (stored) {
            *stored = v;
        }
    }
    Statement upd(db, "UPDATE vals SET type = ?, data = ? WHERE key = ? AND folded = ?");
    upd.bind(1, qint64(v.type));
    upd.bindBlob(2, v.data);
    upd.bind(3, key);
    upd.bind(4, fold(v.name));
    if (!upd.exec())
        return false;
    if (sqlite3_changes(db) > 0)
        return true;
    Statement ins(db, "INSERT INTO vals(key, name, folded, type, data) VALUES (?, ?, ?, ?, ?)");
    ins.bind(1, key);
    ins.bind(2, v.name);
    ins.bind(3, fold(v.name));
    ins.bind(4, qint64(v.type));
    ins.bindBlob(5, v.data);
    return ins.exec();
}

// Removes a key with its values and everything below it. The tree is gathered by the database, level by
// level, rather than by walking it here: a tree may be far deeper than a stack. A damaged file may have its
// keys in a ring (the root's parent one of its own descendants): each key is gathered once, so the walk
// ends, and the root is never below anything, so a ring never takes the whole hive with one key.
bool removeTree(sqlite3* db, qint64 id)
{
    QList<qint64> ids;
    {
        Statement q(db, "WITH RECURSIVE below(id) AS (SELECT ? UNION "
                        "SELECT keys.id FROM keys JOIN below ON keys.parent = below.id WHERE keys.id <> 1) "
                        "SELECT id FROM below");
        q.bind(1, id);
        while (q.step())
            ids.append(q.int64(0));
        if (!q.finished())
            return false;
    }
    for (qint64 key : std::as_const(ids)) {
        Statement dv(db, "DELETE FROM vals WHERE key = ?");
        dv.bind(1, key);
        Statement dk(db, "DELETE FROM keys WHERE id = ?");
        dk.bind(1, key);
        if (!dv.exec() || !dk.exec())
            return false;
    }
    return true;
}

} // namespace

QString hivePath(HKEY root)
{
    switch (root) {
    case HKEY_CURRENT_USER:
        return paths::home() + "/registry.db";
    case HKEY_LOCAL_MACHINE:
        return paths::home() + "/registry-machine.db";
    case HKEY_CLASSES_ROOT:
        return paths::home() + "/registry-classes.db";
    case HKEY_USERS:
        return paths::home() + "/registry-users.db";
    default:
        return {};
    }
}

QString rootName(HKEY root)
{
    switch (root) {
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    default:
        return {};
    }
}

std::optional<HKEY> rootFromName(const QString& name)
{
    const QString n = name.toUpper();
    if (n == "HKEY_CURRENT_USER" || n == "HKCU")
        return HKEY_CURRENT_USER;
    if (n == "HKEY_LOCAL_MACHINE" || n == "HKLM")
        return HKEY_LOCAL_MACHINE;
    if (n == "HKEY_CLASSES_ROOT" || n == "HKCR")
        return HKEY_CLASSES_ROOT;
    if (n == "HKEY_USERS" || n == "HKU")
        return HKEY_USERS;
    return std::nullopt;
}

bool keyExists(HKEY root, const QString& path)
{
    return withHive(root, false, [&](sqlite3* db) { return findKey(db, path).has_value(); });
}

bool createKey(HKEY root, const QString& path)
{
    return withHive(root, true, [&](sqlite3* db) { return makeKey(db, path).has_value(); });
}

QStringList subKeys(HKEY root, const QString& path)
{
    QStringList out;
    withHive(root, false, [&](sqlite3* db) {
        const auto id = findKey(db, path);
        if (!id)
            return false;
        // The root is nobody's subkey, even in a damaged file that gives it a parent: listing it would lead a walk
        // down the tree back to where it started.
        Statement q(db, "SELECT name FROM keys WHERE parent = ? AND id <> 1 ORDER BY folded, name");
        q.bind(1, *id);
        while (q.step())
            out.append(q.text(0));
        return true;
    });
    return out;
}

QList<Value> values(HKEY root, const QString& path)
{
    QList<Value> out;
    withHive(root, false, [&](sqlite3* db) {
        const auto id = findKey(db, path);
        if (!id)
            return false;
        Statement q(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id");
        q.bind(1, *id);
        while (q.step())
            out.append(Value{q.text(0), std::uint32_t(q.int64(1)), q.blob(2)});
        return true;
    });
    return out;
}

namespace {

std::optional<Value> readValue(HKEY root, const QString& path, const QString& name)
{
    std::lock_guard guard(hiveLock());
    Hive* hive = openHive(root);
    if (!hive)
        return std::nullopt;
    const auto entry = knownKey(path, name);
    const bool current = hive->knownIsCurrent();
    if (current) {
        const auto it = hive->known.constFind(entry);
        if (it != hive->known.constEnd())
            return *it;
    }
    std::optional<Value> out;
    bool read = false;
    inTransaction(*hive, hive->handle(), false, [&](sqlite3* db) {
        read = true;
        const auto id = findKey(db, path);
        if (!id)
            return false;
        Statement q(db, "SELECT name, type, data FROM vals WHERE key = ? AND folded = ?");
        q.bind(1, *id);
        q.bind(2, fold(name));
        if (q.step())
            out = Value{q.text(0), std::uint32_t(q.int64(1)), q.blob(2)};
        return true;
    });
    if (current && read)
        hive->known.insert(entry, out);
    return out;
}

// The notes that live on this thread, in any order of their ends.
thread_local QList<ReadNotes*> t_readNotes;

} // namespace

ReadNotes::ReadNotes(HKEY root) : m_root(root)
{
    t_readNotes.append(this);
}

ReadNotes::~ReadNotes()
{
    t_readNotes.removeOne(this);
}

std::optional<std::optional<Value>> ReadNotes::firstRead(const QString& path, const QString& name) const
{
    const auto it = m_first.constFind(knownKey(path, name));
    if (it == m_first.constEnd())
        return std::nullopt;
    return *it;
}

void ReadNotes::note(HKEY root, const QString& path, const QString& name, const std::optional<Value>& value)
{
    if (root != m_root)
        return;
    const QString key = knownKey(path, name);
    if (!m_first.contains(key))
        m_first.insert(key, value);
}

std::optional<Value> queryValue(HKEY root, const QString& path, const QString& name)
{
    std::optional<Value> value = readValue(root, path, name);
    for (ReadNotes* notes : std::as_const(t_readNotes))
        notes->note(root, path, name, value);
    return value;
}

bool setValue(HKEY root, const QString& path, const QString& name, std::uint32_t type, const QByteArray& data)
{
    std::lock_guard guard(hiveLock());
    Hive* hive = openHive(root);
    if (!hive)
        return false;
    // What a read batch knows may be older than another connection's commit: a write goes by the file.
    hive->endRead();
    const auto entry = knownKey(path, name);
    const bool current = hive->knownIsCurrent();
    if (current) {
        // Known to hold exactly this already: nothing to write, as when the file is asked.
        const auto it = hive->known.constFind(entry);
        if (it != hive->known.constEnd() && *it && (*it)->type == type && (*it)->data == data)
            return true;
    }
    hive->known.remove(entry);
    const quint64 undone = hive->writesUndone;
    Value stored;
    const bool ok = inTransaction(*hive, hive->handle(), true, [&](sqlite3* db) {
        const auto id = makeKey(db, path);
        return id && upsertValue(db, *id, Value{name, type, data}, &stored);
    });
    if (ok && current && hive->writesUndone == undone)
        hive->known.insert(entry, stored);
    return ok;
}

bool deleteValue(HKEY root, const QString& path, const QString& name)
{
    std::lock_guard guard(hiveLock());
    Hive* hive = openHive(root);
    if (!hive)
        return false;
    hive->known.remove(knownKey(path, name));
    return inTransaction(*hive, hive->handle(), true, [&](sqlite3* db) {
        const auto id = findKey(db, path);
        if (!id)
            return false;
        Statement del(db, "DELETE FROM vals WHERE key = ? AND folded = ?");
        del.bind(1, *id);
        del.bind(2, fold(name));
        return del.exec() && sqlite3_changes(db) > 0;
    });
}

bool deleteKey(HKEY root, const QString& parentPath, const QString& name)
{
    if (splitPath(name).size() != 1)
        return false;
    // Whatever this changes is forgotten before anyone can read it again.
    const std::lock_guard guard(hiveLock());
    const auto forget = qScopeGuard([root] { forgetValues(root); });
    return withHive(root, true, [&](sqlite3* db) {
        const auto parent = findKey(db, parentPath);
        if (!parent)
            return false;
        Statement q(db, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        q.bind(1, *parent);
        q.bind(2, fold(splitPath(name).first()));
        if (!q.step())
            return false;
        const qint64 id = q.int64(0);
        Statement children(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        children.bind(1, id);
        if (children.step())
            return false;
        return removeTree(db, id);
    });
}

bool deleteTree(HKEY root, const QString& path)
{
    if (splitPath(path).isEmpty())
        return false;
    // Whatever this changes is forgotten before anyone can read it again.
    const std::lock_guard guard(hiveLock());
    const auto forget = qScopeGuard([root] { forgetValues(root); });
    return withHive(root, true, [&](sqlite3* db) {
        const auto id = findKey(db, path);
        return id && removeTree(db, *id);
    });
}

Batch::Batch(HKEY root) : m_root(root)
{
    hiveLock().lock();
    QString file;
    Hive* hive = hiveOf(root, file);
    if (!hive)
        return;
    if (hive->batchDepth > 0) {
        ++hive->batchDepth;
        m_open = true;
        return;
    }
    hive->endRead();
    // Without its transaction the batch does nothing: each call then commits on its own as usual.
    if (hive->open(file) && hive->run("BEGIN IMMEDIATE")) {
        hive->batchDepth = 1;
        m_open = true;
        // Holding the write lock, the batch sees every commit before it: the known values are checked
        // against them once, here.
        if (!hive->checkVersion())
            hive->forgetValues();
    }
}

Batch::~Batch()
{
    if (m_open) {
        Hive* hive = knownHive(m_root);
        if (hive && hive->batchDepth > 0 && --hive->batchDepth == 0 && !hive->run("COMMIT")) {
            hive->run("ROLLBACK");
            ++hive->writesUndone;
            hive->forgetValues();
        }
    }
    hiveLock().unlock();
}

ReadBatch::ReadBatch(HKEY root) : m_root(root)
{
    hiveLock().lock();
    QString file;
    Hive* hive = hiveOf(root, file);
    if (!hive)
        return;
    // A batch that writes holds its transaction already; its reads are as cheap.
    if (hive->batchDepth > 0)
        return;
    if (hive->readDepth > 0) {
        ++hive->readDepth;
        m_open = true;
        return;
    }
    // Without its transaction the read batch does nothing: each read then checks the file on its own.
    if (!hive->open(file) || !hive->run("BEGIN"))
        return;
    // The version is read inside the transaction, which it starts: every read of the batch sees the file
    // as it is now, so the known values are checked against it once, here.
    if (!hive->checkVersion()) {
        hive->run("ROLLBACK");
        return;
    }
    hive->readDepth = 1;
    m_open = true;
}

ReadBatch::~ReadBatch()
{
    if (m_open) {
        Hive* hive = knownHive(m_root);
        if (hive && hive->readDepth > 0 && --hive->readDepth == 0)
            hive->run("COMMIT");
    }
    hiveLock().unlock();
}

bool applyBatch(HKEY root, const QList<BatchOp>& ops)
{
    // Whatever this changes is forgotten before anyone can read it again.
    const std::lock_guard guard(hiveLock());
    const auto forget = qScopeGuard([root] { forgetValues(root); });
    return withHive(root, true, [&](sqlite3* db) {
        for (const BatchOp& op : ops) {
            bool ok = true;
            switch (op.kind) {
            case BatchOp::MakeKey:
                ok = makeKey(db, op.path).has_value();
                break;
            case BatchOp::RemoveTree: {
                const auto id = findKey(db, op.path);
                ok = !id || splitPath(op.path).isEmpty() || removeTree(db, *id);
                break;
            }
            case BatchOp::SetValue: {
                const auto id = makeKey(db, op.path);
                ok = id && upsertValue(db, *id, op.value);
                break;
            }
            case BatchOp::DeleteValue: {
                const auto id = findKey(db, op.path);
                if (id) {
                    Statement del(db, "DELETE FROM vals WHERE key = ? AND folded = ?");
                    del.bind(1, *id);
                    del.bind(2, fold(op.value.name));
                    ok = del.exec();
                }
                break;
            }
            }
            if (!ok)
                return false;
        }
        return true;
    });
}

} // namespace registry
