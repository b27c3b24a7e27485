// The installed program (offscreen) with the address book as its contact source and its number buffer on,
// started on an address book that floods the buffer's fill: one card with N telephone numbers (--numbers N,
// 100,000 by default), or a tree of D nested folders below the contacts folder with a card every 100 levels
// (--depth D, 2,000 by default); by default both, one after the other, each in a home of its own. The contacts
// folder also holds the card of a caller. From the program's start its line control socket is asked every
// 100 ms; as soon as its line is open, a call from that caller is offered, while the buffer is filled.
//
// When the fill has ended (its log line), a second call from the caller is offered, which the lookup finds among
// the buffered numbers.
//
// Reports the longest and the 99th-percentile wait for the control socket's answer from the start until the
// second call is stored with the caller's name, how long each call took from its offer until it was stored and
// until it had the caller's name (the first may have none: it came before the buffer held the caller), when the
// fill ended, and how much log the program wrote.
//
// Run from the build tree:
//   bin/bench_address_book [--numbers N] [--depth D]
#include "bench/ControlProbe.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

const char kCallerNumber[] = "0301234567";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("Cannot write %s", qPrintable(path));
}

// The names last, as some programs write them.
QByteArray card(const QByteArray& uid, const QByteArray& name, const QByteArray& tels)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + tels + "FN:" + name + "\r\nN:" + name +
           ";;;;\r\nEND:VCARD\r\n";
}

// The contacts folder: the caller's card, and the flood.
void writeAddressBook(const QString& home, int numbers, int depth)
{
    const QString contacts = home + "/pim/contacts";
    QDir().mkpath(contacts);
    writeFile(contacts + "/caller.vcf", card("caller", "Erika", "TEL;TYPE=home:030 1234567\r\n"));
    if (numbers > 0) {
        QByteArray tels;
        tels.reserve(qsizetype(numbers) * 16);
        for (int i = 0; i < numbers; ++i)
            tels += "TEL:01" + QByteArray::number(10000000 + i) + "\r\n";
        writeFile(contacts + "/many.vcf", card("many", "Many", tels));
    }
    QString dir = contacts;
    for (int level = 1; level <= depth; ++level) {
        dir += "/d";
        if (!QDir().mkdir(dir))
            qFatal("Cannot make level %d", level);
        if (level % 100 == 0)
            writeFile(dir + "/level.vcf", card("level" + QByteArray::number(level), "Level",
                                               "TEL:040" + QByteArray::number(1000000 + level) + "\r\n"));
    }
}

