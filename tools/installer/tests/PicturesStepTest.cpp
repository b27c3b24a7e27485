/*
 * Runs the installer in-process with its default context and checks that it writes a readable
 * unknown.bmp into the data folder while a user.bmp already there keeps its bytes.
 */
#include "testsupport/TempHome.h"
#include "tools/installer/Installer.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class PicturesStepTest : public TempHomeTest
{
};

TEST_F(PicturesStepTest, InstallsBothPicturesAndKeepsTheUsersOwn)
{
    QFile mine(home.dataDir() + "user.bmp");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    Installer::Context c = Installer::defaultContext();
    ASSERT_TRUE(Installer::run(c)) << c.error.toStdString();
    EXPECT_FALSE(QImage(home.dataDir() + "unknown.bmp").isNull());
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
}

} // namespace
