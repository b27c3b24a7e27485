/*
 * The automation object forwards outside programs' calls to the registered AutomationHost, and the
 * Fire methods re-emit program events as signals. Failures in forwarding members become a return
 * value, and their report waits in the program's box queue. SetMainForm must come before any
 * member that reaches the window. forgetMainForm clears the pointer but leaves m_connected set.
 */
#include "monitor/automation/Application.h"

#include "common/BoxQueue.h"
#include "common/ErrInfo.h"
#include "common/ErrorReport.h"
#include "common/TextHelpers.h"
#include "monitor/automation/AutomationHost.h"
#include "monitor/calls/CCall.h"
#include "monitor/devices/MonitorMessages.h"
#include "platform/msgbox/MsgBox.h"

#include <QDateTime>

namespace {

// Dates travel as ISO-8601 text; the zero date as "".
QString dateText(const QDateTime& value)
{
    return value.isValid() ? value.toString(Qt::ISODate) : QString();
}

} // namespace

Application::Application(QObject* parent) : QObject(parent) {}

void Application::SetMainForm(AutomationHost* form)
{
    m_mainForm = form;
    // Registering counts as connected, so events pass guard without a Connect call.
    m_connected = true;
}

bool Application::guard()
{
    // When not connected, the problem is reported with the restart hint and the caller drops its
    // event or returns empty.
    if (m_connected)
        return true;
    monitormsg::RaiseError(monitormsg::getTranslation(QStringLiteral("API not connected")), std::nullopt, true);
    return false;
}

void Application::showBox(const QString& text)
{
    // The text is both the queue key and the message, and the box shows it with the count the
    // queue passes in.
    BoxQueue::program().queue(
        text, text, [text](int count) { MsgBox::show(BoxQueue::withCount(text, count), msgbox::vbOKOnly, QString()); });
}

void Application::reportLater(std::exception_ptr error)
{
    const ErrInfo info = ErrInfoOf(error, QStringLiteral("Calindo"));
    // When reports already queue their own box, RaiseError runs at once so the box is not queued
    // twice.
    if (basFuncs::GetErrorReportBox() == basFuncs::ErrorReportBox::Queued) {
        // The report queues its box itself.
        monitormsg::RaiseError(QString(), info, true);
        return;
    }
    BoxQueue::program().queue(info.description, info.description,
                              [info](int) { monitormsg::RaiseError(QString(), info, true); });
}

bool Application::Connect(const QString& AppName)
{
    // A failed Connect leaves m_connected unchanged.
    if (!m_mainForm) {
        showBox(QStringLiteral("Unable to connect to API: MainForm is null"));
        return false;
    }
    m_connected = true;
    // For example: "API connection established (Dialer)".
    QString line = monitormsg::getTranslation(QStringLiteral("API connection established")) + QStringLiteral(" (") +
                   AppName + QLatin1Char(')');
    m_mainForm->LogStr(line);
    return m_connected;
}

QVariantMap Application::GetCallByID(qint32 CallID)
{
    QVariantMap info;
    if (!guard())
        return info;
    CCall call;
    const auto fill = [&info, &call] {
        info[QStringLiteral("Answered")] = call.Answered();
        info[QStringLiteral("CalledExtra")] = call.CalledExtra;
        info[QStringLiteral("CalledGUID")] = call.CalledGUID;
        info[QStringLiteral("CalledID")] = call.CalledID();
        info[QStringLiteral("CalledName")] = call.CalledName;
        info[QStringLiteral("CallEnd")] = dateText(call.CallEnd);
        info[QStringLiteral("CallerExtra")] = call.CallerExtra;
        info[QStringLiteral("CallerGUID")] = call.CallerGUID;
        info[QStringLiteral("CallerID")] = call.CallerID();
        info[QStringLiteral("CallerName")] = call.CallerName;
        info[QStringLiteral("CallID")] = call.CallID;
        info[QStringLiteral("CallStart")] = dateText(call.CallStart);
        info[QStringLiteral("DBCallID")] = call.DBCallID;
        info[QStringLiteral("IsConnected")] = call.IsConnected();
        info[QStringLiteral("lDeviceID")] = call.lDeviceID;
        info[QStringLiteral("OriginalCalledID")] = call.OriginalCalledID;
        info[QStringLiteral("OriginalCallerID")] = call.OriginalCallerID;
        info[QStringLiteral("Outgoing")] = call.Outgoing;
    };
    // The fresh record gives the initial values; a failing load leaves them.
    fill();
    // The picture name stays empty unless a load succeeds.
    info[QStringLiteral("PictureFilename")] = QString();
    try {
        // If LoadCall returns false, the initial values go back. An exception is swallowed and
        // keeps whatever fill last wrote.
        if (!call.LoadCall(CallID))
            return info;
        fill();
        if (m_mainForm)
            info[QStringLiteral("PictureFilename")] = m_mainForm->contactPictureFile(call.CallerGUID);
    } catch (...) {
    }
    return info;
}

