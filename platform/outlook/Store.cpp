#include "platform/outlook/Store.h"

#include "platform/ansi/Ansi.h"
#include "platform/ansi/PlainText.h"
#include "platform/outlook/ContactItem.h"
#include "platform/paths/HomePaths.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <tuple>
#include <vector>

namespace outlook {

namespace {

std::function<void(const QString&)>& logSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

std::function<void(const QString&)>& threadLogSink()
{
    thread_local std::function<void(const QString&)> sink;
    return sink;
}

bool isItemFile(const QString& name)
{
    return name.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive);
}

// The bytes of an item file, within the bound of what is read; none when it cannot be read, with the reason.
std::optional<QByteArray> fileText(const QString& file, QString* why)
{
    QFile f(file);
    const QFileInfo info(file);
    if (!info.isFile())
        *why = QStringLiteral("the file does not exist");
    else if (info.size() > Store::kMaxFileSize)
        *why = QStringLiteral("larger than %1 bytes").arg(Store::kMaxFileSize);
    else if (!f.open(QIODevice::ReadOnly))
        *why = f.errorString();
    else
        return f.read(Store::kMaxFileSize + 1);
    return std::nullopt;
}

} // namespace

Store::Store(const QString& root)
{
    const QString canonical = QFileInfo(root).canonicalFilePath();
    m_root = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(root).absoluteFilePath()) : canonical;
}

QString Store::configuredRoot()
{
    const auto text = [](const QString& path, const QString& name) {
        const auto value = registry::queryValue(registry::HKEY_CURRENT_USER, path, name);
        if (!value || (value->type != registry::REG_SZ && value->type != registry::REG_EXPAND_SZ))
            return QString();
        QByteArray data = value->data;
        const qsizetype nul = data.indexOf('\0');
        if (nul >= 0)
            data.truncate(nul);
        return ansi::toUnicode(data).trimmed();
    };
    const QString product = QStringLiteral("Software\\Veloran\\Calindo");
    const QString root = text(product + QStringLiteral("\\Outlook"), QStringLiteral("StoreRoot"));
    if (!root.isEmpty())
        // A store in the home is this home's, wherever the home now lies.
        return paths::fromStored(
            root, {text(product, QLatin1String(paths::kSetUpHomeValue)), text(product, QStringLiteral("InstallDir"))},
            paths::home());
    return paths::home() + QStringLiteral("/pim/");
}

void Store::setLogSink(std::function<void(const QString&)> sink)
{
    logSink() = std::move(sink);
}

Store::ThreadLogSink::ThreadLogSink(std::function<void(const QString&)> sink) : m_previous(std::move(threadLogSink()))
{
    threadLogSink() = std::move(sink);
}

Store::ThreadLogSink::~ThreadLogSink()
{
    threadLogSink() = std::move(m_previous);
}

void Store::log(const QString& text)
{
    if (threadLogSink())
        threadLogSink()(text);
    else if (logSink())
        logSink()(text);
    else
        qWarning().noquote() << text;
}

bool Store::insideRoot(const QString& canonical) const
{
    return canonical == m_root || canonical.startsWith(m_root + QLatin1Char('/'));
}

std::optional<QString> Store::folderPath(const QString& id) const
{
    QString relative = id;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)))
        return std::nullopt;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return std::nullopt;
    const QString path = relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
    const QFileInfo info(path);
    if (!info.isDir())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    if (!insideRoot(canonical))
        return std::nullopt;
    return QDir::cleanPath(path);
}

QString Store::folderId(const QString& path) const
{
    const QString relative = QDir(m_root).relativeFilePath(path);
    return relative == QLatin1String(".") ? QString() : relative;
}

QStringList Store::subfolders(const QString& dir) const
{
    QStringList result;
    for (const Subfolder& sub : subfoldersOf(dir, QFileInfo(dir).canonicalFilePath()))
        result << sub.path;
    return result;
}

