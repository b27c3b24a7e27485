// Device options: defaults, stored forms, the list keyed by device identifier, and the device dialog.

#include "common/Settings.h"
#include "monitor/devices/CDevice.h"
#include "monitor/devices/colDevices.h"
#include "monitor/devices/frmDevice.h"
#include "platform/com/ComError.h"
#include "platform/mci/FakeSoundBackend.h"
#include "platform/paths/Paths.h"
#include "testsupport/TempHome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// The thirteen value names that a save must write to the device's section. The round-trip test and
// the dialog's OK test both check each one.
const QStringList kValueNames = {"Owner",         "Monitor",         "AsDataModem",
                                 "CutIncoming",   "PrependIncoming", "CutCalled",
                                 "PrependCalled", "Sound",           "GetCallerIDInOnCallerID",
                                 "CutOutgoing",   "PrependOutgoing", "CallerIDMinLength",
                                 "CheckMinLength"};

// Passes an invalid QVariant as the fallback, so isValid() tells a value that was never stored
// from one stored as empty text.
QVariant stored(const QString& device, const QString& name)
{
    return GetRegSetting(CDevice::settingsSection(device), name, QVariant());
}

// Sets only the name before Load, so every field comes either from the stored section or from
// Load's defaults.
CDevice loaded(const QString& name)
{
    CDevice d;
    d.DeviceName = name;
    d.Load();
    return d;
}

class DeviceOptionsTest : public TempHomeTest
{
protected:
    // Points InstallDir at the temporary data folder before each test. The default sound expected
    // below is built from it: dataDir() + "ring.wav".
    void SetUp() override { SaveRegSetting(QString(), "InstallDir", home.dataDir()); }
};

TEST_F(DeviceOptionsTest, NothingStoredGivesTheDefaults)
{
    const CDevice d = loaded("Line A");
    EXPECT_TRUE(d.bOwner);
    EXPECT_FALSE(d.bMonitor);
    EXPECT_FALSE(d.bIsDataModem);
    EXPECT_EQ(d.iCallerIDMinLength, 5);
    EXPECT_FALSE(d.bCheckMinLength);
    EXPECT_FALSE(d.GetCallerIDInOnCallerID);
    // With nothing stored, the sound defaults to ring.wav in the data folder, whether or not that
    // file exists.
    EXPECT_EQ(d.SoundFile, home.dataDir() + "ring.wav");
    EXPECT_TRUE(d.CutIncoming.isEmpty());
    EXPECT_TRUE(d.PrependOutgoing.isEmpty());
}

TEST_F(DeviceOptionsTest, FritzBoxNameChangesOnlyTheDataModemDefault)
{
    // Only the exact-case "Fritz!Box" inside the name turns the data-modem default on. "FRITZ!BOX"
    // and "fritz!box" leave it off.
    EXPECT_TRUE(loaded("AVM Fritz!Box Line 2").bIsDataModem);
    EXPECT_FALSE(loaded("AVM FRITZ!BOX Line 2").bIsDataModem);
    EXPECT_FALSE(loaded("fritz!box").bIsDataModem);
    // A stored "0" overrides the name-based default. The next line shows that the name changes no
    // other default, such as Owner.
    SaveRegSetting(CDevice::settingsSection("Fritz!Box"), "AsDataModem", "0");
    EXPECT_FALSE(loaded("Fritz!Box").bIsDataModem);
    EXPECT_TRUE(loaded("Fritz!Box 2").bOwner);
}

TEST_F(DeviceOptionsTest, FlagsCountOnlyWhenTheyAreOne)
{
    // The stored text counts as on only when it reads as the number 1. " 1 " and "1.0" give true,
    // while "true", "-1", "2", "yes" and empty text give false.
    const QList<QPair<QString, bool>> cases = {{"1", true},    {"0", false}, {"true", false}, {"True", false},
                                               {"-1", false},  {"", false},  {"2", false},    {" 1 ", true},
                                               {"yes", false}, {"1.0", true}};
    for (const auto& [value, on] : cases) {
        SaveRegSetting(CDevice::settingsSection("L"), "Owner", value);
        EXPECT_EQ(loaded("L").bOwner, on) << value.toStdString();
    }
}

