/*
 * Converts between registry trees and the .reg text format. Export walks one key and its subkeys
 * depth first, one line per value, under the version 5 header, and saves the text as UTF-8. Import
 * decodes the file's bytes and parses them into batch operations in file order. Each key is
 * checked against the allowed scopes, and parsing stops at the first error, reporting its line. An
 * optional filter may drop or change each value write, then the operations are applied one root's
 * hive at a time. Text values are kept as ANSI bytes in the registry and become UTF-16LE only
 * inside hex lists of the file.
 */
#include "platform/ansi/Ansi.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryBatch.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>

namespace registry {
namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");
// hexLine breaks a list after every this many bytes with a continuation backslash, which
// logicalLines joins back.
constexpr int kHexBytesPerLine = 25;

QString quote(const QString& s)
{
    QString out = s;
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again: a"b\c becomes "a\"b\\c".
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// .reg files carry text values as UTF-16LE; the registry keeps the ANSI bytes the programs wrote.
QByteArray ansiToUtf16(const QByteArray& ansiBytes)
{
    const QString text = ansi::toUnicode(ansiBytes);
    // Each UTF-16 code unit takes two bytes, little-endian, so the result is always twice the
    // decoded text's length.
    QByteArray out(text.size() * 2, '\0');
    for (int i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), out.data() + 2 * i);
    return out;
}

QByteArray utf16ToAnsi(const QByteArray& utf16)
{
    QString text;
    // A trailing odd byte is ignored: the loop needs both bytes of a unit.
    for (int i = 0; i + 1 < utf16.size(); i += 2)
        text.append(QChar(qFromLittleEndian<quint16>(utf16.constData() + i)));
    return ansi::fromUnicode(text);
}

QString hexLine(const QString& prefix, const QByteArray& bytes)
{
    QString out = prefix;
    for (int i = 0; i < bytes.size(); ++i) {
        out += QString::asprintf("%02x", static_cast<unsigned char>(bytes.at(i)));
        if (i + 1 < bytes.size()) {
            out += ',';
            // After every 25th byte except the last, the line continues on a new one indented two
            // spaces: 26 bytes give 25 on the first line and 1 on the next.
            if ((i + 1) % kHexBytesPerLine == 0)
                out += "\\\n  ";
        }
    }
    return out;
}

QString valueLine(const Value& v)
{
    const QString name = v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
    switch (v.type) {
    case REG_SZ: {
        // Plain form only for a text with exactly its terminating NUL and no line breaks.
        const QByteArray body = v.data.endsWith('\0') ? v.data.left(v.data.size() - 1) : QByteArray();
        // "ab\0" is written as "ab"; "a\nb\0", "a\0b\0" or data without the final NUL go out as
        // hex(1) so their bytes survive the round trip.
        if (v.data.endsWith('\0') && !body.contains('\0') && !body.contains('\n') && !body.contains('\r'))
            return name + '=' + quote(ansi::toUnicode(body));
        return hexLine(name + "=hex(1):", ansiToUtf16(v.data));
    }
    case REG_DWORD:
        // Only exactly four bytes fit dword:; other sizes keep their raw bytes as hex(4).
        if (v.data.size() == 4)
            return name + QString::asprintf("=dword:%08x", qFromLittleEndian<quint32>(v.data.constData()));
        return hexLine(name + "=hex(4):", v.data);
    case REG_BINARY:
        return hexLine(name + "=hex:", v.data);
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        // The type is written in hexadecimal without padding, so REG_EXPAND_SZ gives hex(2) and
        // REG_MULTI_SZ hex(7); their text is converted to UTF-16LE like hex(1).
        return hexLine(name + QString("=hex(%1):").arg(v.type, 0, 16), ansiToUtf16(v.data));
    default:
        // Any other type keeps its bytes exactly as stored.
        return hexLine(name + QString("=hex(%1):").arg(v.type, 0, 16), v.data);
    }
}

// Keys in the order regedit writes them: each key, then its subkeys in turn. Walked with a list of its own, not
// by calling itself: a tree may be deeper than the stack.
void exportKey(HKEY root, const QString& path, QString& out)
{
    QStringList pending{path};
    while (!pending.isEmpty()) {
        // pending is used as a stack. Because subkeys are pushed in reverse, the first one listed
        // is popped next, so a key with subkeys B and C writes B and all below it before C.
        const QString key = pending.takeLast();
        // An empty path names the root itself, as [HKEY_CURRENT_USER].
        out += "\n[" + rootName(root) + (key.isEmpty() ? QString() : "\\" + key) + "]\n";
        for (const Value& v : values(root, key))
            out += valueLine(v) + '\n';
        const QStringList subs = subKeys(root, key);
        for (auto it = subs.crbegin(); it != subs.crend(); ++it)
            pending.append(key.isEmpty() ? *it : key + '\\' + *it);
    }
}

QString normalisePath(const QString& path)
{
    QStringList parts;
    for (const QString& p : path.split('\\')) {
        if (!p.isEmpty())
            parts.append(p);
    }
    return parts.join('\\');
}

// Reads a quoted string at text[pos] ('"'); pos ends after the closing quote.
std::optional<QString> readQuoted(const QString& text, int& pos)
{
    if (pos >= text.size() || text.at(pos) != '"')
        return std::nullopt;
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        // A backslash takes the next character literally. A backslash as the last character is
        // kept as text, and the missing closing quote then makes the result empty.
        if (c == '\\' && pos + 1 < text.size()) {
            out += text.at(++pos);
        } else if (c == '"') {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    // No closing quote found; pos has run to the end of the text.
    return std::nullopt;
}

std::optional<QByteArray> readHex(const QString& list)
{
    QByteArray out;
    const QString trimmed = list.trimmed();
    // An empty list after hex: is a zero-length value, not an error.
    if (trimmed.isEmpty())
        return out;
    for (const QString& item : trimmed.split(',')) {
        bool ok = false;
        const QString t = item.trimmed();
        const uint b = t.toUInt(&ok, 16);
        // Each item must be one or two hex digits. An empty item from a doubled or trailing comma
        // fails toUInt and rejects the whole list, as does 100.
        if (!ok || t.size() > 2 || b > 0xFF)
            return std::nullopt;
        out.append(static_cast<char>(b));
    }
    return out;
}

struct ParseError
{
    int line;
    QString text;
};

// One logical line of the file with the number of its first physical line.
struct LogicalLine
{
    int number;
    QString text;
};

QList<LogicalLine> logicalLines(const QString& text)
{
    QList<LogicalLine> out;
    const QStringList physical = text.split('\n');
    for (int i = 0; i < physical.size(); ++i) {
        QString line = physical.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const int number = i + 1;
        // Hex lists continue on the next line after a trailing backslash.
        while (line.trimmed().endsWith('\\') && !line.trimmed().startsWith('[') && i + 1 < physical.size()) {
            line = line.trimmed();
            line.chop(1);
            QString next = physical.at(++i);
            if (next.endsWith('\r'))
                next.chop(1);
            line += next.trimmed();
        }
        out.append({number, line});
    }
    return out;
}

bool insideScope(HKEY root, const QString& path, const std::optional<ImportScopes>& scopes)
{
    // No scopes at all means every key may be changed.
    if (!scopes)
        return true;
    for (const ImportScope& scope : *scopes) {
        if (root != scope.root)
            continue;
        const QString inner = normalisePath(scope.path);
        // Comparison ignores case. A scope with below admits its descendants only at a separator
        // boundary: Soft admits Soft\x but not Software.
        if (path.compare(inner, Qt::CaseInsensitive) == 0 ||
            (scope.below && path.startsWith(inner + QLatin1Char('\\'), Qt::CaseInsensitive)))
            return true;
    }
    return false;
}

// Operations are appended to ops as lines are read. On an error, ops keeps those already parsed,
// and importText then applies none of them.
std::optional<ParseError> parse(const QString& text, QList<QPair<HKEY, BatchOp>>& ops,
                                const std::optional<ImportScopes>& scopes)
{
    const QList<LogicalLine> lines = logicalLines(text);
    bool sawHeader = false;
    // Decides whether hex(1), hex(2) and hex(7) data holds UTF-16LE (version 5 header) or bytes
    // taken as they are (REGEDIT4).
    bool unicodeFile = true;
    std::optional<HKEY> root;
    QString keyPath;
    bool keyDeleted = false;
    for (const LogicalLine& l : lines) {
        const QString line = l.text.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        // The header must be the first line that is neither blank nor a ';' comment.
        if (!sawHeader) {
            if (line != kHeader && line != kHeader4)
                return ParseError{l.number, QStringLiteral("missing the header \"%1\"").arg(kHeader)};
            unicodeFile = line == kHeader;
            sawHeader = true;
            continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return ParseError{l.number, QStringLiteral("a key line must end with ']'")};
            QString inner = line.mid(1, line.size() - 2);
            // A leading '-' inside the brackets, as in [-HKCU\a], removes the key and its subtree.
            keyDeleted = inner.startsWith('-');
            if (keyDeleted)
                inner.remove(0, 1);
            const int sep = inner.indexOf('\\');
            const QString rootText = sep < 0 ? inner : inner.left(sep);
            root = rootFromName(rootText);
            if (!root)
                return ParseError{l.number, QStringLiteral("unknown root key \"%1\"").arg(rootText)};
            keyPath = normalisePath(sep < 0 ? QString() : inner.mid(sep + 1));
            // Levels are separators plus one: a\b is two levels.
            if (keyPath.count(QLatin1Char('\\')) + 1 > kMaxKeyDepth)
                return ParseError{l.number, QStringLiteral("the key is more than %1 levels deep").arg(kMaxKeyDepth)};
            if (keyDeleted && keyPath.isEmpty())
                return ParseError{l.number, QStringLiteral("a root key cannot be deleted")};
            if (!insideScope(*root, keyPath, scopes))
                return ParseError{
                    l.number, QStringLiteral("the key \"%1\" is outside the keys this import may change").arg(inner)};
            // A key line alone still creates the key, so empty keys survive the import.
            ops.append({*root, BatchOp{keyDeleted ? BatchOp::RemoveTree : BatchOp::MakeKey, keyPath, {}}});
            continue;
        }
        if (!root)
            return ParseError{l.number, QStringLiteral("a value before the first key")};
        if (keyDeleted)
            return ParseError{l.number, QStringLiteral("a value under a deleted key")};

        int pos = 0;
        QString name;
        // '@' is the default value, stored under the empty name.
        if (line.startsWith('@')) {
            pos = 1;
        } else {
            const auto quoted = readQuoted(line, pos);
            if (!quoted)
                return ParseError{l.number, QStringLiteral("a value name must be quoted or '@'")};
            name = *quoted;
        }
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        if (pos >= line.size() || line.at(pos) != '=')
            return ParseError{l.number, QStringLiteral("expected '=' after the value name")};
        const QString data = line.mid(pos + 1).trimmed();

        Value v;
        v.name = name;
        // name=- deletes that value.
        if (data == "-") {
            ops.append({*root, BatchOp{BatchOp::DeleteValue, keyPath, v}});
            continue;
        }
        if (data.startsWith('"')) {
            int p = 0;
            const auto s = readQuoted(data, p);
            // Text after the closing quote is rejected.
            if (!s || p != data.size())
                return ParseError{l.number, QStringLiteral("unterminated text value")};
            v.type = REG_SZ;
            // The terminating NUL is stored, matching the form valueLine writes as plain text.
            v.data = ansi::fromUnicode(*s) + '\0';
        } else if (data.startsWith("dword:", Qt::CaseInsensitive)) {
            const QString digits = data.mid(6).trimmed();
            bool ok = false;
            const uint n = digits.toUInt(&ok, 16);
            // The length check also rejects more than 8 digits when they are only leading zeros,
            // such as 000000001.
            if (!ok || digits.isEmpty() || digits.size() > 8)
                return ParseError{l.number, QStringLiteral("a dword needs up to 8 hexadecimal digits")};
            v.type = REG_DWORD;
            v.data = QByteArray(4, '\0');
            qToLittleEndian<quint32>(n, v.data.data());
        } else if (data.startsWith("hex", Qt::CaseInsensitive)) {
            const int colon = data.indexOf(':');
            if (colon < 0)
                return ParseError{l.number, QStringLiteral("a hex value needs ':'")};
            const QString kind = data.left(colon).toLower();
            if (kind == "hex") {
                v.type = REG_BINARY;
            } else if (kind.startsWith("hex(") && kind.endsWith(')')) {
                bool ok = false;
                // The type is read from between the parentheses in hexadecimal: hex(7) has size 6,
                // so mid(4, 1) gives "7".
                v.type = kind.mid(4, kind.size() - 5).toUInt(&ok, 16);
                if (!ok)
                    return ParseError{l.number, QStringLiteral("unknown value type \"%1\"").arg(kind)};
            } else {
                return ParseError{l.number, QStringLiteral("unknown value type \"%1\"").arg(kind)};
            }
            const auto bytes = readHex(data.mid(colon + 1));
            if (!bytes)
                return ParseError{l.number, QStringLiteral("malformed hexadecimal list")};
            v.data = *bytes;
            const bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
            if (text && unicodeFile)
                v.data = utf16ToAnsi(v.data);
        } else {
            return ParseError{l.number, QStringLiteral("unrecognised value data")};
        }
        ops.append({*root, BatchOp{BatchOp::SetValue, keyPath, v}});
    }
    if (!sawHeader)
        return ParseError{1, QStringLiteral("missing the header \"%1\"").arg(kHeader)};
    return std::nullopt;
}

QString decodeFile(const QByteArray& raw)
{
    // A UTF-16LE byte-order mark selects UTF-16LE, a UTF-8 mark is stripped, and anything else is
    // read as UTF-8.
    if (raw.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return dec(raw.mid(2));
    }
    if (raw.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(raw.mid(3));
    return QString::fromUtf8(raw);
}

} // namespace

QString exportText(HKEY root, const QString& path)
{
    QString out = kHeader + '\n';
    const QString normal = normalisePath(path);
    // A missing key exports only the header line.
    if (keyExists(root, normal))
        exportKey(root, normal, out);
    return out;
}

bool exportFile(HKEY root, const QString& path, const QString& fileName)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
    // untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = exportText(root, path).toUtf8();
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

ImportResult importText(const QString& text, const std::optional<ImportScopes>& scopes, const ImportFilter& keep)
{
    QList<QPair<HKEY, BatchOp>> ops;
    if (const auto error = parse(text, ops, scopes))
        return ImportResult{false, error->line, error->text};
    // The filter receives the value writes in file order and may clear write or change the value.
    // Its answers are matched back to the operations by position, so it must keep the count
    // unchanged.
    if (keep) {
        QList<ImportValue> seen;
        for (const auto& op : std::as_const(ops))
            if (op.second.kind == BatchOp::SetValue)
                seen.append(ImportValue{op.first, op.second.path, op.second.value});
        const qsizetype offered = seen.size();
        keep(seen);
        if (seen.size() != offered)
            return ImportResult{false, 0, QStringLiteral("the import's filter lost track of the values")};
        QList<QPair<HKEY, BatchOp>> kept;
        qsizetype next = 0;
        for (auto& op : ops) {
            if (op.second.kind == BatchOp::SetValue) {
                const ImportValue& decided = seen.at(next++);
                if (!decided.write)
                    continue;
                op.second.value = decided.value;
            }
            kept.append(std::move(op));
        }
        ops = std::move(kept);
    }
    // Changes go to their hive in file order; each hive takes all of its changes or none.
    QList<HKEY> roots;
    // Roots are visited in the order each first appears in the file.
    for (const auto& op : ops) {
        if (!roots.contains(op.first))
            roots.append(op.first);
    }
    bool written = false;
    for (HKEY root : roots) {
        QList<BatchOp> batch;
        for (const auto& op : ops) {
            if (op.first == root)
                batch.append(op.second);
        }
        // The last field reports whether an earlier hive had already committed when this one
        // failed.
        if (!applyBatch(root, batch))
            return ImportResult{false, 0, QStringLiteral("the settings could not be written"), written};
        written = true;
    }
    return ImportResult{true, 0, {}, false};
}

ImportResult importFile(const QString& fileName, const std::optional<ImportScopes>& scopes, const ImportFilter& keep)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ImportResult{false, 0, QStringLiteral("cannot read \"%1\": %2").arg(fileName, file.errorString())};
    // Read no more than the limit allows, whatever the size said (the file may grow, or be a pipe).
    const QByteArray raw = file.size() > kMaxImportFileBytes ? QByteArray() : file.read(kMaxImportFileBytes + 1);
    if (file.size() > kMaxImportFileBytes || raw.size() > kMaxImportFileBytes)
        return ImportResult{false, 0,
                            QStringLiteral("\"%1\" is larger than %2 MB").arg(fileName).arg(kMaxImportFileBytes >> 20)};
    return importText(decodeFile(raw), scopes, keep);
}

} // namespace registry
