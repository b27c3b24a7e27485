// The wizard's window under a real X server with openbox: its frame, its fixed size through every page,
// the close box's question and Enter in a text box.
#include "setupwizard/tests/WizardFixture.h"
#include "testsupport/XFrame.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

using setupwizard::MainForm;

namespace {

class WizardWindow : public WizardFixture
{
};

TEST_F(WizardWindow, KeepsItsSizeOnEveryPageAndAsksBeforeTheCloseBoxCloses)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    const QSize size = wizard->size();
    EXPECT_EQ(wizard->minimumSize(), wizard->maximumSize());
    // The window manager draws a frame around it without taking room from the pages.
    ASSERT_TRUE(xtest::settleFramed(wizard.get()));
    const QSize framed = xtest::outerOnScreen(wizard.get()).size();

    chooseMode(*wizard, 2);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 4);
    // Enter in the server box goes on, as the window's default button does.
    wizard->txtClientServer->setFocus();
    QTest::keyClicks(wizard->txtClientServer, "server-pc");
    QTest::keyClick(wizard->txtClientServer, Qt::Key_Return);
    EXPECT_EQ(wizard->CurrentPage(), 5);
    for (int page : {6, 7, MainForm::kDonePage}) {
        nextTo(*wizard, page);
        QTest::qWait(50);
        EXPECT_EQ(wizard->size(), size) << "page " << page;
        EXPECT_EQ(xtest::outerOnScreen(wizard.get()).size(), framed) << "page " << page;
    }
    clickBack(*wizard);
    boxes.answer(msgbox::vbNo);
    // The close box: the window manager asks the window to close.
    wizard->windowHandle()->close();
    EXPECT_FALSE(wizard->isUnloaded());
    EXPECT_TRUE(wizard->isVisible());
    ASSERT_FALSE(boxes.shown().isEmpty());
    EXPECT_EQ(boxes.shown().constLast().request.prompt, QStringLiteral("Setup not finished. Close anyway?"));
}

} // namespace
