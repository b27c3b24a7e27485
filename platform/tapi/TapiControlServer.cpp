/*
 * Serves a per-process local socket through which a separate control tool plays the far end of the
 * simulated lines and phones. The constructor first deletes sockets left by processes that have
 * ended, then listens on runtimeDir/tapisim-<pid> with user-only access, and it also checks each
 * accepted connection by peer uid. Requests are newline-terminated JSON objects, and each one gets
 * exactly one compact JSON reply line, in order, on the same connection. handle() maps "cmd" onto
 * a SimTapi operation. It validates line, call, phone and number arguments before touching
 * SimTapi, and it reports SimTapi's lastError when the operation fails.
 */
#include "platform/tapi/TapiControlServer.h"

#include "platform/paths/Paths.h"
#include "platform/tapi/SimTapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using tapi::DWORD;

namespace {

// Upper bound for one request. Once every complete line is consumed, more pending bytes than this
// end the connection, so a sender that never writes a newline cannot grow the buffer without
// limit.
constexpr qsizetype kMaxRequest = 64 * 1024;
// The calls one answer lists at most; "more" asks for the next page.
constexpr int kCallsPerPage = 1000;
// The socket of process <pid> is "tapisim-<pid>".
const QString kSocketPrefix = QStringLiteral("tapisim-");

// Used in both directions: stateName turns a call's state into the text a reply shows, and the
// "state" command matches the lowercased request text against the same names.
const std::pair<const char*, DWORD> kStates[] = {
    {"idle", tapi::LINECALLSTATE_IDLE},
    {"offering", tapi::LINECALLSTATE_OFFERING},
    {"accepted", tapi::LINECALLSTATE_ACCEPTED},
    {"dialtone", tapi::LINECALLSTATE_DIALTONE},
    {"dialing", tapi::LINECALLSTATE_DIALING},
    {"ringback", tapi::LINECALLSTATE_RINGBACK},
    {"busy", tapi::LINECALLSTATE_BUSY},
    {"specialinfo", tapi::LINECALLSTATE_SPECIALINFO},
    {"connected", tapi::LINECALLSTATE_CONNECTED},
    {"proceeding", tapi::LINECALLSTATE_PROCEEDING},
    {"onhold", tapi::LINECALLSTATE_ONHOLD},
    {"conferenced", tapi::LINECALLSTATE_CONFERENCED},
    {"onholdpendconf", tapi::LINECALLSTATE_ONHOLDPENDCONF},
    {"onholdpendtransfer", tapi::LINECALLSTATE_ONHOLDPENDTRANSFER},
    {"disconnected", tapi::LINECALLSTATE_DISCONNECTED},
    {"unknown", tapi::LINECALLSTATE_UNKNOWN},
};

QString stateName(DWORD state)
{
    for (const auto& [name, value] : kStates)
        if (value == state)
            return QString::fromLatin1(name);
    // A state absent from the table is shown in hex, so a value of 0x20000 is reported as
    // "0x20000".
    return QStringLiteral("0x%1").arg(state, 0, 16);
}

QJsonObject fail(const QString& error)
{
    return QJsonObject{{"ok", false}, {"error", error}};
}

// A whole non-negative number from the request, or false.
bool number(const QJsonObject& request, const char* key, qint64* out)
{
    const QJsonValue v = request.value(key);
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Rejects negatives, values above the DWORD range and fractions. For example, 2.5 truncates to
    // 2, and 2.0 != 2.5, so it is refused. A JSON string such as "3" already fails isDouble.
    if (d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<qint64>(d)))
        return false;
    *out = static_cast<qint64>(d);
    return true;
}

// SO_PEERCRED gives the credentials of the connecting process. A failed query counts as a foreign
// peer, so only a process of this same uid is served.
bool peerIsOwner(QLocalSocket* socket)
{
    struct ucred cred
    {
    };
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

} // namespace