QList<Store::Subfolder> Store::subfoldersOf(const QString& dir, const QString& canonical) const
{
    QList<Subfolder> result;
    if (canonical.isEmpty() || !insideRoot(canonical))
        return result;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // A folder that is no link lies where its parent does: only a link's target is looked up, which
        // keeps a walk down a deep tree from resolving every path from the top again.
        if (!entry.isSymLink()) {
            result.append({entry.absoluteFilePath(), canonical + QLatin1Char('/') + entry.fileName()});
            continue;
        }
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || !insideRoot(target))
            continue;
        // A link to this folder or one above it would make a walk down the tree go round for ever.
        if (canonical == target || canonical.startsWith(target + QLatin1Char('/')))
            continue;
        result.append({entry.absoluteFilePath(), target});
    }
    return result;
}

QStringList Store::itemFiles(const QString& dir) const
{
    return itemFilesOf(dir, QFileInfo(dir).canonicalFilePath());
}

QStringList Store::itemFilesOf(const QString& dir, const QString& canonical) const
{
    QStringList result;
    if (canonical.isEmpty() || !insideRoot(canonical))
        return result;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (isItemFile(entry.fileName()) && (!entry.isSymLink() || insideRoot(entry.canonicalFilePath())))
            result << entry.absoluteFilePath();
    return result;
}

void Store::walk(const QString& top, const std::function<bool(const QString&, const QStringList&)>& visit,
                 const std::function<bool()>& cancelled) const
{
    struct Pending
    {
        Subfolder folder;
        int depth = 0;
    };
    // Levels count from the root, so that every walk reaches the same folders, whichever folder it starts at.
    const QString topCanonical = QFileInfo(top).canonicalFilePath();
    const QString below = topCanonical == m_root ? QString() : topCanonical.mid(m_root.size() + 1);
    const int topDepth = int(below.isEmpty() ? 0 : below.count(QLatin1Char('/')) + 1);
    std::vector<Pending> pending{{{QDir::cleanPath(top), topCanonical}, topDepth}};
    QSet<QString> seen;
    bool cutTold = false;
    while (!pending.empty()) {
        if (cancelled && cancelled())
            return;
        const Pending next = std::move(pending.back());
        pending.pop_back();
        const Subfolder& folder = next.folder;
        if (folder.canonical.isEmpty() || !insideRoot(folder.canonical) || seen.contains(folder.canonical))
            continue;
        seen.insert(folder.canonical);
        if (!visit(folder.path, itemFilesOf(folder.path, folder.canonical)))
            continue;
        const QList<Subfolder> subs = subfoldersOf(folder.path, folder.canonical);
        if (next.depth >= kMaxFolderDepth) {
            if (!subs.isEmpty() && !cutTold) {
                cutTold = true;
                log(QStringLiteral("Address book: the subfolders of %1 are more than %2 levels deep and are not read")
                        .arg(plaintext::outsideText(folderId(folder.path), 255))
                        .arg(kMaxFolderDepth));
            }
            continue;
        }
        // Taken from the back: the first subfolder is visited first.
        for (auto sub = subs.crbegin(); sub != subs.crend(); ++sub)
            pending.push_back({*sub, next.depth + 1});
    }
}

