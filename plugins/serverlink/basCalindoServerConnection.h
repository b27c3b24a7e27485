#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace ClxConnectionTapiServer {
class Connection;
}

// What the server-link plug-in keeps once per loaded module: its name, where its settings live, the
// connection that the hidden message window serves, and the host's calls database.
namespace basCalindoServerConnection {

inline const QString kProgId = QStringLiteral("ClxConnectionTapiServer.Connection");
// The plug-in's own settings.
inline const QString kSettingsSection = QStringLiteral("ConnectionPlugins\\ClxConnectionTapiServer.Connection");
// The host's device settings of calls that come in through this plug-in.
inline const QString kDeviceSection = QStringLiteral("Options\\Devices\\ClxConnectionTapiServer.Connection");
inline const QString kDefaultPort = QStringLiteral("5773");
// The time of the last call the link holds of its server, in the plug-in's settings.
inline const QString kLastCallValue = QStringLiteral("LastCall");
// The title of the plug-in's boxes: the name the plug-in lists show, not its module's name.
inline const QString kAppTitle = QStringLiteral("Calindo Server-Connection");

// The connection that the message window passes its socket and timer events to.
extern QPointer<ClxConnectionTapiServer::Connection> gConnection;
// The host's calls-database connection object, reached by member name.
extern QPointer<QObject> gCallsConn;

// The default sound of calls from the server: ring.wav in the data folder.
QString defaultSoundFile();

} // namespace basCalindoServerConnection
