#pragma once

#include "monitor/links/MainFormLinks.h"
#include "monitor/mainform/MainForm.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/NullLinks.h"
#include "testsupport/TempHome.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class MainFormPlugins;

// A fresh home with InstallDir and data.mdb, the plug-in host's test plug-ins as the installed ones, every
// box answered by the seam, and a main window whose plug-in and language links are the real ones.
class WiredFormTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The window with the real plug-in and language links (not loaded yet).
    MainForm& makeForm();
    MainForm& loadedForm();

    QStringList boxPrompts() const;
    // Once the window has loaded, reports and the other boxes of the call road wait their turn in the box queue,
    // as in the program: lets the event loop run until `count` boxes have been shown; false when they never were.
    bool boxesShown(qsizetype count) const;
    QStringList logEntries() const;

    TempHome home;
    MsgBoxSeam seam;
    std::shared_ptr<MainFormPlugins> plugins;
    MainFormLinks links = nullLinks();
    int programEnds = 0;
    std::unique_ptr<MainForm> form;
};

// A language table from the shipped schema with (Native, German) phrases.
void makeLanguageDatabase(const QString& path, const QList<std::pair<QString, QString>>& phrases);
