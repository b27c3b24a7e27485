// The installed program running offscreen with the address book as its contact source. Started on an address book
// that would hold a reader for minutes (a card of 100,000 numbers, a tree of folders 2,000 deep, or cards whose
// "numbers" have 10,000 digits, which no telephone number has), a call offered while the buffer is filled is stored
// at once, and once the fill has ended the next call from the same caller is named from the buffer. Cards changed
// or deleted after the buffer's copy are never named, buffered or with buffering off. Cards that share a UID, and a
// good card after one without END, are each named by their own numbers, also at a second start.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using basCalindo::SaveRegSetting;

namespace {

// The names after the numbers, as some programs write them.
QByteArray card(const QByteArray& uid, const QByteArray& name, const QByteArray& tels)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + tels + "FN:" + name + "\r\nN:" + name +
           ";;;;\r\nEND:VCARD\r\n";
}

bool writeAt(int dirFd, const char* name, const QByteArray& bytes)
{
    const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

// `levels` nested folders "d" below `top`, each made relative to the one above, so that no path grows with the
// depth; a card every 100 levels.
bool nestFolders(const QString& top, int levels)
{
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; fd >= 0 && level <= levels; ++level) {
        const int below = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = below;
        if (fd >= 0 && level % 100 == 0 &&
            !writeAt(fd, "level.vcf",
                     card("level" + QByteArray::number(level), "Level",
                          "TEL:040" + QByteArray::number(1000000 + level) + "\r\n"))) {
            ::close(fd);
            return false;
        }
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A home with the program installed to monitor its first line, the address book its contact source and numbers
// read under the country code 49; the contacts folder, a writer of its cards, and the program's log.
class AddressBookHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(run.installMonitoring({firstLine}), "");
        SaveRegSetting(QString(), "Look4Update", "0");
        SaveRegSetting(QString(), "Log", "1");
        SaveRegSetting("Options", "DataSource", "2");
        SaveRegSetting("Options", "CountryCode", "49");
        ASSERT_TRUE(QDir().mkpath(contacts));
    }
    bool write(const QString& file, const QByteArray& text) const
    {
        QFile f(contacts + "/" + file);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    QByteArray log() const
    {
        QFile f(home.dataDir() + "protocol.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempHome home;
    MonitorRun run{home.path()};
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    const QString contacts = home.path() + "/pim/contacts";
    const QString data = home.dataDir() + "data.mdb";
};

struct Flood
{
    const char* name;
    int numbers;       // of one card
    int depth;         // of the folder tree below the contacts folder
    int longCards = 0; // cards with a "number" of 10,000 digits (ones that end with the caller's digits)
};

class AddressBookEndToEnd : public AddressBookHome, public ::testing::WithParamInterface<Flood>
{
};

TEST_P(AddressBookEndToEnd, ACallDuringTheFillIsStoredAtOnceAndTheNextIsNamedFromTheBuffer)
{
    ASSERT_TRUE(write("caller.vcf", card("caller", "Erika", "TEL;TYPE=home:030 1234567\r\n")));
    if (GetParam().numbers > 0) {
        QByteArray tels;
        for (int i = 0; i < GetParam().numbers; ++i)
            tels += "TEL:01" + QByteArray::number(10000000 + i) + "\r\n";
        ASSERT_TRUE(write("many.vcf", card("many", "Many", tels)));
    }
    ASSERT_TRUE(nestFolders(contacts, GetParam().depth));
    for (int i = 0; i < GetParam().longCards; ++i)
        ASSERT_TRUE(write(
            QStringLiteral("long%1.vcf").arg(i),
            card("long" + QByteArray::number(i), "Long", "TEL:" + QByteArray("0301234567").repeated(1000) + "\r\n")));

    ASSERT_EQ(run.startMonitor(firstLine), "");
    const QString first = run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, 30000));
    run.tapisim({"idle", "--call", first});

    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("buffered from the address book"); }, 30000));
    const QString second = run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    ASSERT_FALSE(second.isEmpty());
    const QString named = "SELECT IFNULL(CallerName, '') FROM Calls ORDER BY CallID";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sqlColumn(data, named).value(1) == "Erika"; }, 30000))
        << sqlColumn(data, named).join(',').toStdString();
    run.tapisim({"idle", "--call", second});
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

// The buffer holds the numbers of its last copy. A card changed since (its number moved to another card) or
// deleted is never named from it: with buffering off the buffer is not read, and with it on the card the buffer
// names is read and passed over, the folders are searched directly, and the next copy is made soon.
class AddressBookChangedCards : public AddressBookHome, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AddressBookChangedCards, ACallIsNamedByTheCardThatHoldsTheNumberNow)
{
    const bool buffering = GetParam();
    ASSERT_TRUE(write("bert.vcf", card("bert", "Bert", "TEL;TYPE=home:040 7654321\r\n")));
    ASSERT_TRUE(write("gone.vcf", card("gone", "Gone", "TEL;TYPE=home:030 1234567\r\n")));
    const QByteArray copied = "2 numbers buffered from the address book";

