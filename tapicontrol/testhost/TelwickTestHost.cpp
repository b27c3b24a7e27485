// A small host of the TAPI control, so that a test can drive its line, phone and agent from outside with
// calindo-tapisim. It opens line 0 with its phone, answers an offered call, then monitors and gathers its
// digits. It prints "READY <control socket>" once it is up, then "EVENT <name> <arguments>" per event.
// With "--forward-no-answer <number>" it forwards line 0 to the number when a call is not answered and leaves
// offered calls ringing.

#include "platform/tapi/SimTapi.h"
#include "tapicontrol/Telwick.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

template <typename... Args> void print(const char* name, const Args&... args)
{
    QStringList parts{QStringLiteral("EVENT"), QString::fromLatin1(name)};
    (parts.append(QVariant(args).toString()), ...);
    out() << parts.join(QLatin1Char(' ')) << "\n";
    out().flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype forwardAt = arguments.indexOf(QStringLiteral("--forward-no-answer"));
    const QString forwardTo = forwardAt > 0 ? arguments.value(forwardAt + 1) : QString();
    Telwick telwick;
    QObject::connect(&telwick, &Telwick::OnPhoneButton,
                     [](qint32& d, qint32& id, qint32& mode, qint32& st) { print("OnPhoneButton", d, id, mode, st); });
    QObject::connect(&telwick, &Telwick::OnPhoneHook,
                     [](qint32& d, qint32& hook, qint32& mode) { print("OnPhoneHook", d, hook, mode); });
    QObject::connect(&telwick, &Telwick::OnPhoneDisplay, [](qint32& d, QString& text, qint32& rows, qint32& cols) {
        print("OnPhoneDisplay", d, text, rows, cols);
    });
    QObject::connect(&telwick, &Telwick::OnPhoneLamp,
                     [](qint32& d, qint32& lamp, qint32& mode) { print("OnPhoneLamp", d, lamp, mode); });
    QObject::connect(&telwick, &Telwick::OnPhoneRing, [](qint32& d, qint32& mode) { print("OnPhoneRing", d, mode); });
    QObject::connect(&telwick, &Telwick::OnDigitMonitoring, [](qint32& d, qint32&, qint32&, QString& digit, qint32&) {
        print("OnDigitMonitoring", d, digit);
    });
    QObject::connect(&telwick, &Telwick::OnDigitGathering,
                     [](qint32& d, qint32&, qint32& termination, QString& digits) {
                         print("OnDigitGathering", d, termination, QString(digits).remove(QChar(0)));
                     });
    QObject::connect(&telwick, &Telwick::OnAgentStatus,
                     [](qint32& d, qint32&, qint32&, qint32&, QString&, QString&, qint32&, qint32&, qint32&,
                        qint32& agentState, qint32&) { print("OnAgentStatus", d, agentState); });
    QObject::connect(&telwick, &Telwick::OnCallState, [&](qint32& d, qint32& call, qint32&, qint32& callState) {
        print("OnCallState", d, callState);
        qint32 device = d, handle = call;
        if (callState == 0x2 && forwardTo.isEmpty()) {
            telwick.TapiLineAnswer(device, handle);
        } else if (callState == 0x100) {
            qint32 dtmf = 0x2, count = 3, first = 0, inter = 0;
            QString end = QStringLiteral("#");
            telwick.TapiLineMonitorDigits(device, dtmf, handle);
            telwick.TapiLineGatherDigits(device, count, end, first, inter, handle);
        }
    });

    telwick.TapiLineInit();
    qint32 device = 0, media = 4, privilege = 6, flags = 0x20 | 0x8;
    telwick.TapiLineOpen(device, media, privilege, flags);
    if (telwick.isLineOpen(device) == 0) {
        out() << "FAILED open " << SimTapi::instance().configError() << "\n";
        return 1;
    }
    if (!forwardTo.isEmpty()) {
        qint32 address = 0, mode = 0x100; // LINEFORWARDMODE_NOANSW
        bool allAddresses = false;
        QString destination = forwardTo;
        telwick.TapiLineForward(device, allAddresses, address, destination, mode);
    }
    out() << "READY " << SimTapi::instance().controlSocketPath() << "\n";
    out().flush();
    return app.exec();
}
