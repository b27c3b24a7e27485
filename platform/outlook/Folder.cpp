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
    return QFileInfo(m_path).fileName();
}

Items Folder::Items() const
{
    QList<Items::Entry> entries;
    for (const QString& file : m_store->itemFiles(m_path)) {
        const QList<VComponent> components = m_store->load(file);
        for (int place = 0; place < components.size(); ++place)
            if (!components[place].name.isEmpty()) // else a card that does not end
                entries.append({file, components[place], place});
    }
    return outlook::Items(m_store, m_path, std::move(entries));
}

QList<Folder> Folder::Folders() const
{
    QList<Folder> result;
    for (const QString& sub : m_store->subfolders(m_path))
        result.append(Folder(m_store, sub));
    return result;
}

} // namespace outlook
