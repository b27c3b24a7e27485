#pragma once

// Internal state of SimTapi, shared by the provider's source files. Not for use outside platform/tapi.

#include "platform/tapi/SimTapi.h"
#include "platform/tapi/TapiStructs.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class TapiControlServer;

struct SimTapi::Data
{
    using DWORD = tapi::DWORD;
    using LONG = tapi::LONG;

    struct LineDev
    {
        SimLineConfig cfg;
        bool removed = false;
        bool refuseExt = false;
        DWORD ringCount = 0;
        DWORD devStatusFlags = tapi::LINEDEVSTATUSFLAGS_CONNECTED | tapi::LINEDEVSTATUSFLAGS_INSERVICE;
        DWORD agentState = 0, agentNextState = 0, agentActivityId = 0;
        QList<QString> agentGroups;
        QHash<QString, DWORD> parked; // park address -> call id
        // Forwarding per address: mode and destination of each entry.
        QMap<DWORD, QList<QPair<DWORD, QString>>> forwards;
        DWORD ringsNoAnswer = 0;
    };
    struct PhoneDev
    {
        SimPhoneConfig cfg;
        bool removed = false;
        QString display;
        QVector<DWORD> lamps;
        QVector<DWORD> buttonStates;
        DWORD ringMode = 0, ringVolume = 0;
        DWORD hookHandset = tapi::PHONEHOOKSWITCHMODE_ONHOOK;
        DWORD hookSpeaker = tapi::PHONEHOOKSWITCHMODE_ONHOOK;
        DWORD hookHeadset = tapi::PHONEHOOKSWITCHMODE_ONHOOK;
        DWORD volHandset = 0, volSpeaker = 0, volHeadset = 0;
    };
    struct App
    {
        DWORD handle = 0;
        bool phone = false;
        tapi::LINECALLBACK callback;
        QString name;
        QPointer<QObject> dispatcher;
        DWORD apiVersion = 0;
        bool recipient = false;
        DWORD registrationInstance = 0;
    };
    struct LineOpen
    {
        tapi::HLINE handle = 0;
        tapi::HLINEAPP app = 0;
        DWORD device = 0;
        tapi::DWORD_PTR instance = 0;
        DWORD privileges = 0;
        DWORD mediaModes = 0;
        DWORD apiVersion = 0, extVersion = 0;
        DWORD lineStates = 0, addressStates = 0;
    };
    struct PhoneOpen
    {
        tapi::HPHONE handle = 0;
        tapi::HPHONEAPP app = 0;
        DWORD device = 0;
        tapi::DWORD_PTR instance = 0;
        DWORD privilege = 0;
        DWORD apiVersion = 0, extVersion = 0;
        DWORD phoneStates = 0, buttonModes = 0, buttonStates = 0;
    };
    struct Party
    {
        QString number, name;
        DWORD flags = 0;
    };
    struct Call
    {
        DWORD id = 0;
        DWORD device = 0;
        DWORD address = 0;
        DWORD state = tapi::LINECALLSTATE_IDLE;
        DWORD mode = 0;
        bool outgoing = false;
        DWORD origin = tapi::LINECALLORIGIN_EXTERNAL;
        DWORD reason = tapi::LINECALLREASON_DIRECT;
        DWORD mediaMode = tapi::LINEMEDIAMODE_INTERACTIVEVOICE;
        DWORD bearerMode = tapi::LINEBEARERMODE_VOICE;
        DWORD relatedCallId = 0;
        DWORD monitorDigitModes = 0, monitorMediaModes = 0;
        Party caller, called, connected, redirection, redirecting;
        QByteArray chargingInfo, callData, userUserInfo;
        QString dialled;
        // Conference: a conference call lists its parties; a party names its conference.
        bool conference = false;
        QList<DWORD> parties;
        DWORD conferenceId = 0;
        // A call between two lines of this provider: the call id of the other end.
        DWORD peerId = 0;
        // Digit gathering in progress
        char* gatherBuffer = nullptr;
        DWORD gatherSize = 0, gatherCount = 0;
        QByteArray gatherTerm;
        tapi::HCALL gatherHandle = 0;
        DWORD gatherFirstTimeout = 0, gatherInterTimeout = 0; // milliseconds, 0: none
        quint64 gatherSerial = 0; // a time-out fires only if nothing happened since it was armed
    };
    struct Handle
    {
        tapi::HCALL handle = 0;
        DWORD callId = 0;
        tapi::HLINE line = 0;
        DWORD privilege = 0;
    };
    struct Request
    {
        LONG id = 0;
        QString function;
        bool phone = false;
        DWORD app = 0;
        tapi::DWORD_PTR instance = 0;
        int device = -1;
        LONG forced = 0;
        TapiReplyPolicy policy = TapiReplyPolicy::Immediate;
        std::function<LONG()> apply;
    };
    struct Fault
    {
        QString function;
        LONG error = 0;
        int remaining = 1; // -1 for always
        int device = -1;
        bool reply = false;
    };
    struct Message
    {
        bool phone = false;
        DWORD app = 0;
        DWORD hDevice = 0, message = 0;
        tapi::DWORD_PTR instance = 0, p1 = 0, p2 = 0, p3 = 0;
    };
    struct PolicySetting
    {
        TapiReplyPolicy policy = TapiReplyPolicy::Immediate;
        int delayMs = 0;
    };

