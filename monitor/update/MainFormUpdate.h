#pragma once

#include "monitor/links/UpdateLink.h"
#include "monitor/update/NetUpdateServices.h"

// The main window's update check: the common runtime's check with the internet libraries.
class MainFormUpdate : public UpdateLink
{
public:
    explicit MainFormUpdate(std::unique_ptr<basCalindo::UpdateServices> services = nullptr);

    void CheckForUpdate(bool force) override;
    std::unique_ptr<QDialog> NewAboutBox() override;
    // The result of the last check: true when a reply was handled to its end.
    bool lastResult() const { return m_lastResult; }

private:
    std::unique_ptr<basCalindo::UpdateServices> m_services;
    bool m_lastResult = false;
};
