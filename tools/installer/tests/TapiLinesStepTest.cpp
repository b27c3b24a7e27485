#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/TempHome.h"
#include "tools/installer/Installer.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class TapiLinesStepTest : public TempHomeTest
{
};

TEST_F(TapiLinesStepTest, WritesTwoVoiceLinesAndKeepsAnExistingFile)
{
    Installer::Context c = Installer::defaultContext();
    ASSERT_TRUE(Installer::run(c)) << c.error.toStdString();
    const QString path = home.file("tapi-lines.json");
    SimDeviceConfig config;
    QString error;
    ASSERT_TRUE(SimDeviceConfig::load(path, &config, &error)) << error.toStdString();
    ASSERT_EQ(config.lines.size(), 2);
    EXPECT_EQ(config.lines[0].name, "ISDN Line 1");
    EXPECT_EQ(config.lines[1].name, "ISDN Line 2");
    for (const SimLineConfig& line : config.lines)
        EXPECT_TRUE(line.mediaModes & tapi::LINEMEDIAMODE_INTERACTIVEVOICE);
    // Neither the group nor others may read the file.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A one-line config with only a name. After the next run, loading it must still give exactly
    // that line.
    file.write(R"({"lines": [{"name": "Mine"}]})");
    file.close();
    Installer::Context again = Installer::defaultContext();
    ASSERT_TRUE(Installer::run(again));
    ASSERT_TRUE(SimDeviceConfig::load(path, &config));
    ASSERT_EQ(config.lines.size(), 1);
    EXPECT_EQ(config.lines[0].name, "Mine");
}

} // namespace
