#include "monitor/automation/AutomationBus.h"

#include "common/ErrInfo.h"
#include "monitor/automation/Application.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/db/DbError.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QTimer>
#include <unistd.h>

namespace {

const QString kApplicationPath = QStringLiteral("/Application");
const QString kHelperPath = QStringLiteral("/Helper");
// Where the bus library reports the end of the connection itself.
const QString kLocalPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString kLocalInterface = QStringLiteral("org.freedesktop.DBus.Local");
const QString kNoSuchCall = QStringLiteral("com.veloran.Calindo.Error.NoSuchCall");
const QString kFailed = QStringLiteral("com.veloran.Calindo.Error.Failed");
// A turn hands the loop back after this long even when calls of its share are left.
constexpr qint64 kTurnBudgetMs = 20;

QString descriptionOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ErrInfo& e) {
        return e.description;
    } catch (const ComError& e) {
        return e.description();
    } catch (const db::DbError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QDBusMessage ending(const QDBusMessage& request)
{
    return request.createErrorReply(kFailed, QStringLiteral("The program is ending"));
}

} // namespace

ApplicationBus::ApplicationBus(Application& app, uint ownerUid, QObject* parent)
    : QObject(parent), m_app(&app), m_ownerUid(ownerUid)
{
    connect(&app, &Application::evtIncomingCall, this, &ApplicationBus::evtIncomingCall);
    connect(&app, &Application::evtOutgoingCall, this, &ApplicationBus::evtOutgoingCall);
    connect(&app, &Application::evtCallDisconnected, this, &ApplicationBus::evtCallDisconnected);
    connect(&app, &Application::evtCallAnswered, this, &ApplicationBus::evtCallAnswered);
    connect(&app, &Application::evtUniversal, this,
            [this](const QString& sKey, const QVariant& data) { emit evtUniversal(sKey, QDBusVariant(data)); });
    connect(&app, &Application::evtLog, this, &ApplicationBus::evtLog);
    connect(&app, &Application::evtExit, this, &ApplicationBus::evtExit);
}

ApplicationBus::~ApplicationBus()
{
    // Nobody will serve them any more; their clients hear so instead of waiting for a time-out.
    for (const WaitingCall& waiting : m_waiting)
        waiting.connection.send(ending(waiting.request));
}

QVariantList ApplicationBus::inTurn(QDBusContext& context, std::initializer_list<QString> texts, Turn turn)
{
    if (!context.calledFromDBus()) {
        if (!m_app)
            return QVariantList();
        try {
            const QDBusMessage reply =
                turn(*m_app, QDBusMessage::createMethodCall(QString(), QString(), QString(), QString()));
            return reply.type() == QDBusMessage::ErrorMessage ? QVariantList() : reply.arguments();
        } catch (...) {
            return QVariantList();
        }
    }
    if (m_waiting.size() >= kMaxWaitingCalls) {
        context.sendErrorReply(QDBusError::LimitsExceeded,
                               QStringLiteral("Too many calls are waiting to be handled; the call was not taken"));
        return QVariantList();
    }
    context.setDelayedReply(true);
    WaitingCall call{context.message(), context.connection(), std::move(turn), true, std::nullopt, false};
    for (const QString& text : texts)
        call.textsFit = call.textsFit && text.size() <= kMaxText;
    const QString caller = call.request.service();
    if (const auto known = m_uids.constFind(caller); known != m_uids.constEnd())
        call.uid = known.value();
    const bool ask = !call.uid && !m_asking.contains(caller);
    m_waiting.push_back(std::move(call));
    // Asked as the call comes in, so that the answer is usually there by the call's turn.
    if (ask)
        askUser(m_waiting.back().connection, caller);
    scheduleTurn();
    return QVariantList();
}

