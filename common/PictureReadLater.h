#pragma once

#include "common/PictureReader.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// Pictures read off the window's thread: a camera's photo takes a second or more to read, and the window answers
// meanwhile. Every read goes to the program's picture readers, threads of their own that take the pictures one at a
// time in the order they were asked for, so that two large pictures never take twice the memory and no read waits
// for a thread that other work holds. A read held in a call to the system (a picture on a network mount that went
// away) holds no other: after kStuckMs the next picture is taken by another reader, up to kMostReaders readers, and
// the program's end leaves such a read behind. Asked and answered on the window's thread only.
namespace picturereader {

// How long a read may wait in one call to the system before the pictures after it go to another reader.
inline constexpr int kStuckMs = 2000;
// The most readers at once: one reading, the others held by files that do not answer. With every one of them held,
// the next picture waits for one to be let go.
inline constexpr int kMostReaders = 8;

// A read handed to the picture readers.
class PendingRead
{
public:
    // The read is no longer wanted: its answer never comes, and a read under way ends at its next step.
    void stop();
    bool stopped() const { return m_stop.load(); }

private:
    friend struct PictureThreadAccess;
    std::atomic_bool m_stop{false};
    InSystemSince m_inSystem{0};
    quint64 m_id = 0;
};

using ReadDone = std::function<void(const PictureRead& read)>;

// Reads the file, or the bytes, as ReadPictureFile and ReadPictureBytes do, on a picture reader. `done` runs later
// from the event loop of the asking thread, never inside this call, and not at all when the read was stopped or
// `context` (when given) is gone by then: its going stops the read. A file name is not even looked at on the asking
// thread.
std::shared_ptr<PendingRead> ReadPictureFileLater(const QString& fileName, QSize shownAt, QObject* context,
                                                  ReadDone done);
std::shared_ptr<PendingRead> ReadPictureBytesLater(const QByteArray& bytes, QSize shownAt, QObject* context,
                                                   ReadDone done);

// Ends the readers as the program's end does: the reads under way stop, and one held by the system is left behind.
// A reader that runs the program's code is waited for, for up to 5 seconds; one that has not stopped by then ends the
// process, saying so on the error output, with status 1. A later read starts them again.
void EndPictureReaders();

} // namespace picturereader
