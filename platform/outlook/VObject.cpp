#include "platform/outlook/VObject.h"

#include <QBuffer>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <optional>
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
    // Letters, digits and dashes: a plain test, since every line of a card is asked it.
    if (name.isEmpty() || std::any_of(name.cbegin(), name.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return !((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-');
        }))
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

constexpr qint64 kChunk = 64 * 1024;

// A content line with its folds and soft breaks joined, where it begins in the text.
struct LogicalLine
{
    QByteArray text;
    int lineNo = 0;
    qint64 offset = 0;
    bool overlong = false; // longer than kMaxComponentSize: only its start is in text
};

} // namespace

struct ComponentReader::Private
{
    Private(QIODevice& device, bool goOn, const LineFilters& filters) : device(device), goOn(goOn), filters(filters) {}

    // One physical line of the text, as UTF-8 without its line break.
    struct Physical
    {
        QByteArray text;
        int lineNo = 0;
        qint64 offset = 0;
        bool overlong = false;
        char last = 0; // its last byte as it stands in the text, also when it is cut
    };

    QIODevice& device;
    const bool goOn;
    LineFilters filters;
    TextMark mark = TextMark::None;
    int unit = 1; // bytes of one code unit: 2 in UTF-16

    // What was read of the device and not yet taken.
    QByteArray buffer;
    qsizetype pos = 0;
    qint64 bufferAt = 0; // the device's byte buffer[0] came from
    bool atEnd = false;
    int lineNo = 0;

    // The logical line being joined, and a physical line read ahead that begins the next one.
    std::optional<Physical> ahead;
    bool softBreak = false;
    // A logical line read and not yet taken (a BEGIN:VCARD that ended a card that does not end).
    std::optional<LogicalLine> held;

    // The components open, each with its filter beside it on the stack.
    QList<VComponent> stack;
    std::vector<std::unique_ptr<LineFilter>> chosen;
    int openedOn = 0;
    qint64 openedAt = 0;
    qsizetype kept = 0;
    bool tooLarge = false;
    bool agentOpen = false;

    QString failure;
    bool failed = false;

    bool fail(int line, const QString& why)
    {
        failure = QStringLiteral("line %1: %2").arg(line).arg(why);
        failed = true;
        return false;
    }

    bool fill()
    {
        if (atEnd)
            return false;
        const QByteArray more = device.read(kChunk);
        if (more.isEmpty()) {
            atEnd = true;
            return false;
        }
        if (pos > 0) {
            bufferAt += pos;
            buffer.remove(0, pos);
            pos = 0;
        }
        buffer += more;
        return true;
    }

