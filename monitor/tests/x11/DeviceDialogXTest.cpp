// The device dialog under a real X server with openbox: Enter in any of its boxes is OK.

#include "monitor/devices/CDevice.h"
#include "monitor/devices/frmDevice.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The parameter is the object name of a QLineEdit in frmDevice.
class EnterInTheDeviceDialog : public ::testing::TestWithParam<const char*>
{
protected:
    TempHome home;
    MsgBoxSeam boxes;
};

} // namespace

TEST_P(EnterInTheDeviceDialog, PressesOkAndNeverOpensTheSoundChooser)
{
    auto device = std::make_shared<CDevice>();
    device->DeviceName = QStringLiteral("Line A");
    device->Load();
    frmDevice dialog;
    auto* box = dialog.findChild<QLineEdit*>(QLatin1String(GetParam()));
    ASSERT_NE(box, nullptr);

    bool chooserOpened = false;
    // Polls every 20 ms and rejects the sound chooser if it shows, so a chooser opened by mistake
    // cannot hold the test up and is still recorded.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dialog.dlgChooseSound->isVisible()) {
            chooserOpened = true;
            dialog.dlgChooseSound->reject();
        }
    });
    watch.start();
    // A zero-delay shot runs only once EditDevice's dialog is running. Appending "1" changes the
    // box's text before Enter is pressed.
    QTimer::singleShot(0, &dialog, [&] {
        box->setFocus();
        box->setText(box->text() + QStringLiteral("1"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Should Enter do nothing, the dialog is cancelled so that the test ends.
    QTimer::singleShot(3000, &dialog, [&] {
        if (dialog.isVisible())
            dialog.btnCancel->click();
    });
    // EditDevice returns only when the dialog closes, so both timers fire inside this call.
    EXPECT_TRUE(dialog.EditDevice(device));
    EXPECT_FALSE(chooserOpened);
}

// Each box name also becomes the name of its test case.
INSTANTIATE_TEST_SUITE_P(Boxes, EnterInTheDeviceDialog,
                         ::testing::Values("txtCutIncoming", "txtPrependCalled", "txtSoundFile", "txtCutOutgoing"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
