#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>

class QIODevice;

// Every contact's and caller's picture is read here: at the size it is shown at, so that a camera's photo costs what
// its shown size costs, in its own colours whatever its kind, and with a problem told by kind when it gives no
// picture. The routines may run on any thread; the window's thread has them run on the picture thread
// (PictureReadLater).
namespace picturereader {

// The most pixels a picture may have; beyond them even a reader that scales as it reads would keep the program
// busy for seconds. The largest camera photos have about 150 million.
inline constexpr qint64 kMostPixels = 200'000'000;

// The most memory, in MiB, a picture may take while it is read. Qt's JPEG reader decodes at an eighth, a quarter or
// half the size and its PNG reader scales 8-bit colour rows as they come, so those take a few MiB at any size; every
// other kind (a palette or grey PNG, a 16-bit one, a BMP, a GIF) is decoded whole first, at its own depth (32 bits a
// pixel for a GIF, 64 for a 16-bit PNG), and is then shrunk a band of rows at a time, which adds a few MiB. 512 MiB
// takes every 8-bit picture of 10,000 x 10,000 pixels and a 16-bit one with transparency of 67 million; the picture
// thread then holds up to about 600 MiB for a second or two.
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
    QImage image;                    // null unless problem is None; 32-bit colour, with alpha where the picture has it
    Problem problem = Problem::None; //
    QSize size;                      // the picture's own size, as shown, when its file tells it
    QString systemError;             // for CannotOpen
};

// When a read went into a call to the system that has not returned yet (looking the file up, opening it, reading a
// piece), in milliseconds of QDeadlineTimer's steady clock; 0 while it is in none. A file on a network mount that
// went away holds such a call for ever, which the thread that reads it cannot notice itself.
using InSystemSince = std::atomic<qint64>;
// What a read's InSystemSince holds once the read was left behind in its call to the system (the program ends): the
// read never comes back into the program, whose objects go meanwhile.
inline constexpr qint64 kLeftBehind = -1;
// Leaves behind the read that is in a call to the system now (see kLeftBehind); false when it is in none.
bool LeaveBehind(InSystemSince& inSystem);

// Reads the picture, scaled to fit `shownAt` (proportions kept) when it is larger; a smaller picture is read as
// it is, and a picture stored turned (a phone's portrait photo, with its orientation in the file) is turned as its
// orientation says, as photo viewers show it. An empty `shownAt` reads it at its own size, within the limits all
// the same. Once `stop` is set (from any thread) the read ends at its next step, with no picture; what it says then
// means nothing. `inSystem`, when given, tells when the read is in a call to the system; a file's read makes each of
// its calls itself, so that one left behind (LeaveBehind) comes back into nothing but its own wait.
PictureRead ReadPicture(QIODevice& device, QSize shownAt, const std::atomic_bool* stop = nullptr,
                        InSystemSince* inSystem = nullptr);
PictureRead ReadPictureFile(const QString& fileName, QSize shownAt, const std::atomic_bool* stop = nullptr,
                            InSystemSince* inSystem = nullptr);
PictureRead ReadPictureBytes(const QByteArray& bytes, QSize shownAt, const std::atomic_bool* stop = nullptr);

// The problem in the user's words, as a text to translate with "%s" where the values go in order.
struct ProblemText
{
    QString text;
    QStringList values;
};
ProblemText DescribeProblem(const PictureRead& read);

} // namespace picturereader
