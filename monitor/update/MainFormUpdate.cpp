/*
 * Links the main window to the common update check, using the internet libraries' services when
 * none are given, and records the result of each check that ends.
 */
#include "monitor/update/MainFormUpdate.h"

#include "monitor/mainform/frmAbout.h"

MainFormUpdate::MainFormUpdate(std::unique_ptr<basCalindo::UpdateServices> services)
    : m_services(services ? std::move(services) : std::make_unique<NetUpdateServices>())
{
}

MainFormUpdate::~MainFormUpdate() = default;

void MainFormUpdate::CheckForUpdate(bool force)
{
    basCalindo::CheckForUpdateLater(force, m_services, [this, alive = std::weak_ptr<int>(m_alive)](bool result) {
        // Expired once this object is destroyed, so a reply that arrives later records nothing.
        if (alive.expired())
            return;
        m_lastResult = result;
        ++m_checksEnded;
    });
}

std::unique_ptr<QDialog> MainFormUpdate::NewAboutBox()
{
    return std::make_unique<frmAbout>();
}
