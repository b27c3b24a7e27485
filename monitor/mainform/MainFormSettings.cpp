/*
 * Turns stored option values into control states at load and writes a snapshot of the controls
 * back in a fixed order. Reads go straight through GetRegSetting. Numeric reads pass through
 * storedNumber, which keeps the raw text for the log, and wholeNumber, which parses and rounds. A
 * range check then picks either the number or the default, and a fallback is reported to the
 * logger when one was given. Writes go through the injected Writer, which defaults to
 * SaveRegSetting, and save groups them inside one store batch.
 */
#include "monitor/mainform/MainFormSettings.h"

#include "common/Settings.h"
#include "platform/registry/Registry.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

QString fullName(const QString& section, const QString& name)
{
    // An empty section names the value alone, so the log shows "Log" rather than "\Log"; otherwise
    // it shows, for example, "Options\Server\Port".
    return section.isEmpty() ? name : section + '\\' + name;
}

} // namespace

MainFormSettings::MainFormSettings(Logger log, Writer writer) : m_log(std::move(log)), m_writer(std::move(writer))
{
    // With no writer given, each write goes straight to SaveRegSetting with the scramble flag
    // passed on.
    if (!m_writer) {
        m_writer = [](const QString& section, const QString& name, const QString& value, bool scramble) {
            basCalindo::SaveRegSetting(section, name, value, scramble);
        };
    }
}

std::optional<int> MainFormSettings::wholeNumber(const QVariant& value)
{
    // Values already stored as integers skip text parsing.
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::LongLong)
        return value.toInt();
    bool ok = false;
    // The C locale makes "2.5" parse the same whatever the user's locale is; surrounding blanks
    // are trimmed first.
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // Under the default rounding mode, "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(number); // half to even, as the old conversion rounds
    // The range is checked before the cast, because casting a double outside int's range is
    // undefined; "3e10", for example, gives none.
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(rounded);
}

std::optional<int> MainFormSettings::storedNumber(const QString& section, const QString& name,
                                                  const QVariant& defaultValue, QString& storedText) const
{
    const QVariant stored = basCalindo::GetRegSetting(section, name, defaultValue);
    // The raw text is kept so that a fallback can quote what was actually stored.
    storedText = stored.toString();
    return wholeNumber(stored);
}

void MainFormSettings::reportFallback(const QString& section, const QString& name, const QString& storedText,
                                      const QString& used) const
{
    // A damaged value must not keep the program from starting; say what was used instead.
    if (m_log)
        m_log(QStringLiteral("Setting %1 holds \"%2\", which is not valid here; using %3")
                  .arg(fullName(section, name), storedText, used));
}

int MainFormSettings::checkBoxValue(const QString& section, const QString& name, int defaultValue) const
{
    // The three check-box states are 0 to 2; anything else, such as "5" or "yes", gives the
    // default.
    return rangeValue(section, name, defaultValue, 0, 2);
}

int MainFormSettings::listIndexValue(const QString& section, const QString& name, int defaultValue, int count) const
{
    // With count 0 the range is 0 to -1, so every stored value falls back to the default.
    return rangeValue(section, name, defaultValue, 0, count - 1);
}

int MainFormSettings::rangeValue(const QString& section, const QString& name, int defaultValue, int minimum,
                                 int maximum) const
{
    QString storedText;
    const std::optional<int> number = storedNumber(section, name, defaultValue, storedText);
    // For example, with range 0 to 3, a stored "2" returns 2, while "7" or "x" logs and returns
    // the default.
    if (number && *number >= minimum && *number <= maximum)
        return *number;
    reportFallback(section, name, storedText, QString::number(defaultValue));
    return defaultValue;
}

QString MainFormSettings::textValue(const QString& section, const QString& name, const QString& defaultValue) const
{
    return basCalindo::GetRegSetting(section, name, defaultValue).toString();
}

int MainFormSettings::dataSourceIndex(int count) const
{
    QString storedText;
    // A missing value reads as 1.
    std::optional<int> number = storedNumber("Options", "DataSource", 1, storedText);
    if (!number) {
        reportFallback("Options", "DataSource", storedText, "1");
        number = 1;
    }
    // A negative number is not reported and selects nothing.
    if (*number < 0)
        return -1;
    // With count 3, a stored 2 gives 2 and a stored 5 gives 0; with count 1, the fallback 1 also
    // ends as 0.
    return *number <= count - 1 ? *number : 0;
}

int MainFormSettings::sleepOnStartupMs() const
{
    // The default is 10 seconds; a text such as "2.5 s" gives 2.5, which becomes 2500 ms.
    const double seconds = leadingNumber(basCalindo::GetRegSetting("Options", "SleepOnStartup", 10).toString());
    // Zero, a negative number and text with no leading number all mean no pause.
    if (seconds <= 0)
        return 0;
    // A day is far beyond any sensible pause; a huge value must not overflow the milliseconds.
    return static_cast<int>(std::min(seconds, 86400.0) * 1000.0);
}

