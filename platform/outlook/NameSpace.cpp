/*
 * Answers the namespace's requests from the shared Store: default folder numbers become named
 * folders below the root, and entry ids become folders or items. Folder lookups go through
 * Store::folderPath, which refuses paths that leave the root. Item lookups try only the places the
 * store already knows, then turn the component found there into an item with makeItem. Every miss
 * is thrown as the same not-found ComError.
 */
#include "platform/outlook/NameSpace.h"

#include "platform/com/ComError.h"
#include "platform/outlook/OutlookItem.h"
#include "platform/outlook/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace outlook {

ComError NameSpace::notFound()
{
    return ComError(-2147221233, QStringLiteral("The operation failed. An object could not be found."),
                    QStringLiteral("Calindo.Outlook"));
}

Folder NameSpace::GetDefaultFolder(int which) const
{
    QString name;
    if (which == olFolderContacts)
        name = QStringLiteral("contacts");
    else if (which == olFolderJournal)
        name = QStringLiteral("journal");
    else
        throw ComError(-2147024809, QStringLiteral("The value is out of the expected range."),
                       QStringLiteral("Calindo.Outlook"));
    const QString path = m_store->root() + QLatin1Char('/') + name;
    // A missing folder is made, with its parents; failing to make it throws.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw ComError(-2147467259, QStringLiteral("Cannot create the folder %1.").arg(path),
                       QStringLiteral("Calindo.Outlook"));
    // The owner-only permissions are set on every call, also for a folder that already existed,
    // and the result is not checked.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The path is checked again through the store, so a default folder that is a link leading out
    // of the root counts as not found.
    const auto checked = m_store->folderPath(name);
    if (!checked)
        throw notFound();
    return Folder(m_store, *checked);
}

Folder NameSpace::GetFolderFromID(const QString& entryId) const
{
    const auto path = m_store->folderPath(entryId);
    if (!path)
        throw notFound();
    return Folder(m_store, *path);
}

QList<Folder> NameSpace::Folders() const
{
    return Folder(m_store, m_store->root()).Folders();
}

std::unique_ptr<OutlookItem> NameSpace::GetItemFromID(const QString& entryId) const
{
    // Never a look through the whole address book: this runs on the window's thread.
    std::optional<Store::Found> found = m_store->lookUpKnown(entryId.trimmed());
    if (!found)
        throw notFound();
    return itemOf(std::move(*found));
}

std::unique_ptr<OutlookItem> NameSpace::itemOf(Store::Found found) const
{
    const Store::Location& where = found.where;
    // The item's folder is taken as the directory of its own file.
    auto item =
        makeItem(m_store, QFileInfo(where.file).absolutePath(), where.file, std::move(found.component), where.place);
    // A component that is neither a vCard nor a journal calendar counts as not found.
    if (!item)
        throw notFound();
    return item;
}

} // namespace outlook
