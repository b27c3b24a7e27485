#pragma once

#include "monitor/devices/CDevice.h"

#include <QList>
#include <memory>
#include <vector>

// The devices of the main window in the order they were added, keyed "K" and the device identifier.
class colDevices
{
public:
    // A new record with that identifier and name, options not loaded. Raises when the key is present.
    std::shared_ptr<CDevice> Add(qint32 lDeviceID, const QString& DeviceName);
    // Raises for an identifier that is not present.
    std::shared_ptr<CDevice> Item(qint32 vntIndexKey) const;
    // nullptr for an identifier that is not present.
    std::shared_ptr<CDevice> find(qint32 vntIndexKey) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    // An absent identifier is ignored.
    void Remove(qint32 vntIndexKey);
    QList<std::shared_ptr<CDevice>> NewEnum() const;
    void Clear();

private:
    int indexOf(qint32 id) const;
    std::vector<std::shared_ptr<CDevice>> m_items;
};
