#pragma once

#include "pluginhost/CConnectionPlugin.h"
#include "pluginhost/KeyedHolders.h"

// The loaded connection plug-ins, keyed by ProgID. The holder at position k has the device identifier
// 1000 + k.
class colConnectionPlugins
{
public:
    // The new holder takes its name from ConnectionPlugins\<ComKey>\Name and the identifier
    // 1001 + Count. Raises when the ProgID is already held.
    CConnectionPlugin* Add(const QString& ComKey, std::unique_ptr<QObject> objPlugin);
    // A position (1-based) or ProgID that the collection does not hold gives nullptr, not an error.
    CConnectionPlugin* Item(int position) const { return m_items.find(position); }
    CConnectionPlugin* Item(const QString& ComKey) const { return m_items.find(ComKey); }
    int Count() const { return m_items.count(); }
    void Remove(int position) { m_items.remove(position); }
    void Remove(const QString& ComKey) { m_items.remove(ComKey); }
    // The holders in the order they were added.
    QList<CConnectionPlugin*> NewEnum() const { return m_items.all(); }

private:
    KeyedHolders<CConnectionPlugin> m_items;
};
