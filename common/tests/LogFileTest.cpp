#include "common/LogFile.h"

#include "common/Settings.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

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

namespace {

// Every line of the log as it stands, each checked to be whole: the general date, ": ", the text and CR LF.
QStringList wholeLines(const QByteArray& log)
{
    QStringList lines;
    const QRegularExpression whole(QStringLiteral(R"(^[^:\r\n]+ \d\d:\d\d:\d\d: [^\r\n]*\r$)"));
    const QList<QByteArray> raw = log.split('\n');
    EXPECT_TRUE(raw.last().isEmpty()) << "the log ends within a line: " << raw.last().toStdString();
    for (qsizetype i = 0; i + 1 < raw.size(); ++i) {
        const QString line = QString::fromUtf8(raw[i]);
        EXPECT_TRUE(whole.match(line).hasMatch()) << "a torn line: " << line.toStdString();
        lines << line.mid(line.indexOf(QStringLiteral(": ")) + 2).chopped(1);
    }
    return lines;
}

// The file size the process may write up to, for as long as this lives: a write past it is cut short and the next
// fails, as a disk that fills does (the system's "file too large" rather than "no space").
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

} // namespace

// A write that meets the end of what the file may hold part-way is cut back to where its line began: the log holds
// whole lines only, and the next line written says how many were lost and why.
TEST_F(LogFileTest, ALineThatDoesNotFitIsNotThereAndTheLogSaysLinesWereLost)
{
    basFuncs::logFlags() = {false, true};
    QFile::remove(basFuncs::LogFilePath());
    basFuncs::LogToFile("before");
    const QByteArray before = readLog();
    ASSERT_FALSE(before.isEmpty());
    {
        // Room for a few characters of the next line, not for the whole of it.
        const FileSizeLimit limit(rlim_t(before.size() + 12));
        basFuncs::LogToFile("a line that does not fit");
        basFuncs::LogToFile("another line that does not fit");
        EXPECT_EQ(readLog(), before);
    }
    basFuncs::LogToFile("after");
    EXPECT_EQ(
        wholeLines(readLog()),
        QStringList({"before", "2 lines of the log were lost: they could not be written (File too large).", "after"}));
}

// On a disk that fills: no torn line, the lines of that time are not there, and the next line that finds room says how
// many were lost while the disk was full; every line is either in the log or counted as lost.
TEST_F(LogFileTest, ADiskThatFillsLeavesWholeLinesAndTheLogSaysHowManyWereLost)
{
    basFuncs::logFlags() = {false, true};
    SmallDisk disk(home.dataDir(), 64 * 1024);
    CALINDO_REQUIRE_SMALL_DISK(disk);
    basFuncs::LogToFile("before");
    ASSERT_GT(disk.fill(), 0);
    // Lines longer than the room left in the log's last page: one of them is cut short part-way.
    const QString text(300, QLatin1Char('x'));
    const int tried = 40;
    for (int i = 0; i < tried; ++i)
        basFuncs::LogToFile(text);
    disk.makeRoom();
    basFuncs::LogToFile("after");
    const QStringList lines = wholeLines(readLog());
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), "before");
    EXPECT_EQ(lines.last(), "after");
    const QRegularExpression note(
        QStringLiteral(R"(^(\d+) lines? of the log (?:was|were) lost while the disk was full\.$)"));
    qsizetype written = 0;
    qsizetype lost = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        if (lines[i] == text) {
            ++written;
            continue;
        }
        const QRegularExpressionMatch said = note.match(lines[i]);
        ASSERT_TRUE(said.hasMatch()) << lines[i].toStdString();
        lost += said.captured(1).toLongLong();
    }
    EXPECT_GT(lost, 0) << "the disk never filled";
    EXPECT_EQ(written + lost, tried);
    // The last lines lost are said once there is room, before the line that found it.
    EXPECT_TRUE(note.match(lines[lines.size() - 2]).hasMatch()) << lines[lines.size() - 2].toStdString();
}
