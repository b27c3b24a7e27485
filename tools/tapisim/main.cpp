// calindo-tapisim: drives the simulated TAPI lines of a running Calindo program (or any program that
// initialised TAPI) through its control socket.

#include "platform/tapi/TapiSimClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QTextStream>

namespace {

// The process exit codes. A script can use them to tell a bad command line from an absent program
// or a refused request.
enum Exit
{
    Ok = 0,
    Refused = 1, // the program answered with an error (bad line, unknown call)
    Usage = 2,
    NoProgram = 3, // no running program, or it cannot be reached
};

// Shown in --help and after any usage error.
const char* const kUsage = R"(Commands:
  lines                                   list the program's lines and their forwarding
  calls                                   list the calls in progress
  offer --line N --from NUMBER [--name NAME] [--to NUMBER] [--to-name NAME] [--later]
                                          offer an incoming call; --later withholds the caller id
  callerid --call ID --from NUMBER [--name NAME]
                                          deliver the caller id of a call
  connect --call ID                       the far end answers
  drop --call ID                          the far end hangs up
  idle --call ID                          the call goes idle
  state --call ID --state NAME [--mode M] set any call state (offering, connected, onhold, ...)
  ring --line N                           ring a line
  close --line N                          close a line under the program (LINE_CLOSE)
  digits --call ID --digits DIGITS        the far end sends DTMF digits
  media --call ID --media MODE            the call's media mode is detected (LINEMEDIAMODE_ value)
  button --phone N --button ID --state S  a phone button changes state (1 up, 2 down, ...)
  hook --phone N --device D --mode M      a hook switch changes (device 1 handset, 2 speaker, 4 headset)
  display --phone N --text TEXT           a phone's display shows a text
  lamp --phone N --lamp ID --mode M       a phone lamp changes mode
  phonering --phone N --mode M            a phone rings in a ring mode (0 stops it)
  agent --line N --state S [--next S]     the switch changes the agent state of a line)";

// Accepts only a whole number of zero or more. Text such as "", "abc" or "-1" returns false and
// leaves *out unchanged.
bool toNumber(const QString& text, qint64* out)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 0)
        return false;
    *out = n;
    return true;
}

} // namespace

