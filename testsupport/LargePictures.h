#pragma once

#include <QByteArray>
#include <QSize>

// Pictures as large as a camera's photos, made without holding their pixels: a test can have a picture of
// 10,000 x 10,000 pixels for a few MiB.
namespace largepictures {

// A PNG of RGB colour, 8 or 16 bits a channel, its rows written one by one. Without data only its first row is
// there: the header claims the size, and a reader that refuses the size never comes to the missing rows.
QByteArray RgbPng(QSize size, int bitsPerChannel = 8, bool withData = true);

// A grey JPEG, written from a picture of one bit a pixel.
QByteArray GreyJpeg(QSize size);

} // namespace largepictures
