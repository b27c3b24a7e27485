/*
 * Draws the program icon in code at several sizes and collects the renditions in one QIcon. The
 * tray picture takes the 32-pixel rendition from that icon and, when monitoring is off, greys it
 * pixel by pixel while keeping each pixel's transparency.
 */
#include "monitor/desktop/ProgramIcon.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace programicon {

namespace {

QPixmap drawn(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture is laid out on a 64-unit grid and scaled to the pixmap: at size 16 the factor is
    // 0.25, so the tile from 2 to 62 covers 0.5 to 15.5 pixels.
    painter.scale(size / 64.0, size / 64.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0xc5));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The handset: two ear and mouth pieces joined by a curved grip, lying across the tile.
    QPainterPath handset;
    handset.moveTo(14, 22);
    handset.cubicTo(14, 16, 20, 12, 26, 14);
    handset.lineTo(29, 22);
    handset.lineTo(24, 26);
    handset.cubicTo(26, 33, 31, 38, 38, 40);
    handset.lineTo(42, 35);
    handset.lineTo(50, 38);
    handset.cubicTo(52, 44, 48, 50, 42, 50);
    handset.cubicTo(26, 50, 14, 38, 14, 22);
    handset.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(handset);

    // The ring.
    QPen arc(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree from three o'clock, counterclockwise, so 0 to
    // 90*16 draws the upper right quarter of each circle.
    painter.drawArc(QRectF(30, 10, 24, 24), 0 * 16, 90 * 16);
    painter.drawArc(QRectF(36, 16, 12, 12), 0 * 16, 90 * 16);
    return pixmap;
}

} // namespace

QPixmap trayPicture(bool monitoring)
{
    // The size a panel asks for most; it scales to its own.
    constexpr int kSize = 32;
    const QPixmap coloured = icon().pixmap(kSize, kSize);
    if (monitoring)
        return coloured;
    // ARGB32 gives each pixel its own alpha, and the grey keeps the old alpha, so the tile's
    // transparent corners stay transparent.
    QImage image = coloured.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor colour = image.pixelColor(x, y);
            const int grey = qGray(colour.rgb());
            colour.setRgb(grey, grey, grey, colour.alpha());
            image.setPixelColor(x, y, colour);
        }
    }
    return QPixmap::fromImage(image);
}

QIcon icon()
{
    QIcon result;
    for (int size : {16, 24, 32, 48, 64, 128})
        result.addPixmap(drawn(size));
    return result;
}

} // namespace programicon
