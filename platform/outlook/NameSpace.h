#pragma once

#include "platform/com/ComError.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Store.h"

#include <memory>

namespace outlook {

class OutlookItem;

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
    // The item with that entry id or contact key where the store knows it to be (Store::lookUpKnown): ComError when
    // it knows no place of it, or the item is not there any more. Finding an item the store knows no place of is
    // a look through the whole tree, which the caller runs off the window's thread (Store::lookThrough).
    std::unique_ptr<OutlookItem> GetItemFromID(const QString& entryId) const;
    // The item of this store that a look found (by this store or one of its own on the same root); ComError when
    // it is no item.
    std::unique_ptr<OutlookItem> itemOf(Store::Found found) const;
    // What the address book says of an item it has not got.
    static ComError notFound();

private:
    std::shared_ptr<Store> m_store;
};

} // namespace outlook
