#include "monitor/callwindows/MainMenuWindows.h"

#include "callwindows/frmCallHistory.h"
#include "callwindows/frmStartCall.h"

void MainMenuWindows::ShowCallHistory()
{
    frmCallHistory::instance()->ShowCallHistory();
}

void MainMenuWindows::StartCall(const QString& number)
{
    frmStartCall::StartCall(number);
}

QWidget* MainMenuWindows::createWindowForExport(const QString& name)
{
    if (name == QLatin1String("frmCallHistory"))
        return new frmCallHistory();
    return nullptr;
}
