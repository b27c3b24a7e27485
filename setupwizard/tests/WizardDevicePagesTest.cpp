// Pages 2 to 4: the lines to monitor, the server's name and password, the server a client connects to.
#include "common/Settings.h"
#include "monitor/devices/colDevices.h"
#include "monitor/devices/frmDevice.h"
#include "setupwizard/WizardSupport.h"
#include "setupwizard/tests/WizardFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <ostream>

using basCalindo::SaveRegSetting;
using setupwizard::MainForm;

namespace {

// Settings section the client page reads its server name and password from; the client-page tests
// write here before the wizard starts.
const QString kServerLink = QStringLiteral("ConnectionPlugins\\ClxConnectionTapiServer.Connection");

QStringList listed(const QListWidget* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "");
    return entries;
}

// Turns the entry's tick over, as a click on its box does: the entry becomes the current one as well.
void toggleTick(QListWidget* list, int row)
{
    // The entry is made current before its tick turns, so whatever reacts to the tick already
    // finds this entry current.
    QListWidgetItem* item = list->item(row);
    list->setCurrentItem(item);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Runs `act` on the device dialog as soon as it is open.
void whenDeviceDialogOpens(std::function<void(frmDevice&)> act, bool* opened)
{
    // A zero-delay timer fires only when an event loop runs. The tick that opens the modal dialog
    // starts that loop, so the timer must be queued before the tick. It fires once: if no dialog
    // is open by then, act never runs.
    QTimer::singleShot(0, [act = std::move(act), opened] {
        // The active modal widget is looked at first; if it is not the dialog, any visible
        // frmDevice among the top-level widgets is taken, and the last one found wins.
        auto* dialog = qobject_cast<frmDevice*>(QApplication::activeModalWidget());
        if (!dialog) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<frmDevice*>(w); d && d->isVisible())
                    dialog = d;
        }
        // `opened` stays as it was, so the caller's check on it reports that no dialog came.
        if (!dialog)
            return;
        *opened = true;
        act(*dialog);
    });
}

class DevicePages : public WizardFixture
{
protected:
    // Clicks Next on the welcome page and picks mode 0, then Next to the line list on page 2.
    // EXPECT is used because gtest's ASSERT cannot return a value; on failure the null wizard goes
    // back, and the caller's ASSERT_TRUE stops the test.
    std::unique_ptr<MainForm> onDevicePage()
    {
        auto wizard = start();
        EXPECT_TRUE(wizard);
        if (!wizard)
            return wizard;
        chooseMode(*wizard, 0);
        clickNext(*wizard);
        EXPECT_EQ(wizard->CurrentPage(), 2);
        return wizard;
    }
};

// `lines` are given to the simulated telephony. `listed` is what the listed() helper must then
// show, ticks marked by "+".
struct LineListCase
{
    const char* name;
    QList<TestLine> lines;
    QStringList listed;
};

// The case's name in test listings.
void PrintTo(const LineListCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineLists : public DevicePages, public ::testing::WithParamInterface<LineListCase>
{
};

TEST_P(LineLists, VoiceLinesAreListedExceptConferenceAndH323Lines)
{
    // Replaces the two default lines from SetUp. This must come before start so the wizard reads
    // these lines.
    setLines(GetParam().lines);
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 0);
    clickNext(*wizard);
    EXPECT_EQ(listed(wizard->lstTapiDevices), GetParam().listed);
    // A left-out line is also missing from the devices collection, not just hidden from the list.
    EXPECT_EQ(wizard->devices()->Count(), GetParam().listed.size());
    // Edit is enabled only when at least one line is listed; NothingLeft checks that it is
    // disabled.
    EXPECT_EQ(wizard->btnEditDevice->isEnabled(), !GetParam().listed.isEmpty());
}

// The match is case-sensitive: "H323 Line" and "IPCONF LINE" are left out, while their lower-case
// forms are listed. A line whose voice flag is false is left out, and an empty name is still
// listed.
INSTANTIATE_TEST_SUITE_P(
    Names, LineLists,
    ::testing::Values(LineListCase{"H323InCapitalsLeftOut", {{"H323 Line"}, {"h323 line"}}, {"h323 line"}},
                      LineListCase{
                          "ConferenceLeftOut", {{"IPCONF LINE"}, {"ipconf line"}, {"ISDN"}}, {"ipconf line", "ISDN"}},
                      LineListCase{"NoVoiceBitLeftOut", {{"Modem", false}, {"ISDN"}}, {"ISDN"}},
                      LineListCase{"EmptyNameListed", {{""}}, {""}},
                      LineListCase{"NothingLeft", {{"H323"}, {"IPCONF"}}, {}}),
    [](const ::testing::TestParamInfo<LineListCase>& info) { return std::string(info.param.name); });

