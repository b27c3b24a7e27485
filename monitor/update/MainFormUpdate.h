#pragma once

#include "monitor/links/UpdateLink.h"
#include "monitor/update/NetUpdateServices.h"

// The main window's update check: the common runtime's check with the internet libraries. The window never
// waits for the update server: the check returns once the page is asked for, and the reply is handled when it
// comes.
class MainFormUpdate : public UpdateLink
{
public:
    explicit MainFormUpdate(std::unique_ptr<basCalindo::UpdateServices> services = nullptr);
    ~MainFormUpdate() override;

    void CheckForUpdate(bool force) override;
    std::unique_ptr<QDialog> NewAboutBox() override;
    // The result of the last check that ended: true when a reply was handled to its end.
    bool lastResult() const { return m_lastResult; }
    // How many checks have ended (not due, or their reply handled).
    int checksEnded() const { return m_checksEnded; }

private:
    std::shared_ptr<basCalindo::UpdateServices> m_services;
    // Gone with the check's owner, so that a reply handled later no longer notes its result here.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_lastResult = false;
    int m_checksEnded = 0;
};
