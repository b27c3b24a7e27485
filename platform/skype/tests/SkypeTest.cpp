/*
 * Tests the Skype client against a temporary home. Each test writes a friend-list file, points the
 * SkypePath setting at it, attaches a fresh client, and then checks the status, the error text and
 * the friends. The cases cover order and fields, removal of control characters and cutting of long
 * texts, an empty list, a missing setting or file, creation by class identifier, and a
 * parameterised set of files that must be refused as unreadable.
 */
#include "platform/skype/Skype.h"

#include "platform/ansi/FieldSizes.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace skype;

namespace {

class SkypeTest : public TempHomeTest
{
protected:
    QString listFile() const { return home.file(QStringLiteral("friends.json")); }

    void pointAt(const QString& path)
    {
        // The path is stored as UTF-8 with a trailing NUL, which friendsFilePath cuts off before
        // it decodes the path.
        registry::setValue(registry::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\skype\\phone"),
                           QStringLiteral("SkypePath"), registry::REG_SZ, path.toUtf8() + '\0');
    }

    void writeList(const QByteArray& text)
    {
        QFile f(listFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // The setting is pointed at the file only after the file is written, so an attach sees the
        // finished list.
        pointAt(listFile());
    }

    std::unique_ptr<Skype> attached()
    {
        auto client = std::make_unique<Skype>();
        // Attach ignores both arguments; they are passed only to match the defaults.
        client->Attach(5, true);
        return client;
    }
};

TEST_F(SkypeTest, FriendsComeInFileOrderWithTheirSixTexts)
{
    writeList(R"([{"handle":"zed.k","fullName":"Zed Kay","country":"Ireland","phoneHome":"+353 1 555",
                   "phoneOffice":"+353 1 556","phoneMobile":"+353 87 557"},
                  {"handle":"anna"}])");
    const auto client = attached();
    ASSERT_EQ(client->AttachmentStatus(), kStatusOnline);
    const std::unique_ptr<UserCollection> friends(client->Friends());
    ASSERT_EQ(friends->Count(), 2);
    const std::unique_ptr<User> first(friends->Item(1));
    EXPECT_EQ(first->Handle(), "zed.k");
    EXPECT_EQ(first->FullName(), "Zed Kay");
    EXPECT_EQ(first->Country(), "Ireland");
    EXPECT_EQ(first->PhoneHome(), "+353 1 555");
    EXPECT_EQ(first->PhoneOffice(), "+353 1 556");
    EXPECT_EQ(first->PhoneMobile(), "+353 87 557");
    const std::unique_ptr<User> second(friends->Item(2));
    EXPECT_EQ(second->Handle(), "anna");
    EXPECT_TRUE(second->FullName().isEmpty());
    // Both sides of the range 1..Count must throw.
    EXPECT_THROW(friends->Item(3), ComError);
    EXPECT_THROW(friends->Item(0), ComError);
}

TEST_F(SkypeTest, FriendsTextsComeInWithoutControlsAndCutToTheirColumns)
{
    // JSON escapes carry the controls: an escape sequence (removed whole), BEL, a right-to-left override, a tab, an
    // isolate, DEL.
    writeList(QByteArray(R"([{"handle":"ev\u001b[2Jil","fullName":"Eve\u0007\u202elyn\tM\u2066",)") +
              R"("country":"\u007fIreland","phoneHome":"+353\u202e 1\u0000 555","phoneOffice":")" +
              QByteArray(400, '5') + R"("}])");
    const auto client = attached();
    const std::unique_ptr<UserCollection> friends(client->Friends());
    ASSERT_EQ(friends->Count(), 1);
    const std::unique_ptr<User> user(friends->Item(1));
    EXPECT_EQ(user->Handle(), "evil");
    EXPECT_EQ(user->FullName(), "Evelyn M");
    EXPECT_EQ(user->Country(), "Ireland");
    EXPECT_EQ(user->PhoneHome(), "+353 1 555");
    // A number is cut past the longest text that still reads as one; the import fits it to its column.
    EXPECT_EQ(user->PhoneOffice(), QString(fieldsize::kNumberAsItCame, QLatin1Char('5')));
}

TEST_F(SkypeTest, AnEmptyListIsAClientWithNoFriends)
{
    writeList("[]");
    const auto client = attached();
    EXPECT_EQ(client->AttachmentStatus(), kStatusOnline);
    EXPECT_EQ(std::unique_ptr<UserCollection>(client->Friends())->Count(), 0);
}

TEST_F(SkypeTest, InstalledFollowsTheSettingAndAMissingFileIsNotRunning)
{
    // The temporary home starts with no SkypePath, so the client is neither installed nor running.
    EXPECT_FALSE(isInstalled());
    EXPECT_EQ(attached()->AttachmentStatus(), kStatusNotRunning);
    // Once the setting names a file that was never written, the client is installed but still not
    // running, and the message names the path.
    pointAt(listFile());
    EXPECT_TRUE(isInstalled());
    const auto client = attached();
    EXPECT_EQ(client->AttachmentStatus(), kStatusNotRunning);
    EXPECT_TRUE(client->lastError().contains(listFile()));
}

TEST_F(SkypeTest, TheClassIsCreatedByItsIdentifier)
{
    // The second call must do nothing; creation by identifier still yields a Skype object.
    registerClass();
    registerClass();
    auto object = ClassRegistry::instance().create(kClassId);
    EXPECT_NE(qobject_cast<Skype*>(object.get()), nullptr);
}

struct BadList
{
    const char* name;
    QByteArray text;
    const char* reason; // a part of the error text besides the file name
};

class BadLists : public SkypeTest, public ::testing::WithParamInterface<BadList>
{
};

TEST_P(BadLists, AreUnreadableWithTheFileAndTheReasonNamed)
{
    writeList(GetParam().text);
    const auto client = attached();
    EXPECT_EQ(client->AttachmentStatus(), kStatusUnreadable);
    EXPECT_TRUE(client->lastError().contains(listFile())) << client->lastError().toStdString();
    EXPECT_TRUE(client->lastError().contains(QLatin1String(GetParam().reason), Qt::CaseInsensitive))
        << client->lastError().toStdString();
    // Attach clears earlier friends first, so a refused file leaves an empty collection.
    EXPECT_EQ(std::unique_ptr<UserCollection>(client->Friends())->Count(), 0);
}

// "Invalid" ends in a trailing comma, and "TooDeep" nests ten thousand arrays; both are parser
// errors whose message carries an offset. "TooLarge" is kMaxFileSize spaces plus two brackets, two
// bytes over the limit, so it is refused by size before it is parsed.
INSTANTIATE_TEST_SUITE_P(
    Files, BadLists,
    ::testing::Values(BadList{"Invalid", R"([{"handle": "a",])", "offset"},
                      BadList{"NotAnArray", R"({"handle": "a"})", "not a JSON array"},
                      BadList{"TooDeep", QByteArray(10000, '[') + QByteArray(10000, ']'), "offset"},
                      BadList{"TooLarge", "[" + QByteArray(kMaxFileSize, ' ') + "]", "larger than"}),
    [](const ::testing::TestParamInfo<BadList>& info) { return std::string(info.param.name); });

} // namespace
