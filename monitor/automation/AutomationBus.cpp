#include "monitor/automation/AutomationBus.h"

#include "common/ErrInfo.h"
#include "monitor/automation/Application.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/db/DbError.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTimer>
#include <unistd.h>

namespace {

const QString kApplicationPath = QStringLiteral("/Application");
const QString kHelperPath = QStringLiteral("/Helper");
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

// Whether the caller of the message being served runs as `ownerUid`; the error reply is sent when not.
bool sameUser(QDBusContext& context, uint ownerUid, QHash<QString, uint>* cache)
{
    const QString sender = context.message().service();
    uint uid = 0;
    if (cache && cache->contains(sender)) {
        uid = cache->value(sender);
    } else {
        const QDBusReply<uint> reply = context.connection().interface()->serviceUid(sender);
        if (!reply.isValid()) {
            context.sendErrorReply(QDBusError::AccessDenied, QStringLiteral("The caller's user is not known"));
            return false;
        }
        uid = reply.value();
        if (cache)
            cache->insert(sender, uid);
    }
    if (uid != ownerUid) {
        context.sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the program's own user may call it"));
        return false;
    }
    return true;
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
        waiting.connection.send(waiting.request.createErrorReply(kFailed, QStringLiteral("The program is ending")));
}

QVariantList ApplicationBus::inTurn(Turn turn)
{
    if (!calledFromDBus()) {
        try {
            const QDBusMessage reply = turn(QDBusMessage::createMethodCall(QString(), QString(), QString(), QString()));
            return reply.type() == QDBusMessage::ErrorMessage ? QVariantList() : reply.arguments();
        } catch (...) {
            return QVariantList();
        }
    }
    if (m_waiting.size() >= kMaxWaitingCalls) {
        sendErrorReply(QDBusError::LimitsExceeded,
                       QStringLiteral("Too many calls are waiting to be handled; the call was not taken"));
        return QVariantList();
    }
    setDelayedReply(true);
    m_waiting.push_back({message(), connection(), std::move(turn)});
    scheduleTurn();
    return QVariantList();
}

void ApplicationBus::forgetCaller(const QString& name, const QString&, const QString& newOwner)
{
    // A unique name is never given again, so its entry would only take room.
    if (newOwner.isEmpty())
        m_uids.remove(name);
}

void ApplicationBus::scheduleTurn()
{
    if (m_turnScheduled || m_serving || m_waiting.empty())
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
        WaitingCall call = std::move(m_waiting.front());
        m_waiting.pop_front();
        QDBusMessage reply;
        try {
            reply = call.turn(call.request);
        } catch (...) {
            reply = call.request.createErrorReply(kFailed, descriptionOf(std::current_exception()));
        }
        call.connection.send(reply);
        if (!self)
            return;
    }
    m_serving = false;
    scheduleTurn();
}

bool ApplicationBus::admitted(std::initializer_list<QString> texts)
{
    if (!calledFromDBus())
        return m_app != nullptr;
    if (!sameUser(*this, m_ownerUid, &m_uids))
        return false;
    for (const QString& text : texts) {
        if (text.size() > kMaxText) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("A text is longer than %1 characters").arg(kMaxText));
            return false;
        }
    }
    if (!m_app) {
        sendErrorReply(kFailed, QStringLiteral("The program is ending"));
        return false;
    }
    return true;
}

QString ApplicationBus::Version()
{
    return admitted() ? m_app->Version() : QString();
}

qint16 ApplicationBus::APIVersion()
{
    return admitted() ? m_app->APIVersion() : qint16(0);
}

bool ApplicationBus::Connect(const QString& AppName)
{
    if (!admitted({AppName}))
        return false;
    return inTurn([app = m_app, name = plaintext::withoutControls(AppName)](const QDBusMessage& request) {
               if (!app)
                   return ending(request);
               return request.createReply(app->Connect(name));
           })
        .value(0)
        .toBool();
}

