#include "monitor/lifecycle/QuitSignals.h"

#include "common/BoxQueue.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only do what is safe in a signal handler: write one byte to the pair's far end. The bytes wait
// there until the owner's notifier reads them, however early they came.
int gSignalFds[2] = {-1, -1};
// A QuitSignals object reads the pair.
bool gOwned = false;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
bool gEnding = false;

void onQuitSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalFds[0], &byte, 1);
    errno = saved;
}

bool setHandler(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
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

// Ignored or blocked by the parent, the signals are taken all the same: a program that ran on would lose its
// display with the session and end without keeping its work.
void takeSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kSignals) {
        setHandler(signal, onQuitSignal);
        sigaddset(&ending, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

} // namespace

void QuitSignals::takeEarly()
{
    if (gSignalFds[0] >= 0)
        return;
    if (openPair())
        takeSignals();
}

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent), m_quit(std::move(quit))
{
    if (gOwned || !openPair())
        return; // one owner per process
    gOwned = true;
    // A signal taken early is in the pair already: the notifier fires with the first turn of an event loop.
    m_notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onSignal);
    takeSignals();
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : kSignals)
        setHandler(signal, SIG_DFL);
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
