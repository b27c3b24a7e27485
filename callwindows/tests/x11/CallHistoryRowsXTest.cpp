// The rows of Latest calls as the X server shows them, under openbox: calls of earlier days beside today's.

#include "callwindows/frmCallHistory.h"
#include "callwindows/tests/CallsFixture.h"
#include "platform/grid/GroupingGrid.h"
#include "testsupport/XSettle.h"
#include "testsupport/XWindows.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

class CallHistoryRowsOnScreen : public CallsFixture
{
protected:
    ~CallHistoryRowsOnScreen() override
    {
        if (window)
            window->close();
    }

    std::unique_ptr<frmCallHistory> window;
};

// Twenty calls of earlier days and two of today: every row has a background that its text can be read on, the
// list's own for the earlier days' calls and the tooltip colour for today's.
TEST_F(CallHistoryRowsOnScreen, RowsOfEarlierDaysShowTheListsBackground)
{
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 20; ++i)
        addCall(call(QString::number(3010 + i), "Earlier " + QString::number(i), "4711", "",
                     QDateTime(today.addDays(-1 - i / 4), QTime(9 + i % 4, 0))));
    addCall(call("0401", "Today one", "4711", "", QDateTime(today, QTime(0, 0, 1))));
    addCall(call("0402", "Today two", "4711", "", QDateTime(today, QTime(0, 0, 2))));
    window = std::make_unique<frmCallHistory>(&host);
    window->today = [today] { return today; };
    window->ShowCallHistory();
    ASSERT_TRUE(xtest::settlePlaced(window.get()));
    window->tmrResetSel_Timer();

    QTreeView* view = window->grdCalls->view();
    const QColor base = view->palette().color(QPalette::Base);
    const QColor tooltip = QApplication::palette().color(QPalette::ToolTipBase);
    ASSERT_NE(base, tooltip);
    // The right end of the caller column: left of it the text, right of it the row's background only.
    const int callerColumn = 5;
    const QPoint origin = view->viewport()->mapTo(window.get(), QPoint(0, 0));
    const int x = origin.x() + view->header()->sectionViewportPosition(callerColumn) +
                  view->header()->sectionSize(callerColumn) - 3;
    ASSERT_LT(x, origin.x() + view->viewport()->width());
    QList<int> rowMiddles;
    QList<QColor> expected;
    for (int row = 0; row < 22; ++row) {
        const QRect rect = view->visualRect(view->model()->index(row, callerColumn));
        if (!rect.isValid() || rect.bottom() >= view->viewport()->height())
            break;
        rowMiddles << origin.y() + rect.center().y();
        expected << (row < 2 ? tooltip : base);
    }
    ASSERT_GE(rowMiddles.size(), 8);

    QList<QColor> seen;
    const auto painted = [&] {
        const QImage image = xtest::windowImage(window->winId());
        if (image.isNull())
            return false;
        seen.clear();
        for (const int y : rowMiddles)
            seen << QColor(image.pixel(x, y));
        return seen == expected;
    };
    EXPECT_TRUE(QTest::qWaitFor(painted, 10000));
    for (int row = 0; row < seen.size(); ++row)
        EXPECT_EQ(seen.at(row).name().toStdString(), expected.at(row).name().toStdString()) << "row " << row;
}

} // namespace
