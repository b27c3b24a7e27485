#pragma once

#include "platform/tapi/TapiTypes.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

// Phone devices, in two ways: the phone that belongs to a line (opened with the line, addressed by the line's
// device id) and the phones that the host opens itself after PHONE_PhoneInit (addressed by phone device id).
namespace modTelwick {

// Second way: the host's own phones.
void PHONE_PhoneInit();
void PHONE_PhoneShutDown();
void PHONE_PhoneOpen(qint32 phone, qint32 privilege);
void PHONE_PhoneClose(qint32 phone);
void PHONE_PhoneSetDisplay(qint32 phone, qint32 row, qint32 column, const QString& text);
void PHONE_PhoneSetHookSwitch(qint32 phone, qint32 hookSwitchDev, qint32 hookSwitchMode);
void PHONE_PhoneSetLamp(qint32 phone, qint32 lampId, qint32 lampMode);
void PHONE_PhoneSetRing(qint32 phone, qint32 ringMode, qint32 ringVolume);
void PHONE_PhoneSetVolume(qint32 phone, qint32 hookSwitchDev, qint32 volume);
qint32 PHONE_getPhoneFeatures(qint32 phone);
qint32 PHONE_getPhoneStates(qint32 phone);
QString PHONE_getPhoneDeviceName(qint32 phone);
// Which events of a host's phone go to the event log: the bits and names of a line's EventLogMask. Known phones
// only (after PHONE_PhoneInit); opening and closing the phone keep it.
void PHONE_setEventLog(qint32 phone, qint32 events);

// First way: the phone of a line.
void TapiPhoneSetDisplay(qint32 device, qint32 row, qint32 column, const QString& text);
void TapiPhoneSetHookSwitch(qint32 device, qint32 hookSwitchDev, qint32 hookSwitchMode);
void TapiPhoneSetLamp(qint32 device, qint32 lampId, qint32 lampMode);
void TapiPhoneSetRing(qint32 device, qint32 ringMode, qint32 ringVolume);
void TapiPhoneSetVolume(qint32 device, qint32 hookSwitchDev, qint32 volume);
qint32 getPhoneButtonInfo(qint32 device, qint32 button);
qint32 getPhoneLamp(qint32 device, qint32 lampId, QVariant& lampState);
qint32 getPhoneDisplay(qint32 device, QString& display);
qint32 getPhoneStates(qint32 device);
qint32 getPhoneFeatures(qint32 device);

// The callback of the host's phones; the callback instance is the phone device id. (The line phones' callback
// is PhoneCallBack, TelwickModule.h.)
void PHONE_PhoneCallBack(tapi::DWORD hDevice, tapi::DWORD dwMessage, tapi::DWORD_PTR dwCallbackInstance,
                         tapi::DWORD_PTR dwParam1, tapi::DWORD_PTR dwParam2, tapi::DWORD_PTR dwParam3);

// Reports an outcome of the host's phones as PHONEOnTapiMessage; phone -1 stands for the phone application.
void reportPhoneMessage(qint32 code, const QString& operationName, qint32 phone);

// A display's text by its string format: ASCII up to the first NUL, Unicode as UTF-16LE up to the first NUL;
// false for any other format (the text then stays as it was).
bool displayText(quint32 stringFormat, const QByteArray& bytes, QString* text);

} // namespace modTelwick
