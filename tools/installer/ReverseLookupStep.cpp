#include "common/Settings.h"
#include "tools/installer/Installer.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QList>

namespace {

struct DirectoryPlugin
{
    const char* country;
    const char* progId;
    const char* displayName;
    const char* picture;
    // The bands along the picture's foot that tell the two directories apart.
    QList<QColor> bands;
};

const QList<DirectoryPlugin>& directoryPlugins()
{
    static const QList<DirectoryPlugin> plugins = {
        {"Germany",
         "ClxDasOertliche.CLookUp",
         "German telephone directory",
         "germandir_userimage.bmp",
         {QColor(0, 0, 0), QColor(221, 0, 0), QColor(255, 206, 0)}},
        {"USA",
         "ClxVerizonWeb.CLookUp",
         "US telephone directory",
         "verizonweb_userimage.bmp",
         {QColor(178, 34, 52), QColor(255, 255, 255), QColor(60, 59, 110)}},
    };
    return plugins;
}

// The caller picture of a directory hit: a grey head-and-shoulders figure on a light ground, with the
// directory's bands at its foot. Drawn pixel by pixel, so it needs no display and no font.
QImage callerPicture(const QList<QColor>& bands)
{
    constexpr int size = 64;
    constexpr int bandHeight = 4;
    QImage image(size, size, QImage::Format_RGB32);
    const QColor ground(236, 239, 243);
    const QColor figure(128, 136, 148);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x - 31.5;
            const bool head = dx * dx + (y - 22.0) * (y - 22.0) <= 11.0 * 11.0;
            const bool shoulders = (dx * dx) / (24.0 * 24.0) + ((y - 62.0) * (y - 62.0)) / (24.0 * 24.0) <= 1.0;
            image.setPixelColor(x, y, head || shoulders ? figure : ground);
        }
    }
    const int top = size - bandHeight * int(bands.size());
    for (int b = 0; b < bands.size(); ++b)
        for (int y = top + b * bandHeight; y < top + (b + 1) * bandHeight; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixelColor(x, y, bands.at(b));
    return image;
}

// Places each directory's picture in the data folder and lists the plug-in under its country; what the
// user already has (a picture of their own, a renamed or "_"-disabled entry) is left alone.
const InstallerStepRegistration reverseLookup(60, "reverse-lookup plug-ins", [](Installer::Context& c) {
    for (const DirectoryPlugin& plugin : directoryPlugins()) {
        const QString picture = c.dataDir + QLatin1String(plugin.picture);
        if (!QFileInfo::exists(picture)) {
            if (!callerPicture(plugin.bands).save(picture, "BMP")) {
                c.error = QStringLiteral("Cannot write the picture \"%1\"").arg(picture);
                return false;
            }
            c.log.append(QStringLiteral("Created %1").arg(picture));
        }
        const QString section = QStringLiteral("ReversePlugins\\") + QLatin1String(plugin.country);
        const QString progId = QLatin1String(plugin.progId);
        const QString disabled = QLatin1Char('_') + progId;
        if (basCalindo::GetRegSetting(section, progId, QVariant()).isNull() &&
            basCalindo::GetRegSetting(section, disabled, QVariant()).isNull()) {
            basCalindo::SaveRegSetting(section, progId, QLatin1String(plugin.displayName));
            c.log.append(QStringLiteral("Registered %1 under %2").arg(progId, section));
        }
    }
    return true;
});

} // namespace
