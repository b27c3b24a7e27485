// The server link's settings dialog.
#include "plugins/serverlink/frmConnect.h"

#include "ServerLinkTestSupport.h"
#include "common/Settings.h"
#include "plugins/serverlink/basCalindoServerConnection.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace basCalindoServerConnection;

namespace {

// Falls back to "<missing>" so that a test can tell a key that was never written from one stored
// as an empty string.
QVariant stored(const QString& section, const QString& name)
{
    return basCalindo::GetRegSetting(section, name, QStringLiteral("<missing>"));
}

// Each test works in the home that TempHomeTest gives it, with message boxes caught by `boxes` and
// help requests recorded by `owner`, so nothing shows outside the dialog.
class frmConnectTest : public TempHomeTest
{
protected:
    // Opens the dialog and runs `steps` while it is shown; the result of EditConnection.
    bool edit(const std::function<void(frmConnect&)>& steps)
    {
        // The dialog is built on the stack for each call, so a second `edit` in one test reads
        // only what the first one stored.
        frmConnect dialog(&owner);
        // The sound is recorded instead of played, so a test can check which file the Play button
        // passed on.
        dialog.playSound = [this](const QString& f) { played << f; };
        // The zero timer fires only once EditConnection runs the dialog's event loop, so `steps`
        // sees the dialog shown. Every caller here ends `steps` by closing the dialog with OK,
        // Cancel or close().
        QTimer::singleShot(0, &dialog, [&] { steps(dialog); });
        return dialog.EditConnection(&owner);
    }

