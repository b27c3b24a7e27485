#include "monitor/update/MainFormUpdate.h"

#include "monitor/mainform/frmAbout.h"

MainFormUpdate::MainFormUpdate(std::unique_ptr<basCalindo::UpdateServices> services)
    : m_services(services ? std::move(services) : std::make_unique<NetUpdateServices>())
{
}

void MainFormUpdate::CheckForUpdate(bool force)
{
    m_lastResult = basCalindo::CheckForUpdate(force, *m_services);
}

std::unique_ptr<QDialog> MainFormUpdate::NewAboutBox()
{
    return std::make_unique<frmAbout>();
}
