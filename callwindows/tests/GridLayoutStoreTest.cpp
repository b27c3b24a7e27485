/*
 * Checks how the call-history grid's layout is saved to and loaded from the per-user values under
 * the grdCalls key. Those values are the sort triples SO0, SO1…, the group triples GR0, GR1…, the
 * Groups text, the Collapsed list and one WIDTHn per column. The fixture adds calls, shows the
 * call-history window and keeps its grid, so each test starts from the window's own layout. Tests
 * write values with SaveRegSetting, run LoadGridLayout or SaveGridLayout, and read the stored text
 * back through value(). A parameterised suite feeds one bad value at a time and checks that a load
 * skips only the step that value belongs to.
 */
#include "callwindows/GridLayoutStore.h"

#include "CallsFixture.h"
#include "callwindows/frmCallHistory.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "common/WindowPlacement.h"
#include "platform/grid/GroupingGrid.h"

#include <cmath>
#include <memory>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

class GridLayoutStoreTest : public CallsFixture
{
protected:
    GridLayoutStoreTest()
    {
        // The calls must be in place before ShowCallHistory fills the grid; the collapse test
        // relies on a group header at row 3 once the grid is grouped by date.
        addCalls(6, 3);
        window = std::make_unique<frmCallHistory>(&host);
        // ShowCallHistory fills the grid, and grid is taken only after it, from the shown window.
        window->ShowCallHistory();
        grid = window->grdCalls;
    }
    // The window is closed here, before the unique_ptr member deletes it.
    ~GridLayoutStoreTest() override { window->close(); }

    QString value(const QString& name) const
    {
        // The value is read straight from the registry rather than through GetRegSetting, so a
        // value that is absent can be told apart from one that is stored.
        const QVariant v =
            basRegistry::GetRegValue(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\grdCalls", name);
        // "<missing>" marks an absent value, so that a missing Collapsed and an empty Collapsed
        // ("") compare differently.
        return v.isNull() ? QStringLiteral("<missing>") : v.toString();
    }

    // Widths are stored in twips, as pixels times TwipsPerPixelX, rounded; at 15 twips per pixel a
    // 100-pixel column is stored as "1500".
    static int twips(int pixels) { return int(std::lround(pixels * basFuncs::TwipsPerPixelX())); }

    std::unique_ptr<frmCallHistory> window;
    grid::GroupingGrid* grid = nullptr;
};

} // namespace

TEST_F(GridLayoutStoreTest, DefaultLayoutSavesTheDateSortAndEveryWidth)
{
    // A value no layout writes is put in first: its absence afterwards shows that saving clears
    // whatever the key held before.
    SaveRegSetting("grdCalls", "Stale", "x");
    basSingle::SaveGridLayout(grid);
    EXPECT_EQ(value("Stale"), "<missing>");
    // Without grouping, SO holds a single triple: column key, then two numbers. SO3 is absent
    // because nothing follows that triple.
    EXPECT_EQ(value("SO0"), "CallDate");
    EXPECT_EQ(value("SO1"), "2");
    EXPECT_EQ(value("SO2"), "5");
    EXPECT_EQ(value("SO3"), "<missing>");
    EXPECT_EQ(value("GR0"), "<missing>");
    EXPECT_EQ(value("Groups"), "<Groups/>\n");
    EXPECT_EQ(value("Collapsed"), "");
    // WIDTH values are numbered from 1, so column i is stored as WIDTH(i+1), holding its present
    // pixel width in twips.
    for (int i = 0; i < grid->columnCount(); ++i)
        EXPECT_EQ(value(QStringLiteral("WIDTH%1").arg(i + 1)), QString::number(twips(grid->columnWidth(i))));
    // No width is stored past the last column.
    EXPECT_EQ(value(QStringLiteral("WIDTH%1").arg(grid->columnCount() + 1)), "<missing>");
}