    // A copy of the cards as they were.
    ASSERT_EQ(run.startMonitor(firstLine), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains(copied); }, 30000));

    // Bert's number moves to Dora's card, and Gone's card is deleted.
    ASSERT_TRUE(write("bert.vcf", card("bert", "Bert", "TEL;TYPE=home:040 1111111\r\n")));
    ASSERT_TRUE(write("dora.vcf", card("dora", "Dora", "TEL;TYPE=work:040 7654321\r\n")));
    ASSERT_TRUE(QFile::remove(contacts + "/gone.vcf"));
    if (!buffering)
        SaveRegSetting("Outlook", "BufferContacts", "0");

    const QString named = "SELECT IFNULL(CallerName, '') FROM Calls ORDER BY CallID";
    const QString deleted = run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    ASSERT_FALSE(deleted.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, 30000));
    run.tapisim({"idle", "--call", deleted});
    const QString moved = run.tapisim({"offer", "--line", "0", "--from", "0407654321", "--to", "5551"});
    ASSERT_FALSE(moved.isEmpty());
    // The lookups answer in the order of the calls: once the second is named, the first has been looked up.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sqlColumn(data, named) == QStringList{"", "Dora"};
        },
        30000))
        << sqlColumn(data, named).join(',').toStdString();
    run.tapisim({"idle", "--call", moved});
    EXPECT_FALSE(log().contains("Bert"));
    EXPECT_FALSE(log().contains("Error while looking up"));

    if (buffering) {
        // The next copy comes soon (another may follow it, asked for by the second call while it was made), and
        // the buffer names Dora from then on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(copied) >= 2; }, 30000));
        const QString again = run.tapisim({"offer", "--line", "0", "--from", "0407654321", "--to", "5551"});
        ASSERT_FALSE(again.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return sqlColumn(data, named).value(2) == "Dora"; }, 30000))
            << sqlColumn(data, named).join(',').toStdString();
        run.tapisim({"idle", "--call", again});
        EXPECT_TRUE(log().contains("Found address book contact (buffered): id: dora number: 040 7654321"));
    } else {
        EXPECT_EQ(log().count(copied), 1);
    }
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

// Cards as people and programs leave them: a card copied and edited keeps its UID, and an export holds a card
// without END before a good one. Each card is named by its own number, buffered and with buffering off; the card
// without END is skipped with a log line that says where it begins. At a second start the first call is named from
// the buffer of the first, its card read from its one file.
class AddressBookCardsEndToEnd : public AddressBookHome, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AddressBookCardsEndToEnd, EveryGoodCardIsNamedByItsOwnNumber)
{
    const bool buffering = GetParam();
    SaveRegSetting("Outlook", "BufferContacts", buffering ? "1" : "0");
    ASSERT_TRUE(write("anna.vcf", card("same", "Anna One", "TEL;TYPE=home:+49 30 1111111\r\n")));
    ASSERT_TRUE(write("bert.vcf", card("same", "Bert Two", "TEL;TYPE=home:+49 40 2222222\r\n")));
    ASSERT_TRUE(write("export.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Broken Card\r\nTEL:030 3333333\r\n" +
                                        card("gina", "Gina Good", "TEL;TYPE=work:040 4444444\r\n")));
    const QString named = "SELECT IFNULL(CallerName, '') || '|' || IFNULL(CallerGUID, '') FROM Calls ORDER BY CallID";
    // A call from the number, ended once it is stored with a name or none; what was stored.
    const auto call = [&](const QString& from, const QString& expected) {
        const qsizetype before = sqlColumn(data, named).size();
        const QString id = run.tapisim({"offer", "--line", "0", "--from", from, "--to", "5551"});
        EXPECT_FALSE(id.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return sqlColumn(data, named).value(int(before)) == expected; }, 30000))
            << from.toStdString() << ": " << sqlColumn(data, named).join(',').toStdString();
        run.tapisim({"idle", "--call", id});
    };

    ASSERT_EQ(run.startMonitor(firstLine), "");
    if (buffering) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("3 numbers buffered from the address book"); }, 30000));
    }
    call("0301111111", "Anna One|same?card=contacts/anna.vcf");
    call("0402222222", "Bert Two|same?card=contacts/bert.vcf");
    call("0404444444", "Gina Good|gina?card=contacts/export.vcf#2");
    call("0303333333", "|");
    EXPECT_TRUE(log().contains("The card \"Broken Card\" on line 1 of " + QFile::encodeName(contacts) +
                               "/export.vcf does not end"))
        << log().toStdString();
    EXPECT_EQ(log().count("(buffered)"), buffering ? 3 : 0);
    EXPECT_FALSE(log().contains("Error while looking up"));

    if (buffering) {
        // The second start: its first call comes as soon as the line is open.
        run.monitor.terminate();
        ASSERT_TRUE(run.monitor.waitForFinished(30000));
        ASSERT_EQ(run.startMonitor(firstLine), "");
        call("0402222222", "Bert Two|same?card=contacts/bert.vcf");
        // The log begins anew at every start.
        EXPECT_EQ(log().count("Found address book contact (buffered): id: same number: +49 40 2222222"), 1)
            << log().toStdString();
    }
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Buffering, AddressBookCardsEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "On" : "Off");
                         });

INSTANTIATE_TEST_SUITE_P(Buffering, AddressBookChangedCards, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BetweenTwoCopies" : "Off");
                         });

INSTANTIATE_TEST_SUITE_P(Floods, AddressBookEndToEnd,
                         ::testing::Values(Flood{"ACardOf100000Numbers", 100000, 0},
                                           Flood{"AFolderTree2000Deep", 0, 2000},
                                           Flood{"CardsOf10000DigitNumbers", 0, 0, 2000}),
                         [](const ::testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

} // namespace
