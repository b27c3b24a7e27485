#pragma once

#include "platform/outlook/VObject.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace outlook {

// The vdir on disk: a folder tree under one root, one vCard (.vcf) or iCalendar (.ics) file per item, or a file of
// many (an address book's export). It reads files a component at a time, keeps an index from entry id to where the
// item was found, and refuses folder ids that lead outside the root. Broken cards and files are skipped with a log
// line.
class Store
{
public:
    // A reader that takes a whole file into memory at once (to write one of its items back) reads no file larger
    // than this; reading item by item has no bound on a file, only on each item (kMaxComponentSize).
    static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
    // A contact's key is kept in a column of this many characters (the calls' CallerGUID and CalledGUID).
    static constexpr int kMaxKeySize = 255;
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

    // Every top-level component of the file, read now and not kept, strictly (a card that does not end fails the
    // whole file): what an item's save writes back. Empty when it cannot be read (or is larger than kMaxFileSize),
    // with the reason in `error`.
    static QList<VComponent> read(const QString& file, QString* error);
    // Every top-level component of the file, read as the contact imports read it: a card that does not end or is
    // too large is passed over with a log line that names the line it begins on, and its place is held by a
    // component without a name (no item), so that the cards after it keep their places and entry ids. A file that
    // cannot be read, or the rest of it after a line that is no content line, is passed over with a log line.
    // Kept until the file changes.
    QList<VComponent> load(const QString& file);
    // The same, read now and not kept; `filters` chooses what is kept of each component.
    static QList<VComponent> readOrSkip(const QString& file, const LineFilters& filters = {});

    // Where an item is: its file and its place among the file's components (from 0); and, when known, the byte its
    // BEGIN line starts at with the file's size and time then: while the file stays so, the item is read from
    // there alone.
    struct Location
    {
        Location() = default;
        Location(QString file, int place, qint64 offset = -1, qint64 size = -1, QDateTime modified = {})
            : file(std::move(file)), place(place), offset(offset), size(size), modified(std::move(modified))
        {
        }

        QString file;
        int place = -1;
        qint64 offset = -1;
        qint64 size = -1;
        QDateTime modified;
    };
    // An item read: where, and its component.
    struct Found
    {
        Location where;
        VComponent component;
    };
    // The items of a file one at a time, read as readOrSkip reads them, each as soon as it is read: `take` gets the
    // component (to keep, move it away) and where it is, and says whether to read on. Memory stays that of one
    // item however many the file holds. False when the file cannot be read at all (with a log line).
    static bool eachItem(const QString& file, const LineFilters& filters,
                         const std::function<bool(VComponent& component, const Location& where)>& take);
    // How many items the folder's own item files hold (not its subfolders'), as its Items count them, read a card at
    // a time and kept nowhere, this store's cache included: memory stays that of one card however many the folder
    // holds, so a store of its own counts an export of any size off the window's thread. None when `cancelled`, asked
    // before each card, says so.
    std::optional<int> countItems(const QString& dir, const std::function<bool()>& cancelled = {}) const;
    // The item at a place of a file: read from its offset while the file is as the location says, else, with
    // `scan`, by reading the file up to its place (the items before it are passed over unkept). None when it is no
    // item (gone, a card that does not end, too large) or cannot be reached without a scan.
    static std::optional<Found> readAt(const Location& where, bool scan, const LineFilters& filters = {});

    // The item file at that path below the root (as pathBelowRoot gives it); none when it leaves the root (by "..",
    // an absolute path or a link) or is no item file there.
    std::optional<QString> itemFile(const QString& path) const;
    // A file's path below the root, through no link: one file has one path, however it was reached.
    QString pathBelowRoot(const QString& file) const;

    // The item with that entry id or contact key, as far as the store knows where it is without looking through
    // its folders: where a lookup or the number buffer last found it, or where the key itself says (a contact key,
    // or the entry id of an item without UID), each read and checked. Reads one item of one file at most (a file's
    // first item, or one at a known offset), so it is what the window's thread asks; none when the store knows no
    // place of it, or the item there is not it any more.
    std::optional<Found> lookUpKnown(const QString& key);
    // The item with that entry id or contact key, looked for by a store of its own off the window's thread: where
    // the key says, then at the places `seen` (where another look saw its entry id), then the first item with that
    // entry id (a contact key's UID) through the whole tree from the root, in walk order. Stops, with none, when
    // `cancelled` says so.
    std::optional<Found> lookThrough(const QString& key, const QList<Location>& seen = {},
                                     const std::function<bool()>& cancelled = {});
    // A lookup found the item with that key there (read by a store of its own): the next look for it reads there.
    void noteFound(const QString& key, const Location& where);
    // After a save: the file now holds the item with that entry id at that place.
    void noteSaved(const QString& uid, const QString& file, int place);
    // Where items are, by entry id, as a walk of another store on the same root found them (the number buffer's,
    // on a thread of its own): the next look for one of them reads there alone. They replace the places an earlier
    // walk gave; a place a lookup noted since stays where the walk has none. Like every entry, each is checked when
    // used.
    void noteLocations(QHash<QString, Location> found);

    // The UID an item holds (its VCARD's or VJOURNAL's UID).
    static QString uidOf(const VComponent& component);
    // The entry id of the item at `place` in a file: its UID, or, for the many exports that leave the UID
    // out, the file's path below the root, followed for any card after a file's first by "#" and its
    // place counted from 1 ("people.vcf#3"); these stay the same across restarts and rebuilds of the
    // number buffer. Empty for an item without UID that has no file yet.
    QString entryIdOf(const VComponent& component, const QString& file, int place = 0) const;
    // The key a call keeps of a contact: the very card, also where two cards share a UID (a card copied and
    // edited keeps it). For an item with a UID and a file, the UID followed by "?card=" and the path its entry id
    // would have without UID ("anna?card=contacts/anna.vcf", "b-uid?card=contacts/export.vcf#3"); otherwise its
    // entry id. A key longer than kMaxKeySize is the UID alone. A key is looked up where it says, and where the
    // card is not there any more, by its UID; an entry id kept earlier is looked up as before.
    QString keyOf(const VComponent& component, const QString& file, int place = 0) const;
    // The UID and place a contact key names; none for a key of another form (an entry id).
    struct KeyPlace
    {
        QString uid;
        QString path; // below the root
        int place = 0;
    };
    static std::optional<KeyPlace> placeOfKey(const QString& key);

private:
    struct CachedFile
    {
        QDateTime modified;
        qint64 size = -1;
        QList<VComponent> components;
    };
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
    // The item a key's own words place (a contact key, an entry id of an item without UID); none for a UID.
    std::optional<Location> placeNamed(const QString& key) const;
    // Whether the item read there is the one with that key.
    bool isItem(const QString& key, const Found& found) const;

    QString m_root; // canonical, without trailing "/"
    QHash<QString, CachedFile> m_cache;
    QHash<QString, Location> m_index;
};

} // namespace outlook
