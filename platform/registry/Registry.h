#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

// The settings registry: a tree of keys holding typed values, one SQLite file per root ("hive").
// Key and value names are case-insensitive and keep their case. Every operation is one short
// transaction. Values read or written are remembered per hive only while no other connection has
// committed to its file, so a write by one process is still seen by the next read of another.
namespace registry {

using HKEY = std::uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

// Windows' numeric value type codes.
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;

struct Value
{
    QString name; // empty for the key's unnamed default value
    std::uint32_t type = REG_NONE;
    QByteArray data; // exactly the stored bytes (REG_SZ: ANSI text and its terminating NUL)
};

// The hive file of a root: $CALINDO_HOME/registry.db for HKEY_CURRENT_USER.
QString hivePath(HKEY root);
// Closes the open hive files, so that their write-ahead logs are folded in and removed; the next call
// opens them again. Programs call it before they end.
void closeHives();
// Name of a root as written in .reg files ("HKEY_CURRENT_USER"); empty for an unknown root.
QString rootName(HKEY root);
std::optional<HKEY> rootFromName(const QString& name);

// Paths are key names joined by '\'; leading, trailing and doubled separators are ignored, so the
// empty path is the root key itself.
bool keyExists(HKEY root, const QString& path);
// Creates every missing key on the way; true when the key exists afterwards.
bool createKey(HKEY root, const QString& path);
// Subkey names, sorted without regard to case.
QStringList subKeys(HKEY root, const QString& path);
// Values in the order they were first created; the default value (empty name) included when set.
QList<Value> values(HKEY root, const QString& path);
std::optional<Value> queryValue(HKEY root, const QString& path, const QString& name);
// Creates the key path as needed. Overwriting keeps the value's place in the creation order; a value
// that already holds exactly this type and data is left as it is (nothing is written).
bool setValue(HKEY root, const QString& path, const QString& name, std::uint32_t type, const QByteArray& data);
bool deleteValue(HKEY root, const QString& path, const QString& name);
// Deletes one key that has no subkeys (false when it has some or does not exist).
bool deleteKey(HKEY root, const QString& parentPath, const QString& name);
// Deletes a key with everything below it.
bool deleteTree(HKEY root, const QString& path);

// .reg text ("Windows Registry Editor Version 5.00") of the key at path and everything below it.
QString exportText(HKEY root, const QString& path);
// Writes exportText to a file (UTF-8); true only when the whole file was written.
bool exportFile(HKEY root, const QString& path, const QString& fileName);

// Holds one transaction on a root's hive while it lives, so that a burst of changes made by this thread
// (a window saving all its options) costs one commit instead of one each. Every call inside still
// succeeds or fails on its own; what they changed is committed when the outermost batch ends. Other
// threads of the process wait for the batch; other processes see its changes only at its end.
class Batch
{
public:
    explicit Batch(HKEY root);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    HKEY m_root;
    bool m_open = false;
};

// Holds one read transaction on a root's hive while it lives, for a burst of reads by this thread (a
// lookup reading a dozen settings): the file is checked for other connections' commits once, at its
// start, rather than at every read, and every read sees the file as it was then. A write inside it
// ends it first; the reads after that check the file each on their own. Other threads of the process
// wait for it.
class ReadBatch
{
public:
    explicit ReadBatch(HKEY root);
    ~ReadBatch();
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;

private:
    HKEY m_root;
    bool m_open = false;
};

// Notes, while it lives, each value of a root that queryValue reads on the thread that made it, as it was at its
// first read (a value missing then included): what a window showed was taken from the store as it was at that
// moment, which a later comparison needs, since another program may write between the read and the comparison.
class ReadNotes
{
public:
    explicit ReadNotes(HKEY root);
    ~ReadNotes();
    ReadNotes(const ReadNotes&) = delete;
    ReadNotes& operator=(const ReadNotes&) = delete;

    // The value as it was first read; nullopt when it was not read.
    std::optional<std::optional<Value>> firstRead(const QString& path, const QString& name) const;

private:
    friend std::optional<Value> queryValue(HKEY root, const QString& path, const QString& name);
    void note(HKEY root, const QString& path, const QString& name, const std::optional<Value>& value);

    HKEY m_root;
    QHash<QString, std::optional<Value>> m_first;
};

struct ImportResult
{
    bool ok = false;
    int errorLine = 0; // 1-based line of the first problem
    QString error;
    // Something was written before the error (a text spanning hives, one of which refused its changes).
    bool partlyWritten = false;
};
// A key an import may change: the key itself and, with `below`, everything below it.
struct ImportScope
{
    HKEY root;
    QString path;
    bool below = true;
};
// The keys an import may change; a key in none of them is refused.
using ImportScopes = QList<ImportScope>;
// The largest file importFile reads; a settings backup is a few kilobytes.
constexpr qint64 kMaxImportFileBytes = 16 * 1024 * 1024;
// The deepest key an import takes, counted from below its root; settings nest a few levels.
constexpr int kMaxKeyDepth = 512;
// One value an import would write: its root, its key's path as the file spells it, the value, and whether it is
// written at all.
struct ImportValue
{
    HKEY root;
    QString path;
    Value value;
    bool write = true;
};
// Sees every value an import would write, all of them at once and before anything is written: it may change a
// value, or clear `write` to leave the value as the registry holds it; the list keeps its length and order.
using ImportFilter = std::function<void(QList<ImportValue>& values)>;
// Parses the whole text first; only a text without errors, and with scopes no key outside them, is
// written. Each hive takes all of its changes in one transaction or none.
ImportResult importText(const QString& text, const std::optional<ImportScopes>& scopes = std::nullopt,
                        const ImportFilter& keep = {});
// A file larger than kMaxImportFileBytes is refused before it is read.
ImportResult importFile(const QString& fileName, const std::optional<ImportScopes>& scopes = std::nullopt,
                        const ImportFilter& keep = {});

} // namespace registry
