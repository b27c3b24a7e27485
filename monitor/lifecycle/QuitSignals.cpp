#include "monitor/lifecycle/QuitSignals.h"

#include "common/BoxQueue.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The handler may only do what is safe in a signal handler: write one byte to the pair's far end. The bytes wait
// there until the owner's notifier reads them.
int gSignalFds[2] = {-1, -1};
// A QuitSignals object reads the pair.
bool gOwned = false;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What each signal had before it was taken, given back when the owner goes.
struct sigaction gBefore[std::size(kSignals)] = {};
bool gTaken[std::size(kSignals)] = {};
bool gEnding = false;

// Posted by the first signal: the end it begins is bounded from that moment, also when the event loop that would take
// it is held by a display that no longer answers.
sem_t gStopCame;
std::atomic<bool> gBounded{false};
// What a cut end says of what it loses; read by the watcher's thread.
std::mutex gWordsIfCutLock;
QByteArray gWordsIfCut;

void onQuitSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalFds[0], &byte, 1);
    // The end has begun: a second signal ends the program at once.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (gTaken[i])
            sigaction(kSignals[i], &standard, nullptr);
    if (gBounded.load())
        sem_post(&gStopCame);
    errno = saved;
}

bool setHandler(int signal, void (*handler)(int), struct sigaction* before = nullptr)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, before) == 0;
}

bool openPair()
{
    if (gSignalFds[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) != 0) {
        gSignalFds[0] = gSignalFds[1] = -1;
        return false;
    }
    return true;
}

// The end a signal began is bounded: past the bound the process ends here, saying so, with what it kept until then.
void watchTheEnd()
{
    std::thread([] {
        while (sem_wait(&gStopCame) != 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(QuitSignals::kEndBoundMs));
        static const char said[] = "The end after the stop signal did not finish in time (the display may not "
                                   "answer): the program ends without finishing it.\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
        {
            const std::lock_guard<std::mutex> lock(gWordsIfCutLock);
            [[maybe_unused]] const ssize_t lost = ::write(STDERR_FILENO, gWordsIfCut.constData(), gWordsIfCut.size());
        }
        ::_exit(1);
    }).detach();
}

} // namespace

void QuitSignals::setWordsIfCut(const QByteArray& words)
{
    const std::lock_guard<std::mutex> lock(gWordsIfCutLock);
    gWordsIfCut = words;
}

void QuitSignals::boundEnds()
{
    if (gBounded.load() || sem_init(&gStopCame, 0, 0) != 0)
        return;
    watchTheEnd();
    gBounded = true;
}

void QuitSignals::atProgramStart()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kSignals)
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    // A stop is the program's to take whatever the parent left (a service manager, a script that ignores SIGTERM):
    // until the event loop takes it, its default action ends the program, also one held by a display that does not
    // answer. SIGHUP and SIGINT left ignored stay so (nohup, a background job).
    struct sigaction now = {};
    if (sigaction(SIGTERM, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
        ::signal(SIGTERM, SIG_DFL);
}

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent), m_quit(std::move(quit))
{
    if (gOwned || !openPair())
        return; // one owner per process
    gOwned = true;
    m_notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onSignal);
    // Taken by the first turn of an event loop: before it, the default action ends the program.
    QTimer::singleShot(0, this, &QuitSignals::take);
}

void QuitSignals::take()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        const int signal = kSignals[i];
        struct sigaction now = {};
        if (sigaction(signal, nullptr, &now) != 0)
            continue;
        // Ignored by the parent (nohup, a background job): kept ignored, SIGTERM excepted.
        if (signal != SIGTERM && now.sa_handler == SIG_IGN)
            continue;
        gTaken[i] = setHandler(signal, onQuitSignal, &gBefore[i]);
        m_taken = m_taken || gTaken[i];
        sigaddset(&ending, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (std::exchange(gTaken[i], false))
            sigaction(kSignals[i], &gBefore[i], nullptr);
    delete m_notifier;
    ::close(gSignalFds[0]);
    ::close(gSignalFds[1]);
    gSignalFds[0] = gSignalFds[1] = -1;
    gOwned = false;
}

void QuitSignals::onSignal()
{
    char bytes[16];
    while (::read(gSignalFds[1], bytes, sizeof bytes) > 0) {
    }
    if (m_quit)
        m_quit();
}

bool QuitSignals::pending()
{
    if (gSignalFds[1] < 0)
        return false;
    pollfd waiting{gSignalFds[1], POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN);
}

void QuitSignals::leaveBoxes()
{
    BoxQueue::program().close();
    QList<QPointer<QDialog>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            open << dialog;
    // Rejected as by Escape: each box's loop ends and its caller goes on with the answer a closed box gives.
    for (const QPointer<QDialog>& dialog : open)
        if (dialog)
            dialog->done(QDialog::Rejected);
}

bool QuitSignals::ending()
{
    return gEnding;
}

void QuitSignals::endWaits()
{
    gEnding = true;
    leaveBoxes();
    // Qt's own end of every loop of this thread: those running end, and a loop started after it returns at once
    // until the application's event loop is entered again.
    QCoreApplication::exit(0);
}
