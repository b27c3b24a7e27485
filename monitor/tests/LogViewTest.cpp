/*
 * Tests the main window's log from the single line up to the list view. buildLine stamps each line
 * with the system locale's short date of that line's own time, folds line breaks into " | " and
 * drops control characters. A logged line reaches the list, the automation event and the log file,
 * though the file only while the log flag is on. The list keeps at most 32001 lines, and a double
 * click shows a line in a box. LogLines is checked against a plain QStringList across its block
 * boundaries, and LogListView's row width is checked to follow the widest line it still holds.
 */
#include "common/LogFile.h"
#include "monitor/mainform/LogList.h"
#include "monitor/roads/LogLine.h"
#include "monitor/tests/MainFormFakes.h"

#include <QFile>
#include <QLocale>
#include <QScrollBar>

class LogViewTest : public MainFormTest
{
protected:
    // Points the telwick link at the same path that fileText reads, so file assertions see exactly
    // what the form wrote; logOn decides whether logging writes the file at all.
    MainForm& logForm(bool logOn)
    {
        MainForm& f = makeForm();
        f.links().telwick->setLogFileName(basFuncs::LogFilePath());
        basFuncs::logFlags().log = logOn;
        return f;
    }
    // An absent or unopenable file reads as empty text instead of failing here.
    QString fileText() const
    {
        QFile file(basFuncs::LogFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
};

TEST(LogLine, FoldsLineBreaksDropsControlsAndStampsTheLine)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    // Only the time is fixed; the date part comes from the system locale, so the expected stamp
    // holds under any locale.
    const QString stamp = QLocale::system().toString(when.date(), QLocale::ShortFormat) + " 07:08:09: ";
    struct Case
    {
        QString text;
        QString expected;
    };
    // A CRLF, a lone LF and a lone CR each become one " | ": "one\r\ntwo" gives "one | two", not
    // two separators.
    const Case cases[] = {
        {"plain", "plain"},
        {"one\r\ntwo\r\nthree", "one | two | three"},
        {"unix\nline", "unix | line"},
        {"mac\rline", "mac | line"},
        {"\r\n", " | "},
        {"", ""},
        // No other control is written raw: a tab is a blank, ESC, BEL, NUL and DEL go.
        {"a\tb", "a b"},
        {QStringLiteral("red\x1b[31m bell\x07 nul") + QChar(0) + "del\x7f!", "red bell nuldel!"},
        // Nor does an override, a mark or a C1 control; the isolates the program puts around a name stay.
        {QString::fromUtf16(u"Eve\u202elyn\u200f \u009b31m \u2068Ann\u2069\u2028x"),
         QString::fromUtf16(u"Evelyn 31m \u2068Ann\u2069 x")},
    };
    // The raw case text is printed on failure to tell the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(mainlog::buildLine(when, c.text), stamp + c.expected) << c.text.toStdString();
}

TEST(LogLine, EachLineCarriesItsOwnDayAndTime)
{
    struct Case
    {
        QDateTime when;
        QString time;
    };
    // One day after another and back again: no line takes the date of the line before it.
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0, 5)), "00:00:05"},
        {QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)), "23:59:59"},
        {QDateTime(QDate(2024, 3, 6), QTime(0, 0)), "00:00:00"},
        {QDateTime(QDate(2023, 12, 31), QTime(12, 30, 1)), "12:30:01"},
        {QDateTime(QDate(2024, 3, 6), QTime(9, 5, 7)), "09:05:07"},
    };
    // The date comes from each case's own time; a line that kept the previous line's date would
    // fail on the steps from the 5th to the 6th and back to 2023-12-31.
    for (const Case& c : cases)
        EXPECT_EQ(mainlog::buildLine(c.when, "x"),
                  QLocale::system().toString(c.when.date(), QLocale::ShortFormat) + " " + c.time + ": x")
            << c.when.toString(Qt::ISODate).toStdString();
}

TEST_F(LogViewTest, LineBreaksGiveOneEntryEverywhere)
{
    MainForm& f = logForm(true);
    QString text = "first\r\nsecond";
    // LogStr rewrites its argument into the stamped, folded line, and that same string must then
    // appear in the list, in the automation event and in the file.
    f.LogStr(text);
    ASSERT_EQ(f.lstLog->count(), 1);
    EXPECT_TRUE(text.endsWith(": first | second")) << text.toStdString();
    EXPECT_EQ(f.lstLog->line(0), text);
    // The list selects the line just added.
    EXPECT_EQ(f.lstLog->currentRow(), 0);
    EXPECT_EQ(automation->lines, QStringList({text}));
    // The file holds the line followed by CRLF.
    EXPECT_EQ(fileText(), text + "\r\n");
}

