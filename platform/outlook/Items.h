#pragma once

#include "platform/outlook/OutlookItem.h"
#include "platform/outlook/VObject.h"

#include <QList>
#include <memory>
#include <optional>

namespace outlook {

// The items of one folder, in file-name order, read when first asked for (a new item is added without reading the
// folder: a journal of many thousand entries gets one more at each call).
class Items
{
public:
    struct Entry
    {
        QString file;
        VComponent component;
        int place = 0; // among the components of its file
    };

    Items(std::shared_ptr<Store> store, QString folder, QList<Entry> entries);
    // The items of the folder, read when first asked for.
    Items(std::shared_ptr<Store> store, QString folder);

    int Count() const { return int(entries().size()); }
    // By position from 1: a new item object each time. ComError outside 1..Count.
    std::unique_ptr<OutlookItem> Item(int position) const;
    // The items for which one of the tests holds. The filter is a list of tests
    // "[Property] = 'value'" joined by " OR " (a quote inside a value doubled); anything else is
    // refused with ComError. A test compares the property's text exactly.
    Items Restrict(const QString& filter) const;
    // A new, unsaved item of the folder: "IPM.Contact" or "IPM.Activity"; until it is saved it is found by
    // OutlookItem::unsavedItem. ComError for other classes.
    std::unique_ptr<OutlookItem> Add(const QString& messageClass) const;

private:
    const QList<Entry>& entries() const;

    std::shared_ptr<Store> m_store;
    QString m_folder;
    mutable std::optional<QList<Entry>> m_entries;
};

} // namespace outlook
