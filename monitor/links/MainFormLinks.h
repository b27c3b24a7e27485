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
// the clock and the end of the process, so that the window can be driven without them. Every
// link is needed: the window refuses to be made with one missing.
struct MainFormLinks
{
    std::shared_ptr<TelwickLink> telwick;
    std::shared_ptr<MonitorLink> monitor;
    std::shared_ptr<PluginLink> plugins;
    std::shared_ptr<AutomationLink> automation;
    std::shared_ptr<ContactSourceLink> contacts;
    std::shared_ptr<UpdateLink> update;
    std::shared_ptr<StandbyLink> standby;
    std::shared_ptr<PagesLink> pages;
    std::shared_ptr<LanguageLink> language;
    std::shared_ptr<CallsDatabaseLink> database;

    // The command line after the program's name, as one text.
    QString commandLine;
    // Now, for the log lines.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Ends the process's event loop once the main window is gone.
    std::function<void()> endProgram;
};
