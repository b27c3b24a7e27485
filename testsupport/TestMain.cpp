#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    // Headless unless a caller asked for a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Even a test that forgets its TempHome must never write into the user's real settings.
    QTemporaryDir runHome;
    qputenv("CALINDO_HOME", runHome.path().toLocal8Bit());
    // CI has no login session; locks and sockets get a private runtime folder of their own.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Veloran");
    QCoreApplication::setApplicationName("calindo-tests");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
