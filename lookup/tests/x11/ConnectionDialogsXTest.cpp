// The contact source dialogs under a real X server with openbox: each opening is framed, and a dialog opened
// again comes back where the first one showed, as large as before, never grown by its frame.

#include "lookup/frmDataConnection.h"
#include "lookup/frmOutlookConnection.h"
#include "lookup/tests/LookupFixture.h"
#include "testsupport/XFrame.h"

#include <QDialog>
#include <QTimer>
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

class ConnectionDialogUnderAWindowManager : public LookupFixture, public ::testing::WithParamInterface<DialogCase>
{
protected:
    void SetUp() override
    {
        owner.setGeometry(120, 100, 640, 480);
        owner.show();
        ASSERT_TRUE(xtest::settleFramed(&owner));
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
            framed = xtest::settleFramed(&dialog);
            outer = xtest::outerOnScreen(&dialog);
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
