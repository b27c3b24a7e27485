/*
 * Wraps each added plug-in object in a holder and stores it in the keyed collection.
 */
#include "pluginhost/colConnectionPlugins.h"

#include "common/Settings.h"

CConnectionPlugin* colConnectionPlugins::Add(const QString& ComKey, std::unique_ptr<QObject> objPlugin)
{
    auto holder = std::make_unique<CConnectionPlugin>();
    holder->setComKey(ComKey);
    holder->setName(basCalindo::GetRegSetting("ConnectionPlugins\\" + ComKey, "Name", QString()).toString());
    // Count is read before adding, so the first holder gets 1001.
    holder->lDeviceID = 1001 + Count();
    holder->setObjConnection(std::move(objPlugin));
    return m_items.add(ComKey, std::move(holder));
}
