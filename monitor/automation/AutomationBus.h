#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <deque>
#include <functional>

class Application;

// /Application on the bus: the automation object's members, properties and events. Only the user the
// program runs as may call it: the caller's uid is checked on every call.
class ApplicationBus : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.veloran.Calindo.Application")
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(qint16 APIVersion READ APIVersion)

public:
    ApplicationBus(Application& app, uint ownerUid, QObject* parent = nullptr);

    // Texts longer than this are refused before anything happens.
    static constexpr int kMaxText = 1024;
    // Every method called over the bus takes its turn in the order the calls came, never straight from the bus's
    // dispatch: at most this many per turn of the event loop, so that a client calling in a loop never holds the
    // program's other work for long.
    static constexpr int kCallsPerTurn = 32;
    // At most this many calls wait for their turn; a call beyond it is answered with an error at once.
    static constexpr std::size_t kMaxWaitingCalls = 1000;
    ~ApplicationBus() override;

    QString Version();
    qint16 APIVersion();
    // How many callers' users the owner check holds (one per caller still on the bus).
    int knownCallers() const { return int(m_uids.size()); }

public slots:
    bool Connect(const QString& AppName);
    QVariantMap GetCallByID(qint32 CallID);
    bool StartCall(const QString& NumberToDial);
    QString Log(const QString& Text);
    QDBusVariant vntUniversal(const QString& sKey, const QVariantList& Params, QString& sKeyOut);
    qint32 ShowIncomingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                            const QString& CalledID, const QString& CalledName);
    qint32 ShowOutgoingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                            const QString& CalledID, const QString& CalledName);
    bool SetCallAnswered(qint32 CallID);
    bool SetCallDisconnected(qint32 CallID);

signals:
    void evtIncomingCall(qint32 CallID);
    void evtOutgoingCall(qint32 CallID);
    void evtCallDisconnected(qint32 CallID);
    void evtCallAnswered(qint32 CallID);
    void evtUniversal(const QString& sKey, const QDBusVariant& UniversalData);
    void evtLog(const QString& LogText);
    void evtExit();

private slots:
    // NameOwnerChanged of the bus: a caller that has left is forgotten. Not exported: only public slots are.
    void forgetCaller(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    // The reply to a call, built when its turn comes.
    using Turn = std::function<QDBusMessage(const QDBusMessage& request)>;
    struct WaitingCall
    {
        QDBusMessage request;
        QDBusConnection connection;
        Turn turn;
    };

    // The caller is the program's own user and every text fits; otherwise the error reply is sent.
    bool admitted(std::initializer_list<QString> texts = {});
    // Called over the bus: the call waits for its turn and is answered then (or refused when too many wait);
    // called in the program: it runs at once. The reply's values when it ran at once.
    QVariantList inTurn(Turn turn);
    // ShowIncomingCall and ShowOutgoingCall: the texts admitted, cleaned and cut, the call handled in its turn.
    qint32 reportedCall(bool incoming, const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                        const QString& CalledID, const QString& CalledName);
    void scheduleTurn();
    void serveTurn();

    QPointer<Application> m_app;
    uint m_ownerUid;
    // The uid of each caller's unique name, asked of the bus once.
    QHash<QString, uint> m_uids;
    std::deque<WaitingCall> m_waiting;
    bool m_turnScheduled = false;
    bool m_serving = false;
};

// /Helper on the bus: the one member that hands out the automation object.
class HelperBus : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.veloran.Calindo.Helper")
public:
    HelperBus(uint ownerUid, QObject* parent = nullptr);

public slots:
    QDBusObjectPath GetApplication();

private:
    uint m_ownerUid;
};

// The automation API on a bus connection (the session bus): the name com.veloran.Calindo with /Helper and
// /Application.
class AutomationBus : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kService = "com.veloran.Calindo";

    // `ownerUid` is the only user served; by default the program's own.
    AutomationBus(Application& app, QDBusConnection bus, uint ownerUid, QObject* parent = nullptr);
    AutomationBus(Application& app, QDBusConnection bus, QObject* parent = nullptr);
    ~AutomationBus() override;

    // Exports the objects and takes the name; false with the reason when there is no bus or the name is taken.
    bool start(QString& reason);
    void stop();

private:
    QDBusConnection m_bus;
    ApplicationBus* m_application;
    HelperBus* m_helper;
    bool m_started = false;
};
