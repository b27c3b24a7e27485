/*
 * Keeps device records in a vector in the order they were added, and finds them by identifier with
 * a linear scan in indexOf, which Add, Item, find and Remove all use. Add refuses a duplicate
 * identifier with error 457. Item raises error 5 where find returns nullptr, and Remove ignores an
 * absent identifier.
 */
#include "monitor/devices/colDevices.h"

#include "platform/com/ComError.h"

std::shared_ptr<CDevice> colDevices::Add(qint32 lDeviceID, const QString& DeviceName)
{
    if (indexOf(lDeviceID) >= 0)
        throw ComError(457, QStringLiteral("This key is already associated with an element of this collection"),
                       QStringLiteral("K%1").arg(lDeviceID));
    auto device = std::make_shared<CDevice>();
    device->DeviceName = DeviceName;
    device->lDeviceID = lDeviceID;
    // The caller gets the same shared record that is stored here, so the options it sets later
    // show through Item and NewEnum.
    m_items.push_back(device);
    return device;
}

std::shared_ptr<CDevice> colDevices::Item(qint32 vntIndexKey) const
{
    if (auto device = find(vntIndexKey))
        return device;
    throw ComError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("K%1").arg(vntIndexKey));
}

std::shared_ptr<CDevice> colDevices::find(qint32 vntIndexKey) const
{
    const int i = indexOf(vntIndexKey);
    return i >= 0 ? m_items[i] : nullptr;
}

void colDevices::Remove(qint32 vntIndexKey)
{
    const int i = indexOf(vntIndexKey);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
}

QList<std::shared_ptr<CDevice>> colDevices::NewEnum() const
{
    // The list shares the records with the collection, so changing a record through it changes the
    // stored one. Removing an element from the list leaves the collection as it is.
    return QList<std::shared_ptr<CDevice>>(m_items.begin(), m_items.end());
}

void colDevices::Clear()
{
    while (!m_items.empty())
        m_items.erase(m_items.begin());
}

int colDevices::indexOf(qint32 id) const
{
    // Because Add refuses duplicates, the first match is the only one.
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->lDeviceID == id)
            return i;
    return -1;
}
