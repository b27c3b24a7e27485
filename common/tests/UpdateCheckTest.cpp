// The update check's steps with a fake page fetch and reply document, an injected clock, answered
// boxes and a recording shell.

#include "common/UpdateCheck.h"

#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QMap>
#include <gtest/gtest.h>

using basCalindo::CheckForUpdate;
using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

using Reply = QMap<QString, QString>;

// A document whose values are given by path; a text that is not "<xml>" loads as an empty document.
class FakeReply : public basCalindo::UpdateReplyDocument
{
public:
    explicit FakeReply(Reply values) : m_values(std::move(values)) {}
    // Only the exact body "<xml>" keeps the values the test gave; any other body, such as a
    // cut-off page, clears them, so every later lookup reads as empty, as a reply that could not
    // be read would.
    void setXml(const QString& text) override
    {
        if (text != QLatin1String("<xml>"))
            m_values.clear();
    }
    // QMap::value returns an empty QString for a path that was never set, so a missing element and
    // an empty one read the same to the update check.
    QString getElementValue(const QString& path) override { return m_values.value(path); }

private:
    Reply m_values;
};

// Each field below is read at call time, so a test sets status, body, reply, canCreate or clock
// before calling CheckForUpdate. Every requested address is kept in urls in order.
class FakeServices : public basCalindo::UpdateServices
{
public:
    // The address is recorded before any answer is given, so urls.size() counts every request the
    // check made, including those answered with an error status.
    int GetHTTPPage(const QString& url, QByteArray& page) override
    {
        urls.append(url);
        page = body;
        return status;
    }
    // The page comes at once, as the fetch above gives it.
    void GetHTTPPageLater(const QString& url, PageDone done) override
    {
        QByteArray page;
        // Going through GetHTTPPage records the address in urls too, so both fetch paths are
        // counted the same way.
        const int result = GetHTTPPage(url, page);
        done(result, page);
    }
    std::unique_ptr<basCalindo::UpdateReplyDocument> createDocument() override
    {
        // With canCreate false the check gets no document at all, which is the path where the
        // reply cannot be parsed.
        if (!canCreate)
            return nullptr;
        // Each call copies reply into a fresh document, so a test that changes reply between two
        // checks sees the new values on the next one.
        return std::make_unique<FakeReply>(reply);
    }
    // The default clock formats as the stamp "202501160930" that the tests expect: twelve digits
    // of year, month, day, hour and minute.
    QDateTime now() const override { return clock; }
    // This version is sent as the V= parameter of every request and is compared with the reply's
    // ActVersion in the offer cases.
    QString ownVersion() const override { return QStringLiteral("1.5.0"); }

    QDateTime clock = QDateTime(QDate(2025, 1, 16), QTime(9, 30));
    // 200 is the only status under which the tests expect the reply to be acted on; 404, 0 and -1
    // each make the check return false.
    int status = 200;
    QByteArray body = "<xml>";
    Reply reply;
    bool canCreate = true;
    QStringList urls;
};

// SetUp answers every box Yes and swaps the shell for a recorder. TearDown clears the launcher so
// the recording lambda, which captures this, cannot run after the fixture is gone.
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is the default answer. The offer cases replace it per case, which lets one case say
        // No.
        boxes.answer(msgbox::vbYes);
        mShellExecute::SetShellLauncher([this](const mShellExecute::ShellRequest& request) {
            opened.append(request.file);
            return 42;
        });
    }
    void TearDown() override { mShellExecute::SetShellLauncher({}); }

    // The "<missing>" default lets a test tell a LastUpdateCheck that was never written apart from
    // one written empty.
    QString lastCheck() const { return GetRegSetting(QString(), "LastUpdateCheck", "<missing>").toString(); }
    // The result holds the prompt of every box shown, in the order they appeared, so a test can
    // check both which boxes came up and their order.
    QStringList prompts() const
    {
        QStringList result;
        for (const auto& box : boxes.shown())
            result.append(box.request.prompt);
        return result;
    }

    TempHome home;
    MsgBoxSeam boxes;
    FakeServices services;
    QStringList opened;
};

// A nullptr setting is never written, while "" is written as an empty value; the cases treat these
// as different inputs. due is both the expected result and whether exactly one request is made.
struct DueCase
{
    const char* name;
    const char* interval; // nullptr: not stored
    const char* last;     // nullptr: not stored
    QDateTime now;
    bool due;
};

class UpdateCheckDue : public UpdateCheck, public ::testing::WithParamInterface<DueCase>
{
};

