// The main window writes its values back at every call. A value another program wrote meanwhile (a backup
// restored, a tool) must not be undone by it; a value the user changed in the window must still be written.
#include "monitor/mainform/SettingsWriteBack.h"

#include "common/Settings.h"
#include "monitor/tests/MainFormFakes.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const char* const kDeleted = "<deleted>";

struct WriteBackCase
{
    const char* name;
    const char* stored;               // stored when the window loaded; nullptr: missing
    const char* shownAtLoad;          // what the window showed at the end of its load
    const char* outside;              // written by another program afterwards; nullptr: nothing; kDeleted: removed
    const char* shownAtSave;          // what the window shows at the save
    const char* expected;             // stored after the save, and after a second one; nullptr: missing
    const char* duringLoad = nullptr; // written by another program after the load read the value; nullptr: nothing
};

void PrintTo(const WriteBackCase& c, std::ostream* os)
{
    *os << c.name;
}

QVariant stored()
{
    return basCalindo::GetRegSetting("Options", "CountryCode", QVariant());
}

class WriteBack : public TempHomeTest, public ::testing::WithParamInterface<WriteBackCase>
{
protected:
    void TearDown() override { registry::closeHives(); }
};

TEST_P(WriteBack, WritesWhatChangedInTheWindowAndKeepsWhatOthersWrote)
{
    const WriteBackCase& c = GetParam();
    if (c.stored)
        basCalindo::SaveRegSetting("Options", "CountryCode", c.stored);
    QString shown = c.shownAtLoad;
    const auto save = [&shown] { basCalindo::SaveRegSetting("Options", "CountryCode", shown); };
    SettingsWriteBack writeBack;
    writeBack.startReading();
    // The load reads the value; another program may write it before the load ends.
    stored();
    if (c.duringLoad)
        basCalindo::SaveRegSetting("Options", "CountryCode", c.duringLoad);
    const char* const atBegin = c.duringLoad ? c.duringLoad : c.stored;
    writeBack.begin(save);
    EXPECT_EQ(stored(), atBegin ? QVariant(QString(atBegin)) : QVariant()) << "begin writes nothing";

    if (c.outside == kDeleted)
        ASSERT_TRUE(
            registry::deleteValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\Options", "CountryCode"));
    else if (c.outside)
        basCalindo::SaveRegSetting("Options", "CountryCode", c.outside);
    shown = c.shownAtSave;
    for (int round = 1; round <= 2; ++round) {
        writeBack.save(save);
        EXPECT_EQ(stored(), c.expected ? QVariant(QString(c.expected)) : QVariant()) << "save " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBack,
    ::testing::Values(WriteBackCase{"OutsideWriteIsKept", "49", "49", "44", "49", "44"},
                      WriteBackCase{"OutsideDeletionIsKept", "49", "49", kDeleted, "49", nullptr},
                      WriteBackCase{"WindowChangeIsWritten", "49", "49", nullptr, "33", "33"},
                      // The user's change in the window comes after the other program's write.
                      WriteBackCase{"WindowChangeAfterAnOutsideWriteIsWritten", "49", "49", "44", "33", "33"},
                      // A stored value the window could not show (a source that is gone) is written as the
                      // window shows it, as long as nobody else has written it.
                      WriteBackCase{"WhatTheLoadMadeOfAValueIsWritten", "2", "0", nullptr, "0", "0"},
                      WriteBackCase{"AMissingValueIsWritten", nullptr, "10", nullptr, "10", "10"},
                      // Written while the window loaded, after it read the value: the window shows the value it read.
                      WriteBackCase{"AWriteDuringTheLoadIsKept", "49", "49", nullptr, "49", "44", "44"},
                      WriteBackCase{"AValueMadeDuringTheLoadIsKept", nullptr, "10", nullptr, "10", "7", "7"},
                      WriteBackCase{"WindowChangeAfterAWriteDuringTheLoadIsWritten", "49", "49", nullptr, "33", "33",
                                    "44"}),
    [](const ::testing::TestParamInfo<WriteBackCase>& info) { return std::string(info.param.name); });

class WriteBackFailure : public TempHomeTest
{
};

TEST_F(WriteBackFailure, ASaveThatFailsHalfWayKeepsWhatItWroteAndReportsTheError)
{
    SettingsWriteBack writeBack;
    QString shown = "49";
    bool fail = false;
    const auto save = [&] {
        basCalindo::SaveRegSetting("Options", "CountryCode", shown);
        if (fail)
            throw std::runtime_error("no more");
        basCalindo::SaveRegSetting("Options", "ShowPopup", "1");
    };
    writeBack.begin(save);
    shown = "33";
    fail = true;
    EXPECT_THROW(writeBack.save(save), std::runtime_error);
    EXPECT_EQ(stored().toString(), "33");
    EXPECT_TRUE(basCalindo::GetRegSetting("Options", "ShowPopup", QVariant()).isNull());
    registry::closeHives();
}

// The window reads its values during its load; another program that writes one of them after the window read it and
// before the load has ended keeps what it wrote: the window's first save does not undo it.
TEST_F(MainFormTest, ValuesWrittenWhileTheWindowLoadsAreKeptAtItsFirstSave)
{
    struct Case
    {
        const char* name;
        const char* stored;
        const char* outside;
    };
    const Case cases[] = {
        {"CountryCode", "49", "44"},
        {"AcceptedNumber", "5551", "5552"},
        {"TrayIconAction", "0", "1"},
        {"HideOnStart", "0", "1"},
    };
    makeCallsDatabase();
    for (const Case& c : cases)
        basCalindo::SaveRegSetting("Options", c.name, c.stored);
    plugins->duringLoad = [&cases] {
        for (const Case& c : cases)
            basCalindo::SaveRegSetting("Options", c.name, c.outside);
    };
    MainForm& f = loadedForm();
    ASSERT_EQ(f.txtCountryCode->text(), "49");
    ASSERT_TRUE(f.SaveSettings());
    for (const Case& c : cases)
        EXPECT_EQ(basCalindo::GetRegSetting("Options", c.name, QString()).toString(), c.outside) << c.name;
    // What the user changes in the window afterwards is written.
    f.txtCountryCode->setText("33");
    ASSERT_TRUE(f.SaveSettings());
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "CountryCode", QString()).toString(), "33");
}

// Through the real program: values written into its settings while it runs read back as written after its next
// call, which saves the window's values before it is handled.
TEST(SettingsWriteBackEndToEnd, ValuesWrittenWhileTheProgramRunsStayAfterItsNextCall)
{
    TempHome home;
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    MonitorRun run(home.path());
    ASSERT_EQ(run.installMonitoring({line}), "");
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    basCalindo::SaveRegSetting("Options", "ShowPopup", "0");
    registry::closeHives();
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");

    basCalindo::SaveRegSetting("Options", "CountryCode", "44");
    basCalindo::SaveRegSetting("Options", "ShowPopup", "1");
    registry::closeHives();
    ASSERT_FALSE(run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"}).isEmpty());
    const QString calls = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(calls).size() == 1; }, 30000));

    EXPECT_EQ(basCalindo::GetRegSetting("Options", "CountryCode", "").toString(), "44");
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "ShowPopup", "").toString(), "1");
    // The save did run: what changed in the program since its load (monitoring started) is stored.
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "Enabled", "").toString(), "1");
    registry::closeHives();
}

} // namespace