TEST_F(LogViewTest, LogOffReachesListAndEventButNotTheFile)
{
    MainForm& f = logForm(false);
    basFuncs::logFlags().debug = true; // Debug alone does not write these lines
    f.DoLogStr("hello");
    EXPECT_EQ(f.lstLog->count(), 1);
    EXPECT_EQ(automation->lines.size(), 1);
    // With the log off, no file is created at all, though the list and the event got the line.
    EXPECT_FALSE(QFile::exists(basFuncs::LogFilePath()));

    // Others reach the log through the main-window hook as well.
    EXPECT_TRUE(mainform::DoLogStr("from elsewhere"));
    // The hooked line lands as row 1, after "hello".
    EXPECT_TRUE(f.lstLog->line(1).endsWith(": from elsewhere"));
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
    EXPECT_TRUE(f.lstLog->line(0).endsWith(": three"));
    // The file still holds all three lines, one CRLF each, since clearing touches only the list.
    EXPECT_EQ(fileText().count("\r\n"), 3);
}

TEST_F(LogViewTest, TheListKeepsAtMost32001Lines)
{
    MainForm& f = logForm(false);
    for (int i = 1; i <= 32001; ++i)
        f.DoLogStr(QString::number(i));
    ASSERT_EQ(f.lstLog->count(), 32001);
    EXPECT_TRUE(f.lstLog->line(0).endsWith(": 1"));
    // The 32002nd line pushes out the oldest, so row 0 now ends with ": 2" and the selection
    // follows the newest line at row 32000.
    f.DoLogStr("32002");
    ASSERT_EQ(f.lstLog->count(), 32001);
    EXPECT_TRUE(f.lstLog->line(0).endsWith(": 2"));
    EXPECT_TRUE(f.lstLog->line(32000).endsWith(": 32002"));
    EXPECT_EQ(f.lstLog->currentRow(), 32000);
}

TEST_F(LogViewTest, DoubleClickShowsTheSelectedLine)
{
    MainForm& f = logForm(false);
    f.lstLog_DblClick();
    // With an empty list, a double click shows no box.
    EXPECT_TRUE(seam.shown().isEmpty());

    f.DoLogStr("a rather long line");
    f.lstLog_DblClick();
    ASSERT_EQ(seam.shown().size(), 1);
    // The box shows the whole line with OK only and the product name as its title.
    EXPECT_EQ(seam.shown().first().request.prompt, f.lstLog->line(0));
    EXPECT_EQ(seam.shown().first().request.style, msgbox::vbOKOnly);
    EXPECT_EQ(seam.shown().first().request.title, MsgBox::productName());
}

// The compact line store against a plain list doing the same: lines added, the oldest removed, one
// changed in place, across the store's block boundaries.
struct LogLinesCase
{
    const char* name;
    // removedFromFront lines go from the start before the change, so replacedRow counts from the
    // new front: with 4*kBlock added and kBlock+1 removed, row 2*kBlock is the line added as
    // 3*kBlock+1.
    int added;
    int removedFromFront;
    int replacedRow; // -1: none
};

class LogLinesTest : public ::testing::TestWithParam<LogLinesCase>
{
};

TEST_P(LogLinesTest, HoldsWhatAPlainListHolds)
{
    const LogLinesCase& c = GetParam();
    LogLines lines;
    QStringList expected;
    // The empty test comes first, then non-ASCII, then the long line: i=0 gives 400 x's and "0",
    // i=3 is empty, i=1 and i=6 are non-ASCII, i=2 is plain.
    for (int i = 0; i < c.added; ++i) {
        // Plain, empty and non-ASCII lines, and now and then a long one.
        QString line = i % 7 == 3    ? QString()
                       : i % 5 == 1  ? QStringLiteral("Anruf von M\u00fcller \u260e %1").arg(i)
                       : i % 97 == 0 ? QString(400, QLatin1Char('x')) + QString::number(i)
                                     : QStringLiteral("Incoming call from 0301234%1").arg(i);
        lines.append(line);
        expected << line;
    }
    for (int i = 0; i < c.removedFromFront; ++i) {
        lines.removeFirst();
        expected.removeFirst();
    }
    if (c.replacedRow >= 0) {
        const QString changed = QStringLiteral("changed \u00e4 line, longer than it was before");
        // replace returns true for a row in range.
        ASSERT_TRUE(lines.replace(c.replacedRow, changed));
        expected[c.replacedRow] = changed;
    }
    ASSERT_EQ(lines.count(), expected.size());
    for (int row = 0; row < expected.size(); ++row)
        ASSERT_EQ(lines.at(row), expected.at(row)) << "row " << row;
    // Read backwards too, so that every block is unpacked again after another one.
    for (int row = static_cast<int>(expected.size()) - 1; row >= 0; --row)
        ASSERT_EQ(lines.at(row), expected.at(row)) << "row " << row;
    // Reading one past the end gives an empty string, and replacing there returns false.
    EXPECT_EQ(lines.at(static_cast<int>(expected.size())), QString());
    EXPECT_FALSE(lines.replace(static_cast<int>(expected.size()), QStringLiteral("none")));

    // Going on after the removals and the change.
    lines.append(QStringLiteral("one more"));
    // A line appended after the removals and the change becomes the last row.
    EXPECT_EQ(lines.at(lines.count() - 1), QStringLiteral("one more"));
}

// The cases are placed relative to the store's block size, so they land on its boundaries whatever
// that size is.
constexpr int kBlock = LogLines::kBlockLines;

