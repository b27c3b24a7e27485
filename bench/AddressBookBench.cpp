// The installed program (offscreen) with the address book as its contact source, through its line control socket,
// which is asked every 100 ms from the program's start: a long wait for its answer is a hold of the window.
//
// Floods (the default, or --numbers N / --depth D): the buffer on, started on an address book that floods the
// buffer's fill: one card with N telephone numbers (100,000 by default), or a tree of D nested folders below the
// contacts folder with a card every 100 levels (2,000 by default); by default both, one after the other, each in a
// home of its own. The contacts folder also holds the card of a caller. As soon as the line is open, a call from
// that caller is offered, while the buffer is filled; when the fill has ended (its log line), a second, which the
// lookup finds among the buffered numbers.
//
// A big address book (--cards N): N ordinary cards, a file each, the buffer on. A first start fills the buffer, and
// offers a call from the last card's number as soon as its line is open, before there is any copy; the
// second start offers a call from a card's number as soon as its line is open, while the buffer is filled again;
// then, with that card deleted and its number moved to a new card, a third start offers a call from that number.
// Each start reports when the call was named and the control socket's longest wait until the fill has ended.
//
// A card of N empty TEL lines (--empty-tels N, 1,600,000 by default: 8 MB) that also holds the caller's number:
// the call named from the buffer, then with buffering off by the direct search; the program's resident peak
// (VmHWM) for each.
//
// A phone's export (--one-file N, 50,000 by default: 8.9 MB): one .vcf of N ordinary cards, buffer on (a call after
// the fill) and off: a call from the first card's and one from the last card's number, each until named; the control
// socket's longest wait and the program's resident peak.
//
// A call's details (--details N, 50,000 by default; needs an X server with openbox, DISPLAY, xdotool and xwininfo):
// N cards a file each. A first start (buffer on) names a call from a card kept and one from a card then deleted;
// each later start, buffer on and off, shows the program's window, opens Latest calls, and for the deleted card's
// call twice and the kept one's once: the call's details (a double click on its
// row), then a click on the caller's name, which opens the card or says that it is not there. Reported: how long
// each window took to come, and the control socket's longest wait through each start.
//
// Run from the build tree:
//   bin/bench_address_book [--numbers N] [--depth D]
//   bin/bench_address_book --cards 50000
//   bin/bench_address_book --empty-tels 1600000
//   bin/bench_address_book --one-file 50000
//   bin/bench_address_book --details 50000     (under Xvfb and openbox)
#include "bench/ControlProbe.h"
#include "bench/ProcessStatus.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

namespace {

const char kCallerNumber[] = "0301234567";
const char kFilled[] = "buffered from the address book";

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

QString seconds(qint64 ms)
{
    return ms < 0 ? QStringLiteral("never") : QStringLiteral("%1 s").arg(double(ms) / 1000, 0, 'f', 2);
}

// A home with the program installed, monitoring its first line with the address book as the contact source.
class Home
{
public:
    explicit Home(const QString& platform = QStringLiteral("offscreen")) : program(dir.path(), platform)
    {
        dir.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP_HOME"));
        const QByteArray previous = qgetenv("CALINDO_HOME");
        qputenv("CALINDO_HOME", dir.path().toLocal8Bit());
        if (const std::string failure = program.installMonitoring({SimDeviceConfig::defaults().lines.at(0).name});
            !failure.empty())
            qFatal("%s", failure.c_str());
        basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
        basCalindo::SaveRegSetting(QString(), "Log", "1");
        basCalindo::SaveRegSetting("Options", "DataSource", "2");
        basCalindo::SaveRegSetting("Options", "CountryCode", "49");
        qputenv("CALINDO_HOME", previous);
        QDir().mkpath(contacts());
        program.monitor.setStandardOutputFile(QProcess::nullDevice());
        program.monitor.setStandardErrorFile(dir.filePath("calindo-stderr.log"), QIODevice::Append);
    }
    QString contacts() const { return dir.path() + "/pim/contacts"; }
    void setting(const QString& section, const QString& name, const QString& value)
    {
        const QByteArray previous = qgetenv("CALINDO_HOME");
        qputenv("CALINDO_HOME", dir.path().toLocal8Bit());
        basCalindo::SaveRegSetting(section, name, value);
        qputenv("CALINDO_HOME", previous);
    }