TEST_F(DeviceOptionsTest, MinimumLengthIsTheLeadingNumberRoundedToEven)
{
    // Load takes the leading number and rounds halves to even: "4.5" gives 4, "5.5" gives 6, and
    // "2.51" gives 3. It clamps to a 16-bit range, so "99999" gives 32767 and "-99999" gives
    // -32768. Text without a leading number, including empty text, gives 0.
    const QList<QPair<QString, int>> cases = {{"7abc", 7}, {"abc", 0},       {"4.5", 4},        {"5.5", 6},
                                              {"", 0},     {"12", 12},       {" 3", 3},         {"2.51", 3},
                                              {"-4", -4},  {"99999", 32767}, {"-99999", -32768}};
    for (const auto& [text, value] : cases) {
        SaveRegSetting(CDevice::settingsSection("L"), "CallerIDMinLength", text);
        EXPECT_EQ(loaded("L").iCallerIDMinLength, value) << text.toStdString();
    }
}

TEST_F(DeviceOptionsTest, SaveThenLoadGivesTheSameRecordWithTextsTrimmed)
{
    CDevice d;
    d.DeviceName = "Line A";
    d.bOwner = false;
    d.bMonitor = true;
    d.bIsDataModem = true;
    // Spaces around the cut list do not survive the round trip: " 0;49 " comes back as "0;49".
    d.CutIncoming = " 0;49 ";
    d.PrependIncoming = "0";
    d.CutCalled = "030";
    d.PrependCalled = "9";
    d.SoundFile = "/tmp/bell.wav";
    d.GetCallerIDInOnCallerID = true;
    d.PrependOutgoing = "0";
    d.CutOutgoing = "+49";
    d.iCallerIDMinLength = 7;
    d.bCheckMinLength = true;
    d.lDeviceID = 3;
    // Every listed value must be present after a successful save, not just those that differ from
    // the defaults.
    ASSERT_TRUE(d.Save());
    for (const QString& name : kValueNames)
        EXPECT_TRUE(stored("Line A", name).isValid()) << name.toStdString();
    EXPECT_EQ(stored("Line A", "Monitor").toString(), "1");
    EXPECT_EQ(stored("Line A", "CallerIDMinLength").toString(), "7");

    const CDevice back = loaded("Line A");
    EXPECT_EQ(back.CutIncoming, "0;49");
    EXPECT_EQ(back.bOwner, d.bOwner);
    EXPECT_EQ(back.bMonitor, d.bMonitor);
    EXPECT_EQ(back.bIsDataModem, d.bIsDataModem);
    EXPECT_EQ(back.PrependIncoming, d.PrependIncoming);
    EXPECT_EQ(back.CutCalled, d.CutCalled);
    EXPECT_EQ(back.PrependCalled, d.PrependCalled);
    EXPECT_EQ(back.SoundFile, d.SoundFile);
    EXPECT_EQ(back.GetCallerIDInOnCallerID, d.GetCallerIDInOnCallerID);
    EXPECT_EQ(back.PrependOutgoing, d.PrependOutgoing);
    EXPECT_EQ(back.CutOutgoing, d.CutOutgoing);
    EXPECT_EQ(back.iCallerIDMinLength, d.iCallerIDMinLength);
    EXPECT_EQ(back.bCheckMinLength, d.bCheckMinLength);
}

TEST_F(DeviceOptionsTest, PlaceholderIsNeverStored)
{
    CDevice d;
    // Save refuses the placeholder name, returns false and writes nothing under it, even with a
    // changed field.
    d.DeviceName = CDevice::kPlaceholderName;
    d.bMonitor = true;
    EXPECT_FALSE(d.Save());
    EXPECT_FALSE(stored(CDevice::kPlaceholderName, "Monitor").isValid());
}