void ApplicationBus::askUser(const QDBusConnection& connection, const QString& caller)
{
    m_asking.insert(caller);
    QDBusConnectionInterface* daemon = connection.interface();
    if (!daemon) {
        userAnswered(caller, std::nullopt);
        return;
    }
    auto* watcher =
        new QDBusPendingCallWatcher(daemon->asyncCall(QStringLiteral("GetConnectionUnixUser"), caller), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, caller](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<uint> reply = *answer;
        userAnswered(caller, reply.isValid() ? std::optional<uint>(reply.value()) : std::nullopt);
    });
}

void ApplicationBus::userAnswered(const QString& caller, std::optional<uint> uid)
{
    // A caller that left the bus meanwhile was forgotten: an entry for it now would never go. Its calls still
    // take the answer, which was true when the bus gave it.
    if (m_asking.remove(caller) && uid)
        m_uids.insert(caller, *uid);
    for (WaitingCall& call : m_waiting) {
        if (!call.uid && !call.userUnknown && call.request.service() == caller) {
            call.uid = uid;
            call.userUnknown = !uid;
        }
    }
    scheduleTurn();
}

bool ApplicationBus::headWaitsForUser() const
{
    if (m_waiting.empty())
        return false;
    const WaitingCall& head = m_waiting.front();
    return !head.uid && !head.userUnknown;
}

std::optional<QDBusMessage> ApplicationBus::refusal(const WaitingCall& call) const
{
    const auto error = [&call](QDBusError::ErrorType type, const QString& text) {
        return call.request.createErrorReply(type, text);
    };
    if (call.userUnknown)
        return error(QDBusError::AccessDenied, QStringLiteral("The caller's user is not known"));
    if (call.uid != m_ownerUid)
        return error(QDBusError::AccessDenied, QStringLiteral("Only the program's own user may call it"));
    if (!call.textsFit)
        return error(QDBusError::InvalidArgs, QStringLiteral("A text is longer than %1 characters").arg(kMaxText));
    if (!m_app)
        return ending(call.request);
    return std::nullopt;
}

void ApplicationBus::forgetCaller(const QString& name, const QString&, const QString& newOwner)
{
    // A unique name is never given again, so its entry would only take room.
    if (newOwner.isEmpty()) {
        m_uids.remove(name);
        m_asking.remove(name);
    }
}

void ApplicationBus::scheduleTurn()
{
    // A call whose caller's user is not known yet holds the ones behind it: they are served in the order they came.
    if (m_turnScheduled || m_serving || m_waiting.empty() || headWaitsForUser())
        return;
    m_turnScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_turnScheduled = false;
        serveTurn();
    });
}

void ApplicationBus::serveTurn()
{
    // A handler that serves the loop (a box of a plug-in) must not start the next call inside itself.
    if (m_serving)
        return;
    m_serving = true;
    QElapsedTimer turnTime;
    turnTime.start();
    QPointer<ApplicationBus> self(this);
    for (int served = 0; served < kCallsPerTurn && !m_waiting.empty() && turnTime.elapsed() < kTurnBudgetMs; ++served) {
        if (headWaitsForUser())
            break; // the answer starts the next turn
        WaitingCall call = std::move(m_waiting.front());
        m_waiting.pop_front();
        QDBusMessage reply;
        if (const std::optional<QDBusMessage> refused = refusal(call)) {
            reply = *refused;
        } else {
            try {
                reply = call.turn(*m_app, call.request);
            } catch (...) {
                reply = call.request.createErrorReply(kFailed, descriptionOf(std::current_exception()));
            }
        }
        call.connection.send(reply);
        if (!self)
            return;
    }
    m_serving = false;
    scheduleTurn();
}

// Read straight in the bus's dispatch, which gives a property read no caller to check: they tell only the version.
QString ApplicationBus::Version()
{
    return m_app ? m_app->Version() : QString();
}

qint16 ApplicationBus::APIVersion()
{
    return m_app ? m_app->APIVersion() : qint16(0);
}

