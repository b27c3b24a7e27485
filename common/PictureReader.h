#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class QIODevice;

// Every contact's and caller's picture is read here: scaled down to the size it is shown at while it is read, so
// that a camera's photo costs what its shown size costs, and with a problem told by kind when it gives no picture.
namespace picturereader {

// The most pixels a picture may have; beyond them even a reader that scales as it reads would keep the program
// busy for seconds. The largest camera photos have about 150 million.
inline constexpr qint64 kMostPixels = 200'000'000;

// The most memory, in MiB, a picture may take while it is read. Qt's JPEG reader decodes at an eighth, a quarter or
// half the size and its PNG reader scales 8-bit colour rows as they come, so those take a few MiB at any size; every
// other kind (a grey or 16-bit PNG, a BMP, a GIF) is decoded whole first, at 32 bits a pixel or more, and scaling
// adds a copy for a moment. 512 MiB takes every 8-bit picture of 10,000 x 10,000 pixels (134 million at most) and a
// 16-bit one with transparency of 67 million; the program then holds about 600 MiB for a second or two.
inline constexpr int kWholeReadLimitMiB = 512;

enum class Problem
{
    None,
    NotThere,    // no such file
    NotAFile,    // a folder
    CannotOpen,  // the system refused it; `systemError` says why
    Empty,       // no bytes
    NotAPicture, // no picture of a kind the program reads
    Damaged,     // a picture by its kind, but its data cannot be read
    TooLarge,    // more pixels or memory than the limits above; `size` says how large
};

struct PictureRead
{
    QImage image;                    // null unless problem is None
    Problem problem = Problem::None; //
    QSize size;                      // the picture's own size, when its file tells it
    QString systemError;             // for CannotOpen
};

// Reads the picture, scaled to fit `shownAt` (proportions kept) when it is larger; a smaller picture is read as
// it is. An empty `shownAt` reads it at its own size, within the limits all the same.
PictureRead ReadPicture(QIODevice& device, QSize shownAt);
PictureRead ReadPictureFile(const QString& fileName, QSize shownAt);
PictureRead ReadPictureBytes(const QByteArray& bytes, QSize shownAt);

// The problem in the user's words, as a text to translate with "%s" where the values go in order.
struct ProblemText
{
    QString text;
    QStringList values;
};
ProblemText DescribeProblem(const PictureRead& read);

} // namespace picturereader
