/*
 * Helpers for the wizard that need no window. They convert twips to screen pixels, read stored
 * settings as numbers or unscrambled secrets, and build error records and log lines. They also
 * turn variants into 16-bit integers or array dimension counts, throwing ComError the way
 * typeMismatch does, and rejoin wrapped text into paragraphs.
 */
#include "setupwizard/WizardSupport.h"

#include "common/FileSystem.h"
#include "common/Settings.h"
#include "monitor/roads/LogLine.h"
#include "platform/com/ComError.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <exception>
#include <limits>

namespace wizard {

namespace {

// Error number that integerOf throws when the rounded value lies outside the qint16 range.
constexpr long kOverflow = 6;
constexpr double kTwipsPerInch = 1440.0;

[[noreturn]] void typeMismatch(const QString& what)
{
    throw ComError(ComError::kTypeMismatch, QStringLiteral("Type mismatch"), what);
}

} // namespace

int twipsToPixels(int twips)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // Without a primary screen, 96 dpi is used; at 96 dpi, 720 twips give 720 * 96 / 1440 = 48
    // pixels.
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

double numberSetting(const QString& section, const QString& name, double defaultValue)
{
    // The text is trimmed, so " 2.5 " still reads as 2.5; a missing value gives no number, so the
    // default is returned.
    const QString text = basCalindo::GetRegSetting(section, name, QString()).toString().trimmed();
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? number : defaultValue;
}

QString scrambledSetting(const QString& section, const QString& name)
{
    const QVariant stored = basCalindo::GetRegSetting(section, name, QVariant());
    if (stored.isNull())
        return QString();
    const QString text = stored.toString();
    const QString plain = basCalindo::UnscrambleText(text);
    // A typed secret holds no control characters other than line breaks and tabs; where they appear, the
    // value was stored by something other than the scrambler (by hand, say) and is shown as it is.
    for (const QChar c : plain)
        if (c.unicode() < 0x20 && c != '\r' && c != '\n' && c != '\t')
            return text;
    // The text counts as scrambled only if scrambling the unscrambled text gives back exactly what
    // was stored; otherwise the stored text is returned unchanged.
    return basCalindo::ScrambleText(plain) == text ? plain : text;
}

ErrInfo errorOf(const QString& description, int number, const QString& source)
{
    ErrInfo info;
    info.description = description;
    info.number = number;
    info.source = source;
    return info;
}

void appendLogLine(const QString& file, const QDateTime& now, const QString& text)
{
    m_FileSystem::WriteTextFile(file, mainlog::buildLine(now, text), false);
}

qint16 integerOf(const QVariant& value)
{
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True maps to -1 and false to 0.
        number = value.toBool() ? -1 : 0;
        break;
    case QMetaType::QString: {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            typeMismatch(value.toString());
        break;
    }
    default: {
        bool ok = false;
        number = value.toDouble(&ok);
        if (!ok)
            typeMismatch(QString::fromLatin1(value.typeName() ? value.typeName() : "Empty"));
        break;
    }
    }
    // Under the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4, while 32767.5 gives 32768 and so throws overflow.
    const double rounded = std::nearbyint(number);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        throw ComError(kOverflow, QStringLiteral("Overflow"), value.toString());
    return static_cast<qint16>(rounded);
}

qint16 dimensionsOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        typeMismatch(QString::fromLatin1(value.typeName() ? value.typeName() : "Empty"));
    qint16 dimensions = 0;
    QVariant level = value;
    while (level.typeId() == QMetaType::QVariantList || level.typeId() == QMetaType::QStringList) {
        const QVariantList list = level.toList();
        // An empty level ends the count, so an empty top-level list gives 0; [[1,2],[3]] gives 2,
        // and a string list gives 1 because its first element is no list.
        if (list.isEmpty())
            break;
        ++dimensions;
        level = list.constFirst();
    }
    return dimensions;
}

QString joinParagraphLines(const QString& text)
{
    QString normal = text;
    // CRLF is replaced first, so a Windows break does not become two newlines.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    QString paragraph;
    for (const QString& line : normal.split(QLatin1Char('\n'))) {
        const QString words = line.trimmed();
        if (words.isEmpty()) {
            if (!paragraph.isEmpty())
                out << paragraph;
            paragraph.clear();
            // Each blank line is kept as an empty entry: "a\nb\n\nc" gives ["a b", "", "c"],
            // joined as "a b\n\nc".
            out << QString();
            continue;
        }
        paragraph += (paragraph.isEmpty() ? QString() : QStringLiteral(" ")) + words;
    }
    if (!paragraph.isEmpty())
        out << paragraph;
    return out.join(QLatin1Char('\n'));
}

} // namespace wizard
