#include "contactmanager/ScalePictureToCanvas.h"

#include <QPainter>
#include <QRectF>

namespace contactmanager {

QImage ScalePictureToCanvas(const QImage& picture, QSize canvas)
{
    if (picture.isNull() || canvas.isEmpty())
        return QImage();
    // The stored picture is all the user keeps of the photo: all of it goes in, at its own proportions, as large as
    // the canvas allows and centred on it. The canvas keeps its size: stored rows and the programs that show them
    // rely on it.
    const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(canvas), Qt::KeepAspectRatio);
    const QRectF target(QPointF((canvas.width() - fitted.width()) / 2.0, (canvas.height() - fitted.height()) / 2.0),
                        fitted);

    QImage result(canvas, QImage::Format_RGB32);
    result.fill(Qt::white);
    result.setDotsPerMeterX(3780);
    result.setDotsPerMeterY(3780);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture, QRectF(picture.rect()));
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