TEST_F(GridLayoutStoreTest, GroupedByDateSavesTheGroupTriplesFirst)
{
    grid->addGroup("CallDate");
    basSingle::SaveGridLayout(grid);
    // Once grouped by date, SO begins with the group's triple and is followed by the sort triple;
    // GR holds the group's triple alone.
    EXPECT_EQ(QStringList({value("SO0"), value("SO1"), value("SO2")}), QStringList({"CallDate", "1", "0"}));
    EXPECT_EQ(QStringList({value("SO3"), value("SO4"), value("SO5")}), QStringList({"CallDate", "2", "5"}));
    EXPECT_EQ(QStringList({value("GR0"), value("GR1"), value("GR2")}), QStringList({"CallDate", "2", "5"}));
    EXPECT_TRUE(value("Groups").contains("<Prop name=\"ColKey\" value=\"CallDate\""));
}

TEST_F(GridLayoutStoreTest, TwoGroupsReadTheirSortFromTheGroupTriples)
{
    // The Groups text names two groups in order; GR0–GR5 give each group its own sort order and
    // sort type, three values per group.
    SaveRegSetting("grdCalls", "Groups",
                   "<Groups>\n<Group><Prop name=\"ColKey\" value=\"CallDate\"/></Group>\n"
                   "<Group><Prop name=\"ColKey\" value=\"Incoming\"/></Group>\n</Groups>\n");
    SaveRegSetting("grdCalls", "GR0", "CallDate");
    SaveRegSetting("grdCalls", "GR1", "1");
    SaveRegSetting("grdCalls", "GR2", "7");
    SaveRegSetting("grdCalls", "GR3", "Incoming");
    SaveRegSetting("grdCalls", "GR4", "2");
    SaveRegSetting("grdCalls", "GR5", "9");
    basSingle::LoadGridLayout(grid);
    EXPECT_EQ(grid->groupKeys(), QStringList({"CallDate", "Incoming"}));
    const auto& date = grid->column(grid->columnIndex("CallDate"));
    const auto& incoming = grid->column(grid->columnIndex("Incoming"));
    // The group triples reach the columns: CallDate takes order 1 and type 7, Incoming takes order
    // 2 and type 9.
    EXPECT_EQ(QList<int>({date.sortOrder, date.sortType, incoming.sortOrder, incoming.sortType}),
              QList<int>({1, 7, 2, 9}));
}

TEST_F(GridLayoutStoreTest, ACollapsedDayIsCollapsedAgainAfterTheNextRefresh)
{
    grid->addGroup("CallDate");
    window->ShowCallHistory();
    // The test depends on row 3 being a day's header once the grid is grouped by date, so it stops
    // here if that row is anything else.
    ASSERT_EQ(grid->rowKind(3), grid::RowKind::GroupHeader);
    const QString day = grid->cellValue(3, 0).toString();
    grid->setRowExpanded(3, false);
    basSingle::SaveGridLayout(grid);
    // Collapsed holds each collapsed header's text between bars, here one day as "|day|".
    EXPECT_EQ(value("Collapsed"), "|" + day + "|");
    // A second ShowCallHistory refills the grid, and the stored Collapsed list folds the same day
    // again; the header at row 0 stays open.
    window->ShowCallHistory();
    EXPECT_FALSE(grid->isRowExpanded(3));
    EXPECT_TRUE(grid->isRowExpanded(0));
}

TEST_F(GridLayoutStoreTest, StoredGroupsTextOfNoGroupingLeavesTheGroupingAlone)
{
    grid->addGroup("Incoming");
    // A stored "<Groups/>" does not clear the grouping already on the grid.
    SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    basSingle::LoadGridLayout(grid);
    EXPECT_EQ(grid->groupKeys(), QStringList({"Incoming"}));
    // With the whole grdCalls key gone, a load does remove the grouping.
    basRegistry::DeleteRegKey(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey, "grdCalls");
    basSingle::LoadGridLayout(grid);
    EXPECT_TRUE(grid->groupKeys().isEmpty());
}

