// The line simulator's list of calls (`calindo-tapisim calls`) against a program whose lines hold N calls: this process
// initialises TAPI, opens the first line, has N calls offered on it and serves the control socket from its event
// loop, as the monitor does. For each N it reports how long the tool took to print the whole list, the lines it
// printed, and the longest time the event loop was held meanwhile (what a SIGTERM, or anything else the window has to
// do, waits at most). Run by hand from the build tree: bin/bench_tapisim_calls [--calls 3000,12000,35000]

#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/SimTapi.h"
#include "platform/tapi/Tapi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace tapi;

int main(int argc, char** argv)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    qputenv("CALINDO_HOME", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QList<int> counts{3000, 12000, 35000};
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf("--calls"); at > 0 && at + 1 < arguments.size()) {
        counts.clear();
        for (const QString& n : arguments.at(at + 1).split(','))
            counts << n.toInt();
    }

    SimTapi::instance().setConfig(SimDeviceConfig::defaults());
    HLINEAPP lineApp = 0;
    DWORD devices = 0, version = TAPI_VERSION3_1, api = 0;
    LINEINITIALIZEEXPARAMS params;
    LINEEXTENSIONID ext;
    HLINE line = 0;
    if (lineInitializeEx(
            &lineApp, nullptr, [](auto...) {}, "bench", &devices, &version, &params) != 0 ||
        lineNegotiateAPIVersion(lineApp, 0, TAPI_VERSION1_0, TAPI_VERSION3_1, &api, &ext) != 0 ||
        lineOpen(lineApp, 0, &line, api, 0, 0, LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR,
                 LINEMEDIAMODE_INTERACTIVEVOICE, nullptr) != 0) {
        std::fprintf(stderr, "the simulated line did not open\n");
        return 1;
    }
    const QString tool = QCoreApplication::applicationDirPath() + "/calindo-tapisim";
    std::printf("%8s %14s %8s %22s\n", "calls", "list took ms", "lines", "loop held at most ms");
    int offered = 0;
    int failures = 0;
    for (const int count : counts) {
        while (offered < count) {
            SimOffer offer;
            offer.from = QString::number(300000000 + offered);
            offer.to = QStringLiteral("5551");
            if (SimTapi::instance().offerCall(0, offer) == 0) {
                std::fprintf(stderr, "offer %d failed: %s\n", offered, qPrintable(SimTapi::instance().lastError()));
                return 1;
            }
            ++offered;
            if (offered % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();

        // A tick every 5 ms: the longest gap between two is how long the loop was held.
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
        QProcess list;
        QByteArray printed;
        QObject::connect(&list, &QProcess::readyReadStandardOutput, [&] { printed += list.readAllStandardOutput(); });
        QEventLoop wait;
        QObject::connect(&list, &QProcess::finished, &wait, &QEventLoop::quit);
        QElapsedTimer took;
        took.start();
        sinceTick.start();
        tick.start();
        list.start(tool, {"calls"});
        wait.exec();
        const qint64 ms = took.elapsed();
        tick.stop();
        printed += list.readAllStandardOutput();
        const qsizetype lines = printed.count('\n');
        std::printf("%8d %14lld %8lld %22lld\n", count, static_cast<long long>(ms), static_cast<long long>(lines),
                    static_cast<long long>(longest));
        std::fflush(stdout);
        if (list.exitCode() != 0 || lines != count) {
            std::fprintf(stderr, "the list failed: %s\n", list.readAllStandardError().constData());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
