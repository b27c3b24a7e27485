// What reading a caller's picture costs, for pictures of 10,000 x 10,000 pixels of each kind (a 16-bit PNG of
// 7,000 x 7,000: one of 10,000 is beyond the memory a picture may take): the time to read it at
// the popup's size on the picture thread (asked from the window's thread, until the answer is there), the longest
// the window's thread went without running its timers meanwhile, and the same read made on the window's thread
// itself (what the window would be held for if it read the picture in place). Then the resident peak of the process.
// Run by hand: bench_picture_read [repetitions] (3 by default). The pictures are made first (a few seconds).

#include "bench/BenchApp.h"
#include "bench/ProcessStatus.h"
#include "common/PictureReadLater.h"
#include "common/PictureReader.h"
#include "testsupport/LargePictures.h"
#include "testsupport/PictureFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr QSize kPopupPlace(57, 68);
constexpr QSize kLarge(10000, 10000);

QByteArray saved(const QImage& picture, const char* kind)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, kind);
    return bytes;
}

// Two flat halves in a palette of `colours`.
QImage paletteHalves(QImage::Format format, int colours)
{
    QImage picture(kLarge, format);
    QList<QRgb> table{qRgb(200, 30, 40), qRgb(20, 90, 200)};
    while (table.size() < colours)
        table.append(qRgb(table.size(), 0, 0));
    picture.setColorTable(table);
    picture.fill(0);
    QImage right = picture.copy(kLarge.width() / 2, 0, kLarge.width() / 2, kLarge.height());
    right.fill(1);
    for (int y = 0; y < kLarge.height(); ++y)
        std::copy_n(right.constScanLine(y), right.bytesPerLine(),
                    picture.scanLine(y) + picture.bytesPerLine() - right.bytesPerLine());
    return picture;
}

struct Kind
{
    const char* name;
    QByteArray bytes;
};

struct Figures
{
    double readSeconds = 0;
    double longestHoldSeconds = 0;
};

// One read on the picture thread, the window's timers ticking every millisecond meanwhile.
Figures readLater(const QByteArray& bytes)
{
    Figures figures;
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        figures.longestHoldSeconds = std::max(figures.longestHoldSeconds, double(sinceTick.nsecsElapsed()) / 1e9);
        sinceTick.restart();
    });
    QObject context;
    clock.start();
    sinceTick.start();
    tick.start(1);
    picturereader::ReadPictureBytesLater(bytes, kPopupPlace, &context, [&](const picturereader::PictureRead& read) {
        figures.readSeconds = double(clock.nsecsElapsed()) / 1e9;
        if (read.image.isNull())
            std::printf("  no picture: problem %d\n", int(read.problem));
        loop.quit();
    });
    loop.exec();
    figures.longestHoldSeconds = std::max(figures.longestHoldSeconds, double(sinceTick.nsecsElapsed()) / 1e9);
    return figures;
}

double readInPlace(const QByteArray& bytes)
{
    QElapsedTimer clock;
    clock.start();
    const picturereader::PictureRead read = picturereader::ReadPictureBytes(bytes, kPopupPlace);
    if (read.image.isNull())
        std::printf("  no picture: problem %d\n", int(read.problem));
    return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::BenchApp app(argc, argv);
    const int repetitions = benchsupport::countArgument(argc, argv, 1, 3);

    std::printf("making the pictures (%d x %d)...\n", kLarge.width(), kLarge.height());
    std::vector<Kind> kinds;
    kinds.push_back({"PNG, 8-bit colour", largepictures::RgbPng(kLarge)});
    kinds.push_back({"PNG, 16-bit colour", largepictures::RgbPng(QSize(7000, 7000), 16)});
    kinds.push_back({"PNG, 1-bit palette", saved(paletteHalves(QImage::Format_Mono, 2), "PNG")});
    kinds.push_back({"PNG, 4-bit palette", picturefiles::PalettePng(paletteHalves(QImage::Format_Indexed8, 16), 4)});
    kinds.push_back({"PNG, 8-bit palette", saved(paletteHalves(QImage::Format_Indexed8, 256), "PNG")});
    kinds.push_back({"BMP, 1-bit", saved(paletteHalves(QImage::Format_Mono, 2), "BMP")});
    kinds.push_back({"JPEG, grey", largepictures::GreyJpeg(kLarge)});

    std::printf("%-22s %12s %22s %22s\n", "kind", "bytes", "read later p50/max s", "window held p50/max s");
    for (const Kind& kind : kinds) {
        std::vector<double> reads, holds;
        for (int i = 0; i < repetitions; ++i) {
            const Figures figures = readLater(kind.bytes);
            reads.push_back(figures.readSeconds);
            holds.push_back(figures.longestHoldSeconds);
        }
        std::printf("%-22s %12lld %10.3f / %-9.3f %10.3f / %-9.3f\n", kind.name,
                    static_cast<long long>(kind.bytes.size()), median(reads),
                    *std::max_element(reads.begin(), reads.end()), median(holds),
                    *std::max_element(holds.begin(), holds.end()));
    }
    std::printf("\nthe same reads made on the window's thread (the window held for all of it):\n");
    for (const Kind& kind : kinds) {
        std::vector<double> reads;
        for (int i = 0; i < repetitions; ++i)
            reads.push_back(readInPlace(kind.bytes));
        std::printf("%-22s %10.3f / %-9.3f s\n", kind.name, median(reads),
                    *std::max_element(reads.begin(), reads.end()));
    }
    std::printf("\nresident peak: %.0f MB\n", statusMB(QCoreApplication::applicationPid(), "VmHWM"));
    return 0;
}
