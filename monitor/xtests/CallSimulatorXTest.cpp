// The call simulator under a real X server with openbox: closed through its frame and opened again, it comes
// back framed, as large as before, with the values it was closed with.

#include "common/Settings.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/simulator/frmSimulateCall.h"
#include "monitor/tests/WiredFormSupport.h"

#include <QCheckBox>
#include <QLineEdit>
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

    static frmSimulateCall* framedSimulator()
    {
        frmSimulateCall* dialog = frmSimulateCall::instance();
        if (!dialog)
            return nullptr;
        const bool framed = QTest::qWaitFor(
            [dialog] { return dialog->isVisible() && dialog->frameGeometry() != dialog->geometry(); }, 5000);
        return framed ? dialog : nullptr;
    }
};

} // namespace

TEST_F(CallSimulatorUnderAWindowManager, ReopenedAfterClosingItKeepsItsSizeAndItsValues)
{
    MainForm& f = loadedForm();
    QSize first;
    for (int round = 0; round < 5; ++round) {
        frmSimulateCall::ShowForm(f);
        frmSimulateCall* dialog = framedSimulator();
        ASSERT_NE(dialog, nullptr) << "round " << round;
        if (round == 0)
            first = dialog->size();
        EXPECT_EQ(dialog->size(), first) << "round " << round;
        if (round > 0) {
            EXPECT_EQ(dialog->txtCallerID->text(), QStringLiteral("030%1").arg(round - 1)) << "round " << round;
            EXPECT_EQ(dialog->cbIncoming->isChecked(), round % 2 == 0) << "round " << round;
        }
        dialog->txtCallerID->setText(QStringLiteral("030%1").arg(round));
        dialog->cbIncoming->setChecked(round % 2 == 1);
        // What the frame's close button does.
        dialog->close();
        EXPECT_EQ(frmSimulateCall::instance(), nullptr) << "round " << round;
        QTest::qWait(50);
    }
}
