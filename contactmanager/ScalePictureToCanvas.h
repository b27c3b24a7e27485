#pragma once

#include <QImage>
#include <QSize>

namespace contactmanager {

// The inner area of the editor's full picture canvas and of its thumbnail, in pixels at 96 dpi.
inline constexpr QSize kPictureCanvas{204, 252};
inline constexpr QSize kThumbnailCanvas{48, 60};

// Draws the picture over the whole canvas the way every stored contact picture was made: a source
// rectangle from the top-left corner of about 94 % of the picture's width and height (measured through
// the picture's physical size and the 3120 x 3840-twip holder), stretched without keeping proportions.
// Needs no window. A null image for a null picture.
QImage ScalePictureToCanvas(const QImage& picture, QSize canvas = kPictureCanvas);

// The thumbnail of a full canvas's picture, as the picture button shows it.
QImage ThumbnailOfCanvas(const QImage& canvasPicture, QSize thumbnail = kThumbnailCanvas);

} // namespace contactmanager