TEST_F(DevicePages, AStoredMonitorFlagTicksTheLine)
{
    SaveRegSetting("Options\\Devices\\ISDN Line 2", "Monitor", "1");
    SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "yes");
    auto wizard = onDevicePage();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(listed(wizard->lstTapiDevices), (QStringList{"ISDN Line 1", "ISDN Line 2+"}));
    // A stored tick opens no dialog.
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(DevicePages, TickingOpensTheDialogAndCancelKeepsTheTick)
{
    auto wizard = onDevicePage();
    ASSERT_TRUE(wizard);
    bool opened = false;
    whenDeviceDialogOpens([](frmDevice& dialog) { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); }, &opened);
    toggleTick(wizard->lstTapiDevices, 1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(listed(wizard->lstTapiDevices), (QStringList{"ISDN Line 1", "ISDN Line 2+"}));
    EXPECT_TRUE(wizard->devices()->Item(1)->bMonitor);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 5);
}

TEST_F(DevicePages, UntickingInTheDialogUnticksTheLineAndNothingIsStoredBeforeTheFinish)
{
    auto wizard = onDevicePage();
    ASSERT_TRUE(wizard);
    bool opened = false;
    whenDeviceDialogOpens(
        [](frmDevice& dialog) {
            // Clearing the dialog's monitor box and pressing OK leaves the line unticked, yet the
            // typed prefix stays with the device.
            dialog.cbMonitor->setChecked(false);
            dialog.txtPrependIncoming->setText("0");
            QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        },
        &opened);
    toggleTick(wizard->lstTapiDevices, 0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(listed(wizard->lstTapiDevices), (QStringList{"ISDN Line 1", "ISDN Line 2"}));
    // Nothing is written while the wizard runs; "<missing>" means the key is absent.
    EXPECT_EQ(setting("Options\\Devices\\ISDN Line 1", "PrependIncoming"), "<missing>");

    // The next tick keeps the line and the finish stores what the dialog left.
    whenDeviceDialogOpens([](frmDevice& dialog) { QTest::mouseClick(dialog.btnOk, Qt::LeftButton); }, &opened);
    // This tick goes through the dialog again. OK without changes keeps the line ticked, and the
    // finish stores the "0" prefix typed in the first dialog.
    toggleTick(wizard->lstTapiDevices, 0);
    EXPECT_EQ(listed(wizard->lstTapiDevices), (QStringList{"ISDN Line 1+", "ISDN Line 2"}));
    finish(*wizard);
    EXPECT_EQ(setting("Options\\Devices\\ISDN Line 1", "PrependIncoming"), "0");
    EXPECT_EQ(setting("Options\\Devices\\ISDN Line 1", "Monitor"), "1");
    EXPECT_EQ(setting("Options\\Devices\\ISDN Line 2", "Monitor"), "0");
}

TEST_F(DevicePages, UntickingALineTurnsItsMonitorFlagOff)
{
    SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "1");
    SaveRegSetting("Options\\Devices\\ISDN Line 2", "Monitor", "1");
    auto wizard = onDevicePage();
    ASSERT_TRUE(wizard);
    toggleTick(wizard->lstTapiDevices, 0);
    EXPECT_FALSE(wizard->devices()->Item(0)->bMonitor);
    finish(*wizard);
    EXPECT_EQ(setting("Options\\Devices\\ISDN Line 1", "Monitor"), "0");
    EXPECT_EQ(setting("Options\\Devices\\ISDN Line 2", "Monitor"), "1");
}

// Users write the password down from the screen: it holds digits and letters, none that look alike (0, O and o; 1, l
// and I). Enough are drawn that each left-out character would have shown up many times.
TEST_F(DevicePages, RandomPasswordsAreDrawnFromDigitsAndLettersThatDoNotLookAlike)
{
    // 56 characters are allowed: digits 2 to 9 (8), 24 capitals and 24 small letters. 2000
    // passwords of 8 give 16000 characters, about 286 per allowed character, so a left-out one
    // would surely have shown up.
    const QRegularExpression form(QStringLiteral("^[2-9A-HJ-NP-Za-km-np-z]{8}$"));
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString password = MainForm::RandomPassword(8);
        ASSERT_TRUE(form.match(password).hasMatch()) << password.toStdString();
        seen.insert(password);
    }
    // At least two different passwords show that the draw is not fixed. A length of 0 must give an
    // empty string.
    EXPECT_GT(seen.size(), 1);
    EXPECT_EQ(MainForm::RandomPassword(0), QString());
}

