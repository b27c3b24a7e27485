/*
 * Tests the call notification popup frmNotification against a fake host. The areas covered are its
 * action links laid out from the right edge, caller texts, the auto-hide countdown, fading in and
 * out, opening or creating the caller's contact, hover and copy, the menu, placement and resizing,
 * and caller pictures read off the window's thread. The fixture installs FadeSteps, so fade pauses
 * wait in a queue until fades.run(); it records each pause's length and the watched popup's
 * percent at it. Every message box is answered with OK, and a recording program runner replaces
 * the real one. Each created popup is tracked through a QPointer, deleted at teardown, and its
 * deferred deletes are flushed.
 */
#include "ContactManagerScript.h"
#include "FadeSteps.h"
#include "callwindows/PartyPicture.h"
#include "callwindows/PictureLoad.h"
#include "callwindows/frmNotification.h"
#include "callwindows/modTransparentForm.h"
#include "common/PictureReadLater.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/WindowPlacement.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/LargePictures.h"
#include "testsupport/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

// Converts horizontal twips to whole pixels, rounded; at 15 twips per pixel, 300 twips is 20
// pixels. Layout checks compare against this, so they hold at any screen density.
int px(double twips)
{
    return static_cast<int>(std::lround(twips / basFuncs::TwipsPerPixelX()));
}

// The vertical counterpart of px, using TwipsPerPixelY.
int pxY(double twips)
{
    return static_cast<int>(std::lround(twips / basFuncs::TwipsPerPixelY()));
}

void flushDeletes()
{
    // No event loop runs in these tests, so objects given to deleteLater are deleted only when the
    // posted DeferredDelete events are sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF pos(2, 2);
    // The event is placed at (2, 2) inside the target. A release carries no held buttons, while a
    // press, double-click or move carries the given button (none for a move).
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget's handlers have run before the helper
    // returns.
    QApplication::sendEvent(target, &event);
}

void click(QWidget* target, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(target, QEvent::MouseButtonPress, button);
    sendMouse(target, QEvent::MouseButtonRelease, button);
}

// The sequence a double-click delivers: press, release, double-click, release.
void doubleClick(QWidget* target)
{
    click(target);
    sendMouse(target, QEvent::MouseButtonDblClick, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, Qt::LeftButton);
}

// Pictures are read off the window's thread: waits until the label's pictures have been read.
bool picturesRead(QLabel* picture)
{
    // Returns false if reading has not ended within 60 seconds; qWaitFor processes events while it
    // waits.
    return QTest::qWaitFor([picture] { return !callwindows::PictureLoad::of(picture)->reading(); }, 60000);
}

void hover(QWidget* target)
{
    // A move with no button held, over the target's (2, 2), is what the hover tests use to enter a
    // label.
    sendMouse(target, QEvent::MouseMove, Qt::NoButton);
}

NotificationCall makeCall(const QString& actions = QString())
{
    // A known caller with a called number and extra text; actions is the '|'-separated list of
    // link captions.
    NotificationCall call;
    call.CallerID = QStringLiteral("0301234");
    call.CalledID = QStringLiteral("555");
    call.firstName = QStringLiteral("Ann");
    call.lastName = QStringLiteral("Smith");
    call.sExtra = QStringLiteral("Office");
    call.strActions = actions;
    return call;
}

class NotificationPopupTest : public TempHomeTest
{
protected:
    NotificationPopupTest()
    {
        fades.during = [this](QObject* window) {
            // The fixture's delays gets a copy of each pause's length, so a test can clear it
            // between the fade-in and the fade-out while FadeSteps keeps its full list.
            delays.push_back(fades.delays.back());
            // Percents are taken only for the popup under watch, as it stands at the end of each
            // pause.
            if (watched && window == watched)
                percents.push_back(modTransparentForm::CurrentPercent(watched));
        };
        // Every message box is answered OK without showing, and its request is kept for the tests
        // to read.
        boxes.answer(msgbox::vbOK);
    }
    ~NotificationPopupTest() override
    {
        // Popups already deleted have a null QPointer here, and deleting a null pointer does
        // nothing.
        for (const QPointer<frmNotification>& popup : popups)
            delete popup.data();
        flushDeletes();
    }

    frmNotification* show(const NotificationCall& call)
    {
        auto* popup = create();
        popup->ShowCall(call);
        return popup;
    }

    frmNotification* create()
    {
        auto* popup = new frmNotification(&host);
        // Programs are recorded rather than started, and the runner reports success, so
        // contact-manager clicks can be checked by their arguments alone.
        popup->setProgramRunner(
            [this](const QString& program, const QStringList& arguments, QObject*, const std::function<void()>&) {
                started.push_back({program, arguments});
                return true;
            });
        popups.push_back(popup);
        return popup;
    }

