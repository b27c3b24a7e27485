/*
 * Runs the installer in-process and checks its reverse lookup step: two 64 by 64 BMP pictures that
 * differ from each other land in the data folder, and each directory gets a named entry under
 * ReversePlugins. A second test first puts the user's own picture and settings in place and shows
 * that the step leaves them as they are.
 */
#include "common/Settings.h"
#include "testsupport/TempHome.h"
#include "tools/installer/Installer.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class ReverseLookupStepTest : public TempHomeTest
{
protected:
    // A failed ASSERT inside this helper only returns from the helper, so the calling test goes on
    // with its checks.
    void install()
    {
        Installer::Context c = Installer::defaultContext();
        ASSERT_TRUE(Installer::run(c)) << c.error.toStdString();
    }
};

TEST_F(ReverseLookupStepTest, PlacesBothPicturesAndListsBothDirectories)
{
    install();
    for (const char* name : {"germandir_userimage.bmp", "verizonweb_userimage.bmp"}) {
        QImage picture;
        ASSERT_TRUE(picture.load(home.dataDir() + name, "BMP")) << name;
        EXPECT_EQ(picture.size(), QSize(64, 64));
    }
    EXPECT_NE(QImage(home.dataDir() + "germandir_userimage.bmp"), QImage(home.dataDir() + "verizonweb_userimage.bmp"));
    EXPECT_EQ(basCalindo::GetRegSetting("ReversePlugins\\Germany", "ClxDasOertliche.CLookUp", "").toString(),
              "German telephone directory");
    EXPECT_EQ(basCalindo::GetRegSetting("ReversePlugins\\USA", "ClxVerizonWeb.CLookUp", "").toString(),
              "US telephone directory");
}

TEST_F(ReverseLookupStepTest, KeepsWhatTheUserHas)
{
    const QString own = home.dataDir() + "germandir_userimage.bmp";
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("my own picture");
    file.close();
    basCalindo::SaveRegSetting("ReversePlugins\\Germany", "ClxDasOertliche.CLookUp", "Mein Telefonbuch");
    // The test treats the entry stored under the underscore-prefixed name as switched off, and the
    // check below expects the install not to add the plain name back.
    basCalindo::SaveRegSetting("ReversePlugins\\USA", "_ClxVerizonWeb.CLookUp", "switched off");

    install();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "my own picture");
    EXPECT_EQ(basCalindo::GetRegSetting("ReversePlugins\\Germany", "ClxDasOertliche.CLookUp", "").toString(),
              "Mein Telefonbuch");
    EXPECT_TRUE(basCalindo::GetRegSetting("ReversePlugins\\USA", "ClxVerizonWeb.CLookUp", QVariant()).isNull());
    EXPECT_TRUE(QFile::exists(home.dataDir() + "verizonweb_userimage.bmp"));
}

} // namespace
