#pragma once

#include <QByteArray>
#include <QImage>

// Picture files of the kinds Qt reads but does not write, made from a picture in memory.
namespace picturefiles {

// A PNG of the picture's palette (Format_Indexed8, at most 2^bits colours) at 1, 2, 4 or 8 bits a pixel, with the
// palette's transparency where a colour has any. Qt writes every palette at 8 bits but one of two colours.
QByteArray PalettePng(const QImage& picture, int bits);

// A PNG of grey with transparency, 8 bits each, from the picture's grey and alpha.
QByteArray GreyAlphaPng(const QImage& picture);

// A GIF of the picture's palette (Format_Indexed8), its first fully transparent colour transparent.
QByteArray Gif(const QImage& picture);

// A JPEG of the picture as it is stored, with an Exif segment whose orientation (1 to 8) says how it is to be shown:
// 6, a phone's portrait photo, is stored turned a quarter anticlockwise and shown turned back clockwise.
QByteArray OrientedJpeg(const QImage& picture, int orientation, int quality = 95);

// Appends a PNG chunk of that type with its length and check sum.
void appendPngChunk(QByteArray& png, const char* type, const QByteArray& data);

} // namespace picturefiles
