#pragma once

#include "pluginhost/CNotificationPlugin.h"
#include "pluginhost/KeyedHolders.h"

// The loaded notification plug-ins, keyed by ProgID.
class ColNotificationPlugins
{
public:
    // The name comes from NotificationPlugins\<ComKey>\Name. Raises when the ProgID is already held.
    CNotificationPlugin* Add(const QString& ComKey, std::unique_ptr<QObject> objPlugin);
    // Raise ComError for a position or ProgID that the collection does not hold.
    CNotificationPlugin* Item(int position) const { return m_items.item(position); }
    CNotificationPlugin* Item(const QString& ComKey) const { return m_items.item(ComKey); }
    int Count() const { return m_items.count(); }
    void Remove(int position) { m_items.remove(position); }
    void Remove(const QString& ComKey) { m_items.remove(ComKey); }
    QList<CNotificationPlugin*> NewEnum() const { return m_items.all(); }

private:
    KeyedHolders<CNotificationPlugin> m_items;
};
