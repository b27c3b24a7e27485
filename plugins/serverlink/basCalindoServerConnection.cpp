/*
 * Holds the module's shared connection and database pointers, which clear themselves when their
 * objects go, and the default ring sound's path.
 */
#include "plugins/serverlink/basCalindoServerConnection.h"

#include "platform/paths/Paths.h"
#include "plugins/serverlink/Connection.h"

namespace basCalindoServerConnection {

QPointer<ClxConnectionTapiServer::Connection> gConnection;
QPointer<QObject> gCallsConn;

QString defaultSoundFile()
{
    return paths::dataDir() + QStringLiteral("ring.wav");
}

} // namespace basCalindoServerConnection