    QTemporaryDir dir;
    MonitorRun program;
};

// One start of the program: its control socket asked every 100 ms, calls offered as the caller decides, until the
// caller says it has seen enough (or ten minutes have passed). The program keeps running afterwards.
class Start
{
public:
    struct Offer
    {
        QString from;
        qint64 offeredAt = -1;
        qint64 storedAt = -1;
        qint64 namedAt = -1;
    };

    Start(Home& home, QCoreApplication& app) : m_home(home), m_app(app) { m_callsBefore = rows().size(); }

    // Runs the start; `step` is called every 100 ms and says when to stop.
    void run(const std::function<bool(Start&)>& step)
    {
        MonitorRun& program = m_home.program;
        // The fill's line of this start, not of the one before.
        QFile::remove(log());
        m_since.start();
        program.launch();
        if (!program.monitor.waitForStarted())
            qFatal("calindo did not start");
        // The socket is named after the process.
        m_probe.emplace(program.controlSocket());
        m_probe->measuring = true;
        QObject::connect(&m_control, &QLocalSocket::readyRead, [this] { readAnswers(); });
        QTimer tick;
        tick.setInterval(100);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            m_probe->tick();
            if (m_control.state() == QLocalSocket::UnconnectedState)
                m_control.connectToServer(program.controlSocket());
            if (!lineOpen && m_control.state() == QLocalSocket::ConnectedState)
                send(QJsonObject{{"cmd", "lines"}});
            if (filledAt < 0) {
                QFile f(log());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(kFilled))
                    filledAt = m_since.elapsed();
            }
            const QStringList names = rows();
            for (size_t i = 0; i < offers.size() && m_callsBefore + qsizetype(i) < names.size(); ++i) {
                Offer& o = offers[i];
                if (o.storedAt < 0)
                    o.storedAt = m_since.elapsed();
                if (o.namedAt < 0 && !names[m_callsBefore + qsizetype(i)].isEmpty())
                    o.namedAt = m_since.elapsed();
            }
            if (step(*this) || m_since.elapsed() > 600000 || program.monitor.state() != QProcess::Running)
                m_app.quit();
        });
        tick.start();
        m_app.exec();
        m_probe->finish();
    }
    void offer(const QString& from)
    {
        offers.push_back({from, m_since.elapsed()});
        send(QJsonObject{{"cmd", "offer"}, {"line", 0}, {"from", from}, {"to", "5551"}});
    }
    void print(const char* what)
    {
        std::printf("  %s: line open after %s, the fill ended after %s\n", what, qPrintable(seconds(openAt)),
                    qPrintable(seconds(filledAt)));
        for (const Offer& o : offers)
            std::printf("    a call from %s offered after %s: stored %s later, named %s later\n", qPrintable(o.from),
                        qPrintable(seconds(o.offeredAt)),
                        qPrintable(seconds(o.storedAt < 0 ? -1 : o.storedAt - o.offeredAt)),
                        qPrintable(seconds(o.namedAt < 0 ? -1 : o.namedAt - o.offeredAt)));
        m_probe->print("   program's");
    }
    qint64 elapsed() const { return m_since.elapsed(); }
    // Ends the program and waits for it.
    void end()
    {
        m_home.program.monitor.terminate();
        if (!m_home.program.monitor.waitForFinished(60000))
            qFatal("calindo did not end");
    }

    bool lineOpen = false;
    qint64 openAt = -1;
    qint64 filledAt = -1;
    std::vector<Offer> offers;

