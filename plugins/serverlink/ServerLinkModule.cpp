// The plug-in module: makes the server link's one class for the host.
#include "platform/com/ClassFactory.h"
#include "plugins/serverlink/Connection.h"
#include "plugins/serverlink/basCalindoServerConnection.h"

#include <QObject>

class ServerLinkModule : public QObject, public ClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CALINDO_CLASS_FACTORY_IID FILE "ClxConnectionTapiServer.json")
    Q_INTERFACES(ClassFactory)
public:
    // Any other name gives nullptr, so the host gets no object for a class this module does not
    // make.
    QObject* createInstance(const QString& progId) override
    {
        // Either the prog id or the braced class identifier matches, each compared without regard
        // to case.
        if (progId.compare(basCalindoServerConnection::kProgId, Qt::CaseInsensitive) == 0 ||
            progId.compare(QStringLiteral("{5DC870D7-C046-4B3A-9E3C-6FDB7461D255}"), Qt::CaseInsensitive) == 0)
            return new ClxConnectionTapiServer::Connection;
        return nullptr;
    }
};

#include "ServerLinkModule.moc"
