// The main window under a real X server with openbox, which offers no notification area: its place survives
// restarts exactly, closing it minimises it, and a second start of the program brings it forward.

#include "common/Settings.h"
#include "common/WindowFrame.h"
#include "common/WindowPlacement.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/devices/CMSN.h"
#include "monitor/lifecycle/ProgramStart.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "monitor/mainform/LogList.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormPages.h"
#include "monitor/tests/WiredFormSupport.h"
#include "testsupport/TestPaths.h"
#include "testsupport/XSettle.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using basCalindo::SaveRegSetting;

namespace {

void storePlace(int left, int top)
{
    SaveRegSetting("MainForm", "Left", QString::number(qRound(left * basFuncs::TwipsPerPixelX())));
    SaveRegSetting("MainForm", "Top", QString::number(qRound(top * basFuncs::TwipsPerPixelY())));
    SaveRegSetting("MainForm", "WindowState", "0");
}

class MainWindowUnderAWindowManager : public WiredFormTest
{
};

} // namespace

TEST_F(MainWindowUnderAWindowManager, TenRestartsLeaveItWhereAndAsLargeAsItWas)
{
    SaveRegSetting("Warnings", "DontAskClose", "1");
    storePlace(200, 150);
    std::vector<QRect> seen;
    for (int start = 0; start < 10; ++start) {
        windowframe::forgetKnownFrames();
        MainForm& f = loadedForm();
        ASSERT_TRUE(xtest::settlePlaced(&f)) << "start " << start;
        seen.push_back(xtest::outerOnScreen(&f));
        f.mnuTrayExit_Click();
        form.reset();
    }
    // 9770 x 7790 twips, frame included.
    const QSize outer(qRound(9770 / basFuncs::TwipsPerPixelX()), qRound(7790 / basFuncs::TwipsPerPixelY()));
    for (int start = 0; start < 10; ++start)
        EXPECT_EQ(seen[start], QRect(QPoint(200, 150), outer)) << "start " << start;
}

namespace {

// What the window went through, as Qt tells it: each showing and each change of state, with the state after it.
class StateRecorder : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange)
            seen << QStringLiteral("%1:%2")
                        .arg(event->type() == QEvent::Show ? "show" : "state")
                        .arg(int(window->windowState() & ~Qt::WindowActive));
        return false;
    }
    QStringList seen;
};

} // namespace

TEST_F(MainWindowUnderAWindowManager, MapsOnceInItsFinalStateAndPlace)
{
    storePlace(200, 150);
    MainForm& f = makeForm();
    StateRecorder recorder;
    f.installEventFilter(&recorder);
    f.Form_Load();
    // Where the window stands on the screen from the moment it is shown until the window manager has settled it.
    QList<QRect> places;
    ASSERT_TRUE(xtest::settlePlaced(&f, 60000, &places));
    EXPECT_EQ(recorder.seen, QStringList{"show:0"}) << recorder.seen.join(' ').toStdString();
    QStringList placesText;
    for (const QRect& r : places)
        placesText << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    ASSERT_FALSE(places.isEmpty());
    EXPECT_EQ(places.size(), 1) << placesText.join(" / ").toStdString();
    EXPECT_EQ(places.first().topLeft(), QPoint(200, 150)) << placesText.join(" / ").toStdString();
}

TEST_F(MainWindowUnderAWindowManager, APlaceSavedOnALargerScreenKeepsTheWholeWindowOnThisOne)
{
    // Saved near the bottom right of a 1920 x 1080 screen; this one is 1280 x 800.
    storePlace(1240, 560);
    MainForm& f = loadedForm();
    ASSERT_TRUE(xtest::settlePlaced(&f));
    const QRect area = f.screen()->availableGeometry();
    const QRect outer = xtest::outerOnScreen(&f);
    EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    EXPECT_TRUE(area.contains(f.btnStartStop->mapToGlobal(f.btnStartStop->rect().bottomRight())));
    EXPECT_TRUE(area.contains(f.btnHide->mapToGlobal(f.btnHide->rect().bottomRight())));
}