TEST_P(UpdateCheckDue, AsksOnlyWhenTheIntervalHasPassed)
{
    const DueCase& c = GetParam();
    if (c.interval)
        SaveRegSetting(QString(), "UpdateInterVal", c.interval);
    if (c.last)
        SaveRegSetting(QString(), "LastUpdateCheck", c.last);
    services.clock = c.now;
    const bool result = CheckForUpdate(false, services);
    EXPECT_EQ(services.urls.size(), c.due ? 1 : 0);
    EXPECT_EQ(result, c.due);
    // When the check is due, the stamp moves to now. Otherwise the stored value stays as it was,
    // or stays absent.
    EXPECT_EQ(lastCheck(), c.due ? basCalindo::UpdateCheckStamp(c.now) : QString(c.last ? c.last : "<missing>"));
}

const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 0));

// With no last check, an interval of 20 is due and 21 is not, as is the default interval. With an
// interval of 14 from the same stored stamp, 9 days later is not due, 15 days is, and exactly 14
// days also is. An empty stamp is always due. "9", which the case name says sorts after every date
// stamp, is never due.
INSTANTIATE_TEST_SUITE_P(Intervals, UpdateCheckDue,
                         ::testing::Values(DueCase{"MissingLastCheckInterval20", "20", nullptr, kNow, true},
                                           DueCase{"MissingLastCheckInterval21", "21", nullptr, kNow, false},
                                           DueCase{"MissingLastCheckDefaultInterval", nullptr, nullptr, kNow, true},
                                           DueCase{"NineDaysAfter", "14", "202501011200",
                                                   QDateTime(QDate(2025, 1, 10), QTime(12, 0)), false},
                                           DueCase{"FifteenDaysAfter", "14", "202501011200",
                                                   QDateTime(QDate(2025, 1, 16), QTime(12, 0)), true},
                                           DueCase{"ExactlyTheInterval", "14", "202501011200",
                                                   QDateTime(QDate(2025, 1, 15), QTime(12, 0)), true},
                                           DueCase{"EmptyLastCheck", "14", "", kNow, true},
                                           DueCase{"LastCheckSortingAfterEveryDate", "14", "9", kNow, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither the 30-day interval nor the "9" stamp, which on its own would never be due, stops a
// forced run. The run still requests once and writes the current stamp.
TEST_F(UpdateCheck, ForcedRunIgnoresTheIntervalAndEndsAMovingDefault)
{
    SaveRegSetting(QString(), "UpdateInterVal", "30");
    SaveRegSetting(QString(), "LastUpdateCheck", "9");
    EXPECT_TRUE(CheckForUpdate(true, services));
    EXPECT_EQ(lastCheck(), "202501160930");
    EXPECT_EQ(services.urls.size(), 1);
}

TEST_F(UpdateCheck, IntervalThatDoesNotConvertEndsBeforeTheRequest)
{
    // Each round first resets the stamp to a long-past value, so the stamp assertion shows that
    // this round, not an earlier one, wrote it. No round sends a request.
    for (const char* interval : {"often", "40000", ""}) {
        SaveRegSetting(QString(), "UpdateInterVal", interval);
        SaveRegSetting(QString(), "LastUpdateCheck", "200001010000");
        EXPECT_FALSE(CheckForUpdate(false, services)) << interval;
        EXPECT_EQ(lastCheck(), "202501160930") << interval;
    }
    EXPECT_TRUE(services.urls.isEmpty());
}

// No UpdateURL is stored, so the first request uses the default address followed by the version
// parameter. The value written back differs from kDefaultUpdateURL when read plainly, and equals
// it when read with the extra true argument.
TEST_F(UpdateCheck, DefaultAddressIsStoredScrambledAndAskedWithTheVersion)
{
    EXPECT_TRUE(CheckForUpdate(true, services));
    ASSERT_EQ(services.urls.size(), 1);
    EXPECT_EQ(services.urls.first(), "https://www.veloran.com/getactversion.php?prog=calindo&V=1.5.0");
    const QString stored = GetRegSetting(QString(), "UpdateURL", QString()).toString();
    EXPECT_NE(stored, basCalindo::kDefaultUpdateURL);
    EXPECT_EQ(GetRegSetting(QString(), "UpdateURL", QString(), true).toString(), basCalindo::kDefaultUpdateURL);
}

// An https address is requested with &V= and the version appended. The http one is refused before
// any request: urls keeps just the first address. The refused run still writes the stamp, which
// was reset just before it.
TEST_F(UpdateCheck, StoredAddressIsAskedOnlyOverHttps)
{
    SaveRegSetting(QString(), "UpdateURL", "https://updates.example.org/v?p=c", true);
    EXPECT_TRUE(CheckForUpdate(true, services));
    SaveRegSetting(QString(), "UpdateURL", "http://updates.example.org/v?p=c", true);
    SaveRegSetting(QString(), "LastUpdateCheck", "200001010000");
    EXPECT_FALSE(CheckForUpdate(true, services));
    EXPECT_EQ(services.urls, QStringList{"https://updates.example.org/v?p=c&V=1.5.0"});
    EXPECT_EQ(lastCheck(), "202501160930");
}

TEST_F(UpdateCheck, ReplyThatIsNotHandledStillSetsTheLastCheck)
{
    // 404, 0 and -1 each make the check return false while still writing the stamp. The ShowMsgBox
    // value in the reply is never shown, as the empty prompts check at the end covers every round.
    for (const int status : {404, 0, -1}) {
        services.status = status;
        services.reply = {{"ShowMsgBox", "hello"}};
        SaveRegSetting(QString(), "LastUpdateCheck", "200001010000");
        EXPECT_FALSE(CheckForUpdate(false, services)) << status;
        EXPECT_EQ(lastCheck(), "202501160930");
    }
    services.status = 200;
    // A good status with no document to parse also returns false and shows nothing.
    services.canCreate = false;
    EXPECT_FALSE(CheckForUpdate(true, services));
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(UpdateCheck, ReplyThatIsNoXmlIsAnEmptyDocument)
{
    // The truncated body makes FakeReply drop its values, so the newer ActVersion and the
    // ShowMsgBox text are never seen. The check still returns true, with no box shown and no page
    // opened.
    services.body = "<ActVersion>9.0</ActVersi";
    services.reply = {{"ActVersion", "9.0"}, {"ShowMsgBox", "hello"}};
    EXPECT_TRUE(CheckForUpdate(true, services));
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

struct OfferCase
{
    const char* name;
    const char* actVersion;
    // answer is what the box returns. result, prompts and opened are the expected return value,
    // the box texts in order, and the pages opened in order.
    const char* ask;   // IfUpdate/AskUpdateBox; nullptr: missing
    const char* style; // IfUpdate/AskUpdateBoxStyle
    int answer;
    bool result;
    QStringList prompts;
    QStringList opened;
};

class UpdateCheckOffer : public UpdateCheck, public ::testing::WithParamInterface<OfferCase>
{
};

TEST_P(UpdateCheckOffer, ShowsAndOpensWhatTheReplyAsks)
{
    const OfferCase& c = GetParam();
    boxes.answer(c.answer);
    // Every case also carries a ForceURL and a ShowMsgBox. They show that the notice and the
    // forced page come after the offer, and that they appear even when no offer is made.
    services.reply = {{"ActVersion", c.actVersion},
                      {"IfUpdate/AskUpdateBoxStyle", c.style},
                      {"IfUpdate/UpdateURL", "https://www.veloran.com/download"},
                      {"ForceURL", "https://www.veloran.com/news"},
                      {"ShowMsgBox", "Server notice"}};
    // Inserting the ask key only when c.ask is set makes a missing key differ from an ask value of
    // "0".
    if (c.ask)
        services.reply.insert("IfUpdate/AskUpdateBox", c.ask);
    EXPECT_EQ(CheckForUpdate(true, services), c.result);
    EXPECT_EQ(prompts(), c.prompts);
    EXPECT_EQ(opened, c.opened);
    // The stamp is written in every case, including the ones where the check returns false.
    EXPECT_EQ(lastCheck(), "202501160930");
}

// Without an UpdateMsg in the reply, this is the offer text for ActVersion "2.0". The two
// sentences are split by a carriage return.
const QString kOffer = "There is a newer version 2.0 of Calindo available.\rDo you want to open the downloadpage now?";
const QString kDownload = "https://www.veloran.com/download";
const QString kNews = "https://www.veloran.com/news";

// The offer box appears only when ActVersion is newer than the check's version and AskUpdateBox is
// "1". Yes opens the download page before the news page. "0" and "2" skip the box. A newer version
// with the ask key missing, or with a style that is not a number, returns false and shows and
// opens nothing. An older version with the same gaps still returns true, so those values matter
// only for a newer version.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateCheckOffer,
    ::testing::Values(
        OfferCase{
            "NewerAnsweredYes", "2.0", "1", "4", msgbox::vbYes, true, {kOffer, "Server notice"}, {kDownload, kNews}},
        OfferCase{"NewerAnsweredNo", "2.0", "1", "4", msgbox::vbNo, true, {kOffer, "Server notice"}, {kNews}},
        OfferCase{"NewerWithoutBox", "2.0", "0", "4", msgbox::vbYes, true, {"Server notice"}, {kNews}},
        OfferCase{"NewerWithBox2", "2.0", "2", "4", msgbox::vbYes, true, {"Server notice"}, {kNews}},
        OfferCase{"SameVersion", "1.5.0", "1", "4", msgbox::vbYes, true, {"Server notice"}, {kNews}},
        OfferCase{"OlderVersion", "1.4.9", "1", "4", msgbox::vbYes, true, {"Server notice"}, {kNews}},
        OfferCase{"NoVersion", "", "1", "4", msgbox::vbYes, true, {"Server notice"}, {kNews}},
        OfferCase{"NewerWithoutAskValue", "2.0", nullptr, "4", msgbox::vbYes, false, {}, {}},
        OfferCase{"NewerWithStyleThatIsNoNumber", "2.0", "1", "yes/no", msgbox::vbYes, false, {}, {}},
        OfferCase{"OlderWithoutAskValue", "1.0", nullptr, "", msgbox::vbYes, true, {"Server notice"}, {kNews}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheck, OfferUsesTheServersMessageWithTheBoxStyle)
{
    // The top-level UpdateMsg, not IfUpdate/UpdateMsg, becomes the prompt. The style number 292 is
    // passed to the box unchanged, and the box is titled with the product name.
    services.reply = {{"ActVersion", "1.6"},
                      {"IfUpdate/UpdateMsg", "x"},
                      {"UpdateMsg", "Version 1.6 fixes the popup"},
                      {"IfUpdate/AskUpdateBox", "1"},
                      {"IfUpdate/AskUpdateBoxStyle", "292"}};
    EXPECT_TRUE(CheckForUpdate(true, services));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().request.prompt, "Version 1.6 fixes the popup");
    EXPECT_EQ(boxes.shown().first().request.style, 292);
    EXPECT_EQ(boxes.shown().first().request.title, MsgBox::productName());
}

TEST_F(UpdateCheck, PagesOtherThanWebAddressesAreNeverOpened)
{
    // The return value is ignored here, since the test only checks what gets opened. Of the four
    // ForceURL values, only the http address reaches the shell.
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "http://ok.example/"}) {
        services.reply = {{"ForceURL", address}};
        CheckForUpdate(true, services);
    }
    EXPECT_EQ(opened, QStringList{"http://ok.example/"});
}

TEST_F(UpdateCheck, SettingsAreWrittenUntilTheFirstEmptyValueAndOnlyAllowedOnes)
{
    // Builds paths such as SetRegVal/RegVal[@id=3]/Val. An empty Path writes to the top section.
    const auto entry = [](int n, const char* part) {
        return QStringLiteral("SetRegVal/RegVal[@id=%1]/%2").arg(n).arg(part);
    };
    // Entries are read from id 0 upward. Allowed ones (0 and 1) are written. Refused ones (2 and
    // 3) are skipped without ending the walk. The walk stops at the first id that has no value,
    // here id 4.
    services.reply = {{entry(0, "Val"), "30"},
                      {entry(0, "Path"), ""},
                      {entry(0, "Name"), "UpdateInterVal"},
                      {entry(1, "Val"), "1"},
                      {entry(1, "Path"), "Warnings"},
                      {entry(1, "Name"), "WarnOldVersion"},
                      {entry(2, "Val"), "evil.Connection"},
                      {entry(2, "Path"), "ConnectionPlugins"},
                      {entry(2, "Name"), "Evil"},
                      {entry(3, "Val"), "/tmp/elsewhere.mdb"},
                      {entry(3, "Path"), "Options"},
                      {entry(3, "Name"), "Database"},
                      {entry(5, "Val"), "0"},
                      {entry(5, "Path"), ""},
                      {entry(5, "Name"), "Look4Update"}};
    EXPECT_TRUE(CheckForUpdate(true, services));
    EXPECT_EQ(GetRegSetting(QString(), "UpdateInterVal", "none").toString(), "30");
    EXPECT_EQ(GetRegSetting("Warnings", "WarnOldVersion", "none").toString(), "1");
    EXPECT_EQ(GetRegSetting("ConnectionPlugins", "Evil", "none").toString(), "none");
    EXPECT_EQ(GetRegSetting("Options", "Database", "none").toString(), "none");
    // Entry 4 is missing, so entry 5 is never reached.
    EXPECT_EQ(GetRegSetting(QString(), "Look4Update", "none").toString(), "none");
}

// The list ignores case in both name and section. Any name is allowed in the Warnings section but
// an empty one is not. Subsections, other sections, the update address and the last-check stamp
// are all refused.
TEST(UpdateCheckSettings, ServerMayWriteOnlyTheListedSettings)
{
    using basCalindo::ServerMayWriteSetting;
    EXPECT_TRUE(ServerMayWriteSetting("", "Look4Update"));
    EXPECT_TRUE(ServerMayWriteSetting("", "updateinterval"));
    EXPECT_TRUE(ServerMayWriteSetting("warnings", "AnyWarning"));
    EXPECT_FALSE(ServerMayWriteSetting("", "UpdateURL"));
    EXPECT_FALSE(ServerMayWriteSetting("", "LastUpdateCheck"));
    EXPECT_FALSE(ServerMayWriteSetting("Warnings", ""));
    EXPECT_FALSE(ServerMayWriteSetting("Warnings\\Sub", "x"));
    EXPECT_FALSE(ServerMayWriteSetting("ReversePlugins", "x"));
}

} // namespace
