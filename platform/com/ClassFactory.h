#pragma once

#include <QObject>
#include <QString>

// What a plug-in module exports: the classes it makes, named by ProgID. The module's metadata (its JSON
// file) lists them as {"Classes": [{"ProgID": "Library.Class", "CLSID": "{...}"}, ...]}, so the registry
// learns them without loading the module.
class ClassFactory
{
public:
    virtual ~ClassFactory() = default;
    // A new object owned by the caller, or nullptr when this module does not make that class.
    virtual QObject* createInstance(const QString& progId) = 0;
};

#define CALINDO_CLASS_FACTORY_IID "com.veloran.Calindo.ClassFactory/1.0"
Q_DECLARE_INTERFACE(ClassFactory, CALINDO_CLASS_FACTORY_IID)