QVariantMap ApplicationBus::GetCallByID(qint32 CallID)
{
    if (!admitted())
        return QVariantMap();
    return inTurn([app = m_app, CallID](const QDBusMessage& request) {
               if (!app)
                   return ending(request);
               return request.createReply(QVariant(app->GetCallByID(CallID)));
           })
        .value(0)
        .toMap();
}

bool ApplicationBus::StartCall(const QString& NumberToDial)
{
    if (!admitted({NumberToDial}))
        return false;
    return inTurn([app = m_app,
                   number = plaintext::outsideNumber(NumberToDial, fieldsize::kNumber)](const QDBusMessage& request) {
               if (!app)
                   return ending(request);
               return request.createReply(app->StartCall(number));
           })
        .value(0)
        .toBool();
}

QString ApplicationBus::Log(const QString& Text)
{
    if (!admitted({Text}))
        return QString();
    // The client's line breaks stay (the log folds them); every other control and override goes.
    return inTurn([app = m_app, line = plaintext::withoutControls(Text, plaintext::LineBreaks::Kept)](
                      const QDBusMessage& request) mutable {
               if (!app)
                   return ending(request);
               app->Log(line);
               return request.createReply(line);
           })
        .value(0)
        .toString();
}

QDBusVariant ApplicationBus::vntUniversal(const QString& sKey, const QVariantList& Params, QString& sKeyOut)
{
    sKeyOut = plaintext::withoutControls(sKey);
    if (!admitted({sKey}))
        return QDBusVariant(QString());
    const QVariantList reply = inTurn([app = m_app, key = sKeyOut, Params](const QDBusMessage& request) mutable {
        if (!app)
            return ending(request);
        const QVariant result = app->vntUniversal(key, Params);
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
    if (!admitted({DeviceName, CallerID, CallerName, CalledID, CalledName}))
        return -1;
    // Cleaned and cut here, where the text comes in: everything after this logs, lists and stores it.
    const QVariant result =
        inTurn([app = m_app, incoming, device = plaintext::outsideText(DeviceName, fieldsize::kLongText),
                callerId = plaintext::outsideNumber(CallerID, fieldsize::kNumber),
                callerName = plaintext::outsideText(CallerName, fieldsize::kName),
                calledId = plaintext::outsideNumber(CalledID, fieldsize::kNumber),
                calledName = plaintext::outsideText(CalledName, fieldsize::kName)](const QDBusMessage& request) {
            if (!app)
                return ending(request);
            return request.createReply(incoming
                                           ? app->ShowIncomingCall(device, callerId, callerName, calledId, calledName)
                                           : app->ShowOutgoingCall(device, callerId, callerName, calledId, calledName));
        }).value(0);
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
    if (!admitted())
        return false;
    return inTurn([app = m_app, CallID](const QDBusMessage& request) {
               if (!app)
                   return ending(request);
               return callStateReply(request, app->SetCallAnswered(CallID), CallID);
           })
        .value(0)
        .toBool();
}

bool ApplicationBus::SetCallDisconnected(qint32 CallID)
{
    if (!admitted())
        return false;
    return inTurn([app = m_app, CallID](const QDBusMessage& request) {
               if (!app)
                   return ending(request);
               return callStateReply(request, app->SetCallDisconnected(CallID), CallID);
           })
        .value(0)
        .toBool();
}

HelperBus::HelperBus(uint ownerUid, QObject* parent) : QObject(parent), m_ownerUid(ownerUid) {}

QDBusObjectPath HelperBus::GetApplication()
{
    if (calledFromDBus() && !sameUser(*this, m_ownerUid, nullptr))
        return QDBusObjectPath();
    return QDBusObjectPath(kApplicationPath);
}

AutomationBus::AutomationBus(Application& app, QDBusConnection bus, uint ownerUid, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_application(new ApplicationBus(app, ownerUid, this)),
      m_helper(new HelperBus(ownerUid, this))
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
    m_started = true;
    return true;
}

void AutomationBus::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_bus.disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), m_application,
                     SLOT(forgetCaller(QString, QString, QString)));
    m_bus.unregisterService(QString::fromLatin1(kService));
    m_bus.unregisterObject(kApplicationPath);
    m_bus.unregisterObject(kHelperPath);
}