// The texts are cleaned in the call's turn, once it has been admitted: a refused call costs nothing more.
bool ApplicationBus::Connect(const QString& AppName)
{
    return inTurn({AppName},
                  [AppName](Application& app, const QDBusMessage& request) {
                      return request.createReply(app.Connect(plaintext::withoutControls(AppName)));
                  })
        .value(0)
        .toBool();
}

QVariantMap ApplicationBus::GetCallByID(qint32 CallID)
{
    return inTurn({},
                  [CallID](Application& app, const QDBusMessage& request) {
                      return request.createReply(QVariant(app.GetCallByID(CallID)));
                  })
        .value(0)
        .toMap();
}

bool ApplicationBus::StartCall(const QString& NumberToDial)
{
    return inTurn({NumberToDial},
                  [NumberToDial](Application& app, const QDBusMessage& request) {
                      return request.createReply(
                          app.StartCall(plaintext::outsideNumber(NumberToDial, fieldsize::kNumber)));
                  })
        .value(0)
        .toBool();
}

QString ApplicationBus::Log(const QString& Text)
{
    return inTurn({Text},
                  [Text](Application& app, const QDBusMessage& request) {
                      // The client's line breaks stay (the log folds them); every other control and override goes.
                      QString line = plaintext::withoutControls(Text, plaintext::LineBreaks::Kept);
                      app.Log(line);
                      return request.createReply(line);
                  })
        .value(0)
        .toString();
}

QDBusVariant ApplicationBus::vntUniversal(const QString& sKey, const QVariantList& Params, QString& sKeyOut)
{
    // Over the bus the key goes back with the reply, in the call's turn.
    sKeyOut = calledFromDBus() ? QString() : plaintext::withoutControls(sKey);
    const QVariantList reply = inTurn({sKey}, [sKey, Params](Application& app, const QDBusMessage& request) {
        QString key = plaintext::withoutControls(sKey);
        const QVariant result = app.vntUniversal(key, Params);
        // D-Bus has no empty variant: an empty result travels as "".
        return request.createReply(
            QVariantList{QVariant::fromValue(QDBusVariant(result.isValid() ? result : QVariant(QString()))), key});
    });
    if (reply.size() == 2)
        sKeyOut = reply.at(1).toString();
    return reply.isEmpty() ? QDBusVariant(QString()) : reply.at(0).value<QDBusVariant>();
}

qint32 ApplicationBus::ShowIncomingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                                        const QString& CalledID, const QString& CalledName)
{
    return reportedCall(true, DeviceName, CallerID, CallerName, CalledID, CalledName);
}

qint32 ApplicationBus::ShowOutgoingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                                        const QString& CalledID, const QString& CalledName)
{
    return reportedCall(false, DeviceName, CallerID, CallerName, CalledID, CalledName);
}

qint32 ApplicationBus::reportedCall(bool incoming, const QString& DeviceName, const QString& CallerID,
                                    const QString& CallerName, const QString& CalledID, const QString& CalledName)
{
    const auto turn = [incoming, DeviceName, CallerID, CallerName, CalledID, CalledName](Application& app,
                                                                                         const QDBusMessage& request) {
        // Cleaned and cut here, where the texts come in: everything after this logs, lists and stores them. The
        // numbers are cut only as far as any number goes: the lookup compares them as they came.
        const QString device = plaintext::outsideText(DeviceName, fieldsize::kLongText);
        const QString callerId = plaintext::outsideNumber(CallerID, fieldsize::kNumberAsItCame);
        const QString callerName = plaintext::outsideText(CallerName, fieldsize::kName);
        const QString calledId = plaintext::outsideNumber(CalledID, fieldsize::kNumberAsItCame);
        const QString calledName = plaintext::outsideText(CalledName, fieldsize::kName);
        return request.createReply(incoming ? app.ShowIncomingCall(device, callerId, callerName, calledId, calledName)
                                            : app.ShowOutgoingCall(device, callerId, callerName, calledId, calledName));
    };
    const QVariant result = inTurn({DeviceName, CallerID, CallerName, CalledID, CalledName}, turn).value(0);
    return result.isValid() ? result.toInt() : -1;
}

