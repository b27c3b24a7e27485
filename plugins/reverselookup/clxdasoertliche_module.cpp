// The German directory plug-in module: makes its one class by ProgID.
#include "platform/com/ClassFactory.h"
#include "plugins/reverselookup/dasoertliche/CLookUp.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"

#include <QObject>

// Exposes the German directory lookup to the host through the class factory interface named in its
// plug-in metadata.
class ClxDasOertlicheModule : public QObject, public ClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CALINDO_CLASS_FACTORY_IID FILE "clxdasoertliche.json")
    Q_INTERFACES(ClassFactory)
public:
    QObject* createInstance(const QString& progId) override
    {
        // Surrounding blanks and letter case are ignored, so " CalindoX " style input still
        // matches; any other ProgID yields nullptr.
        if (progId.trimmed().compare(ClxDasOertliche::kProgId, Qt::CaseInsensitive) == 0)
            return new ClxDasOertliche::CLookUp;
        return nullptr;
    }
};

#include "clxdasoertliche_module.moc"
