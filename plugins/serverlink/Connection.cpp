#include "plugins/serverlink/Connection.h"

#include "common/ErrorReport.h"
#include "common/ErrorReportQueue.h"
#include "common/LanguageStartup.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/ansi/Ansi.h"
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
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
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
    newReader();
    m_closeCheck = new QTimer(this);
    m_closeCheck->setObjectName(QStringLiteral("closeCheck"));
    m_closeCheck->setInterval(kCloseCheckMs);
    connect(m_closeCheck, &QTimer::timeout, this, &Connection::checkServerClosed);
    m_oftenTimer = new QTimer(this);
    m_oftenTimer->setSingleShot(true);
    connect(m_oftenTimer, &QTimer::timeout, this, &Connection::sumOften);
    m_answerWatch = new QTimer(this);
    m_answerWatch->setObjectName(QStringLiteral("answerWatch"));
    connect(m_answerWatch, &QTimer::timeout, this, &Connection::backgroundTick);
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
    if (server.isEmpty()) {
        const QString text = T(QStringLiteral("No Calindo server entered!{\\r}Please enter a server to connect to."));
        tellWhyDown(T(QStringLiteral("no server entered: enter it on the Connection page (Calindo "
                                     "Server-Connection's settings)")));
        throw ComError(-1, text, kProgId);
    }
    // An attempt still under way gives way to this one; the calls that came whole of its answer stay. The host asks
    // again only when it ended the link before (a start the user asked for): its reconnect timer leaves a link alone
    // while it connects.
    if (m_answerInBackground) {
        keepArrivedCalls();
        endLoginWait();
    }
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
        m_socketError = 0;
        m_socketErrorText.clear();

        step = 5;
        const QString portText =
            basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Port"), kDefaultPort).toString();
        const double port = serverlink::leadingNumber(portText);
        if (port < 1 || port > 65535)
            throw ComError(380, T(QStringLiteral("Invalid port: %s"), {portText}), kProgId);

        step = 6;
        // The link connects, logs in and takes its answer in the background: the host's start goes on at once and
        // says the link is connecting until it is up, or why not. Nothing here waits.
        m_loginAt = server + QLatin1Char(':') + QString::number(static_cast<quint16>(port));
        m_answerInBackground = true;
        m_attempt = Attempt::Socket;
        m_socketTicks = 0;
        m_answerWatch->start(m_timings.connectPassMs);
        if (objEvents)
            objEvents->RaiseConnecting(kProgId);
        window->wsConnection->connectToHost(server, static_cast<quint16>(port));
        return false;
    } catch (const std::exception& e) {
        const auto* com = dynamic_cast<const ComError*>(&e);
        const QString description = com ? com->description() : QString::fromLocal8Bit(e.what());
        log(T(QStringLiteral("Error while connecting: \"%s\""), {description + QStringLiteral(" (%1)").arg(step)}) +
            QStringLiteral(": ") + kProgId);
        endLoginWait();
        closeLink();
        raiseDisconnected();
        return false;
    }
}

void Connection::socketTick()
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    if (!w) {
        socketFailed();
        return;
    }
    const auto state = w->wsConnection->state();
    if (state == QAbstractSocket::ConnectedState)
        beginLogin();
    else if ((state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState) ||
             ++m_socketTicks >= m_timings.connectPasses)
        socketFailed();
}

void Connection::socketFailed()
{
    if (frmMessageWindow* w = frmMessageWindow::loaded())
        w->closeSocket();
    const QString& at = m_loginAt;
    // The socket's error is logged as it came; this line says what became of the attempt.
    if (m_socketError == 10061)
        failed(T(QStringLiteral("The connection to %s was refused: no program takes connections on that port there. "
                                "Start Calindo Server there, or check the server's name and port in Calindo "
                                "Server-Connection's settings."),
                 {at}),
               T(QStringLiteral("no Calindo Server on %s: start it there, or check its name and port on the "
                                "Connection page"),
                 {at}));
    else if (m_socketError != 0)
        failed(T(QStringLiteral("Unable to connect to %s: %s. Check the server's name and port in Calindo "
                                "Server-Connection's settings."),
                 {at, m_socketErrorText}),
               T(QStringLiteral("%s cannot be reached (%s): check the server's name and port on the Connection "
                                "page"),
                 {at, m_socketErrorText}));
    else
        failed(T(QStringLiteral("No answer from %s in time: the server's PC may be off or out of reach. Check "
                                "the server's name and port in Calindo Server-Connection's settings."),
                 {at}),
               T(QStringLiteral("no answer from %s: check the server's name and port on the Connection page"), {at}));
    endLoginWait();
    raiseDisconnected();
}

