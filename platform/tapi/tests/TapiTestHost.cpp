// A small program that initialises TAPI and opens line 0, so that a test can drive it with calindo-tapisim.
// It prints "READY <control socket>" once it is up, then one line per message it receives.

#include "platform/tapi/SimTapi.h"
#include "platform/tapi/Tapi.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace tapi;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    HLINEAPP lineApp = 0;
    DWORD devices = 0;
    DWORD version = TAPI_VERSION3_1;
    LINEINITIALIZEEXPARAMS params;
    // The callback writes one line for a call state (in hexadecimal), a new call, a close, or a
    // caller-ID change; every other message prints nothing but still flushes.
    const LONG r = lineInitializeEx(
        &lineApp, nullptr,
        [&out](DWORD hDevice, DWORD message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR, DWORD_PTR) {
            if (message == LINE_CALLSTATE) {
                out << "CALLSTATE 0x" << QString::number(static_cast<DWORD>(p1), 16) << "\n";
            } else if (message == LINE_APPNEWCALL) {
                out << "NEWCALL\n";
            } else if (message == LINE_CLOSE) {
                out << "CLOSE\n";
            } else if (message == LINE_CALLINFO && (p1 & LINECALLINFOSTATE_CALLERID)) {
                LINECALLINFO info;
                info.dwTotalSize = 3397;
                // The CALLERID line is written only when lineGetCallInfo returns 0; otherwise the
                // message leaves no trace.
                if (lineGetCallInfo(hDevice, &info) == 0)
                    out << "CALLERID " << info.callerID.constData() << " " << info.callerIDName.constData() << "\n";
            }
            // Flushing after each message lets a test reading standard output see every line as
            // soon as it is delivered.
            out.flush();
        },
        "TapiTestHost", &devices, &version, &params);
    // Both a failed initialisation and zero devices print the result code with the simulator's
    // configuration error.
    if (r != 0 || devices == 0) {
        out << "FAILED " << r << " " << SimTapi::instance().configError() << "\n";
        return 1;
    }
    DWORD api = 0;
    LINEEXTENSIONID ext;
    HLINE line = 0;
    if (lineNegotiateAPIVersion(lineApp, 0, TAPI_VERSION1_0, TAPI_VERSION3_1, &api, &ext) != 0 ||
        lineOpen(lineApp, 0, &line, api, 0, 0, LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR,
                 LINEMEDIAMODE_INTERACTIVEVOICE, nullptr) != 0) {
        out << "FAILED open\n";
        return 1;
    }
    out << "READY " << SimTapi::instance().controlSocketPath() << "\n";
    out.flush();
    return app.exec();
}
