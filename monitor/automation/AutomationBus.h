#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <optional>

class Application;
class HelperBus;

// /Application on the bus: the automation object's members, properties and events. Only the user the
// program runs as may call it: the caller's uid is checked on every call, and a caller new to the program waits
// in the queue, never holding the program, until the bus has said which user runs it.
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
    // program's other work for long. A call is checked when its turn comes: its caller's user, its texts' sizes,
    // and whether the program is ending.
    static constexpr int kCallsPerTurn = 32;
    // At most this many calls wait for their turn (or for their caller's user); a call beyond it is answered with an
    // error at once.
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
    friend class HelperBus;
    // The reply to a call, built when its turn comes; the program is there (a call that comes as it ends is refused).
    using Turn = std::function<QDBusMessage(Application& app, const QDBusMessage& request)>;
    struct WaitingCall
    {
        QDBusMessage request;
        QDBusConnection connection;
        Turn turn;
        // Every text of the call is within kMaxText.
        bool textsFit = true;
        // The user that runs the caller, once the bus has said; kept with the call, so that a caller leaving the
        // bus after its calls does not take their check with it.
        std::optional<uint> uid;
        // The bus could not say which user runs the caller.
        bool userUnknown = false;
    };

    // Called over the bus (through `context`, this object's or the helper's): the call waits for its turn, and for
    // its caller's user, and is checked and answered then (or refused at once when too many wait); called in the
    // program: it runs at once. The reply's values when it ran at once.
    QVariantList inTurn(QDBusContext& context, std::initializer_list<QString> texts, Turn turn);
    QVariantList inTurn(std::initializer_list<QString> texts, Turn turn) { return inTurn(*this, texts, turn); }
    // The error that refuses the call, when one does: a caller not of the owner's user (or not known), a text too
    // long, or the program ending.
    std::optional<QDBusMessage> refusal(const WaitingCall& call) const;
    // Asks the bus, without waiting for it, which user runs the caller; its calls wait until the answer comes.
    void askUser(const QDBusConnection& connection, const QString& caller);
    void userAnswered(const QString& caller, std::optional<uint> uid);
    // The first waiting call's caller is being asked about: nothing is served until the answer comes.
    bool headWaitsForUser() const;
    // ShowIncomingCall and ShowOutgoingCall: the texts admitted, cleaned and cut, the call handled in its turn.
    qint32 reportedCall(bool incoming, const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                        const QString& CalledID, const QString& CalledName);
    // SetCallAnswered and SetCallDisconnected: the change handled in its turn.
    bool callState(qint32 CallID, bool (Application::*change)(qint32));
    void scheduleTurn();
    void serveTurn();

    QPointer<Application> m_app;
    uint m_ownerUid;
    // The uid of each caller's unique name, asked of the bus once.
    QHash<QString, uint> m_uids;
    // The callers whose user the bus has been asked about and has not answered yet.
    QSet<QString> m_asking;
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
    // Its calls are checked and wait in the application's queue.
    explicit HelperBus(ApplicationBus& application, QObject* parent = nullptr);

public slots:
    QDBusObjectPath GetApplication();

private:
    ApplicationBus& m_application;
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

signals:
    // The bus connection has ended (the session bus stopped): nobody reaches the API any more.
    void busGone();

private slots:
    // The bus library's own word that the connection ended. Not exported: only public slots are.
    void onDisconnected();

private:
    QDBusConnection m_bus;
    ApplicationBus* m_application;
    HelperBus* m_helper;
    bool m_started = false;
};
