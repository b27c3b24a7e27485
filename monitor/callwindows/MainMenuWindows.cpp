/*
 * Opens the windows the main menus offer and, for the text export, builds a window from its class
 * name.
 */
#include "monitor/callwindows/MainMenuWindows.h"

#include "callwindows/frmCallDetails.h"
#include "callwindows/frmCallHistory.h"
#include "callwindows/frmNotification.h"
#include "callwindows/frmStartCall.h"
#include "monitor/devices/frmDevice.h"
#include "monitor/devices/frmMSN.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/simulator/frmSimulateCall.h"

void MainMenuWindows::ShowCallHistory()
{
    frmCallHistory::instance()->ShowCallHistory();
}

void MainMenuWindows::StartCall(const QString& number)
{
    frmStartCall::StartCall(number);
}

void MainMenuWindows::ShowSimulateCall()
{
    // The simulator needs the main window, so nothing opens while there is none.
    if (gMainForm)
        frmSimulateCall::ShowForm(*gMainForm);
}

QWidget* MainMenuWindows::createWindowForExport(const QString& name)
{
    // Each call makes a new window. An unknown name, or the simulator asked for while no main
    // window exists, gives null.
    if (name == QLatin1String("frmSimulateCall") && gMainForm)
        return new frmSimulateCall(*gMainForm);
    if (name == QLatin1String("frmNotification"))
        return new frmNotification();
    if (name == QLatin1String("frmDevice"))
        return new frmDevice();
    if (name == QLatin1String("frmCallHistory"))
        return new frmCallHistory();
    if (name == QLatin1String("frmMSN"))
        return new frmMSN();
    if (name == QLatin1String("frmCallDetails"))
        return new frmCallDetails();
    if (name == QLatin1String("frmStartCall"))
        return new frmStartCall();
    return nullptr;
}
