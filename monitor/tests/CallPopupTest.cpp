/*
 * Tests how a CCall opens, keeps and closes its notification popup, with a fake call windows host
 * installed for each test. The fixture installs the host in its constructor. Its destructor
 * deletes every frmNotification still among the top-level windows before clearing the host, so
 * popups left by one test never reach the next. popupOf reads a call's popup, and flushDeletes
 * lets a test see a popup that was scheduled for deletion actually destroyed.
 */
#include "callwindows/CallWindowsHost.h"
#include "callwindows/frmNotification.h"
#include "monitor/calls/CCall.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

class CallPopupTest : public TempHomeTest
{
protected:
    CallPopupTest() { callwindows::setHost(&host); }
    ~CallPopupTest() override
    {
        // Guarded pointers turn null if a popup is destroyed before its turn, and deleting a null
        // pointer does nothing.
        QList<QPointer<frmNotification>> popups;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* popup = qobject_cast<frmNotification*>(window))
                popups << popup;
        }
        for (const QPointer<frmNotification>& popup : popups)
            delete popup.data();
        callwindows::setHost(nullptr);
    }

    // Delivers the posted DeferredDelete events now, destroying objects queued with deleteLater,
    // so a QPointer to such a popup becomes null inside the test.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static frmNotification* popupOf(const CCall& call)
    {
        // qobject_cast gives null both when the call holds no popup and when it holds a widget of
        // another type.
        return qobject_cast<frmNotification*>(call.frmNotification.data());
    }

    FakeCallWindowsHost host;
};

TEST_F(CallPopupTest, HideWithoutPopupOnlyClearsShowing)
{
    CCall call;
    call.HideNotification();
    EXPECT_FALSE(call.Showing());
    EXPECT_TRUE(call.frmNotification.isNull());
}

TEST_F(CallPopupTest, ShowCallOpensAPopupWithTheCallsTextsAndItsContactKey)
{
    CCall call;
    call.CallerGUID = QStringLiteral("42");
    // The popup's name label joins first and last name, so "Ann" and "Smith" become "Ann Smith".
    // The CallerGUID set above is handed on as the popup's contact key.
    call.ShowCall("0301234", "555", "Ann", "Smith", "Office", QString(), "Reject", nullptr);
    EXPECT_TRUE(call.Showing());
    EXPECT_TRUE(call.PictureFilename.isEmpty());
    frmNotification* popup = popupOf(call);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->lblCallerNumber->text(), "0301234");
    EXPECT_EQ(popup->lblCallerName->text(), "Ann Smith");
    EXPECT_EQ(popup->lblAction[0]->text(), "Reject");
    EXPECT_EQ(popup->contactKey(), "42");
}

TEST_F(CallPopupTest, PopupReceivesAnEmptyContactKeyAndThePictureIsKept)
{
    CCall call;
    // With CallerGUID never set, the contact key is empty, while the picture path given here is
    // kept on the call.
    call.ShowCall("0301234", "", "", "Smith", "", home.file("pic.png"), "", nullptr);
    EXPECT_EQ(call.PictureFilename, home.file("pic.png"));
    ASSERT_NE(popupOf(call), nullptr);
    EXPECT_TRUE(popupOf(call)->contactKey().isEmpty());
}

TEST_F(CallPopupTest, HideNotificationClosesThePopupAndForgetsIt)
{
    CCall call;
    call.ShowCall("0301234", "555", "Ann", "Smith", "", QString(), "", nullptr);
    QPointer<frmNotification> popup = popupOf(call);
    call.HideNotification();
    EXPECT_FALSE(call.Showing());
    EXPECT_TRUE(call.frmNotification.isNull());
    flushDeletes();
    EXPECT_TRUE(popup.isNull());
}

TEST_F(CallPopupTest, ShowingAgainDoesNotHideTheEarlierPopup)
{
    CCall call;
    call.ShowCall("0301234", "555", "Ann", "Smith", "", QString(), "", nullptr);
    QPointer<frmNotification> first = popupOf(call);
    // A second ShowCall opens a new popup and leaves the first one open and visible.
    call.ShowCall("0301234", "555", "Ann", "Smith", "", QString(), "", nullptr);
    EXPECT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_NE(popupOf(call), first.data());
}

} // namespace
