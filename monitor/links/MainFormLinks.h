#pragma once

#include "monitor/calls/CallsDatabaseLink.h"
#include "monitor/links/AutomationLink.h"
#include "monitor/links/ContactSourceLink.h"
#include "monitor/links/LanguageLink.h"
#include "monitor/links/MonitorLink.h"
#include "monitor/links/PagesLink.h"
#include "monitor/links/PluginLink.h"
#include "monitor/links/StandbyLink.h"
#include "monitor/links/TelwickLink.h"
#include "monitor/links/UpdateLink.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

// Everything the main window reaches outside itself: the parts of the program it hosts or calls, and
// the clock, the pause and the end of the process, so that the window can be driven without them.
struct MainFormLinks
{
    std::shared_ptr<TelwickLink> telwick = std::make_shared<TelwickLink>();
    std::shared_ptr<MonitorLink> monitor = std::make_shared<MonitorLink>();
    std::shared_ptr<PluginLink> plugins = std::make_shared<PluginLink>();
    std::shared_ptr<AutomationLink> automation = std::make_shared<AutomationLink>();
    std::shared_ptr<ContactSourceLink> contacts = std::make_shared<ContactSourceLink>();
    std::shared_ptr<UpdateLink> update = std::make_shared<UpdateLink>();
    std::shared_ptr<StandbyLink> standby = std::make_shared<StandbyLink>();
    std::shared_ptr<PagesLink> pages = std::make_shared<PagesLink>();
    std::shared_ptr<LanguageLink> language = std::make_shared<LanguageLink>();
    std::shared_ptr<CallsDatabaseLink> database = std::make_shared<CallsDatabaseLink>();

    // The command line after the program's name, as one text.
    QString commandLine;
    // Now, for the log lines.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Blocks for the milliseconds and then lets pending events run once.
    std::function<void(int)> sleep;
    // Ends the process's event loop once the main window is gone.
    std::function<void()> endProgram;
};
