/*
 * Tests how the main window's options reach the settings store. MainFormSettings::save sends each
 * value through a writer callback as section, name, text and scramble flag, then runs a window
 * callback and a devices callback. Its static helpers turn control contents into stored text: port
 * text, whole numbers, and plug-in choices as prog ids. The fixture tests check the loaded form
 * against the registry. SaveSettings writes nothing before Form_Load, and a save with nothing
 * changed commits nothing.
 */
#include "monitor/mainform/MainFormSettings.h"

#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/tests/MainFormFakes.h"
#include "platform/registry/Registry.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <tuple>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

using Write = std::tuple<QString, QString, QString, bool>;

} // namespace

TEST(MainFormSettings, SaveWritesEveryValueInItsOrderAndForm)
{
    QList<Write> writes;
    // The writer records every call in order, so the whole sequence of writes can be compared with
    // the expected list.
    MainFormSettings settings({}, [&writes](const QString& s, const QString& n, const QString& v, bool scramble) {
        writes.append({s, n, v, scramble});
    });
    MainFormSettings::Snapshot v;
    v.connectOnStart = 1;
    v.hideOnStart = 0;
    v.trayIconAction = 1;
    v.countryCode = "49";
    v.dataSource = 0;
    v.log = 1;
    v.acceptedNumber = "12;34";
    v.addToCallHist = 2;
    v.outgoingDevice = "Clx.Server";
    v.reverseLookup = 1;
    v.reversePlugin = "";
    v.reverseCountry = "Germany";
    v.active = true;
    // An empty port box is still written, as "0", under Options\Server.
    v.port = "";
    // Only the password is written with the scramble flag set.
    v.password = "secret";
    v.serverEnabled = 1;
    v.showPopup = 1;
    v.autoHide = 0;
    v.autoHideSeconds = "15";
    v.transparency = 35;
    v.hideNotificationOnEndOfCall = 1;
    v.notificationPlugins = {{"Note.A", true}, {"Note.B", false}};
    v.connectionPlugins = {{"Conn.A", false}};
    QStringList order;
    // The two callbacks only append to order, so the check below proves the window callback runs
    // before the devices one.
    settings.save(
        v, [&order] { order << "window"; }, [&order] { order << "devices"; });

    // Log goes to the empty section, active is written as Options\Enabled, and each plug-in gets
    // its own NotificationPlugins\<id> or ConnectionPlugins\<id> section holding only Enabled.
    const QList<Write> expected = {
        {"Options", "ConnectOnStart", "1", false},
        {"Options", "HideOnStart", "0", false},
        {"Options", "TrayIconAction", "1", false},
        {"Options", "CountryCode", "49", false},
        {"Options", "DataSource", "0", false},
        {"", "Log", "1", false},
        {"Options", "AcceptedNumber", "12;34", false},
        {"Options", "AddToCallHist", "2", false},
        {"Options", "OutgoingDevice", "Clx.Server", false},
        {"Options", "ReverseLookup", "1", false},
        {"Options", "ReversePlugin", "", false},
        {"Options", "ReverseCountry", "Germany", false},
        {"Options", "Enabled", "1", false},
        {"Options\\Server", "Port", "0", false},
        {"Options\\Server", "Pass", "secret", true},
        {"Options\\Server", "Enabled", "1", false},
        {"Options", "ShowPopup", "1", false},
        {"Options", "AutoHide", "0", false},
        {"Options", "AutoHideSeconds", "15", false},
        {"Options", "Transparency", "35", false},
        {"Options", "HideNotificationOnEndOfCall", "1", false},
        {"NotificationPlugins\\Note.A", "Enabled", "1", false},
        {"NotificationPlugins\\Note.B", "Enabled", "0", false},
        {"ConnectionPlugins\\Conn.A", "Enabled", "0", false},
    };
    ASSERT_EQ(writes.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(writes[i], expected[i]) << i << ": " << std::get<1>(expected[i]).toStdString();
    EXPECT_EQ(order, QStringList({"window", "devices"}));

    // Nothing selected in the outgoing-device or country list: the stored choice stays.
    writes.clear();
    // An empty optional means the list had nothing selected, and save then skips that key instead
    // of writing an empty value.
    v.outgoingDevice.reset();
    v.reverseCountry.reset();
    settings.save(v, {}, {});
    for (const Write& w : writes) {
        EXPECT_NE(std::get<1>(w), "OutgoingDevice");
        EXPECT_NE(std::get<1>(w), "ReverseCountry");
    }
}

TEST(MainFormSettings, PortIsStoredAsItsLeadingNumber)
{
    struct Case
    {
        QString box;
        QString stored;
    };
    // leadingNumber skips leading blanks and stops at the first character that cannot continue a
    // number. For example "57a3" gives 57 and "abc" gives 0. A sign and a decimal part are kept,
    // and numberText prints them back unchanged.
    const Case cases[] = {
        {"", "0"}, {"5773", "5773"}, {" 5773", "5773"}, {"57a3", "57"}, {"abc", "0"}, {"80.5", "80.5"}, {"-1", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainFormSettings::numberText(MainFormSettings::leadingNumber(c.box)), c.stored)
            << c.box.toStdString();
}

TEST(MainFormSettings, StoredNumbersConvertLikeTheControlsTakeThem)
{
    struct Case
    {
        QVariant stored;
        std::optional<int> expected;
    };
    // Halves round to even: 0.5 gives 0, and both 1.5 and 2.5 give 2. Surrounding blanks are
    // ignored. Empty text, any non-numeric character and values past the 32-bit int range give
    // nullopt.
    const Case cases[] = {
        {"1", 1},
        {" 2 ", 2},
        {"0.5", 0},
        {"1.5", 2},
        {"2.5", 2},
        {"-3", -3},
        {5, 5},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"1x", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainFormSettings::wholeNumber(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST(MainFormSettings, PluginChoicesBecomeTheirProgIds)
{
    // comKey stands in for the lookup from a plug-in position to its key, making the chosen
    // position visible in the result.
    const auto comKey = [](int position) { return QStringLiteral("Holder%1").arg(position); };
    // Indexes 0 to 999 are TAPI lines and keep their shown text. From 1001 upward, index minus
    // 1000 is passed to comKey: 1003 gives Holder3.
    EXPECT_EQ(MainFormSettings::outgoingDeviceValue(0, "Line 1", comKey), "Line 1");
    EXPECT_EQ(MainFormSettings::outgoingDeviceValue(999, "Line 999", comKey), "Line 999");
    EXPECT_EQ(MainFormSettings::outgoingDeviceValue(1001, "Server link", comKey), "Holder1");
    EXPECT_EQ(MainFormSettings::outgoingDeviceValue(1003, "Other", comKey), "Holder3");
    // A second argument of -1 stores an empty plug-in. Otherwise the position is first plus second
    // plus one, as in 2 + 1 + 1 = 4.
    EXPECT_EQ(MainFormSettings::reversePluginValue(2, -1, comKey), "");
    EXPECT_EQ(MainFormSettings::reversePluginValue(0, 0, comKey), "Holder1");
    EXPECT_EQ(MainFormSettings::reversePluginValue(2, 1, comKey), "Holder4");
}

TEST_F(MainFormTest, SaveSettingsWritesWhatTheWindowShows)
{
    makeCallsDatabase();
    plugins->connectionPlugins = {"ClxConnectionTapiServer.Connection"};
    MainForm& f = makeForm();
    // Before Form_Load, SaveSettings returns false and leaves even ShowPopup absent.
    EXPECT_FALSE(f.SaveSettings()); // before the load nothing is written
    EXPECT_TRUE(GetRegSetting("Options", "ShowPopup", QVariant()).isNull());

    f.Form_Load();
    ASSERT_TRUE(f.bLoaded());
    EXPECT_EQ(f.cmbOutgoingDevice->currentIndex(), 0);
    f.txtPort->clear();
    f.txtPassword->setText("pw");
    f.cbClxServer->setChecked(true);
    ASSERT_TRUE(f.SaveSettings());

    EXPECT_EQ(GetRegSetting("Options", "OutgoingDevice", "").toString(), "ClxConnectionTapiServer.Connection");
    EXPECT_EQ(GetRegSetting("Options\\Server", "Port", "").toString(), "0");
    // Read without the scramble flag, the stored password differs from the typed text. Read with
    // the flag, it comes back as "pw".
    EXPECT_NE(GetRegSetting("Options\\Server", "Pass", "").toString(), "pw");
    EXPECT_EQ(GetRegSetting("Options\\Server", "Pass", "", true).toString(), "pw");
    EXPECT_EQ(GetRegSetting("Options\\Server", "Enabled", "").toString(), "1");
    EXPECT_EQ(GetRegSetting("Options", "ReversePlugin", "x").toString(), "");
    // These are the loaded form's own values, untouched by the test: transparency 20 and
    // monitoring inactive.
    EXPECT_EQ(GetRegSetting("Options", "Transparency", "").toString(), "20");
    EXPECT_EQ(GetRegSetting("Options", "Enabled", "").toString(), "0");
    EXPECT_EQ(GetRegSetting("ConnectionPlugins\\ClxConnectionTapiServer.Connection", "Enabled", "").toString(), "1");
    EXPECT_FALSE(GetRegSetting("MainForm", "WindowState", QVariant()).isNull());

    // The password comes back into both boxes at the next load.
    form.reset();
    CallsDatabase::releaseConnection();
    MainForm& g = loadedForm();
    EXPECT_EQ(g.txtPassword->text(), "pw");
    EXPECT_EQ(g.txtPassword2->text(), "pw");
    EXPECT_EQ(g.cbClxServer->checkState(), Qt::Checked);
}

TEST_F(MainFormTest, LogCheckBoxWritesAtOnce)
{
    makeCallsDatabase();
    // The stored Log setting and the in-memory flag start equal, so the checkbox loads ticked.
    SaveRegSetting(QString(), "Log", "1");
    basFuncs::logFlags().log = true;
    MainForm& f = loadedForm();
    EXPECT_TRUE(f.cbTapiLog->isChecked());
    // Unticking writes "0" and clears the flag at once, without any SaveSettings call.
    f.cbTapiLog->setChecked(false);
    EXPECT_EQ(GetRegSetting(QString(), "Log", "").toString(), "0");
    EXPECT_FALSE(basFuncs::logFlags().log);
}

TEST_F(MainFormTest, SaveSettingsLeavesTheStoreUntouchedWhenNothingChanged)
{
    makeCallsDatabase();
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.SaveSettings());

    // Another program's view of the settings store.
    const QString name = QStringLiteral("other-program");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", name);
        other.setDatabaseName(registry::hivePath(registry::HKEY_CURRENT_USER));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        const auto dataVersion = [&q] {
            return q.exec("PRAGMA data_version") && q.next() ? q.value(0).toLongLong() : -1;
        };
        const qint64 before = dataVersion();
        // Every control still holds what the previous save stored, so this save must not commit.
        ASSERT_TRUE(f.SaveSettings());
        EXPECT_EQ(dataVersion(), before);

        f.txtCountryCode->setText("43");
        f.cbPopup->setChecked(!f.cbPopup->isChecked());
        ASSERT_TRUE(f.SaveSettings());
        EXPECT_NE(dataVersion(), before);
        // Committed: the other program reads the new text.
        ASSERT_TRUE(q.exec("SELECT data FROM vals WHERE name = 'CountryCode'") && q.next());
        // The stored bytes include a terminating zero, hence three bytes for "43".
        EXPECT_EQ(q.value(0).toByteArray(), QByteArray("43", 3));
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", "").toString(), "43");
    EXPECT_EQ(GetRegSetting("Options", "ShowPopup", "").toString(), f.cbPopup->isChecked() ? "1" : "0");
}
