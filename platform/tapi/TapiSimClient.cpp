/*
 * Finds the control socket of a running program in the runtime folder and exchanges one
 * newline-terminated JSON request and reply with it. liveSockets scans for entries named
 * tapisim-<pid> and keeps those that accept a connection. findSocket narrows these down to one: by
 * pid, by being the only one, or by asking each program for its home with a "lines" request.
 * request then opens its own connection, writes the JSON, waits for one line and parses it as an
 * object. No state is kept between calls; each call opens and drops its own sockets.
 */
#include "platform/tapi/TapiSimClient.h"

#include "platform/paths/Paths.h"
#include "platform/tapi/TapiControlServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>

namespace {

// A home as a path that names it alone: one home reached through a link, or written with a trailing slash, is
// still the same home.
QString sameHome(const QString& home)
{
    // canonicalFilePath resolves links but is empty for a path that does not exist, so a missing
    // home falls back to the cleaned absolute path, where "/x/cal/" and "/x/cal" still compare
    // equal.
    const QFileInfo info(home);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QList<QPair<qint64, QString>> TapiSimClient::liveSockets()
{
    QList<QPair<qint64, QString>> found;
    const QDir dir(paths::runtimeDir());
    // QDir::System is what lists socket entries; QDir::Files alone would list only regular files.
    for (const QString& name : dir.entryList({"tapisim-*"}, QDir::System | QDir::Files | QDir::Hidden)) {
        bool ok = false;
        // mid(8) skips the "tapisim-" prefix, so "tapisim-4321" gives 4321, while "tapisim-x" or a
        // bare "tapisim-" fails the conversion and is skipped.
        const qint64 pid = name.mid(8).toLongLong(&ok);
        if (!ok)
            continue;
        QLocalSocket socket;
        socket.connectToServer(dir.filePath(name));
        // Socket files left behind by programs that have ended do not accept a connection and are
        // left out; each probe waits at most 1000 ms.
        if (socket.waitForConnected(1000)) {
            found.append({pid, dir.filePath(name)});
            socket.disconnectFromServer();
        }
    }
    return found;
}

bool TapiSimClient::findSocket(qint64 pid, QString* path, QString* error)
{
    const auto live = liveSockets();
    // A positive pid must match exactly; 0 or a negative pid means choose automatically.
    if (pid > 0) {
        for (const auto& [p, socketPath] : live) {
            if (p == pid) {
                *path = socketPath;
                return true;
            }
        }
        *error = QStringLiteral("No running program with process id %1 has initialised TAPI").arg(pid);
        return false;
    }
    if (live.isEmpty()) {
        *error = QStringLiteral("No running program has initialised TAPI (no control socket in %1)")
                     .arg(paths::runtimeDir());
        return false;
    }
    // A single live program is chosen without sending it anything.
    if (live.size() == 1) {
        *path = live.first().second;
        return true;
    }
    // Programs of several homes share the runtime folder (one user, several homes): the home this tool is run on
    // names the program, as each program says which home it runs on.
    const QString home = sameHome(paths::home());
    QList<QPair<qint64, QString>> ofHome;
    // Each program's home as it says it, to name them where none is of this one.
    QStringList homes;
    for (const auto& entry : live) {
        QJsonObject reply;
        QString unused;
        // Only the "home" field of the reply is used. A failed request or a reply without a string
        // home counts as not saying, and its error text is dropped.
        const bool said = request(entry.second, QJsonObject{{"cmd", "lines"}}, &reply, &unused, 1000) &&
                          reply.value("home").isString();
        if (said && sameHome(reply.value("home").toString()) == home)
            ofHome.append(entry);
        // Every entry gets a line here, but the list is shown only in the error for when no
        // program runs on this home.
        homes.append(said ? QStringLiteral("%1 on the home %2").arg(entry.first).arg(reply.value("home").toString())
                          : QStringLiteral("%1 on a home it does not say").arg(entry.first));
    }
    // Only exactly one match wins; none or several fall through to the errors below.
    if (ofHome.size() == 1) {
        *path = ofHome.first().second;
        return true;
    }
    // Joins the pids as "101, 202" for the error texts.
    const auto pidsOf = [](const QList<QPair<qint64, QString>>& entries) {
        QStringList pids;
        for (const auto& entry : entries)
            pids.append(QString::number(entry.first));
        return pids.join(", ");
    };
    if (ofHome.isEmpty())
        *error = QStringLiteral("Several programs have initialised TAPI (process ids %1), none of them on the home "
                                "%2: %3; choose one with --pid, or set CALINDO_HOME to its home")
                     .arg(pidsOf(live), paths::home(), homes.join(QStringLiteral(", ")));
    else
        *error = QStringLiteral("Several programs have initialised TAPI on the home %1 (process ids %2); choose one "
                                "with --pid")
                     .arg(paths::home(), pidsOf(ofHome));
    return false;
}

bool TapiSimClient::request(const QString& path, const QJsonObject& request, QJsonObject* reply, QString* error,
                            int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) {
        *error = QStringLiteral("Cannot reach the program at %1: %2").arg(path, socket.errorString());
        return false;
    }
    // Compact JSON contains no raw newline, so the appended '\n' is the only line end and marks
    // the end of the request.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // flush pushes the buffered bytes out at once, since no event loop runs here to do it.
    socket.flush();
    // The reply may arrive in pieces, and each wait gets the full timeoutMs, so the total wait can
    // exceed timeoutMs.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            *error = QStringLiteral("The program at %1 did not answer").arg(path);
            return false;
        }
    }
    // Only the first line is parsed; a reply that is valid JSON but not an object fails like any
    // other non-JSON reply.
    const QJsonDocument doc = QJsonDocument::fromJson(socket.readLine());
    if (!doc.isObject()) {
        *error = QStringLiteral("The program at %1 gave an answer that is not JSON").arg(path);
        return false;
    }
    *reply = doc.object();
    return true;
}
