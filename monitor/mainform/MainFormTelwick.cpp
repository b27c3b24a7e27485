/*
 * Forwards the window's calls to its control and answers device-name queries from it. When there
 * is no control, each call becomes a no-op or returns an empty name or -1. The log file name is
 * kept here regardless of the control.
 */
#include "monitor/mainform/MainFormTelwick.h"

#include "monitor/mainform/MainForm.h"

void MainFormTelwick::attach(MainForm& form)
{
    // QPointer becomes null once the control is destroyed, so later calls turn into no-ops instead
    // of touching a deleted object.
    m_control = form.Telwick1();
}

void MainFormTelwick::setLogFileName(const QString& file)
{
    // The window's own log lines go to the file the link remembers, whether or not a control is there.
    m_logFileName = file;
    if (m_control)
        m_control->setLogFileName(file);
}

void MainFormTelwick::TapiLineInitEx(int initFlags, int cParam1)
{
    if (!m_control)
        return;
    qint32 flags = initFlags;
    qint32 param = cParam1;
    m_control->TapiLineInitEx(flags, param);
}

void MainFormTelwick::TapiLineClose(int deviceId)
{
    if (!m_control)
        return;
    qint32 device = deviceId;
    m_control->TapiLineClose(device);
}

void MainFormTelwick::shutdownControl()
{
    if (m_control)
        m_control->shutdownControl();
}

QString MainFormTelwick::getDeviceName(qint32 deviceId)
{
    if (!m_control)
        return QString();
    qint32 device = deviceId;
    return m_control->getDeviceName(device);
}

qint32 MainFormTelwick::getDeviceIdFromName(const QString& name)
{
    // -1 means no device when there is no control to ask.
    if (!m_control)
        return -1;
    QString text = name;
    return m_control->getDeviceIdFromName(text);
}
