#include "platform/outlook/Store.h"

#include "platform/ansi/Ansi.h"
#include "platform/ansi/PlainText.h"
#include "platform/outlook/ContactItem.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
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
    const auto value =
        registry::queryValue(registry::HKEY_CURRENT_USER, QStringLiteral("Software\\Veloran\\Calindo\\Outlook"),
                             QStringLiteral("StoreRoot"));
    if (value && (value->type == registry::REG_SZ || value->type == registry::REG_EXPAND_SZ)) {
        QByteArray data = value->data;
        const qsizetype nul = data.indexOf('\0');
        if (nul >= 0)
            data.truncate(nul);
        const QString root = ansi::toUnicode(data).trimmed();
        if (!root.isEmpty())
            return root;
    }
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
    QString why;
    QList<ReadComponent> read;
    if (const std::optional<QByteArray> text = fileText(file, &why)) {
        read = parseEachComponent(*text, &why, filters);
        if (read.isEmpty() && why.isEmpty())
            why = QStringLiteral("it holds no item");
    }
    if (read.isEmpty()) {
        log(QStringLiteral("Address book: skipped %1: %2").arg(file, why));
        return {};
    }
    QList<VComponent> components;
    components.reserve(read.size());
    for (ReadComponent& r : read) {
        if (r.ended) {
            components << std::move(r.component);
            continue;
        }
        // Named as far as it was read, so that the user finds the card; the cards after it are read on.
        log(QStringLiteral("Address book: %1; it is skipped")
                .arg(unendedCardText(file, r.line, plaintext::outsideText(cardName(r.component), 255))));
        // Its place stays taken, so that the cards after it keep theirs.
        components << VComponent{};
    }
    return components;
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

void Store::rebuildIndex()
{
    m_uidIndex.clear();
    walk(m_root, [this](const QString&, const QStringList& files) {
        for (const QString& file : files) {
            const QList<VComponent> components = load(file);
            for (int place = 0; place < components.size(); ++place) {
                if (components[place].name.isEmpty())
                    continue; // a card that does not end
                const QString id = entryIdOf(components[place], file, place);
                if (!id.isEmpty() && !m_uidIndex.contains(id))
                    m_uidIndex.insert(id, Location{file, place});
            }
        }
        return true;
    });
    m_indexBuilt = true;
}

Store::Location Store::locate(const QString& entryId)
{
    if (entryId.isEmpty())
        return {};
    auto current = [&]() -> Location {
        const Location where = m_uidIndex.value(entryId);
        if (where.file.isEmpty())
            return {};
        const QList<VComponent> components = load(where.file);
        return where.place >= 0 && where.place < components.size() &&
                       entryIdOf(components[where.place], where.file, where.place) == entryId
                   ? where
                   : Location{};
    };
    if (m_indexBuilt || m_uidIndex.contains(entryId)) {
        const Location where = current();
        if (!where.file.isEmpty())
            return where;
    }
    // The store may have changed beneath us (another program writes it too): look again once.
    rebuildIndex();
    return current();
}

void Store::noteFound(const QString& entryId, const Location& where)
{
    if (!entryId.isEmpty() && !where.file.isEmpty())
        m_uidIndex.insert(entryId, where);
}

void Store::noteLocations(const QHash<QString, Location>& found)
{
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        m_uidIndex.insert(it.key(), it.value());
    // An entry id that is not among them still makes the next look walk the whole tree.
    m_indexBuilt = true;
}

void Store::noteSaved(const QString& uid, const QString& file, int place)
{
    if (!uid.isEmpty() && (!m_uidIndex.contains(uid) || !QFileInfo::exists(m_uidIndex.value(uid).file)))
        m_uidIndex.insert(uid, Location{file, place});
}

} // namespace outlook
