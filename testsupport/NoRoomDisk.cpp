/*
 * Puts a file system of its own in front of SQLite's default one for as long as a NoRoomDisk
 * lives, so tests can make writes or syncs fail as if the disk had no room. The constructor copies
 * the system's file system, swaps in its own open and a larger per-file size, and registers the
 * copy as the default, so every database opened afterwards without naming another one goes through
 * it. Each open file carries the system's file right behind it and passes every call on to it,
 * except that writes and syncs first ask the living NoRoomDisk, reached through a global atomic
 * pointer, whether they fail now. The destructor makes the system's file system the default again.
 */
#include "testsupport/NoRoomDisk.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// The disk that writes and syncs ask; null when none lives, and then every call passes through. It
// is atomic because SQLite may call from threads other than the test's.
std::atomic<NoRoomDisk*> gDisk{nullptr};
// SQLite's default file system as found at construction: opens go to it, and so does every call
// that is not replaced.
sqlite3_vfs* gSystem = nullptr;
// The registered copy; it must stay in place while registered, so it is a global rather than a
// member of the disk.
sqlite3_vfs gVfs;

// A file of this file system: the system's own file follows it in the same allocation.
struct File
{
    // It must come first, since SQLite hands over a pointer to it that is cast back to the whole
    // File.
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->real;
}

// False when no disk lives, so a file still open after the disk is gone keeps passing writes and
// syncs on.
bool failsNow(NoRoomDisk::Fails call)
{
    NoRoomDisk* disk = gDisk.load();
    return disk && disk->failsNow(call);
}

// The methods are cleared only after the system's file has closed, so the wrapper no longer counts
// as an open file.
int xClose(sqlite3_file* f)
{
    const int rc = real(f)->pMethods->xClose(real(f));
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), data, amount, offset);
}
// The call fails before it reaches the system, so nothing of it is written; failsNow has already
// left the error number in errno.
int xWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    if (failsNow(NoRoomDisk::Fails::Writes))
        return SQLITE_IOERR_WRITE;
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
// The writes before it went through, and only making them durable fails.
int xSync(sqlite3_file* f, int flags)
{
    if (failsNow(NoRoomDisk::Fails::Syncs))
        return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int lock)
{
    return real(f)->pMethods->xLock(real(f), lock);
}
int xUnlock(sqlite3_file* f, int lock)
{
    return real(f)->pMethods->xUnlock(real(f), lock);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* data)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, data);
}

// Version 3, as the system's own: the log's shared memory and memory-mapped reads pass on too.
const sqlite3_io_methods gMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

// SQLite allocates szOsFile bytes per file, which is sizeof(File) plus the system's own size, so
// file + 1 is where the system's file lives. With methods cleared first, a failed open leaves
// nothing for SQLite to close.
int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = gSystem->xOpen(gSystem, name, file->real, flags, outFlags);
    // The system's file is closed by SQLite through this one only when it was opened.
    if (file->real->pMethods)
        file->base.pMethods = &gMethods;
    return rc;
}

} // namespace

NoRoomDisk::NoRoomDisk()
{
    if (gDisk.load())
        throw std::logic_error("one full disk at a time");
    // A null name asks SQLite for its current default file system.
    gSystem = sqlite3_vfs_find(nullptr);
    if (!gSystem)
        throw std::runtime_error("SQLite has no file system");
    // The copy keeps all the system's own methods; only the fields set below differ.
    gVfs = *gSystem;
    gVfs.pNext = nullptr;
    gVfs.zName = "calindo-no-room";
    // For example, with a system file of N bytes, SQLite allocates sizeof(File) + N bytes per open
    // file, and both parts fit.
    gVfs.szOsFile = int(sizeof(File)) + gSystem->szOsFile;
    gVfs.xOpen = xOpen;
    // Everything else (deleting, looking up, the time, the error number of the last call) is the system's own.
    gDisk.store(this);
    // The 1 makes it the default for every database opened afterwards that does not name a file
    // system.
    sqlite3_vfs_register(&gVfs, 1);
}

NoRoomDisk::~NoRoomDisk()
{
    // The system's file system is made the default again before the pointer is cleared, so later
    // opens go straight to the system's file system.
    sqlite3_vfs_unregister(&gVfs);
    sqlite3_vfs_register(gSystem, 1);
    gDisk.store(nullptr);
}

void NoRoomDisk::fail(Fails what, int systemError)
{
    // The error number is stored before the kind, so a call that already sees the new kind finds
    // its error number too.
    m_error.store(systemError);
    m_fails.store(what);
}

// Fails::Nothing never matches a write or a sync, so after makeRoom every call goes through; each
// call that does fail is counted once.
bool NoRoomDisk::failsNow(Fails call)
{
    if (m_fails.load() != call)
        return false;
    ++m_failures;
    errno = m_error.load();
    return true;
}
