#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The content lines shared by vCard (2.1 to 4.0) and iCalendar: components between BEGIN and END,
// properties with a group, parameters and a value. Lines are unfolded, quoted-printable values decoded
// and charset parameters honoured on reading; writing always gives UTF-8 with CR LF, folded at 75 octets.
namespace outlook {

struct VProperty
{
    QString group;
    QString name; // upper case
    // Parameter names in upper case; a vCard 2.1 bare parameter ("WORK") is read as TYPE=WORK.
    QList<QPair<QString, QStringList>> params;
    // The value as it stands in the file (escapes kept), decoded from quoted-printable.
    QString value;

    bool hasParam(const QString& name) const;
    QStringList param(const QString& name) const;
    void setParam(const QString& name, const QStringList& values);
    void removeParam(const QString& name);
    // Every TYPE value in lower case (comma lists split).
    QStringList types() const;

    bool operator==(const VProperty&) const = default;
};

struct VComponent
{
    QString name; // upper case: VCARD, VCALENDAR, VJOURNAL
    QList<VProperty> properties;
    QList<VComponent> children;
    // The lines a reader that keeps only part of a component passed over, counted by property name; empty when
    // every line was kept.
    QHash<QString, qsizetype> passedOver;

    // The first property of that name, or null.
    const VProperty* find(const QString& name) const;
    VProperty* find(const QString& name);
    // The value of the first property of that name, unescaped; empty when there is none.
    QString text(const QString& name) const;
    // Sets the first property of that name to the escaped text (added when missing, removed when empty).
    void setText(const QString& name, const QString& text);
    void removeAll(const QString& name);

    bool operator==(const VComponent&) const = default;
};

// Bounds on what is kept: of one top-level component (a card, a calendar) a reader keeps at most this many bytes
// of its lines, and one content line it reads is at most this long; a content line with more parameters or
// parameter values than kMaxParameters is refused. A file may be as long as it likes: it is read a line at a time,
// so a phone's export of many thousand cards costs no more memory than its largest card. Real cards stay far
// below both bounds (a card with an inline photo takes some hundred kilobytes).
constexpr qsizetype kMaxComponentSize = 8 * 1024 * 1024;
constexpr int kMaxParameters = 100;

// How a card or calendar file is written, as its first bytes say: a byte order mark for UTF-8 or for UTF-16
// in either byte order (as Windows tools save them), or none (UTF-8, or an old 8-bit charset).
enum class TextMark
{
    None,
    Utf8,
    Utf16LE,
    Utf16BE,
};
// The mark the text starts with, and how many bytes it takes (0 for none).
TextMark textMarkOf(QByteArrayView text, qsizetype* markSize = nullptr);

// Top-level components of a file, read in time linear in its size. A text that holds no complete component, or a
// line that is no content line inside one, or a component larger than kMaxComponentSize, is an error (the text says
// which line). Line breaks inside a value (from quoted-printable or a charset) are kept as the "\n" escape. A text
// that starts with a byte order mark is read in the encoding the mark names; a charset parameter then speaks only
// for a quoted-printable value's bytes, since the rest of the line is in the file's encoding.
QList<VComponent> parseComponents(const QByteArray& data, QString* error);

// What a reader keeps of one component's lines: asked about each of its property lines in file order (BEGIN and
// END are never asked about); a line it passes over is only counted, in the component's passedOver.
class LineFilter
{
public:
    virtual ~LineFilter() = default;
    virtual bool keep(const VProperty& line) = 0;
};
// The filter of a component as it begins, by its name (upper case); null keeps all of its lines.
using LineFilters = std::function<std::unique_ptr<LineFilter>(const QString& component)>;

// A top-level component as a reader read it.
struct ReadComponent
{
    VComponent component; // what was read of it
    int line = 0;         // the line its BEGIN stands on, from 1 (counted from where the reader started)
    bool ended = true;    // false for a card that does not end: what was read of it is no whole card
    // More of it to keep than kMaxComponentSize, or a line of it longer: what was read of it is no whole
    // component, and its lines beyond the bound were not kept.
    bool tooLarge = false;
    qint64 offset = 0; // the byte of the text its BEGIN line starts at
};

// Reads the top-level components of a text one at a time, a line at a time: only the component being read and
// the content line being joined are held, never the text. Lines are read as parseComponents reads them. With
// `goOn` it reads on past a card that does not end, as parseEachComponent does; without it, a card holds every
// BEGIN:VCARD that follows it until its END. `filters` chooses the lines each component keeps.
class ComponentReader
{
public:
    // Reads `device` from its start (where its byte order mark is looked for); it must stay open while read.
    ComponentReader(QIODevice& device, bool goOn, const LineFilters& filters = {});
    ~ComponentReader();
    ComponentReader(const ComponentReader&) = delete;
    ComponentReader& operator=(const ComponentReader&) = delete;

    // Goes on reading at that byte of the text (a component's offset as read before), with nothing open; lines
    // are counted from there. False when the device cannot go there.
    bool seek(qint64 offset);
    // Chooses the lines kept of the components that begin from here on.
    void setFilters(const LineFilters& filters);
    // The next top-level component. False at the end of the text, and at a fault: a line that is no content line,
    // an END without its BEGIN, a property outside a component, a component that is not closed (without goOn)
    // or too large (without goOn): error() says which and on what line. What was given before a fault stays given.
    bool next(ReadComponent& out);
    QString error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The same for readers that go on past a card that does not end, as the contact imports do: a VCARD still
// open where the next one begins (a BEGIN:VCARD that is no vCard 2.1 AGENT's own card), or at the end of the
// text, is given with `ended` false, and reading goes on with the next card; so is a component too large to keep,
// given with `tooLarge`. Every other fault fails the whole text, as in parseComponents. A text of nothing but
// blank lines holds no component and is no error.
// `filters` chooses the lines each component keeps: what it passes over is never held, so a reader that needs a
// little of each card reads a card of a million lines in the memory of a small one.
QList<ReadComponent> parseEachComponent(const QByteArray& data, QString* error, const LineFilters& filters = {});
// What the readers say of a card that does not end: where it begins, and its name when it has one.
QString unendedCardText(const QString& file, int line, const QString& name);
// And of one with more to keep than kMaxComponentSize.
QString tooLargeCardText(const QString& file, int line, const QString& name);
// Writes the component so that parseComponents reads back exactly the component that it read.
QByteArray serialize(const VComponent& component);

// Text value escapes: backslash, CR/LF, ";" and "," become \\, \n, \; and \, so a value never ends a
// line or adds a field.
QString escapeText(const QString& text);
QString unescapeText(const QString& value);
// Splits a structured value (N, ORG, ADR) at unescaped separators; the parts stay escaped.
QStringList splitEscaped(const QString& value, QChar separator);

} // namespace outlook
