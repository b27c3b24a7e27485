// Ends as the program does while picture reads are under way:
//   picture_end_helper held FOLDER
// In FOLDER it makes two named pipes: one that no program writes (the read waits to open it) and one that gives half
// a picture (the read waits for the rest). Once both reads are held it ends, and from its last exit routine, once
// Qt's own objects are gone, it gives each read what it waited for and waits until each has come back from the
// system. It says on its standard output how many reads were held at the end and how many came back into nothing but
// their wait, and ends with status 0, unless a read came back into the program and broke it.
//   picture_end_helper decoding
//   picture_end_helper decoding-for-ever
// It ends while a reader decodes a picture of a kind of its own, whose decoder keeps to the program's own code (no
// call to the system) for 2 seconds after the read was stopped, or for ever; its last exit routine lets the decoder
// go. It says on its standard output whether the reader had ended by its last exit routine.

#include "common/PictureReadLater.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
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

// The decoder's state, shared with the last exit routine.
std::mutex gDecodeLock;
std::condition_variable gDecodeWake;
bool gForEver = false;
bool gExiting = false;
std::string gDecoder; // the reader's thread

const QByteArray kHeldKind("HELDPICT", 8);

// A decoder that holds its reader in the program's own code, as a decoder busy with a large picture or in a loop of
// its own does: from the read's start it tells the program to end, and once the end has stopped the read (its device
// fails every read) it goes on for 2 seconds, or until the last exit routine, whichever comes first.
class HeldDecoder : public QImageIOHandler
{
public:
    bool canRead() const override { return device()->peek(kHeldKind.size()) == kHeldKind; }
    bool read(QImage*) override
    {
        {
            const std::lock_guard guard(gDecodeLock);
            gDecoder = std::to_string(::gettid());
        }
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        char byte = 0;
        while (device()->peek(&byte, 1) == 1)
            QThread::msleep(5);
        std::unique_lock guard(gDecodeLock);
        const auto exiting = [] { return gExiting; };
        if (gForEver)
            gDecodeWake.wait(guard, exiting);
        else
            gDecodeWake.wait_for(guard, std::chrono::seconds(2), exiting);
        return false;
    }
};

class HeldPicturePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "held_picture.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (format == "heldpicture" || (format.isEmpty() && device && device->peek(kHeldKind.size()) == kHeldKind))
            return CanRead;
        return {};
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        auto* handler = new HeldDecoder;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

void letDecoderGo()
{
    std::string decoder;
    {
        const std::lock_guard guard(gDecodeLock);
        decoder = gDecoder;
    }
    std::printf("the reader that decoded %s by the last exit routine\n", decoder.empty()         ? "never started"
                                                                         : callOf(decoder) == -2 ? "had ended"
                                                                                                 : "still ran");
    std::fflush(stdout);
    const std::lock_guard guard(gDecodeLock);
    gExiting = true;
    gDecodeWake.notify_all();
}

int decodeAtTheEnd(int argc, char** argv, bool forEver)
{
    gForEver = forEver;
    // Registered before Qt makes any object of its own: it runs after all of them are gone.
    std::atexit(letDecoderGo);
    QGuiApplication app(argc, argv);
    // Answered only when the decoder above did not take the picture.
    const auto never = [&app](const picturereader::PictureRead&) {
        std::fprintf(stderr, "the held decode was answered\n");
        app.quit();
    };
    picturereader::ReadPictureBytesLater(kHeldKind + QByteArray(64, '\0'), QSize(60, 40), &app, never);
    return app.exec();
}

int readsHeldAtTheEnd(int argc, char** argv)
{
    // Registered before Qt makes any object of its own: it runs after all of them are gone.
    std::atexit(letGo);
    QGuiApplication app(argc, argv);
    const QString folder = QFile::decodeName(argv[2]);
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

} // namespace

Q_IMPORT_PLUGIN(HeldPicturePlugin)

int main(int argc, char** argv)
{
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "held" && argc == 3)
        return readsHeldAtTheEnd(argc, argv);
    if ((mode == "decoding" || mode == "decoding-for-ever") && argc == 2)
        return decodeAtTheEnd(argc, argv, mode == "decoding-for-ever");
    std::fprintf(stderr, "usage: picture_end_helper held FOLDER | decoding | decoding-for-ever\n");
    return 2;
}

#include "PictureEndHelper.moc"
