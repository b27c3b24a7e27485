#include "platform/outlook/VObject.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <vector>

namespace outlook {

namespace {

using Param = QPair<QString, QStringList>;

// Quoting on parameter values is taken away, and a quote character inside one has no meaning: it goes too,
// so what is kept can always be written again.
QString paramValue(QByteArrayView raw)
{
    QString value = QString::fromUtf8(raw).trimmed();
    value.remove(QLatin1Char('"'));
    return value;
}

// Splits at the separator outside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << text.sliced(start);
    return parts;
}

// The parameters of a content line's head (the part before its colon, name included). A vCard 2.1 bare
// parameter ("WORK") is TYPE=WORK; a repeated name adds its values to the first. A name with a quote in it
// is no parameter name and is left out, as is an empty one. False when there are too many.
bool parseParams(const QList<QByteArrayView>& head, QList<Param>& params)
{
    if (head.size() - 1 > kMaxParameters)
        return false;
    QHash<QString, qsizetype> index;
    qsizetype values = 0;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArrayView raw = head[i];
        const qsizetype eq = raw.indexOf('=');
        QString key;
        QStringList list;
        if (eq < 0) {
            key = QStringLiteral("TYPE");
            list << paramValue(raw);
        } else {
            if (raw.first(eq).contains('"'))
                continue;
            key = QString::fromUtf8(raw.first(eq)).trimmed().toUpper();
            for (QByteArrayView v : splitOutsideQuotes(raw.sliced(eq + 1), ','))
                list << paramValue(v);
        }
        values += list.size();
        if (values > kMaxParameters)
            return false;
        if (key.isEmpty())
            continue;
        const auto known = index.constFind(key);
        if (known != index.constEnd()) {
            params[*known].second += list;
        } else {
            index.insert(key, params.size());
            params.append({key, list});
        }
    }
    return true;
}

bool isQuotedPrintable(const QString& value)
{
    return value.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0;
}

// Whether the line's value is quoted-printable: ENCODING=QUOTED-PRINTABLE, or the bare 2.1 parameter.
bool declaresQuotedPrintable(const QList<Param>& params)
{
    for (const Param& p : params)
        if (p.first == QLatin1String("ENCODING") || p.first == QLatin1String("TYPE"))
            for (const QString& v : p.second)
                if (isQuotedPrintable(v))
                    return true;
    return false;
}

