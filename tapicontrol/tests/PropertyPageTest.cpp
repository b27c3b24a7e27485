// The control's property pages: the settings page applies the log file name, the about page's links open
// their addresses.

#include "common/ShellExecute.h"
#include "tapicontrol/PropertyPage1.h"
#include "tapicontrol/PropertyPage2.h"
#include "tapicontrol/PropertyPageFrame.h"
#include "tapicontrol/tests/TelwickTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class PropertyPageTest : public TelwickTest
{
protected:
    void TearDown() override
    {
        // Clears the launcher after each test, because a test's capturing lambda refers to locals
        // that die with the test body.
        mShellExecute::SetShellLauncher({});
        TelwickTest::TearDown();
    }
};

TEST_F(PropertyPageTest, ApplyWritesTheLogFileNameOfTheFirstSelectedControl)
{
    Telwick second;
    control->setLogFileName("first.log");
    second.setLogFileName("second.log");
    // The page is filled from the first control in the list.
    PropertyPageFrame frame({control.get(), &second});
    auto* text = frame.findChild<QLineEdit*>("txtLogFileName");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "first.log");
    // Apply stays disabled until the page is edited.
    EXPECT_FALSE(frame.applyButton()->isEnabled());

    text->setText("protocol.log");
    EXPECT_TRUE(frame.applyButton()->isEnabled());
    EXPECT_EQ(control->LogFileName(), "first.log"); // not before Apply
    QTest::mouseClick(frame.applyButton(), Qt::LeftButton);
    EXPECT_EQ(control->LogFileName(), "protocol.log");
    // Only the first selected control receives the new name, and Apply disables itself again
    // afterwards.
    EXPECT_EQ(second.LogFileName(), "second.log");
    EXPECT_FALSE(frame.applyButton()->isEnabled());
}

TEST_F(PropertyPageTest, CancelLeavesTheControlAlone)
{
    control->setLogFileName("first.log");
    PropertyPageFrame frame({control.get()});
    frame.findChild<QLineEdit*>("txtLogFileName")->setText("other.log");
    // Rejecting the frame discards the edit, so the control keeps its old name.
    frame.reject();
    EXPECT_EQ(control->LogFileName(), "first.log");
}

TEST_F(PropertyPageTest, LinkLabelsOpenTheirTargets)
{
    QStringList opened;
    // The replacement launcher records each target instead of opening it and returns a non-zero
    // result.
    mShellExecute::SetShellLauncher([&](const mShellExecute::ShellRequest& r) {
        opened << r.file;
        return 42;
    });
    PropertyPage1 page;
    EXPECT_EQ(page.lblVersion->text(), "1.0.0");
    // Each link label shows a pointing-hand cursor and opens its target on a click. The maker and
    // web labels open the same target.
    for (QLabel* label : {page.lblMaker, page.lblWeb, page.lblWebGerman, page.lblSupport, page.lblOrder}) {
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(label, Qt::LeftButton);
    }
    EXPECT_EQ(opened, QStringList({"https://www.veloran.com", "https://www.veloran.com", "https://www.veloran.com/de/",
                                   "mailto:support@veloran.com?subject=Telwick%20Betatest",
                                   "mailto:order@veloran.com?subject=Telwick%20Bestellung"}));
}

} // namespace
