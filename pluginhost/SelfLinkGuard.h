#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

// Keeps the server-link plug-in of a call server from linking the server to itself.
namespace selflink {

// The ProgID of the server-link plug-in and the setting that names its server.
inline const QString kServerLinkProgId = QStringLiteral("ClxConnectionTapiServer.Connection");

struct Machine
{
    QString hostName;                   // this machine's name
    QList<QHostAddress> localAddresses; // every address of its interfaces
    // Resolves a name to its addresses (the system's resolver in the program).
    std::function<QList<QHostAddress>(const QString&)> resolve;
};

// This machine as the system describes it.
Machine thisMachine();

// True when `server` names this machine: "localhost" and the machine's name in any letter case, any
// loopback address, any address of the machine's interfaces, and any name that resolves to one of those.
// An empty server names nothing.
bool pointsToThisMachine(const QString& server, const Machine& machine = thisMachine());

} // namespace selflink