private:
    QString log() const { return m_home.dir.filePath("data/protocol.log"); }
    // The caller name of every stored call, in order.
    QStringList rows() const
    {
        return sqlColumn(m_home.dir.filePath("data/data.mdb"),
                         "SELECT IFNULL(CallerName, '') FROM Calls ORDER BY CallID");
    }
    void send(const QJsonObject& command)
    {
        m_control.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    void readAnswers()
    {
        m_answers += m_control.readAll();
        for (qsizetype end = m_answers.indexOf('\n'); end >= 0; end = m_answers.indexOf('\n')) {
            const QJsonObject answer = QJsonDocument::fromJson(m_answers.left(end)).object();
            m_answers.remove(0, end + 1);
            const QJsonArray lines = answer.value("lines").toArray();
            if (!lineOpen && !lines.isEmpty() && lines.first().toObject().value("opens").toInt() > 0) {
                lineOpen = true;
                openAt = m_since.elapsed();
            }
            // The call ends at once; it is stored all the same.
            if (answer.contains("call"))
                send(QJsonObject{{"cmd", "idle"}, {"call", answer.value("call")}});
        }
    }

    Home& m_home;
    QCoreApplication& m_app;
    std::optional<ControlProbe> m_probe;
    QLocalSocket m_control;
    QByteArray m_answers;
    QElapsedTimer m_since;
    qsizetype m_callsBefore = 0;
};