    // The journal keeps the latest calls only: a long-running program (or a client asking for the device
    // list in a loop) would otherwise grow it without end.
    static constexpr qsizetype kDefaultJournalLimit = 1000;

    // Journal and fault guard of one function call.
    class Entry
    {
    public:
        using Args = std::initializer_list<std::pair<const char*, QVariant>>;
        Entry(Data& d, const char* function, Args args, int device = -2); // -2: device told later by setDevice
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        bool faulted() const { return m_faulted; }
        LONG fault() const { return done(m_fault); }
        LONG done(LONG result) const;
        void setDevice(int device);

    private:
        Data& m_d;
        qsizetype m_index;
        QString m_function;
        bool m_faulted = false;
        LONG m_fault = 0;
    };

    // One function of the line or phone API as the journal sees it: its arguments are written down, a fault
    // injected for it (on the device, -1 for none) answers instead of the body, and the result goes with the
    // arguments. The body gets this state and returns the function's result.
    template <typename Body> LONG journalled(const char* function, Entry::Args args, int device, Body&& body)
    {
        Entry e(*this, function, args, device);
        if (e.faulted())
            return e.fault();
        return e.done(body(*this));
    }

    SimDeviceConfig config;
    bool explicitConfig = false;
    QString configError;
    QVector<LineDev> lines;
    QVector<PhoneDev> phones;
    QMap<DWORD, App> apps;
    QMap<tapi::HLINE, LineOpen> opens;
    QMap<tapi::HPHONE, PhoneOpen> phoneOpens;
    QMap<DWORD, Call> callMap;
    QMap<tapi::HCALL, Handle> handles;
    QMap<LONG, Request> requests;
    QList<tapi::LINEREQMAKECALL> makeCallRequests;
    QList<Fault> faults;
    QList<TapiJournalEntry> journal;
    // Entries dropped from the front of the journal so far: an entry's number less this is its index.
    qsizetype journalDropped = 0;
    qsizetype journalLimit = kDefaultJournalLimit;
    PolicySetting defaultPolicy;
    QHash<QString, PolicySetting> policies;
    int depth = 0;
    bool holding = false;
    QList<Message> held;
    QString lastError;
    TapiControlServer* server = nullptr;

    DWORD nextApp = 0x1000, nextLine = 0x20001, nextCall = 0x10001, nextPhone = 0x40001, nextCallId = 1;
    LONG nextRequest = 1;

    // Devices and lifetime
    void loadDevicesIfIdle();
    // What lineInitializeEx and phoneInitializeEx do after their journal entry: check the arguments, register
    // the application (a phone application when `phone`) and report its handle, the number of line or phone
    // devices and the version. Returns 0 or the line or phone error.
    LONG initializeApp(bool phone, DWORD* appHandle, tapi::LINECALLBACK callback, const char* friendlyName,
                       DWORD* numDevs, DWORD* apiVersion, tapi::LINEINITIALIZEEXPARAMS* params);
    void startServerIfNeeded();
    void stopServerIfIdle();
    void shutdownApp(DWORD app);
    void closeOpen(tapi::HLINE line, bool notify);
    void closePhoneOpen(tapi::HPHONE phone, bool notify);
    bool lineExists(int line) const { return line >= 0 && line < lines.size() && !lines[line].removed; }
    bool phoneExists(int phone) const { return phone >= 0 && phone < phones.size() && !phones[phone].removed; }

    // Faults
    bool takeFault(const QString& function, int device, bool reply, LONG* error);

    // Messages: queued for the application's thread, held while an asynchronous request completes so that
    // its reply comes first.
    void post(const Message& m);
    void deliver(const Message& m);
    void postLine(const LineOpen& open, DWORD hDevice, DWORD message, tapi::DWORD_PTR p1, tapi::DWORD_PTR p2,
                  tapi::DWORD_PTR p3);
    void postPhone(const PhoneOpen& open, DWORD message, tapi::DWORD_PTR p1, tapi::DWORD_PTR p2, tapi::DWORD_PTR p3);

    // Requests
    LONG startRequest(const char* function, bool phone, DWORD app, tapi::DWORD_PTR instance, int device,
                      std::function<LONG()> apply);
    bool complete(LONG id, std::optional<LONG> result = std::nullopt);
    PolicySetting policyFor(const QString& function) const;

