// The call simulator under a real X server with openbox: closed through its frame and opened again, it comes
// back framed, as large as before, with the values it was closed with.

#include "common/Settings.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/simulator/frmSimulateCall.h"
#include "monitor/tests/WiredFormSupport.h"
#include "testsupport/XFrame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CallSimulatorUnderAWindowManager : public WiredFormTest
{
protected:
    void TearDown() override
    {
        delete frmSimulateCall::instance();
        QCoreApplication::processEvents();
        WiredFormTest::TearDown();
    }

    static frmSimulateCall* shownSimulator()
    {
        frmSimulateCall* dialog = frmSimulateCall::instance();
        if (!dialog)
            return nullptr;
        return QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 30000) ? dialog : nullptr;
    }
};

} // namespace

TEST_F(CallSimulatorUnderAWindowManager, ReopenedAfterClosingItKeepsItsSizeAndItsValues)
{
    MainForm& f = loadedForm();
    QSize first;
    for (int round = 0; round < 5; ++round) {
        frmSimulateCall::ShowForm(f);
        frmSimulateCall* dialog = shownSimulator();
        ASSERT_NE(dialog, nullptr) << "round " << round;
        // Until the server has answered, the widget may report a size or frame of the moment; what counts is
        // where it settles: laid out, with the frame around it.
        const QSize laidOut = dialog->sizeHint();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->size() == laidOut; }, 30000)) << "round " << round;
        EXPECT_TRUE(xtest::settleFramed(dialog)) << "round " << round;
        EXPECT_EQ(dialog->size(), laidOut) << "round " << round;
        const QSize outer = xtest::outerOnScreen(dialog).size();
        if (round == 0)
            first = outer;
        EXPECT_EQ(outer, first) << "round " << round;
        if (round > 0) {
            EXPECT_EQ(dialog->txtCallerID->text(), QStringLiteral("030%1").arg(round - 1)) << "round " << round;
            EXPECT_EQ(dialog->cbIncoming->isChecked(), round % 2 == 0) << "round " << round;
        }
        dialog->txtCallerID->setText(QStringLiteral("030%1").arg(round));
        dialog->cbIncoming->setChecked(round % 2 == 1);
        // What the frame's close button does: the dialog unloads and goes.
        const QPointer<frmSimulateCall> closing(dialog);
        dialog->close();
        EXPECT_EQ(frmSimulateCall::instance(), nullptr) << "round " << round;
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 30000)) << "round " << round;
    }
}
