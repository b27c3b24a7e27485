#include "platform/grid/GroupingGrid.h"

#include "GridTestTable.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GroupByBox.h"
#include "testsupport/BidiOrder.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using grid::GridColumn;
using grid::GroupingGrid;
using grid::RowKind;

namespace {

QList<GridColumn> testColumns()
{
    return {
        GridColumn{"id", "Id", "id", grid::ColumnType::Integer, 60, false, 0, 0},
        GridColumn{"name", "Name", "name", grid::ColumnType::Text, 120, false, 1, 3},
        GridColumn{"day", "Day", "day", grid::ColumnType::Date, 90, false, 0, 5},
        GridColumn{"flag", "Flag", "flag", grid::ColumnType::Boolean, 40, true, 0, 0},
    };
}

class GroupingGridTest : public ::testing::Test
{
protected:
    GroupingGridTest() { grid.setColumns(testColumns()); }

    // The grid on screen with the table's rows read.
    void showRows()
    {
        grid.resize(600, 300);
        grid.show();
        grid.setSource(table.source());
        QApplication::processEvents();
    }

    GridTestTable table;
    GroupingGrid grid;
};

} // namespace

TEST_F(GroupingGridTest, AHundredThousandRowsShownReadOnlyAFewPages)
{
    table.fill(100000, 30);
    grid.resize(600, 400);
    grid.show();
    grid.setSource(table.source());
    QApplication::processEvents();
    grid.view()->viewport()->repaint();
    EXPECT_EQ(grid.rowCount(), 100000);
    EXPECT_GE(grid.pagesRead(), 1);
    EXPECT_LE(grid.pagesRead(), 3);
    EXPECT_EQ(grid.cellValue(0, 1).toString(), "n000001");

    // The end of the list reads the last page, not the ones between.
    grid.view()->scrollToBottom();
    grid.view()->viewport()->repaint();
    EXPECT_LE(grid.pagesRead(), 6);
    EXPECT_EQ(grid.cellValue(99999, 1).toString(), "n100000");
}

TEST_F(GroupingGridTest, GroupRowsCollapseAndRowPositionsFollow)
{
    table.fill(9, 3);
    grid.addGroup("day");
    grid.sort("day", 2, 5);
    grid.setSource(table.source());
    // Three groups of three rows, newest day first.
    ASSERT_EQ(grid.rowCount(), 12);
    EXPECT_EQ(grid.rowKind(0), RowKind::GroupHeader);
    EXPECT_EQ(grid.rowKind(1), RowKind::Data);
    EXPECT_EQ(grid.rowKind(4), RowKind::GroupHeader);
    EXPECT_TRUE(grid.isRowExpanded(0));
    EXPECT_EQ(grid.cellValue(0, 0).toString(), grid::GridModel::formatValue(grid::ColumnType::Date, "2026-01-03"));

    grid.setRowExpanded(0, false);
    EXPECT_EQ(grid.rowCount(), 9);
    EXPECT_EQ(grid.rowKind(1), RowKind::GroupHeader);
    EXPECT_EQ(grid.dataIndexAt(2), 3);
    EXPECT_EQ(grid.rowOfData(0), -1);
    EXPECT_EQ(grid.rowOfData(3), 2);
}

