#pragma once

#include "platform/outlook/VObject.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace outlook {

// The vdir on disk: a folder tree under one root, one vCard (.vcf) or iCalendar (.ics) file per item.
// It reads files once per change (by time and size), keeps an index from UID to file, and refuses
// folder ids that lead outside the root. Broken or oversized files are skipped with a log line.
class Store
{
public:
    // Files larger than this are not read: a contact with an inline photo stays far below it.
    static constexpr qint64 kMaxFileSize = kMaxTextSize;

    explicit Store(const QString& root);

    // The setting Outlook\StoreRoot, else $CALINDO_HOME/pim/.
    static QString configuredRoot();
    // Where skipped files and other notes go; by default the Qt warning log.
    static void setLogSink(std::function<void(const QString&)> sink);
    static void log(const QString& text);

    QString root() const { return m_root; }
    // The folder of an id (its path below the root; empty is the root itself); none when the id leaves
    // the root (by "..", an absolute path or a link) or names no folder.
    std::optional<QString> folderPath(const QString& id) const;
    QString folderId(const QString& path) const;
    // The subfolders in name order, without hidden ones, ones outside the root, and links back to the
    // folder itself or one above it (so a walk down the tree ends).
    QStringList subfolders(const QString& dir) const;
    // The item files of a folder in file-name order.
    QStringList itemFiles(const QString& dir) const;

    // The file's first component, read now and not kept: an import walks every file once, so its memory
    // stays bounded by one item. None when it cannot be read, with the reason in `error`.
    static std::optional<VComponent> read(const QString& file, QString* error);
    // The file's first component; none (with a log line) when it cannot be read.
    std::optional<VComponent> load(const QString& file);
    // The file of the item with that entry id (the first one in walk order); empty when none has it.
    QString fileOfUid(const QString& uid);
    // After a save: the file now holds the item with that entry id.
    void noteSaved(const QString& uid, const QString& file);
    // The UID an item file holds (its VCARD's or VJOURNAL's UID).
    static QString uidOf(const VComponent& component);
    // The entry id of the item a file holds: its UID, or, for the many exports that leave the UID out, the
    // file's path below the root, which stays the same across restarts and rebuilds of the number buffer.
    // Empty for an item without UID that has no file yet.
    QString entryIdOf(const VComponent& component, const QString& file) const;

private:
    struct CachedFile
    {
        QDateTime modified;
        qint64 size = -1;
        std::optional<VComponent> component;
    };
    void rebuildIndex();
    bool insideRoot(const QString& canonical) const;

    QString m_root; // canonical, without trailing "/"
    QHash<QString, CachedFile> m_cache;
    QHash<QString, QString> m_uidIndex;
    bool m_indexBuilt = false;
};

} // namespace outlook
