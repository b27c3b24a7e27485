/*
 * Checks the contracts of the plug-in interfaces. ConnectionEvents passes a module plug-in's
 * reports to the host as signals, with arguments in a fixed order. Objects created through
 * ClassRegistry cast only to the interfaces they declare. OutgoingDeviceList indexes from 1.
 * CallInfo offers nineteen writable properties in a fixed order under names that work through
 * setProperty.
 */
#include "PluginTestSupport.h"
#include "platform/com/ClassRegistry.h"
#include "plugin-interfaces/CallInfo.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "plugin-interfaces/NotificationPlugin.h"
#include "plugin-interfaces/OutgoingDeviceList.h"
#include "plugin-interfaces/Plugin.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using ContractsTest = PluginTest;

QStringList strings(const QList<QVariant>& args)
{
    QStringList out;
    for (const QVariant& v : args)
        out << v.toString();
    return out;
}

TEST_F(ContractsTest, EventsReachTheHostWithTheArgumentsInTheirOrder)
{
    ConnectionEvents events;
    QObject hostForm;
    events.setHostForm(&hostForm);
    // Spies are attached before Init so that no emission from the plug-in is missed.
    QSignalSpy incoming(&events, &ConnectionEvents::evtIncomingCall);
    QSignalSpy outgoing(&events, &ConnectionEvents::evtOutgoingCall);
    QSignalSpy answered(&events, &ConnectionEvents::evtCallAnswered);
    QSignalSpy disconnected(&events, &ConnectionEvents::evtCallDisconnected);
    QSignalSpy connected(&events, &ConnectionEvents::evtConnected);
    QSignalSpy linkLost(&events, &ConnectionEvents::evtDisconnected);

    // A plug-in from a module reports through the object it was given in Init.
    const auto object = ClassRegistry::instance().create("CalindoTest.Connection");
    auto* connection = qobject_cast<Connection*>(object.get());
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->Init(&events));
    ASSERT_TRUE(connection->Connect());
    // The counts below are read right after these calls with no wait, so each event has to be
    // delivered synchronously through events.
    ASSERT_TRUE(connection->Disconnect());

    ASSERT_EQ(incoming.count(), 1);
    EXPECT_EQ(strings(incoming.at(0)), QStringList({"CalindoTest.Connection", "7", "0301234", "Ann Example", "Extra",
                                                    "/tmp/ann.jpg", "555", "Office"}));
    ASSERT_EQ(outgoing.count(), 1);
    EXPECT_EQ(strings(outgoing.at(0)), QStringList({"CalindoTest.Connection", "8", "555", "Office", "", "0309876",
                                                    "Bob Example", "Bob's extra", "/tmp/bob.png"}));
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(strings(answered.at(0)), QStringList({"CalindoTest.Connection", "7"}));
    ASSERT_EQ(disconnected.count(), 1);
    EXPECT_EQ(strings(disconnected.at(0)), QStringList({"CalindoTest.Connection", "7"}));
    EXPECT_EQ(strings(connected.takeFirst()), QStringList({"CalindoTest.Connection"}));
    EXPECT_EQ(strings(linkLost.takeFirst()), QStringList({"CalindoTest.Connection"}));
    // HostForm returns the object set through setHostForm.
    EXPECT_EQ(events.HostForm(), &hostForm);
}

TEST_F(ContractsTest, ObjectWithoutTheAskedInterfaceIsNoPluginOfThatKind)
{
    struct Case
    {
        const char* progId;
        bool connection;
        bool notification;
        bool lookup;
    };
    // Each row gives a prog id and whether casting to Connection, NotificationPlugin and Plugin
    // should succeed. NoInterface is still created but casts to none.
    const Case cases[] = {
        {"CalindoTest.Connection", true, false, false},
        {"CalindoTest.Notification", false, true, false},
        {"CalindoTest.LookupDE", false, false, true},
        {"CalindoTest.NoInterface", false, false, false},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the prog id of its case.
        SCOPED_TRACE(c.progId);
        const auto object = ClassRegistry::instance().create(c.progId);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(qobject_cast<Connection*>(object.get()) != nullptr, c.connection);
        EXPECT_EQ(qobject_cast<NotificationPlugin*>(object.get()) != nullptr, c.notification);
        EXPECT_EQ(qobject_cast<Plugin*>(object.get()) != nullptr, c.lookup);
    }
}

TEST(Contracts, OutgoingDeviceListCountsFromOne)
{
    OutgoingDeviceList list;
    for (qint32 id : {3, 9}) {
        QString name = QString("Device %1").arg(id);
        list.Add(id, name);
    }
    EXPECT_EQ(list.Count(), 2);
    // Item(1) is the first device added (id 3); Item(0) and Item(Count()+1) fall outside the range
    // and return nullptr.
    EXPECT_EQ(list.Item(1)->Name(), "Device 3");
    EXPECT_EQ(list.Item(2)->ID(), 9);
    EXPECT_EQ(list.Item(0), nullptr);
    EXPECT_EQ(list.Item(3), nullptr);
}

TEST(Contracts, CallInfoOffersItsNineteenPropertiesInOrder)
{
    const QStringList expected{"lDeviceID",  "CallID",      "DBCallID",  "PictureFilename",  "IsConnected",
                               "Answered",   "Outgoing",    "CallerID",  "OriginalCallerID", "CallerGUID",
                               "CallerName", "CallerExtra", "CalledID",  "OriginalCalledID", "CalledGUID",
                               "CalledName", "CalledExtra", "CallStart", "CallEnd"};
    CallInfo info;
    const QMetaObject* mo = info.metaObject();
    QStringList names;
    // Starting at propertyOffset skips the properties inherited from QObject, so only CallInfo's
    // own nineteen are counted, in the order the meta-object lists them.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        EXPECT_TRUE(mo->property(i).isWritable()) << mo->property(i).name();
        names << mo->property(i).name();
    }
    EXPECT_EQ(names, expected);

    // Every property keeps what was written, through the names late-bound callers use.
    const QDateTime start(QDate(2024, 3, 1), QTime(9, 30));
    // Writing by name through the meta-object and reading through the typed getters checks that
    // both reach the same value.
    info.setProperty("lDeviceID", 1001);
    info.setProperty("CallStart", start);
    info.setProperty("Answered", true);
    info.setProperty("CallerName", "Ann");
    EXPECT_EQ(info.lDeviceID(), 1001);
    EXPECT_EQ(info.CallStart(), start);
    EXPECT_TRUE(info.Answered());
    EXPECT_EQ(info.CallerName(), "Ann");
}

} // namespace