// The position of a line's first colon outside double quotes, looked for from `from` with the quoting state
// `quoted` at that point (both carried on as the line grows); -1 when there is none yet.
qsizetype headEnd(QByteArrayView line, qsizetype from, bool& quoted)
{
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

// Physical lines joined into logical ones, each handed to `take` as soon as it is complete (false from `take`
// stops the reading): folding (a line starting with a blank or tab continues the one before) and the soft line
// breaks of quoted-printable values (a line ending in "="). Each physical line is looked at once, so a long folded
// line costs no more than its length, and only the line being joined is held, however many lines the text has.
bool forEachLogicalLine(const QByteArray& data, const std::function<bool(int, const QByteArray&)>& take)
{
    QByteArray current;
    int currentNo = 0;
    bool have = false;
    // What is known of the logical line being built: where its head has been scanned to, and once its
    // colon is found, whether its value is quoted-printable.
    qsizetype scanned = 0;
    bool quoted = false;
    bool headDone = false;
    bool qp = false;
    bool softBreak = false;
    int lineNo = 0;
    qsizetype start = 0;
    while (start <= data.size()) {
        qsizetype end = start;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n')
            ++end;
        if (end == data.size() && start == end)
            break;
        const QByteArrayView line(data.constData() + start, end - start);
        ++lineNo;
        start = end + 1;
        if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
            ++start;

        if (softBreak && have) {
            current.chop(1); // the "=" of the soft break
            current += line;
        } else if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t') && have) {
            current += line.sliced(1);
        } else if (line.trimmed().isEmpty()) {
            softBreak = false;
            continue;
        } else {
            if (have && !take(currentNo, current))
                return false;
            current = line.toByteArray();
            currentNo = lineNo;
            have = true;
            scanned = 0;
            quoted = false;
            headDone = false;
            qp = false;
        }
        if (!headDone) {
            scanned = std::min(scanned, current.size());
            const qsizetype colon = headEnd(current, scanned, quoted);
            scanned = current.size();
            if (colon >= 0) {
                headDone = true;
                // Most lines do not mention it at all; only those are read for their parameters here.
                const QByteArrayView head = QByteArrayView(current).first(colon);
                QList<Param> params;
                qp = head.toByteArray().toUpper().contains("QUOTED-PRINTABLE") &&
                     parseParams(splitOutsideQuotes(head, ';'), params) && declaresQuotedPrintable(params);
            }
        }
        softBreak = qp && current.endsWith('=');
    }
    return !have || take(currentNo, current);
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

// Line breaks in a value (quoted-printable or a charset may give them) are kept as the escape a text value
// writes them with, so that a value never ends its line and reads back the same when written.
QString withEscapedBreaks(const QString& value)
{
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\r') || value[i] == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
            if (value[i] == QLatin1Char('\r') && i + 1 < value.size() && value[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// `marked`: the file's byte order mark has named its encoding already.
bool parseLine(const QByteArray& line, VProperty& property, bool marked)
{
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z0-9-]+$"));
    bool quoted = false;
    const qsizetype colon = headEnd(line, 0, quoted);
    if (colon <= 0)
        return false;
    const QList<QByteArrayView> head = splitOutsideQuotes(QByteArrayView(line).first(colon), ';');
    QString name = QString::fromLatin1(head.first()).trimmed();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        property.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    if (!namePattern.match(name).hasMatch())
        return false;
    property.name = name.toUpper();
    if (!parseParams(head, property.params))
        return false;
    QByteArray value = line.mid(colon + 1);
    const bool quotedPrintable = declaresQuotedPrintable(property.params);
    if (quotedPrintable) {
        value = decodeQuotedPrintable(value);
        for (Param& p : property.params)
            if (p.first == QLatin1String("TYPE"))
                p.second.removeIf(isQuotedPrintable);
        property.params.removeIf([](const Param& p) {
            return (p.first == QLatin1String("TYPE") && p.second.isEmpty()) ||
                   (p.first == QLatin1String("ENCODING") &&
                    std::any_of(p.second.cbegin(), p.second.cend(), isQuotedPrintable));
        });
    }
    const QStringList charset = marked && !quotedPrintable ? QStringList() : property.param(QStringLiteral("CHARSET"));
    property.value = withEscapedBreaks(decodeText(value, charset.isEmpty() ? QString() : charset.first()));
    property.removeParam(QStringLiteral("CHARSET"));
    return true;
}

QByteArray paramText(const Param& param)
{
    // A name cannot be quoted: whatever would end it or start a value goes.
    QString name = param.first;
    name.removeIf([](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char('=') ||
               c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (name.trimmed().isEmpty() || param.second.isEmpty())
        return QByteArray();
    QStringList values;
    for (const QString& v : param.second) {
        QString clean = v;
        clean.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // Quoted where the reader would otherwise cut the value or trim it.
        if (clean.contains(QLatin1Char(':')) || clean.contains(QLatin1Char(';')) || clean.contains(QLatin1Char(',')) ||
            clean.trimmed().size() != clean.size())
            clean = QLatin1Char('"') + clean + QLatin1Char('"');
        values << clean;
    }
    return ";" + name.trimmed().toUtf8() + "=" + values.join(QLatin1Char(',')).toUtf8();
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
        // The reader takes a group's bytes as Latin-1.
        if (!p.group.isEmpty())
            line += p.group.toLatin1() + ".";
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

// The text after its mark as the content lines are read: UTF-16 becomes UTF-8, anything else stays as it is.
QByteArray contentBytes(QByteArrayView text, TextMark mark)
{
    if (mark != TextMark::Utf16LE && mark != TextMark::Utf16BE)
        return text.toByteArray();
    QStringDecoder decoder(mark == TextMark::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
    return QString(decoder.decode(text)).toUtf8();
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

TextMark textMarkOf(QByteArrayView text, qsizetype* markSize)
{
    TextMark mark = TextMark::None;
    qsizetype size = 0;
    if (text.startsWith("\xEF\xBB\xBF")) {
        mark = TextMark::Utf8;
        size = 3;
    } else if (text.startsWith("\xFF\xFE")) {
        mark = TextMark::Utf16LE;
        size = 2;
    } else if (text.startsWith("\xFE\xFF")) {
        mark = TextMark::Utf16BE;
        size = 2;
    }
    if (markSize)
        *markSize = size;
    return mark;
}

namespace {

// The top-level components of a text. With `goOn` a card that does not end is given as read and the next
// card is read on; without it, a card holds every BEGIN:VCARD that follows it until its END, and a text that
// does not end all of its components is an error. `filters` chooses the lines each component keeps.
QList<ReadComponent> readTopLevel(const QByteArray& raw, QString* error, bool goOn, const LineFilters& filters)
{
    QList<ReadComponent> top;
    QList<VComponent> stack;
    // The filter of each open component, beside it on the stack; none when every line is kept.
    std::vector<std::unique_ptr<LineFilter>> chosen;
    int openedOn = 0; // the line of the outermost open component's BEGIN
    QString failure;
    auto fail = [&](int line, const QString& why) {
        failure = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    };
    auto failed = [&] {
        if (error)
            *error = failure;
        return QList<ReadComponent>{};
    };
    if (raw.size() > kMaxTextSize) {
        fail(0, QStringLiteral("larger than %1 bytes").arg(kMaxTextSize));
        return failed();
    }
    qsizetype markSize = 0;
    const TextMark mark = textMarkOf(raw, &markSize);
    // A text without a mark is read as it is, not copied.
    const QByteArray data = markSize == 0 ? raw : contentBytes(QByteArrayView(raw).sliced(markSize), mark);
    const auto open = [&](const QString& name) {
        VComponent component;
        component.name = name;
        stack << component;
        chosen.push_back(filters ? filters(name) : nullptr);
    };
    // vCard 2.1 writes an agent's card right after an empty AGENT line: that BEGIN:VCARD opens a card inside.
    bool agentOpen = false;
    const bool read = forEachLogicalLine(data, [&](int lineNo, const QByteArray& line) {
        VProperty property;
        if (!parseLine(line, property, mark != TextMark::None))
            return fail(lineNo, QStringLiteral("not a content line, or more than %1 parameters").arg(kMaxParameters));
        const bool agent = property.name == QLatin1String("AGENT") && property.value.trimmed().isEmpty();
        if (property.name == QLatin1String("BEGIN")) {
            const QString name = property.value.trimmed().toUpper();
            if (goOn && !agentOpen && name == QLatin1String("VCARD") && !stack.isEmpty() &&
                stack.last().name == QLatin1String("VCARD")) {
                top.append({stack.first(), openedOn, false});
                stack.clear();
                chosen.clear();
            }
            if (stack.isEmpty())
                openedOn = lineNo;
            open(name);
        } else if (property.name == QLatin1String("END")) {
            if (stack.isEmpty() || stack.last().name != property.value.trimmed().toUpper())
                return fail(lineNo, QStringLiteral("END without its BEGIN"));
            VComponent done = stack.takeLast();
            chosen.pop_back();
            if (stack.isEmpty())
                top.append({std::move(done), openedOn, true});
            else
                stack.last().children << done;
        } else {
            if (stack.isEmpty())
                return fail(lineNo, QStringLiteral("property outside a component"));
            if (chosen.back() && !chosen.back()->keep(property))
                ++stack.last().passedOver[property.name];
            else
                stack.last().properties << property;
        }
        agentOpen = agent;
        return true;
    });
    if (!read)
        return failed();
    if (!stack.isEmpty()) {
        if (!goOn) {
            fail(0, QStringLiteral("%1 not closed").arg(stack.last().name));
            return failed();
        }
        top.append({stack.first(), openedOn, false});
    }
    if (error)
        error->clear();
    if (top.isEmpty() && !goOn) {
        fail(0, QStringLiteral("no component"));
        return failed();
    }
    return top;
}

} // namespace

QList<VComponent> parseComponents(const QByteArray& raw, QString* error)
{
    QList<ReadComponent> read = readTopLevel(raw, error, false, {});
    QList<VComponent> components;
    components.reserve(read.size());
    for (ReadComponent& r : read)
        components << std::move(r.component);
    return components;
}

QList<ReadComponent> parseEachComponent(const QByteArray& raw, QString* error, const LineFilters& filters)
{
    return readTopLevel(raw, error, true, filters);
}

QString unendedCardText(const QString& file, int line, const QString& name)
{
    const QString card = name.isEmpty() ? QStringLiteral("The card") : QStringLiteral("The card \"%1\"").arg(name);
    return QStringLiteral("%1 on line %2 of %3 does not end: no END:VCARD before the next card or the end of the file")
        .arg(card, QString::number(line), file);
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
