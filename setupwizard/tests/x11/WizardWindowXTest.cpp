// The wizard's window under a real X server with openbox: its frame, its fixed size through every page,
// the close box's question and Enter in a text box.
#include "monitor/devices/frmDevice.h"
#include "setupwizard/tests/WizardFixture.h"
#include "testsupport/XFrame.h"
#include "testsupport/XWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>

using setupwizard::MainForm;

namespace {

class WizardWindow : public WizardFixture
{
};

constexpr int kTallText = 100000;

// The texts of a shown page that are not seen whole: a line running past its control or the page, a wrapped
// text taller than its control, a text box that needs scrolling or breaks its paragraphs mid-sentence.
QStringList textsNotWhole(const QWidget* page)
{
    QStringList cut;
    const QRect pageRect = page->rect();
    for (const QWidget* control : page->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(page))
            continue;
        const QRect onPage(control->mapTo(page, QPoint(0, 0)), control->size());
        const QFontMetrics metrics = control->fontMetrics();
        QString text;
        bool whole = true;
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            text = label->text();
            const QRect room = label->contentsRect();
            whole = label->wordWrap()
                        ? metrics.boundingRect(QRect(0, 0, room.width(), kTallText), Qt::TextWordWrap, text).height() <=
                              room.height()
                        : metrics.horizontalAdvance(text) <= room.width();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            text = button->text();
            const int indicator = button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                  button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
            const int room = button->width() - indicator;
            // An option or button shows one line unless it says that it wraps to its width.
            whole = button->hasHeightForWidth()
                        ? metrics.boundingRect(QRect(0, 0, room, kTallText), Qt::TextWordWrap, text).height() <=
                              button->height()
                        : metrics.horizontalAdvance(QString(text).remove('&')) <=
                              button->width() - (qobject_cast<const QPushButton*>(button) ? 0 : indicator);
        } else if (const auto* box = qobject_cast<const QPlainTextEdit*>(control)) {
            text = box->toPlainText();
            // A line break inside a paragraph cuts the line wherever the box's width would not.
            static const QRegularExpression brokenParagraph(QStringLiteral("[^\\n]\\n[^\\n]"));
            whole = box->verticalScrollBar()->maximum() == 0 && !brokenParagraph.match(text).hasMatch();
        } else {
            continue;
        }
        if (!text.isEmpty() && (!whole || !pageRect.contains(onPage)))
            cut << control->objectName() + ": " + text;
    }
    return cut;
}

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
        // A size the page asked for would reach the screen before the window stands still there again.
        ASSERT_TRUE(xtest::settleFramed(wizard.get())) << "page " << page;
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

// A fixed single border: the window manager offers neither resizing nor maximising. The side picture fills the
// window's left side from top to bottom, and Back and Next stand at the bottom edge.
TEST_F(WizardWindow, HasAFixedBorderItsSidePictureAndItsButtonsAtTheBottom)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(xtest::settleFramed(wizard.get()));
    QStringList actions;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            actions = xtest::atomNames(wizard->winId(), "_NET_WM_ALLOWED_ACTIONS");
            return !actions.isEmpty();
        },
        30000));
    for (const char* refused :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(actions.contains(refused)) << refused << " in " << actions.join(' ').toStdString();

    const auto* side = wizard->findChild<QLabel*>("imgSide");
    ASSERT_NE(side, nullptr);
    EXPECT_FALSE(side->pixmap().isNull());
    EXPECT_EQ(side->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(side->height(), wizard->height());
    EXPECT_GE(side->pixmap().width(), side->width());

    // 120 twips from the bottom edge: 8 pixels at the test server's 96 dpi.
    for (const QPushButton* button : {wizard->btnBack, wizard->btnNext}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_NEAR(wizard->height() - button->geometry().bottom() - 1, 8, 1);
        EXPECT_GT(button->geometry().top(), wizard->pbWizardPage[0]->geometry().bottom());
    }
}

// Every page of every mode, at the screen's resolution, shows its texts whole.
TEST_F(WizardWindow, EveryPageShowsItsTextsWhole)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    QSet<int> seen;
    const auto check = [&] {
        const int page = wizard->CurrentPage();
        seen.insert(page);
        // The page's layout comes from the event loop.
        QStringList cut;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                cut = textsNotWhole(wizard->pbWizardPage[page]);
                return cut.isEmpty();
            },
            30000))
            << "page " << page << ": " << cut.join(" | ").toStdString();
        // The server's and the client's two boxes stand one under the other.
        const std::pair<QWidget*, QWidget*> boxes =
            page == 3   ? std::pair<QWidget*, QWidget*>{wizard->txtServername, wizard->txtServerPassword}
            : page == 4 ? std::pair<QWidget*, QWidget*>{wizard->txtClientServer, wizard->txtClientPassword}
                        : std::pair<QWidget*, QWidget*>{};
        if (boxes.first) {
            EXPECT_EQ(boxes.first->mapTo(wizard.get(), QPoint()).x(), boxes.second->mapTo(wizard.get(), QPoint()).x())
                << "page " << page;
        }
    };
    check();
    for (int mode : {1, 2}) {
        while (wizard->CurrentPage() > 1)
            clickBack(*wizard);
        chooseMode(*wizard, mode);
        check();
        while (wizard->CurrentPage() != MainForm::kDonePage && !wizard->isUnloaded()) {
            const int before = wizard->CurrentPage();
            // The devices page goes on only with a line to monitor; ticking one opens its settings, taken as
            // they are.
            if (before == 2 && wizard->lstTapiDevices->count() > 0) {
                QTimer::singleShot(0, [] {
                    for (QWidget* window : QApplication::topLevelWidgets())
                        if (auto* dialog = qobject_cast<frmDevice*>(window); dialog && dialog->isVisible())
                            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
                });
                wizard->lstTapiDevices->setCurrentRow(0);
                wizard->lstTapiDevices->item(0)->setCheckState(Qt::Checked);
            }
            // The client page goes on only with a server to connect to.
            if (before == 4)
                wizard->txtClientServer->setText("server-pc");
            clickNext(*wizard);
            ASSERT_NE(wizard->CurrentPage(), before);
            check();
        }
    }
    EXPECT_EQ(seen.size(), MainForm::kPageCount);
}

} // namespace
