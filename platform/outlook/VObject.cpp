#include "platform/outlook/VObject.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace outlook {

namespace {

bool isQuotedPrintableHeader(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    const QByteArray header = (colon < 0 ? line : line.left(colon)).toUpper();
    return header.contains("QUOTED-PRINTABLE");
}

// Physical lines joined into logical ones: folding (a line starting with a blank or tab continues the
// one before) and the soft line breaks of quoted-printable values (a line ending in "=").
QList<QPair<int, QByteArray>> logicalLines(const QByteArray& data)
{
    QList<QByteArray> physical;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' || data[i] == '\n') {
            physical << data.mid(start, i - start);
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < data.size())
        physical << data.mid(start);

    QList<QPair<int, QByteArray>> result;
    bool softBreak = false;
    for (int n = 0; n < physical.size(); ++n) {
        const QByteArray& line = physical[n];
        if (softBreak && !result.isEmpty()) {
            result.last().second.chop(1); // the "=" of the soft break
            result.last().second += line;
        } else if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t') && !result.isEmpty()) {
            result.last().second += line.mid(1);
        } else if (line.trimmed().isEmpty()) {
            softBreak = false;
            continue;
        } else {
            result.append({n + 1, line});
        }
        const QByteArray& current = result.last().second;
        softBreak = current.endsWith('=') && isQuotedPrintableHeader(current);
    }
    return result;
}

QByteArray decodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 2;
                continue;
            }
        }
        if (in[i] == '=' && i == in.size() - 1)
            break; // a trailing soft break
        out += in[i];
    }
    return out;
}

