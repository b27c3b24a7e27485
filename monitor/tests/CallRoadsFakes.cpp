/*
 * Holds the out-of-line parts of the fake main window and the roads fixture. Each lookup answers
 * from the maps and lists a test fills in: devices, infos, contacts and the plug-in collections.
 * The setters write keys in the same form the header's inline readers build, so what a test sets
 * is what the roads read back. The plug-in adders keep the tick lists in step with the
 * collections. RoadsTest builds the roads and their two event adapters after the database fixture,
 * and tears them down in reverse.
 */
#include "monitor/tests/CallRoadsFakes.h"

#include "common/LogFile.h"
#include "monitor/calls/CallsDatabase.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

// Each parameter in turn replaces the first "%s" still left in the text. Surplus parameters are
// dropped, and unmatched markers stay: "%s to %s" with one parameter "a" gives "a to %s".
QString FakeRoadsHost::getTranslation(const QString& text, const QStringList& params)
{
    QString result = text;
    for (const QString& param : params) {
        const auto at = result.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        result.replace(at, 2, param);
    }
    return result;
}

std::shared_ptr<DeviceOptions> FakeRoadsHost::deviceItem(qint32 deviceId)
{
    // An unknown id throws a ComError instead of returning an empty pointer, so a road that asks
    // for a device the test never added fails loudly.
    auto it = devices.find(deviceId);
    if (it == devices.end())
        throw ComError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("colDevices"));
    return it.value();
}

qint32 FakeRoadsHost::GetConnectionPluginIndex(const QString& ComKey)
{
    const auto holders = connections.NewEnum();
    // The index is 1001 plus the plug-in's position in enumeration order, so the second plug-in
    // added gets 1002; an unmatched key gives -1.
    for (int i = 0; i < holders.size(); ++i)
        if (holders[i]->ComKey() == ComKey)
            return 1001 + i;
    return -1;
}

bool FakeRoadsHost::LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                                 QObject*& contact)
{
    // The contact object is always cleared, but on a miss the key, name, picture and extra strings
    // keep whatever the caller passed in.
    contact = nullptr;
    if (!contacts.contains(number))
        return false;
    const Contact& found = contacts[number];
    key = found.key;
    name = found.name;
    picture = found.picture;
    extra = found.extra;
    return true;
}

std::shared_ptr<DeviceOptions> FakeRoadsHost::addDevice(qint32 id, const QString& name)
{
    auto device = std::make_shared<DeviceOptions>();
    device->DeviceName = name;
    // The same id again replaces the earlier device. The returned pointer is the one deviceItem
    // hands out, so a test's edits to it reach the roads.
    devices.insert(id, device);
    return device;
}

void FakeRoadsHost::setCall(qint32 device, qint32 handle, const QString& caller, const QString& called,
                            const QString& callerName)
{
    // The keys have the form "device/handle/item", as getCallRelevantInfos builds them; device 1,
    // handle 7 stores the caller under "1/7/2".
    const QString base = QStringLiteral("%1/%2/").arg(device).arg(handle);
    infos[base + "2"] = caller;
    infos[base + "6"] = called;
    infos[base + "11"] = callerName;
}

FakeConnection* FakeRoadsHost::addConnectionPlugin(const QString& progId)
{
    auto plugin = std::make_unique<FakeConnection>();
    FakeConnection* raw = plugin.get();
    connections.Add(progId, std::move(plugin));
    // A connection plug-in always counts as ticked, and one tick per plug-in keeps the tick row
    // aligned with the order of adding.
    connectionTicks << true;
    return raw;
}

FakeNotification* FakeRoadsHost::addNotificationPlugin(const QString& progId, bool ticked)
{
    auto plugin = std::make_unique<FakeNotification>();
    FakeNotification* raw = plugin.get();
    notifications.Add(progId, std::move(plugin));
    notificationTicks << ticked;
    return raw;
}

QStringList FakeRoadsHost::journalOf(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : journal)
        if (line.startsWith(prefix))
            found << line;
    return found;
}

QStringList FakeRoadsHost::logOf(const QString& part) const
{
    QStringList found;
    // Unlike journalOf, this matches the part anywhere in a line, not only at its start.
    for (const QString& line : log)
        if (line.contains(part))
            found << line;
    return found;
}

void RoadsTest::SetUp()
{
    CallsDbTest::SetUp();
    // Log flags are reset before the roads exist, so none left by an earlier test changes what
    // they log.
    basFuncs::logFlags() = basFuncs::LogFlags{};
    roads = std::make_unique<CallRoads>(fake);
    // Both adapters take the roads by reference, so the roads must be built first.
    tapi = std::make_unique<TapiCallEvents>(*roads);
    plugins = std::make_unique<PluginCallEvents>(*roads);
}

void RoadsTest::TearDown()
{
    // Adapters go before the roads they refer to, and the database fixture goes last, after
    // nothing uses it.
    plugins.reset();
    tapi.reset();
    roads.reset();
    basFuncs::logFlags() = basFuncs::LogFlags{};
    CallsDbTest::TearDown();
}

QList<QVariantMap> RoadsTest::rows()
{
    QList<QVariantMap> result;
    // Reads the whole table through the global connection, keyed by each column's field name.
    auto set = gCallsConn->execute("SELECT * FROM Calls ORDER BY CallID");
    while (!set.eof()) {
        QVariantMap row;
        for (const QString& name : set.fieldNames())
            row.insert(name, set.value(name));
        result << row;
        set.moveNext();
    }
    return result;
}
