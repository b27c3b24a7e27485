// The contact source dialogs under a real X server with openbox: each opening is framed, and a dialog opened
// again comes back where the first one showed, as large as before, never grown by its frame.

#include "lookup/frmDataConnection.h"
#include "lookup/frmOutlookConnection.h"
#include "lookup/tests/LookupFixture.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct DialogCase
{
    const char* name;
    // Creates the dialog for one opening and shows it modally, as the main window's button does.
    std::function<void(FakeLookupHost&, QWidget*, const std::function<void(QDialog&)>&)> open;
};

template <class Dialog>
void openModally(FakeLookupHost& host, QWidget* owner, const std::function<void(QDialog&)>& whileShown)
{
    Dialog dialog(host, owner);
    QTimer::singleShot(0, &dialog, [&dialog, whileShown] { whileShown(dialog); });
    dialog.SetConnection();
}

// Framed, and the window manager has stopped moving it.
bool settled(QWidget& window)
{
    QRect last;
    int same = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QTest::qWait(50);
        const QRect outer = window.frameGeometry();
        const QRect inner = window.geometry();
        const bool framed = window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed() &&
                            outer.contains(inner) && outer.width() > inner.width() && outer.height() > inner.height();
        same = framed && outer == last ? same + 1 : 0;
        last = outer;
        if (same >= 3)
            return true;
    }
    return false;
}

class ConnectionDialogUnderAWindowManager : public LookupFixture, public ::testing::WithParamInterface<DialogCase>
{
protected:
    void SetUp() override
    {
        owner.setGeometry(120, 100, 640, 480);
        owner.show();
        ASSERT_TRUE(settled(owner));
    }

    QWidget owner;
};

} // namespace

TEST_P(ConnectionDialogUnderAWindowManager, OpenedAgainComesBackFramedWhereItWasAndAsLarge)
{
    QRect firstOuter;
    QSize firstInner;
    for (int round = 0; round < 4; ++round) {
        bool framed = false;
        QRect outer;
        QSize inner;
        GetParam().open(host, &owner, [&](QDialog& dialog) {
            framed = settled(dialog);
            outer = dialog.frameGeometry();
            inner = dialog.size();
            dialog.reject();
        });
        ASSERT_TRUE(framed) << "round " << round;
        EXPECT_GT(outer.width(), inner.width()) << "round " << round;
        EXPECT_GT(outer.height(), inner.height()) << "round " << round;
        if (round == 0) {
            firstOuter = outer;
            firstInner = inner;
            continue;
        }
        EXPECT_EQ(outer, firstOuter) << "round " << round;
        EXPECT_EQ(inner, firstInner) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ConnectionDialogUnderAWindowManager,
                         ::testing::Values(DialogCase{"DataConnection", openModally<frmDataConnection>},
                                           DialogCase{"OutlookConnection", openModally<frmOutlookConnection>}),
                         [](const auto& info) { return std::string(info.param.name); });
