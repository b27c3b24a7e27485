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
    // How many levels below the root a walk of the tree goes: real address books nest a few levels, and a
    // tree that goes on (a generated one, or links that lead round) must not hold its reader.
    static constexpr int kMaxFolderDepth = 64;

    explicit Store(const QString& root);

    // The setting Outlook\StoreRoot, else $CALINDO_HOME/pim/.
    static QString configuredRoot();
    // Where skipped files and other notes go; by default the Qt warning log.
    static void setLogSink(std::function<void(const QString&)> sink);
    static void log(const QString& text);
    // While it lives, what this thread logs goes to `sink` instead: work on a thread of its own hands its
    // notes to the thread that writes the log.
    class ThreadLogSink
    {
    public:
        explicit ThreadLogSink(std::function<void(const QString&)> sink);
        ~ThreadLogSink();
        ThreadLogSink(const ThreadLogSink&) = delete;
        ThreadLogSink& operator=(const ThreadLogSink&) = delete;

    private:
        std::function<void(const QString&)> m_previous;
    };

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
    // Visits `top` and the folders below it, depth first, each folder before its subfolders and these in the
    // order of subfolders(): `visit` gets a folder and its item files and says whether to go into its
    // subfolders. A folder reached again (through a link) is not visited again, and folders more than
    // kMaxFolderDepth levels below the root are passed over, with one log line. The walk stops early when
    // `cancelled` says so. Its cost grows with the folders and files, not with how deep they lie.
    void walk(const QString& top, const std::function<bool(const QString& dir, const QStringList& files)>& visit,
              const std::function<bool()>& cancelled = {}) const;

    // Every top-level component of the file (a file exported by an address book often holds many cards),
    // read now and not kept: an import walks every file once, so its memory stays bounded by one file.
    // Empty when it cannot be read, with the reason in `error`.
    static QList<VComponent> read(const QString& file, QString* error);
    // Every top-level component of the file, read as the contact imports read it: a card that does not end is
    // passed over with a log line that names the line it begins on, and its place is held by a component without
    // a name (no item), so that the cards after it keep their places and entry ids. Empty (with a log line) when
    // the file cannot be read. Kept until the file changes.
    QList<VComponent> load(const QString& file);
    // The same, read now and not kept; `filters` chooses what is kept of each component.
    static QList<VComponent> readOrSkip(const QString& file, const LineFilters& filters = {});
    // The item file at that path below the root (as pathBelowRoot gives it); none when it leaves the root (by "..",
    // an absolute path or a link) or is no item file there.
    std::optional<QString> itemFile(const QString& path) const;
    // A file's path below the root, through no link: one file has one path, however it was reached.
    QString pathBelowRoot(const QString& file) const;
    // Where an item is: its file and its place among the file's components (from 0).
    struct Location
    {
        QString file;
        int place = -1;
    };
    // The item with that entry id: where it was last found (noteFound), else the first one in walk order; an
    // empty file when none has it. Only an entry id the store knows no place of, or a wrong one, walks the tree.
    Location locate(const QString& entryId);
    // A lookup found the item with that entry id there (read by a store of its own): the next look for it reads
    // that file alone, and of two items with one entry id it is the one found.
    void noteFound(const QString& entryId, const Location& where);
    // After a save: the file now holds the item with that entry id at that place.
    void noteSaved(const QString& uid, const QString& file, int place);
    // Where items are, as a walk of another store on the same root found them (the number buffer's, on a
    // thread of its own): the next look for one of them reads its file alone, not every file of the tree.
    // Like every entry, each is checked when used.
    void noteLocations(const QHash<QString, Location>& found);
    // The UID an item holds (its VCARD's or VJOURNAL's UID).
    static QString uidOf(const VComponent& component);
    // The entry id of the item at `place` in a file: its UID, or, for the many exports that leave the UID
    // out, the file's path below the root, followed for any card after a file's first by "#" and its
    // place counted from 1 ("people.vcf#3"); these stay the same across restarts and rebuilds of the
    // number buffer. Empty for an item without UID that has no file yet.
    QString entryIdOf(const VComponent& component, const QString& file, int place = 0) const;

private:
    struct CachedFile
    {
        QDateTime modified;
        qint64 size = -1;
        QList<VComponent> components;
    };
    void rebuildIndex();
    bool insideRoot(const QString& canonical) const;
    // A folder's subfolders and item files; `canonical` is the folder's own canonical path, so that only a
    // link among its entries needs its target looked up.
    struct Subfolder
    {
        QString path;
        QString canonical;
    };
    QList<Subfolder> subfoldersOf(const QString& dir, const QString& canonical) const;
    QStringList itemFilesOf(const QString& dir, const QString& canonical) const;

    QString m_root; // canonical, without trailing "/"
    QHash<QString, CachedFile> m_cache;
    QHash<QString, Location> m_uidIndex;
    bool m_indexBuilt = false;
};

} // namespace outlook