// The contacts folder: the caller's card, and the flood.
void writeFlood(const QString& contacts, int numbers, int depth)
{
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

int runFlood(QCoreApplication& app, int numbers, int depth)
{
    Home home;
    writeFlood(home.contacts(), numbers, depth);
    std::printf("bench_address_book: a card of %d numbers, a tree %d folders deep\n", numbers, depth);
    Start start(home, app);
    // Two calls from the caller: the first as soon as the program has opened its line, while the buffer is
    // filled; the second once the fill has ended, which finds the caller among the buffered numbers.
    start.run([](Start& s) {
        if (s.lineOpen && s.offers.empty())
            s.offer(kCallerNumber);
        if (s.filledAt >= 0 && s.offers.size() == 1 && s.offers[0].storedAt >= 0)
            s.offer(kCallerNumber);
        return s.offers.size() == 2 && s.offers[1].namedAt >= 0;
    });
    start.print("the start");
    std::printf("  log written: %.1f KB; program %s\n",
                double(QFileInfo(home.dir.filePath("data/protocol.log")).size()) / 1024,
                home.program.monitor.state() == QProcess::Running ? "running" : "ended");
    return start.offers.size() == 2 && start.offers[1].namedAt >= 0 ? 0 : 1;
}

// A number of the card at that index: 040 followed by seven digits.
QByteArray numberOf(int index)
{
    return "040 " + QByteArray::number(1000000 + index);
}

int runCards(QCoreApplication& app, int cards)
{
    Home home;
    const QString contacts = home.contacts();
    for (int i = 0; i < cards; ++i)
        writeFile(contacts + QStringLiteral("/%1.vcf").arg(i, 6, 10, QChar('0')),
                  card("card" + QByteArray::number(i), "Card " + QByteArray::number(i),
                       "TEL;TYPE=home:" + numberOf(i) + "\r\nTEL;TYPE=cell:0170 " + QByteArray::number(1000000 + i) +
                           "\r\n"));
    std::printf("bench_address_book: %d cards, a file each\n", cards);
    const int present = cards / 2;
    const int moved = cards / 3;
    const auto wanted = [](const QByteArray& number) { return QString::fromLatin1(number).remove(' '); };

    // The first start fills the buffer; a call as soon as the line is open has no copy to be looked up in: its card
    // is searched for directly.
    int failed = 0;
    {
        Start first(home, app);
        first.run([&](Start& s) {
            if (s.lineOpen && s.offers.empty())
                s.offer(wanted(numberOf(cards - 1)));
            return s.filledAt >= 0 && !s.offers.empty() && s.offers[0].namedAt >= 0;
        });
        first.print("first start, no copy yet, the last card's number");
        failed += first.offers.empty() || first.offers[0].namedAt < 0;
        first.end();
    }
    // A start with a call from the number as soon as the line is open, until it is named and the fill has ended.
    const auto callAtStart = [&](const QByteArray& number, const char* what) {
        Start start(home, app);
        start.run([&](Start& s) {
            if (s.lineOpen && s.offers.empty())
                s.offer(wanted(number));
            return s.filledAt >= 0 && !s.offers.empty() && s.offers[0].namedAt >= 0;
        });
        start.print(what);
        failed += start.offers.empty() || start.offers[0].namedAt < 0;
        start.end();
    };
    // The second start: a card's number, named from the first start's buffer.
    callAtStart(numberOf(present), "second start, a card's number");
    // The third: that card deleted, its number moved to a card written after the copy.
    QFile::remove(contacts + QStringLiteral("/%1.vcf").arg(moved, 6, 10, QChar('0')));
    writeFile(contacts + "/zz-moved.vcf", card("moved", "Moved Card", "TEL;TYPE=work:" + numberOf(moved) + "\r\n"));
    callAtStart(numberOf(moved), "third start, a deleted card's number now on another card");
    return failed > 0 ? 1 : 0;
}

int runEmptyTels(QCoreApplication& app, int lines)
{
    Home home;
    QByteArray tels;
    tels.reserve(qsizetype(lines) * 5);
    for (int i = 0; i < lines; ++i)
        tels += "TEL:\n";
    writeFile(home.contacts() + "/empty.vcf", card("empty", "Erika", tels + "TEL;TYPE=home:030 1234567\r\n"));
    std::printf("bench_address_book: a card of %d empty TEL lines (%.1f MB)\n", lines,
                double(QFileInfo(home.contacts() + "/empty.vcf").size()) / (1 << 20));
    int failed = 0;
    for (const bool buffered : {true, false}) {
        home.setting("Outlook", "BufferContacts", buffered ? "1" : "0");
        Start start(home, app);
        start.run([&](Start& s) {
            if (s.lineOpen && s.offers.empty() && (!buffered || s.filledAt >= 0))
                s.offer(kCallerNumber);
            return !s.offers.empty() && s.offers[0].namedAt >= 0;
        });
        start.print(buffered ? "buffer on, the call after the fill" : "buffer off, the direct search");
        std::printf("    resident peak (VmHWM): %.1f MB\n", statusMB(home.program.monitor.processId(), "VmHWM"));
        failed += start.offers.empty() || start.offers[0].namedAt < 0;
        start.end();
    }
    return failed > 0 ? 1 : 0;
}

int runOneFile(QCoreApplication& app, int cards)
{
    Home home;
    {
        QFile f(home.contacts() + "/export.vcf");
        if (!f.open(QIODevice::WriteOnly))
            qFatal("Cannot write the export");
        for (int i = 0; i < cards; ++i)
            f.write(card("card" + QByteArray::number(i), "Card " + QByteArray::number(i),
                         "TEL;TYPE=home:" + numberOf(i) + "\r\nTEL;TYPE=cell:0170 " + QByteArray::number(1000000 + i) +
                             "\r\nEMAIL;TYPE=home:card" + QByteArray::number(i) + "@example.org\r\n"));
    }
    std::printf("bench_address_book: one export of %d cards (%.1f MB)\n", cards,
                double(QFileInfo(home.contacts() + "/export.vcf").size()) / (1 << 20));
    const auto wanted = [](const QByteArray& number) { return QString::fromLatin1(number).remove(' '); };
    int failed = 0;
    for (const bool buffered : {true, false}) {
        home.setting("Outlook", "BufferContacts", buffered ? "1" : "0");
        Start start(home, app);
        start.run([&](Start& s) {
            if (s.lineOpen && s.offers.empty() && (!buffered || s.filledAt >= 0))
                s.offer(wanted(numberOf(0)));
            if (s.offers.size() == 1 && s.offers[0].namedAt >= 0)
                s.offer(wanted(numberOf(cards - 1)));
            return s.offers.size() == 2 && s.offers[1].namedAt >= 0;
        });
        start.print(buffered ? "buffer on, the calls after the fill" : "buffer off, the direct search");
        std::printf("    resident peak (VmHWM): %.1f MB\n", statusMB(home.program.monitor.processId(), "VmHWM"));
        failed += start.offers.size() < 2 || start.offers[1].namedAt < 0;
        start.end();
    }
    return failed > 0 ? 1 : 0;
}

// xdotool's answer, trimmed; empty when it failed.
QString xdo(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The first visible window of the program with this title (a regular expression), waiting up to `ms`; empty when
// none came.
QString windowTitled(const QString& title, int ms = 20000, const QStringList& except = {})
{
    QElapsedTimer waited;
    waited.start();
    do {
        for (const QString& id : xdo({"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts))
            if (!except.contains(id))
                return id;
        QThread::msleep(20);
    } while (waited.elapsed() < ms);
    return QString();
}

// A click at a place on a window, relative to its inside.
void click(const QString& window, int x, int y)
{
    xdo({"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"});
}

// A click on the close button openbox draws at a window's top right corner.
void closeWindow(const QString& window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {"-id", window});
    info.waitForFinished(10000);
    int x = 0;
    int y = 0;
    int width = 0;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
        const QString value = line.section(':', 1).trimmed();
        if (line.contains("Absolute upper-left X"))
            x = value.toInt();
        else if (line.contains("Absolute upper-left Y"))
            y = value.toInt();
        else if (line.trimmed().startsWith("Width"))
            width = value.toInt();
    }
    xdo({"mousemove", QString::number(x + width - 10), QString::number(y - 11), "click", "1"});
}

int runDetails(QCoreApplication& app, int cards)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QProcess::execute("xdotool", {"version"}) != 0 ||
        QProcess::execute("xwininfo", {"-version"}) != 0) {
        std::printf("bench_address_book --details needs an X server with openbox (DISPLAY), xdotool and xwininfo\n");
        return 1;
    }
    Home home(QStringLiteral("xcb"));
    home.setting("MainForm", "WindowState", "0");
    home.setting("Options", "AutoHide", "0");
    const QString contacts = home.contacts();
    for (int i = 0; i < cards; ++i)
        writeFile(contacts + QStringLiteral("/%1.vcf").arg(i, 6, 10, QChar('0')),
                  card("card" + QByteArray::number(i), "Card " + QByteArray::number(i),
                       "TEL;TYPE=home:" + numberOf(i) + "\r\nTEL;TYPE=cell:0170 " + QByteArray::number(1000000 + i) +
                           "\r\n"));
    const int kept = cards / 2;
    const int deleted = cards - 1;
    std::printf("bench_address_book: %d cards, a file each; the call details of card %d (deleted) and %d\n", cards,
                deleted, kept);
    const auto wanted = [](const QByteArray& number) { return QString::fromLatin1(number).remove(' '); };
    {
        Start first(home, app);
        first.run([&](Start& s) {
            if (s.filledAt >= 0 && s.offers.empty())
                s.offer(wanted(numberOf(kept)));
            // A second later, so that the history's order by time is sure.
            if (s.offers.size() == 1 && s.offers[0].namedAt >= 0 && s.elapsed() - s.offers[0].offeredAt > 1100)
                s.offer(wanted(numberOf(deleted)));
            return s.offers.size() == 2 && s.offers[1].namedAt >= 0;
        });
        std::printf("  first start: the fill ended after %s; both calls named: %s\n",
                    qPrintable(seconds(first.filledAt)),
                    first.offers.size() == 2 && first.offers[1].namedAt >= 0 ? "yes" : "no");
        first.end();
    }
    QFile::remove(contacts + QStringLiteral("/%1.vcf").arg(deleted, 6, 10, QChar('0')));

    int failed = 0;
    for (const bool buffered : {true, false}) {
        home.setting("Outlook", "BufferContacts", buffered ? "1" : "0");
        Start start(home, app);
        // The windows are driven on a thread of their own: xdotool is waited for there, never in this event loop,
        // which reads the control socket's answers.
        std::atomic<bool> done{false};
        std::atomic<bool> go{false};
        QStringList report;
        std::thread driver([&] {
            while (!go)
                QThread::msleep(20);
            // Only the mouse, as a person without a keyboard would: the menu, the list's rows, the buttons and the
            // windows' close buttons, at their places on the windows (the history lists the newest call first).
            const QString main = windowTitled("^Calindo$");
            xdo({"windowactivate", "--sync", main});
            click(main, 59, 8);
            QThread::msleep(400);
            click(main, 102, 29);
            const QString history = windowTitled("^Latest calls$");
            if (history.isEmpty()) {
                report << "    Latest calls did not show";
                done = true;
                return;
            }
            QElapsedTimer clock;
            for (const auto& [row, index, name] :
                 {std::tuple{0, deleted, "deleted"}, std::tuple{0, deleted, "deleted, again"},
                  std::tuple{1, kept, "kept"}}) {
                const QString caller = QStringLiteral("Card %1").arg(index);
                xdo({"windowactivate", "--sync", history});
                QThread::msleep(300);
                clock.start();
                xdo({"mousemove", "--window", history, "99", QString::number(116 + 14 * row), "click", "--repeat", "2",
                     "--delay", "80", "1"});
                const QString details = windowTitled("^Call details$");
                const qint64 shown = clock.elapsed();
                if (details.isEmpty()) {
                    report << QStringLiteral("    %1: the details did not show").arg(caller);
                    continue;
                }
                QThread::msleep(300);
                clock.start();
                click(details, 119, 138);
                // The card's window, or the box that says it is not there.
                const QString opened = windowTitled(QStringLiteral("^(Card [0-9]+|Calindo)$"), 20000, {main});
                const qint64 answered = clock.elapsed();
                const QString title = opened.isEmpty() ? QStringLiteral("nothing") : xdo({"getwindowname", opened});
                report << QStringLiteral(
                              "    %1 card (%2): details shown after %3 ms; a click on the name: %4 after %5 "
                              "ms")
                              .arg(QLatin1String(name), caller)
                              .arg(shown)
                              .arg(title == caller      ? QStringLiteral("its card")
                                   : title == "Calindo" ? QStringLiteral("a box")
                                                        : title)
                              .arg(answered);
                if (!opened.isEmpty()) {
                    closeWindow(opened);
                    QThread::msleep(300);
                }
                click(details, 192, 343); // Cancel
                QThread::msleep(400);
            }
            done = true;
        });
        qint64 measuredFrom = -1;
        start.run([&](Start& s) {
            if (!go && s.lineOpen && (!buffered || s.filledAt >= 0)) {
                go = true;
                measuredFrom = s.elapsed();
            }
            return done.load();
        });
        driver.join();
        std::printf("  %s: line open after %s, the fill ended after %s; the windows driven from %s\n",
                    buffered ? "buffer on" : "buffer off", qPrintable(seconds(start.openAt)),
                    qPrintable(seconds(start.filledAt)), qPrintable(seconds(measuredFrom)));
        for (const QString& line : std::as_const(report))
            std::printf("%s\n", qPrintable(line));
        start.print("   program's (the whole start)");
        failed += report.size() != 3;
        start.end();
    }
    return failed > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int numbers = -1;
    int depth = -1;
    int cards = -1;
    int emptyTels = -1;
    int oneFile = -1;
    int details = -1;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const bool valued = i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"));
        const auto value = [&](int fallback) { return valued ? arguments[++i].toInt() : fallback; };
        if (arguments[i] == QLatin1String("--numbers"))
            numbers = value(100000);
        else if (arguments[i] == QLatin1String("--depth"))
            depth = value(2000);
        else if (arguments[i] == QLatin1String("--cards"))
            cards = value(50000);
        else if (arguments[i] == QLatin1String("--empty-tels"))
            emptyTels = value(1600000);
        else if (arguments[i] == QLatin1String("--one-file"))
            oneFile = value(50000);
        else if (arguments[i] == QLatin1String("--details"))
            details = value(50000);
    }
    if (oneFile >= 0)
        return runOneFile(app, oneFile);
    if (details >= 0)
        return runDetails(app, details);
    if (cards >= 0)
        return runCards(app, cards);
    if (emptyTels >= 0)
        return runEmptyTels(app, emptyTels);
    if (numbers < 0 && depth < 0)
        return runFlood(app, 100000, 0) | runFlood(app, 0, 2000);
    return runFlood(app, std::max(0, numbers), std::max(0, depth));
}