bool Application::StartCall(const QString& NumberToDial)
{
    // The attempt is logged before the window check, so failed calls show up too.
    emit evtLog(QStringLiteral("API StartCall: NumberToDial: ") + NumberToDial);
    try {
        // Throwing ErrInfo number 91 sends a missing window through the same report path as window
        // failures.
        if (!m_mainForm)
            throw ErrInfo{QStringLiteral("Object variable not set"), 91, QStringLiteral("Calindo"), 0};
        return m_mainForm->StartCall(NumberToDial);
    } catch (...) {
        reportLater(std::current_exception());
        return false;
    }
}

QString Application::Version() const
{
    return basFuncs::AppVersionText();
}

void Application::Log(QString& Text)
{
    // Log throws its error straight to the caller instead of queueing a report.
    if (!m_mainForm)
        throw ErrInfo{QStringLiteral("Object variable not set"), 91, QStringLiteral("Calindo"), 0};
    m_mainForm->LogStr(Text);
}

QVariant Application::vntUniversal(QString& sKey, const QVariantList& Params)
{
    // No key is known: the client hears so from the empty value it gets back, and the user's screen gets no box
    // that would wait for somebody who is not there.
    (void)sKey;
    (void)Params;
    return QVariant();
}

qint32 Application::ShowIncomingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                                     const QString& CalledID, const QString& CalledName)
{
    try {
        if (!m_mainForm)
            throw ErrInfo{QStringLiteral("Object variable not set"), 91, QStringLiteral("Calindo"), 0};
        m_mainForm->incomingCall(DeviceName, CallerID, CallerName, CalledID, CalledName);
        // 0 means the call was shown; -1 means it failed and a report is queued.
        return 0;
    } catch (...) {
        reportLater(std::current_exception());
        return -1;
    }
}

qint32 Application::ShowOutgoingCall(const QString& DeviceName, const QString& CallerID, const QString& CallerName,
                                     const QString& CalledID, const QString& CalledName)
{
    try {
        if (!m_mainForm)
            throw ErrInfo{QStringLiteral("Object variable not set"), 91, QStringLiteral("Calindo"), 0};
        m_mainForm->outgoingCall(DeviceName, CallerID, CallerName, CalledID, CalledName);
        return 0;
    } catch (...) {
        reportLater(std::current_exception());
        return -1;
    }
}

std::optional<qint32> Application::resolve(qint32 CallID)
{
    if (!m_mainForm)
        return std::nullopt;
    // 0 picks the latest reported call, and any other number is looked up among calls in progress.
    // Without a window the result is always empty.
    return CallID == 0 ? m_mainForm->latestReportedCall() : m_mainForm->callInProgress(CallID);
}

bool Application::SetCallAnswered(qint32 CallID)
{
    const auto queueId = resolve(CallID);
    if (!queueId)
        return false;
    // resolve returns a value only when m_mainForm is set, so the pointer is valid here.
    m_mainForm->callAnswered(*queueId);
    return true;
}

bool Application::SetCallDisconnected(qint32 CallID)
{
    const auto queueId = resolve(CallID);
    if (!queueId)
        return false;
    m_mainForm->callDisconnected(*queueId);
    return true;
}

void Application::FireIncomingCall(qint32 CallID)
{
    // Without a connection the event is dropped after guard reports it.
    if (guard())
        emit evtIncomingCall(CallID);
}

void Application::FireOutgoingCall(qint32 CallID)
{
    if (guard())
        emit evtOutgoingCall(CallID);
}

void Application::FireCallDisconnected(qint32 CallID)
{
    if (guard())
        emit evtCallDisconnected(CallID);
}

void Application::FireCallAnswered(qint32 CallID)
{
    if (guard())
        emit evtCallAnswered(CallID);
}

void Application::FireUniversal(QString& sKey, QVariant& UniversalData)
{
    if (guard())
        emit evtUniversal(sKey, UniversalData);
}

void Application::FireLog(const QString& LogText)
{
    if (guard())
        emit evtLog(LogText);
}

void Application::FireExit()
{
    // Exit bypasses guard and reaches listeners even when unconnected.
    emit evtExit();
}