void Connection::beginLogin()
{
    if (m_attempt != Attempt::Socket)
        return;
    // From here the server's bytes count for the login's wait: the greeting comes after the socket connected.
    m_attempt = Attempt::Login;
    m_loginStage = LoginStage::First;
    m_inLoginWait = true;
    m_loginWaitSinceMs = m_lastArrivalMs = m_turnClock();
    m_loginWaitBytes = m_answerBytes = 0;
    m_answerArrived = m_answerDropped = m_answerTooSlow = false;
    m_answerWatch->start(m_timings.loginPassMs);
}

void Connection::loginTick()
{
    const auto answered = [this] { return bConnected || !socketConnected(); };
    const auto begun = [this] { return m_answerBytes > 0 || m_answerArrived; };
    if (bConnected) {
        endLoginWait();
        return;
    }
    if (!frmMessageWindow::loaded()) {
        // The server refused the login, which said why.
        endLoginWait();
        raiseDisconnected();
        return;
    }
    switch (m_loginStage) {
    case LoginStage::First: {
        // The login's usual wait: for the greeting and the answer.
        const qint64 loginMs = qint64(m_timings.loginPasses) * m_timings.loginPassMs;
        if (!answered() && !answerWaitOver(loginMs) && !(begun() && m_turnClock() - m_loginWaitSinceMs >= loginMs))
            return;
        // The server is there (it greeted) and holds the login: the link is still connecting, not failed, and gets in
        // as soon as the server reads the login. A server that never greets is given up.
        if (!answered() && m_loginSent && !m_answerTooSlow && !begun()) {
            // Only a refusal of this PC's password says why the server may hold its login.
            log(m_wrongPasswordSent
                    ? T(QStringLiteral("Still connecting: Calindo Server has not answered the login yet (after "
                                       "wrong passwords it waits a while before it reads the next one)"))
                    : T(QStringLiteral("Still connecting: Calindo Server has not answered the login yet")));
            m_loginStage = LoginStage::Held;
            return;
        }
        break;
    }
    case LoginStage::Held: {
        const qint64 heldMs = qint64(m_timings.heldLoginPasses) * m_timings.heldLoginPassMs;
        if (!answered() && !answerWaitOver(heldMs) && !begun())
            return;
        break;
    }
    case LoginStage::Answer: {
        // Once it has begun, an answer that falls silent for as long as a server may hold a login has stopped.
        const qint64 heldMs = qint64(m_timings.heldLoginPasses) * m_timings.heldLoginPassMs;
        if (socketConnected() && !answerWaitOver(heldMs))
            return;
        loginFailed(m_loginAt, true);
        return;
    }
    }
    basFuncs::LogToFile(kProgId + QStringLiteral(" connected after wait: False"));
    if (socketConnected() && !m_answerTooSlow && begun()) {
        answerInBackground(m_loginAt);
        return;
    }
    loginFailed(m_loginAt, true);
}

bool Connection::Disconnect()
{
    // The host ends the link (a stop, or a start the user asked for): the next attempt's refusal is news to the user.
    // An attempt under way is over: nothing failed, and nothing is tried again. An answer still arriving is over, in
    // the attempt or after it: the calls that came whole of it stay.
    const bool attempting = m_answerInBackground;
    const bool up = bConnected;
    keepArrivedCalls();
    if (attempting) {
        endLoginWait();
        if (!up)
            log(T(QStringLiteral("Stopped connecting to Calindo Server on %s: monitoring was stopped or Calindo is "
                                 "ending"),
                  {m_loginAt}));
    }
    m_boxAllowed = true;
    m_boxShown = false;
    closeLink();
    // The program may end next (a stop signal, File, Exit, a log-out all end the link first), and the calls that wait
    // to go in would go with its event loop.
    storeWaitingNow();
    return true;
}

