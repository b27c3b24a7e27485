#pragma once

#include <atomic>

// A disk that runs out of room under SQLite, for the databases opened while an object of this class lives: every
// database file goes through a file system of its own that passes each call on to the system's, until it is told
// that the disk is full. From then on the writes, or the syncs, fail as they fail on Linux when the system call finds
// no room: the call leaves its error number (ENOSPC, or another a test gives) in errno and SQLite is told of an I/O
// error, whose kind it then asks of errno. Made and let go on the test's thread, with no database open through it.
class NoRoomDisk
{
public:
    enum class Fails
    {
        Nothing,
        Writes, // every write of a database file, its log or its journal
        Syncs,  // every sync of one: the data was written, only making it durable finds no room
    };

    NoRoomDisk();
    ~NoRoomDisk();
    NoRoomDisk(const NoRoomDisk&) = delete;
    NoRoomDisk& operator=(const NoRoomDisk&) = delete;

    // What fails from now on, with which error number.
    void fail(Fails what, int systemError);
    // Room again: every call goes through.
    void makeRoom() { fail(Fails::Nothing, 0); }
    // How many calls failed so far.
    int failures() const { return m_failures.load(); }

    // Whether a call of this kind fails now; sets errno when it does.
    bool failsNow(Fails call);

private:
    std::atomic<Fails> m_fails{Fails::Nothing};
    std::atomic_int m_error{0};
    std::atomic_int m_failures{0};
};
