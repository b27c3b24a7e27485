#include "common/LogFile.h"
#include "monitor/roads/LogLine.h"
#include "monitor/tests/MainFormFakes.h"

#include <QFile>
#include <QLocale>

class LogViewTest : public MainFormTest
{
protected:
    MainForm& logForm(bool logOn)
    {
        MainForm& f = makeForm();
        f.links().telwick->setLogFileName(basFuncs::LogFilePath());
        basFuncs::logFlags().log = logOn;
        return f;
    }
    QString fileText() const
    {
        QFile file(basFuncs::LogFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
};

TEST(LogLine, FoldsLineBreaksAndStampsTheLine)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QString stamp = QLocale::system().toString(when.date(), QLocale::ShortFormat) + " 07:08:09: ";
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"one\r\ntwo\r\nthree", "one | two | three"},
        {"unix\nline", "unix | line"},
        {"mac\rline", "mac | line"},
        {"\r\n", " | "},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainlog::buildLine(when, c.text), stamp + c.expected) << c.text.toStdString();
}

TEST_F(LogViewTest, LineBreaksGiveOneEntryEverywhere)
{
    MainForm& f = logForm(true);
    QString text = "first\r\nsecond";
    f.LogStr(text);
    ASSERT_EQ(f.lstLog->count(), 1);
    EXPECT_TRUE(text.endsWith(": first | second")) << text.toStdString();
    EXPECT_EQ(f.lstLog->item(0)->text(), text);
    EXPECT_EQ(f.lstLog->currentRow(), 0);
    EXPECT_EQ(automation->lines, QStringList({text}));
    EXPECT_EQ(fileText(), text + "\r\n");
}

TEST_F(LogViewTest, LogOffReachesListAndEventButNotTheFile)
{
    MainForm& f = logForm(false);
    basFuncs::logFlags().debug = true; // Debug alone does not write these lines
    f.DoLogStr("hello");
    EXPECT_EQ(f.lstLog->count(), 1);
    EXPECT_EQ(automation->lines.size(), 1);
    EXPECT_FALSE(QFile::exists(basFuncs::LogFilePath()));

    // Others reach the log through the main-window hook as well.
    EXPECT_TRUE(mainform::DoLogStr("from elsewhere"));
    EXPECT_TRUE(f.lstLog->item(1)->text().endsWith(": from elsewhere"));
}

TEST_F(LogViewTest, ClearEmptiesTheListButNotTheFile)
{
    MainForm& f = logForm(true);
    f.DoLogStr("one");
    f.DoLogStr("two");
    f.btnClearLog_Click();
    EXPECT_EQ(f.lstLog->count(), 0);
    f.DoLogStr("three");
    ASSERT_EQ(f.lstLog->count(), 1);
    EXPECT_TRUE(f.lstLog->item(0)->text().endsWith(": three"));
    EXPECT_EQ(fileText().count("\r\n"), 3);
}

TEST_F(LogViewTest, TheListKeepsAtMost32001Lines)
{
    MainForm& f = logForm(false);
    for (int i = 1; i <= 32001; ++i)
        f.DoLogStr(QString::number(i));
    ASSERT_EQ(f.lstLog->count(), 32001);
    EXPECT_TRUE(f.lstLog->item(0)->text().endsWith(": 1"));
    f.DoLogStr("32002");
    ASSERT_EQ(f.lstLog->count(), 32001);
    EXPECT_TRUE(f.lstLog->item(0)->text().endsWith(": 2"));
    EXPECT_TRUE(f.lstLog->item(32000)->text().endsWith(": 32002"));
    EXPECT_EQ(f.lstLog->currentRow(), 32000);
}

TEST_F(LogViewTest, DoubleClickShowsTheSelectedLine)
{
    MainForm& f = logForm(false);
    f.lstLog_DblClick();
    EXPECT_TRUE(seam.shown().isEmpty());

    f.DoLogStr("a rather long line");
    f.lstLog_DblClick();
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first().request.prompt, f.lstLog->item(0)->text());
    EXPECT_EQ(seam.shown().first().request.style, msgbox::vbOKOnly);
    EXPECT_EQ(seam.shown().first().request.title, MsgBox::productName());
}
