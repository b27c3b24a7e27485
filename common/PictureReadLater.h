#pragma once

#include "common/PictureReader.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// Pictures read off the window's thread: a camera's photo takes a second or more to read, and the window answers
// meanwhile. Every read goes to the program's picture thread, a thread of its own that reads one picture at a time in
// the order they were asked for, so that two large pictures never take twice the memory and no read waits for a
// thread that other work holds. Asked and answered on the window's thread only.
namespace picturereader {

// A read handed to the picture thread.
class PendingRead
{
public:
    // The read is no longer wanted: its answer never comes, and a read under way ends at its next step.
    void stop();
    bool stopped() const { return m_stop.load(); }

private:
    friend struct PictureThreadAccess;
    std::atomic_bool m_stop{false};
    quint64 m_id = 0;
};

using ReadDone = std::function<void(const PictureRead& read)>;

// Reads the file, or the bytes, as ReadPictureFile and ReadPictureBytes do, on the picture thread. `done` runs later
// from the event loop of the asking thread, never inside this call, and not at all when the read was stopped or
// `context` (when given) is gone by then: its going stops the read. A file name is not even looked at on the asking
// thread.
std::shared_ptr<PendingRead> ReadPictureFileLater(const QString& fileName, QSize shownAt, QObject* context,
                                                  ReadDone done);
std::shared_ptr<PendingRead> ReadPictureBytesLater(const QByteArray& bytes, QSize shownAt, QObject* context,
                                                   ReadDone done);

} // namespace picturereader
