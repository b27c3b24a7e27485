// The popup and the call details under a real X server with openbox are windows of the program's, not tasks of
// their own: each showing carries the state that keeps a window out of the task bar, where the window manager
// reads it.

#include "callwindows/frmCallDetails.h"
#include "callwindows/frmNotification.h"
#include "callwindows/tests/CallsFixture.h"
#include "testsupport/XSettle.h"
#include "testsupport/XWindows.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");

QStringList netWmState(const QWidget* window)
{
    return xtest::atomNames(window->winId(), "_NET_WM_STATE");
}

class OutOfTheTaskBar : public CallsFixture
{
};

TEST_F(OutOfTheTaskBar, EveryPopupAndEveryShowingOfTheCallDetails)
{
    for (int call = 0; call < 2; ++call) {
        QPointer<frmNotification> popup = new frmNotification(&host);
        NotificationCall shown;
        shown.CallerID = QStringLiteral("0301234");
        shown.CalledID = QStringLiteral("555");
        popup->ShowCall(shown);
        ASSERT_TRUE(xtest::settlePlaced(popup));
        EXPECT_TRUE(netWmState(popup).contains(kSkipTaskbar)) << netWmState(popup).join(' ').toStdString();
        popup->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 30000));
    }

    // The details window is reused: closed and shown again, it is mapped again, and the window manager has
    // forgotten the state it had.
    QWidget owner;
    frmCallDetails details(&host, &owner);
    for (int showing = 0; showing < 2; ++showing) {
        details.ShowWithCall(addCall(call("0409876543", "Ann", "4711", "")), &owner);
        ASSERT_TRUE(xtest::settlePlaced(&details)) << "showing " << showing;
        EXPECT_TRUE(netWmState(&details).contains(kSkipTaskbar))
            << "showing " << showing << ": " << netWmState(&details).join(' ').toStdString();
        details.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(details.winId()) == 0; }, 30000));
    }
}

} // namespace
