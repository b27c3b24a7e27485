/*
 * Adapts the registry layer's typed values to VB-style text, integers and one-based lists,
 * converting text through the ANSI code page both ways. Reads decode by the stored type; writes
 * encode by the requested type, REG_SZ by default. Any other type reads as null and writes
 * nothing.
 */
#include "common/RegistryWrappers.h"

#include "common/RegistryText.h"
#include "platform/ansi/Ansi.h"

#include <QtEndian>

namespace basRegistry {

bool RegKeyExists(HKEY root, const QString& path)
{
    return registry::keyExists(root, path);
}

QVariant GetRegValue(HKEY root, const QString& path, const QString& name)
{
    const auto v = registry::queryValue(root, path, name);
    if (!v)
        return {};
    switch (v->type) {
    case registry::REG_SZ: {
        // REG_SZ data may carry its terminator, so the text stops at the first NUL: "ab\0\0" reads
        // as "ab".
        const int nul = v->data.indexOf('\0');
        return ansi::toUnicode(nul < 0 ? v->data : v->data.left(nul));
    }
    case registry::REG_BINARY:
        return ansi::toUnicode(v->data);
    case registry::REG_DWORD:
        // Fewer than four bytes cannot hold a DWORD and read as the empty text, not as a null
        // value.
        if (v->data.size() < 4)
            return QString();
        return qFromLittleEndian<qint32>(v->data.constData());
    default:
        return {};
    }
}

QStringList EnumRegKeys(HKEY root, const QString& path)
{
    // The empty first element makes index 1 the first name.
    return QStringList{QString()} + registry::subKeys(root, path);
}

QStringList EnumRegValues(HKEY root, const QString& path)
{
    QStringList out{QString()};
    for (const registry::Value& v : registry::values(root, path)) {
        if (!v.name.isEmpty())
            out.append(v.name);
    }
    return out;
}

QString TrimBlanks(const QString& s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    // Only the space character counts as blank, so "  a\t " becomes "a\t".
    while (first < last && s.at(first) == ' ')
        ++first;
    while (last > first && s.at(last - 1) == ' ')
        --last;
    return s.mid(first, last - first);
}

void SetRegValue(HKEY root, const QString& path, const QString& name, const QVariant& value,
                 std::optional<std::uint32_t> type)
{
    switch (type.value_or(registry::REG_SZ)) {
    case registry::REG_SZ: {
        // The stored text ends in its NUL, appended in place rather than joined into another copy.
        QByteArray text = ansi::fromUnicode(TrimBlanks(value.toString()));
        text.append('\0');
        registry::setValue(root, path, name, registry::REG_SZ, text);
        break;
    }
    case registry::REG_BINARY:
        registry::setValue(root, path, name, registry::REG_BINARY, ansi::fromUnicode(value.toString()));
        break;
    case registry::REG_DWORD: {
        QByteArray data(4, '\0');
        // The value is cut to 32 bits before its little-endian bytes are stored.
        qToLittleEndian<qint32>(static_cast<qint32>(value.toLongLong()), data.data());
        registry::setValue(root, path, name, registry::REG_DWORD, data);
        break;
    }
    default:
        break;
    }
}

bool DeleteRegKey(HKEY root, const QString& parentPath, const QString& name)
{
    // A missing parent gives false without asking the registry to delete.
    if (!RegKeyExists(root, parentPath))
        return false;
    return registry::deleteKey(root, parentPath, name);
}

} // namespace basRegistry