TEST_F(MainWindowUnderAWindowManager, WithoutATrayClosingMinimisesAndASecondStartShowsTheWindow)
{
    links.pages = std::make_shared<MainFormPages>(std::make_shared<NullMenuWindows>());
    storePlace(100, 80);
    SingleInstance lock;
    basSingle::StartContext start;
    start.language = std::make_shared<NullLanguageLink>();
    start.lock = &lock;
    start.loadMainWindow = [this] { return &loadedForm(); };
    MainForm* f = basSingle::Main(start);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(xtest::settlePlaced(f));
    ASSERT_FALSE(links.pages->trayHostAvailable()) << "openbox has no notification area";

    // Hide, File > Hide window, then the window's close button: each leaves the window minimised, never hidden for
    // good.
    for (const auto& hide : std::vector<std::function<void()>>{[f] { f->btnHide->click(); },
                                                               [f] { f->mnuHide->trigger(); }, [f] { f->close(); }}) {
        f->showNormal();
        ASSERT_TRUE(QTest::qWaitFor([f] { return !f->isMinimized() && f->isVisible(); }, 30000));
        hide();
        ASSERT_TRUE(QTest::qWaitFor([f] { return f->isMinimized(); }, 30000));
        EXPECT_TRUE(f->isVisible()) << "a minimised window stays in the task list";
    }
    EXPECT_TRUE(boxPrompts().isEmpty()) << "no box points to a tray icon that is not there";

    // The program started again, as a user would, with the same home and runtime folder.
    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(second.waitForStarted(60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([f] { return !f->isMinimized() && f->isVisible(); }, 30000));
    EXPECT_TRUE(xtest::settlePlaced(f));
    EXPECT_EQ(xtest::outerOnScreen(f).topLeft(), QPoint(100, 80));
}

TEST_F(MainWindowUnderAWindowManager, GridsLogLinksAndIconLookAsTheyShould)
{
    MainFormPages::Seams seams;
    seams.editMSN = [](CMSN&, bool) { return true; };
    seams.trayHostAvailable = [] { return true; };
    links.pages = std::make_shared<MainFormPages>(std::make_shared<NullMenuWindows>(), seams);
    storePlace(40, 40);
    MainForm& f = loadedForm();
    ASSERT_TRUE(xtest::settlePlaced(&f));

    const auto showPageOf = [&f](QWidget* control) {
        for (int tab = 0; tab < f.TabStrip1->count(); ++tab) {
            const int page = f.TabStrip1->tabData(tab).toInt() - 1;
            if (page >= 0 && page < int(f.pbTabPage.size()) && f.pbTabPage[page]->isAncestorOf(control))
                f.ShowTabPage(tab + 1);
        }
    };

    // The grids of the server and MSN pages use their whole width.
    for (QTableWidget* grid : {f.grdClients, f.grdMSNs}) {
        showPageOf(grid);
        const auto used = [grid] {
            int width = 0;
            for (int c = 0; c < grid->columnCount(); ++c)
                width += grid->horizontalHeader()->sectionSize(c);
            return width;
        };
        // The columns are fitted once the page's layout has given the grid its width.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return grid->isVisible() && used() >= grid->viewport()->width() - 2; }, 30000))
            << grid->objectName().toStdString() << ": " << used() << " of " << grid->viewport()->width();
    }

    // A freshly added subscriber number is the selected row, and Edit and Delete act on it.
    f.btnNewMSN->click();
    ASSERT_GE(f.grdMSNs->currentRow(), 0);
    EXPECT_TRUE(f.grdMSNs->selectionModel()->isRowSelected(f.grdMSNs->currentRow(), QModelIndex()));
    EXPECT_TRUE(f.btnEditMSN->isEnabled());
    EXPECT_TRUE(f.btnDelMSN->isEnabled());

    // A log line longer than the list is wide is kept whole and can be scrolled to.
    showPageOf(f.lstLog);
    const QString longLine = QStringLiteral("Incoming call from: ") + QString(300, QLatin1Char('9'));
    f.lstLog->addLine(longLine);
    EXPECT_EQ(f.lstLog->line(f.lstLog->count() - 1), longLine);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.lstLog->horizontalScrollBar()->maximum() > 0; }, 30000));
    // Every new line is selected and scrolled into view, however many came before it.
    for (int i = 0; i < 300; ++i)
        f.DoLogStr(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(f.lstLog->currentRow(), f.lstLog->count() - 1);
    const auto newest = [&f] { return f.lstLog->visualRect(f.lstLog->lineModel().index(f.lstLog->count() - 1, 0)); };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return newest().top() >= 0 && newest().bottom() <= f.lstLog->viewport()->height(); }, 30000))
        << newest().top() << ".." << newest().bottom() << " in " << f.lstLog->viewport()->height();
    EXPECT_TRUE(f.lstLog->line(f.lstLog->currentRow()).endsWith(": line 299"));

    // Links to the maker's pages look like links.
    for (QLabel* link : {f.Label1, f.Label17, f.Label18}) {
        EXPECT_TRUE(link->font().underline()) << link->objectName().toStdString();
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }

    // The program's own icon, in the sizes window managers ask for.
    const QIcon icon = programicon::icon();
    for (int size : {16, 32, 48}) {
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.width(), size);
        EXPECT_NE(image.pixelColor(size / 2, size / 2).alpha(), 0) << size;
    }
}