double MainFormSettings::leadingNumber(const QString& text)
{
    // Only spaces and tabs are skipped; any other leading character ends the number at once,
    // giving 0.
    int i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    QString number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number += text[i++];
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    // A sign or a point with no digit, such as "-" or ".", gives 0.
    if (!digits)
        return 0;
    return QLocale::c().toDouble(number);
}

QString MainFormSettings::numberText(double value)
{
    // Whole values print without a fraction, so 8080.0 becomes "8080"; the 1e15 bound keeps the
    // qint64 cast in range.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Fixed notation avoids an exponent; 2.5 gives "2.5000000000" before trimming.
    QString text = QString::number(value, 'f', 10);
    while (text.endsWith('0'))
        text.chop(1);
    // A value with no fraction left, such as 1e15, loses its trailing point as well.
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

QString MainFormSettings::outgoingDeviceValue(int itemData, const QString& text,
                                              const std::function<QString(int)>& comKey)
{
    // The list's item data encodes the kind of entry: below 1000 the shown text itself is stored,
    // and from 1000 up the offset selects the key, so 1003 gives comKey(3).
    if (itemData < 1000)
        return text;
    return comKey ? comKey(itemData - 1000) : QString();
}

QString MainFormSettings::reversePluginValue(int countryItemData, int pluginIndex,
                                             const std::function<QString(int)>& comKey)
{
    if (pluginIndex < 0)
        return QString();
    // For example, country item data 4 and plug-in position 0 give comKey(5).
    return comKey ? comKey(countryItemData + pluginIndex + 1) : QString();
}

void MainFormSettings::write(const QString& section, const QString& name, const QString& value, bool scramble) const
{
    m_writer(section, name, value, scramble);
}

void MainFormSettings::save(const Snapshot& v, const std::function<void()>& saveWindowPos,
                            const std::function<void()>& saveDevices) const
{
    // The save runs on every incoming call before anyone hears of it: one commit for all of it, and the
    // values that did not change are not written at all.
    const registry::Batch batch(registry::HKEY_CURRENT_USER);
    // Check-box states are stored as their numbers, 0 to 2.
    const auto flag = [](int value) { return QString::number(value); };
    if (saveWindowPos)
        saveWindowPos();

    write("Options", "ConnectOnStart", flag(v.connectOnStart));
    write("Options", "HideOnStart", flag(v.hideOnStart));
    write("Options", "TrayIconAction", QString::number(v.trayIconAction));
    write("Options", "CountryCode", v.countryCode);
    write("Options", "DataSource", QString::number(v.dataSource));
    write(QString(), "Log", flag(v.log));
    write("Options", "AcceptedNumber", v.acceptedNumber);
    write("Options", "AddToCallHist", flag(v.addToCallHist));

    // Without a selected entry the stored value is left as it is.
    if (v.outgoingDevice)
        write("Options", "OutgoingDevice", *v.outgoingDevice);

    write("Options", "ReverseLookup", flag(v.reverseLookup));
    write("Options", "ReversePlugin", v.reversePlugin);

    if (v.reverseCountry)
        write("Options", "ReverseCountry", *v.reverseCountry);
    write("Options", "Enabled", v.active ? "1" : "0");
    // The port text is normalised to its leading number: "8080 x" is written as "8080", and "abc"
    // as "0".
    write("Options\\Server", "Port", numberText(leadingNumber(v.port)));
    // Only the password is written with scrambling.
    write("Options\\Server", "Pass", v.password, true);
    write("Options\\Server", "Enabled", flag(v.serverEnabled));
    write("Options", "ShowPopup", flag(v.showPopup));
    write("Options", "AutoHide", flag(v.autoHide));
    write("Options", "AutoHideSeconds", v.autoHideSeconds);
    write("Options", "Transparency", QString::number(v.transparency));
    write("Options", "HideNotificationOnEndOfCall", flag(v.hideNotificationOnEndOfCall));

    for (const auto& plugin : v.notificationPlugins)
        write("NotificationPlugins\\" + plugin.first, "Enabled", plugin.second ? "1" : "0");

    // From here on a failure must not keep the rest from being written.
    try {
        // An exception from the device save is swallowed so that the connection plug-ins are still
        // written.
        if (saveDevices)
            saveDevices();
    } catch (...) {
    }
    for (const auto& plugin : v.connectionPlugins) {
        try {
            // Each plug-in write is guarded on its own, so one failure does not stop the plug-ins
            // after it.
            write("ConnectionPlugins\\" + plugin.first, "Enabled", plugin.second ? "1" : "0");
        } catch (...) {
        }
    }
}
