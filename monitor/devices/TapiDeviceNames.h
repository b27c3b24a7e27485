#pragma once

#include <QString>

// What the call record needs of the TAPI control Telwick1: the names of its line devices.
class TapiDeviceNames
{
public:
    virtual ~TapiDeviceNames() = default;
    // The line device's name; the empty text when the device cannot be asked.
    virtual QString getDeviceName(qint32 deviceId) = 0;
    // The first line whose name equals the text exactly; -1 when there is none.
    virtual qint32 getDeviceIdFromName(const QString& name) = 0;
};