// The server page keeps the password it shows, generated or typed, when it is left and entered again: the user may
// have written it down. The finish stores that one.
TEST_F(DevicePages, TheServerPageKeepsThePasswordItShows)
{
    struct Case
    {
        const char* name;
        // An empty `typed` means the generated password is kept.
        QString typed; // empty: the generated one is kept
    };
    const Case cases[] = {
        {"generated", QString()},
        {"typed", QStringLiteral("mypass123")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host name given as "OFFICE-PC" must appear as "office-pc" in the server name box.
        links.hostName = [] { return QStringLiteral("OFFICE-PC"); };
        auto wizard = start();
        ASSERT_TRUE(wizard);
        chooseMode(*wizard, 1);
        // With no lines, the test expects Next to go from the mode page straight to the server
        // page, page 3.
        setLines({});
        clickNext(*wizard);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        const QString generated = wizard->txtServerPassword->text();
        EXPECT_EQ(generated.size(), 8);
        EXPECT_EQ(wizard->txtServername->text(), QStringLiteral("office-pc"));
        if (!c.typed.isEmpty()) {
            // Selecting all first makes the typed keys replace the generated password, as a user
            // typing over it would.
            wizard->txtServerPassword->selectAll();
            QTest::keyClicks(wizard->txtServerPassword, c.typed);
        }
        const QString shown = wizard->txtServerPassword->text();
        if (!c.typed.isEmpty()) {
            EXPECT_EQ(shown, c.typed);
        }
        QTest::mouseClick(wizard->btnPass2Clipboard, Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), shown);
        // Leaving and entering the page must not draw a new password.
        clickBack(*wizard);
        clickNext(*wizard);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        EXPECT_EQ(wizard->txtServerPassword->text(), shown);
        finish(*wizard);
        // The stored value is read back through unscrambling and must equal what the page showed.
        EXPECT_EQ(wizard::scrambledSetting("Options\\Server", "Pass"), shown);
        // The next run starts from what this one stored.
        SaveRegSetting("Options\\Server", "Pass", "", true);
    }
}

// An empty server password, or one of blanks only, is refused on Next with the reason, and the page stays; a password
// typed then goes on.
TEST_F(DevicePages, TheServerPageRefusesAnEmptyPassword)
{
    // Empty, spaces only, and spaces around a tab; the trace names each case by its length.
    for (const QString& none : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
        SCOPED_TRACE(none.size());
        setLines({});
        auto wizard = start();
        ASSERT_TRUE(wizard);
        chooseMode(*wizard, 1);
        clickNext(*wizard);
        ASSERT_EQ(wizard->CurrentPage(), 3);
        wizard->txtServerPassword->setText(none);
        // Boxes are counted before Next, so the check sees exactly one new box. The second Next,
        // with a real password, must add none.
        const qsizetype boxes = boxTexts().size();
        clickNext(*wizard);
        EXPECT_EQ(wizard->CurrentPage(), 3);
        ASSERT_EQ(boxTexts().size(), boxes + 1);
        EXPECT_TRUE(boxTexts().constLast().startsWith("Please enter a password for the server"))
            << boxTexts().join("\n").toStdString();
        wizard->txtServerPassword->clear();
        QTest::keyClicks(wizard->txtServerPassword, "mypass123");
        clickNext(*wizard);
        EXPECT_NE(wizard->CurrentPage(), 3);
        EXPECT_EQ(boxTexts().size(), boxes + 1);
    }
}

TEST_F(DevicePages, TheServerPageShowsTheStoredPassword)
{
    // Stored scrambled, the "|" must come back unchanged in the server page's box.
    SaveRegSetting("Options\\Server", "Pass", "s3cret|pass", true);
    setLines({});
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 1);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    EXPECT_EQ(wizard->txtServerPassword->text(), QStringLiteral("s3cret|pass"));
}

TEST_F(DevicePages, TheClientPageShowsTheStoredServerAndMasksThePassword)
{
    // Mode 2 leads to the client page, page 4. Its password box shows the stored value, masked.
    SaveRegSetting(kServerLink, "Server", "server-pc");
    SaveRegSetting(kServerLink, "Password", "client pass", true);
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 2);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 4);
    EXPECT_EQ(wizard->txtClientServer->text(), QStringLiteral("server-pc"));
    EXPECT_EQ(wizard->txtClientPassword->text(), QStringLiteral("client pass"));
    EXPECT_EQ(wizard->txtClientPassword->echoMode(), QLineEdit::Password);
}

TEST_F(DevicePages, AStoredSecretThatScramblingCannotHaveMadeShowsAsStored)
{
    // Stored by hand, not scrambled: it would unscramble to control characters.
    SaveRegSetting(kServerLink, "Password", QStringLiteral("%%"));
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 2);
    clickNext(*wizard);
    EXPECT_EQ(wizard->txtClientPassword->text(), QStringLiteral("%%"));
}

} // namespace