    // Keeps the list of boxes shown; tests compare its size before and after a step.
    MsgBoxSeam boxes;
    FakeHostWindow owner;
    QStringList played;
};

TEST_F(frmConnectTest, AFreshHomeShowsTheDefaultsAndCancelStoresNothing)
{
    // A fresh home has no Server or Sound key, so the fields show their defaults: an empty server,
    // port 5773 and the sound file from the data folder.
    const bool saved = edit([](frmConnect& d) {
        EXPECT_EQ(d.txtServer->text(), "");
        EXPECT_EQ(d.txtServerPort->text(), "5773");
        EXPECT_EQ(d.txtPassword->text(), "");
        EXPECT_EQ(d.txtPassword->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d.cbAutoReconnect->isChecked());
        EXPECT_EQ(d.txtSoundFile->text(), defaultSoundFile());
        EXPECT_TRUE(d.txtSoundFile->text().endsWith("/data/ring.wav"));
        d.txtServer->setText("changed");
        d.btnCancel->click();
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(stored(kSettingsSection, "Server").toString(), "<missing>");
    EXPECT_EQ(stored(kDeviceSection, "Sound").toString(), "<missing>");
}

TEST_F(frmConnectTest, OkNeedsAServerThenStoresAllFiveValues)
{
    const bool saved = edit([this](frmConnect& d) {
        // OK with no server shows one box, keeps the dialog open and stores nothing.
        d.btnOk->click();
        EXPECT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown().first().request.prompt.trimmed(),
                  "No Calindo server entered!\rPlease enter a server to connect to.");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(stored(kSettingsSection, "Server").toString(), "<missing>");
        d.txtServer->setText("callserver");
        d.txtServerPort->setText("6000");
        d.txtPassword->setText("geheim");
        d.cbAutoReconnect->setChecked(false);
        d.txtSoundFile->setText("/sounds/bell.wav");
        d.btnOk->click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(stored(kSettingsSection, "Server").toString(), "callserver");
    EXPECT_EQ(stored(kSettingsSection, "Port").toString(), "6000");
    // The raw Password value differs from the typed one; read with the fourth argument true, it
    // comes back as typed.
    EXPECT_NE(stored(kSettingsSection, "Password").toString(), "geheim");
    EXPECT_EQ(basCalindo::GetRegSetting(kSettingsSection, "Password", "", true).toString(), "geheim");
    EXPECT_EQ(stored(kSettingsSection, "AutoConnect").toString(), "0");
    EXPECT_EQ(stored(kDeviceSection, "Sound").toString(), "/sounds/bell.wav");

    // Opened again, the password shows in clear and the reconnect box unticked.
    edit([](frmConnect& d) {
        EXPECT_EQ(d.txtPassword->text(), "geheim");
        EXPECT_FALSE(d.cbAutoReconnect->isChecked());
        d.close();
    });
}

// A port the link cannot connect to is refused at OK and nothing is stored; the link's own reading of the port (its
// leading number) decides what passes.
TEST_F(frmConnectTest, OkRefusesAPortOutsideOneTo65535)
{
    struct Case
    {
        const char* typed;
        bool taken;
    };
    // 0 and 65536 lie just outside the range and 111245773 far above it, while "" and "abc" have
    // no leading number at all. 1, 65535 and the default 5773 pass.
    for (const Case& c :
         {Case{"0", false}, Case{"70000", false}, Case{"111245773", false}, Case{"", false}, Case{"abc", false},
          Case{"65536", false}, Case{"1", true}, Case{"65535", true}, Case{"5773", true}}) {
        SCOPED_TRACE(c.typed);
        // Port is set to 4711 before each case, so a refused case shows that it stored nothing:
        // the value stays 4711.
        basCalindo::SaveRegSetting(kSettingsSection, "Port", "4711");
        const qsizetype before = boxes.shown().size();
        const bool saved = edit([&](frmConnect& d) {
            d.txtServer->setText("callserver");
            d.txtServerPort->setText(c.typed);
            d.btnOk->click();
            // A refused OK leaves the dialog open; Cancel closes it, so EditConnection returns
            // false.
            if (d.isVisible())
                d.btnCancel->click();
        });
        EXPECT_EQ(saved, c.taken);
        EXPECT_EQ(stored(kSettingsSection, "Port").toString(), c.taken ? QString(c.typed) : QString("4711"));
        // ASSERT rather than EXPECT, so last() is not read when the expected box never came.
        ASSERT_EQ(boxes.shown().size() - before, c.taken ? 0 : 1);
        if (!c.taken) {
            EXPECT_EQ(
                boxes.shown().last().request.prompt.trimmed(),
                QString("The server port \"%1\" is not valid. Please enter a port from 1 to 65535.").arg(c.typed));
        }
    }
}

TEST_F(frmConnectTest, OnlyAutoConnectOneTicksTheBox)
{
    // Only exactly "1" ticks the box; "2" and "yes" leave it unticked just like "0".
    for (const char* value : {"1", "0", "2", "yes"}) {
        SCOPED_TRACE(value);
        basCalindo::SaveRegSetting(kSettingsSection, "AutoConnect", value);
        bool ticked = false;
        edit([&](frmConnect& d) {
            ticked = d.cbAutoReconnect->isChecked();
            d.close();
        });
        EXPECT_EQ(ticked, QString(value) == "1");
    }
}

TEST_F(frmConnectTest, TheFieldsAndButtonsDoWhatTheySay)
{
    QFile sound(home.dataDir() + "ring.wav");
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.close();
    edit([&](frmConnect& d) {
        d.txtServerPort->clear();
        // The port field drops the letters and the minus sign: typing "5a7b7-3" leaves "5773".
        QTest::keyClicks(d.txtServerPort, "5a7b7-3");
        EXPECT_EQ(d.txtServerPort->text(), "5773");

        // The chooser is replaced; an empty result stands for a cancelled dialog and leaves the
        // field unchanged.
        d.chooseSoundFile = [] { return QString(); };
        d.btnChooseSound->click();
        EXPECT_EQ(d.txtSoundFile->text(), defaultSoundFile());
        d.chooseSoundFile = [] { return QStringLiteral("/chosen.mp3"); };
        d.btnChooseSound->click();
        EXPECT_EQ(d.txtSoundFile->text(), "/chosen.mp3");

        d.btnPlaySound->click(); // a missing file plays nothing
        d.txtSoundFile->setText(sound.fileName());
        // Only this click plays anything, so `played` ends with exactly one name.
        d.btnPlaySound->click();

        d.btnHelp->click();
        d.close();
    });
    EXPECT_EQ(played, QStringList({sound.fileName()}));
    EXPECT_EQ(owner.helpTopics, QStringList({"clxserverconnection"}));
    // Closing without OK stores nothing, although the port field was edited.
    EXPECT_EQ(stored(kSettingsSection, "Port").toString(), "<missing>");
}

// The sound chooser opens beside the sound chosen now, else in the data folder; never in the folder the program was
// started from.
TEST_F(frmConnectTest, TheSoundChooserOpensBesideTheSoundOrInTheDataFolder)
{
    // Only the sounds folder exists. The missing folder, a bare file name and an empty field all
    // fall back to the data folder.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/sounds"));
    const struct
    {
        QString sound;
        QString folder;
    } cases[] = {
        {home.path() + "/sounds/bell.wav", home.path() + "/sounds"},
        {home.path() + "/gone/bell.wav", home.dataDir()},
        {"bell.wav", home.dataDir()},
        {"", home.dataDir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound.toStdString());
        QString opened;
        edit([&](frmConnect& d) {
            d.txtSoundFile->setText(c.sound);
            // Reads the file dialog's folder at the moment it would open, then returns empty, so
            // the field stays as typed.
            d.chooseSoundFile = [&d, &opened] {
                opened = d.dlgChooseSound->directory().absolutePath();
                return QString();
            };
            d.btnChooseSound->click();
            d.close();
        });
        // Compared as QDir values rather than as strings.
        EXPECT_EQ(QDir(opened), QDir(c.folder));
    }
}

} // namespace
