/*
 * Wraps an already loaded notification plug-in object in a holder, names it from its settings, and
 * files it under its ProgID.
 */
#include "pluginhost/ColNotificationPlugins.h"

#include "common/Settings.h"

CNotificationPlugin* ColNotificationPlugins::Add(const QString& ComKey, std::unique_ptr<QObject> objPlugin)
{
    auto holder = std::make_unique<CNotificationPlugin>();
    holder->ComKey = ComKey;
    holder->Name = basCalindo::GetRegSetting("NotificationPlugins\\" + ComKey, "Name", QString()).toString();
    holder->setObjPlugin(std::move(objPlugin));
    return m_items.add(ComKey, std::move(holder));
}