namespace {

// The reply to SetCallAnswered and SetCallDisconnected: true, or the error that there is no such call.
QDBusMessage callStateReply(const QDBusMessage& request, bool known, qint32 CallID)
{
    if (known)
        return request.createReply(true);
    return request.createErrorReply(kNoSuchCall, QStringLiteral("No call %1 is in progress").arg(CallID));
}

} // namespace

bool ApplicationBus::SetCallAnswered(qint32 CallID)
{
    return callState(CallID, &Application::SetCallAnswered);
}

bool ApplicationBus::SetCallDisconnected(qint32 CallID)
{
    return callState(CallID, &Application::SetCallDisconnected);
}

bool ApplicationBus::callState(qint32 CallID, bool (Application::*change)(qint32))
{
    return inTurn({},
                  [CallID, change](Application& app, const QDBusMessage& request) {
                      return callStateReply(request, (app.*change)(CallID), CallID);
                  })
        .value(0)
        .toBool();
}

HelperBus::HelperBus(ApplicationBus& application, QObject* parent) : QObject(parent), m_application(application) {}

QDBusObjectPath HelperBus::GetApplication()
{
    // Over the bus the answer comes in the call's turn, once its caller's user is known.
    m_application.inTurn(*this, {}, [](Application&, const QDBusMessage& request) {
        return request.createReply(QVariant::fromValue(QDBusObjectPath(kApplicationPath)));
    });
    return QDBusObjectPath(kApplicationPath);
}

AutomationBus::AutomationBus(Application& app, QDBusConnection bus, uint ownerUid, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_application(new ApplicationBus(app, ownerUid, this)),
      m_helper(new HelperBus(*m_application, this))
{
}

AutomationBus::AutomationBus(Application& app, QDBusConnection bus, QObject* parent)
    : AutomationBus(app, std::move(bus), static_cast<uint>(::getuid()), parent)
{
}

AutomationBus::~AutomationBus()
{
    stop();
}

bool AutomationBus::start(QString& reason)
{
    if (!m_bus.isConnected()) {
        reason = QStringLiteral("no session bus");
        return false;
    }
    const auto options =
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties;
    if (!m_bus.registerObject(kApplicationPath, m_application, options) ||
        !m_bus.registerObject(kHelperPath, m_helper, QDBusConnection::ExportAllSlots)) {
        m_bus.unregisterObject(kApplicationPath);
        m_bus.unregisterObject(kHelperPath);
        reason = QStringLiteral("the objects cannot be exported");
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(QString::fromLatin1(kService), QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(kApplicationPath);
        m_bus.unregisterObject(kHelperPath);
        reason = reply.isValid() ? QStringLiteral("the name %1 is taken").arg(QString::fromLatin1(kService))
                                 : reply.error().message();
        return false;
    }
    // The owner check keeps each caller's user; a caller that leaves the bus takes its entry with it.
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), m_application,
                  SLOT(forgetCaller(QString, QString, QString)));
    // A bus that ends takes the API with it, and the program runs on: it only has to say so.
    m_bus.connect(QString(), kLocalPath, kLocalInterface, QStringLiteral("Disconnected"), this, SLOT(onDisconnected()));
    m_started = true;
    return true;
}

void AutomationBus::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_bus.disconnect(QString(), kLocalPath, kLocalInterface, QStringLiteral("Disconnected"), this,
                     SLOT(onDisconnected()));
    m_bus.disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), m_application,
                     SLOT(forgetCaller(QString, QString, QString)));
    m_bus.unregisterService(QString::fromLatin1(kService));
    m_bus.unregisterObject(kApplicationPath);
    m_bus.unregisterObject(kHelperPath);
}

void AutomationBus::onDisconnected()
{
    if (!m_started)
        return;
    m_started = false;
    emit busGone();
}
