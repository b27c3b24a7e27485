#pragma once

#include "monitor/devices/TapiDeviceNames.h"
#include "monitor/links/TelwickLink.h"
#include "tapicontrol/Telwick.h"

#include <QPointer>

// The main window's calls into its TAPI control Telwick1, and the device names the call records ask of
// it. Until the window hands over its control, and after the control is gone, the calls do nothing and
// the names are unknown.
class MainFormTelwick : public TelwickLink, public TapiDeviceNames
{
public:
    MainFormTelwick() = default;

    void attach(MainForm& form) override;
    Telwick* control() const { return m_control; }

    void setLogFileName(const QString& file) override;
    QString LogFileName() const override { return m_logFileName; }
    void TapiLineInitEx(int initFlags, int cParam1) override;
    void TapiLineClose(int deviceId) override;
    void shutdownControl() override;

    QString getDeviceName(qint32 deviceId) override;
    qint32 getDeviceIdFromName(const QString& name) override;

private:
    QPointer<Telwick> m_control;
    QString m_logFileName;
};