void Connection::closeLink()
{
    if (frmMessageWindow* w = frmMessageWindow::loaded()) {
        w->tmrPing->stop();
        w->closeSocket();
    }
    bConnected = false;
    m_pingUnanswered = false;
    m_catchingUp = false;
    wake();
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
    const auto settings = [] {
        QStringList values;
        for (const char* name : {"Server", "Port"})
            values << basCalindo::GetRegSetting(kSettingsSection, QString::fromLatin1(name), QString()).toString();
        values << basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Password"), QString(), true,
                                            basCalindo::MissingScrambled::ReadsDefault)
                      .toString();
        return values;
    };
    const QStringList before = settings();
    frmConnect dialog(qobject_cast<QWidget*>(hostForm()), &m_loc);
    // What the last attempt met is said no more once the user has changed where or how the link logs in: the next
    // attempt says what it meets.
    if (dialog.EditConnection(qobject_cast<QWidget*>(hostForm())) && settings() != before)
        tellWhyDown(QString());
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
            closeLink();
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
        closeLink();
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
        closeLink();
        log(T(QStringLiteral("Calindo Server was stopped")));
        raiseDisconnected();
    } else if (m_attempt == Attempt::Login) {
        loginFailed(m_loginAt, true);
    }
    wake();
}

void Connection::OnSocketConnect()
{
    // The link is up only once the server accepts the login, which raises the connected event: until then the host
    // says that the link is connecting.
    beginLogin();
    wake();
}

void Connection::OnSocketError(int number, QString& description)
{
    m_socketError = number;
    m_socketErrorText = description.simplified();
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
        closeLink();
        raiseDisconnected();
    } else if (m_attempt == Attempt::Socket) {
        socketFailed();
    } else if (m_attempt == Attempt::Login) {
        loginFailed(m_loginAt, true);
    }
    wake();
}

void Connection::SendPing()
{
    struct Tick
    {
        bool& inTick;
        explicit Tick(bool& t) : inTick(t) { inTick = true; }
        ~Tick() { inTick = false; }
    } const tick(m_inPingTick);
    // Once the server has closed, no ping is due ever: it could only cost what is still on its way.
    if (m_serverClosed || serverClosedHere())
        return;
    const bool received = std::exchange(m_receivedSincePing, false);
    if (m_pingUnanswered) {
        if (received)
            m_pingUnanswered = false;
        else if (!m_pingAtTick)
            m_pingAtTick = true; // the ping went between ticks: it has until the next one
        else if (!sentAllTaken() || (m_reader.pending() > 0 && !holdsUntaken())) {
            // Part of a message with nothing after it is a server that stopped; but while the link has not taken all
            // that came (it holds as many messages as it may while a box holds the handling), the rest may be there.
            serverSilent();
            return;
        } else
            m_pingUnanswered = false;
    }
    if (received && m_turnClock() - m_lastPingMs < kLongestPingGapMs)
        return;
    pingWhenCaughtUp();
}

void Connection::pingWhenCaughtUp()
{
    if (m_catchingUp)
        return;
    m_catchingUp = true;
    m_catchUpSinceMs = m_turnClock();
    m_caughtUpBytes = 0;
    m_arrivedSinceCheck = false;
    catchUp();
}

void Connection::catchUp()
{
    if (!m_catchingUp)
        return;
    if (m_serverClosed || !socketConnected()) {
        m_catchingUp = false;
        return;
    }
    // While a box holds the handling, the bound on waiting messages holds too: nothing handles them meanwhile.
    const auto held = [this] { return m_handling > 0 && m_pending.size() >= kWaitingMessages; };
    if (const frmMessageWindow* w = frmMessageWindow::loaded())
        while (w->wsConnection->bytesAvailable() > 0 && !held())
            take(w->wsConnection->read(kReadChunk));
    if (!m_pending.isEmpty())
        handleLater();
    const bool arrived = std::exchange(m_arrivedSinceCheck, false);
    if (arrived || systemHoldsBytes()) {
        if (held()) {
            // What the link cannot take stays with the system, and the server's close may be behind it: the ping
            // waits for the handling, and the catch-up's limits count from there.
            m_catchUpSinceMs = m_turnClock();
            m_caughtUpBytes = 0;
            watchForClose();
            return;
        }
        if (m_caughtUpBytes < kCatchUpBytes && m_turnClock() - m_catchUpSinceMs < kCatchUpMs) {
            // The close check comes back: the socket reads on meanwhile.
            watchForClose();
            return;
        }
    }
    m_catchingUp = false;
    pingNow();
}

