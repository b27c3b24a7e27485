// The US directory plug-in module: makes its one class by ProgID.
#include "platform/com/ClassFactory.h"
#include "plugins/reverselookup/verizonweb/CLookUp.h"
#include "plugins/reverselookup/verizonweb/ListingPage.h"

#include <QObject>

// Exposes the US directory lookup to the host through the class factory interface named in its
// plug-in metadata.
class ClxVerizonWebModule : public QObject, public ClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CALINDO_CLASS_FACTORY_IID FILE "clxverizonweb.json")
    Q_INTERFACES(ClassFactory)
public:
    QObject* createInstance(const QString& progId) override
    {
        // Surrounding blanks and letter case are ignored; any other ProgID yields nullptr, so only
        // CLookUp is ever made.
        if (progId.trimmed().compare(ClxVerizonWeb::kProgId, Qt::CaseInsensitive) == 0)
            return new ClxVerizonWeb::CLookUp;
        return nullptr;
    }
};

#include "clxverizonweb_module.moc"