// Parses one command and its options into a JSON request. It then finds the program's control
// socket, sends the request and prints the reply in a form fit for scripts.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("calindo-tapisim");
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives the simulated TAPI lines of a running program.\n\n") +
                                     kUsage);
    parser.addHelpOption();
    parser.addPositionalArgument("command", "lines, calls, offer, callerid, connect, drop, idle, state, ring, close, "
                                            "digits, media, button, hook, display, lamp, phonering, agent");
    // Optional. When it is absent, pid stays 0 and findSocket gets 0.
    const QCommandLineOption pidOption("pid", "Process id of the program (needed when several run on the home).",
                                       "pid");
    const QCommandLineOption lineOption("line", "Line device id.", "line");
    const QCommandLineOption callOption("call", "Call id (see \"calls\").", "call");
    const QCommandLineOption fromOption("from", "Caller number.", "number");
    const QCommandLineOption nameOption("name", "Caller name.", "name");
    const QCommandLineOption toOption("to", "Called number.", "number");
    const QCommandLineOption toNameOption("to-name", "Called name.", "name");
    const QCommandLineOption laterOption("later", "Deliver the caller id later (offer).");
    const QCommandLineOption stateOption("state", "Call state name (state).", "state");
    const QCommandLineOption modeOption("mode", "Call state mode (state).", "mode");
    const QCommandLineOption digitsOption("digits", "Digits (digits).", "digits");
    const QCommandLineOption mediaOption("media", "Media mode (media).", "mode");
    const QCommandLineOption phoneOption("phone", "Phone device id.", "phone");
    const QCommandLineOption buttonOption("button", "Button id (button).", "id");
    const QCommandLineOption deviceOption("device", "Hook-switch device (hook).", "device");
    const QCommandLineOption textOption("text", "Display text (display).", "text");
    const QCommandLineOption lampOption("lamp", "Lamp id (lamp).", "id");
    const QCommandLineOption nextOption("next", "Next agent state (agent).", "state");
    parser.addOptions({pidOption, lineOption, callOption, fromOption, nameOption, toOption, toNameOption, laterOption,
                       stateOption, modeOption, digitsOption, mediaOption, phoneOption, buttonOption, deviceOption,
                       textOption, lampOption, nextOption});
    // QCommandLineParser::process handles --help itself and exits on an unknown option, so
    // anything past this point has parsed.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        err << "Usage: calindo-tapisim [--pid PID] COMMAND [options]\n" << kUsage << "\n";
        return Usage;
    }
    const QString cmd = positional.first();
    // Each branch below adds the fields its command needs to this request. It is sent as built, so
    // a field a command does not read is never added.
    QJsonObject request{{"cmd", cmd}};

    // Fails with a message when the option is missing or not a whole number of zero or more. On
    // success it stores the value under key. JSON numbers are doubles, so the value is cast to
    // double.
    auto numberOption = [&](const QCommandLineOption& option, const char* key) {
        qint64 n = 0;
        if (!parser.isSet(option)) {
            err << "calindo-tapisim " << cmd << ": --" << option.names().first() << " is missing\n";
            return false;
        }
        if (!toNumber(parser.value(option), &n)) {
            err << "calindo-tapisim: --" << option.names().first() << " must be a number, not \""
                << parser.value(option) << "\"\n";
            return false;
        }
        request.insert(key, static_cast<double>(n));
        return true;
    };

    // Commands are grouped by the device id they address: line, call or phone. Each group checks
    // that id first and then the command's own options.
    if (cmd == "offer" || cmd == "ring" || cmd == "close") {
        if (!numberOption(lineOption, "line"))
            return Usage;
        if (cmd == "offer") {
            // Absent text options are sent as empty strings, and --later is sent as a boolean.
            request.insert("from", parser.value(fromOption));
            request.insert("name", parser.value(nameOption));
            request.insert("to", parser.value(toOption));
            request.insert("toName", parser.value(toNameOption));
            request.insert("later", parser.isSet(laterOption));
        }
    } else if (cmd == "callerid" || cmd == "connect" || cmd == "drop" || cmd == "idle" || cmd == "state") {
        if (!numberOption(callOption, "call"))
            return Usage;
        if (cmd == "callerid") {
            request.insert("from", parser.value(fromOption));
            request.insert("name", parser.value(nameOption));
        } else if (cmd == "state") {
            if (!parser.isSet(stateOption)) {
                err << "calindo-tapisim state: --state is missing\n";
                return Usage;
            }
            request.insert("state", parser.value(stateOption));
            // --mode is optional for state, but when it is given it must be a number.
            if (parser.isSet(modeOption) && !numberOption(modeOption, "mode"))
                return Usage;
        }
    } else if (cmd == "digits" || cmd == "media") {
        if (!numberOption(callOption, "call"))
            return Usage;
        // digits needs --digits, while media needs a numeric --media. Either failure ends with the
        // usage exit code.
        if (cmd == "digits") {
            if (!parser.isSet(digitsOption)) {
                err << "calindo-tapisim digits: --digits is missing\n";
                return Usage;
            }
            request.insert("digits", parser.value(digitsOption));
        } else if (!numberOption(mediaOption, "media")) {
            return Usage;
        }
    } else if (cmd == "button" || cmd == "hook" || cmd == "display" || cmd == "lamp" || cmd == "phonering") {
        if (!numberOption(phoneOption, "phone"))
            return Usage;
        bool ok = true;
        if (cmd == "button")
            ok = numberOption(buttonOption, "button") && numberOption(stateOption, "state");
        else if (cmd == "hook")
            ok = numberOption(deviceOption, "device") && numberOption(modeOption, "mode");
        else if (cmd == "lamp")
            ok = numberOption(lampOption, "lamp") && numberOption(modeOption, "mode");
        else if (cmd == "phonering")
            ok = numberOption(modeOption, "mode");
        else
            request.insert("text", parser.value(textOption));
        if (!ok)
            return Usage;
    } else if (cmd == "agent") {
        if (!numberOption(lineOption, "line") || !numberOption(stateOption, "state"))
            return Usage;
        if (parser.isSet(nextOption) && !numberOption(nextOption, "next"))
            return Usage;
    } else if (cmd != "lines" && cmd != "calls") {
        err << "calindo-tapisim: unknown command \"" << cmd << "\"\n" << kUsage << "\n";
        return Usage;
    }

    qint64 pid = 0;
    // The pid gets the same check as other numbers, so a negative or non-numeric --pid is a usage
    // error.
    if (parser.isSet(pidOption) && !toNumber(parser.value(pidOption), &pid)) {
        err << "calindo-tapisim: --pid must be a process id\n";
        return Usage;
    }
    QString path, error;
    if (!TapiSimClient::findSocket(pid, &path, &error)) {
        err << "calindo-tapisim: " << error << "\n";
        return NoProgram;
    }
    QJsonObject reply;
    // Captures request by reference, so the "after" set during paging goes into the next call. A
    // failure to reach the socket gives NoProgram. A reply whose "ok" is missing or false gives
    // Refused, with the program's error text.
    const auto ask = [&] {
        if (!TapiSimClient::request(path, request, &reply, &error)) {
            err << "calindo-tapisim: " << error << "\n";
            return NoProgram;
        }
        if (!reply.value("ok").toBool()) {
            err << "calindo-tapisim: " << reply.value("error").toString() << "\n";
            return Refused;
        }
        return Ok;
    };
    if (const Exit asked = ask(); asked != Ok)
        return asked;

    if (cmd == "lines") {
        for (const auto& v : reply.value("lines").toArray()) {
            const QJsonObject line = v.toObject();
            // Columns are separated by tabs. A line counts as open when its "opens" count is above
            // zero.
            out << line.value("line").toInt() << "\t" << line.value("name").toString() << "\t"
                << (line.value("opens").toInt() > 0 ? "open" : "closed");
            // Only a forwarded line gets the fourth column.
            const QString forward = line.value("forward").toString();
            if (!forward.isEmpty())
                out << "\tforward " << forward;
            out << "\n";
        }
    } else if (cmd == "calls") {
        // The program answers a page at a time; the next page starts after the last call of this one.
        for (;;) {
            const QJsonArray calls = reply.value("calls").toArray();
            for (const auto& v : calls) {
                const QJsonObject c = v.toObject();
                out << c.value("call").toInteger() << "\tline " << c.value("line").toInt() << "\t"
                    << c.value("direction").toString() << "\t" << c.value("state").toString() << "\tfrom "
                    << c.value("from").toString() << " \"" << c.value("name").toString() << "\"\tto "
                    << c.value("to").toString() << "\n";
            }
            // Stopping on an empty page as well means a reply that says "more" without any calls
            // cannot loop for ever.
            if (!reply.value("more").toBool() || calls.isEmpty())
                break;
            // For example, if a page ends with call 17, the next request carries after 17 and gets
            // the calls that follow it.
            request.insert("after", static_cast<double>(calls.last().toObject().value("call").toInteger()));
            if (const Exit asked = ask(); asked != Ok)
                return asked;
        }
    } else if (cmd == "offer") {
        // offer prints the id of the new call, which can then be passed to --call.
        out << reply.value("call").toInteger() << "\n";
    }
    return Ok;
}