// One bad stored value: name labels the test, value is the registry value name, text is what is
// stored there.
struct BadValueCase
{
    const char* name;
    QString value;
    QString text;
};

class GridLayoutBadValues : public GridLayoutStoreTest, public ::testing::WithParamInterface<BadValueCase>
{
};

// Each bad value skips its own step only: the sort by caller, the second width and the grouping stay as they were,
// the other steps of the same load still run.
TEST_P(GridLayoutBadValues, SkipOnlyTheirStep)
{
    // The valid setup is a sort of Caller (order 1, type 4), a first width of 0 and a Groups text
    // that leaves grouping alone; the case then overwrites one of these values or adds one.
    const BadValueCase& c = GetParam();
    SaveRegSetting("grdCalls", "SO0", "Caller");
    SaveRegSetting("grdCalls", "SO1", "1");
    SaveRegSetting("grdCalls", "SO2", "4");
    SaveRegSetting("grdCalls", "WIDTH1", "0");
    SaveRegSetting("grdCalls", "Groups", "<Groups/>\n");
    SaveRegSetting("grdCalls", c.value, c.text);
    // The group is added before the load; a good or a bad Groups text must both leave it in place.
    grid->addGroup("Incoming");
    const int width2 = grid->columnWidth(1);
    // The log's length is taken before the load, so the final check shows that a bad value adds no
    // log line.
    const auto statementsBefore = host.logLines.size();
    basSingle::LoadGridLayout(grid);
    // Only a bad SO value drops the sort, which leaves Caller at order 0; any other bad value
    // leaves order 1 applied.
    EXPECT_EQ(grid->column(grid->columnIndex("Caller")).sortOrder, c.value.startsWith("SO") ? 0 : 1);
    // WIDTH1 of 0 is applied in every case, since each case damages at most one other value.
    EXPECT_EQ(grid->columnWidth(0), 0);
    EXPECT_EQ(grid->columnWidth(1), width2);
    EXPECT_EQ(grid->groupKeys(), QStringList({"Incoming"}));
    EXPECT_EQ(host.logLines.size(), statementsBefore);
}

// The naming lambda gives each instance its case name, so a failure reads as, for example,
// WidthTooLarge.
INSTANTIATE_TEST_SUITE_P(
    Values, GridLayoutBadValues,
    ::testing::Values(BadValueCase{"OrderNoNumber", "SO1", "abc"}, BadValueCase{"TypeNoNumber", "SO2", "x1"},
                      BadValueCase{"WidthNoNumber", "WIDTH2", "wide"}, BadValueCase{"WidthTooLarge", "WIDTH2", "40000"},
                      BadValueCase{"WidthNegative", "WIDTH2", "-5"},
                      BadValueCase{"GroupsMalformed", "Groups", "<Groups><Group>"},
                      BadValueCase{"GroupsUnknownColumn", "Groups",
                                   "<Groups>\n<Group><Prop name=\"ColKey\" value=\"Nope\"/>"
                                   "</Group>\n</Groups>\n"}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return std::string(info.param.name); });

TEST_F(GridLayoutStoreTest, UnknownSortColumnIsSkippedAndTheNextOneRuns)
{
    // The first triple names no column of the grid; it is skipped, and the second triple (Called,
    // 2, 4) still applies its order.
    SaveRegSetting("grdCalls", "SO0", "Nope");
    SaveRegSetting("grdCalls", "SO1", "1");
    SaveRegSetting("grdCalls", "SO2", "0");
    SaveRegSetting("grdCalls", "SO3", "Called");
    SaveRegSetting("grdCalls", "SO4", "2");
    SaveRegSetting("grdCalls", "SO5", "4");
    basSingle::LoadGridLayout(grid);
    EXPECT_EQ(grid->column(grid->columnIndex("Called")).sortOrder, 2);
}