QString decodeText(const QByteArray& bytes, const QString& charset)
{
    if (!charset.isEmpty() && charset.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Old exports without a charset are often Windows-1252.
    QStringDecoder fallback("windows-1252");
    return fallback.isValid() ? fallback.decode(bytes) : QString::fromLatin1(bytes);
}

// Splits at the separator outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char separator)
{
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

bool parseLine(const QByteArray& line, VProperty& property)
{
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z0-9-]+$"));
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon <= 0)
        return false;
    const QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
    QString name = QString::fromLatin1(head.first()).trimmed();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        property.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    if (!namePattern.match(name).hasMatch())
        return false;
    property.name = name.toUpper();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray& raw = head[i];
        const qsizetype eq = raw.indexOf('=');
        QString key;
        QStringList values;
        if (eq < 0) {
            key = QStringLiteral("TYPE");
            values << QString::fromUtf8(raw).trimmed();
        } else {
            key = QString::fromUtf8(raw.left(eq)).trimmed().toUpper();
            for (QByteArray v : splitOutsideQuotes(raw.mid(eq + 1), ',')) {
                v = v.trimmed();
                if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                    v = v.mid(1, v.size() - 2);
                values << QString::fromUtf8(v);
            }
        }
        if (key.isEmpty())
            continue;
        if (property.hasParam(key)) {
            QStringList joined = property.param(key) + values;
            property.setParam(key, joined);
        } else {
            property.params.append({key, values});
        }
    }
    QByteArray value = line.mid(colon + 1);
    bool qp = false;
    for (const QString& e : property.param(QStringLiteral("ENCODING")))
        qp = qp || e.compare(QStringLiteral("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0;
    if (qp) {
        value = decodeQuotedPrintable(value);
        property.removeParam(QStringLiteral("ENCODING"));
    }
    bool typeQp = false;
    QStringList types = property.param(QStringLiteral("TYPE"));
    typeQp = types.removeAll(QStringLiteral("QUOTED-PRINTABLE")) > 0;
    if (typeQp) {
        value = decodeQuotedPrintable(value);
        property.setParam(QStringLiteral("TYPE"), types);
    }
    const QStringList charset = property.param(QStringLiteral("CHARSET"));
    property.value = decodeText(value, charset.isEmpty() ? QString() : charset.first());
    property.removeParam(QStringLiteral("CHARSET"));
    return true;
}

QByteArray paramText(const QPair<QString, QStringList>& param)
{
    QByteArray out = ";" + param.first.toUtf8() + "=";
    QStringList values;
    for (const QString& v : param.second) {
        QString clean = v;
        clean.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (clean.contains(QLatin1Char(':')) || clean.contains(QLatin1Char(';')) || clean.contains(QLatin1Char(',')))
            clean = QLatin1Char('"') + clean + QLatin1Char('"');
        values << clean;
    }
    return out + values.join(QLatin1Char(',')).toUtf8();
}

void appendFolded(QByteArray& out, const QByteArray& line)
{
    constexpr int kLimit = 75;
    qsizetype pos = 0;
    bool first = true;
    while (pos < line.size()) {
        qsizetype room = first ? kLimit : kLimit - 1;
        qsizetype end = std::min(line.size(), pos + room);
        // Never split a UTF-8 sequence: step back over continuation bytes.
        while (end < line.size() && end > pos + 1 && (uchar(line[end]) & 0xC0) == 0x80)
            --end;
        if (!first)
            out += ' ';
        out += line.mid(pos, end - pos);
        out += "\r\n";
        pos = end;
        first = false;
    }
    if (line.isEmpty())
        out += "\r\n";
}

void serializeInto(QByteArray& out, const VComponent& component)
{
    appendFolded(out, "BEGIN:" + component.name.toUtf8());
    for (const VProperty& p : component.properties) {
        QByteArray line;
        if (!p.group.isEmpty())
            line += p.group.toUtf8() + ".";
        line += p.name.toUtf8();
        for (const auto& param : p.params)
            line += paramText(param);
        QString value = p.value;
        // A value never ends its line early, whatever was put into it.
        value.replace(QLatin1String("\r\n"), QLatin1String("\\n"))
            .replace(QLatin1Char('\r'), QLatin1String("\\n"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        line += ":" + value.toUtf8();
        appendFolded(out, line);
    }
    for (const VComponent& child : component.children)
        serializeInto(out, child);
    appendFolded(out, "END:" + component.name.toUtf8());
}

} // namespace

bool VProperty::hasParam(const QString& key) const
{
    for (const auto& p : params)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList VProperty::param(const QString& key) const
{
    for (const auto& p : params)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

void VProperty::setParam(const QString& key, const QStringList& values)
{
    for (auto& p : params)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = values;
            return;
        }
    params.append({key.toUpper(), values});
}

void VProperty::removeParam(const QString& key)
{
    params.removeIf(
        [&](const QPair<QString, QStringList>& p) { return p.first.compare(key, Qt::CaseInsensitive) == 0; });
}

QStringList VProperty::types() const
{
    QStringList result;
    for (const QString& v : param(QStringLiteral("TYPE")))
        for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
            result << part.trimmed().toLower();
    return result;
}

const VProperty* VComponent::find(const QString& key) const
{
    for (const VProperty& p : properties)
        if (p.name.compare(key, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

VProperty* VComponent::find(const QString& key)
{
    for (VProperty& p : properties)
        if (p.name.compare(key, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QString VComponent::text(const QString& key) const
{
    const VProperty* p = find(key);
    return p ? unescapeText(p->value) : QString();
}

void VComponent::setText(const QString& key, const QString& text)
{
    if (text.isEmpty()) {
        removeAll(key);
        return;
    }
    if (VProperty* p = find(key)) {
        p->value = escapeText(text);
        return;
    }
    VProperty p;
    p.name = key.toUpper();
    p.value = escapeText(text);
    properties << p;
}

void VComponent::removeAll(const QString& key)
{
    properties.removeIf([&](const VProperty& p) { return p.name.compare(key, Qt::CaseInsensitive) == 0; });
}

QList<VComponent> parseComponents(const QByteArray& data, QString* error)
{
    QList<VComponent> top;
    QList<VComponent> stack;
    auto fail = [&](int line, const QString& why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return QList<VComponent>{};
    };
    for (const auto& [lineNo, line] : logicalLines(data)) {
        VProperty property;
        if (!parseLine(line, property))
            return fail(lineNo, QStringLiteral("not a content line"));
        if (property.name == QLatin1String("BEGIN")) {
            VComponent component;
            component.name = property.value.trimmed().toUpper();
            stack << component;
        } else if (property.name == QLatin1String("END")) {
            if (stack.isEmpty() || stack.last().name != property.value.trimmed().toUpper())
                return fail(lineNo, QStringLiteral("END without its BEGIN"));
            VComponent done = stack.takeLast();
            if (stack.isEmpty())
                top << done;
            else
                stack.last().children << done;
        } else {
            if (stack.isEmpty())
                return fail(lineNo, QStringLiteral("property outside a component"));
            stack.last().properties << property;
        }
    }
    if (!stack.isEmpty())
        return fail(0, QStringLiteral("%1 not closed").arg(stack.last().name));
    if (top.isEmpty())
        return fail(0, QStringLiteral("no component"));
    if (error)
        error->clear();
    return top;
}

QByteArray serialize(const VComponent& component)
{
    QByteArray out;
    serializeInto(out, component);
    return out;
}

QString escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char(';'))
            out += QLatin1String("\\;");
        else if (c == QLatin1Char(','))
            out += QLatin1String("\\,");
        else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\n");
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QString unescapeText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

QStringList splitEscaped(const QString& value, QChar separator)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            current += value[i];
            current += value[++i];
        } else if (value[i] == separator) {
            parts << current;
            current.clear();
        } else {
            current += value[i];
        }
    }
    parts << current;
    return parts;
}

} // namespace outlook
