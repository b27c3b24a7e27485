#pragma once

#include "platform/outlook/Folder.h"

#include <memory>

namespace outlook {

class OutlookItem;
class Store;

// The "MAPI" namespace: the default folders and the lookup of folders and items by entry id.
class NameSpace
{
public:
    static constexpr int olFolderContacts = 10;
    static constexpr int olFolderJournal = 11;

    explicit NameSpace(std::shared_ptr<Store> store) : m_store(std::move(store)) {}

    // 10: contacts/, 11: journal/ below the root, made when missing. ComError for other numbers.
    Folder GetDefaultFolder(int which) const;
    // The folder of an entry id; ComError when it names no folder inside the root.
    Folder GetFolderFromID(const QString& entryId) const;
    // The folders at the top of the store, in name order: each stands for a store of its own.
    QList<Folder> Folders() const;
    // The item with that UID anywhere in the store; ComError when none has it.
    std::unique_ptr<OutlookItem> GetItemFromID(const QString& entryId) const;

private:
    std::shared_ptr<Store> m_store;
};

} // namespace outlook
