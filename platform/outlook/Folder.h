#pragma once

#include "platform/outlook/Items.h"

#include <QList>
#include <QString>
#include <memory>

namespace outlook {

class Store;

// A folder of the store: a directory below its root. Its entry id is that path below the root.
class Folder
{
public:
    Folder(std::shared_ptr<Store> store, QString path);

    QString EntryID() const;
    QString Name() const;
    QString path() const { return m_path; }
    // Its items, read now (broken files skipped with a log line).
    class Items Items() const;
    // Its subfolders in name order.
    QList<Folder> Folders() const;

private:
    std::shared_ptr<Store> m_store;
    QString m_path;
};

} // namespace outlook