namespace {

// The mark between a contact key's UID and its place.
const QString kCardMark = QStringLiteral("?card=");

// What a look for an entry id keeps of each item: its UID alone.
class UidLine : public LineFilter
{
public:
    bool keep(const VProperty& line) override { return line.name == QLatin1String("UID"); }
};

LineFilters uidLines()
{
    return [](const QString&) -> std::unique_ptr<LineFilter> { return std::make_unique<UidLine>(); };
}

// A path with a place after it ("people.vcf#3"), as the entry ids of items without UID end: the path and the place
// from 0. A path's own "#" is no place: an item file's name ends in its suffix.
QPair<QString, int> pathAndPlace(const QString& text)
{
    const qsizetype hash = text.lastIndexOf(QLatin1Char('#'));
    if (hash > 0) {
        bool number = false;
        const int counted = text.mid(hash + 1).toInt(&number);
        if (number && counted >= 1 && text.mid(hash + 1).size() <= 9 && isItemFile(text.left(hash)) &&
            text.at(hash + 1).isDigit())
            return {text.left(hash), counted - 1};
    }
    return {text, 0};
}

// Reads a file's top-level components one at a time and logs what it passes over: a card that does not end, one
// too large to keep, the rest of a file after a line that is no content line, a file that cannot be read. `take`
// gets each component read with where it is (those passed over too), and says whether to read on. False when
// nothing of the file could be read.
bool readEach(const QString& file, const LineFilters& filters,
              const std::function<bool(ReadComponent&, const Store::Location&)>& take)
{
    QFile f(file);
    const QFileInfo info(file);
    QString why;
    if (!info.isFile())
        why = QStringLiteral("the file does not exist");
    else if (!f.open(QIODevice::ReadOnly))
        why = f.errorString();
    if (!why.isEmpty()) {
        Store::log(QStringLiteral("Address book: skipped %1: %2").arg(file, why));
        return false;
    }
    Store::Location where{file, 0, -1, info.size(), info.lastModified()};
    ComponentReader reader(f, true, filters);
    ReadComponent read;
    int place = 0;
    while (reader.next(read)) {
        // Named as far as it was read, so that the user finds the card; the cards after it are read on.
        if (!read.ended || read.tooLarge) {
            const QString name = plaintext::outsideText(cardName(read.component), 255);
            Store::log(QStringLiteral("Address book: %1; it is skipped")
                           .arg(read.ended ? tooLargeCardText(file, read.line, name)
                                           : unendedCardText(file, read.line, name)));
        }
        where.place = place++;
        where.offset = read.offset;
        if (!take(read, where))
            return true;
    }
    if (!reader.error().isEmpty()) {
        Store::log(place == 0
                       ? QStringLiteral("Address book: skipped %1: %2").arg(file, reader.error())
                       : QStringLiteral("Address book: the rest of %1 is skipped: %2").arg(file, reader.error()));
        return place > 0;
    }
    if (place == 0) {
        Store::log(QStringLiteral("Address book: skipped %1: it holds no item").arg(file));
        return false;
    }
    return true;
}

bool isWhole(const ReadComponent& read)
{
    return read.ended && !read.tooLarge && !read.component.name.isEmpty();
}

} // namespace

QList<VComponent> Store::load(const QString& file)
{
    const QFileInfo info(file);
    if (!info.isFile()) {
        m_cache.remove(file);
        return {};
    }
    CachedFile& cached = m_cache[file];
    if (cached.size == info.size() && cached.modified == info.lastModified())
        return cached.components;
    cached.size = info.size();
    cached.modified = info.lastModified();
    cached.components.clear();
    cached.components = readOrSkip(file);
    return cached.components;
}

QList<VComponent> Store::readOrSkip(const QString& file, const LineFilters& filters)
{
    QList<VComponent> components;
    readEach(file, filters, [&](ReadComponent& read, const Location&) {
        // A card passed over keeps its place, so that the cards after it keep theirs.
        components << (isWhole(read) ? std::move(read.component) : VComponent{});
        return true;
    });
    return components;
}

bool Store::eachItem(const QString& file, const LineFilters& filters,
                     const std::function<bool(VComponent&, const Location&)>& take)
{
    return readEach(file, filters, [&](ReadComponent& read, const Location& where) {
        return !isWhole(read) || take(read.component, where);
    });
}

std::optional<int> Store::countItems(const QString& dir, const std::function<bool()>& cancelled) const
{
    int count = 0;
    for (const QString& file : itemFiles(dir)) {
        if (cancelled && cancelled())
            return std::nullopt;
        // Each card is read whole, as the folder's items are, so that a card too large to keep is passed over here
        // too; it is gone as soon as it is counted.
        eachItem(file, {}, [&](VComponent&, const Location&) {
            ++count;
            return !(cancelled && cancelled());
        });
    }
    if (cancelled && cancelled())
        return std::nullopt;
    return count;
}

