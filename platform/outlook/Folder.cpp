/*
 * Wraps a store and directory path; the id, items and subfolders are each asked of the shared
 * Store by that path.
 */
#include "platform/outlook/Folder.h"

#include "platform/outlook/Store.h"

#include <QFileInfo>

namespace outlook {

Folder::Folder(std::shared_ptr<Store> store, QString path) : m_store(std::move(store)), m_path(std::move(path)) {}

QString Folder::EntryID() const
{
    return m_store->folderId(m_path);
}

QString Folder::Name() const
{
    // The last path component: "x/Contacts" gives "Contacts".
    return QFileInfo(m_path).fileName();
}

Items Folder::Items() const
{
    return outlook::Items(m_store, m_path);
}

QList<Folder> Folder::Folders() const
{
    QList<Folder> result;
    // Each subfolder shares this folder's store.
    for (const QString& sub : m_store->subfolders(m_path))
        result.append(Folder(m_store, sub));
    return result;
}

} // namespace outlook
