/*
 * Declares free functions in namespace modTelwick, each taking a line device index. Most return a
 * qint32, a few return a QString or a bool, and three return nothing. None of them shares state
 * with another or needs a call order. The device number the caller passes is the only key, and
 * some functions also take an address id, a number text, a feature with its parameter, or version
 * values.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// What a line device can do: its capabilities, its address 0, the devices that belong to it, and TAPI's
// configuration and translation functions.
namespace modTelwick {

qint32 getMediaModes(qint32 device);
qint32 getBearerModes(qint32 device);
qint32 getAddressModes(qint32 device);
qint32 getNumAddresses(qint32 device);
qint32 getPermanentLineId(qint32 device);
QString getDeviceName(qint32 device);
QString getProviderInfo(qint32 device);
QString getSwitchInfo(qint32 device);

qint32 getCallFeatures(qint32 device);
qint32 getCallStates(qint32 device);
qint32 getCallinfoStates(qint32 device);
qint32 getParkModes(qint32 device);
qint32 getDialtoneModes(qint32 device);
qint32 getBusyModes(qint32 device);
qint32 getDisconnectModes(qint32 device);
qint32 getCallCompletionModes(qint32 device);
// Besides the device, this takes the id of one of the device's addresses.
QString getAddress(qint32 device, qint32 addressId);

qint32 getTapiVersion(qint32 device);
bool hasPhoneDevice(qint32 device);
qint32 getCommHandle(qint32 device);
qint32 getWavePlayDeviceId(qint32 device);
qint32 getWaveRecDeviceId(qint32 device);

void TapiLineConfigDialog(qint32 device);
void TapiLineTranslateDialog(qint32 device);
QString TapiLineTranslateAddress(const QString& number, qint32 device);
void TapiDevSpecificFeature(qint32 device, qint32 feature, qint32 param);
qint32 DeviceSpecificSection(qint32 devSpecFunc, qint32 device, qint32 extensionVersion, qint32 apiVersion);

} // namespace modTelwick