std::optional<Store::Found> Store::readAt(const Location& where, bool scan, const LineFilters& filters)
{
    if (where.file.isEmpty() || where.place < 0)
        return std::nullopt;
    QFile f(where.file);
    const QFileInfo info(where.file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Found found{where, {}};
    found.where.size = info.size();
    found.where.modified = info.lastModified();
    const bool unchanged = where.offset >= 0 && where.size == info.size() && where.modified == info.lastModified();
    if (!unchanged && !scan)
        return std::nullopt;
    // The items before it are read for their ends alone.
    const LineFilters nothing = [](const QString&) -> std::unique_ptr<LineFilter> {
        struct None : LineFilter
        {
            bool keep(const VProperty&) override { return false; }
        };
        return std::make_unique<None>();
    };
    ComponentReader reader(f, true, unchanged || where.place == 0 ? filters : nothing);
    ReadComponent read;
    if (unchanged) {
        if (!reader.seek(where.offset) || !reader.next(read) || !isWhole(read) || read.offset != where.offset)
            return std::nullopt;
    } else {
        for (int place = 0;; ++place) {
            if (place == where.place)
                reader.setFilters(filters);
            if (!reader.next(read))
                return std::nullopt;
            if (place == where.place)
                break;
        }
        if (!isWhole(read))
            return std::nullopt;
    }
    found.where.offset = read.offset;
    found.component = std::move(read.component);
    return found;
}

std::optional<QString> Store::itemFile(const QString& path) const
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) || !isItemFile(path))
        return std::nullopt;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return std::nullopt;
    const QString file = QDir::cleanPath(m_root + QLatin1Char('/') + path);
    const QFileInfo info(file);
    if (!info.isFile() || !insideRoot(info.canonicalFilePath()))
        return std::nullopt;
    return file;
}

QString Store::pathBelowRoot(const QString& file) const
{
    // The canonical path, so that a file reached through a link inside the store has one path.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return QDir(m_root).relativeFilePath(canonical.isEmpty() ? QDir::cleanPath(file) : canonical);
}

QList<VComponent> Store::read(const QString& file, QString* error)
{
    QString why;
    QList<VComponent> result;
    if (const std::optional<QByteArray> text = fileText(file, &why))
        result = parseComponents(*text, &why);
    if (error)
        *error = why;
    return result;
}

QString Store::uidOf(const VComponent& component)
{
    if (component.name == QLatin1String("VCALENDAR")) {
        for (const VComponent& child : component.children)
            if (child.name == QLatin1String("VJOURNAL"))
                return uidOf(child);
        return QString();
    }
    const VProperty* uid = component.find(QStringLiteral("UID"));
    return uid ? uid->value.trimmed() : QString();
}

QString Store::entryIdOf(const VComponent& component, const QString& file, int place) const
{
    const QString uid = uidOf(component);
    if (!uid.isEmpty() || file.isEmpty())
        return uid;
    const QString path = pathBelowRoot(file);
    // An item file's name ends in its suffix, so "#" and a number never make another file's path.
    return place > 0 ? path + QLatin1Char('#') + QString::number(place + 1) : path;
}

QString Store::keyOf(const VComponent& component, const QString& file, int place) const
{
    const QString uid = uidOf(component);
    if (uid.isEmpty() || file.isEmpty())
        return entryIdOf(component, file, place);
    QString key = uid + kCardMark + pathBelowRoot(file);
    if (place > 0)
        key += QLatin1Char('#') + QString::number(place + 1);
    // Cut to its column, it would name nothing: the UID alone still finds a card of that UID.
    return key.size() <= kMaxKeySize ? key : uid;
}

std::optional<Store::KeyPlace> Store::placeOfKey(const QString& key)
{
    // The last mark: a UID may hold one, the path after it is read by pathAndPlace.
    const qsizetype mark = key.lastIndexOf(kCardMark);
    if (mark <= 0)
        return std::nullopt;
    const auto [path, place] = pathAndPlace(key.mid(mark + kCardMark.size()));
    if (!isItemFile(path))
        return std::nullopt;
    return KeyPlace{key.left(mark), path, place};
}