TEST_F(DeviceOptionsTest, ListIsKeyedByIdentifier)
{
    colDevices list;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // The placeholder entry takes identifier -1, so it never collides with a real device's
    // identifier.
    list.Add(-1, CDevice::kPlaceholderName);
    const auto a = list.Add(3, "Line A");
    list.Add(1, "Line B");
    EXPECT_EQ(a->lDeviceID, 3);
    EXPECT_EQ(a->DeviceName, "Line A");
    // Add only fills the identifier and name. Owner is false here even though Load would default
    // it to true.
    EXPECT_FALSE(a->bOwner) << "Add does not load";
    EXPECT_EQ(list.Item(3), a);
    // A second Add with an identifier already present throws ComError instead of replacing the
    // entry. Item on an absent identifier throws too.
    EXPECT_THROW(list.Add(3, "Again"), ComError);
    EXPECT_THROW(list.Item(7), ComError);
    // Removing an absent identifier throws nothing and leaves the count at 3.
    list.Remove(7);
    EXPECT_EQ(list.Count(), 3);
    QStringList order;
    for (const auto& d : list.NewEnum())
        order << d->DeviceName;
    // The enumeration follows the order of Add, not of identifier; by identifier, Line B (1) would
    // come before Line A (3). The placeholder entry is listed as "foo plugin".
    EXPECT_EQ(order, QStringList({"foo plugin", "Line A", "Line B"}));
    list.Remove(3);
    EXPECT_THROW(list.Item(3), ComError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// The dialog runs modally; each test acts on it once it is up.
class DeviceDialogTest : public DeviceOptionsTest
{
protected:
    // The single-shot timer is queued before EditDevice enters its modal loop, so act runs once
    // the dialog is showing. act must close the dialog with OK or Cancel, or EditDevice never
    // returns. The result is true only when OK was pressed.
    bool edit(const std::shared_ptr<CDevice>& device, const std::function<void(frmDevice&)>& act)
    {
        QTimer::singleShot(0, &dialog, [this, act] {
            ASSERT_TRUE(dialog.isVisible());
            act(dialog);
        });
        return dialog.EditDevice(device);
    }
    // Returned as a shared pointer because EditDevice takes one, and the tests read the same
    // record back after the dialog closes.
    std::shared_ptr<CDevice> device(const QString& name)
    {
        auto d = std::make_shared<CDevice>();
        d->DeviceName = name;
        d->Load();
        return d;
    }

    frmDevice dialog;
};

TEST_F(DeviceDialogTest, MinimumLengthBoxFollowsTheIgnoreBox)
{
    const auto d = device("Line A");
    edit(d, [](frmDevice& f) {
        // The minimum-length box and its label start disabled because CheckMinLength defaults to
        // off. Clicking the ignore box enables both.
        EXPECT_FALSE(f.txtCallerIDMinLen->isEnabled());
        EXPECT_FALSE(f.lblCallerIDMeinLen->isEnabled());
        EXPECT_EQ(f.txtCallerIDMinLen->text(), "5");
        EXPECT_EQ(f.txtDevice->text(), "Line A");
        f.cbIgnoreCall->click();
        EXPECT_TRUE(f.txtCallerIDMinLen->isEnabled());
        EXPECT_TRUE(f.lblCallerIDMeinLen->isEnabled());
        f.btnCancel->click();
    });
}

TEST_F(DeviceDialogTest, OkWithoutChangesStoresEveryValue)
{
    const auto d = device("Line A");
    EXPECT_TRUE(edit(d, [](frmDevice& f) { f.btnOk->click(); }));
    for (const QString& name : kValueNames)
        EXPECT_TRUE(stored("Line A", name).isValid()) << name.toStdString();
    // OK with no changes stores the loaded defaults as text: Owner "1", minimum length "5" and
    // check "0".
    EXPECT_EQ(stored("Line A", "Owner").toString(), "1");
    EXPECT_EQ(stored("Line A", "CallerIDMinLength").toString(), "5");
    EXPECT_EQ(stored("Line A", "CheckMinLength").toString(), "0");
}

TEST_F(DeviceDialogTest, OkWritesTheBoxesEvenWhenDisabled)
{
    const auto d = device("Line A");
    EXPECT_TRUE(edit(d, [](frmDevice& f) {
        // The box is still disabled here, yet its emptied text is written on OK and stored as 0,
        // the same result Load gives for empty text.
        f.txtCallerIDMinLen->setText(QString());
        f.cbMonitor->click();
        f.txtCutIncoming->setText("0;49");
        f.txtSoundFile->setText("/x/bell.wav");
        f.btnOk->click();
    }));
    EXPECT_EQ(d->iCallerIDMinLength, 0);
    EXPECT_TRUE(d->bMonitor);
    EXPECT_EQ(d->CutIncoming, "0;49");
    EXPECT_EQ(stored("Line A", "CallerIDMinLength").toString(), "0");
    EXPECT_EQ(stored("Line A", "Sound").toString(), "/x/bell.wav");
}

TEST_F(DeviceDialogTest, CancelChangesNothing)
{
    const auto d = device("Line A");
    const bool accepted = edit(d, [](frmDevice& f) {
        f.cbOwner->click();
        f.cbMonitor->click();
        f.cbIgnoreCall->click();
        f.txtCallerIDMinLen->setText("9");
        f.txtPrependIncoming->setText("0");
        f.txtCutOutgoing->setText("1");
        f.btnCancel->click();
    });
    // Cancel returns false. Neither the record in memory nor the store changes, so Owner remains
    // unstored and a reload still gives the defaults.
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(d->bOwner);
    EXPECT_FALSE(d->bMonitor);
    EXPECT_FALSE(stored("Line A", "Owner").isValid());
    const CDevice back = loaded("Line A");
    EXPECT_TRUE(back.bOwner);
    EXPECT_EQ(back.iCallerIDMinLength, 5);
}

TEST_F(DeviceDialogTest, DigitBoxesRefuseLetters)
{
    const auto d = device("Line A");
    edit(d, [](frmDevice& f) {
        for (QLineEdit* box : {f.txtPrependIncoming, f.txtPrependCalled, f.txtPrependOutgoing, f.txtCallerIDMinLen}) {
            // Enabled first because the minimum-length box starts disabled, and a disabled box
            // takes no key presses.
            box->setEnabled(true);
            box->clear();
            QTest::keyClicks(box, "0a1");
            // The letter is dropped and the digits kept: typing "0a1" leaves "01".
            EXPECT_EQ(box->text(), "01") << box->objectName().toStdString();
        }
        // The cut box accepts ';' as well as digits, as the list form "0;49" needs.
        QTest::keyClicks(f.txtCutIncoming, "0;4");
        EXPECT_EQ(f.txtCutIncoming->text(), "0;4");
        f.btnCancel->click();
    });
}

TEST_F(DeviceDialogTest, PlayButtonPlaysOnlyAnExistingFile)
{
    // The scope swaps in a fake sound backend whose journal records each command the dialog sends.
    mci::FakeSoundBackendScope sound;
    const QString ring = home.dataDir() + "ring.wav";
    const auto d = device("Line A");
    edit(d, [&](frmDevice& f) {
        f.btnPlaySound->click();
        // The first click comes before ring.wav exists, so nothing is recorded. The second click
        // follows the file's creation.
        EXPECT_TRUE(sound.fake.journal.isEmpty()) << "ring.wav does not exist yet";
        QFile file(ring);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        f.btnPlaySound->click();
        f.btnCancel->click();
    });
    // The play command is expected as the journal's second entry, naming the file and starting
    // from position 0.
    EXPECT_EQ(sound.fake.journal.value(1), "play " + ring + " from 0");
}

} // namespace

// The sound chooser has its own title and filter, and opens beside the current sound, else in the data folder.
TEST_F(DeviceDialogTest, SoundChooserOpensBesideTheCurrentSound)
{
    const QString sounds = home.path() + "/sounds";
    ASSERT_TRUE(QDir().mkpath(sounds));
    struct Case
    {
        QString current;
        QString folder;
    };
    // The chooser opens in the current sound's folder when that folder exists. A path in a missing
    // folder, or empty text, falls back to the data folder's absolute path.
    const Case cases[] = {
        {sounds + "/bell.wav", sounds},
        {home.path() + "/gone/bell.wav", QDir(home.dataDir()).absolutePath()},
        {"", QDir(home.dataDir()).absolutePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        QString opened;
        edit(device("Line A"), [&](frmDevice& f) {
            f.txtSoundFile->setText(c.current);
            // Queued on the file dialog so that it runs inside the chooser's own modal loop. If
            // the chooser never showed, it records "not open". It rejects the chooser so that the
            // outer dialog can be cancelled next.
            QTimer::singleShot(0, f.dlgChooseSound, [&] {
                opened = f.dlgChooseSound->isVisible() ? f.dlgChooseSound->directory().absolutePath() : "not open";
                EXPECT_EQ(f.dlgChooseSound->windowTitle(), "Choose soundfile");
                EXPECT_EQ(f.dlgChooseSound->nameFilters(),
                          QStringList({"Supported files (*.wav *.mp3 *.mid)", "All files (*)"}));
                f.dlgChooseSound->reject();
            });
            f.btnChooseSound->click();
            f.btnCancel->click();
        });
        EXPECT_EQ(opened, c.folder);
    }
}