    // Where the next line break begins at or after `from` (at a code unit's start), or -1.
    qsizetype breakAt(qsizetype from) const
    {
        const char* data = buffer.constData();
        if (unit == 1) {
            for (qsizetype i = from; i < buffer.size(); ++i)
                if (data[i] == '\r' || data[i] == '\n')
                    return i;
            return -1;
        }
        const bool little = mark == TextMark::Utf16LE;
        for (qsizetype i = from; i + 1 < buffer.size(); i += 2) {
            const char low = little ? data[i] : data[i + 1];
            const char high = little ? data[i + 1] : data[i];
            if (high == 0 && (low == '\r' || low == '\n'))
                return i;
        }
        return -1;
    }
    char unitAt(qsizetype i) const
    {
        if (unit == 1)
            return buffer[i];
        const bool little = mark == TextMark::Utf16LE;
        const char low = little ? buffer[i] : buffer[i + 1];
        const char high = little ? buffer[i + 1] : buffer[i];
        return high == 0 ? low : char(0x7f);
    }
    QByteArray utf8(QByteArrayView bytes) const
    {
        if (unit == 1)
            return bytes.toByteArray();
        QStringDecoder decoder(mark == TextMark::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        return QString(decoder.decode(bytes)).toUtf8();
    }

    // The next physical line; false at the end of the text. A line longer than the bound is cut there and the
    // rest of it is passed over unread.
    bool nextPhysical(Physical& line)
    {
        QByteArray bytes;
        bool overlong = false;
        bool any = false;
        char last = 0;
        const qint64 offset = bufferAt + pos;
        // The bound in the text's own bytes (a UTF-16 unit is two of them).
        const qsizetype limit = kMaxComponentSize * unit;
        // The bytes from pos to `end` belong to the line.
        const auto take = [&](qsizetype end) {
            if (end > pos) {
                any = true;
                last = unitAt(end - unit);
                if (!overlong) {
                    const qsizetype room = limit - bytes.size();
                    const qsizetype size = end - pos;
                    bytes.append(buffer.constData() + pos, std::min(room, size));
                    overlong = size > room;
                }
            }
            pos = end;
        };
        for (;;) {
            const qsizetype end = breakAt(pos);
            if (end < 0) {
                // The line goes on past what was read (an odd byte at the end of UTF-16 is no unit of it).
                take(pos + (buffer.size() - pos) / unit * unit);
                if (!fill()) {
                    if (!any)
                        return false;
                    break;
                }
                continue;
            }
            take(end);
            // CR LF is one line break; a CR at the end of what was read may be followed by its LF.
            if (pos + unit >= buffer.size())
                fill();
            const bool crlf = unitAt(pos) == '\r' && pos + 2 * unit <= buffer.size() && unitAt(pos + unit) == '\n';
            pos += crlf ? 2 * unit : unit;
            break;
        }
        ++lineNo;
        line.text = utf8(bytes);
        line.lineNo = lineNo;
        line.offset = offset;
        line.overlong = overlong;
        line.last = last;
        return true;
    }

    // The next logical line: physical lines joined where they fold (a line starting with a blank or tab goes on
    // with the one before) and where a quoted-printable value breaks softly (a line ending in "="). False at the
    // end of the text.
    bool nextLogical(LogicalLine& out)
    {
        bool have = false;
        // Where the head has been scanned to, and once its colon is found, whether the value is quoted-printable.
        qsizetype scanned = 0;
        bool quoted = false;
        bool headDone = false;
        bool qp = false;
        const auto append = [&](QByteArrayView piece) {
            if (out.overlong)
                return;
            const qsizetype room = kMaxComponentSize - out.text.size();
            out.text += piece.first(std::min(room, piece.size()));
            out.overlong = piece.size() > room;
        };
        for (;;) {
            Physical line;
            if (ahead) {
                line = std::move(*ahead);
                ahead.reset();
            } else if (!nextPhysical(line)) {
                return have;
            }
            if (softBreak && have) {
                if (!out.overlong)
                    out.text.chop(1); // the "=" of the soft break
                append(line.text);
            } else if (!line.text.isEmpty() && (line.text[0] == ' ' || line.text[0] == '\t') && have) {
                append(QByteArrayView(line.text).sliced(1));
            } else if (line.text.trimmed().isEmpty() && !line.overlong) {
                softBreak = false;
                continue;
            } else {
                if (have) {
                    ahead = std::move(line);
                    return true;
                }
                out.text = std::move(line.text);
                out.lineNo = line.lineNo;
                out.offset = line.offset;
                out.overlong = line.overlong;
                have = true;
            }
            out.overlong = out.overlong || line.overlong;
            if (!headDone) {
                scanned = std::min(scanned, out.text.size());
                const qsizetype colon = headEnd(out.text, scanned, quoted);
                scanned = out.text.size();
                if (colon >= 0) {
                    headDone = true;
                    // Most lines do not mention it at all; only those are read for their parameters here.
                    const QByteArrayView head = QByteArrayView(out.text).first(colon);
                    QList<Param> params;
                    qp = head.toByteArray().toUpper().contains("QUOTED-PRINTABLE") &&
                         parseParams(splitOutsideQuotes(head, ';'), params) && declaresQuotedPrintable(params);
                }
            }
            softBreak = qp && (line.overlong ? line.last == '=' : out.text.endsWith('='));
        }
    }

    void open(const QString& name)
    {
        VComponent component;
        component.name = name;
        stack << component;
        chosen.push_back(filters ? filters(name) : nullptr);
    }

    void give(ReadComponent& out, bool ended)
    {
        out.component = std::move(stack.first());
        out.line = openedOn;
        out.ended = ended;
        out.tooLarge = tooLarge;
        out.offset = openedAt;
        stack.clear();
        chosen.clear();
    }
};

ComponentReader::ComponentReader(QIODevice& device, bool goOn, const LineFilters& filters)
    : d(std::make_unique<Private>(device, goOn, filters))
{
    if (!device.isSequential())
        device.seek(0);
    qsizetype markSize = 0;
    d->mark = textMarkOf(device.peek(3), &markSize);
    d->unit = d->mark == TextMark::Utf16LE || d->mark == TextMark::Utf16BE ? 2 : 1;
    device.read(markSize);
    d->bufferAt = markSize;
}

ComponentReader::~ComponentReader() = default;

bool ComponentReader::seek(qint64 offset)
{
    if (offset < 0 || (d->unit == 2 && offset % 2 != 0) || !d->device.seek(offset))
        return false;
    d->buffer.clear();
    d->pos = 0;
    d->bufferAt = offset;
    d->atEnd = false;
    d->lineNo = 0;
    d->ahead.reset();
    d->held.reset();
    d->softBreak = false;
    d->stack.clear();
    d->chosen.clear();
    d->agentOpen = false;
    d->failed = false;
    d->failure.clear();
    return true;
}

void ComponentReader::setFilters(const LineFilters& filters)
{
    d->filters = filters;
}

QString ComponentReader::error() const
{
    return d->failure;
}

bool ComponentReader::next(ReadComponent& out)
{
    Private& p = *d;
    if (p.failed)
        return false;
    for (;;) {
        LogicalLine line;
        if (p.held) {
            line = std::move(*p.held);
            p.held.reset();
        } else if (!p.nextLogical(line)) {
            break;
        }
        VProperty property;
        // `marked`: the file's byte order mark has named its encoding already.
        if (!parseLine(line.text, property, p.mark != TextMark::None))
            return p.fail(line.lineNo,
                          QStringLiteral("not a content line, or more than %1 parameters").arg(kMaxParameters));
        const bool agent = property.name == QLatin1String("AGENT") && property.value.trimmed().isEmpty();
        if (property.name == QLatin1String("BEGIN")) {
            const QString name = property.value.trimmed().toUpper();
            // vCard 2.1 writes an agent's card right after an empty AGENT line: that BEGIN:VCARD opens a card inside.
            if (p.goOn && !p.agentOpen && name == QLatin1String("VCARD") && !p.stack.isEmpty() &&
                p.stack.last().name == QLatin1String("VCARD")) {
                p.give(out, false);
                p.held = std::move(line);
                return true;
            }
            if (p.stack.isEmpty()) {
                p.openedOn = line.lineNo;
                p.openedAt = line.offset;
                p.kept = 0;
                p.tooLarge = false;
            }
            p.open(name);
        } else if (property.name == QLatin1String("END")) {
            if (p.stack.isEmpty() || p.stack.last().name != property.value.trimmed().toUpper())
                return p.fail(line.lineNo, QStringLiteral("END without its BEGIN"));
            VComponent done = p.stack.takeLast();
            p.chosen.pop_back();
            if (p.stack.isEmpty()) {
                if (p.tooLarge && !p.goOn)
                    return p.fail(p.openedOn,
                                  QStringLiteral("%1 larger than %2 bytes").arg(done.name).arg(kMaxComponentSize));
                p.stack << std::move(done);
                p.give(out, true);
                p.agentOpen = false;
                return true;
            }
            p.stack.last().children << done;
        } else {
            if (p.stack.isEmpty())
                return p.fail(line.lineNo, QStringLiteral("property outside a component"));
            const bool wanted = !p.chosen.back() || p.chosen.back()->keep(property);
            if (!wanted) {
                ++p.stack.last().passedOver[property.name];
            } else if (p.tooLarge || line.overlong || p.kept + line.text.size() > kMaxComponentSize) {
                // Kept no further: the component is no whole one any more.
                p.tooLarge = true;
            } else {
                p.kept += line.text.size();
                p.stack.last().properties << property;
            }
        }
        p.agentOpen = agent;
    }
    if (p.stack.isEmpty())
        return false;
    if (!p.goOn)
        return p.fail(0, QStringLiteral("%1 not closed").arg(p.stack.last().name));
    p.give(out, false);
    return true;
}

namespace {

// Every top-level component of a text; none at a fault, with the reason in `error`.
QList<ReadComponent> readAll(const QByteArray& raw, QString* error, bool goOn, const LineFilters& filters)
{
    QByteArray copy = raw;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ComponentReader reader(buffer, goOn, filters);
    QList<ReadComponent> top;
    ReadComponent read;
    while (reader.next(read))
        top << std::move(read);
    QString failure = reader.error();
    if (failure.isEmpty() && top.isEmpty() && !goOn)
        failure = QStringLiteral("line 0: no component");
    if (error)
        *error = failure;
    if (!failure.isEmpty())
        return {};
    return top;
}

} // namespace

QList<VComponent> parseComponents(const QByteArray& raw, QString* error)
{
    QList<ReadComponent> read = readAll(raw, error, false, {});
    QList<VComponent> components;
    components.reserve(read.size());
    for (ReadComponent& r : read)
        components << std::move(r.component);
    return components;
}

QList<ReadComponent> parseEachComponent(const QByteArray& raw, QString* error, const LineFilters& filters)
{
    return readAll(raw, error, true, filters);
}

namespace {

// A card as the readers name it, by its name where it has one.
QString theCard(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("The card") : QStringLiteral("The card \"%1\"").arg(name);
}

} // namespace

QString unendedCardText(const QString& file, int line, const QString& name)
{
    return QStringLiteral("%1 on line %2 of %3 does not end: no END:VCARD before the next card or the end of the file")
        .arg(theCard(name), QString::number(line), file);
}

QString tooLargeCardText(const QString& file, int line, const QString& name)
{
    return QStringLiteral("%1 on line %2 of %3 holds more than %4 bytes")
        .arg(theCard(name), QString::number(line), file, QString::number(kMaxComponentSize));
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
