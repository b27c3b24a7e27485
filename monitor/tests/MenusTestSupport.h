#pragma once

#include "common/SysTrayBackend.h"
#include "monitor/links/MainFormLinks.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormPages.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/NullLinks.h"
#include "testsupport/TempHome.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A monitor that runs when told to.
class SwitchableMonitor : public NullMonitorLink
{
public:
    bool Active() const override { return active; }
    bool active = false;
};

// The windows the menus open, as a list of what was asked for.
class RecordingMenuWindows : public NullMenuWindows
{
public:
    void ShowCallHistory() override { opened << "ShowCallHistory"; }
    void StartCall(const QString& number) override { opened << "StartCall(" + number + ")"; }
    void ShowSimulateCall() override { opened << "ShowSimulateCall"; }
    QStringList opened;
};

// The tray icon's requests to the desktop.
class RecordingTrayBackend : public SysTrayBackend
{
public:
    struct Request
    {
        quint32 message;
        NotifyIconRecord record;
    };
    explicit RecordingTrayBackend(std::shared_ptr<std::vector<Request>> log) : m_log(std::move(log)) {}
    // A click on the icon as the desktop reports it.
    void click(QSystemTrayIcon::ActivationReason reason) { emit activated(reason); }
    void notifyIcon(quint32 message, const NotifyIconRecord& record) override { m_log->push_back({message, record}); }

private:
    std::shared_ptr<std::vector<Request>> m_log;
};

// A main window (not loaded) with the real menus, tray and pages; the tray, the file dialog, the tray
// menu and the MSN dialog answer through the fixture, every message box through the seam.
class MenusTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    MainForm& makeForm();
    QStringList boxPrompts() const;
    // The grid's rows as "name|msn|clients".
    QStringList gridRows() const;

    TempHome home;
    MsgBoxSeam seam;
    std::shared_ptr<SwitchableMonitor> monitor = std::make_shared<SwitchableMonitor>();
    std::shared_ptr<RecordingMenuWindows> windows = std::make_shared<RecordingMenuWindows>();
    std::shared_ptr<LanguageLink> language = std::make_shared<NullLanguageLink>();
    std::shared_ptr<std::vector<RecordingTrayBackend::Request>> trayRequests =
        std::make_shared<std::vector<RecordingTrayBackend::Request>>();
    QPointer<RecordingTrayBackend> trayBackend;
    QList<QMenu*> poppedMenus;
    QString chosenFile;
    int fileDialogs = 0;
    // The folder each file dialog opened in.
    QStringList fileDialogFolders;
    // The MSN dialog: sets the entry's fields when it confirms.
    std::function<bool(CMSN&, bool)> msnDialog;
    QList<bool> msnDialogShowClients;
    std::shared_ptr<MainFormPages> pages;
    std::unique_ptr<MainForm> form;
};