int run(QCoreApplication& app, int numbers, int depth)
{
    QTemporaryDir home;
    home.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP_HOME"));
    MonitorRun program(home.path());
    const QString data = home.filePath("data/data.mdb");
    const QString log = home.filePath("data/protocol.log");
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    const QByteArray previous = qgetenv("CALINDO_HOME");
    qputenv("CALINDO_HOME", home.path().toLocal8Bit());
    if (const std::string failure = program.installMonitoring({line}); !failure.empty())
        qFatal("%s", failure.c_str());
    basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    basCalindo::SaveRegSetting("Options", "DataSource", "2");
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    qputenv("CALINDO_HOME", previous);
    writeAddressBook(home.path(), numbers, depth);
    std::printf("bench_address_book: a card of %d numbers, a tree %d folders deep\n", numbers, depth);

    program.monitor.setStandardOutputFile(QProcess::nullDevice());
    program.monitor.setStandardErrorFile(home.filePath("calindo-stderr.log"));
    QElapsedTimer sinceStart;
    sinceStart.start();
    program.launch();
    if (!program.monitor.waitForStarted())
        qFatal("calindo did not start");
    ControlProbe probe(program.controlSocket());
    probe.measuring = true;

    // Two calls from the caller: the first as soon as the program has opened its line, while the buffer is
    // filled; the second once the fill has ended, which finds the caller among the buffered numbers.
    struct Offer
    {
        qint64 offeredAt = -1;
        qint64 storedAt = -1;
        qint64 namedAt = -1;
    };
    Offer offers[2];
    QLocalSocket control;
    QByteArray answers;
    bool lineOpen = false;
    qint64 filledAt = -1;
    QObject::connect(&control, &QLocalSocket::readyRead, [&] {
        answers += control.readAll();
        for (qsizetype end = answers.indexOf('\n'); end >= 0; end = answers.indexOf('\n')) {
            const QJsonObject answer = QJsonDocument::fromJson(answers.left(end)).object();
            answers.remove(0, end + 1);
            const QJsonArray lines = answer.value("lines").toArray();
            lineOpen = lineOpen || (!lines.isEmpty() && lines.first().toObject().value("opens").toInt() > 0);
            // The call ends at once; it is stored all the same.
            if (answer.contains("call"))
                control.write(QJsonDocument(QJsonObject{{"cmd", "idle"}, {"call", answer.value("call")}})
                                  .toJson(QJsonDocument::Compact) +
                              '\n');
        }
    });
    const auto offer = [&](Offer& o) {
        o.offeredAt = sinceStart.elapsed();
        control.write(QJsonDocument(QJsonObject{{"cmd", "offer"}, {"line", 0}, {"from", kCallerNumber}, {"to", "5551"}})
                          .toJson(QJsonDocument::Compact) +
                      '\n');
    };
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        probe.tick();
        if (control.state() == QLocalSocket::UnconnectedState)
            control.connectToServer(program.controlSocket());
        if (!lineOpen && control.state() == QLocalSocket::ConnectedState)
            control.write(QJsonDocument(QJsonObject{{"cmd", "lines"}}).toJson(QJsonDocument::Compact) + '\n');
        if (lineOpen && offers[0].offeredAt < 0)
            offer(offers[0]);
        if (filledAt < 0) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("numbers buffered from the address book"))
                filledAt = sinceStart.elapsed();
        }
        const QList<QVariantList> rows = sqlRows(data, "SELECT IFNULL(CallerName, '') FROM Calls ORDER BY CallID");
        for (int i = 0; i < 2 && i < rows.size(); ++i) {
            if (offers[i].storedAt < 0)
                offers[i].storedAt = sinceStart.elapsed();
            if (offers[i].namedAt < 0 && rows[i].value(0).toString().contains("Erika"))
                offers[i].namedAt = sinceStart.elapsed();
        }
        if (filledAt >= 0 && offers[0].storedAt >= 0 && offers[1].offeredAt < 0)
            offer(offers[1]);
        // The wait ends when the second call has its name.
        if (offers[1].namedAt >= 0 || sinceStart.elapsed() > 600000 || program.monitor.state() != QProcess::Running)
            app.quit();
    });
    tick.start();
    app.exec();
    probe.finish();
    const auto seconds = [](qint64 ms) {
        return ms < 0 ? QStringLiteral("never") : QStringLiteral("%1 s").arg(double(ms) / 1000, 0, 'f', 2);
    };
    std::printf("  line open after %s, the fill ended after %s\n", qPrintable(seconds(offers[0].offeredAt)),
                qPrintable(seconds(filledAt)));
    for (const Offer& o : offers)
        std::printf("  a call offered after %s: stored %s later, named %s later\n", qPrintable(seconds(o.offeredAt)),
                    qPrintable(seconds(o.storedAt < 0 ? -1 : o.storedAt - o.offeredAt)),
                    qPrintable(seconds(o.namedAt < 0 ? -1 : o.namedAt - o.offeredAt)));
    probe.print("program's");
    std::printf("  log written: %.1f KB; program %s\n", double(QFileInfo(log).size()) / 1024,
                program.monitor.state() == QProcess::Running ? "running" : "ended");
    return offers[1].namedAt >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    int numbers = -1;
    int depth = -1;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--numbers"))
            numbers = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--depth"))
            depth = arguments[++i].toInt();
    }
    if (numbers < 0 && depth < 0)
        return run(app, 100000, 0) | run(app, 0, 2000);
    return run(app, std::max(0, numbers), std::max(0, depth));
}
