// Calls that keep coming without ending, as an automation client or a server link may send them: each is stored,
// logged and told like any other, but only so many popups are open at once; the calls beyond get a log line
// instead, and a popup closed makes room for the next call's.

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

TEST_F(PopupBoundTest, CallsBeyondTheOpenPopupsBoundAreStoredAndLoggedWithoutAPopup)
{
    MainForm& f = monitoring();
    f.cbPopup->setCheckState(Qt::Checked);
    const int bound = CallRoads::kMaxOpenPopups;
    const int beyond = 5;
    for (int n = 0; n < bound + beyond; ++n)
        callIn(n);
    ASSERT_TRUE(pumpUntil([&] { return int(rows().size()) == bound + beyond; }));
    pump();

    EXPECT_EQ(openPopups().size(), bound);
    EXPECT_EQ(logWith("Incoming call from: ").size(), bound + beyond);
    const QStringList withoutPopup = logWith("No popup shown");
    ASSERT_EQ(withoutPopup.size(), beyond);
    EXPECT_TRUE(withoutPopup.first().endsWith(QStringLiteral("No popup shown: %1 popups are open").arg(bound)))
        << withoutPopup.first().toStdString();
    EXPECT_EQ(f.callRoads().calls().Count(), bound + beyond);

    // A popup the user closes makes room for the next call's.
    QPointer<frmNotification> closed = openPopups().first();
    closed->close();
    ASSERT_TRUE(pumpUntil([&] { return closed.isNull(); }));
    callIn(bound + beyond);
    ASSERT_TRUE(pumpUntil([&] { return int(rows().size()) == bound + beyond + 1; }));
    pump();
    EXPECT_EQ(openPopups().size(), bound);
    EXPECT_EQ(logWith("No popup shown").size(), beyond);
}

} // namespace
