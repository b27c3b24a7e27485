#pragma once

#include "monitor/calls/MainCallsDatabase.h"
#include "monitor/links/MainFormLinks.h"
#include "monitor/mainform/LogList.h"
#include "monitor/mainform/MainForm.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/NullLinks.h"
#include "testsupport/TempHome.h"

#include <QComboBox>
#include <QListWidget>
#include <QSet>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

// What the main window did outside itself, in order.
using Journal = std::shared_ptr<QStringList>;

class FakeMonitor : public NullMonitorLink
{
public:
    explicit FakeMonitor(Journal journal) : m_journal(std::move(journal)) {}
    void btnStartStop_Click(MainForm& form) override
    {
        *m_journal << QStringLiteral("btnStartStop_Click(closing=%1)").arg(form.bClosing());
        if (const auto fault = std::exchange(faultOnce, nullptr))
            fault();
        active = !active;
    }
    bool Active() const override { return active; }
    void saveDevices() override { *m_journal << "saveDevices"; }
    void closeDeviceLines() override { *m_journal << "closeDeviceLines"; }
    void closeServerSockets(MainForm&) override { *m_journal << "closeServerSockets"; }
    void releaseDevices() override { *m_journal << "releaseDevices"; }
    void releaseClientList() override { *m_journal << "releaseClientList"; }

    bool active = false;
    // Runs in the next click before anything changes: a fault of the program that throws.
    std::function<void()> faultOnce;

private:
    Journal m_journal;
};

class FakeAutomation : public NullAutomationLink
{
public:
    explicit FakeAutomation(Journal journal) : m_journal(std::move(journal)) {}
    void SetMainForm(MainForm&) override { *m_journal << "SetMainForm"; }
    void FireLog(const QString& line) override { lines << line; }
    void FireExit() override { *m_journal << "FireExit"; }
    QStringList lines;

private:
    Journal m_journal;
};

class FakeTelwick : public NullTelwickLink
{
public:
    explicit FakeTelwick(Journal journal) : m_journal(std::move(journal)) {}
    void TapiLineInitEx(int flags, int param) override
    {
        *m_journal << QStringLiteral("TapiLineInitEx(%1,%2)").arg(flags).arg(param);
    }
    void shutdownControl() override { *m_journal << "shutdownControl"; }

private:
    Journal m_journal;
};

class FakeContacts : public NullContactSourceLink
{
public:
    bool probeOutlook() override
    {
        ++probes;
        return outlook;
    }
    bool outlook = false;
    int probes = 0;
};

// Connection plug-ins offered as outgoing devices.
class FakePlugins : public NullPluginLink
{
public:
    void LoadConnectionPlugins(MainForm& form) override
    {
        for (int i = 0; i < connectionPlugins.size(); ++i) {
            form.cmbOutgoingDevice->addItem(connectionPlugins[i], 1001 + i);
            auto* item = new QListWidgetItem(connectionPlugins[i], form.lstConnectionPlugins);
            item->setCheckState(Qt::Checked);
        }
    }
    QString connectionPluginComKey(int position) const override { return connectionPlugins.value(position - 1); }
    // Late in the load, after most of its values were read: what another program may do meanwhile.
    void LoadNotificationPlugins(MainForm&) override
    {
        if (duringLoad)
            duringLoad();
    }

    QStringList connectionPlugins;
    std::function<void()> duringLoad;
};

class FakePages : public NullPagesLink
{
public:
    explicit FakePages(Journal journal) : m_journal(std::move(journal)) {}
    void ShowHideTrayIcon(MainForm&, bool show) override
    {
        *m_journal << QStringLiteral("ShowHideTrayIcon(%1)").arg(show);
    }

private:
    Journal m_journal;
};

// A fresh home with InstallDir set, every box answered by the seam, and a main window wired to fakes that
// record what it asks of the rest of the program (the calls database is the real one).
class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // data.mdb from the shipped schema in the data folder.
    void makeCallsDatabase();
    // Creates the window (not loaded yet).
    MainForm& makeForm();
    MainForm& loadedForm();
    // The prompts of the boxes shown so far.
    QStringList boxPrompts() const;
    QStringList logEntries() const;

    TempHome home;
    MsgBoxSeam seam;
    Journal journal = std::make_shared<QStringList>();
    std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>(journal);
    std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>(journal);
    std::shared_ptr<FakeContacts> contacts = std::make_shared<FakeContacts>();
    std::shared_ptr<FakePlugins> plugins = std::make_shared<FakePlugins>();
    QString commandLine;
    // The connection-string prompt of "&Set call-Database"; the connection dialog when not given.
    CallsDatabase::Prompt callsPrompt;
    int programEnds = 0;
    std::unique_ptr<MainForm> form;
};
