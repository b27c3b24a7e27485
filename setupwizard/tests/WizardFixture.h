#pragma once

#include "monitor/lifecycle/SingleInstance.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "setupwizard/MainForm.h"
#include "testsupport/TempHome.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// One simulated line: its name and whether it carries voice.
struct TestLine
{
    QString name;
    bool voice = true;
};

// The wizard on a freshly installed home with the plug-in host's test plug-ins, simulated lines of the
// test's choice, and message boxes answered by a seam (the default button unless a test says otherwise).
class WizardFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the simulated lines.
    static void setLines(const QList<TestLine>& lines);
    // Starts the wizard as the program does; null when the start stopped.
    std::unique_ptr<setupwizard::MainForm> start(const QStringList& arguments = {});
    // Presses Next until the page is shown; fails the test when it is not reached.
    static void nextTo(setupwizard::MainForm& wizard, int page);
    static void clickNext(setupwizard::MainForm& wizard);
    static void clickBack(setupwizard::MainForm& wizard);
    static void chooseMode(setupwizard::MainForm& wizard, int mode);
    // Goes through every page of the mode's path and presses Next on the last one; the wizard then closes.
    static void finish(setupwizard::MainForm& wizard);
    // A connection plug-in of the test plug-ins, stored as chosen: the plug-in mode then goes on past its page.
    static void registerChosenPlugin();

    // Texts of the boxes shown so far.
    QStringList boxTexts() const;
    // The whole settings tree as a .reg text.
    static QString settingsExport();
    static QString setting(const QString& section, const QString& name);
    QString protocolLog() const;

    TempHome home;
    MsgBoxSeam boxes;
    std::unique_ptr<SingleInstance> lock = std::make_unique<SingleInstance>();
    setupwizard::WizardLinks links;
};

namespace wizardtest {
// The lines most tests use: two voice lines.
QList<TestLine> twoLines();
} // namespace wizardtest
