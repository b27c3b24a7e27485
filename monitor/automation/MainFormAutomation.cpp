/*
 * Links the automation object to the main window. SetMainForm creates the Application once, points
 * it at this object and exports it on the bus through AutomationBus, logging why when that fails.
 * The host methods forward logging, dialling, reported calls and call-state changes to the
 * window's call roads and plug-in events. incomingCall and outgoingCall record the latest call,
 * which latestReportedCall then reads. Contact picture files are cached per key and deleted on
 * exit or destruction.
 */
#include "monitor/automation/MainFormAutomation.h"

#include "callwindows/CallWindowsHost.h"
#include "callwindows/ContactPicture.h"
#include "common/ErrInfo.h"
#include "monitor/automation/Application.h"
#include "monitor/automation/AutomationBus.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/colCalls.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/roads/PluginCallEvents.h"

#include <QFile>

MainFormAutomation::MainFormAutomation(QDBusConnection bus) : m_bus(std::move(bus)) {}

MainFormAutomation::~MainFormAutomation()
{
    // The bus front goes first, so the objects leave the bus and waiting calls get their error
    // reply before the picture files are deleted.
    m_busFront.reset();
    removePictures();
}

MainForm& MainFormAutomation::form() const
{
    // Every forwarding method goes through here, so a call before SetMainForm fails with this
    // error instead of touching a null form.
    if (!m_form)
        throw ErrInfo{QStringLiteral("Object variable not set"), 91, QStringLiteral("Calindo"), 0};
    return *m_form;
}

void MainFormAutomation::SetMainForm(MainForm& form)
{
    m_form = &form;
    // A later SetMainForm keeps the same Application and bus front and only points them at the new
    // form.
    if (!m_app)
        m_app = std::make_unique<Application>();
    m_app->SetMainForm(this);
    if (m_busFront)
        return;
    m_busFront = std::make_unique<AutomationBus>(*m_app, m_bus);
    QString reason;
    m_exported = m_busFront->start(reason);
    if (!m_exported) {
        // With no bus front kept, a later SetMainForm tries to export again.
        m_busFront.reset();
        QString line = QStringLiteral("Automation API not available: %1").arg(reason);
        form.LogStr(line);
        return;
    }
    // The bus front is also the context, so this handler is dropped when FireExit or the
    // destructor releases it.
    QObject::connect(m_busFront.get(), &AutomationBus::busGone, m_busFront.get(), [this] {
        m_exported = false;
        if (!m_form)
            return;
        QString line = QStringLiteral("Automation API not available any more: the session bus has gone. Calls are "
                                      "still monitored; scripts reach Calindo again once it is started in a session "
                                      "with a bus.");
        m_form->LogStr(line);
    });
}

void MainFormAutomation::FireLog(const QString& line)
{
    if (m_app)
        m_app->FireLog(line);
}

void MainFormAutomation::FireExit()
{
    if (!m_app)
        return;
    m_app->FireExit();
    // Clients get nothing further: the window is going.
    m_app->forgetMainForm();
    // Released after FireExit, so clients receive evtExit before the objects leave the bus.
    m_busFront.reset();
    m_exported = false;
    removePictures();
}

Application* MainFormAutomation::application()
{
    return m_app.get();
}

void MainFormAutomation::LogStr(QString& text)
{
    form().LogStr(text);
}

bool MainFormAutomation::StartCall(const QString& number)
{
    // The window's dial routine; what stops it is answered to the script, not shown to the user.
    return form().callRoads().roads().StartCall(number, CallRoads::DialAsker::Script);
}

void MainFormAutomation::incomingCall(const QString& device, const QString& callerId, const QString& callerName,
                                      const QString& calledId, const QString& calledName)
{
    PluginCallEvents& events = form().callRoads().pluginEvents();
    events.mobjConnectionEventObject_evtIncomingCall(device, 0, callerId, callerName, QString(), QString(), calledId,
                                                     calledName);
    m_latestCall = events.latestZeroCall();
}

void MainFormAutomation::outgoingCall(const QString& device, const QString& callerId, const QString& callerName,
                                      const QString& calledId, const QString& calledName)
{
    PluginCallEvents& events = form().callRoads().pluginEvents();
    events.mobjConnectionEventObject_evtOutgoingCall(device, 0, callerId, callerName, QString(), calledId, calledName,
                                                     QString(), QString());
    m_latestCall = events.latestZeroCall();
}

std::optional<qint32> MainFormAutomation::queued(qint32 queueId) const
{
    // Queue identifiers are held as text: 7 matches a call whose CallID is "7".
    const QString text = QString::number(queueId);
    for (const auto& call : form().callRoads().calls())
        if (call->CallID == text)
            return queueId;
    return std::nullopt;
}

std::optional<qint32> MainFormAutomation::latestReportedCall()
{
    // 0 means no call has been reported yet; a reported call counts only while it is still queued.
    return m_latestCall != 0 ? queued(m_latestCall) : std::nullopt;
}

std::optional<qint32> MainFormAutomation::callInProgress(qint32 id)
{
    if (const auto byQueue = queued(id))
        return byQueue;
    // The events name calls by their row key.
    for (const auto& call : form().callRoads().calls()) {
        bool ok = false;
        const qint32 queueId = call->CallID.toInt(&ok);
        // Calls with no row key (DBCallID 0) are skipped, so an id of 0 never matches them here.
        if (ok && call->DBCallID != 0 && call->DBCallID == id)
            return queueId;
    }
    return std::nullopt;
}

void MainFormAutomation::callAnswered(qint32 queueId)
{
    form().callRoads().pluginEvents().mobjConnectionEventObject_evtCallAnswered(QString(), queueId);
}

void MainFormAutomation::callDisconnected(qint32 queueId)
{
    form().callRoads().pluginEvents().mobjConnectionEventObject_evtCallDisconnected(QString(), queueId);
}

QString MainFormAutomation::contactPictureFile(const QString& guid)
{
    if (guid.isEmpty())
        return QString();
    const auto known = m_pictures.constFind(guid);
    // A cached file is reused only while it still exists; otherwise the picture is looked up
    // again.
    if (known != m_pictures.constEnd() && QFile::exists(known.value()))
        return known.value();
    CallWindowsHost& host = callwindows::host();
    QString file;
    switch (host.contactSource()) {
    case 1:
        if (const auto conn = host.contactConnection())
            file = callwindows::ContactPictureFile(*conn, guid);
        break;
    case 2:
        file = host.OutlookContactPhoto(guid);
        break;
    // Any other contact source gives no file.
    default:
        break;
    }
    // Only files actually found are cached, and removePictures deletes exactly these.
    if (!file.isEmpty())
        m_pictures.insert(guid, file);
    return file;
}

void MainFormAutomation::removePictures()
{
    for (const QString& file : std::as_const(m_pictures))
        QFile::remove(file);
    m_pictures.clear();
}
