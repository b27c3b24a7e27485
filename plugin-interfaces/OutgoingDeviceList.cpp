/*
 * A 1-based list of device items. The list is parent of each item it creates and deletes them
 * itself on Clear.
 */
#include "plugin-interfaces/OutgoingDeviceList.h"

OutgoingDeviceList::OutgoingDeviceList(QObject* parent) : QObject(parent) {}

OutgoingDeviceItem* OutgoingDeviceList::Add(qint32& id, QString& name)
{
    auto* item = new OutgoingDeviceItem(id, name, this);
    m_items.append(item);
    return item;
}

void OutgoingDeviceList::Clear()
{
    // Deleted items are also removed from the list, so Count and Item never return freed items.
    qDeleteAll(m_items);
    m_items.clear();
}

OutgoingDeviceItem* OutgoingDeviceList::Item(qint32 index) const
{
    // Index 1 maps to at(0); 0 and Count+1 give nullptr.
    if (index < 1 || index > m_items.size())
        return nullptr;
    return m_items.at(index - 1);
}

qint32 OutgoingDeviceList::Count() const
{
    return static_cast<qint32>(m_items.size());
}
