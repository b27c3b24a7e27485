/*
 * Writes PNG files chunk by chunk instead of through an image writer: the PNG signature, an IHDR
 * with width, height, bit depth and colour type, an IDAT compressed with zlib one row at a time so
 * that only a single row buffer is ever held, and an IEND. GreyJpeg instead lets QImage encode a
 * one-bit picture as JPEG.
 */
#include "testsupport/LargePictures.h"

#include "testsupport/PictureFiles.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <zlib.h>

namespace largepictures {

QByteArray RgbPng(QSize size, int bitsPerChannel, bool withData)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // IHDR is 13 bytes; the compression, filter and interlace bytes stay zero.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = char(bitsPerChannel);
    header[9] = 2; // RGB
    picturefiles::appendPngChunk(png, "IHDR", header);
    {
        // Each row: no filter, then a colour that changes from row to row.
        const qsizetype rowBytes = 1 + qsizetype(size.width()) * 3 * (bitsPerChannel / 8);
        QByteArray row(rowBytes, '\0');
        z_stream stream{};
        deflateInit(&stream, 1);
        QByteArray compressed;
        QByteArray out(1 << 16, '\0');
        // Deflate runs until a call leaves room in the 64 KiB buffer, appending only the bytes it
        // produced, so no output is lost on a full buffer.
        const auto pump = [&](int flush) {
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out.data());
                stream.avail_out = uInt(out.size());
                deflate(&stream, flush);
                compressed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
            } while (stream.avail_out == 0);
        };
        // Without data, one row stands for them all: the header is read, the data would be found short.
        const int rows = withData ? size.height() : 1;
        for (int y = 0; y < rows; ++y) {
            // Each row's bytes take the value y % 251, and the first byte is reset to 0, the
            // filter type "none".
            row.fill(char(y % 251), rowBytes);
            row[0] = 0;
            stream.next_in = reinterpret_cast<Bytef*>(row.data());
            stream.avail_in = uInt(row.size());
            pump(Z_NO_FLUSH);
        }
        pump(Z_FINISH);
        deflateEnd(&stream);
        picturefiles::appendPngChunk(png, "IDAT", compressed);
    }
    picturefiles::appendPngChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray GreyJpeg(QSize size)
{
    QImage bits(size, QImage::Format_Mono);
    bits.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Every pixel gets colour index 1, white in the table above.
    bits.fill(1);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    bits.save(&buffer, "JPG", 80);
    return jpeg;
}

} // namespace largepictures
