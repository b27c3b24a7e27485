#include "common/LogFile.h"

#include "common/Settings.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Restores the program-wide switches after each test.
class LogFileTest : public TempHomeTest
{
protected:
    void TearDown() override { basFuncs::logFlags() = saved; }
    basFuncs::LogFlags saved = basFuncs::logFlags();
};

QByteArray readLog()
{
    QFile f(basFuncs::LogFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

TEST_F(LogFileTest, WritesOnlyWhileDebugOrLogIsOn)
{
    struct Case
    {
        bool debug;
        bool log;
        bool writes;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "debug " << c.debug << " log " << c.log);
        QFile::remove(basFuncs::LogFilePath());
        basFuncs::logFlags() = {c.debug, c.log};
        basFuncs::LogToFile("first");
        basFuncs::LogToFile("second");
        if (!c.writes) {
            EXPECT_FALSE(QFile::exists(basFuncs::LogFilePath()));
            continue;
        }
        const QList<QByteArray> lines = readLog().split('\n');
        // Two lines, each ended by CR LF, so the split leaves one empty tail.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].endsWith(": first\r"));
        EXPECT_TRUE(lines[1].endsWith(": second\r"));
        EXPECT_TRUE(lines[2].isEmpty());
    }
}

// A caller's name or number in a line never sends escapes to the terminal that shows the log; a report's
// own line breaks stay.
TEST_F(LogFileTest, ControlCharactersOtherThanLineBreaksNeverReachTheFile)
{
    basFuncs::logFlags() = {false, true};
    basFuncs::LogToFile(QString::fromUtf16(
        u"Found contact for 030\t1: Eve\x1b[2J\x07\u202e\u009b31m\u200b\nsecond line\x1b]0;x\x07\u2028end\u2068"));
    const QByteArray written = readLog();
    EXPECT_TRUE(written.endsWith(": Found contact for 030 1: Eve31m\r\nsecond line end\r\n")) << written.constData();
}

TEST_F(LogFileTest, LineStartsWithTheGeneralDate)
{
    basFuncs::logFlags() = {false, true};
    const QDateTime before = QDateTime::currentDateTime();
    basFuncs::LogToFile("Calindo started");
    const QDateTime after = QDateTime::currentDateTime();
    const QString line = QString::fromUtf8(readLog());
    const QString a = basFuncs::GeneralDate(before) + ": Calindo started\r\n";
    const QString b = basFuncs::GeneralDate(after) + ": Calindo started\r\n";
    EXPECT_TRUE(line == a || line == b) << line.toStdString();
}

TEST_F(LogFileTest, GeneralDateShowsTheDateAloneAtMidnight)
{
    const QDate day(2024, 3, 5);
    const QString date = QLocale::system().toString(day, QLocale::ShortFormat);
    EXPECT_EQ(basFuncs::GeneralDate(QDateTime(day, QTime(0, 0))), date);
    EXPECT_EQ(basFuncs::GeneralDate(QDateTime(day, QTime(0, 0, 1))), date + " 00:00:01");
    EXPECT_EQ(basFuncs::GeneralDate(QDateTime(day, QTime(17, 4, 9))), date + " 17:04:09");
}

TEST_F(LogFileTest, AFailingWriteIsSwallowed)
{
    basFuncs::logFlags() = {true, true};
    ASSERT_TRUE(QDir(home.dataDir()).removeRecursively());
    basFuncs::LogToFile("lost");
    EXPECT_FALSE(QFile::exists(basFuncs::LogFilePath()));
}

TEST_F(LogFileTest, SwitchesAreOnOnlyWhenTheirSettingReadsAsOne)
{
    struct Case
    {
        const char* value; // nullptr: not set
        bool on;
    };
    const Case cases[] = {{nullptr, false}, {"0", false}, {"1", true},     {" 1 ", true}, {"1.0", true},
                          {"2", false},     {"", false},  {"True", false}, {"yes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        for (const char* name : {"Debug", "Log"}) {
            if (c.value)
                basCalindo::SaveRegSetting("", name, c.value);
            else
                basCalindo::SaveRegSetting("", name, "0");
        }
        if (!c.value) {
            // A fresh home has neither value.
            TempHome fresh;
            basFuncs::LoadLogFlags();
        } else {
            basFuncs::LoadLogFlags();
        }
        EXPECT_EQ(basFuncs::logFlags().debug, c.on);
        EXPECT_EQ(basFuncs::logFlags().log, c.on);
    }
}

// The log holds callers' numbers and names: only its owner may read it. The file stays open between
// lines, yet a log removed meanwhile (as the program's start removes the last one) is made again.
TEST_F(LogFileTest, LogIsPrivateAndComesBackAfterItWasRemoved)
{
    basFuncs::logFlags() = {false, true};
    QFile::remove(basFuncs::LogFilePath());
    basFuncs::LogToFile("first");
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(basFuncs::LogFilePath()) & others);
    EXPECT_TRUE(QFile::permissions(basFuncs::LogFilePath()) & QFileDevice::WriteOwner);

    ASSERT_TRUE(QFile::remove(basFuncs::LogFilePath()));
    basFuncs::LogToFile("after the removal");
    const QByteArray text = readLog();
    EXPECT_TRUE(text.endsWith(": after the removal\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("first"));
    EXPECT_FALSE(QFile::permissions(basFuncs::LogFilePath()) & others);
}
