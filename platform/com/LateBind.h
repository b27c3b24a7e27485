#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Calls on an object whose type the caller does not know, by member name without regard to case, as
// automation clients call a host window. A name is looked for among the object's public Q_INVOKABLE
// methods and slots (most derived first), then its properties (declared, then dynamic), then its child
// objects by objectName, searched through the whole tree (the controls of a window). Failures raise
// ComError: 91 for no object, 438 when no member has the name, 450 for a member that takes another
// number of arguments, 13 when an argument cannot be converted.
namespace latebind {

// Arguments that a method takes by non-const reference are written back into `args`.
QVariant call(QObject* object, const QString& name, QVariantList& args);
QVariant call(QObject* object, const QString& name, const QVariantList& args = {});

// A method without arguments, a property or a child object (as QObject*).
QVariant get(QObject* object, const QString& name);
// A method taking one argument, or a writable property.
void set(QObject* object, const QString& name, const QVariant& value);

// The child object, or nullptr when `get` gives no object.
QObject* getObject(QObject* object, const QString& name);

} // namespace latebind
