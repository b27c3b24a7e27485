#pragma once

#include "plugin-interfaces/ConnectionEvents.h"
#include "pluginhost/ColNotificationPlugins.h"
#include "pluginhost/ColReversePlugins.h"
#include "pluginhost/PluginHostSite.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QVariant>
#include <vector>

// What the plug-in lists of the main window show after a load. The window fills its controls from it.
struct ConnectionPluginEntry
{
    QString caption; // translated display name
    bool ticked = false;
    qint32 deviceId = 0; // item data of the entry in the outgoing-device list
};

struct ConnectionPluginList
{
    std::vector<ConnectionPluginEntry> entries;
    int selectedOutgoing = -1; // entry that Options\OutgoingDevice names, -1 for none
    bool buttonsEnabled = false;
};

struct NotificationPluginEntry
{
    QString caption;
    bool ticked = false;
};

struct NotificationPluginList
{
    std::vector<NotificationPluginEntry> entries;
    bool hideDataConnection = false; // a plug-in disables "DataConnection"
    bool hideEditContacts = false;   // a plug-in disables "EditContacts"
};

struct ReverseCountry
{
    QString name;
    int itemData = 0; // number of reverse-lookup holders before the country's own
};

struct ReverseCountryList
{
    std::vector<ReverseCountry> countries;
    int selected = -1;
};

// Finds the installed plug-ins in the settings, creates them by ProgID and keeps them in the three holder
// collections for the program's life. Holds the host's one connection event object.
class PluginHost
{
public:
    explicit PluginHost(PluginHostSite& site);

    ConnectionEvents& mobjConnectionEventObject() { return m_events; }
    colConnectionPlugins& connectionPlugins() { return m_connection; }
    ColNotificationPlugins& notificationPlugins() { return m_notification; }
    ColReversePlugins& reversePlugins() { return m_reverse; }

    // Connection plug-ins get the event object in Init; set its HostForm first.
    ConnectionPluginList LoadConnectionPlugins();
    // Notification plug-ins get the host window in Init.
    NotificationPluginList LoadNotificationPlugins(QObject* hostForm);
    // Fills the reverse-lookup holders, country by country; the country selected is the saved one, else the
    // user's own (homeCountryEntry), else none.
    ReverseCountryList LoadReverseLookupPlugins();
    // Where no country was saved, the entry of `countries` (filled as LoadReverseLookupPlugins fills them) that is
    // the user's own: the one named after the desktop's territory when the code in force is that territory's, else
    // the first whose directory serves the code in force. That code is the stored `countryCode`, else the desktop
    // locale's, which names only its own country (a Canadian desktop is shown no USA). -1 when none is: a lookup
    // ticked on another country would read the user's numbers as that country's.
    static int homeCountryEntry(const std::vector<ReverseCountry>& countries, const ColReversePlugins& plugins,
                                const QString& countryCode);

    // The device identifier of the connection plug-in with that ProgID (letter case ignored), else -1.
    qint32 GetConnectionPluginIndex(const QString& ComKey) const;

    // True when the ProgID makes an object that is a reverse-lookup plug-in.
    static bool blnReversePluginValid(const QString& strComKey);
    // A text's leading decimal number: blanks skipped, "." as separator, 0 for none.
    static double leadingNumber(const QVariant& value);
    // True when the plug-in key's InterfaceVersion is the program's.
    static bool interfaceVersionMatches(const QString& pluginKey);

private:
    void logLoadFailure(const QString& progId, const QString& separator, const QString& description);

    PluginHostSite& m_site;
    ConnectionEvents m_events;
    colConnectionPlugins m_connection;
    ColNotificationPlugins m_notification;
    ColReversePlugins m_reverse;
};
