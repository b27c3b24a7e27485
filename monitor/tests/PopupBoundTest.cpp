// Calls that keep coming without ending, as an automation client or a server link may send them: each is stored,
// logged and told like any other, but only so many popups are open at once; a call beyond closes the oldest
// popup for its own, and a popup closed makes room for the next call's.

#include "callwindows/frmNotification.h"
#include "monitor/automation/Application.h"
#include "monitor/automation/MainFormAutomation.h"
#include "monitor/roads/CallRoads.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "testsupport/NullLinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>

namespace {

class PopupBoundTest : public CallRoadsScenarioTest
{
protected:
    void SetUp() override
    {
        // Popups of earlier tests in this process would count as open.
        deletePopups();
        CallRoadsScenarioTest::SetUp();
        // The API's object serves the window's calls without a bus.
        automation = std::make_shared<MainFormAutomation>(QDBusConnection(QStringLiteral("no-such-connection")));
        links.automation = automation;
    }
    void TearDown() override
    {
        CallRoadsScenarioTest::TearDown();
        links.automation = std::make_shared<NullAutomationLink>();
        automation.reset();
        deletePopups();
    }

    static void deletePopups()
    {
        for (const QPointer<frmNotification>& popup : openPopups())
            delete popup.data();
    }

    static QList<QPointer<frmNotification>> openPopups()
    {
        QList<QPointer<frmNotification>> popups;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* popup = qobject_cast<frmNotification*>(window))
                popups << popup;
        return popups;
    }

    void callIn(int n)
    {
        EXPECT_EQ(
            automation->application()->ShowIncomingCall("Client.Device", QString::number(30100000 + n), "", "5551", ""),
            0);
    }

    std::shared_ptr<MainFormAutomation> automation;
};

TEST_F(PopupBoundTest, CallsBeyondTheOpenPopupsBoundCloseTheOldestPopupsForTheirOwn)
{
    MainForm& f = monitoring();
    f.cbPopup->setCheckState(Qt::Checked);
    const int bound = CallRoads::kMaxOpenPopups;
    const int beyond = 5;
    for (int n = 0; n < bound + beyond; ++n)
        callIn(n);
    ASSERT_TRUE(pumpUntil([&] { return int(rows().size()) == bound + beyond; }));
    const auto shownNumbers = [] {
        QStringList numbers;
        for (const QPointer<frmNotification>& popup : openPopups())
            if (popup->isVisible())
                numbers << frmNotification::callerText(popup->lblCallerNumber);
        numbers.sort();
        return numbers;
    };
    // The newest calls' popups are open, the oldest calls' closed.
    QStringList newest;
    for (int n = beyond; n < bound + beyond; ++n)
        newest << QString::number(30100000 + n);
    ASSERT_TRUE(pumpUntil([&] { return shownNumbers() == newest; })) << shownNumbers().join(' ').toStdString();
    EXPECT_EQ(logWith("Incoming call from: ").size(), bound + beyond);
    EXPECT_EQ(f.callRoads().calls().Count(), bound + beyond);

    // A popup the user closes leaves room: the next call's popup closes no other.
    QPointer<frmNotification> closed = openPopups().first();
    const QString closedNumber = frmNotification::callerText(closed->lblCallerNumber);
    closed->close();
    ASSERT_TRUE(pumpUntil([&] { return closed.isNull(); }));
    callIn(bound + beyond);
    newest.removeOne(closedNumber);
    newest << QString::number(30100000 + bound + beyond);
    newest.sort();
    ASSERT_TRUE(pumpUntil([&] { return shownNumbers() == newest; })) << shownNumbers().join(' ').toStdString();
}

} // namespace