// ChangedInTheOpenBlock, for example, adds 3*kBlock+5 lines and changes row 3*kBlock+4, the newest
// line, in the fourth block, which is not yet full.
INSTANTIATE_TEST_SUITE_P(Cases, LogLinesTest,
                         ::testing::Values(LogLinesCase{"Empty", 0, 0, -1},
                                           LogLinesCase{"WithinTheFirstBlock", 10, 0, 4},
                                           LogLinesCase{"ExactlyOneBlock", kBlock, 0, kBlock - 1},
                                           LogLinesCase{"OneIntoTheSecondBlock", kBlock + 1, 0, 0},
                                           LogLinesCase{"ChangedInAPackedBlock", 3 * kBlock + 5, 0, kBlock + 7},
                                           LogLinesCase{"ChangedInTheOpenBlock", 3 * kBlock + 5, 0, 3 * kBlock + 4},
                                           LogLinesCase{"OldestRemovedWithinABlock", 2 * kBlock + 3, 10, 0},
                                           LogLinesCase{"OldestRemovedUpToABlockEnd", 2 * kBlock + 3, kBlock, 2},
                                           LogLinesCase{"OldestRemovedPastABlock", 4 * kBlock, kBlock + 1, 2 * kBlock},
                                           LogLinesCase{"AllRemoved", kBlock + 20, kBlock + 20, -1},
                                           LogLinesCase{"AllButTheNewestRemoved", 2 * kBlock, 2 * kBlock - 1, 0}),
                         [](const ::testing::TestParamInfo<LogLinesCase>& info) {
                             // Each case is named after its name field.
                             return std::string(info.param.name);
                         });

TEST(LogLines, ClearedStoreStartsAfresh)
{
    LogLines lines;
    // Three full blocks and then one removal, so clear runs on a store whose front is already
    // partly gone.
    for (int i = 0; i < 3 * LogLines::kBlockLines; ++i)
        lines.append(QString::number(i));
    lines.removeFirst();
    lines.clear();
    EXPECT_EQ(lines.count(), 0);
    EXPECT_EQ(lines.at(0), QString());
    // removeFirst on an empty store does nothing, and the next append becomes row 0.
    lines.removeFirst(); // nothing to remove
    lines.append(QStringLiteral("after"));
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines.at(0), QStringLiteral("after"));
}

TEST(LogListView, RowsAreAsWideAsTheWidestLineHeld)
{
    LogListView view;
    // At 200 pixels wide, the 300 nines overflow the view while the short lines fit, giving a
    // scroll range of 0.
    view.resize(200, 120);
    view.show();
    const QString wide = QStringLiteral("Incoming call from: ") + QString(300, QLatin1Char('9'));
    const auto scrollRange = [&view] {
        // Lays the items out before the scroll bar is read, so its range reflects the lines just
        // added.
        view.doItemsLayout();
        return view.horizontalScrollBar()->maximum();
    };

    view.addLine(QStringLiteral("short"));
    EXPECT_EQ(scrollRange(), 0);
    view.addLine(wide);
    view.addLine(QStringLiteral("short again"));
    // The newest line is short, yet the list still reaches the end of the wide one.
    EXPECT_GT(scrollRange(), 0);
    const int wideWidth = view.rowWidth();
    // Every row gets rowWidth, so the short row 2 is at least as wide as the wide line.
    EXPECT_GE(view.visualRect(view.lineModel().index(2, 0)).width(), wideWidth);

    // The wide line leaves as the oldest: the rows narrow to the widest line left.
    view.removeFirst();
    EXPECT_EQ(view.rowWidth(), wideWidth);
    view.removeFirst();
    EXPECT_LT(view.rowWidth(), wideWidth);
    EXPECT_EQ(scrollRange(), 0);

    view.addLine(wide);
    EXPECT_GT(scrollRange(), 0);
    view.clear();
    // Clearing resets the row width to 0.
    EXPECT_EQ(view.rowWidth(), 0);
    EXPECT_EQ(scrollRange(), 0);
}

TEST(LogListView, LinesGoneBeforeTheyWereMeasuredNoLongerWidenTheRows)
{
    LogListView view;
    // The view is never shown or laid out here.
    view.addLine(QStringLiteral("short"));
    const int shortWidth = view.rowWidth();
    // Added and removed again before anything laid the list out.
    view.addLine(QStringLiteral("Incoming call from: ") + QString(300, QLatin1Char('9')));
    view.addLine(QStringLiteral("short"));
    view.removeFirst();
    view.removeFirst();
    // The wide line was removed without ever being measured in a layout, yet the width falls back
    // to that of the short line still held.
    EXPECT_EQ(view.rowWidth(), shortWidth);

    view.addLine(QStringLiteral("Incoming call from: ") + QString(300, QLatin1Char('9')));
    view.clear();
    EXPECT_EQ(view.rowWidth(), 0);
    view.addLine(QStringLiteral("short"));
    // After a clear, the width comes only from lines added since.
    EXPECT_EQ(view.rowWidth(), shortWidth);
}
