#pragma once

#include <QString>
#include <QtGlobal>

// The options of one line device, kept under Options\Devices\<DeviceName>. A record made with no further
// steps has empty texts, false flags and zeros; the defaults come only from Load.
class CDevice
{
public:
    // The name of the record that stands for "no particular device"; it is never stored.
    static inline const QString kPlaceholderName = QStringLiteral("foo plugin");

    QString DeviceName;
    bool bOwner = false;
    bool bIsDataModem = false;
    bool bMonitor = false;
    QString CutIncoming;
    QString PrependIncoming;
    QString CutCalled;
    QString PrependCalled;
    qint32 lDeviceID = 0;
    QString SoundFile;
    bool GetCallerIDInOnCallerID = false;
    QString PrependOutgoing;
    QString CutOutgoing;
    qint16 iCallerIDMinLength = 0;
    bool bCheckMinLength = false;

    // Reads the thirteen stored values, each with its default; a failure of the store reaches the caller.
    bool Load();
    // Writes the thirteen values (not for the placeholder, which gives false). A failure is reported and
    // gives false; what was written before it stays written.
    bool Save();

    // The settings section of a device name.
    static QString settingsSection(const QString& deviceName);
    // A stored flag is on exactly when its value is the number 1.
    static bool flagValue(const QVariant& value);
    // The number at the start of a text, rounded half to even and kept within 16 bits.
    static qint16 minLengthValue(const QString& text);
    // The sound a device plays when nothing is stored: ring.wav in the program's data folder.
    static QString defaultSoundFile();
};
