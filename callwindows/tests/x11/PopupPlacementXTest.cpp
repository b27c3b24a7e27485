// The popup under a real X server with openbox: its outer size and place are its own on every call, after a
// restart too, whatever frame the window manager draws around it.

#include "callwindows/frmNotification.h"
#include "common/WindowFrame.h"
#include "common/WindowPlacement.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/TempHome.h"
#include "testsupport/XSettle.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

int pxX(double twips)
{
    return static_cast<int>(std::lround(twips / basFuncs::TwipsPerPixelX()));
}

int pxY(double twips)
{
    return static_cast<int>(std::lround(twips / basFuncs::TwipsPerPixelY()));
}

// Where the popup's default placement lies: 4650 x 1770 twips, 100 twips from the right and bottom edges of
// the primary work area.
QRect defaultPlace()
{
    const basFuncs::WorkArea area = basFuncs::GetWorkArea(true);
    const double tppX = basFuncs::TwipsPerPixelX();
    const double tppY = basFuncs::TwipsPerPixelY();
    const int left = static_cast<int>(std::lround((area.right * tppX - 4650 - 100) / tppX));
    const int top = static_cast<int>(std::lround((area.bottom * tppY - 1770 - 100) / tppY));
    return {left, top, pxX(4650), pxY(1770)};
}

NotificationCall makeCall()
{
    NotificationCall call;
    call.CallerID = QStringLiteral("0301234");
    call.CalledID = QStringLiteral("555");
    call.firstName = QStringLiteral("Ann");
    call.lastName = QStringLiteral("Smith");
    call.sExtra = QStringLiteral("Office");
    call.strActions = QStringLiteral("Reject");
    return call;
}

// What a popup looked like on screen.
struct Seen
{
    QRect outer;
    QRect name;
    double nameFont = 0;
    QRect reject;
};

class PopupUnderAWindowManager : public ::testing::Test
{
protected:
    PopupUnderAWindowManager()
    {
        boxes.answer(msgbox::vbOK);
        host.autoHide = 1;
    }

    // Shows one call, takes note of it, and closes the popup as its user would.
    Seen oneCall(const std::function<void(frmNotification*)>& whileShown = {})
    {
        auto* popup = new frmNotification(&host);
        QPointer<frmNotification> guard(popup);
        popup->ShowCall(makeCall());
        EXPECT_TRUE(xtest::settlePlaced(popup));
        if (whileShown) {
            whileShown(popup);
            EXPECT_TRUE(xtest::settlePlaced(popup));
        }
        Seen seen{xtest::outerOnScreen(popup), popup->lblCallerName->geometry(),
                  popup->lblCallerName->font().pointSizeF(), popup->lblAction[0]->geometry()};
        // Everything the popup shows lies inside it.
        for (QLabel* label : {popup->lblCallerName, popup->lblCallerNumber, popup->lblExtrainfo, popup->lblCountDown,
                              popup->lblAction[0]})
            EXPECT_TRUE(popup->rect().contains(label->geometry())) << label->objectName().toStdString();
        popup->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 30000));
        return seen;
    }

    TempHome home;
    MsgBoxSeam boxes;
    FakeCallWindowsHost host;
};

} // namespace

TEST_F(PopupUnderAWindowManager, TenCallsAndARestartGiveOneSizeAndPlace)
{
    std::vector<Seen> seen;
    for (int run = 0; run < 2; ++run) {
        // The second run starts as a new process would: no frame seen yet but the one it asks for at its start,
        // the placement from the store.
        windowframe::forgetKnownFrames();
        frmNotification::LearnFrame();
        for (int call = 0; call < 10; ++call)
            seen.push_back(oneCall());
    }
    EXPECT_EQ(seen.front().outer, defaultPlace());
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].outer, seen.front().outer) << "call " << i;
        EXPECT_EQ(seen[i].name, seen.front().name) << "call " << i;
        EXPECT_EQ(seen[i].nameFont, seen.front().nameFont) << "call " << i;
        EXPECT_EQ(seen[i].reject, seen.front().reject) << "call " << i;
    }
}

TEST_F(PopupUnderAWindowManager, MovedPopupReopensWhereItWasLeftAndDefaultSizeComesBack)
{
    const QRect moved(120, 90, pxX(6000), pxY(2400));
    oneCall([&](frmNotification* popup) { windowframe::setOuterGeometry(popup, moved); });
    windowframe::forgetKnownFrames();
    frmNotification::LearnFrame();
    EXPECT_EQ(oneCall().outer, moved);
    EXPECT_EQ(oneCall([](frmNotification* popup) { popup->mnuRestore->trigger(); }).outer, defaultPlace());
    EXPECT_EQ(oneCall().outer, defaultPlace());
}

TEST_F(PopupUnderAWindowManager, LongTextsEndInAnEllipsisInsideTheirLabels)
{
    NotificationCall call = makeCall();
    call.firstName = QStringLiteral("J\u00fcrgen-Maximilian \u00d8ster \u0141ukasz");
    call.lastName = QStringLiteral("\u674e\u96f7 von und zu Langenamenhausen-Wei\u00dfenburg");
    call.sExtra = QString(120, QLatin1Char('x'));
    const QString name = call.firstName + QLatin1Char(' ') + call.lastName;
    host.autoHide = 1;
    auto* popup = new frmNotification(&host);
    QPointer<frmNotification> guard(popup);
    popup->ShowCall(call);
    ASSERT_TRUE(xtest::settlePlaced(popup));

    for (QLabel* label : {popup->lblCallerName, popup->lblExtrainfo}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_EQ(label->toolTip(), frmNotification::callerText(label));
    }
    EXPECT_EQ(frmNotification::callerText(popup->lblCallerName), name);
    // The shortened name ends before the countdown begins.
    const QLabel* nameLabel = popup->lblCallerName;
    const int nameEnd = nameLabel->x() + nameLabel->fontMetrics().horizontalAdvance(nameLabel->text());
    EXPECT_LE(nameEnd, popup->lblCountDown->x() + popup->lblCountDown->width() -
                           popup->lblCountDown->fontMetrics().horizontalAdvance(popup->lblCountDown->text()));
    // A short number is shown whole, with no tip.
    EXPECT_EQ(popup->lblCallerNumber->text(), QStringLiteral("0301234"));
    EXPECT_TRUE(popup->lblCallerNumber->toolTip().isEmpty());

    // Made larger, the popup shows more of the name.
    const QString before = nameLabel->text();
    windowframe::setOuterGeometry(popup, xtest::outerOnScreen(popup).adjusted(-200, 0, 0, 0));
    ASSERT_TRUE(xtest::settlePlaced(popup));
    ASSERT_TRUE(QTest::qWaitFor([&] { return nameLabel->text() != before; }, 30000));
    EXPECT_GT(nameLabel->text().size(), before.size());
    popup->close();
}
