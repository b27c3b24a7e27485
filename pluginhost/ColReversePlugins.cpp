/*
 * Creates a reverse-lookup plug-in from its ProgID and rejects objects that are not a Plugin. It
 * stores the plug-in in a holder keyed by ProgID, with its country, its registry name and its
 * country code.
 */
#include "pluginhost/ColReversePlugins.h"

#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "platform/com/ClassRegistry.h"
#include "plugin-interfaces/Plugin.h"

CReversePlugin* ColReversePlugins::Add(const QString& Countryname, const QString& ComKey)
{
    // This is checked before creation, so a duplicate ProgID never builds an object.
    if (m_items.find(ComKey))
        throw ComError(457, QStringLiteral("This key is already associated with an element of this collection"),
                       ComKey);
    std::unique_ptr<QObject> object = ClassRegistry::instance().create(ComKey);
    auto* plugin = qobject_cast<Plugin*>(object.get());
    if (!plugin)
        throw ComError(ComError::kTypeMismatch, QStringLiteral("Type mismatch"), ComKey);

    auto holder = std::make_unique<CReversePlugin>();
    holder->setComKey(ComKey);
    holder->setCountryname(Countryname);
    holder->setName(basRegistry::GetRegValue(basRegistry::HKEY_CURRENT_USER,
                                             basCalindo::kProductKey + "\\ReversePlugins\\" + Countryname, ComKey)
                        .toString());
    // The holder gets the 0-based position it is about to take: with three held, it gets 3 and
    // becomes Item(4).
    holder->lDeviceID = Count();
    holder->setCountryCode(plugin->CountryCode());
    holder->setObjPlugin(std::move(object));
    return m_items.add(ComKey, std::move(holder));
}
