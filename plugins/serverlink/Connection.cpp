#include "plugins/serverlink/Connection.h"

#include "common/ErrorReport.h"
#include "common/ErrorReportQueue.h"
#include "common/LanguageStartup.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/msgbox/MsgBox.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "plugin-interfaces/OutgoingDeviceList.h"
#include "plugins/serverlink/ServerMessageDecoder.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/frmConnect.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <utility>

using namespace basCalindoServerConnection;

namespace ClxConnectionTapiServer {

namespace {

QString serverSetting()
{
    return basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Server"), QString()).toString();
}

} // namespace

Connection::Connection(QObject* parent)
    : QObject(parent), objOutgoingDevices(std::make_unique<OutgoingDeviceList>()),
      m_emptyDevices(std::make_unique<OutgoingDeviceList>())
{
    QElapsedTimer since;
    since.start();
    m_turnClock = [since] { return since.elapsed(); };
    m_closeCheck = new QTimer(this);
    m_closeCheck->setInterval(kCloseCheckMs);
    connect(m_closeCheck, &QTimer::timeout, this, &Connection::checkServerClosed);
}

Connection::~Connection()
{
    // A link that goes halfway through a missed-call list leaves the host's reverse lookup as it found it.
    if (m_replay && m_replay->lookupWasOn && m_replay->lookupBox) {
        m_replay->lookupBox->setProperty("HeldValue", QVariant());
        try {
            latebind::set(m_replay->lookupBox, QStringLiteral("Value"), 1);
        } catch (const std::exception&) {
            // The box went away with its window.
        }
    }
    if (m_waitLoop)
        m_waitLoop->quit();
    if (gConnection == this)
        frmMessageWindow::unload();
}

bool Connection::Init(ConnectionEvents* EventObject)
{
    objEvents = EventObject;
    basFuncs::LoadLogFlags();
    try {
        QObject* host = hostForm();
        QObject* hostLoc = host ? latebind::getObject(host, QStringLiteral("objLocGuru")) : nullptr;
        if (hostLoc) {
            m_loc.setSLanguageTableName(latebind::get(hostLoc, QStringLiteral("sLanguageTableName")).toString());
            m_loc.setSDBPassword(latebind::get(hostLoc, QStringLiteral("sDBPassword")).toString());
            const QString database = latebind::get(hostLoc, QStringLiteral("sLanguageDB")).toString();
            const QString column =
                basCalindo::GetRegSetting(QString(), QStringLiteral("LanguageColumn"), QStringLiteral("Native"))
                    .toString();
            if (LocGuruP_BAS::SetupLanguage(database, column, &m_loc))
                return true;
        }
    } catch (const std::exception&) {
        // Reported below like a language that cannot be set up.
    }
    basFuncs::RaiseError(QStringLiteral("Unable to init language"));
    return false;
}

bool Connection::Connect()
{
    basFuncs::LogToFile(kProgId + QStringLiteral(".Connect()"));
    const QString server = serverSetting();
    if (server.isEmpty())
        throw ComError(-1, T(QStringLiteral("No Calindo server entered!{\\r}Please enter a server to connect to.")),
                       kProgId);
    // One attempt at a time: the host's reconnect timer may fire while an attempt waits.
    if (m_waitLoop)
        return false;

    int step = 4;
    try {
        frmMessageWindow* window = frmMessageWindow::load();
        gConnection = this;
        bConnected = false;
        // A new link starts on a closed socket with no unfinished message left over from the last one.
        window->tmrPing->stop();
        window->closeSocket();
        resetReceiving();
        m_loginSent = false;

        step = 5;
        const QString portText =
            basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Port"), kDefaultPort).toString();
        const double port = serverlink::leadingNumber(portText);
        if (port < 1 || port > 65535)
            throw ComError(380, T(QStringLiteral("Invalid port: %s"), {portText}), kProgId);
        window->wsConnection->connectToHost(server, static_cast<quint16>(port));

        step = 6;
        bool alive = true;
        waitFor(
            m_timings.connectPasses, m_timings.connectPassMs,
            [this] {
                const frmMessageWindow* w = frmMessageWindow::loaded();
                if (bConnected || !w)
                    return true;
                const auto state = w->wsConnection->state();
                return state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState;
            },
            alive);
        if (!alive)
            return false;

        step = 7;
        if (socketConnected() || bConnected) {
            const auto answered = [this] { return bConnected || !socketConnected(); };
            waitFor(m_timings.loginPasses, m_timings.loginPassMs, answered, alive);
            if (!alive)
                return false;
            // The server is there (it greeted) and holds the login: the link is still connecting, not failed, and
            // gets in as soon as the server reads the login. A server that never greets is given up as before.
            if (!answered() && m_loginSent) {
                log(T(QStringLiteral("Still connecting: Calindo Server has not answered the login yet (after wrong "
                                     "passwords it waits a while before it reads the next one)")));
                waitFor(m_timings.heldLoginPasses, m_timings.heldLoginPassMs, answered, alive);
                if (!alive)
                    return false;
            }
            basFuncs::LogToFile(kProgId + QStringLiteral(" connected after wait: ") +
                                (bConnected ? QStringLiteral("True") : QStringLiteral("False")));
            frmMessageWindow* w = frmMessageWindow::loaded();
            if (bConnected && w) {
                w->tmrPing->setInterval(m_timings.pingIntervalMs);
                w->tmrPing->start();
                return true;
            }
            // A link is up only once the server accepted the login. A refused login has already taken
            // the window away and says so itself.
            bConnected = false;
            if (w) {
                w->tmrPing->stop();
                w->closeSocket();
                raiseDisconnected();
            }
            return false;
        }

        step = 8;
        if (frmMessageWindow* w = frmMessageWindow::loaded())
            w->closeSocket();
        log(T(QStringLiteral("Timed out trying to connect")) + QStringLiteral(": ") + kProgId);
        raiseDisconnected();
        return false;
    } catch (const std::exception& e) {
        const auto* com = dynamic_cast<const ComError*>(&e);
        const QString description = com ? com->description() : QString::fromLocal8Bit(e.what());
        log(T(QStringLiteral("Error while connecting: \"%s\""), {description + QStringLiteral(" (%1)").arg(step)}) +
            QStringLiteral(": ") + kProgId);
        Disconnect();
        raiseDisconnected();
        return false;
    }
}

bool Connection::Disconnect()
{
    if (frmMessageWindow* w = frmMessageWindow::loaded()) {
        w->tmrPing->stop();
        w->closeSocket();
    }
    bConnected = false;
    wake();
    return false;
}

OutgoingDeviceList* Connection::OutgoingCallDevices()
{
    if (!bConnected) {
        m_emptyDevices->Clear();
        return m_emptyDevices.get();
    }
    if (!bDevicesReceived && !m_waitLoop) {
        objOutgoingDevices->Clear();
        m_devicesRequested = true;
        SendData(QStringLiteral("getoutgoingdevices"));
        bool alive = true;
        waitFor(
            m_timings.devicePasses, m_timings.devicePassMs, [this] { return bDevicesReceived; }, alive);
        if (!alive)
            return nullptr;
    }
    return objOutgoingDevices.get();
}

void Connection::ShowSettings()
{
    frmConnect dialog(qobject_cast<QWidget*>(hostForm()), &m_loc);
    dialog.EditConnection(qobject_cast<QWidget*>(hostForm()));
}

void Connection::ShowAbout()
{
    MsgBoxRequest request;
    request.prompt = QStringLiteral("Calindo-Plugin for Calindo Server Connection.");
    request.style = msgbox::vbInformation;
    request.title = kAppTitle;
    request.owner = qobject_cast<QWidget*>(hostForm());
    // In the program, the box waits its turn among the program's boxes.
    if (ErrorReportQueue::queueBox(request.prompt, request.style, request.title, request.owner))
        return;
    MsgBox::show(request);
}

bool Connection::RejectCall(qint32& CallID)
{
    SendData(QStringLiteral("rejectcall"), {CallID});
    return false;
}

bool Connection::DropCall(qint32& CallID)
{
    SendData(QStringLiteral("dropcall"), {CallID});
    return false;
}

bool Connection::StartCall(qint32& DeviceID, QString& CallID)
{
    return SendData(QStringLiteral("startcall"), {DeviceID, CallID});
}

QVariant Connection::vntUniversal(QString& sKey, const QVariant&)
{
    basFuncs::RaiseError(T(QStringLiteral("Unknown call to vntUniversal: %s"), {sKey}));
    return {};
}

bool Connection::SendData(const QString& command, const QVariantList& Data)
{
    frmMessageWindow* w = frmMessageWindow::loaded();
    if (!w || !w->isConnected())
        return false;
    QStringList fields;
    for (const QVariant& v : Data)
        fields << v.toString();
    const ProtocolMessage message(command, fields);
    if (command != QLatin1String("ping") && basFuncs::logFlags().log) {
        QStringList shown = message.fields();
        // The password is masked by its place, whatever it holds.
        if (command == QLatin1String("listen") && shown.size() >= 2)
            shown[1] = QStringLiteral("*****");
        log(QStringLiteral("Sending: ") + ProtocolMessage(command, shown).text());
    }
    if (w->wsConnection->write(message.encode()) < 0) {
        if (bConnected) {
            Disconnect();
            log(T(QStringLiteral("Error sending \"%s\" to Calindo Server"), {command}));
            raiseDisconnected();
        }
        return false;
    }
    return true;
}

QVariant Connection::CancelConnectionInit()
{
    if (bConnected) {
        const QString section = QStringLiteral("ClxConnectionTapiServer.Connection");
        basCalindo::SaveRegSetting(section, QStringLiteral("AutoConnect"), QStringLiteral("0"));
        Disconnect();
        basCalindo::SaveRegSetting(section, QStringLiteral("AutoConnect"), QStringLiteral("1"));
    }
    frmMessageWindow::unload();
    resetReceiving();
    wake();
    return {};
}

void Connection::OnSocketClose()
{
    // What the server sent before it closed is still handled, in order.
    takeRest();
    if (!m_pending.isEmpty())
        handleLater();
    if (bConnected) {
        Disconnect();
        log(T(QStringLiteral("Calindo Server was stopped")));
        raiseDisconnected();
    }
    wake();
}

void Connection::OnSocketConnect()
{
    if (objEvents)
        objEvents->RaiseConnected(kProgId);
    wake();
}

void Connection::OnSocketError(int number, QString& description)
{
    if (number == 10061)
        description =
            T(QStringLiteral("Unable to connect to Server!{\\r}Is Calindo Server running on %s?"), {serverSetting()});
    // The box shows the lines; the log keeps them on one line, without the separator it puts for a line break.
    log(description.simplified());
    QPointer<Connection> self(this);
    showOnce(description);
    if (!self)
        return;
    if (bConnected) {
        Disconnect();
        raiseDisconnected();
    }
    wake();
}

void Connection::SendPing()
{
    SendData(QStringLiteral("ping"));
}

bool Connection::waitFor(int passes, int passMs, const std::function<bool()>& done, bool& alive)
{
    alive = true;
    if (m_waitLoop)
        return false;
    if (done())
        return true;
    QPointer<Connection> self(this);
    QEventLoop loop;
    QTimer pass;
    pass.setInterval(passMs);
    int n = 0;
    connect(&pass, &QTimer::timeout, &loop, [&] {
        if (!self || ++n >= passes || done())
            loop.quit();
    });
    m_waitLoop = &loop;
    m_waitDone = done;
    // The wait is for the server's answer: messages are handled inside it, even when it was started
    // inside the handling of another one.
    const int handling = std::exchange(m_handling, 0);
    pass.start();
    loop.exec();
    if (!self) {
        alive = false;
        return false;
    }
    m_handling = handling;
    m_waitLoop = nullptr;
    m_waitDone = nullptr;
    return done();
}

void Connection::wake()
{
    if (m_waitLoop && m_waitDone && m_waitDone())
        m_waitLoop->quit();
}

void Connection::resetReceiving()
{
    // Only the unfinished message goes: the messages received whole are handled whatever became of their
    // link.
    m_reader = MessageReader(kMessageLimit);
    m_serverClosed = false;
    m_closeCheck->stop();
}

bool Connection::socketConnected() const
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    return w && w->isConnected();
}

QObject* Connection::hostForm() const
{
    return objEvents ? objEvents->HostForm() : nullptr;
}

void Connection::log(const QString& text) const
{
    QObject* host = hostForm();
    if (!host)
        return;
    try {
        latebind::call(host, QStringLiteral("DoLogStr"), QVariantList{text});
    } catch (const std::exception&) {
        // A host without a log keeps the line to itself.
    }
}

QString Connection::T(const QString& text, const QVariantList& params) const
{
    return m_loc.getTranslation(text, params);
}

void Connection::raiseDisconnected()
{
    if (objEvents)
        objEvents->RaiseDisconnected(kProgId);
}

void Connection::showOnce(const QString& text)
{
    if (m_boxShown)
        return;
    m_boxShown = true;
    basFuncs::RaiseError(text);
}

} // namespace ClxConnectionTapiServer
