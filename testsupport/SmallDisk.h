#pragma once

#include <QString>

// A file system of its own, a few pages large, mounted on a folder for as long as this lives: what is written there
// meets a full disk as a user's does (the system's "no space left on device"), part-way through a write too. Mounting
// takes the right to mount (root, or a container that grants it); where it is refused, reason() says why and the test
// that needs it is skipped.
class SmallDisk
{
public:
    // Mounts a file system of `bytes` (rounded up to whole pages) on `folder`, which must exist; what the folder held
    // is hidden until the disk goes.
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the disk could not be mounted; empty when it is.
    QString reason() const { return m_reason; }

    // Fills what room is left with a file of its own (written until the system says the disk is full); the bytes
    // written.
    qint64 fill();
    // Removes that file: the room is back.
    void makeRoom();

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};

// For a test body: skips the test when the small disk could not be mounted.
#define CALINDO_REQUIRE_SMALL_DISK(disk)                                                                               \
    do {                                                                                                               \
        if (!(disk).mounted())                                                                                         \
            GTEST_SKIP() << "no small disk: " << (disk).reason().toStdString();                                        \
    } while (false)
