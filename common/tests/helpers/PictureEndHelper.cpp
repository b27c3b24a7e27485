// Ends as the program does while picture reads are held by the system, and lets them go in the middle of the end,
// once Qt's own objects are gone:
//   picture_end_helper FOLDER
// In FOLDER it makes two named pipes: one that no program writes (the read waits to open it) and one that gives half
// a picture (the read waits for the rest). Once both reads are held it ends, and from its last exit routine it gives
// each read what it waited for and waits until each has come back from the system. It says on its standard output
// how many reads were held at the end and how many came back into nothing but their wait, and ends with status 0,
// unless a read came back into the program and broke it.

#include "common/PictureReadLater.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::string gUnopened;
QByteArray gPicture;
int gHalfWriter = -1;
qsizetype gHalfSent = 0;

// A thread's call to the system, as the system tells it: its number, -1 while it runs, -2 once it has ended.
long callOf(const std::string& thread)
{
    FILE* file = std::fopen(("/proc/self/task/" + thread + "/syscall").c_str(), "r");
    if (!file)
        return -2;
    char word[32] = {};
    const bool read = std::fscanf(file, "%31s", word) == 1;
    std::fclose(file);
    if (!read || std::string(word) == "running")
        return -1;
    return std::strtol(word, nullptr, 10);
}

// The threads waiting in a call that opens or reads a file.
std::vector<std::string> threadsInAFilesCall()
{
    std::vector<std::string> found;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return found;
    while (const dirent* entry = readdir(tasks)) {
        const std::string thread = entry->d_name;
        if (thread == "." || thread == ".." || std::stol(thread) == ::gettid())
            continue;
        const long call = callOf(thread);
        if (call == SYS_openat || call == SYS_read)
            found.push_back(thread);
    }
    closedir(tasks);
    return found;
}

#ifdef SYS_pause
constexpr long kWaitForever = SYS_pause;
#else
constexpr long kWaitForever = SYS_ppoll;
#endif

void letGo()
{
    const std::vector<std::string> held = threadsInAFilesCall();
    // The read that waits to open its pipe gets a whole picture; the other one the rest of its picture.
    const int writer = ::open(gUnopened.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        (void)!::write(writer, gPicture.constData(), size_t(gPicture.size()));
        ::close(writer);
    }
    (void)!::write(gHalfWriter, gPicture.constData() + gHalfSent, size_t(gPicture.size() - gHalfSent));
    ::close(gHalfWriter);
    // Each comes back from the system: into nothing but a wait of its own, or into the program, which has gone.
    int parked = 0;
    for (const std::string& thread : held) {
        QElapsedTimer waited;
        waited.start();
        long call = callOf(thread);
        while (call != kWaitForever && call != -2 && waited.elapsed() < 60000) {
            ::usleep(1000);
            call = callOf(thread);
        }
        parked += call == kWaitForever ? 1 : 0;
    }
    std::printf("%zu reads held at the end\n%d reads let go came back into nothing but their wait\n", held.size(),
                parked);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_end_helper FOLDER\n");
        return 2;
    }
    // Registered before Qt makes any object of its own: it runs after all of them are gone.
    std::atexit(letGo);
    QGuiApplication app(argc, argv);
    const QString folder = QFile::decodeName(argv[1]);
    gUnopened = QFile::encodeName(folder + QStringLiteral("/unopened.png")).toStdString();
    const QByteArray half = QFile::encodeName(folder + QStringLiteral("/half.png"));
    if (::mkfifo(gUnopened.c_str(), 0600) != 0 || ::mkfifo(half.constData(), 0600) != 0) {
        std::perror("mkfifo");
        return 2;
    }
    QImage red(QSize(120, 80), QImage::Format_RGB32);
    red.fill(Qt::red);
    QBuffer buffer(&gPicture);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Opened for both, so that the read's opening does not wait; half the picture is there.
    gHalfWriter = ::open(half.constData(), O_RDWR | O_CLOEXEC);
    gHalfSent = gPicture.size() / 2;
    if (gHalfWriter < 0 || ::write(gHalfWriter, gPicture.constData(), size_t(gHalfSent)) != gHalfSent) {
        std::perror("half.png");
        return 2;
    }
    // The readers take one picture at a time unless the one under way is held: the last read is answered once both
    // pipes hold a reader each.
    int answered = 0;
    const auto never = [](const picturereader::PictureRead&) { std::fprintf(stderr, "a held read was answered\n"); };
    picturereader::ReadPictureFileLater(QFile::decodeName(gUnopened.c_str()), QSize(60, 40), &app, never);
    picturereader::ReadPictureFileLater(QFile::decodeName(half), QSize(60, 40), &app, never);
    picturereader::ReadPictureBytesLater(gPicture, QSize(60, 40), &app, [&](const picturereader::PictureRead& read) {
        answered = read.image.isNull() ? -1 : 1;
        app.quit();
    });
    app.exec();
    if (answered != 1) {
        std::fprintf(stderr, "the picture after the held reads was not read\n");
        return 2;
    }
    return 0;
}
