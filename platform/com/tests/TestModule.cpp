// A plug-in module for the class registry's tests: one class it makes, one it lists but cannot make.
#include "platform/com/ClassFactory.h"

#include <QObject>

class ModuleGreeter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString Greet(const QString& name) const { return "Hello " + name; }
};

class ComTestModule : public QObject, public ClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CALINDO_CLASS_FACTORY_IID FILE "TestModule.json")
    Q_INTERFACES(ClassFactory)
public:
    QObject* createInstance(const QString& progId) override
    {
        if (progId.compare("ComTestModule.Greeter", Qt::CaseInsensitive) == 0)
            return new ModuleGreeter;
        return nullptr;
    }
};

#include "TestModule.moc"