void Connection::pingNow()
{
    if (m_serverClosed || serverClosedHere())
        return;
    if (SendData(QStringLiteral("ping"))) {
        m_lastPingMs = m_turnClock();
        m_pingUnanswered = true;
        m_pingAtTick = m_inPingTick;
        m_receivedSincePing = false;
    }
}

void Connection::serverSilent()
{
    const bool inMessage = m_reader.pending() > 0;
    const QString at = where();
    closeLink();
    const QString seconds = QString::number(m_timings.pingIntervalMs / 1000.0);
    log(inMessage ? T(QStringLiteral("Calindo Server on %s stopped in the middle of a message and did not answer the "
                                     "link's ping for %s seconds: the link was closed"),
                      {at, seconds})
                  : T(QStringLiteral("Calindo Server on %s did not answer the link's ping for %s seconds: the link "
                                     "was closed"),
                      {at, seconds}));
    raiseDisconnected();
}

QString Connection::where() const
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    const QString port =
        w && w->wsConnection->peerPort() != 0
            ? QString::number(w->wsConnection->peerPort())
            : basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Port"), kDefaultPort).toString();
    return serverSetting() + QLatin1Char(':') + port;
}

short Connection::pollSocket(short events) const
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    if (!w || !w->isConnected())
        return 0;
    pollfd socket{static_cast<int>(w->wsConnection->socketDescriptor()), events, 0};
    return ::poll(&socket, 1, 0) > 0 ? socket.revents : 0;
}

bool Connection::serverClosedHere() const
{
    return (pollSocket(POLLRDHUP) & (POLLRDHUP | POLLHUP)) != 0;
}

bool Connection::systemHoldsBytes() const
{
    return (pollSocket(POLLIN | POLLRDHUP) & (POLLIN | POLLRDHUP | POLLHUP)) != 0;
}

bool Connection::holdsUntaken() const
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    return (w && w->wsConnection->bytesAvailable() > 0) || systemHoldsBytes();
}

