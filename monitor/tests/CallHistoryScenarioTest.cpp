// The call history on the real main window: its menu entry, the refresh after a call the TAPI control
// reports, and the details of a listed call.

#include "callwindows/CallWindowsHost.h"
#include "callwindows/frmCallDetails.h"
#include "callwindows/frmCallHistory.h"
#include "monitor/callwindows/MainFormCallWindows.h"
#include "monitor/callwindows/MainMenuWindows.h"
#include "monitor/mainform/MainFormPages.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/grid/GroupingGrid.h"

#include <QAction>
#include <QLabel>
#include <QScopeGuard>

namespace {

class CallHistoryScenarioTest : public CallRoadsScenarioTest
{
protected:
    void SetUp() override
    {
        CallRoadsScenarioTest::SetUp();
        links.pages = std::make_shared<MainFormPages>(std::make_shared<MainMenuWindows>());
    }
    void TearDown() override
    {
        if (frmCallHistory* history = frmCallHistory::existing())
            delete history;
        callwindows::setHost(nullptr);
        host.reset();
        CallRoadsScenarioTest::TearDown();
    }

    MainForm& monitoringWithHost()
    {
        MainForm& f = makeForm();
        host = std::make_unique<MainFormCallWindows>(f);
        callwindows::setHost(host.get());
        f.Form_Load();
        monitor->btnStartStop_Click(f);
        EXPECT_TRUE(f.Active());
        return f;
    }

    std::unique_ptr<MainFormCallWindows> host;
};

TEST_F(CallHistoryScenarioTest, LatestCallsListsANewCallOnTopKeepsTheSelectionAndShowsItsDetails)
{
    MainForm& f = monitoringWithHost();
    offer(0, "0301111", "First Caller", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    offer(0, "0302222", "Second Caller", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 2; }));

    f.mnuCallHist->trigger();
    pump();
    frmCallHistory* history = frmCallHistory::existing();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(history->parentWidget(), &f);
    grid::GroupingGrid* grid = history->grdCalls;
    ASSERT_EQ(grid->dataRowCount(), 2);
    // Select the older call (second row), as the user would.
    grid->setCurrentRow(1);
    grid->addSelectionRange(1, 1);
    const int selected = grid->cellValue(1, 0).toInt();

    // A call stored while the window shows refreshes it: the new call on top, the selection on the same call.
    offer(0, "0303333", "Third Caller", "5551");
    ASSERT_TRUE(pumpUntil([grid] { return grid->dataRowCount() == 3; }));
    pump();
    EXPECT_EQ(grid->cellValue(0, 7).toString(), "Third Caller");
    const auto ranges = grid->selectionRanges();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(grid->cellValue(ranges.first().first, 0).toInt(), selected);

    // Its details show both parties.
    grid->setCurrentRow(ranges.first().first);
    history->btnCallDetails_Click();
    frmCallDetails* details = history->detailsWindow();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->lblCallerNumber->text(), "0301111");
    EXPECT_EQ(details->lblCallerName->text(), "First Caller");
    EXPECT_EQ(details->lblCalledNumber->text(), "5551");
    EXPECT_EQ(details->lbldirection->text(), "Incoming call");
    details->close();
    history->close();
}

} // namespace
