/*
 * Loads and stores one device record's options through the settings store, one value per name
 * under the device's section. Flags are written as "1" or "0" and read back as on only for the
 * number 1. The caller-ID minimum length is read from the start of its text and kept within 16
 * bits.
 */
#include "monitor/devices/CDevice.h"

#include "common/ErrInfo.h"
#include "common/ErrorReport.h"
#include "common/Settings.h"
#include "monitor/mainform/MainFormSettings.h"
#include "platform/paths/Paths.h"

#include <QVariant>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// The form that flagValue reads back as on.
QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString CDevice::settingsSection(const QString& deviceName)
{
    return QStringLiteral("Options\\Devices\\") + deviceName;
}

bool CDevice::flagValue(const QVariant& value)
{
    bool ok = false;
    // The text is trimmed and read as a number, so " 1 " and "1.0" are on, while "2", "yes" and an
    // empty value are off.
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && number == 1.0;
}

qint16 CDevice::minLengthValue(const QString& text)
{
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double rounded = std::nearbyint(MainFormSettings::leadingNumber(text));
    constexpr double low = std::numeric_limits<qint16>::min();
    constexpr double high = std::numeric_limits<qint16>::max();
    // Clamping before the cast keeps large values in range: 70000 gives 32767. With the rounding
    // above, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<qint16>(std::clamp(rounded, low, high));
}

QString CDevice::defaultSoundFile()
{
    QString folder = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), paths::dataDir()).toString();
    // A slash is added only to a non-empty folder, so an empty stored folder gives the bare name
    // "ring.wav".
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder + QStringLiteral("ring.wav");
}

bool CDevice::Load()
{
    using basCalindo::GetRegSetting;
    const QString section = settingsSection(DeviceName);
    // Only a name containing "Fritz!Box", spelled with that case, is opened as a data modem by
    // default.
    const QString dataModemDefault = DeviceName.contains(QStringLiteral("Fritz!Box")) ? "1" : "0";
    const auto text = [&section](const char* name, const QString& defaultValue) {
        return GetRegSetting(section, QString::fromLatin1(name), defaultValue).toString();
    };
    bOwner = flagValue(text("Owner", QStringLiteral("1")));
    bMonitor = flagValue(text("Monitor", QStringLiteral("0")));
    bIsDataModem = flagValue(text("AsDataModem", dataModemDefault));
    CutIncoming = text("CutIncoming", QString());
    PrependIncoming = text("PrependIncoming", QString());
    CutCalled = text("CutCalled", QString());
    PrependCalled = text("PrependCalled", QString());
    SoundFile = text("Sound", defaultSoundFile());
    GetCallerIDInOnCallerID = flagValue(text("GetCallerIDInOnCallerID", QStringLiteral("0")));
    CutOutgoing = text("CutOutgoing", QString());
    PrependOutgoing = text("PrependOutgoing", QString());
    iCallerIDMinLength = minLengthValue(text("CallerIDMinLength", QStringLiteral("5")));
    // The default is empty, so a device that never stored this flag has the minimum-length check
    // off.
    bCheckMinLength = flagValue(text("CheckMinLength", QString()));
    // Missing values fall back to their defaults, so the result is true whenever the store does
    // not throw.
    return true;
}

bool CDevice::Save()
{
    if (DeviceName == kPlaceholderName)
        return false;
    try {
        using basCalindo::SaveRegSetting;
        const QString section = settingsSection(DeviceName);
        SaveRegSetting(section, "Owner", flagText(bOwner));
        SaveRegSetting(section, "Monitor", flagText(bMonitor));
        SaveRegSetting(section, "AsDataModem", flagText(bIsDataModem));
        SaveRegSetting(section, "CutIncoming", CutIncoming);
        SaveRegSetting(section, "PrependIncoming", PrependIncoming);
        SaveRegSetting(section, "CutCalled", CutCalled);
        SaveRegSetting(section, "PrependCalled", PrependCalled);
        SaveRegSetting(section, "Sound", SoundFile);
        SaveRegSetting(section, "GetCallerIDInOnCallerID", flagText(GetCallerIDInOnCallerID));
        SaveRegSetting(section, "CutOutgoing", CutOutgoing);
        SaveRegSetting(section, "PrependOutgoing", PrependOutgoing);
        SaveRegSetting(section, "CallerIDMinLength", QString::number(iCallerIDMinLength));
        SaveRegSetting(section, "CheckMinLength", flagText(bCheckMinLength));
        return true;
    } catch (const ErrInfo& err) {
        basFuncs::RaiseError(QString(), err, true);
    } catch (const std::exception& err) {
        // Other standard exceptions are wrapped in an ErrInfo whose description is their what()
        // text, read in the local 8-bit encoding, so both kinds are reported the same way.
        ErrInfo info;
        info.description = QString::fromLocal8Bit(err.what());
        basFuncs::RaiseError(QString(), info, true);
    }
    return false;
}
