#pragma once

#include <QImage>
#include <QSize>

namespace contactmanager {

// The inner area of the editor's full picture canvas and of its thumbnail, in pixels at 96 dpi.
inline constexpr QSize kPictureCanvas{204, 252};
inline constexpr QSize kThumbnailCanvas{48, 60};

// Draws the whole picture onto a white canvas of the fixed size, its proportions kept, as large as fits and
// centred. Needs no window. A null image for a null picture.
QImage ScalePictureToCanvas(const QImage& picture, QSize canvas = kPictureCanvas);

// The thumbnail of a full canvas's picture, as the picture button shows it.
QImage ThumbnailOfCanvas(const QImage& canvasPicture, QSize thumbnail = kThumbnailCanvas);

} // namespace contactmanager
