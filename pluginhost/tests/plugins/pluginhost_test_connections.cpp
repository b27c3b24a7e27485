// Connection plug-ins for the plug-in host's tests.
#include "platform/com/ClassFactory.h"
#include "platform/com/ComError.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "plugin-interfaces/OutgoingDeviceList.h"

#include <QObject>
#include <QPointer>

// A connection plug-in whose Init outcome is fixed at construction. Connect and Disconnect report
// to the host only through the events object that Init stored.
class TestConnection : public QObject, public Connection
{
    Q_OBJECT
    Q_INTERFACES(Connection)
public:
    // How Init ends: Accept returns true, Decline returns false, and Raise throws ComError before
    // any events object is stored.
    enum class InitResult
    {
        Accept,
        Decline,
        Raise
    };

    // The device list starts with one entry, id 1, named after the ProgID as given, e.g. "Line of
    // CalindoTest.Connection".
    TestConnection(const QString& progId, InitResult init) : m_progId(progId), m_init(init)
    {
        qint32 id = 1;
        QString name = "Line of " + progId;
        m_devices.Add(id, name);
    }

    // Decline still stores EventObject, so a declined connection can raise events if Connect is
    // called anyway. Raise leaves m_events as it was.
    bool Init(ConnectionEvents* EventObject) override
    {
        if (m_init == InitResult::Raise)
            throw ComError(5, "The test plug-in refuses to start", m_progId);
        m_events = EventObject;
        return m_init == InitResult::Accept;
    }
    bool IsConnected() const override { return m_connected; }
    bool HasSettings() const override { return false; }
    bool CanReject() const override { return true; }
    OutgoingDeviceList* OutgoingCallDevices() override { return &m_devices; }
    // Reports one call at once, so tests see what a host receives from a plug-in.
    bool Connect() override
    {
        m_connected = true;
        // Null both when Init never stored an object and when the stored object has since been
        // destroyed; then Connect only sets the flag.
        if (m_events) {
            m_events->RaiseConnected(m_progId);
            // Call 7 is later answered and disconnected, while outgoing call 8 is never closed.
            m_events->RaiseIncomingCall(m_progId, 7, "0301234", "Ann Example", "Extra", "/tmp/ann.jpg", "555",
                                        "Office");
            m_events->RaiseOutgoingCall(m_progId, 8, "555", "Office", "", "0309876", "Bob Example", "Bob's extra",
                                        "/tmp/bob.png");
            m_events->RaiseCallAnswered(m_progId, 7);
            m_events->RaiseCallDisconnected(m_progId, 7);
        }
        return true;
    }
    bool Disconnect() override
    {
        m_connected = false;
        if (m_events)
            m_events->RaiseDisconnected(m_progId);
        return true;
    }
    void ShowSettings() override {}
    void ShowHelp() override {}
    void ShowAbout() override {}
    // Only call 7, the incoming call raised by Connect, can be rejected; any other id returns
    // false.
    bool RejectCall(qint32& CallID) override { return CallID == 7; }
    bool DropCall(qint32&) override { return false; }
    bool StartCall(qint32&, QString&) override { return false; }
    QString CallerExtra() const override { return "Extra"; }
    QVariant vntUniversal(QString&, const QVariant&) override { return {}; }

private:
    QString m_progId;
    InitResult m_init;
    // A QPointer reads null once the events object is destroyed, so the plug-in never calls into a
    // deleted host object.
    QPointer<ConnectionEvents> m_events;
    OutgoingDeviceList m_devices;
    bool m_connected = false;
};

// ProgIDs are matched without regard to case, but each connection keeps the caller's spelling,
// which then appears in its events and device name.
class TestConnectionModule : public QObject, public ClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CALINDO_CLASS_FACTORY_IID FILE "pluginhost_test_connections.json")
    Q_INTERFACES(ClassFactory)
public:
    QObject* createInstance(const QString& progId) override
    {
        const QString id = progId.toLower();
        if (id == "calindotest.connection" || id == "calindotest.secondconnection")
            return new TestConnection(progId, TestConnection::InitResult::Accept);
        if (id == "calindotest.decliningconnection")
            return new TestConnection(progId, TestConnection::InitResult::Decline);
        if (id == "calindotest.raisingconnection")
            return new TestConnection(progId, TestConnection::InitResult::Raise);
        // Yields an object that implements no Connection interface, unlike the other known
        // ProgIDs.
        if (id == "calindotest.nointerface")
            return new QObject;
        // Unknown ProgIDs yield nullptr.
        return nullptr;
    }
};

#include "pluginhost_test_connections.moc"
