// Message boxes under a real X server with openbox: what a box asks of the window manager, what the window manager
// offers for it and how wide it frames it. A box is answered or closed, nothing else: it asks for no minimise or
// maximise button and cannot be maximised, and its title shows whole in its title bar.

#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/XFrame.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

// Xlib defines plain macros (None, Bool, Status) that would break the headers above: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The names of the actions the window manager allows on the window (_NET_WM_ALLOWED_ACTIONS).
QStringList allowedActions(QWidget* window)
{
    QStringList names;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, Window(window->winId()), XInternAtom(display, "_NET_WM_ALLOWED_ACTIONS", False), 0,
                           64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display, atoms[i]);
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return names;
}

// The window's Motif hints (flags, functions, decorations), which tell every window manager which buttons it asks for.
QList<unsigned long> motifHints(QWidget* window)
{
    QList<unsigned long> hints;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return hints;
    const Atom name = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, Window(window->winId()), name, 0, 5, False, name, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && i < 3; ++i)
            hints << values[i];
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return hints;
}

struct Seen
{
    bool framed = false;
    QStringList actions;
    QList<unsigned long> motif;
    xtest::OnScreen place;
};

// Shows a real box and looks at it once the window manager has framed it; then closes it.
Seen showAndLook(const QString& title, const QString& prompt, QWidget* owner)
{
    Seen seen;
    MsgBoxSeam seam;
    seam.whenOpen([&seen](QMessageBox& box) {
        seen.framed = xtest::settleFramed(&box);
        // Looked at as it is then, whether or not the window manager has named its actions yet.
        (void)QTest::qWaitFor([&box] { return allowedActions(&box).contains("_NET_WM_ACTION_CLOSE"); }, 30000);
        seen.actions = allowedActions(&box);
        seen.motif = motifHints(&box);
        seen.place = xtest::onScreen(&box);
        box.reject();
    });
    MsgBox::show(prompt, msgbox::vbOKOnly | msgbox::vbInformation, title, owner);
    return seen;
}

class MsgBoxXTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(MsgBoxXTest, ABoxOffersOnlyToBeClosedAndShowsItsTitleWhole)
{
    QWidget owner;
    if (GetParam()) {
        owner.resize(300, 200);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    const QString title = QStringLiteral("Calindo - ContactManager");
    const Seen seen = showAndLook(title, QStringLiteral("Save changes?"), GetParam() ? &owner : nullptr);
    ASSERT_TRUE(seen.framed);
    EXPECT_TRUE(seen.actions.contains("_NET_WM_ACTION_CLOSE")) << seen.actions.join(' ').toStdString();
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(seen.actions.contains(QLatin1String(action))) << action;
    // Openbox gives every dialog a minimise button whatever it asks; other window managers follow the Motif hints,
    // which ask for closing only (functions: not all, not minimise, not maximise; decorations: neither button).
    ASSERT_EQ(seen.motif.size(), 3);
    constexpr unsigned long kFunctionsGiven = 1, kDecorationsGiven = 2, kAll = 1, kMinimise = 1 << 3,
                            kMaximise = 1 << 4, kClose = 1 << 5, kMinimiseButton = 1 << 5, kMaximiseButton = 1 << 6;
    EXPECT_EQ(seen.motif[0] & (kFunctionsGiven | kDecorationsGiven), kFunctionsGiven | kDecorationsGiven);
    EXPECT_EQ(seen.motif[1] & (kAll | kMinimise | kMaximise | kClose), kClose);
    EXPECT_EQ(seen.motif[2] & (kAll | kMinimiseButton | kMaximiseButton), 0u);

    // The title bar holds the window's icon and its close button besides the title, which the window manager writes
    // in a bold face: the frame is wide enough for all of them.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleBar = seen.place.inner.top() - seen.place.outer.top();
    ASSERT_GT(titleBar, 0);
    EXPECT_GE(seen.place.outer.width(), QFontMetrics(bold).horizontalAdvance(title) + 3 * titleBar)
        << "frame " << seen.place.outer.width() << ", title bar " << titleBar;
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutOwner, MsgBoxXTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Owned" : "Unowned");
                         });

// A box about a window that deletes itself when it closes is not that window's child, yet it stands on it: the window
// manager holds it for that window (WM_TRANSIENT_FOR), so no task bar gives it an entry of its own, and it comes up
// centred on that window rather than on the screen.
TEST(MsgBoxHeldOverXTest, ABoxAboutAWindowThatDeletesItselfStandsOnThatWindow)
{
    QPointer<QWidget> owner(new QWidget);
    owner->setAttribute(Qt::WA_DeleteOnClose);
    owner->setGeometry(60, 80, 520, 420);
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.data()));
    Window transientFor = 0;
    bool framed = false;
    QRect box, over;
    MsgBoxSeam seam;
    seam.whenOpen([&](QMessageBox& shown) {
        framed = xtest::settleFramed(&shown);
        Display* display = XOpenDisplay(nullptr);
        if (display) {
            XGetTransientForHint(display, Window(shown.winId()), &transientFor);
            XCloseDisplay(display);
        }
        box = xtest::onScreen(&shown).outer;
        over = xtest::onScreen(owner.data()).outer;
        shown.reject();
    });
    MsgBox::show(QStringLiteral("The picture cannot be used."), msgbox::vbExclamation, QString(), owner.data());
    ASSERT_TRUE(framed);
    EXPECT_EQ(transientFor, Window(owner->winId()));
    EXPECT_LE(std::abs(box.center().x() - over.center().x()), 40) << box.center().x() << " " << over.center().x();
    EXPECT_LE(std::abs(box.center().y() - over.center().y()), 40) << box.center().y() << " " << over.center().y();
    delete owner.data();
}

} // namespace
