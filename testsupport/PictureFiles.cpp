/*
 * Writes PNG, GIF and JPEG files byte by byte from a QImage. Each PNG starts with pngHeader, adds
 * its chunks through appendPngChunk and ends with appendRows, which also writes IEND and so must
 * come last. Gif writes its 9-bit codes itself without compressing them. OrientedJpeg lets Qt
 * encode the JPEG and then splices an Exif segment into it.
 */
#include "testsupport/PictureFiles.h"

#include <QBuffer>
#include <QtEndian>
#include <zlib.h>

namespace picturefiles {

namespace {

// Width and height are written big-endian; the last three of the 13 header bytes stay zero.
QByteArray pngHeader(const QImage& picture, int bits, int colourType)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(picture.width()), header.data());
    qToBigEndian<quint32>(quint32(picture.height()), header.data() + 4);
    header[8] = char(bits);
    header[9] = char(colourType);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    return png;
}

// Rows that each start with the filter "none", compressed as one zlib stream.
void appendRows(QByteArray& png, const QByteArray& rows)
{
    // qCompress puts the length in front of the zlib stream.
    appendPngChunk(png, "IDAT", qCompress(rows).mid(4));
    appendPngChunk(png, "IEND", QByteArray());
}

} // namespace

void appendPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    png += length;
    // The check sum covers the type and the data but not the length, and `type` must have at least
    // four characters.
    const QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                          crc.data());
    png += crc;
}

QByteArray PalettePng(const QImage& picture, int bits)
{
    QByteArray png = pngHeader(picture, bits, 3);
    QByteArray palette;
    QByteArray alpha;
    for (const QRgb colour : picture.colorTable()) {
        palette += char(qRed(colour));
        palette += char(qGreen(colour));
        palette += char(qBlue(colour));
        alpha += char(qAlpha(colour));
    }
    appendPngChunk(png, "PLTE", palette);
    // tRNS is written only when some colour is not fully opaque, so an empty palette writes none.
    if (alpha.count(char(255)) != alpha.size())
        appendPngChunk(png, "tRNS", alpha);
    QByteArray rows;
    const int perByte = 8 / bits;
    for (int y = 0; y < picture.height(); ++y) {
        rows += '\0';
        const uchar* line = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); x += perByte) {
            int packed = 0;
            for (int i = 0; i < perByte; ++i)
                packed = (packed << bits) | (x + i < picture.width() ? line[x + i] : 0);
            rows += char(packed);
        }
    }
    appendRows(png, rows);
    return png;
}

QByteArray GreyAlphaPng(const QImage& picture)
{
    QByteArray png = pngHeader(picture, 8, 4);
    QByteArray rows;
    for (int y = 0; y < picture.height(); ++y) {
        rows += '\0';
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y);
            rows += char(qGray(colour));
            rows += char(qAlpha(colour));
        }
    }
    appendRows(png, rows);
    return png;
}

QByteArray Gif(const QImage& picture)
{
    QByteArray gif("GIF89a");
    // Numbers are little-endian 16 bits: 260 gives 0x04, then 0x01.
    const auto word = [&gif](int value) {
        gif += char(value & 0xff);
        gif += char(value >> 8);
    };
    word(picture.width());
    word(picture.height());
    // A global table of 256 colours.
    gif += char(0xf7);
    gif += '\0';
    gif += '\0';
    int transparent = -1;
    for (int i = 0; i < 256; ++i) {
        // Entries past the picture's own colours are black, which fills out the 256 the flags
        // announce; only real entries may become the transparent one.
        const QRgb colour = i < picture.colorCount() ? picture.color(i) : 0;
        if (i < picture.colorCount() && qAlpha(colour) == 0 && transparent < 0)
            transparent = i;
        gif += char(qRed(colour));
        gif += char(qGreen(colour));
        gif += char(qBlue(colour));
    }
    if (transparent >= 0) {
        gif += QByteArray("\x21\xf9\x04\x01\x00\x00", 6);
        gif += char(transparent);
        gif += '\0';
    }
    gif += char(0x2c);
    word(0);
    word(0);
    word(picture.width());
    word(picture.height());
    gif += '\0';
    // Every pixel its own code of 9 bits, the table cleared before it would grow to 10 bits.
    gif += char(8);
    QByteArray codes;
    quint32 pending = 0;
    int pendingBits = 0;
    // Bits go out least significant first, and at most 16 wait: after two codes, 18 bits have come
    // in, two bytes have gone out and 2 bits still wait.
    const auto put = [&](int code) {
        pending |= quint32(code) << pendingBits;
        pendingBits += 9;
        while (pendingBits >= 8) {
            codes += char(pending & 0xff);
            pending >>= 8;
            pendingBits -= 8;
        }
    };
    constexpr int kClear = 256;
    int run = 0;
    put(kClear);
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* line = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            // After a clear, each code but the first adds a decoder table entry, so 250 codes
            // reach at most 258 + 249 = 507 entries, short of 512, where codes widen to 10 bits.
            if (run == 250) {
                put(kClear);
                run = 0;
            }
            put(line[x]);
            ++run;
        }
    }
    // kClear + 1 ends the data, and the partial last byte is flushed after it.
    put(kClear + 1);
    if (pendingBits > 0)
        codes += char(pending & 0xff);
    // The data goes out in sub-blocks of at most 255 bytes, each led by its size; the zero after
    // them ends the data.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += '\0';
    gif += char(0x3b);
    return gif;
}

QByteArray OrientedJpeg(const QImage& picture, int orientation, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // An image Qt cannot encode gives an empty array.
    if (!picture.save(&buffer, "JPEG", quality))
        return QByteArray();
    // Exif: a big-endian TIFF header, then one directory of one entry (the orientation, a SHORT) and no next one.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);
    exif += QByteArray("\0\x01", 2);
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray(2, '\0');
    exif += QByteArray(4, '\0');
    QByteArray segment("\xff\xe1", 2);
    QByteArray length(2, '\0');
    // The length counts its own two bytes but not the marker, so the 32 Exif bytes give 34.
    qToBigEndian<quint16>(quint16(exif.size() + 2), length.data());
    segment += length + exif;
    // Right after the start of image, where cameras put it.
    return jpeg.insert(2, segment);
}

} // namespace picturefiles