std::optional<Store::Location> Store::placeNamed(const QString& key) const
{
    QString path;
    int place = 0;
    if (const std::optional<KeyPlace> card = placeOfKey(key)) {
        path = card->path;
        place = card->place;
    } else {
        std::tie(path, place) = pathAndPlace(key);
    }
    const std::optional<QString> file = itemFile(path);
    if (!file)
        return std::nullopt;
    return Location{*file, place};
}

bool Store::isItem(const QString& key, const Found& found) const
{
    if (const std::optional<KeyPlace> card = placeOfKey(key))
        if (uidOf(found.component) == card->uid)
            return true;
    return entryIdOf(found.component, found.where.file, found.where.place) == key ||
           keyOf(found.component, found.where.file, found.where.place) == key;
}

std::optional<Store::Found> Store::lookUpKnown(const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    // Where it was found last; then where the key says, read from its offset when the number buffer noted the
    // place under the card's entry id, else only when it is the file's first item.
    QList<Location> places;
    if (const auto noted = m_index.constFind(key); noted != m_index.constEnd())
        places << *noted;
    if (const std::optional<Location> named = placeNamed(key)) {
        Location where = *named;
        const std::optional<KeyPlace> card = placeOfKey(key);
        const Location known = card ? m_index.value(card->uid) : Location{};
        if (QFileInfo(known.file).canonicalFilePath() == QFileInfo(where.file).canonicalFilePath() &&
            known.place == where.place)
            where = known;
        places << where;
    }
    for (const Location& where : std::as_const(places)) {
        std::optional<Found> found = readAt(where, where.place == 0);
        if (found && isItem(key, *found)) {
            m_index.insert(key, found->where);
            return found;
        }
    }
    return std::nullopt;
}

std::optional<Store::Found> Store::lookThrough(const QString& key, const QList<Location>& seen,
                                               const std::function<bool()>& cancelled)
{
    if (key.isEmpty())
        return std::nullopt;
    const std::optional<KeyPlace> card = placeOfKey(key);
    const QString id = card ? card->uid : key;
    QList<Location> places;
    if (const std::optional<Location> named = placeNamed(key))
        places << *named;
    places << m_index.value(key) << seen;
    for (const Location& where : std::as_const(places)) {
        if (cancelled && cancelled())
            return std::nullopt;
        std::optional<Found> found = readAt(where, true);
        if (found && (isItem(key, *found) || entryIdOf(found->component, found->where.file, found->where.place) == id))
            return found;
    }
    // Gone from there, or never placed: the first item of that entry id in the tree.
    std::optional<Location> first;
    walk(
        m_root,
        [&](const QString&, const QStringList& files) {
            for (const QString& file : files) {
                if (first || (cancelled && cancelled()))
                    break;
                eachItem(file, uidLines(), [&](VComponent& component, const Location& where) {
                    if (entryIdOf(component, file, where.place) != id)
                        return !(cancelled && cancelled());
                    first = where;
                    return false;
                });
            }
            return !first;
        },
        [&] { return first.has_value() || (cancelled && cancelled()); });
    if (!first)
        return std::nullopt;
    std::optional<Found> found = readAt(*first, true);
    if (found && entryIdOf(found->component, found->where.file, found->where.place) == id)
        return found;
    return std::nullopt;
}

void Store::noteFound(const QString& key, const Location& where)
{
    if (!key.isEmpty() && !where.file.isEmpty())
        m_index.insert(key, where);
}

void Store::noteLocations(QHash<QString, Location> found)
{
    // Taken whole rather than entry by entry: this runs on the window's thread, and a walk finds many thousand.
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        if (!found.contains(it.key()))
            found.insert(it.key(), it.value());
    m_index = std::move(found);
}

void Store::noteSaved(const QString& uid, const QString& file, int place)
{
    if (!uid.isEmpty() && (!m_index.contains(uid) || !QFileInfo::exists(m_index.value(uid).file)))
        m_index.insert(uid, Location{file, place});
}

} // namespace outlook
