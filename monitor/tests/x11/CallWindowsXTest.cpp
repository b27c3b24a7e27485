// The installed program under a real X server with openbox: a call's popup is no task of its own, and the caller's
// picture from the contact database shows in it whole, in its own proportions, centred in its frame and as large as
// the frame allows, whatever its size.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/XWindows.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

const QString kPopupTitle = QStringLiteral("Incoming call");

struct Caller
{
    QString number;
    QSize picture;
    QColor colour;
};

QByteArray pictureFile(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 30 && std::abs(qGreen(pixel) - colour.green()) <= 30 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 30;
}

// The grey line of the frame around the picture, also where it is blended with the frame's light inside.
bool frameLine(QRgb pixel)
{
    const int r = qRed(pixel);
    return std::abs(r - qGreen(pixel)) <= 3 && std::abs(r - qBlue(pixel)) <= 3 && r >= 0x60 && r <= 0xc8;
}

// The caller's picture and its frame lie left of the caller's texts, which begin 1080 twips from the popup's left
// edge (72 pixels at the test server's 96 dpi): only what lies left of that is looked at.
constexpr int kPictureColumnEnd = 69;

struct Seen
{
    QRect frame;
    QRect picture;
};

Seen look(const QImage& popup, const QColor& colour)
{
    Seen seen;
    for (int y = 0; y < popup.height(); ++y) {
        for (int x = 0; x < std::min(kPictureColumnEnd, popup.width()); ++x) {
            const QRgb pixel = popup.pixel(x, y);
            if (near(pixel, colour))
                seen.picture |= QRect(x, y, 1, 1);
            else if (frameLine(pixel))
                seen.frame |= QRect(x, y, 1, 1);
        }
    }
    return seen;
}

class CallWindowsUnderAWindowManager : public ::testing::Test
{
protected:
    TempHome home;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
};

TEST_F(CallWindowsUnderAWindowManager, ThePopupShowsTheCallersPictureWholeInItsFrameAndStaysOutOfTheTaskBar)
{
    ASSERT_EQ(run.installMonitoring({firstLine}), "");
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "Transparency", "0");
    SaveRegSetting("Options", "AutoHide", "0");
    SaveRegSetting("Options", "HideNotificationOnEndOfCall", "1");
    SaveRegSetting("MainForm", "WindowState", "0");
    // Tall, wide and square pictures, each a caller's in the contact database.
    const QList<Caller> callers{{"0301111111", {100, 300}, QColor(0, 0, 255)},
                                {"0302222222", {400, 100}, QColor(255, 0, 0)},
                                {"0303333333", {200, 200}, QColor(0, 170, 0)}};
    const QString contacts = home.dataDir() + "contacts.mdb";
    for (int i = 0; i < callers.size(); ++i) {
        QString error;
        sqlRows(contacts,
                "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate, Picture) VALUES (?, ?, ?, ?, ?)",
                &error, QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"),
                {QStringLiteral("{P%1}").arg(i), QStringLiteral("Caller"), QStringLiteral("No %1").arg(i),
                 callers[i].number, pictureFile(callers[i].picture, callers[i].colour)});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(firstLine), "");

    for (const Caller& caller : callers) {
        SCOPED_TRACE(caller.number.toStdString());
        const QString call = run.tapisim({"offer", "--line", "0", "--from", caller.number, "--to", "5551"});
        ASSERT_FALSE(call.isEmpty());
        quint64 popup = 0;
        Seen seen;
        // The popup is on the screen once its picture is drawn in it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                popup = xtest::managedWindowTitled(kPopupTitle, true);
                seen = look(xtest::windowImage(popup), caller.colour);
                return !seen.picture.isEmpty() && !seen.frame.isEmpty();
            },
            30000))
            << "no popup with the caller's picture";
        EXPECT_TRUE(xtest::atomNames(popup, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"))
            << xtest::atomNames(popup, "_NET_WM_STATE").join(' ').toStdString();
        // A tool window of the call: its title bar closes it and offers nothing else.
        QStringList actions;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                actions = xtest::atomNames(popup, "_NET_WM_ALLOWED_ACTIONS");
                return actions.contains("_NET_WM_ACTION_CLOSE");
            },
            30000));
        for (const char* action :
             {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(actions.contains(QLatin1String(action))) << actions.join(' ').toStdString();

        const QRect& frame = seen.frame;
        const QRect& picture = seen.picture;
        ASSERT_TRUE(frame.contains(picture))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << ", picture " << picture.x() << "," << picture.y() << " " << picture.width() << "x" << picture.height();
        const int left = picture.left() - frame.left();
        const int right = frame.right() - picture.right();
        const int top = picture.top() - frame.top();
        const int bottom = frame.bottom() - picture.bottom();
        // Centred in the frame, with no band left empty on one side only.
        EXPECT_LE(std::abs(left - right), 1) << left << " / " << right;
        EXPECT_LE(std::abs(top - bottom), 1) << top << " / " << bottom;
        // As large as the frame allows: it meets the frame's line on both sides of one dimension.
        EXPECT_TRUE(std::max(left, right) <= 3 || std::max(top, bottom) <= 3)
            << left << " " << right << " " << top << " " << bottom;
        // In its own proportions, up to a pixel of rounding.
        const QSize& size = caller.picture;
        EXPECT_LE(std::abs(picture.width() * size.height() - picture.height() * size.width()),
                  std::max(size.width(), size.height()))
            << picture.width() << "x" << picture.height();

        run.tapisim({"idle", "--call", call});
        ASSERT_TRUE(QTest::qWaitFor([] { return xtest::managedWindowTitled(kPopupTitle, true) == 0; }, 30000));
    }
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

} // namespace
