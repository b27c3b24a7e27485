#include "monitor/callwindows/MainMenuWindows.h"

#include "callwindows/frmCallHistory.h"
#include "callwindows/frmStartCall.h"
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
    if (gMainForm)
        frmSimulateCall::ShowForm(*gMainForm);
}

QWidget* MainMenuWindows::createWindowForExport(const QString& name)
{
    if (name == QLatin1String("frmSimulateCall") && gMainForm)
        return new frmSimulateCall(*gMainForm);
    if (name == QLatin1String("frmCallHistory"))
        return new frmCallHistory();
    return nullptr;
}
