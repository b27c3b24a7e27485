/*
 * Resolves a name on a QObject through Qt's meta-object system and runs what it finds. call and
 * get try invokable methods, then declared properties, then dynamic properties, then descendants
 * by objectName; set tries one-argument methods, then properties. Arguments are converted to each
 * parameter's meta type before a raw metacall, and afterwards the values of non-const reference
 * parameters are copied back into the caller's list. Each failure leaves as a ComError with its
 * automation number.
 */
#include "platform/com/LateBind.h"

#include "platform/com/ComError.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <vector>

namespace latebind {
namespace {

// The type of a parameter; moc leaves by-reference parameters without a resolved type.
QMetaType parameterType(const QMetaMethod& m, int index)
{
    // The resolved type is used when moc gave one. Otherwise the name is looked up with one
    // trailing '&' dropped, so "QString&" becomes "QString"; an unknown name gives an invalid
    // type, which the caller reports as a type mismatch.
    const QMetaType type = m.parameterMetaType(index);
    if (type.isValid())
        return type;
    QByteArray name = m.parameterTypes().at(index);
    if (name.endsWith('&'))
        name.chop(1);
    return QMetaType::fromName(name);
}

bool sameName(const QByteArray& member, const QString& name)
{
    return QString::fromLatin1(member).compare(name, Qt::CaseInsensitive) == 0;
}

void requireObject(QObject* object, const QString& name)
{
    if (!object)
        throw ComError(ComError::kObjectRequired, QStringLiteral("Object variable or With block variable not set"),
                       name);
}

ComError typeMismatch(const QString& name)
{
    return ComError(ComError::kTypeMismatch, QStringLiteral("Type mismatch"), name);
}

ComError wrongArgumentCount(const QString& name)
{
    return ComError(ComError::kWrongArgumentCount,
                    QStringLiteral("Wrong number of arguments or invalid property assignment"), name);
}

// The value converted to the parameter's type; an empty value becomes the type's default.
QVariant convertTo(const QVariant& value, QMetaType type, const QString& name)
{
    // A QVariant parameter takes the value as it is, empty or not.
    if (type.id() == QMetaType::QVariant)
        return value;
    // An argument that holds nothing becomes the type's default, such as 0 for int or an empty
    // QString.
    if (!value.isValid())
        return QVariant(type, nullptr);
    // A pointer parameter accepts null or any object whose class inherits the parameter's class. A
    // non-null value that is not an object, or an object of an unrelated class, raises 13.
    if (type.flags() & QMetaType::PointerToQObject) {
        QObject* o = value.value<QObject*>();
        if (!o && !value.isNull() && value.metaType() != type)
            throw typeMismatch(name);
        if (o && !o->metaObject()->inherits(type.metaObject()))
            throw typeMismatch(name);
        return QVariant(type, &o);
    }
    if (value.metaType() == type)
        return value;
    QVariant converted = value;
    // Qt's own conversions decide the result: QString("40") to int gives 40, while QString("x")
    // fails and raises 13.
    if (!converted.convert(type))
        throw typeMismatch(name);
    return converted;
}

enum class Found
{
    None,
    WrongCount,
    Called,
};

Found invokeMethod(QObject* object, const QString& name, QVariantList& args, QVariant& result)
{
    const QMetaObject* mo = object->metaObject();
    bool nameSeen = false;
    // Counting down visits the most derived class's methods first, so a subclass method hides a
    // base one of the same name. Among overloads, the first with a fitting parameter count is
    // called, and a failed conversion raises 13 instead of trying another overload.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() != QMetaMethod::Public ||
            (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot) || !sameName(m.name(), name))
            continue;
        // Remembered so that a name found only with other parameter counts ends as 450 rather than
        // 438.
        nameSeen = true;
        const int n = m.parameterCount();
        if (n != args.size())
            continue;

        // QVariant parameters need a QVariant to point at; every other parameter points into its
        // converted value, so a by-reference parameter changes that value in place.
        std::vector<QVariant> values(n);
        // Slot 0 receives the return value and slots 1..n point at the arguments; for a void
        // method slot 0 stays null.
        std::vector<void*> argv(n + 1, nullptr);
        for (int p = 0; p < n; ++p) {
            const QMetaType type = parameterType(m, p);
            if (!type.isValid())
                throw typeMismatch(name);
            values[p] = convertTo(args[p], type, name);
            argv[p + 1] = type.id() == QMetaType::QVariant ? static_cast<void*>(&values[p]) : values[p].data();
        }
        QVariant ret;
        const QMetaType returnType = m.returnMetaType();
        if (returnType.isValid() && returnType.id() != QMetaType::Void) {
            // A default-constructed value of the return type gives the method somewhere to write;
            // for void methods ret stays empty.
            ret = QVariant(returnType, nullptr);
            argv[0] = returnType.id() == QMetaType::QVariant ? static_cast<void*>(&ret) : ret.data();
        }
        QMetaObject::metacall(object, QMetaObject::InvokeMetaMethod, m.methodIndex(), argv.data());