bool Connection::sentAllTaken() const
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    if (!w || !w->isConnected())
        return false;
    if (w->wsConnection->bytesToWrite() > 0)
        return false;
    // What the system has not sent yet or the server's system has not acknowledged.
    int unacknowledged = 0;
    return ::ioctl(static_cast<int>(w->wsConnection->socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0 &&
           unacknowledged == 0;
}

bool Connection::answerWaitOver(qint64 silenceMs)
{
    // A whole answer waits to be handled (behind the calls of an answer kept before): it is in.
    if (m_answerArrived)
        return false;
    const qint64 now = m_turnClock();
    const qint64 boundMs = qint64(m_timings.loginPasses) * m_timings.loginPassMs +
                           qint64(m_timings.heldLoginPasses) * m_timings.heldLoginPassMs +
                           m_answerBytes * 1000 / std::max(1, m_timings.answerBytesPerSecond);
    if (m_answerDropped || now - m_loginWaitSinceMs > boundMs) {
        m_answerTooSlow = true;
        return true;
    }
    return now - m_lastArrivalMs >= silenceMs;
}

namespace {

// The words a server answers a login with.
const char* const kAnswerWords[] = {"accepted", "wrongpass", "wrongprotocol", "maxreached"};

} // namespace

bool Connection::isLoginAnswer(const QString& word)
{
    for (const char* answer : kAnswerWords)
        if (word == QLatin1String(answer))
            return true;
    return false;
}

bool Connection::answerInProgress() const
{
    return isAnswerHead(m_reader.pendingBytes());
}

bool Connection::isAnswerHead(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    for (const char* answer : kAnswerWords) {
        const QByteArray head = QByteArray(answer) + "\r\n";
        if (head.startsWith(bytes.left(head.size())))
            return true;
    }
    return false;
}

void Connection::startPinging()
{
    basFuncs::LogToFile(kProgId + QStringLiteral(" connected after wait: True"));
    frmMessageWindow* w = frmMessageWindow::loaded();
    if (!w)
        return;
    m_lastPingMs = m_turnClock();
    m_receivedSincePing = false;
    m_pingUnanswered = false;
    m_catchingUp = false;
    w->tmrPing->setInterval(m_timings.pingIntervalMs);
    w->tmrPing->start();
}

void Connection::answerInBackground(const QString& at)
{
    m_loginStage = LoginStage::Answer;
    log(T(QStringLiteral("Calindo Server on %s is still sending its answer to the login (%s bytes so far): monitoring "
                         "goes on meanwhile, and the link comes up once the answer is in"),
          {at, QString::number(m_answerBytes)}));
}

void Connection::backgroundTick()
{
    switch (m_attempt) {
    case Attempt::None:
        m_answerWatch->stop();
        break;
    case Attempt::Socket:
        socketTick();
        break;
    case Attempt::Login:
        loginTick();
        break;
    }
}

void Connection::loginFailed(const QString& at, bool report)
{
    frmMessageWindow* w = frmMessageWindow::loaded();
    const bool socketUp = w && w->isConnected();
    // Said as they came, before the calls of the answer are taken from them.
    const qint64 answerBytes = m_answerBytes;
    const qsizetype kept = std::exchange(m_droppedAnswerCalls, 0) + keepArrivedCalls();
    if (w) {
        w->tmrPing->stop();
        w->closeSocket();
    }
    bConnected = false;
    const QString seconds = QString::number((m_turnClock() - m_loginWaitSinceMs) / 1000);
    if (!socketUp && (answerBytes > 0 || kept > 0))
        failed(T(QStringLiteral("Calindo Server on %s closed the connection in the middle of its answer to the login "
                                "(%s bytes came): the link was given up. It is tried again later."),
                 {at, QString::number(answerBytes)}),
               T(QStringLiteral("the server on %s closed the connection in the middle of its login answer"), {at}));
    else if (!socketUp)
        failed(T(QStringLiteral("Calindo Server on %s closed the connection before it answered the login"), {at}),
               T(QStringLiteral("the server on %s closed the connection at the login"), {at}));
    else if (m_answerDropped)
        failed(T(QStringLiteral("Calindo Server on %s sent an answer to the login longer than %s bytes, which cannot "
                                "be taken: the link was given up. It is tried again later."),
                 {at, QString::number(kMessageLimit)}),
               T(QStringLiteral("the server on %s sent a login answer too long to take"), {at}));
    else if (m_answerTooSlow && (answerBytes > 0 || kept > 0))
        failed(T(QStringLiteral("Calindo Server on %s answered the login too slowly (%s bytes in %s seconds): the "
                                "link was given up. It is tried again later."),
                 {at, QString::number(answerBytes), seconds}),
               T(QStringLiteral("the server on %s answered the login too slowly"), {at}));
    else if (m_answerTooSlow)
        failed(T(QStringLiteral("Calindo Server on %s sent %s bytes in %s seconds, but no answer to the login: the "
                                "link was given up. It is tried again later."),
                 {at, QString::number(m_loginWaitBytes), seconds}),
               T(QStringLiteral("the server on %s sent no answer to the login"), {at}));
    else if (answerBytes > 0 || kept > 0)
        failed(T(QStringLiteral("Calindo Server on %s stopped in the middle of its answer to the login (%s bytes "
                                "came, then nothing): the link was given up. It is tried again later."),
                 {at, QString::number(answerBytes)}),
               T(QStringLiteral("the server on %s stopped in the middle of its login answer"), {at}));
    else if (m_loginSent)
        failed(T(QStringLiteral("Calindo Server on %s did not answer the login in time: it may be busy. "
                                "Try again later."),
                 {at}),
               T(QStringLiteral("the server on %s did not answer the login in time"), {at}));
    else
        failed(T(QStringLiteral("No greeting from %s: the program there took the connection but did not "
                                "answer as Calindo Server does. Check the server's name and port in "
                                "Calindo Server-Connection's settings."),
                 {at}),
               T(QStringLiteral("no Calindo Server answers on %s: check the server's name and port on the "
                                "Connection page"),
                 {at}));
    if (kept > 0)
        log(T(QStringLiteral("The %s old calls that came whole of the answer are stored: the next try asks Calindo "
                             "Server only for the calls after them"),
              {QString::number(kept)}));
    endLoginWait();
    if (report)
        raiseDisconnected();
}

qsizetype Connection::keepArrivedCalls()
{
    static const QByteArray head("accepted\r\n");
    if (!m_reader.pendingBytes().startsWith(head))
        return 0;
    const QByteArray bytes = m_reader.pendingBytes();
    // Kept once: a later failure of this link does not store them again.
    newReader();
    m_answerBytes = 0;
    return keepCallsOf(bytes);
}

qsizetype Connection::keepCallsOf(const QByteArray& bytes)
{
    static const QByteArray head("accepted\r\n");
    if (!bytes.startsWith(head))
        return 0;
    // The calls end with the character 255: as UTF-8, or as the byte of a server that writes the Windows code page.
    const qsizetype lastEnd = std::max(bytes.lastIndexOf('\xFF'), bytes.lastIndexOf("\xC3\xBF") + 1);
    if (lastEnd < head.size())
        return 0;
    QString list = ProtocolMessage::parse(ansi::fromUtf8OrAnsi(bytes.left(lastEnd + 1))).field(1);
    list.truncate(list.lastIndexOf(QChar(0xFF)) + 1);
    if (!serverlink::hasReplayRecord(list))
        return 0;
    qsizetype count = 0;
    for (qsizetype at = 0; serverlink::nextReplayRecord(list, at);)
        ++count;
    if (m_replay) {
        // Behind the calls still going in.
        m_replay->list += list;
        return count;
    }
    QObject* host = hostForm();
    gCallsConn = host ? latebind::getObject(host, QStringLiteral("objDataConn")) : nullptr;
    startReplay(list, true);
    return count;
}

void Connection::endLoginWait()
{
    m_inLoginWait = false;
    m_answerInBackground = false;
    m_attempt = Attempt::None;
    m_answerWatch->stop();
    // Only an attempt the user asked for shows its failure in a box; the next one, unless the host ends the link
    // before it, only logs.
    m_boxAllowed = false;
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
        if (!self || done() || ++n >= passes)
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
    newReader();
    m_droppedAnswerCalls = 0;
    m_serverClosed = false;
    m_closeCheck->stop();
}

void Connection::newReader()
{
    m_reader = MessageReader(kMessageLimit);
    m_reader.keepDroppedHead(true);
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

void Connection::logOften(Often kind, const QString& text)
{
    const int k = static_cast<int>(kind);
    if (!m_oftenTimer->isActive())
        m_oftenTimer->start(m_timings.logSumMs);
    if (m_oftenLogged[k] < kOftenLines) {
        ++m_oftenLogged[k];
        log(text);
    } else {
        ++m_oftenUnlogged[k];
    }
}

void Connection::sumOften()
{
    const qint64 unknown = std::exchange(m_oftenUnlogged[static_cast<int>(Often::Unknown)], 0);
    const qint64 unreadable = std::exchange(m_oftenUnlogged[static_cast<int>(Often::Unreadable)], 0);
    m_oftenLogged[0] = m_oftenLogged[1] = 0;
    if (unknown > 0)
        log(T(QStringLiteral("Calindo Server sent %s more unknown commands; they were ignored"),
              {QString::number(unknown)}));
    if (unreadable > 0)
        log(T(QStringLiteral("Calindo Server sent %s more messages or old calls that cannot be read; they were "
                             "skipped"),
              {QString::number(unreadable)}));
}

QString Connection::T(const QString& text, const QVariantList& params) const
{
    return m_loc.getTranslation(text, params);
}

void Connection::tellWhyDown(const QString& why) const
{
    QObject* host = hostForm();
    if (!host)
        return;
    try {
        latebind::call(host, QStringLiteral("setLinkDownReason"), QVariantList{kProgId, why});
    } catch (const std::exception&) {
        // A host without a status keeps its log.
    }
}

void Connection::failed(const QString& line, const QString& status) const
{
    log(line);
    tellWhyDown(status);
}

void Connection::raiseDisconnected()
{
    if (objEvents)
        objEvents->RaiseDisconnected(kProgId);
}

void Connection::showOnce(const QString& text, basFuncs::ReportSign sign)
{
    if (m_boxShown || !m_boxAllowed)
        return;
    m_boxShown = true;
    basFuncs::RaiseError(text, std::nullopt, false, sign);
}

} // namespace ClxConnectionTapiServer