    // Calls
    Call* callOf(tapi::HCALL h);
    Handle* handleOf(tapi::HCALL h);
    LineOpen* openOf(tapi::HLINE h);
    Call& newCall(DWORD device, DWORD address);
    tapi::HCALL newHandle(Call& call, const LineOpen& open, DWORD privilege);
    void setState(Call& call, DWORD state, DWORD mode);
    void callInfoChanged(Call& call, DWORD states);
    void offerToOpens(Call& call);
    // A call to the address of one of this provider's lines rings that line: the line and address whose number
    // is `number`, or false. A call never reaches its own address.
    bool findAddress(const QString& number, int* line, DWORD* address) const;
    // The number of the address a call leaves from, as the far end sees it.
    Party ownParty(const Call& call) const;
    // Where a call to the line and address goes instead, by the address's forwarding: the destination of the
    // first entry whose mode applies (unconditional, or busy while the line is in use), or empty. `reason` tells
    // which of the two applied.
    QString forwardedTo(int line, DWORD address, bool internal, DWORD exceptCallId = 0, DWORD* reason = nullptr) const;
    // The line and address a call from outside to the line and address rings: another line's address when the
    // address is forwarded there and that line is free, else the line and address themselves. `destination` and
    // `reason` are set when forwarded. `exceptCallId` is the offered call itself, when it exists already.
    int externalOfferTarget(int line, DWORD address, DWORD exceptCallId, DWORD* targetAddress, QString* destination,
                            DWORD* reason) const;
    // Where a call still ringing at the address goes once the line has rung its count, or empty.
    QString noAnswerForward(int line, DWORD address, bool internal) const;
    bool lineInUse(int line, DWORD exceptCallId) const;
    // Offers a call to the line and address, linked to `from` (when given) so both ends follow each other;
    // false when that line has a call in use. The new call, or null.
    Call* ringInternal(Call* from, int line, DWORD address, const Party& caller);
    // A call leaving for `destination` (redirected, transferred, forwarded on no answer): when that is one of
    // this provider's lines it is offered there with `reason`, and the far end (another line, for a call between
    // lines) stays linked to the new call, or hears busy when the line there is in use. The new call, or null.
    // The leaving call itself is left to the caller to end.
    Call* moveCall(Call& call, const QString& destination, DWORD reason);
    // A ringing call whose address forwards on no answer leaves once the line has rung its count.
    void forwardUnanswered(int line);
    // A completed transfer: the far ends of the held and the consultation call now talk to each other, and the
    // two calls of this line may end without taking them along.
    void joinFarEnds(Call& held, Call& consult);
    // The other end of a call between lines follows a state change of this end.
    void followPeer(Call& call);
    // Ends a gathering of digits with its LINE_GATHERDIGITS.
    void endGather(Call& call, DWORD termination);
    // Ends the gathering with `termination` after ms milliseconds unless a digit comes or it ends first.
    void armGatherTimer(Call& call, DWORD ms, DWORD termination);
    void dropIdleCall(DWORD callId);
    void lineDevStateToOpens(DWORD device, DWORD state, DWORD p2, DWORD p3);
    DWORD callFeatures(const Call& call, DWORD privilege) const;
    int countCalls(DWORD device, DWORD state) const;
    Call* scriptCall(DWORD callId);
    bool scriptLine(int line);
    bool scriptPhone(int phone);

    // Phones
    PhoneOpen* phoneOpenOf(tapi::HPHONE h);
    void phoneStateToOpens(DWORD device, DWORD state, DWORD p2);
};

// Fills the size fields of a structure whose variable parts take `variable` bytes; false when they do not fit,
// and the caller then leaves them empty.
template <typename S> bool fitsVariable(S* s, qsizetype variable)
{
    s->dwNeededSize = S::kFixedSize + static_cast<tapi::DWORD>(variable);
    if (s->dwNeededSize > s->dwTotalSize) {
        s->dwUsedSize = S::kFixedSize;
        return false;
    }
    s->dwUsedSize = s->dwNeededSize;
    return true;
}

// The API version a line or phone device agrees on with an application offering low..high, and the device's
// extension id; false when they have none in common.
template <typename Config>
bool negotiateApiVersion(const Config& cfg, tapi::DWORD low, tapi::DWORD high, tapi::DWORD* version,
                         tapi::LINEEXTENSIONID* extensionId)
{
    const tapi::DWORD agreed = qMin(qMin(high, cfg.apiHigh), tapi::TAPI_CURRENT_VERSION);
    if (low > high || agreed < qMax(low, cfg.apiLow))
        return false;
    *version = agreed;
    *extensionId = {cfg.extensionId[0], cfg.extensionId[1], cfg.extensionId[2], cfg.extensionId[3]};
    return true;
}

// A text as the simulated lines put it into a variable part: its UTF-8 bytes, as Linux telephony delivers
// them, and a NUL; empty text gives an empty part.
QByteArray tapiText(const QString& text);
QString fromAnsi(const char* text);
QVariant ptrArg(const void* p);