        const QList<QByteArray> types = m.parameterTypes();
        // Only parameters declared as a non-const reference are copied back. Rewrite(QString&,
        // QString&, const QString&) updates args[0] and args[1] and leaves args[2].
        for (int p = 0; p < n; ++p)
            if (types[p].endsWith('&') && !types[p].startsWith("const "))
                args[p] = values[p];
        result = ret;
        return Found::Called;
    }
    return nameSeen ? Found::WrongCount : Found::None;
}

int propertyIndex(QObject* object, const QString& name)
{
    const QMetaObject* mo = object->metaObject();
    // Highest index first, so a property that a subclass declares again wins over the inherited
    // one.
    for (int i = mo->propertyCount() - 1; i >= 0; --i)
        if (sameName(mo->property(i).name(), name))
            return i;
    return -1;
}

QByteArray dynamicPropertyName(QObject* object, const QString& name)
{
    // The name is returned as stored, so later reads and writes use the exact spelling the
    // property was set with.
    for (const QByteArray& dyn : object->dynamicPropertyNames())
        if (sameName(dyn, name))
            return dyn;
    return {};
}

QObject* childByName(QObject* object, const QString& name)
{
    // findChildren searches the whole tree, so a control nested in pages or layouts is found; the
    // first match in its search order is returned.
    const QList<QObject*> children = object->findChildren<QObject*>();
    for (QObject* child : children)
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

} // namespace

QVariant call(QObject* object, const QString& name, QVariantList& args)
{
    requireObject(object, name);
    QVariant result;
    const Found method = invokeMethod(object, name, args, result);
    if (method == Found::Called)
        return result;

    // Each later search runs only when the earlier ones found nothing, so a declared property
    // hides a dynamic one, and both hide a child of the same name.
    const int index = propertyIndex(object, name);
    const QByteArray dynamic = index < 0 ? dynamicPropertyName(object, name) : QByteArray();
    QObject* child = index < 0 && dynamic.isEmpty() ? childByName(object, name) : nullptr;
    if (index >= 0 || !dynamic.isEmpty() || child) {
        // Properties and children take no arguments, so any argument here raises 450, as for
        // Caption called with one value.
        if (!args.isEmpty())
            throw wrongArgumentCount(name);
        if (index >= 0)
            return object->metaObject()->property(index).read(object);
        if (!dynamic.isEmpty())
            return object->property(dynamic.constData());
        return QVariant::fromValue(child);
    }
    // When no property or child matched either, a method name seen only with another argument
    // count raises 450; anything else raises 438.
    if (method == Found::WrongCount)
        throw wrongArgumentCount(name);
    throw ComError::memberNotFound(name);
}

QVariant call(QObject* object, const QString& name, const QVariantList& args)
{
    // The copy receives any written-back values and is then dropped, so this overload loses
    // by-reference results.
    QVariantList copy = args;
    return call(object, name, copy);
}

QVariant get(QObject* object, const QString& name)
{
    QVariantList none;
    return call(object, name, none);
}

QObject* getObject(QObject* object, const QString& name)
{
    // Anything that is not an object pointer, such as a string property, converts to nullptr.
    return get(object, name).value<QObject*>();
}

void set(QObject* object, const QString& name, const QVariant& value)
{
    requireObject(object, name);
    QVariantList args{value};
    QVariant ignored;
    // A one-argument method wins over a property of the same name; a method that takes another
    // count falls through to the properties without an error.
    if (invokeMethod(object, name, args, ignored) == Found::Called)
        return;

    const int index = propertyIndex(object, name);
    if (index >= 0) {
        const QMetaProperty prop = object->metaObject()->property(index);
        if (!prop.isWritable())
            throw wrongArgumentCount(name);
        if (!prop.write(object, convertTo(value, prop.metaType(), name)))
            throw typeMismatch(name);
        return;
    }
    const QByteArray dynamic = dynamicPropertyName(object, name);
    if (!dynamic.isEmpty()) {
        // A dynamic property takes the value unconverted. Children cannot be assigned, and set
        // never creates a new dynamic property, so any other name raises 438.
        object->setProperty(dynamic.constData(), value);
        return;
    }
    throw ComError::memberNotFound(name);
}

} // namespace latebind
