/*
 * Mounts a tmpfs of the given size on a folder and keeps the errno text as the reason when that is
 * refused. The destructor detaches the mount. fill and makeRoom take up and give back the
 * remaining room through one hidden file in the folder.
 */
#include "testsupport/SmallDisk.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString fillerPath(const QString& folder)
{
    return folder + QStringLiteral("/.filler");
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("calindo-small-disk", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = QStringLiteral("mounting a tmpfs on %1 was refused: %2")
                       .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // A program may still hold a file open there: the disk goes once it lets go.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

qint64 SmallDisk::fill()
{
    const int fd =
        ::open(QFile::encodeName(fillerPath(m_folder)).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const QByteArray block(512, 'x');
    qint64 written = 0;
    // Smaller and smaller pieces, so that not a byte is left.
    for (qint64 piece = block.size(); piece > 0;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(piece));
        if (n > 0)
            written += n;
        else
            piece /= 2;
    }
    ::close(fd);
    return written;
}

void SmallDisk::makeRoom()
{
    QFile::remove(fillerPath(m_folder));
}