TapiControlServer::TapiControlServer()
{
    removeSocketsOfEndedPrograms();
    m_path = socketPathFor(QCoreApplication::applicationPid());
    // Clears a file left at this exact path by an earlier process with the same pid; listen would
    // otherwise fail because the name is taken.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket file's mode to this user; peerIsOwner repeats the check
    // on each connection.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qWarning("TAPI control socket %s: %s", qPrintable(m_path), qPrintable(m_server->errorString()));
        // An empty path is the sign that no control socket exists; the object stays alive but
        // never accepts connections.
        m_path.clear();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TapiControlServer::onConnection);
}

TapiControlServer::~TapiControlServer()
{
    if (m_server)
        m_server->close();
}

QString TapiControlServer::socketPathFor(qint64 pid)
{
    // For pid 4242 this gives "<runtimeDir>/tapisim-4242".
    return paths::runtimeDir() + '/' + kSocketPrefix + QString::number(pid);
}

void TapiControlServer::removeSocketsOfEndedPrograms()
{
    // The folder holds the few files of this user's running programs and what ended ones left: a program killed
    // outright never removes its socket.
    const QDir dir(paths::runtimeDir());
    for (const QString& name : dir.entryList({kSocketPrefix + '*'}, QDir::System | QDir::Files | QDir::Hidden)) {
        bool number = false;
        const qint64 pid = name.mid(kSocketPrefix.size()).toLongLong(&number);
        // Names such as "tapisim-abc", "tapisim-0" or a number beyond pid_t's range cannot belong
        // to a process and are left alone.
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Only a socket, and only once its program has ended; a process of that number that runs keeps it.
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        // Signal 0 only tests for the process. Only ESRCH means it has ended; EPERM means it runs
        // under another user, so its socket stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink(path.constData());
    }
}