    // An executable stand-in for the contact manager; only its presence matters.
    QString fakeContactManager()
    {
        const QString path = home.file(QStringLiteral("calindo-contactmanager"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        // Owner read, write and execute make the file a runnable program for the popup's check.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A contact table whose text key column holds "1234".
    void contactTable()
    {
        // A SQLite file is created under the name the settings point to; the connect string below
        // names it as its Data Source.
        const QString file = home.file(QStringLiteral("contacts.mdb"));
        {
            // The connection is opened under its own name so it does not touch the default
            // connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("popup-contacts"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Contacts (ContactID TEXT PRIMARY KEY, LastName TEXT)")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Contacts VALUES ('1234', 'Smith')")));
            db.close();
        }
        // Removal comes after the inner block so that no QSqlDatabase handle to the connection is
        // still alive.
        QSqlDatabase::removeDatabase(QStringLiteral("popup-contacts"));
        basCalindo::SaveRegSetting("Data", "ConnectString",
                                   QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
        // The table and key column named here are the ones the popup's lookup queries.
        basCalindo::SaveRegSetting("Data", "DBTable", "Contacts");
        basCalindo::SaveRegSetting("Data", "PrimKey", "ContactID");
    }

    struct Started
    {
        QString program;
        QStringList arguments;
    };

    // The host records actions, created and displayed contacts and log lines, and supplies
    // settings such as source, transparency and autoHide.
    FakeCallWindowsHost host;
    MsgBoxSeam boxes;
    std::vector<QPointer<frmNotification>> popups;
    std::vector<Started> started;
    FadeSteps fades;
    std::vector<int> delays;
    std::vector<int> percents;
    // Only this popup's percents are recorded by fades.during.
    QWidget* watched = nullptr;
};

// --- Action links ---------------------------------------------------------------------------------

TEST_F(NotificationPopupTest, EmptyActionListLeavesEveryLinkHidden)
{
    // With no actions, every link in lblAction stays hidden.
    frmNotification* popup = show(makeCall());
    for (QLabel* link : popup->lblAction)
        EXPECT_FALSE(link->isVisible());
}

TEST_F(NotificationPopupTest, ActionsReadLeftToRightFromTheRightEdge)
{
    // Pieces fill the links from the highest used index down to 0, so the last piece sits at the
    // right edge: "Reject" goes to link 1, "Call back" to link 0.
    frmNotification* popup = show(makeCall(QStringLiteral("Reject|Call back")));
    QLabel* reject = popup->lblAction[1];
    QLabel* callBack = popup->lblAction[0];
    EXPECT_EQ(reject->text(), "Reject");
    EXPECT_EQ(callBack->text(), "Call back");
    EXPECT_TRUE(reject->isVisible());
    EXPECT_TRUE(callBack->isVisible());
    // The rightmost link ends 300 twips short of the frame's width, and each link to its left ends
    // 120 twips before the next link starts.
    EXPECT_EQ(callBack->x() + callBack->width(), popup->frameGeometry().width() - px(300));
    EXPECT_EQ(reject->x() + reject->width(), callBack->x() - px(120));
    for (int i = 2; i < frmNotification::kActionLinks; ++i)
        EXPECT_FALSE(popup->lblAction[i]->isVisible()) << i;
}

TEST_F(NotificationPopupTest, EmptyPieceKeepsItsHiddenPlaceInTheChain)
{
    // Three pieces use links 2, 1 and 0. The empty middle piece stays hidden but keeps its place,
    // so A is still placed a gap to the left of it.
    frmNotification* popup = show(makeCall(QStringLiteral("A||B")));
    QLabel* a = popup->lblAction[2];
    QLabel* middle = popup->lblAction[1];
    QLabel* b = popup->lblAction[0];
    EXPECT_EQ(a->text(), "A");
    EXPECT_EQ(b->text(), "B");
    EXPECT_TRUE(middle->text().isEmpty());
    EXPECT_FALSE(middle->isVisible());
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(middle->x(), b->x() - middle->width() - px(120));
    EXPECT_EQ(a->x(), middle->x() - a->width() - px(120));
}

TEST_F(NotificationPopupTest, MoreThanNineActionsShowTheFirstNineAndThePopupStillShows)
{
    QStringList actions;
    for (int i = 1; i <= 10; ++i)
        actions << QStringLiteral("a%1").arg(i);
    // Ten pieces for nine links: the first nine fill links 8 down to 0, and a10 is dropped. The
    // title check shows that ShowCall ran to its end.
    frmNotification* popup = show(makeCall(actions.join('|')));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->lblAction[8]->text(), "a1");
    EXPECT_EQ(popup->lblAction[0]->text(), "a9");
    EXPECT_EQ(popup->windowTitle(), "Incoming call for 555");
    for (QLabel* link : popup->lblAction)
        EXPECT_NE(link->text(), "a10");
}

TEST_F(NotificationPopupTest, RejectEmptiesItsLinkAndTheOthersCloseUpToTheRight)
{
    // The host gets the action text by reference; clearing it tells the popup to empty that link.
    host.onAction = [](QString& action) {
        if (action == QLatin1String("Reject"))
            action.clear();
    };
    frmNotification* popup = show(makeCall(QStringLiteral("Reject|Call back|Note")));
    // Link 2 holds Reject, the first of the three pieces.
    click(popup->lblAction[2]);
    EXPECT_EQ(host.actions, QStringList{"Reject"});
    EXPECT_EQ(host.actionPopup, popup);
    EXPECT_FALSE(popup->lblAction[2]->isVisible());
    QLabel* note = popup->lblAction[0];
    // Note, on link 0, keeps its place at the right edge once Reject is emptied.
    EXPECT_EQ(note->x() + note->width(), popup->frameGeometry().width() - px(300));
    EXPECT_TRUE(popup->lblAction[1]->isVisible());
}

// A call answered while its popup shows has its Reject taken away: that link goes and the others stay where they are; a
// caption the popup does not show changes nothing.
TEST_F(NotificationPopupTest, ALinkTakenAwayGoesAndTheOthersStay)
{
    // Positions are kept so each removal below can be checked against them.
    frmNotification* popup = show(makeCall(QStringLiteral("Reject|Call back|Note")));
    const QRect callBack = popup->lblAction[1]->geometry();
    const QRect note = popup->lblAction[0]->geometry();
    for (const char* caption : {"Mail", "Reject"}) {
        SCOPED_TRACE(caption);
        popup->RemoveAction(QString::fromLatin1(caption));
        // "Mail" is not among the links and changes nothing; "Reject" hides link 2, and the other
        // two links stay where they were.
        const bool shown = QByteArray(caption) != "Reject";
        EXPECT_EQ(popup->lblAction[2]->isVisible(), shown);
        EXPECT_EQ(popup->lblAction[2]->text(), shown ? "Reject" : "");
        EXPECT_EQ(popup->lblAction[1]->text(), "Call back");
        EXPECT_EQ(popup->lblAction[0]->text(), "Note");
        EXPECT_TRUE(popup->lblAction[1]->isVisible());
        EXPECT_TRUE(popup->lblAction[0]->isVisible());
        EXPECT_EQ(popup->lblAction[1]->geometry(), callBack);
        EXPECT_EQ(popup->lblAction[0]->geometry(), note);
    }
}

// A call answered as the user clicks Reject: the link keeps its place a moment, greyed, saying what became of the call,
// and a click there opens nothing (no contact, no action). Once the moment is over the place is free and the links
// the call still offers are where they were.
TEST_F(NotificationPopupTest, AClickWhereALinkJustWentOpensNothing)
{
    // A contact table and source 1 make the popup clickable, so a click that opens nothing means
    // something here.
    contactTable();
    host.source = 1;
    const struct
    {
        const char* actions;
        int reject;
    } cases[] = {{"Reject", 0}, {"Reject|Call back|Note", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions);
        started.clear();
        host.actions.clear();
        frmNotification* popup = create();
        popup->setContactManagerPath(fakeContactManager());
        popup->ShowCall(makeCall(QString::fromLatin1(c.actions)));
        ASSERT_TRUE(popup->isClickable());
        // The moment is the test's: it ends when the test says.
        popup->tmrActionGone->setInterval(24 * 3600 * 1000);
        QLabel* reject = popup->lblAction[c.reject];
        const QPoint spot = reject->geometry().center();
        // Link 0's place is kept to check later that the other links did not move.
        const QRect callBack = popup->lblAction[0]->geometry();

        // With a second text, the removed link stays in place for a moment showing that text, with
        // tmrActionGone running.
        popup->RemoveAction(QStringLiteral("Reject"), QStringLiteral("Answered"));
        EXPECT_EQ(reject->text(), "Answered");
        EXPECT_TRUE(reject->isVisible());
        EXPECT_TRUE(reject->geometry().contains(spot));
        EXPECT_TRUE(popup->tmrActionGone->isActive());
        // The click goes to the popup at the link's centre; it must reach neither an action nor
        // the contact manager.
        QTest::mouseClick(popup, Qt::LeftButton, {}, spot);
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(host.actions.isEmpty()) << host.actions.join(',').toStdString();
        // The call ends within the moment: the link is gone already and stays so.
        popup->RemoveAction(QStringLiteral("Reject"), QStringLiteral("Ended"));
        // A second removal within the moment keeps the first text.
        EXPECT_EQ(reject->text(), "Answered");

        // Ends the moment directly instead of letting the day-long timer run out.
        popup->ActionGoneOver();
        EXPECT_FALSE(reject->isVisible());
        EXPECT_FALSE(popup->tmrActionGone->isActive());
        // Only the three-link case has other links to check.
        if (c.reject > 0) {
            EXPECT_EQ(popup->lblAction[0]->geometry(), callBack);
            EXPECT_EQ(popup->lblAction[1]->text(), "Call back");
        }
        // Once the moment is over, a click at the same spot still reaches no action.
        QTest::mouseClick(popup, Qt::LeftButton, {}, spot);
        EXPECT_TRUE(host.actions.isEmpty());
    }
}

TEST_F(NotificationPopupTest, ActionWhoseTextComesBackChangedShowsTheNewText)
{
    // The host rewrites the caption, as an action whose state changes would.
    host.onAction = [](QString& action) { action = QStringLiteral("Recorded - stop"); };
    frmNotification* popup = show(makeCall(QStringLiteral("Record")));
    const int before = popup->lblAction[0]->width();
    click(popup->lblAction[0]);
    EXPECT_EQ(popup->lblAction[0]->text(), "Recorded - stop");
    // The longer text widens the link, and it stays right-aligned at 300 twips from the edge.
    EXPECT_GT(popup->lblAction[0]->width(), before);
    EXPECT_EQ(popup->lblAction[0]->x() + popup->lblAction[0]->width(), popup->frameGeometry().width() - px(300));
}

TEST_F(NotificationPopupTest, PopupClosedWhileItsActionRunsIsNotTouchedAfterwards)
{
    frmNotification* popup = show(makeCall(QStringLiteral("Reject")));
    QPointer<frmNotification> guard(popup);
    // The host closes the popup and has it deleted while the click is still being handled. The
    // test passes if the popup does nothing more once it is gone and guard turns null.
    host.onAction = [&](QString& action) {
        guard->close();
        flushDeletes();
        action.clear();
    };
    click(popup->lblAction[0]);
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

// --- Texts ----------------------------------------------------------------------------------------

TEST_F(NotificationPopupTest, TitleNumberAndNameRules)
{
    struct Case
    {
        QString callerId, calledId, first, last;
        QString number, name, title;
    };
    // In the cases, an empty CallerID shows "(unknown)". The name is first, a blank, then last, so
    // "Ann " keeps its blank when there is no last name. The title adds "for" and CalledID only
    // when CalledID is not empty.
    const std::vector<Case> cases = {
        {"", "", "Ann", "Smith", "(unknown)", "Ann Smith", "Incoming call"},
        {"0301234", "0301234", "", "Smith", "0301234", "Smith", "Incoming call for 0301234"},
        {"0301234", "Office", "Ann", "", "0301234", "Ann ", "Incoming call for Office"},
        {"0301234", "", "", "", "0301234", "", "Incoming call"},
    };
    for (const Case& c : cases) {
        NotificationCall call = makeCall();
        call.CallerID = c.callerId;
        call.CalledID = c.calledId;
        call.firstName = c.first;
        call.lastName = c.last;
        frmNotification* popup = show(call);
        EXPECT_EQ(popup->lblCallerNumber->text(), c.number) << c.number.toStdString();
        EXPECT_EQ(popup->lblCallerName->text(), c.name) << c.name.toStdString();
        EXPECT_EQ(popup->windowTitle(), c.title) << c.title.toStdString();
        // The extra text comes from makeCall and is the same in every case.
        EXPECT_EQ(popup->lblExtrainfo->text(), "Office");
    }
}

TEST_F(NotificationPopupTest, CallerTextsAreShownLiterallyNeverAsMarkup)
{
    // Every caller text, and an action caption, is given markup.
    NotificationCall call = makeCall(QStringLiteral("<i>act</i>"));
    call.lastName = QStringLiteral("<b>x</b>");
    call.firstName.clear();
    call.CallerID = QStringLiteral("<img src=x>");
    call.sExtra = QStringLiteral("<a href='y'>z</a>");
    frmNotification* popup = show(call);
    // Each label is forced to plain text, so the markup shows as its characters.
    for (QLabel* label : {popup->lblCallerName, popup->lblCallerNumber, popup->lblExtrainfo, popup->lblAction[0]})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(popup->lblCallerName->text(), "<b>x</b>");
    EXPECT_EQ(popup->lblCallerNumber->text(), "<img src=x>");
    EXPECT_EQ(popup->lblExtrainfo->text(), "<a href='y'>z</a>");
}

// --- Countdown ------------------------------------------------------------------------------------

TEST_F(NotificationPopupTest, CountdownStartsFromTheAutoHideSeconds)
{
    struct Case
    {
        // autoHide switches the countdown on, seconds is the text the host holds for it, running
        // is whether it starts, and shown is the first number shown.
        int autoHide;
        QString seconds;
        bool running;
        int shown;
    };
    // 0 or less would never reach 0, so it starts no countdown at all.
    const std::vector<Case> cases = {
        {1, "10", true, 10}, {1, "2.5", true, 2}, {1, "3.5", true, 4}, {1, " 7 s", true, 7},      {1, "abc", false, 0},
        {1, "0", false, 0},  {1, "-3", false, 0}, {0, "10", false, 0}, {1, "99999", true, 32767},
    };
    // The seconds text is read as a number. Halves round to even (2.5 shows 2, 3.5 shows 4), text
    // around the number is ignored (" 7 s" shows 7), and 99999 is held at 32767.
    for (const Case& c : cases) {
        host.autoHide = c.autoHide;
        host.autoHideSeconds = c.seconds;
        frmNotification* popup = show(makeCall());
        const std::string what = c.seconds.toStdString();
        EXPECT_EQ(popup->tmrClose->isActive(), c.running) << what;
        EXPECT_EQ(popup->lblCountDown->isVisible(), c.running) << what;
        if (c.running) {
            EXPECT_EQ(popup->lblCountDown->text(), QString::number(c.shown)) << what;
            // The timer ticks once a second, and each tick counts down by one.
            EXPECT_EQ(popup->tmrClose->interval(), 1000);
        }
    }
}

TEST_F(NotificationPopupTest, CountdownShowsEachSecondAndClosesThePopupAtZero)
{
    host.autoHide = 1;
    host.autoHideSeconds = QStringLiteral("3");
    QPointer<frmNotification> popup = show(makeCall());
    EXPECT_EQ(popup->lblCountDown->text(), "3");
    QStringList shown{popup->lblCountDown->text()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(popup->isVisible());
        // Each CountDown call stands for one tick: 3, 2, 1, then 0 closes the popup.
        popup->CountDown();
        shown << popup->lblCountDown->text();
    }
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(shown, (QStringList{"3", "2", "1", "0"}));
    flushDeletes();
    // The closed popup is deleted once deferred deletes run.
    EXPECT_TRUE(popup.isNull());
    // Its place was kept for the next popup.
    EXPECT_FALSE(basCalindo::GetRegSetting("Notification", "Left", QVariant()).isNull());
}

TEST_F(NotificationPopupTest, ClickOnTheCountdownStopsItForGood)
{
    host.autoHide = 1;
    host.autoHideSeconds = QStringLiteral("5");
    frmNotification* popup = show(makeCall());
    // A click on the countdown stops the timer and hides the label, but the popup stays.
    click(popup->lblCountDown);
    EXPECT_FALSE(popup->tmrClose->isActive());
    EXPECT_FALSE(popup->lblCountDown->isVisible());
    EXPECT_TRUE(popup->isVisible());
}

// --- Transparency ---------------------------------------------------------------------------------

TEST_F(NotificationPopupTest, WithoutTransparencyThePopupShowsOpaqueWithoutFading)
{
    // The host's default transparency gives no fade: no pause is scheduled, and the popup shows
    // fully opaque, on top and without taking focus.
    frmNotification* popup = show(makeCall());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(delays.empty());
    EXPECT_DOUBLE_EQ(popup->windowOpacity(), 1.0);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    popup->close();
    EXPECT_TRUE(delays.empty());
}

TEST_F(NotificationPopupTest, FadesInToTheSliderValueAndOutToInvisibleOnClose)
{
    // With 30, the popup fades in from 90 to 30 in steps of 10, 30 ms apart, and fades out in
    // steps of 10 from 30 up, 20 ms apart.
    host.transparency = 30;
    frmNotification* popup = create();
    watched = popup;
    popup->ShowCall(makeCall());
    // The fade goes on from timers: when ShowCall returns the popup is on screen at the fade's first step
    // (never a step that shows nothing).
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(modTransparentForm::CurrentPercent(popup), 90);
    fades.run();
    // Percents are taken at the end of each pause, before its step: 90 down to 40, and the last
    // step sets 30.
    EXPECT_EQ(percents, (std::vector<int>{90, 80, 70, 60, 50, 40}));
    EXPECT_EQ(delays, std::vector<int>(6, 30));
    EXPECT_EQ(modTransparentForm::CurrentPercent(popup), 30);
    EXPECT_TRUE(popup->isVisible());

    percents.clear();
    delays.clear();
    QPointer<frmNotification> guard(popup);
    popup->close();
    // close starts the fade-out instead of hiding the popup at once.
    EXPECT_TRUE(popup->isVisible());
    fades.run();
    // Seven pauses end at 30 through 90, and the last step hides the popup at 0.
    EXPECT_EQ(percents, (std::vector<int>{30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(delays, std::vector<int>(7, 20));
    // The popup must still exist for the checks below; it is deleted only on the flush.
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(modTransparentForm::CurrentPercent(popup), 0);
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(NotificationPopupTest, SecondPopupFadesLikeTheFirstWhileTheFirstIsOpen)
{
    // With 50, the popup fades in over four pauses, from 90 down to 60, and then stands at 50.
    host.transparency = 50;
    frmNotification* first = create();
    watched = first;
    first->ShowCall(makeCall());
    fades.run();
    const std::vector<int> firstSteps = percents;
    percents.clear();
    frmNotification* second = create();
    watched = second;
    second->ShowCall(makeCall());
    fades.run();
    EXPECT_EQ(percents, firstSteps);
    EXPECT_EQ(percents, (std::vector<int>{90, 80, 70, 60}));
    // 50 percent transparency leaves an opacity within 0.005 of 128/255.
    EXPECT_NEAR(second->windowOpacity(), 128 / 255.0, 0.005);
    // The first popup keeps its own opacity while the second fades.
    EXPECT_NEAR(first->windowOpacity(), 128 / 255.0, 0.005);
}

TEST_F(NotificationPopupTest, PopupClosedWhileItFadesInFadesOutFromThereAndStartsNoCountDown)
{
    host.transparency = 30;
    host.autoHide = 1;
    host.autoHideSeconds = QStringLiteral("5");
    frmNotification* popup = create();
    watched = popup;
    QPointer<frmNotification> guard(popup);
    bool closed = false;
    // This replaces the fixture's during: it records the percent and closes the popup the first
    // time a pause ends at 70.
    fades.during = [&](QObject*) {
        if (watched)
            percents.push_back(modTransparentForm::CurrentPercent(watched));
        if (!closed && modTransparentForm::CurrentPercent(watched) == 70) {
            closed = true;
            guard->close();
        }
    };
    popup->ShowCall(makeCall());
    fades.run();
    // The fade-out takes over at 70, where the fade-in stood.
    EXPECT_EQ(percents, (std::vector<int>{90, 80, 70, 70, 80, 90}));
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(popup->isVisible());
    // The countdown starts only once a fade-in is done, and this one never finished.
    EXPECT_FALSE(popup->tmrClose->isActive());
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(NotificationPopupTest, CountDownStartsOnceTheFadeInIsDone)
{
    host.transparency = 30;
    host.autoHide = 1;
    host.autoHideSeconds = QStringLiteral("5");
    frmNotification* popup = show(makeCall());
    // While the fade-in is pending, no countdown runs.
    EXPECT_FALSE(popup->tmrClose->isActive());
    fades.run();
    EXPECT_TRUE(popup->tmrClose->isActive());
    // The countdown starts at the full five seconds once the fade is over.
    EXPECT_EQ(popup->countDownValue(), 5);
}

// A second close while the popup fades out (the program ending) takes it away at once.
TEST_F(NotificationPopupTest, SecondCloseDuringTheFadeOutEndsThePopupAtOnce)
{
    host.transparency = 30;
    frmNotification* popup = show(makeCall());
    fades.run();
    QPointer<frmNotification> guard(popup);
    popup->close();
    EXPECT_TRUE(popup->isVisible());
    // The second close hides the popup at once, without waiting for the queued fade steps.
    popup->close();
    EXPECT_FALSE(popup->isVisible());
    // The remaining queued steps run without the popup being shown again, and the popup is deleted
    // on the flush.
    fades.run();
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

// --- The caller's contact -------------------------------------------------------------------------

TEST_F(NotificationPopupTest, ContactDatabaseClickOpensOrCreatesTheContact)
{
    // The contact table holds the key "1234"; each case clicks the number label and checks what
    // the contact manager would be started with.
    contactTable();
    host.source = 1;
    const QString manager = fakeContactManager();
    struct Case
    {
        // guid is the call's contact key, and arguments are what the click starts; the name and
        // number default to those of makeCall.
        QString guid;
        QStringList arguments;
        QString first = QStringLiteral("Ann"), last = QStringLiteral("Smith");
        QString number = QStringLiteral("0301234");
    };
    const std::vector<Case> cases = {
        // A numeric key in a text key column is found.
        {"1234", {"/command=open", "/guid=1234"}},
        {"999", {"/command=new", "/number=\"0301234\"", "/name=\"Ann Smith\""}},
        {"", {"/command=new", "/number=\"0301234\"", "/name=\"Ann Smith\""}},
        // The call road gives the whole name as the first name: the name goes as the call holds it, without the
        // blank the label shows behind it.
        {"", {"/command=new", "/number=\"0301234\"", "/name=\"Marie Ecran\""}, "Marie Ecran", ""},
        {"", {"/command=new", "/number=\"0301234\"", "/name=\"Ecran\""}, "", "Ecran"},
        // A withheld caller: the label's "(unknown)" is no number of the new contact's.
        {"", {"/command=new", "/number=\"\"", "/name=\"\""}, "", "", ""},
    };
    for (const Case& c : cases) {
        started.clear();
        frmNotification* popup = create();
        popup->setContactManagerPath(manager);
        NotificationCall call = makeCall();
        call.sGuid = c.guid;
        call.firstName = c.first;
        call.lastName = c.last;
        call.CallerID = c.number;
        popup->ShowCall(call);
        // Source 1 with a found contact manager makes the labels clickable.
        EXPECT_TRUE(popup->isClickable());
        click(popup->lblCallerNumber);
        // Each click starts exactly one program.
        ASSERT_EQ(started.size(), 1u) << c.guid.toStdString();
        EXPECT_EQ(started[0].program, manager);
        EXPECT_EQ(started[0].arguments, c.arguments) << c.guid.toStdString();
    }
    // The shared connection is left closed.
    EXPECT_FALSE(host.conn->isOpen());
}

// Another program changed the contact table: at a call and at the click on the caller, a key column that is gone
// leaves the caller as one not found (a new contact), said once in the log; a table gone or a query the database
// refuses is said in a box in words, under the warning sign, without the engine's number or advice to restart.
struct ChangedContactTableCase
{
    const char* name;
    // The parts are split on ';' with empty parts skipped, so a trailing ';' adds no statement.
    const char* statements; // run on the contact database; ';' between them
    bool afterTheCalls;     // run once both calls' popups are shown (their contact found), else before the calls
    QStringList arguments;  // what the click starts; empty: nothing
    int boxes;              // boxes in all, each beginning with `box`
    const char* box;
    const char* log;          // the log's one line about the table; empty: none
    const char* key = "1234"; // the calls' contact key
    // Only the name is printed, so gtest reports each case by its name rather than its bytes.
    friend void PrintTo(const ChangedContactTableCase& c, std::ostream* os) { *os << c.name; }
};

class ChangedContactTable : public NotificationPopupTest, public ::testing::WithParamInterface<ChangedContactTableCase>
{
};

TEST_P(ChangedContactTable, IsSaidInWordsAndAKeyColumnGoneMakesANewContact)
{
    // Each case changes the contact table before or after two popups for the same key, then clicks
    // the second popup's caller name.
    const ChangedContactTableCase& c = GetParam();
    contactTable();
    host.source = 1;
    const QString manager = fakeContactManager();
    const QString file = home.file(QStringLiteral("contacts.mdb"));
    const auto change = [&] {
        // The change goes through the program's own connection class, using the same connect
        // string the settings hold.
        auto conn = db::Connection::create();
        conn->open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
        for (const QString& statement : QString(c.statements).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            conn->executeCommand(statement);
        conn->close();
    };
    if (!c.afterTheCalls)
        change();
    // Two calls of the same contact: what is said in the log is said once.
    NotificationCall call = makeCall();
    call.sGuid = QString::fromLatin1(c.key);
    // The first popup has no contact-manager path; the second popup, which is given one, is the
    // one clicked.
    show(call);
    frmNotification* popup = create();
    popup->setContactManagerPath(manager);
    popup->ShowCall(call);
    if (c.afterTheCalls)
        change();
    click(popup->lblCallerName);

    // An empty arguments list means the click is expected to start nothing.
    if (c.arguments.isEmpty()) {
        EXPECT_TRUE(started.empty());
    } else {
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].arguments, c.arguments);
    }
    ASSERT_EQ(boxes.shown().size(), c.boxes);
    // %file in the expected text stands for the database file's path.
    const QString box = QString(c.box).replace(QStringLiteral("%file"), file);
    for (const MsgBoxSeam::Record& shown : boxes.shown()) {
        const QString prompt = shown.request.prompt.trimmed();
        EXPECT_TRUE(prompt.startsWith(box)) << prompt.toStdString();
        // A prompt carries neither an engine's error number, nor advice to restart, nor the
        // query's SQL.
        EXPECT_FALSE(prompt.contains('#') || prompt.contains("Restarting") || prompt.contains("SELECT"))
            << prompt.toStdString();
        // The style is masked to its icon bits, which must show the warning sign.
        EXPECT_EQ(shown.request.style & 0x70, msgbox::vbExclamation);
    }
    // "any more" is in both the key-column line and the table line, so this picks out the log's
    // lines about the table.
    const QStringList said = host.logLines.filter(QStringLiteral("any more"));
    EXPECT_EQ(said, *c.log ? QStringList{QString(c.log).replace(QStringLiteral("%file"), file)} : QStringList{})
        << host.logLines.join('\n').toStdString();
    EXPECT_FALSE(host.conn->isOpen());
}

// The table rebuilt as another program does it: a new table filled from the old one, which is then dropped.
constexpr const char* kWithoutKeyColumn = "CREATE TABLE Rebuilt (LastName TEXT);"
                                          "INSERT INTO Rebuilt SELECT LastName FROM Contacts;"
                                          "DROP TABLE Contacts;ALTER TABLE Rebuilt RENAME TO Contacts";
// A view whose table is gone: the database lists it, and refuses every query of it.
constexpr const char* kRefusedView = "ALTER TABLE Contacts RENAME TO Old;"
                                     "CREATE VIEW Contacts AS SELECT ContactID, LastName FROM Old;DROP TABLE Old";
// The arguments of a new contact for makeCall's caller, used where the caller ends up not found.
const QStringList kNewContact{"/command=new", "/number=\"0301234\"", "/name=\"Ann Smith\""};
constexpr const char* kKeyColumnGone =
    "The contact table \"Contacts\" has no column \"ContactID\" any more: callers are looked up in the columns still "
    "there. Press Stop, then choose the column again in the contact database's settings (\"...\" on the Contacts page "
    "of the main window).";
constexpr const char* kTableGone =
    "The contact database \"%file\" has no table \"Contacts\" any more. Press Stop, then choose the table again in the "
    "contact database's settings (\"...\" on the Contacts page of the main window).";
// The log says it once, as the lookup of a call does.
constexpr const char* kTableGoneLine =
    "The contact database \"%file\" has no table \"Contacts\" any more. Press Stop, then choose the table again in the "
    "contact database's settings (\"...\" on the Contacts page of the main window). Callers are not looked up in it "
    "until then.";
// A refused query's box begins with this text, followed by what the database says.
constexpr const char* kRefused = "The contact database \"%file\" cannot be used: the database says: ";

// "TableGoneBeforeTheClick" starts nothing and shows one box, because its calls found the contact
// before the table went. The keyless case shows no box at all.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedContactTable,
    ::testing::Values(
        ChangedContactTableCase{"KeyColumnGoneBeforeTheCalls", kWithoutKeyColumn, false, kNewContact, 0, "",
                                kKeyColumnGone},
        ChangedContactTableCase{"KeyColumnGoneBeforeTheClick", kWithoutKeyColumn, true, kNewContact, 0, "",
                                kKeyColumnGone},
        // Each call's popup says it, as each call's lookup does; the click opens a new contact as for a caller not
        // found.
        ChangedContactTableCase{"TableGoneBeforeTheCalls", "DROP TABLE Contacts", false, kNewContact, 2, kTableGone,
                                kTableGoneLine},
        ChangedContactTableCase{
            "TableGoneBeforeTheClick", "DROP TABLE Contacts", true, {}, 1, kTableGone, kTableGoneLine},
        // A call the lookup named nobody for has no key: the popup asks nothing and adds no box to the lookup's.
        ChangedContactTableCase{"TableGoneACallWithoutKey", "DROP TABLE Contacts", false, kNewContact, 0, "", "", ""},
        ChangedContactTableCase{"QueryRefusedAtTheCalls", kRefusedView, false, kNewContact, 2, kRefused, ""},
        ChangedContactTableCase{"QueryRefusedAtTheClick", kRefusedView, true, {}, 1, kRefused, ""}),
    [](const ::testing::TestParamInfo<ChangedContactTableCase>& info) { return std::string(info.param.name); });

TEST_F(NotificationPopupTest, CallerNameCannotAddASwitchToTheContactManager)
{
    contactTable();
    host.source = 1;
    frmNotification* popup = create();
    popup->setContactManagerPath(fakeContactManager());
    NotificationCall call = makeCall();
    // The quote and the spaces try to close the name argument and add switches of their own.
    call.firstName = QStringLiteral("x\" /command=open /guid=1");
    popup->ShowCall(call);
    click(popup->lblCallerName);
    ASSERT_EQ(started.size(), 1u);
    // The name stays inside one argument: three arguments, the first still /command=new and the
    // third the /name= argument.
    ASSERT_EQ(started[0].arguments.size(), 3);
    EXPECT_EQ(started[0].arguments[0], "/command=new");
    EXPECT_TRUE(started[0].arguments[2].startsWith("/name="));
}

TEST_F(NotificationPopupTest, MissingContactManagerIsReportedWithTheProgramFolder)
{
    host.source = 1;
    frmNotification* popup = create();
    // The path names a file that does not exist in the bin folder.
    popup->setContactManagerPath(home.file(QStringLiteral("bin/calindo-contactmanager")));
    popup->ShowCall(makeCall());
    click(popup->lblCallerName);
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(boxes.shown().size(), 1);
    const QString prompt = boxes.shown().first().request.prompt;
    // The box names the program it looked for and the folder of the given path.
    EXPECT_TRUE(prompt.contains(QStringLiteral("Unable to find \"CalindoContactManager.exe\" in \"") +
                                home.file(QStringLiteral("bin")) + QLatin1Char('"')))
        << prompt.toStdString();
}

// The real contact manager's start: the click returns while it is open, the countdown may close the popup
// meanwhile, and its end touches nothing of the popup.
TEST_F(NotificationPopupTest, ContactManagerRunsOnWithoutThePopupWaiting)
{
    host.source = 1;
    // A script stays running until release() is called, and records its process id and arguments.
    const ContactManagerScript manager(home.file(QStringLiteral("bin/calindo-contactmanager")));
    frmNotification* popup = create();
    // The real runner starts the program and returns at once instead of recording it.
    popup->setProgramRunner(&mShellExecute::ShellAndContinueWhenEnded);
    popup->setContactManagerPath(manager.path());
    popup->ShowCall(makeCall());
    QPointer<frmNotification> guard(popup);
    click(popup->lblCallerName);
    const pid_t pid = manager.pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(manager.arguments(), QStringList({"/command=new", "/number=\"0301234\"", "/name=\"Ann Smith\""}));
    EXPECT_TRUE(boxes.shown().isEmpty());
    // The countdown runs out while the contact manager is open.
    guard->close();
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
    // The script outlives the popup, so the runner did not tie its life to the popup's.
    EXPECT_TRUE(ContactManagerScript::exists(pid));
    manager.release();
    // After release the process ends within 30 seconds, and its end touches nothing of the deleted
    // popup.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ContactManagerScript::exists(pid); }, 30000));
}

TEST_F(NotificationPopupTest, DoubleClickRunsTheClickThenCopiesTheLabel)
{
    host.source = 1;
    frmNotification* popup = create();
    popup->setContactManagerPath(fakeContactManager());
    popup->ShowCall(makeCall());
    QGuiApplication::clipboard()->clear();
    // A double-click delivers one click before the double-click itself.
    doubleClick(popup->lblCallerNumber);
    // That click starts the contact manager once, and the double-click then copies the label's
    // text.
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0301234");
}

TEST_F(NotificationPopupTest, LinksFollowTheContactSourceAndThePluginTag)
{
    struct Case
    {
        int source;
        QString tag;
        bool clickable;
    };
    // Source 0 is never clickable. Source 1 is clickable unless the edit tag is "1". Source 2 is
    // clickable with any tag.
    const std::vector<Case> cases = {
        {0, "", false}, {1, "", true}, {1, "0", true}, {1, "1", false}, {2, "1", true}, {2, "", true},
    };
    for (const Case& c : cases) {
        host.source = c.source;
        host.editTag = c.tag;
        frmNotification* popup = show(makeCall());
        EXPECT_EQ(popup->isClickable(), c.clickable) << c.source << c.tag.toStdString();
        // A clickable label shows the pointing-hand cursor, and only then.
        EXPECT_EQ(popup->lblCallerName->cursor().shape() == Qt::PointingHandCursor, c.clickable);
        if (c.source == 0) {
            // Without a contact source, no popup has a contact.
            EXPECT_FALSE(popup->hasContact());
        }
    }
}

TEST_F(NotificationPopupTest, PluginEditingContactsDisablesClicksAndHoverButNotCopying)
{
    host.source = 1;
    // An edit tag of "1" turns off clicks on the caller labels.
    host.editTag = QStringLiteral("1");
    frmNotification* popup = create();
    popup->setContactManagerPath(fakeContactManager());
    popup->ShowCall(makeCall());
    hover(popup->lblCallerName);
    // Hovering does not underline a label that cannot be clicked.
    EXPECT_FALSE(popup->lblCallerName->font().underline());
    QGuiApplication::clipboard()->clear();
    doubleClick(popup->lblCallerName);
    EXPECT_TRUE(started.empty());
    // Copying still works, and gives the name label's text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Ann Smith");
}

TEST_F(NotificationPopupTest, HoverHighlightsAllCallerLabelsAndTheWindowResetsThem)
{
    host.source = 2;
    frmNotification* popup = show(makeCall(QStringLiteral("Reject")));
    // Hovering over any one caller label highlights all three, underlined and in blue.
    hover(popup->lblExtrainfo);
    for (QLabel* label : {popup->lblCallerName, popup->lblCallerNumber, popup->lblExtrainfo}) {
        EXPECT_TRUE(label->font().underline());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    hover(popup->lblAction[0]);
    EXPECT_TRUE(popup->lblAction[0]->font().underline());
    // Moving over the popup itself clears every highlight, on links as well.
    hover(popup);
    for (QLabel* label : {popup->lblCallerName, popup->lblCallerNumber, popup->lblExtrainfo}) {
        EXPECT_FALSE(label->font().underline());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    EXPECT_FALSE(popup->lblAction[0]->font().underline());
}

TEST_F(NotificationPopupTest, OutlookWithoutContactCreatesOneFromTheShownTexts)
{
    // Source 2 without a contact creates one through the host from the shown texts when the
    // picture is clicked.
    host.source = 2;
    frmNotification* popup = show(makeCall());
    EXPECT_FALSE(popup->hasContact());
    click(popup->imgUser);
    ASSERT_EQ(host.createdContacts.size(), 1u);
    QObject* item = host.createdContacts[0];
    // The whole shown name goes into lastName, and the number becomes the home number.
    EXPECT_EQ(item->property("lastName").toString(), "Ann Smith");
    EXPECT_EQ(item->property("HomeTelephoneNumber").toString(), "0301234");
    // The new, unsaved contact is shown under "NEW-ENTRY".
    EXPECT_EQ(host.displayedItems, QStringList{"NEW-ENTRY"});

    // A name the call gives whole, as the first name: the contact's name is it, without the label's blank behind it.
    NotificationCall whole = makeCall();
    whole.firstName = QStringLiteral("Marie Ecran");
    whole.lastName.clear();
    click(show(whole)->imgUser);
    ASSERT_EQ(host.createdContacts.size(), 2u);
    EXPECT_EQ(host.createdContacts[1]->property("lastName").toString(), "Marie Ecran");

    // A withheld caller's card gets no number: the label's "(unknown)" is none.
    NotificationCall withheld = makeCall();
    withheld.CallerID.clear();
    frmNotification* shown = show(withheld);
    EXPECT_EQ(shown->lblCallerNumber->text(), "(unknown)");
    click(shown->imgUser);
    ASSERT_EQ(host.createdContacts.size(), 3u);
    EXPECT_EQ(host.createdContacts[2]->property("HomeTelephoneNumber").toString(), "");
}

TEST_F(NotificationPopupTest, OutlookContactOpensBesideThePopupWhenConfigured)
{
    host.source = 2;
    // With this setting, a call that brings a contact object opens that contact on show.
    basCalindo::SaveRegSetting("Outlook", "OpenContact", "1");
    QObject contact;
    contact.setProperty("firstName", QStringLiteral("Ann"));
    contact.setProperty("lastName", QStringLiteral("Smith"));
    contact.setProperty("EntryID", QStringLiteral("E1"));
    NotificationCall call = makeCall();
    call.oContact = &contact;
    show(call);
    EXPECT_EQ(host.displayedItems, QStringList{"E1"});
    // The log line names the contact by its EntryID and by its first and last names.
    EXPECT_EQ(host.logLines, QStringList{"Opening address book contact: id: E1 name: Ann Smith"});

    // No contact handed in: nothing opens.
    host.displayedItems.clear();
    show(makeCall());
    EXPECT_TRUE(host.displayedItems.empty());

    // A card's name is its formatted name, in the order its owner writes it.
    host.logLines.clear();
    QObject card;
    // FullName, when it is set, is used as the name instead of firstName followed by lastName.
    card.setProperty("FullName", QString::fromUtf8("王小明"));
    card.setProperty("firstName", QString::fromUtf8("小明"));
    card.setProperty("lastName", QString::fromUtf8("王"));
    card.setProperty("EntryID", QStringLiteral("E2"));
    call.oContact = &card;
    show(call);
    EXPECT_EQ(host.logLines, QStringList{QString::fromUtf8("Opening address book contact: id: E2 name: 王小明")});
}

// --- Menu and placement ---------------------------------------------------------------------------

// The popup sits in the work area's corner: its menu opens left of or above the pointer where it would otherwise meet
// the area's edge, as menus do in a screen's corner.
TEST(NotificationPopupMenu, OpensWhereItStaysOffTheWorkAreasEdges)
{
    // The menu is placed against this work area; 190 by 24 is the size of the menu.
    const QRect area(0, 0, 1280, 770);
    const QSize menu(190, 24);
    const struct
    {
        const char* name;
        QPoint cursor;
        QSize menu;
        QPoint place;
    } cases[] = {
        {"room right and below", {500, 300}, menu, {500, 300}},
        {"one pixel short of the right edge", {1089, 300}, menu, {1089, 300}},
        {"would end on the right edge", {1090, 300}, menu, {900, 300}},
        {"near the right edge", {1100, 700}, menu, {910, 700}},
        {"near the foot", {500, 760}, menu, {500, 736}},
        {"in the corner", {1270, 765}, menu, {1080, 741}},
        {"no room on either side keeps the pointer's place", {100, 300}, {1270, 24}, {100, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // menuPlace is static and works only from its arguments, so it can be tested with no popup
        // at all.
        EXPECT_EQ(frmNotification::menuPlace(c.cursor, c.menu, area), c.place);
    }
}

TEST_F(NotificationPopupTest, RightClickOpensTheMenuWhoseItemRestoresTheDefaultPlace)
{
    frmNotification* popup = show(makeCall());
    popup->move(10, 10);
    // A right click on Image1 opens no menu, while one on the name label or on the popup does.
    click(popup->Image1, Qt::RightButton);
    EXPECT_FALSE(popup->mnuPop->isVisible());
    click(popup->lblCallerName, Qt::RightButton);
    EXPECT_TRUE(popup->mnuPop->isVisible());
    popup->mnuPop->hide();
    click(popup, Qt::RightButton);
    EXPECT_TRUE(popup->mnuPop->isVisible());
    // Restore is the menu's default item.
    EXPECT_EQ(popup->mnuPop->defaultAction(), popup->mnuRestore);
    EXPECT_EQ(popup->mnuRestore->text(), "&Restore default size");
    // Restore brings back a size of 4650 by 1770 twips, placed 100 twips in from the work area's
    // bottom-right corner.
    popup->mnuRestore->trigger();
    popup->mnuPop->hide();

    // The expected place is taken from the primary screen's work area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect outer = popup->frameGeometry();
    EXPECT_EQ(outer.width(), px(4650));
    EXPECT_EQ(outer.height(), pxY(1770));
    EXPECT_EQ(outer.x(), area.x() + area.width() - px(4650 + 100));
    EXPECT_EQ(outer.y(), area.y() + area.height() - pxY(1770 + 100));
}

TEST_F(NotificationPopupTest, NextPopupOpensWhereTheLastOneWasClosed)
{
    frmNotification* first = show(makeCall());
    first->move(40, 50);
    first->resize(px(6000), pxY(2400));
    const QSize outer = first->frameGeometry().size();
    // Closing keeps the popup's place and size for the next popup.
    first->close();
    frmNotification* second = show(makeCall());
    EXPECT_EQ(second->frameGeometry().topLeft(), QPoint(40, 50));
    EXPECT_EQ(second->frameGeometry().size(), outer);
}

TEST_F(NotificationPopupTest, ResizingScalesTheCallerLabelsAndKeepsLinksRightAligned)
{
    frmNotification* popup = show(makeCall(QStringLiteral("Reject|Call back")));
    const int nameWidth = popup->lblCallerName->width();
    const double fontSize = popup->lblCallerName->font().pointSizeF();
    popup->resize(popup->width() * 2, popup->height() * 2);
    // Doubling the popup's size about doubles the name label's width, within 2 pixels, and its
    // font grows.
    EXPECT_NEAR(popup->lblCallerName->width(), nameWidth * 2, 2);
    EXPECT_GT(popup->lblCallerName->font().pointSizeF(), fontSize);
    QLabel* right = popup->lblAction[0];
    // The links stay 300 twips from the right edge, with a 120-twip gap between them.
    EXPECT_EQ(right->x() + right->width(), popup->frameGeometry().width() - px(300));
    EXPECT_EQ(popup->lblAction[1]->x() + popup->lblAction[1]->width(), right->x() - px(120));
}

} // namespace

namespace {

struct PopupPictureCase
{
    const char* name;
    // Each picture a case asks for is a 6 by 6 red BMP.
    bool callerPicture;  // the call brings a picture file
    bool unknownPicture; // the setting for unknown callers names a picture
    bool defaultShown;
};

// Only the name is printed, so gtest reports each case by its name.
void PrintTo(const PopupPictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class PopupPicture : public NotificationPopupTest, public ::testing::WithParamInterface<PopupPictureCase>
{
};

// The default person shows only where the popup has no picture; a picture shows whole in the frame, with nothing of
// the default around or under it.
TEST_P(PopupPicture, TheDefaultPictureShowsOnlyWithoutAPicture)
{
    const PopupPictureCase& c = GetParam();
    NotificationCall call = makeCall();
    QImage red(6, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    if (c.callerPicture) {
        call.pathToPic = home.dataDir() + "caller.bmp";
        ASSERT_TRUE(red.save(call.pathToPic, "BMP"));
    }
    if (c.unknownPicture) {
        ASSERT_TRUE(red.save(home.dataDir() + "unknown-caller.bmp", "BMP"));
        // The unknown-caller setting names a picture file, and that picture also keeps the default
        // one away.
        basCalindo::SaveRegSetting("Options", "NotifyUnknownImage", home.dataDir() + "unknown-caller.bmp");
    }
    frmNotification* popup = show(call);
    // The grab is taken only after the pictures have been read.
    ASSERT_TRUE(picturesRead(popup->imgUser));
    const QImage shot = popup->grab().toImage();
    // The frame is Image1's rectangle in popup coordinates; the loop counts pixels of the grey the
    // test takes for the default picture.
    const QRect frame(popup->Image1->mapTo(popup, QPoint(0, 0)), popup->Image1->size());
    int grey = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x)
            if (QColor(shot.pixel(x, y)) == QColor(0xa0, 0xa0, 0xa0))
                ++grey;
    // The default counts as shown when its grey covers more than a tenth of the frame.
    if (c.defaultShown)
        EXPECT_GT(grey, frame.width() * frame.height() / 10);
    else
        EXPECT_EQ(grey, 0);
    const QPoint middle = popup->imgUser->mapTo(popup, popup->imgUser->rect().center());
    // The centre of the picture place is red only when a picture was given.
    EXPECT_EQ(QColor(shot.pixel(middle)) == QColor(Qt::red), !c.defaultShown);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PopupPicture,
                         ::testing::Values(PopupPictureCase{"Caller", true, false, false},
                                           PopupPictureCase{"UnknownCallerSetting", false, true, false},
                                           PopupPictureCase{"None", false, false, true}),
                         [](const ::testing::TestParamInfo<PopupPictureCase>& info) {
                             return std::string(info.param.name);
                         });

// A camera's photo as the caller's picture is read off the window's thread: the popup is there at once and says
// that the picture is being read, the window answers meanwhile, and the photo then shows, read at the size of its
// place rather than whole.
TEST_F(NotificationPopupTest, ACallersLargePhotoIsReadWhileTheWindowAnswersAndShowsAtTheSizeOfItsPlace)
{
    // With no delay, the reading sign shows as soon as a read starts.
    callwindows::PartyPicture::setReadingSignDelay(std::chrono::milliseconds(0));
    // The deleter runs even though the pointer is null, and puts the delay back to 250 ms however
    // the test ends.
    const std::shared_ptr<void> restore(
        nullptr, [](void*) { callwindows::PartyPicture::setReadingSignDelay(std::chrono::milliseconds(250)); });
    NotificationCall call = makeCall();
    call.pathToPic = home.dataDir() + "photo.png";
    QFile photo(call.pathToPic);
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    // A 10000 by 10000 PNG is large enough that reading it is still under way when ShowCall
    // returns.
    photo.write(largepictures::RgbPng(QSize(10000, 10000)));
    photo.close();
    frmNotification* popup = show(call);
    auto* place = static_cast<callwindows::PartyPicture*>(popup->imgUser);
    EXPECT_TRUE(popup->isVisible());
    // The popup shows before the photo is read: its place is empty and shows the reading sign.
    EXPECT_TRUE(place->pixmap().isNull());
    EXPECT_TRUE(place->readingSignShown());

    // The window's timers run while the photo is read.
    int ticksWhileRead = 0;
    QTimer tick;
    // A zero-interval timer counts its ticks while the read runs; ticks there show that the
    // window's event loop was not blocked.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (callwindows::PictureLoad::of(place)->reading())
            ++ticksWhileRead;
    });
    tick.start(0);
    ASSERT_TRUE(picturesRead(place));
    tick.stop();
    EXPECT_GT(ticksWhileRead, 0);

    EXPECT_FALSE(place->readingSignShown());
    const QPixmap shown = place->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The place may be laid out again by a pixel or two once the popup is placed.
    const QSize size = place->size() * place->devicePixelRatioF() + QSize(4, 4);
    EXPECT_LE(shown.width(), size.width());
    EXPECT_LE(shown.height(), size.height());
    // The photo is square, so the scaled picture stays square.
    EXPECT_EQ(shown.width(), shown.height());
}

// A caller's photo of two colours, as image tools save a flat colour or a logo (a PNG of a 1-bit palette), shows in
// its own colours, not dithered black and white.
TEST_F(NotificationPopupTest, ATwoColourPhotoShowsInItsOwnColours)
{
    const QColor left(200, 30, 40);
    const QColor right(20, 90, 200);
    // A 1-bit image with a two-entry colour table: the left half uses entry 0, the right half
    // entry 1.
    QImage logo(QSize(300, 200), QImage::Format_Mono);
    logo.setColorTable({left.rgb(), right.rgb()});
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, x < logo.width() / 2 ? 0 : 1);
    NotificationCall call = makeCall();
    call.pathToPic = home.dataDir() + "logo.png";
    ASSERT_TRUE(logo.save(call.pathToPic, "PNG"));
    frmNotification* popup = show(call);
    ASSERT_TRUE(picturesRead(popup->imgUser));
    const QImage shot = popup->grab().toImage();
    // pictureRect is where the picture is drawn inside imgUser; samples are taken at a quarter and
    // at three quarters of its width, at mid height.
    const QRect drawn = static_cast<callwindows::PartyPicture*>(popup->imgUser)->pictureRect();
    const QPoint origin = popup->imgUser->mapTo(popup, QPoint(0, 0));
    EXPECT_EQ(QColor(shot.pixel(origin + QPoint(drawn.left() + drawn.width() / 4, drawn.center().y()))), left);
    EXPECT_EQ(QColor(shot.pixel(origin + QPoint(drawn.left() + drawn.width() * 3 / 4, drawn.center().y()))), right);
}

// A popup that goes while its caller's photo is still read goes without it: the read is dropped, and nothing of the
// popup is touched when the picture thread comes to its end.
TEST_F(NotificationPopupTest, APopupThatGoesWhileItsPhotoIsReadLeavesTheReadBehind)
{
    NotificationCall call = makeCall();
    call.pathToPic = home.dataDir() + "photo.png";
    QFile photo(call.pathToPic);
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(largepictures::RgbPng(QSize(10000, 10000)));
    photo.close();
    // The same large photo is also set as the background picture, so the popup has more than one
    // read pending.
    basCalindo::SaveRegSetting("Options", "NotifyBGImage", call.pathToPic);
    QPointer<frmNotification> popup = show(call);
    // The close comes while a read is still under way.
    ASSERT_TRUE(callwindows::PictureLoad::of(popup->imgUser)->reading());
    popup->close();
    flushDeletes();
    ASSERT_TRUE(popup.isNull());

    // The picture thread reads in the order asked: a read asked now is answered once the popup's reads are over.
    QObject asker;
    bool answered = false;
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::green);
    ASSERT_TRUE(small.save(home.dataDir() + "small.png", "PNG"));
    picturereader::ReadPictureFileLater(home.dataDir() + "small.png", QSize(8, 8), &asker,
                                        [&answered](const picturereader::PictureRead&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 60000));
}

} // namespace
