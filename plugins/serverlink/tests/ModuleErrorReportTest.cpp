// The built plug-in module, loaded as the program loads it: it links a copy of the common runtime of its own, and
// its error reports and boxes must still wait in the program's one box queue, never open a box beside the program's.

#include "common/BoxQueue.h"
#include "common/ErrorReport.h"
#include "common/Settings.h"
#include "platform/com/ClassFactory.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "plugin-interfaces/Connection.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "testsupport/ModalBoxWatch.h"
#include "testsupport/ReservedPort.h"
#include "testsupport/TempHome.h"

#include <QApplication>
#include <QDialog>
#include <QPluginLoader>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ServerLinkModuleBoxes, WaitInTheProgramsQueueBehindItsOpenBoxAndIdenticalReportsMerge)
{
    TempHome home;
    const ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    const quint16 closedPort = closed.port();
    basCalindo::SaveRegSetting(basCalindoServerConnection::kSettingsSection, "Server", "127.0.0.1");
    basCalindo::SaveRegSetting(basCalindoServerConnection::kSettingsSection, "Port", QString::number(closedPort));

    QPluginLoader module(QStringLiteral(CALINDO_TEST_PLUGIN_DIR) + "/ClxConnectionTapiServer.so");
    auto* factory = qobject_cast<ClassFactory*>(module.instance());
    ASSERT_NE(factory, nullptr) << module.errorString().toStdString();
    std::unique_ptr<QObject> object(factory->createInstance(basCalindoServerConnection::kProgId));
    auto* link = qobject_cast<Connection*>(object.get());
    ASSERT_NE(link, nullptr);

    MsgBoxSeam seam;
    const basFuncs::ErrorReportBox before = basFuncs::GetErrorReportBox();
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::Queued);
    const auto restore = qScopeGuard([&] { basFuncs::SetErrorReportBox(before); });

    const ModalBoxWatch ownBoxes;

    int depth = 0;
    int deepest = 0;
    std::size_t waitingWhileOpen = 0;
    bool first = true;
    seam.answerWith([&](const MsgBoxRequest&) {
        deepest = std::max(deepest, ++depth);
        if (std::exchange(first, false)) {
            // While the program's box is open, the module reports the same failure three times and fails to reach
            // its server once, and the user asks for its About box twice.
            for (int i = 0; i < 3; ++i) {
                QString key = "NoSuchKey";
                link->vntUniversal(key, {});
            }
            link->Connect();
            // The link finds its server away in the background; its box waits behind the module's report.
            (void)QTest::qWaitFor([] { return BoxQueue::program().waiting() >= 2; }, 30000);
            link->ShowAbout();
            link->ShowAbout();
            (void)QTest::qWaitFor([] { return BoxQueue::program().waiting() >= 3; }, 30000);
            waitingWhileOpen = BoxQueue::program().waiting();
        }
        --depth;
        return MsgBoxAnswer{msgbox::vbOK, false};
    });

    basFuncs::RaiseError("Contact database broken");
    // Every box queued comes up, one after the other, until the queue is empty.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return BoxQueue::program().waiting() == 0 && !BoxQueue::program().isBoxOpen(); }, 60000));
    link->Disconnect();

    EXPECT_EQ(ownBoxes.closed(), 0);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(waitingWhileOpen, 3u);
    QStringList prompts;
    for (const MsgBoxSeam::Record& record : seam.shown())
        prompts << record.request.prompt;
    ASSERT_EQ(prompts.size(), 4) << prompts.join('|').toStdString();
    EXPECT_EQ(prompts.at(0), "Contact database broken\r\n");
    EXPECT_TRUE(prompts.at(1).contains("NoSuchKey")) << prompts.at(1).toStdString();
    EXPECT_TRUE(prompts.at(1).endsWith("(3 times)")) << prompts.at(1).toStdString();
    EXPECT_TRUE(prompts.at(2).contains("Unable to connect to Server!")) << prompts.at(2).toStdString();
    EXPECT_EQ(prompts.at(3), "Calindo-Plugin for Calindo Server Connection.\r\n(2 times)");
    EXPECT_EQ(seam.shown().at(3).request.title, basCalindoServerConnection::kAppTitle);
}

} // namespace