void TapiControlServer::onConnection()
{
    // One newConnection signal can stand for several pending clients, so the queue is drained.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsOwner(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket deletes itself once the peer goes away, which also drops the readyRead
        // connection bound to it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void TapiControlServer::onReadyRead(QLocalSocket* socket)
{
    // Answers every complete line already buffered; a partial line stays in the socket until its
    // newline arrives.
    while (socket->canReadLine()) {
        // Sized to what has arrived: a buffer of the longest request for every line cost more than the request.
        const QByteArray line = socket->readLine(std::min<qint64>(kMaxRequest, socket->bytesAvailable() + 1));
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // Invalid JSON, or valid JSON that is an array or a scalar, still gets an error reply so
        // that replies stay paired with requests.
        const QJsonObject reply = doc.isObject() ? handle(doc.object()) : fail("The request is not a JSON object");
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }
    // Reached only with no complete line left, so the surplus is a single unterminated request
    // longer than allowed.
    if (socket->bytesAvailable() > kMaxRequest) {
        socket->write(QJsonDocument(fail("The request is too long")).toJson(QJsonDocument::Compact) + '\n');
        socket->disconnectFromServer();
    }
}

QJsonObject TapiControlServer::handle(const QJsonObject& request)
{
    // Each lambda below returns an empty string on success, after writing the parsed value, or
    // otherwise the error text to send back.
    SimTapi& sim = SimTapi::instance();
    const QString cmd = request.value("cmd").toString();
    auto needLine = [&](int* line) -> QString {
        qint64 n = 0;
        if (!number(request, "line", &n))
            return QStringLiteral("\"line\" must be a line number");
        if (n >= sim.lineCount() || sim.lineName(static_cast<int>(n)).isNull())
            return sim.lineCount() == 0
                       ? QStringLiteral("No line %1: this program has no lines").arg(n)
                       : QStringLiteral("No line %1: this program has lines 0 to %2").arg(n).arg(sim.lineCount() - 1);
        *line = static_cast<int>(n);
        return {};
    };
    auto needCall = [&](DWORD* call) -> QString {
        qint64 n = 0;
        if (!number(request, "call", &n))
            return QStringLiteral("\"call\" must be a call id");
        // Refuses ids for which SimTapi holds no call, so every call command below works on an
        // existing call.
        if (!sim.call(static_cast<DWORD>(n)))
            return QStringLiteral("No call %1").arg(n);
        *call = static_cast<DWORD>(n);
        return {};
    };
    // On failure the error text is SimTapi's lastError from the operation just run; on success
    // "ok" is added to whatever extra fields were passed.
    auto result = [&](bool ok, QJsonObject extra = {}) {
        if (!ok)
            return fail(sim.lastError());
        extra.insert("ok", true);
        return extra;
    };

    if (cmd == "lines") {
        QJsonArray lines;
        for (int i = 0; i < sim.lineCount(); ++i)
            lines.append(QJsonObject{{"line", i},
                                     {"name", sim.lineName(i)},
                                     {"opens", sim.openCount(i)},
                                     {"forward", sim.forwardingText(i)}});
        // Who answers: programs of several homes may share one runtime folder, and the tool takes the one of its home.
        return QJsonObject{
            {"ok", true}, {"lines", lines}, {"pid", QCoreApplication::applicationPid()}, {"home", paths::home()}};
    }
    // A missing "after" means 0, so the page starts at the first call. The "more" flag in the
    // reply tells the tool to ask again with the last id it received.
    if (cmd == "calls") {
        // A page at a time, from the call after "after" on: a list of every call at once held the program for as long
        // as it took to write, however many calls the lines had.
        qint64 after = 0;
        if (request.contains("after") && !number(request, "after", &after))
            return fail(QStringLiteral("\"after\" must be a call id"));
        bool more = false;
        QJsonArray calls;
        for (const SimCallView& c : sim.calls(static_cast<DWORD>(after), kCallsPerPage, &more))
            calls.append(QJsonObject{{"call", static_cast<qint64>(c.callId)},
                                     {"line", c.line},
                                     {"state", stateName(c.state)},
                                     {"direction", c.outgoing ? "out" : "in"},
                                     {"from", c.caller},
                                     {"name", c.callerName},
                                     {"to", c.called},
                                     {"toName", c.calledName},
                                     {"handles", c.handles}});
        return QJsonObject{{"ok", true}, {"calls", calls}, {"more", more}};
    }
    if (cmd == "offer") {
        int line = 0;
        if (const QString error = needLine(&line); !error.isEmpty())
            return fail(error);
        SimOffer offer;
        offer.from = request.value("from").toString();
        offer.name = request.value("name").toString();
        offer.to = request.value("to").toString();
        offer.toName = request.value("toName").toString();
        offer.callerIdLater = request.value("later").toBool();
        // Offered where no program listens, the call would come and go unseen, and the offer look as if it worked.
        if (sim.openCount(sim.offeredLine(line, offer.address)) == 0)
            return fail(QStringLiteral("line %1 is not open; lines shows which are").arg(line));
        const DWORD id = sim.offerCall(line, offer);
        // offerCall returns 0 on failure, otherwise the new call's id, which the reply includes.
        return result(id != 0, {{"call", static_cast<qint64>(id)}});
    }
    if (cmd == "ring") {
        int line = 0;
        if (const QString error = needLine(&line); !error.isEmpty())
            return fail(error);
        return result(sim.ringLine(line));
    }
    if (cmd == "close") {
        int line = 0;
        if (const QString error = needLine(&line); !error.isEmpty())
            return fail(error);
        return result(sim.closeLine(line));
    }
    if (cmd == "callerid" || cmd == "connect" || cmd == "drop" || cmd == "idle" || cmd == "state") {
        DWORD call = 0;
        if (const QString error = needCall(&call); !error.isEmpty())
            return fail(error);
        if (cmd == "callerid")
            return result(sim.setCallerId(call, request.value("from").toString(), request.value("name").toString()));
        if (cmd == "connect")
            return result(sim.connectCall(call));
        if (cmd == "drop")
            return result(sim.remoteHangUp(call));
        if (cmd == "idle")
            return result(sim.idleCall(call));
        // Lowercased, so "Connected" matches "connected". "mode" is optional, and it becomes 0
        // when missing or not a whole number because number's result is not checked.
        const QString wanted = request.value("state").toString().toLower();
        for (const auto& [name, value] : kStates) {
            if (wanted == QLatin1String(name)) {
                qint64 mode = 0;
                number(request, "mode", &mode);
                return result(sim.setCallState(call, value, static_cast<DWORD>(mode)));
            }
        }
        QStringList names;
        for (const auto& entry : kStates)
            names.append(QString::fromLatin1(entry.first));
        // Lists every accepted state name so the tool can show the choices.
        return fail(QStringLiteral("Unknown call state \"%1\"; one of: %2").arg(wanted, names.join(", ")));
    }
    auto needNumber = [&](const char* key, DWORD* value) -> QString {
        qint64 n = 0;
        if (!number(request, key, &n) || n > 0xFFFFFFFFLL)
            return QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key));
        *value = static_cast<DWORD>(n);
        return {};
    };
    if (cmd == "digits" || cmd == "media") {
        DWORD call = 0;
        if (const QString error = needCall(&call); !error.isEmpty())
            return fail(error);
        if (cmd == "digits")
            return result(sim.sendDigits(call, request.value("digits").toString()));
        DWORD media = 0;
        if (const QString error = needNumber("media", &media); !error.isEmpty())
            return fail(error);
        return result(sim.detectMedia(call, media));
    }
    if (cmd == "button" || cmd == "hook" || cmd == "display" || cmd == "lamp" || cmd == "phonering") {
        qint64 n = 0;
        if (!number(request, "phone", &n))
            return fail(QStringLiteral("\"phone\" must be a phone number"));
        if (n >= sim.phoneCount())
            return fail(
                sim.phoneCount() == 0
                    ? QStringLiteral("No phone %1: this program has no phones").arg(n)
                    : QStringLiteral("No phone %1: this program has phones 0 to %2").arg(n).arg(sim.phoneCount() - 1));
        const int phone = static_cast<int>(n);
        if (cmd == "display")
            return result(sim.setPhoneDisplay(phone, request.value("text").toString()));
        DWORD a = 0, b = 0;
        // The first number's key depends on the command: "button", "device" for hook, "lamp", or
        // "mode" for phonering. The second is "state" for button and "mode" for hook and lamp,
        // while phonering takes only one.
        const char* first = cmd == "button" ? "button" : cmd == "hook" ? "device" : cmd == "lamp" ? "lamp" : "mode";
        if (const QString error = needNumber(first, &a); !error.isEmpty())
            return fail(error);
        if (cmd == "phonering")
            return result(sim.ringPhone(phone, a));
        if (const QString error = needNumber(cmd == "button" ? "state" : "mode", &b); !error.isEmpty())
            return fail(error);
        if (cmd == "button")
            return result(sim.pressButton(phone, a, b));
        if (cmd == "hook")
            return result(sim.setHookSwitch(phone, a, b));
        return result(sim.setPhoneLamp(phone, a, b));
    }
    if (cmd == "agent") {
        int line = 0;
        if (const QString error = needLine(&line); !error.isEmpty())
            return fail(error);
        DWORD agentState = 0, next = 0;
        if (const QString error = needNumber("state", &agentState); !error.isEmpty())
            return fail(error);
        // "next" is optional and stays 0 when absent; a present but invalid value is refused.
        if (request.contains("next"))
            if (const QString error = needNumber("next", &next); !error.isEmpty())
                return fail(error);
        return result(sim.setAgentState(line, agentState, next));
    }
    // A request without "cmd" lands here as Unknown command "".
    return fail(QStringLiteral("Unknown command \"%1\"").arg(cmd));
}