TEST_F(GroupingGridTest, SelectionSkipsTheHiddenRowsOfACollapsedGroup)
{
    table.fill(9, 3);
    grid.addGroup("day");
    grid.setSource(table.source());
    grid.addSelectionRange(0, 11);
    EXPECT_EQ(grid.selectedVisibleDataRows().size(), 9);

    // Rows selected before their group collapsed are not among the selected visible rows.
    grid.setRowExpanded(4, false);
    const QList<qint64> selected = grid.selectedVisibleDataRows();
    EXPECT_EQ(selected, QList<qint64>({0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(grid.selectionRanges().size(), 1);
}

TEST_F(GroupingGridTest, SelectingDataRowsByIndexMakesRangesOfPositions)
{
    table.fill(40000);
    grid.setSource(table.source());
    // Every row but each thousandth, given out of order.
    QList<qint64> rows;
    for (qint64 i = 39999; i >= 0; --i)
        if (i % 1000 != 999)
            rows << i;
    grid.selectDataRows(rows);
    const auto ranges = grid.selectionRanges();
    ASSERT_EQ(ranges.size(), 40);
    EXPECT_EQ(ranges.first(), qMakePair(qint64(0), qint64(998)));
    EXPECT_TRUE(grid.isRowSelected(39998));
    EXPECT_FALSE(grid.isRowSelected(39999));
    EXPECT_EQ(grid.selectedVisibleDataRows().size(), 39960);
}

struct DescriptionCase
{
    const char* name;
    QString text;
    bool accepted;
    QStringList groups;
};

class GroupingDescription : public ::testing::TestWithParam<DescriptionCase>
{
};

TEST_P(GroupingDescription, IsReadOnlyWhenWellFormedAndKnown)
{
    const DescriptionCase& c = GetParam();
    GroupingGrid grid;
    grid.setColumns(testColumns());
    grid.addGroup("flag");
    EXPECT_EQ(grid.setGroupingDescription(c.text), c.accepted);
    EXPECT_EQ(grid.groupKeys(), c.accepted ? c.groups : QStringList({"flag"}));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GroupingDescription,
    ::testing::Values(
        DescriptionCase{"None", "<Groups/>\n", true, {}},
        DescriptionCase{
            "OneColumn", "<Groups>\n<Group><Prop name=\"ColKey\" value=\"day\"/></Group>\n</Groups>\n", true, {"day"}},
        DescriptionCase{"TwoColumns",
                        "<Groups>\n<Group><Prop name=\"ColKey\" value=\"Day\"/></Group>\n"
                        "<Group><Prop name=\"ColKey\" value=\"name\"/></Group>\n</Groups>\n",
                        true,
                        {"day", "name"}},
        DescriptionCase{
            "UnknownColumn", "<Groups>\n<Group><Prop name=\"ColKey\" value=\"nope\"/></Group>\n</Groups>\n", false, {}},
        DescriptionCase{"Malformed", "<Groups><Group>", false, {}},
        DescriptionCase{
            "QuoteInKey", "<Groups>\n<Group><Prop name=\"ColKey\" value=\"da'y\"/></Group>\n</Groups>\n", false, {}},
        DescriptionCase{"Empty", "", false, {}}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

TEST_F(GroupingGridTest, DescriptionRoundTripsAndNamesTheColumnKey)
{
    EXPECT_EQ(grid.groupingDescription(), "<Groups/>\n");
    grid.addGroup("DAY");
    const QString text = grid.groupingDescription();
    EXPECT_TRUE(text.contains("<Prop name=\"ColKey\" value=\"day\""));
    GroupingGrid other;
    other.setColumns(testColumns());
    EXPECT_TRUE(other.setGroupingDescription(text));
    EXPECT_EQ(other.groupKeys(), QStringList({"day"}));
}

TEST_F(GroupingGridTest, HeaderClickSortsInTheSourceAndTurnsTheOrder)
{
    table.fill(5);
    grid.setSource(table.source());
    QSignalSpy sorted(&grid, &GroupingGrid::sortChanged);
    const int nameSection = grid.columnIndex("id");
    emit grid.view()->header()->sectionClicked(nameSection);
    EXPECT_EQ(grid.column(nameSection).sortOrder, 1);
    EXPECT_EQ(grid.column(grid.columnIndex("name")).sortOrder, 0);
    EXPECT_EQ(grid.cellValue(0, 0).toInt(), 1);
    emit grid.view()->header()->sectionClicked(nameSection);
    EXPECT_EQ(grid.column(nameSection).sortOrder, 2);
    EXPECT_EQ(grid.cellValue(0, 0).toInt(), 5);
    EXPECT_EQ(sorted.count(), 2);

    // Grouped, a second click turns the order within the groups just the same.
    grid.addGroup("day");
    grid.regroup();
    emit grid.view()->header()->sectionClicked(nameSection);
    EXPECT_EQ(grid.column(nameSection).sortOrder, 1);
    emit grid.view()->header()->sectionClicked(nameSection);
    EXPECT_EQ(grid.column(nameSection).sortOrder, 2);
}

// A header click sorts by that column alone; the rows of one value follow the list's own order, in its own
// direction, whichever column and direction the user chose, and however often.
TEST_F(GroupingGridTest, HeaderSortKeepsTheListsOwnOrderWithinEachValue)
{
    // Days: 2, 4, 6 on the first, 1, 3, 5 on the second; names sort against the ids.
    table.fill(6, 2);
    table.conn->executeCommand("UPDATE T SET name = printf('n%06d', 100 - id)");
    const struct
    {
        const char* name;
        QList<QPair<QString, int>> own;
        QStringList clicks;
        QList<int> ids;
    } cases[] = {
        {"by day, names within it", {{"name", 1}}, {"day"}, {6, 4, 2, 5, 3, 1}},
        {"by day going down, names still up", {{"name", 1}}, {"day", "day"}, {5, 3, 1, 6, 4, 2}},
        {"own order going down", {{"name", 2}}, {"day"}, {2, 4, 6, 1, 3, 5}},
        {"a click on the own key itself", {{"name", 1}}, {"day", "name"}, {6, 5, 4, 3, 2, 1}},
        {"two keys, the first one clicked", {{"flag", 1}, {"name", 1}}, {"day", "flag"}, {6, 4, 2, 5, 3, 1}},
        {"an unknown key passed over", {{"nothing", 1}, {"name", 1}}, {"day"}, {6, 4, 2, 5, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupingGrid g;
        g.setColumns(testColumns());
        g.setOwnOrder(c.own);
        g.setSource(table.source());
        for (const QString& key : c.clicks)
            emit g.view()->header()->sectionClicked(g.columnIndex(key));
        QList<int> ids;
        for (qint64 row = 0; row < g.rowCount(); ++row)
            ids << g.cellValue(row, 0).toInt();
        EXPECT_EQ(ids, c.ids);
        // What the user chose is all the columns' sort orders say.
        for (int i = 0; i < g.columnCount(); ++i)
            EXPECT_EQ(g.column(i).sortOrder != 0, i == g.columnIndex(c.clicks.last())) << g.column(i).key.toStdString();
    }
}

TEST_F(GroupingGridTest, ADroppedHeaderGroupsAndTheCrossUngroups)
{
    table.fill(6, 2);
    grid.setSource(table.source());
    QSignalSpy changed(&grid, &GroupingGrid::groupingChanged);
    emit grid.groupByBox()->groupRequested("day");
    EXPECT_EQ(grid.groupKeys(), QStringList({"day"}));
    EXPECT_EQ(grid.rowCount(), 8);
    emit grid.groupByBox()->groupRemoved("day");
    EXPECT_TRUE(grid.groupKeys().isEmpty());
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(changed.count(), 2);
}

struct UngroupCase
{
    const char* name;
    int groupOrder;
    QList<int> ids;
};

class GroupingGridUngroup : public GroupingGridTest, public ::testing::WithParamInterface<UngroupCase>
{
};

// The cross on a group's chip leaves the rows in the order of the groups they came in, whatever the other sort
// keys were: the column is the first sort key now, in its groups' direction.
TEST_P(GroupingGridUngroup, KeepsTheGroupsOrder)
{
    const UngroupCase& c = GetParam();
    // Days: 3, 6, 9 on the first; 1, 4, 7 on the second; 2, 5, 8 on the third. Names sort as the ids.
    table.fill(9, 3);
    grid.sort("day", c.groupOrder, 5);
    grid.addGroup("day");
    grid.setSource(table.source());
    grid.groupByBox()->findChild<QWidget*>("group_day")->findChild<QToolButton*>("remove")->click();
    ASSERT_TRUE(grid.groupKeys().isEmpty());
    QList<int> ids;
    for (qint64 row = 0; row < grid.rowCount(); ++row)
        ids << grid.cellValue(row, 0).toInt();
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(grid.view()->header()->sortIndicatorSection(), 2);
}

INSTANTIATE_TEST_SUITE_P(Directions, GroupingGridUngroup,
                         ::testing::Values(UngroupCase{"NewestDayFirst", 2, {2, 5, 8, 1, 4, 7, 3, 6, 9}},
                                           UngroupCase{"OldestDayFirst", 1, {3, 6, 9, 1, 4, 7, 2, 5, 8}}),
                         [](const ::testing::TestParamInfo<UngroupCase>& info) {
                             return std::string(info.param.name);
                         });

struct TypeAheadCase
{
    const char* name;
    // 1 ascending, 2 descending, by name.
    int order;
    // Grouped by day, each group's rows by name; the group rows given are collapsed (each row as shown when it
    // collapses).
    bool byDay;
    QList<int> collapsed;
    // The current row (as shown) before the letters are typed.
    int startRow;
    QString typed;
    // The name of the current row afterwards.
    QString current;

    friend void PrintTo(const TypeAheadCase& c, std::ostream* os) { *os << c.name; }
};

class GroupingGridTypeAhead : public GroupingGridTest, public ::testing::WithParamInterface<TypeAheadCase>
{
};

// Letters typed in the list find their row among all rows, read or not, in the list's order (the user's language's
// for the names here): only the page of the row found is read. Twenty thousand rows: names are a capital letter
// (the id's remainder by 26) and the id; days cycle over three; a few names are special.
TEST_P(GroupingGridTypeAhead, FindsTheRowInTheOrderShownReadingOnlyItsPage)
{
    const TypeAheadCase& c = GetParam();
    table.fill(20000, 3);
    table.conn->executeCommand(
        "UPDATE T SET name = substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', id % 26 + 1, 1) || printf('%06d', id)");
    table.conn->executeCommand(QString::fromUtf8("UPDATE T SET name = CASE id WHEN 1 THEN '\u00C9lise' WHEN 2 THEN "
                                                 "'\u00E9mile' WHEN 3 THEN NULL WHEN 4 THEN '' WHEN 5 THEN 'zebra' "
                                                 "WHEN 6 THEN '\u00F6de' WHEN 7 THEN '\u00D6l' WHEN 8 THEN 'bea' "
                                                 "ELSE name END"));
    // Every letter typed here falls within one word, however slow the machine.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(600000);
    grid.resize(600, 300);
    grid.show();
    grid.sort("name", c.order, 0);
    if (c.byDay)
        grid.addGroup("day");
    grid.setSource(table.localeSource());
    for (const int row : c.collapsed)
        grid.setRowExpanded(row, false);
    QApplication::processEvents();
    QTreeView* view = grid.view();
    view->setFocus();
    grid.setCurrentRow(c.startRow);
    view->setCurrentIndex(view->currentIndex().siblingAtColumn(1));
    const int pages = grid.pagesRead();
    // Key by key as the keyboard sends them (keyClicks knows no accented letters).
    for (const QChar letter : c.typed) {
        const auto key = Qt::Key(letter.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, view, key, QString(letter), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, view, key, QString(letter), Qt::NoModifier);
    }
    QApplication::setKeyboardInputInterval(interval);
    // At most the page of the row each letter went to.
    EXPECT_LE(grid.pagesRead() - pages, c.typed.size());
    const QModelIndex current = view->currentIndex();
    EXPECT_EQ(current.column(), 1);
    EXPECT_EQ(current.data().toString(), c.current);
    // At its place among all the rows, as a source that found nothing reads that place.
    auto fresh = table.localeSource();
    const QList<grid::SortKey> groups{{"day", Qt::AscendingOrder}};
    fresh->setOrder(c.byDay ? groups : QList<grid::SortKey>{},
                    {{"name", c.order == 2 ? Qt::DescendingOrder : Qt::AscendingOrder}});
    const QList<QVariantList> there = fresh->rows(grid.dataIndexAt(grid.currentRow()), 1);
    ASSERT_EQ(there.size(), 1);
    EXPECT_EQ(there.first().value(1).toString(), c.current);
}

// In the language's order (as in the C locale's Unicode order) the accented names come among the E's: after
// "E019998", the last of them; "\u00F6de" before "\u00D6l" among the O's, and "bea" after the last B (row 1539), before
// "C000028" (row 1541), where character codes would put all three after "zebra". Null and empty names come first going
// up and last going down.
INSTANTIATE_TEST_SUITE_P(
    Typed, GroupingGridTypeAhead,
    ::testing::Values(
        TypeAheadCase{"LetterFarDown", 1, false, {}, 0, "z", "Z000025"},
        TypeAheadCase{"WordNeverRead", 1, false, {}, 0, "z0199", "Z019915"},
        TypeAheadCase{"LowerCaseWord", 1, false, {}, 0, "ze", "zebra"},
        TypeAheadCase{"RepeatedLetterGoesOn", 1, false, {}, 0, "zzz", "Z000077"},
        TypeAheadCase{"WordGoesOnFromTheCurrentRow", 1, false, {}, 0, "z00007", "Z000077"},
        TypeAheadCase{"NothingMatches", 1, false, {}, 2, "9", "A000026"},
        TypeAheadCase{"WordWithoutMatchStays", 1, false, {}, 0, "x9", "X000023"},
        TypeAheadCase{"AccentedLetter", 1, false, {}, 0, QString::fromUtf8("\u00E9"), QString::fromUtf8("\u00C9lise")},
        TypeAheadCase{
            "AccentedCapital", 1, false, {}, 0, QString::fromUtf8("\u00C9m"), QString::fromUtf8("\u00E9mile")},
        TypeAheadCase{"PlainLetterLeavesAccentsAlone", 1, false, {}, 0, "e", "E000030"},
        TypeAheadCase{"AccentedNamesInTheLanguagesOrder",
                      1,
                      false,
                      {},
                      0,
                      QString::fromUtf8("\u00F6"),
                      QString::fromUtf8("\u00F6de")},
        TypeAheadCase{"SmallLettersAmongTheCapitals", 1, false, {}, 1539, "b", "bea"},
        TypeAheadCase{"WrapsRoundPastASmallLetterName", 1, false, {}, 1541, "b", "B000027"},
        TypeAheadCase{"Descending", 2, false, {}, 0, "a", "A019994"},
        TypeAheadCase{"DescendingRepeated", 2, false, {}, 0, "zz", "Z019967"},
        TypeAheadCase{"DescendingAccent", 2, false, {}, 0, "e", "E019998"},
        TypeAheadCase{"DescendingWrapsRound", 2, false, {}, 2, "zebra", "zebra"},
        // Days: ids divisible by 3 on the first (51 is its first Z), remainder 1 on the second (25), 2 on the
        // third (5, "zebra", then 77).
        TypeAheadCase{"Grouped", 1, true, {}, 1, "z", "Z000051"},
        TypeAheadCase{"GroupedSecondGroup", 1, true, {}, 1, "z00002", "Z000025"},
        TypeAheadCase{"CollapsedGroupPassedOver", 1, true, {0}, 1, "z", "Z000025"},
        TypeAheadCase{"CollapsedGroupsWrapRound", 1, true, {0, 1}, 3, "Z000051", "Z000077"}),
    [](const ::testing::TestParamInfo<TypeAheadCase>& info) { return std::string(info.param.name); });

// The rows are tall enough for the ink of an accented capital and of a descender, in the list's font.
TEST_F(GroupingGridTest, RowsHoldAccentedCapitalsWhole)
{
    table.fill(3);
    table.conn->executeCommand(QString::fromUtf8("UPDATE T SET name='\u00C9lan gjy' WHERE id=1"));
    showRows();
    QTreeView* view = grid.view();
    const QRect row = view->visualRect(view->model()->index(0, 1));
    const QFontMetrics metrics(view->font());
    const QRect ink = metrics.tightBoundingRect(QString::fromUtf8("\u00C9gjy"));
    // The line of text sits in the row's middle; the ink reaches from its baseline up and down.
    const int baseline = row.top() + (row.height() - metrics.height()) / 2 + metrics.ascent();
    EXPECT_GE(baseline + ink.top(), row.top());
    EXPECT_LE(baseline + ink.bottom(), row.bottom());
}

TEST_F(GroupingGridTest, ListIsReadOnlyAndUnreadableValuesShowEmpty)
{
    table.fill(2);
    table.conn->executeCommand("UPDATE T SET day='not a date', flag='x' WHERE id=1");
    grid.setSource(table.source());
    const QModelIndex first = grid.view()->model()->index(0, 2);
    EXPECT_EQ(first.data().toString(), "");
    EXPECT_FALSE(first.siblingAtColumn(3).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(first.flags() & Qt::ItemIsEditable);
    EXPECT_EQ(first.siblingAtColumn(3).flags() & Qt::ItemIsUserCheckable, 0);
    const QModelIndex second = grid.view()->model()->index(1, 3);
    EXPECT_EQ(second.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST_F(GroupingGridTest, HooksShapeTextBackgroundAndKeys)
{
    table.fill(3);
    grid.setCellTextHook([](const QVariantList& row, int column, QString& text) {
        if (column == 1)
            text = text + "!" + row.at(0).toString();
    });
    grid.setRowBackgroundHook(
        [](const QVariantList& row) { return row.at(0).toInt() == 2 ? QColor(Qt::yellow) : QColor(); });
    grid.setSource(table.source());
    const auto* model = grid.view()->model();
    EXPECT_EQ(model->index(0, 1).data().toString(), "n000001!1");
    EXPECT_EQ(model->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    // The rows the hook leaves alone get no background of their own: the list's shows, not a black brush.
    for (const int row : {0, 2})
        EXPECT_FALSE(model->index(row, 1).data(Qt::BackgroundRole).isValid()) << row;

    int seen = 0;
    QObject::connect(&grid, &GroupingGrid::keyPressed, [&seen](int& key, Qt::KeyboardModifiers) { seen = key; });
    QTest::keyClick(grid.view(), Qt::Key_Delete);
    EXPECT_EQ(seen, int(Qt::Key_Delete));
}

TEST_F(GroupingGridTest, PictureCellsShowTheHooksPictureAskedOnlyForShownRows)
{
    table.fill(1000);
    QList<GridColumn> columns = testColumns();
    columns.append(GridColumn{"pic", "Pic", "id", grid::ColumnType::Picture, 40, false, 0, 0});
    grid.setColumns(columns);
    QList<qint64> asked;
    grid.setCellPictureHook([&asked](const QVariantList& row, int) {
        asked.append(row.at(0).toLongLong());
        QImage picture(QSize(12, 14), QImage::Format_RGB32);
        picture.fill(row.at(0).toInt() % 2 ? Qt::red : Qt::blue);
        return picture;
    });
    grid.resize(600, 300);
    grid.show();
    grid.setSource(table.source());
    QApplication::processEvents();
    const QImage shot = grid.view()->viewport()->grab().toImage();
    const auto* model = grid.view()->model();
    auto shows = [&shot](const QRect& cell, const std::function<bool(const QColor&)>& test) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (test(shot.pixelColor(x, y)))
                    return true;
        return false;
    };
    // Rows other than the current one, over which the style lays its tinted focus frame.
    const QRect first = grid.view()->visualRect(model->index(2, 4));
    const QRect second = grid.view()->visualRect(model->index(1, 4));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(shows(first, [](const QColor& c) { return c == QColor(Qt::red); }));
    EXPECT_FALSE(shows(first, [](const QColor& c) { return c == QColor(Qt::blue); }));
    EXPECT_TRUE(shows(second, [](const QColor& c) { return c == QColor(Qt::blue); }));
    // The other cells still show their text.
    EXPECT_TRUE(
        shows(grid.view()->visualRect(model->index(1, 1)), [](const QColor& c) { return c.lightness() < 100; }));

    ASSERT_FALSE(asked.isEmpty());
    EXPECT_LT(*std::max_element(asked.begin(), asked.end()), 100);
}

TEST_F(GroupingGridTest, GroupRowsShowCaptionAndArrowWhenTheFirstColumnIsHidden)
{
    // As the call history has it: the key column first, hidden.
    table.fill(6, 2);
    grid.setColumnHidden(0, true);
    grid.addGroup("day");
    showRows();
    const QImage shot = grid.view()->viewport()->grab().toImage();
    const auto* model = grid.view()->model();
    const int indent = grid.view()->indentation();
    // Dark pixels: text or the arrow's outline, never the plain background.
    const auto inked = [&shot](int left, int right, const QRect& band) {
        for (int x = std::max(0, left); x <= right && x < shot.width(); ++x)
            for (int y = band.top(); y <= band.bottom(); ++y)
                if (shot.pixelColor(x, y).lightness() < 160)
                    return true;
        return false;
    };
    ASSERT_EQ(grid.groupHeaderRows().size(), 2);
    for (int group = 0; group < 2; ++group) {
        SCOPED_TRACE(group);
        const QModelIndex header = model->index(group, 0);
        ASSERT_TRUE(model->hasChildren(header));
        // The row's band on screen, taken from a shown column of the same row.
        const QRect band = grid.view()->visualRect(header.siblingAtColumn(1));
        ASSERT_FALSE(band.isEmpty());
        EXPECT_TRUE(inked(0, indent - 1, band)) << "no arrow";
        EXPECT_TRUE(inked(indent, grid.view()->viewport()->width() - 1, band)) << "no caption";
    }
    // The caption names the column, its value and the rows under it.
    EXPECT_TRUE(model->index(0, 0).data().toString().startsWith("Day: "));
}

TEST_F(GroupingGridTest, AHeaderDraggedTowardsTheGroupBoxLeavesTheHeaderReadyForTheNextClick)
{
    table.fill(6, 2);
    showRows();
    QHeaderView* header = grid.view()->header();
    QWidget* strip = header->viewport();
    const auto centre = [header](int section) {
        return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                      header->height() / 2);
    };
    // Pressed on "Name", moved along the header and up out of it: the drag takes the button's release.
    const QPoint pressed = centre(1);
    QTest::mousePress(strip, Qt::LeftButton, {}, pressed);
    QTest::mouseMove(strip, pressed + QPoint(40, 0));
    QTest::mouseMove(strip, pressed + QPoint(80, 0));
    QTest::mouseMove(strip, QPoint(pressed.x() + 80, -30));
    QApplication::processEvents();

    // No ghost of the header stays behind, no column moved, and the next click sorts.
    for (const QWidget* child : strip->findChildren<QWidget*>())
        EXPECT_FALSE(child->isVisible()) << child->metaObject()->className();
    QSignalSpy sorted(&grid, &GroupingGrid::sortChanged);
    QTest::mouseClick(strip, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(sorted.count(), 1);
    EXPECT_EQ(grid.column(2).sortOrder, 1);
    for (int i = 0; i < header->count(); ++i)
        EXPECT_EQ(header->visualIndex(i), i);
}

TEST_F(GroupingGridTest, AGroupValuesDirectionControlsNeverTurnTheCount)
{
    table.fill(3, 1);
    table.conn->executeCommand(QString::fromUtf16(u"UPDATE T SET name = 'Bank \u202e' WHERE id IN (1, 2)"));
    grid.addGroup("name");
    grid.setSource(table.source());
    const auto* model = grid.view()->model();
    bool seen = false;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString caption = model->index(r, 0).data().toString();
        if (!caption.contains("Bank"))
            continue;
        seen = true;
        EXPECT_TRUE(testsupport::readsLeftToRight(caption, "(2)")) << caption.toStdString();
    }
    EXPECT_TRUE(seen);
}

// Rows keep one height, taken from the first row; when that row has no picture, a taller picture of a later row
// must still stay inside its own row, scaled into it, and a column that says how tall its pictures are makes
// every row that tall.
TEST_F(GroupingGridTest, PicturesStayInsideTheirRows)
{
    constexpr int kTall = 40;
    struct Case
    {
        const char* name;
        int pictureHeight; // 0: the column does not say
        int shownHeight;   // how many pixel lines of a picture show; 0: as many as the row has room for
    };
    const Case cases[] = {{"rows as tall as their text", 0, 0}, {"rows as tall as the pictures", kTall, kTall}};
    table.fill(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<GridColumn> columns = testColumns();
        GridColumn picture{"pic", "Pic", "id", grid::ColumnType::Picture, 40, false, 0, 0};
        picture.pictureHeight = c.pictureHeight;
        columns.append(picture);
        grid.setColumns(columns);
        // The first row has no picture; the others a tall one, red and blue by turns.
        grid.setCellPictureHook([](const QVariantList& row, int) {
            const int id = row.at(0).toInt();
            if (id == 1)
                return QImage();
            QImage image(QSize(12, kTall), QImage::Format_RGB32);
            image.fill(id % 2 ? Qt::red : Qt::blue);
            return image;
        });
        grid.resize(600, 400);
        grid.show();
        grid.setSource(table.source());
        QApplication::processEvents();
        const QImage shot = grid.view()->viewport()->grab().toImage();
        const auto* model = grid.view()->model();
        // Pixel lines of the picture column, from the top of the viewport down, holding the colour.
        const int x0 = grid.view()->visualRect(model->index(0, 4)).left();
        const int x1 = grid.view()->visualRect(model->index(0, 4)).right();
        auto linesWith = [&](const QRect& band, const QColor& colour) {
            int lines = 0;
            for (int y = std::max(0, band.top()); y <= std::min(shot.height() - 1, band.bottom()); ++y) {
                bool found = false;
                for (int x = x0; x <= x1 && !found; ++x)
                    found = shot.pixelColor(x, y) == colour;
                lines += found;
            }
            return lines;
        };
        for (int row = 0; row < 6; ++row) {
            const QRect cell = grid.view()->visualRect(model->index(row, 4));
            ASSERT_FALSE(cell.isEmpty());
            if (c.pictureHeight > 0) {
                EXPECT_GE(cell.height(), c.pictureHeight) << "row " << row;
            }
            const QColor own = row == 0 ? QColor() : (row % 2 == 0 ? QColor(Qt::red) : QColor(Qt::blue));
            const QColor other = row % 2 == 0 ? QColor(Qt::blue) : QColor(Qt::red);
            EXPECT_EQ(linesWith(cell, other), 0) << "row " << row << " shows its neighbour's picture";
            if (row == 0)
                EXPECT_EQ(linesWith(cell, QColor(Qt::red)), 0) << "the first row has no picture";
            else if (c.shownHeight > 0)
                EXPECT_EQ(linesWith(cell, own), c.shownHeight) << "row " << row;
            else
                EXPECT_GT(linesWith(cell, own), 0) << "row " << row;
        }
    }
}

// A header shows its caption whole: a caption is cut when it and the header's margins on either side are wider
// than its section. Narrow widths from the columns, a stored layout, a longer caption (another language), a
// larger font or the user's drag never cut it.
TEST_F(GroupingGridTest, HeadersAreNeverNarrowerThanTheirCaptions)
{
    QList<GridColumn> columns = testColumns();
    columns[0].caption = "Incoming";
    columns[0].width = 20;
    columns[2].caption = "Answered";
    columns[2].width = 20;
    grid.setColumns(columns);
    showRows();
    QHeaderView* header = grid.view()->header();
    const auto whole = [header](int section) {
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
        return header->fontMetrics().horizontalAdvance(caption) + margins <= header->sectionSize(section);
    };
    EXPECT_TRUE(whole(0));
    EXPECT_TRUE(whole(2));

    grid.setColumnWidth(0, 5);
    EXPECT_TRUE(whole(0));
    header->resizeSection(2, 5);
    EXPECT_TRUE(whole(2));
    EXPECT_GE(grid.columnWidth(2), header->sectionSize(2));

    grid.setColumnCaption(1, "A caption far longer than the column's hundred and twenty pixels");
    EXPECT_TRUE(whole(1));

    QFont larger = header->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    header->setFont(larger);
    for (int section : {0, 1, 2})
        EXPECT_TRUE(whole(section)) << section;
}
