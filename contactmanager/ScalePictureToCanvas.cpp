#include "contactmanager/ScalePictureToCanvas.h"

#include <QPainter>
#include <QRectF>
#include <cmath>

namespace contactmanager {

namespace {

constexpr double kTwipsPerPixel = 15.0; // the canvas is drawn at 96 dpi
constexpr double kHimetricPerTwip = 2540.0 / 1440.0;
constexpr double kHolderWidthTwips = 3120.0;
constexpr double kHolderHeightTwips = 3840.0;
constexpr double kOldScaleFactor = 1.9;

// The picture's size in HiMetric (1/100 mm) as whole numbers, from its own resolution (96 dpi when it
// names none).
long himetric(int pixels, int dotsPerMeter)
{
    const double dpi = dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 96.0;
    return std::lround(pixels / dpi * 2540.0);
}

} // namespace

QImage ScalePictureToCanvas(const QImage& picture, QSize canvas)
{
    if (picture.isNull() || canvas.isEmpty())
        return QImage();
    const long hmWidth = himetric(picture.width(), picture.dotsPerMeterX());
    const long hmHeight = himetric(picture.height(), picture.dotsPerMeterY());
    if (hmWidth <= 0 || hmHeight <= 0)
        return QImage();
    const double innerWidthTwips = canvas.width() * kTwipsPerPixel;
    const double innerHeightTwips = canvas.height() * kTwipsPerPixel;
    // The source size in twips, in the order of the old arithmetic, then as a share of the picture.
    const double sourceWidthTwips = hmWidth / innerWidthTwips / kOldScaleFactor * kHolderWidthTwips;
    const double sourceHeightTwips = hmHeight / innerHeightTwips / kOldScaleFactor * kHolderHeightTwips;
    const double shareX = sourceWidthTwips * kHimetricPerTwip / hmWidth;
    const double shareY = sourceHeightTwips * kHimetricPerTwip / hmHeight;
    const QRectF source(0, 0, picture.width() * shareX, picture.height() * shareY);

    QImage result(canvas, QImage::Format_RGB32);
    result.fill(Qt::white);
    result.setDotsPerMeterX(3780);
    result.setDotsPerMeterY(3780);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(canvas)), picture, source);
    painter.end();
    return result;
}

QImage ThumbnailOfCanvas(const QImage& canvasPicture, QSize thumbnail)
{
    if (canvasPicture.isNull() || thumbnail.isEmpty())
        return QImage();
    return canvasPicture.scaled(thumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace contactmanager
