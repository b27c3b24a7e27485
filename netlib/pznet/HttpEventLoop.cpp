#include "netlib/pznet/HttpClient.h"
#include "netlib/pznet/HttpTransfer.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pznet {

namespace {

// The transfers a thread started, all in one libcurl multi handle that the thread's event loop drives:
// libcurl says which sockets it waits on and when it next needs the clock, socket notifiers and one timer
// tell it when that has come. No thread waits for any of them.
class EventLoopTransfers : public QObject
{
public:
    EventLoopTransfers() : m_multi((globalInit(), curl_multi_init()))
    {
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &EventLoopTransfers::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &EventLoopTransfers::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~EventLoopTransfers() override
    {
        // Quitting: what is under way is dropped, unanswered. libcurl's calls back are of no use now; the
        // notifiers go with this object.
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        for (auto& [handle, running] : m_running)
            curl_multi_remove_handle(m_multi, handle);
        m_running.clear();
        curl_multi_cleanup(m_multi);
    }

    // The transfers of the calling thread; made at the first, gone with the application or the thread.
    static EventLoopTransfers& ofThisThread()
    {
        thread_local QPointer<EventLoopTransfers> transfers;
        if (!transfers) {
            transfers = new EventLoopTransfers;
            QCoreApplication* app = QCoreApplication::instance();
            if (app && app->thread() == QThread::currentThread())
                transfers->setParent(app);
            else
                QObject::connect(QThread::currentThread(), &QThread::finished, transfers.data(), &QObject::deleteLater);
        }
        return *transfers;
    }

    void start(const HttpRequest& request, HttpClient::Done done)
    {
        auto transfer = std::make_unique<Transfer>(request);
        if (!transfer->setUp() || !m_multi) {
            if (!m_multi)
                transfer->response.error = "no transfer handle";
            // The answer still comes from the event loop, as every other does.
            QTimer::singleShot(0, this,
                               [response = std::move(transfer->response), done = std::move(done)] { done(response); });
            return;
        }
        CURL* handle = transfer->handle();
        if (const CURLMcode added = curl_multi_add_handle(m_multi, handle); added != CURLM_OK) {
            transfer->response.error = curl_multi_strerror(added);
            QTimer::singleShot(0, this,
                               [response = std::move(transfer->response), done = std::move(done)] { done(response); });
            return;
        }
        m_running.emplace(handle, Running{std::move(transfer), std::move(done)});
    }

private:
    struct Running
    {
        std::unique_ptr<Transfer> transfer;
        HttpClient::Done done;
    };

    // The notifiers of one socket libcurl waits on.
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    // A notifier may be the one whose signal is being handled: it is switched off at once and goes later.
    static void retire(QSocketNotifier*& notifier)
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        static_cast<EventLoopTransfers*>(self)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self)
    {
        auto* transfers = static_cast<EventLoopTransfers*>(self);
        if (timeoutMs < 0)
            transfers->m_timer.stop();
        else
            transfers->m_timer.start(static_cast<int>(timeoutMs));
        return 0;
    }

    void watch(curl_socket_t socket, int what)
    {
        Watch& watch = m_sockets[socket];
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (wantRead && !watch.read) {
            watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            QObject::connect(watch.read, &QSocketNotifier::activated, this,
                             [this, socket] { drive(socket, CURL_CSELECT_IN); });
        } else if (!wantRead) {
            retire(watch.read);
        }
        if (wantWrite && !watch.write) {
            watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
            QObject::connect(watch.write, &QSocketNotifier::activated, this,
                             [this, socket] { drive(socket, CURL_CSELECT_OUT); });
        } else if (!wantWrite) {
            retire(watch.write);
        }
        if (what == CURL_POLL_REMOVE)
            m_sockets.erase(socket);
    }

    // Lets libcurl act on a socket or the clock, then answers every transfer that has ended. The answers
    // come after libcurl has returned, so that an answer may start a transfer of its own.
    void drive(curl_socket_t socket, int events)
    {
        int stillRunning = 0;
        curl_multi_socket_action(m_multi, socket, events, &stillRunning);
        std::vector<Running> ended;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* handle = message->easy_handle;
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(m_multi, handle);
            auto found = m_running.find(handle);
            if (found == m_running.end())
                continue;
            found->second.transfer->finish(code);
            ended.push_back(std::move(found->second));
            m_running.erase(found);
        }
        QPointer<EventLoopTransfers> alive(this);
        for (Running& running : ended) {
            running.done(running.transfer->response);
            if (!alive)
                return;
        }
    }

    CURLM* m_multi;
    QTimer m_timer;
    std::unordered_map<CURL*, Running> m_running;
    std::unordered_map<curl_socket_t, Watch> m_sockets;
};

} // namespace

void HttpClient::start(const HttpRequest& request, Done done)
{
    EventLoopTransfers::ofThisThread().start(request, std::move(done));
}

} // namespace pznet
