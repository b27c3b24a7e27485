#pragma once

#include "pluginhost/CReversePlugin.h"
#include "pluginhost/KeyedHolders.h"

// The reverse-lookup plug-ins of every country in one collection, keyed by ProgID; the plug-ins of a
// country are consecutive.
class ColReversePlugins
{
public:
    // Creates the plug-in from its ProgID, asks it for the reverse-lookup interface and reads its country
    // code; the name comes from ReversePlugins\<Countryname>, value ComKey. Raises when the object cannot
    // be made, is no reverse-lookup plug-in, or the ProgID is already held.
    CReversePlugin* Add(const QString& Countryname, const QString& ComKey);
    // Raise ComError for a position or ProgID that the collection does not hold.
    CReversePlugin* Item(int position) const { return m_items.item(position); }
    CReversePlugin* Item(const QString& ComKey) const { return m_items.item(ComKey); }
    int Count() const { return m_items.count(); }
    void Remove(int position) { m_items.remove(position); }
    void Remove(const QString& ComKey) { m_items.remove(ComKey); }
    QList<CReversePlugin*> NewEnum() const { return m_items.all(); }

private:
    KeyedHolders<CReversePlugin> m_items;
};
