/*
 * Simulates a TAPI provider for tests: a single never-destroyed object holds the devices loaded
 * from a configuration, the initialized applications, the line and phone opens, and the calls with
 * the handles that applications hold on them, all in one Data object. Each TAPI entry point opens
 * an Entry that journals the call, tracks nesting depth and may take an injected fault. Events
 * reach applications only through post, which queues the callback on the application's dispatcher
 * object so it never runs inside the TAPI call that caused it. Asynchronous functions go through
 * startRequest and complete: a reply policy decides when the LINE_REPLY or PHONE_REPLY is sent,
 * and messages produced while the request is applied are held back and follow the reply only on
 * success. The scripting methods play the network side (offering, ringing, forwarding, connecting
 * and hanging up calls), and calls between these lines are linked through peerId so that setState
 * on one end carries over to the other.
 */
#include "platform/tapi/SimTapi.h"

#include "platform/ansi/Ansi.h"
#include "platform/tapi/SimTapiData.h"
#include "platform/tapi/TapiControlServer.h"

#include <QByteArray>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <limits>

using namespace tapi;
using Data = SimTapi::Data;

// Gives no bytes for empty text; otherwise the UTF-8 bytes with a terminating NUL counted in the
// array's size.
QByteArray tapiText(const QString& text)
{
    if (text.isEmpty())
        return {};
    QByteArray bytes = text.toUtf8();
    bytes.append('\0');
    return bytes;
}

// A null pointer gives an empty string; otherwise the bytes are converted with ansi::toUnicode.
QString fromAnsi(const char* text)
{
    return text ? ansi::toUnicode(QByteArray(text)) : QString();
}

// Journal value for a pointer argument: only whether it is null, never the address itself.
QVariant ptrArg(const void* p)
{
    return p ? QStringLiteral("ptr") : QStringLiteral("NULL");
}

// ---- journal entries --------------------------------------------------------------------------------------

QVariant TapiJournalEntry::arg(const QString& name) const
{
    for (const auto& a : args)
        if (a.first == name)
            return a.second;
    return {};
}

// Produces text of the form "f(a=1, b=ptr) = 0", with the arguments in the order they were
// recorded.
QString TapiJournalEntry::toString() const
{
    QStringList parts;
    for (const auto& a : args)
        parts.append(QStringLiteral("%1=%2").arg(a.first, a.second.toString()));
    return QStringLiteral("%1(%2) = %3").arg(function, parts.join(", ")).arg(result);
}

namespace {

// Function and argument names as strings, each made once: every TAPI call made a string of each name for its
// journal entry. Kept by content, so a name that is not a literal is safe too.
const QString& nameText(const char* name)
{
    static QHash<QByteArray, QString> texts;
    // The lookup key wraps the caller's bytes without copying them; only the stored key, made by
    // the insert below, is a real copy.
    const QByteArray key = QByteArray::fromRawData(name, qstrlen(name));
    auto it = texts.find(key);
    if (it == texts.end())
        it = texts.insert(QByteArray(name), QString::fromLatin1(name));
    return *it;
}

} // namespace

// Scope of one TAPI call: raises the nesting depth until destruction, appends the journal entry
// and remembers its absolute position, which is the number of entries ever dropped plus its place
// in the list. The function and argument names go through nameText, so each distinct name is made
// into a string only once.
Data::Entry::Entry(Data& d, const char* function, Args args, int device) : m_d(d), m_function(nameText(function))
{
    ++m_d.depth;
    TapiJournalEntry e;
    e.function = m_function;
    e.args.reserve(qsizetype(args.size()));
    for (const auto& a : args)
        e.args.append({nameText(a.first), a.second});
    m_d.journal.append(std::move(e));
    // Example: limit 2, 5 dropped, 2 kept; after the append the size is 3 and m_index is 5 + 3 - 1
    // = 7; trimming drops one more, so done() finds 7 - 6 = 1, the newest entry.
    m_index = m_d.journalDropped + m_d.journal.size() - 1;
    while (m_d.journal.size() > m_d.journalLimit) {
        m_d.journal.removeFirst();
        ++m_d.journalDropped;
    }
    // A device of -1 takes only faults set for any device; a value below -1 leaves the fault check
    // to a later setDevice call, once the device is known.
    if (device >= -1)
        setDevice(device);
}

void Data::Entry::setDevice(int device)
{
    // Only faults for the immediate result (reply false) are taken here; m_fault receives the
    // error when one matches.
    m_faulted = m_d.takeFault(m_function, device, false, &m_fault);
}

Data::Entry::~Entry()
{
    --m_d.depth;
}

// Stores the result on the journal entry when it is still kept, found by subtracting the entries
// dropped since; after clearJournal or trimming the index falls outside the list and the result is
// only returned.
LONG Data::Entry::done(LONG result) const
{
    const qsizetype index = m_index - m_d.journalDropped;
    if (index >= 0 && index < m_d.journal.size())
        m_d.journal[index].result = result;
    return result;
}

// ---- the provider -----------------------------------------------------------------------------------------

SimTapi::SimTapi() : d(std::make_unique<Data>()) {}

SimTapi& SimTapi::instance()
{
    // Never destroyed: callbacks may still be queued when static destructors run.
    static SimTapi* sim = new SimTapi();
    return *sim;
}

// Shuts every application down (closing its opens without notice and dropping its pending
// requests), removes the control server, then replaces all state with a fresh Data, so
// configuration, faults, policies, devices and journal all start over.
void SimTapi::reset()
{
    for (const DWORD app : d->apps.keys())
        d->shutdownApp(app);
    delete d->server;
    d->server = nullptr;
    // Only the counters copied below carry over; call ids come from nextCallId, which is not among
    // them and so starts over in the new Data.
    auto fresh = std::make_unique<Data>();
    // Handles keep counting so a stale handle of an earlier test can never match a new object.
    fresh->nextApp = d->nextApp;
    fresh->nextLine = d->nextLine;
    fresh->nextCall = d->nextCall;
    fresh->nextPhone = d->nextPhone;
    fresh->nextRequest = d->nextRequest;
    d = std::move(fresh);
}

// Clearing the device lists makes loadDevicesIfIdle build them from this configuration; while any
// application is initialized that call returns early and the lists stay empty until a later load
// with no applications.
void SimTapi::setConfig(const SimDeviceConfig& config)
{
    d->config = config;
    d->explicitConfig = true;
    d->lines.clear();
    d->phones.clear();
    d->loadDevicesIfIdle();
}

const SimDeviceConfig& SimTapi::config() const
{
    return d->config;
}

QString SimTapi::configError() const
{
    return d->configError;
}

// Builds the line and phone lists, but only while no application is initialized, so device ids
// stay fixed for running applications. Devices built from an explicit configuration are kept as
// they are; without one the default file is read again on each call, and a failed read leaves a
// default configuration with the message in configError. Calls and handles are cleared because
// they refer to device indexes.
void Data::loadDevicesIfIdle()
{
    if (!apps.isEmpty())
        return;
    if (explicitConfig && (!lines.isEmpty() || !phones.isEmpty()))
        return;
    callMap.clear();
    handles.clear();
    if (!explicitConfig) {
        configError.clear();
        if (!SimDeviceConfig::load(SimDeviceConfig::defaultPath(), &config, &configError))
            config = SimDeviceConfig();
    }
    lines.clear();
    for (const SimLineConfig& c : config.lines) {
        LineDev dev;
        dev.cfg = c;
        dev.agentState = c.agentState;
        dev.agentNextState = c.agentNextState;
        dev.agentActivityId = c.agentActivityId;
        dev.agentGroups = c.agentGroups;
        lines.append(dev);
    }
    phones.clear();
    for (const SimPhoneConfig& c : config.phones) {
        PhoneDev dev;
        dev.cfg = c;
        // Button states are counted by numLamps too, so pressButton accepts exactly the ids below
        // numLamps.
        dev.lamps.fill(PHONELAMPMODE_OFF, static_cast<int>(c.numLamps));
        dev.buttonStates.fill(PHONEBUTTONSTATE_UP, static_cast<int>(c.numLamps));
        phones.append(dev);
    }
}

// Shared by line and phone initialization; phone picks the PHONEERR or LINEERR code. The checks
// run in order: pointers, a version below 2.0, a parameter block under 24 bytes, then any option
// other than the hidden window. The application keeps the smaller of its requested version and the
// current one, while the current version is written back; numDevs is the full device list, lines
// marked removed included.
LONG Data::initializeApp(bool phone, DWORD* appHandle, LINECALLBACK callback, const char* friendlyName, DWORD* numDevs,
                         DWORD* apiVersion, LINEINITIALIZEEXPARAMS* params)
{
    if (!appHandle || !numDevs || !apiVersion || !callback)
        return phone ? PHONEERR_INVALPOINTER : LINEERR_INVALPOINTER;
    if (*apiVersion < TAPI_VERSION2_0)
        return phone ? PHONEERR_INCOMPATIBLEAPIVERSION : LINEERR_INCOMPATIBLEAPIVERSION;
    if (params) {
        if (params->dwTotalSize < 24)
            return phone ? PHONEERR_STRUCTURETOOSMALL : LINEERR_STRUCTURETOOSMALL;
        // Only callback delivery (the hidden-window option) is offered.
        if (params->dwOptions !=
            (phone ? PHONEINITIALIZEEXOPTION_USEHIDDENWINDOW : LINEINITIALIZEEXOPTION_USEHIDDENWINDOW))
            return phone ? PHONEERR_INVALPARAM : LINEERR_INVALPARAM;
        // 24 bytes are reported as both needed and used.
        params->dwNeededSize = params->dwUsedSize = 24;
    }
    // Runs before this application is inserted, so the first initialization still finds no
    // applications and may load the devices.
    loadDevicesIfIdle();
    App app;
    app.handle = nextApp++;
    app.phone = phone;
    app.callback = std::move(callback);
    app.name = fromAnsi(friendlyName);
    // Queued callbacks and delayed-reply timers run with this object as their context, so deleting
    // it at shutdown also discards what is still queued for the application.
    app.dispatcher = new QObject();
    app.apiVersion = qMin(*apiVersion, TAPI_CURRENT_VERSION);
    apps.insert(app.handle, app);
    // The control server exists while applications do; it is made here with the first one and
    // stopServerIfIdle removes it once none remain.
    startServerIfNeeded();
    *appHandle = app.handle;
    *numDevs = static_cast<DWORD>(phone ? phones.size() : lines.size());
    *apiVersion = TAPI_CURRENT_VERSION;
    return 0;
}

void Data::startServerIfNeeded()
{
    if (!server)
        server = new TapiControlServer();
}

void Data::stopServerIfIdle()
{
    if (apps.isEmpty() && server) {
        delete server;
        server = nullptr;
    }
}

// Closes every open of the application without LINE_CLOSE or PHONE_CLOSE, removes its pending
// requests so they never reply, and deletes its dispatcher later; messages already queued find no
// application in deliver and are dropped.
void Data::shutdownApp(DWORD appHandle)
{
    const auto it = apps.find(appHandle);
    if (it == apps.end())
        return;
    if (it->phone) {
        // values() gives a copy to loop over, since closing erases from the map.
        for (const auto& open : phoneOpens.values())
            if (open.app == appHandle)
                closePhoneOpen(open.handle, false);
    } else {
        for (const auto& open : opens.values())
            if (open.app == appHandle)
                closeOpen(open.handle, false);
    }
    for (auto r = requests.begin(); r != requests.end();) {
        // A request belongs to the application only when the line or phone kind matches too.
        if (r->app == appHandle && r->phone == it->phone)
            r = requests.erase(r);
        else
            ++r;
    }
    if (it->dispatcher)
        it->dispatcher->deleteLater();
    apps.erase(it);
}

// Removes the open and every call handle it held; a call whose last handle goes and which is idle
// is removed, other calls stay in callMap. With notify the open itself gets LINE_CLOSE first, and
// the other opens of the device then get LINEDEVSTATE_CLOSE if their state mask asks for it.
void Data::closeOpen(HLINE line, bool notify)
{
    const auto it = opens.find(line);
    if (it == opens.end())
        return;
    // A copy, because the entry is erased before its device is needed below.
    const LineOpen open = *it;
    if (notify)
        postLine(open, line, LINE_CLOSE, 0, 0, 0);
    for (auto h = handles.begin(); h != handles.end();) {
        if (h->line == line) {
            const DWORD callId = h->callId;
            // The handle goes before dropIdleCall, which keeps any call still referenced by a
            // handle.
            h = handles.erase(h);
            dropIdleCall(callId);
        } else {
            ++h;
        }
    }
    opens.erase(it);
    lineDevStateToOpens(open.device, LINEDEVSTATE_CLOSE, 0, 0);
}

void Data::closePhoneOpen(HPHONE phone, bool notify)
{
    const auto it = phoneOpens.find(phone);
    if (it == phoneOpens.end())
        return;
    if (notify)
        postPhone(*it, PHONE_CLOSE, 0, 0, 0);
    phoneOpens.erase(it);
}

// The first matching fault in list order wins. A fault device of -1 matches any device. A positive
// count goes down by one per use and the fault is removed at zero; a count of 0 or below is never
// changed, so such a fault stays until clearFaults.
bool Data::takeFault(const QString& function, int device, bool reply, LONG* error)
{
    for (int i = 0; i < faults.size(); ++i) {
        Fault& f = faults[i];
        if (f.reply != reply || f.function != function || (f.device != -1 && f.device != device))
            continue;
        *error = f.error;
        if (f.remaining > 0 && --f.remaining == 0)
            faults.removeAt(i);
        return true;
    }
    return false;
}

// While a request is being applied (holding), messages are collected in held instead of sent.
// Otherwise the callback is queued on the application's dispatcher, and an unknown application or
// one without a dispatcher gets nothing.
void Data::post(const Message& m)
{
    if (holding) {
        held.append(m);
        return;
    }
    const auto it = apps.find(m.app);
    if (it == apps.end() || !it->dispatcher)
        return;
    QMetaObject::invokeMethod(
        it->dispatcher, [m] { SimTapi::instance().data().deliver(m); }, Qt::QueuedConnection);
}

// Looks the application up again at delivery, so a message for an application shut down meanwhile,
// or of the wrong line or phone kind, is dropped.
void Data::deliver(const Message& m)
{
    const auto it = apps.find(m.app);
    if (it == apps.end() || it->phone != m.phone || !it->callback)
        return;
    // A copy: the callback may shut the application down.
    const LINECALLBACK callback = it->callback;
    callback(m.hDevice, m.message, m.instance, m.p1, m.p2, m.p3);
}

void Data::postLine(const LineOpen& open, DWORD hDevice, DWORD message, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3)
{
    post(Message{false, open.app, hDevice, message, open.instance, p1, p2, p3});
}

void Data::postPhone(const PhoneOpen& open, DWORD message, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3)
{
    post(Message{true, open.app, open.handle, message, open.instance, p1, p2, p3});
}

Data::PolicySetting Data::policyFor(const QString& function) const
{
    return policies.value(function, defaultPolicy);
}

// Records an asynchronous request and returns its positive id. A reply fault is taken now and kept
// as the forced outcome. Immediate completes before returning, but the reply is queued, so the
// application sees the id before the reply callback; Delayed completes after delayMs on the
// application's dispatcher; Manual and Never leave the request pending until completeRequest or
// completeAllRequests.
LONG Data::startRequest(const char* function, bool phone, DWORD app, DWORD_PTR instance, int device,
                        std::function<LONG()> apply)
{
    Request r;
    r.id = nextRequest++;
    // Request ids wrap back to 1 instead of reaching zero or negative values, which would read as
    // errors.
    if (nextRequest <= 0)
        nextRequest = 1;
    r.function = QString::fromLatin1(function);
    r.phone = phone;
    r.app = app;
    r.instance = instance;
    r.device = device;
    takeFault(r.function, device, true, &r.forced);
    const PolicySetting setting = policyFor(r.function);
    r.policy = setting.policy;
    r.apply = std::move(apply);
    const LONG id = r.id;
    requests.insert(id, r);
    switch (setting.policy) {
    case TapiReplyPolicy::Immediate:
        complete(id);
        break;
    case TapiReplyPolicy::Delayed: {
        const auto a = apps.find(app);
        QTimer::singleShot(setting.delayMs, a != apps.end() && a->dispatcher ? a->dispatcher.data() : nullptr,
                           [id] { SimTapi::instance().data().complete(id); });
        break;
    }
    case TapiReplyPolicy::Manual:
    case TapiReplyPolicy::Never:
        break;
    }
    return id;
}

// Finishes a pending request once: it is removed before anything else, so a second completion of
// the same id returns false. The outcome is the forced fault, replaced by an explicit negative
// result; only an outcome of 0 runs apply, whose return value becomes the outcome.
bool Data::complete(LONG id, std::optional<LONG> result)
{
    const auto it = requests.find(id);
    if (it == requests.end())
        return false;
    Request r = *it;
    requests.erase(it);
    // The messages held by an enclosing completion are set aside and restored afterwards, so
    // nested completions keep their own effects apart.
    const bool wasHolding = holding;
    QList<Message> outer;
    outer.swap(held);
    holding = true;
    LONG outcome = r.forced;
    // Example: forced 0 and result -5 give -5 and apply is skipped; a result of 0 or above is
    // ignored and apply decides.
    if (result && *result < 0)
        outcome = *result;
    if (outcome == 0)
        outcome = r.apply ? r.apply() : 0;
    QList<Message> effects;
    effects.swap(held);
    held = outer;
    holding = wasHolding;
    // The reply carries the request id and the outcome reinterpreted as a DWORD, so -1 arrives as
    // 0xFFFFFFFF; the effects of apply follow the reply and are discarded on any non-zero outcome.
    post(Message{r.phone, r.app, 0, r.phone ? PHONE_REPLY : LINE_REPLY, r.instance, static_cast<DWORD_PTR>(r.id),
                 static_cast<DWORD_PTR>(static_cast<DWORD>(outcome)), 0});
    if (outcome == 0)
        for (const Message& m : effects)
            post(m);
    return true;
}

// Resolves an HCALL through its handle to the shared call; null when either the handle or the call
// is missing.
Data::Call* Data::callOf(HCALL h)
{
    const auto it = handles.find(h);
    if (it == handles.end())
        return nullptr;
    const auto c = callMap.find(it->callId);
    return c == callMap.end() ? nullptr : &*c;
}

Data::Handle* Data::handleOf(HCALL h)
{
    const auto it = handles.find(h);
    return it == handles.end() ? nullptr : &*it;
}

Data::LineOpen* Data::openOf(HLINE h)
{
    const auto it = opens.find(h);
    return it == opens.end() ? nullptr : &*it;
}

Data::PhoneOpen* Data::phoneOpenOf(HPHONE h)
{
    const auto it = phoneOpens.find(h);
    return it == phoneOpens.end() ? nullptr : &*it;
}

// Call ids come from nextCallId, separate from the HCALL counter used by newHandle. The bearer
// mode is voice when the line offers it, otherwise speech; device must index lines.
Data::Call& Data::newCall(DWORD device, DWORD address)
{
    Call c;
    c.id = nextCallId++;
    c.device = device;
    c.address = address;
    c.bearerMode = lines[static_cast<int>(device)].cfg.bearerModes & LINEBEARERMODE_VOICE ? LINEBEARERMODE_VOICE
                                                                                          : LINEBEARERMODE_SPEECH;
    return *callMap.insert(c.id, c);
}

// Each application's view of a call is its own handle, tying the call id to the open and the
// privilege it was given.
HCALL Data::newHandle(Call& call, const LineOpen& open, DWORD privilege)
{
    Handle h{nextCall++, call.id, open.handle, privilege};
    handles.insert(h.handle, h);
    return h.handle;
}

// Every handle of the call on an open that still exists gets LINE_CALLSTATE, then a linked call on
// another line follows through followPeer.
void Data::setState(Call& call, DWORD state, DWORD mode)
{
    call.state = state;
    call.mode = mode;
    for (const Handle& h : handles.values()) {
        if (h.callId != call.id)
            continue;
        if (const LineOpen* open = openOf(h.line))
            postLine(*open, h.handle, LINE_CALLSTATE, state, mode, 0);
    }
    if (call.peerId)
        followPeer(call);
}

// Clearing the buffer stops gathering, and raising the serial voids any timer still pending;
// LINE_GATHERDIGITS goes to the handle that started the gather if it and its open still exist.
void Data::endGather(Call& call, DWORD termination)
{
    const HCALL h = call.gatherHandle;
    call.gatherBuffer = nullptr;
    ++call.gatherSerial;
    if (const auto* handle = handleOf(h))
        if (const auto* open = openOf(handle->line))
            postLine(*open, h, LINE_GATHERDIGITS, termination, 0, 0);
}

void Data::armGatherTimer(Call& call, DWORD ms, DWORD termination)
{
    // Each arming raises the serial, so only the newest timer can end the gather; 0 arms nothing
    // but still voids the previous timer.
    const quint64 serial = ++call.gatherSerial;
    if (ms == 0)
        return;
    const DWORD callId = call.id;
    // Capped at 0x7FFFFFFF ms, the largest int. The timer finds the call by id, so a call gone
    // meanwhile or a gather ended or restarted makes it do nothing.
    QTimer::singleShot(static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF)), [callId, serial, termination] {
        Data& d = SimTapi::instance().data();
        const auto it = d.callMap.find(callId);
        if (it != d.callMap.end() && it->gatherBuffer && it->gatherSerial == serial)
            d.endGather(*it, termination);
    });
}

// Finds the first line in index order, skipping lines lineExists rejects, with an address equal to
// the number; an empty number or empty address never matches.
bool Data::findAddress(const QString& number, int* line, DWORD* address) const
{
    if (number.isEmpty())
        return false;
    for (int l = 0; l < lines.size(); ++l) {
        if (!lineExists(l))
            continue;
        const QList<QString>& addresses = lines[l].cfg.addresses;
        for (int a = 0; a < addresses.size(); ++a) {
            if (!addresses[a].isEmpty() && addresses[a] == number) {
                *line = l;
                *address = static_cast<DWORD>(a);
                return true;
            }
        }
    }
    return false;
}

// A line is in use when it has any call, other than the excepted one, whose state has neither the
// idle nor the disconnected bit.
bool Data::lineInUse(int line, DWORD exceptCallId) const
{
    const DWORD idleOrGone = LINECALLSTATE_IDLE | LINECALLSTATE_DISCONNECTED;
    for (const Call& c : callMap)
        if (c.device == static_cast<DWORD>(line) && c.id != exceptCallId && !(c.state & idleOrGone))
            return true;
    return false;
}

// The number of the call's own address; UNKNOWN when that address has no number or is out of
// range, since value() then gives an empty string.
Data::Party Data::ownParty(const Call& call) const
{
    const QString own = lines[static_cast<int>(call.device)].cfg.addresses.value(static_cast<int>(call.address));
    return Party{own, {}, own.isEmpty() ? LINECALLPARTYID_UNKNOWN : LINECALLPARTYID_ADDRESS};
}

// Walks the address's forward entries in order and returns the first whose mode has an
// unconditional bit (general, or for internal or external calls), or a busy bit while the line is
// in use by a call other than exceptCallId. When both match, the reason is FWDUNCOND. Example: an
// internal call, an entry of BUSYNA and another connected call on the line give that destination
// with FWDBUSY.
QString Data::forwardedTo(int line, DWORD address, bool internal, DWORD exceptCallId, DWORD* reason) const
{
    if (!lineExists(line))
        return {};
    const auto entries = lines[line].forwards.value(address);
    const bool busy = lineInUse(line, exceptCallId);
    const DWORD always =
        LINEFORWARDMODE_UNCOND | (internal ? LINEFORWARDMODE_UNCONDINTERNAL : LINEFORWARDMODE_UNCONDEXTERNAL);
    const DWORD whenBusy = LINEFORWARDMODE_BUSY | LINEFORWARDMODE_BUSYNA |
                           (internal ? LINEFORWARDMODE_BUSYINTERNAL | LINEFORWARDMODE_BUSYNAINTERNAL
                                     : LINEFORWARDMODE_BUSYEXTERNAL | LINEFORWARDMODE_BUSYNAEXTERNAL);
    // A mode may carry several bits; only the bits for this call's origin count.
    for (const auto& [mode, destination] : entries) {
        if ((mode & always) || (busy && (mode & whenBusy))) {
            if (reason)
                *reason = (mode & always) ? LINECALLREASON_FWDUNCOND : LINECALLREASON_FWDBUSY;
            return destination;
        }
    }
    return {};
}

// No-answer and busy-no-answer modes match whether or not the line is busy; the first matching
// entry wins.
QString Data::noAnswerForward(int line, DWORD address, bool internal) const
{
    if (!lineExists(line))
        return {};
    const DWORD unanswered = LINEFORWARDMODE_NOANSW | LINEFORWARDMODE_BUSYNA |
                             (internal ? LINEFORWARDMODE_NOANSWINTERNAL | LINEFORWARDMODE_BUSYNAINTERNAL
                                       : LINEFORWARDMODE_NOANSWEXTERNAL | LINEFORWARDMODE_BUSYNAEXTERNAL);
    for (const auto& [mode, destination] : lines[line].forwards.value(address))
        if (mode & unanswered)
            return destination;
    return {};
}

// Rings a call on one of these lines from another call, or from no call when from is null,
// returning the new call or null when nothing rings. A forward is honoured when its destination is
// another address of these lines; the destination's own forwards are not looked at. A destination
// that is not on these lines, or that is the same address, falls back to ringing the address
// itself.
Data::Call* Data::ringInternal(Call* from, int line, DWORD address, const Party& caller)
{
    const DWORD fromId = from ? from->id : 0;
    // A forwarded address sends the call on, once: a forward to another forwarded address ends there.
    DWORD forwardReason = LINECALLREASON_FWDUNCOND;
    const QString forward = forwardedTo(line, address, true, fromId, &forwardReason);
    int target = -1;
    DWORD targetAddress = 0;
    if (!forward.isEmpty() && findAddress(forward, &target, &targetAddress) &&
        !(target == line && targetAddress == address)) {
        // A forward back to the calling address or to a busy line rings nothing; the caller's side
        // decides what follows.
        const bool backToCaller = from && static_cast<DWORD>(target) == from->device && targetAddress == from->address;
        if (backToCaller || lineInUse(target, fromId))
            return nullptr;
        Call* moved = nullptr;
        const QString own = lines[line].cfg.addresses.value(static_cast<int>(address));
        lines[target].ringCount = 0;
        Call& to = newCall(static_cast<DWORD>(target), targetAddress);
        to.state = LINECALLSTATE_OFFERING;
        to.mode = LINEOFFERINGMODE_ACTIVE;
        to.origin = LINECALLORIGIN_INTERNAL;
        to.reason = forwardReason;
        to.mediaMode = from ? from->mediaMode : LINEMEDIAMODE_INTERACTIVEVOICE;
        to.caller = caller;
        to.called = Party{forward, {}, LINECALLPARTYID_ADDRESS};
        to.redirecting = Party{own, {}, own.isEmpty() ? LINECALLPARTYID_UNKNOWN : LINECALLPARTYID_ADDRESS};
        if (from) {
            to.peerId = from->id;
            from->peerId = to.id;
        }
        moved = &to;
        offerToOpens(to);
        return moved;
    }
    // Without a usable forward the address rings only when its line has no call in use other than
    // the calling one.
    if (lineInUse(line, fromId))
        return nullptr;
    lines[line].ringCount = 0;
    Call& to = newCall(static_cast<DWORD>(line), address);
    to.state = LINECALLSTATE_OFFERING;
    to.mode = LINEOFFERINGMODE_ACTIVE;
    to.origin = LINECALLORIGIN_INTERNAL;
    to.reason = LINECALLREASON_DIRECT;
    to.mediaMode = from ? from->mediaMode : LINEMEDIAMODE_INTERACTIVEVOICE;
    to.caller = caller;
    to.called = Party{lines[line].cfg.addresses.value(static_cast<int>(address)), {}, LINECALLPARTYID_ADDRESS};
    if (from) {
        to.peerId = from->id;
        from->peerId = to.id;
    }
    offerToOpens(to);
    return &to;
}

// Sends a call to another address of these lines: the link to its far end is broken, and the
// destination rings with that far end as the calling side, or with no calling call when there is
// none. The new call takes this call's own number as redirecting and the given reason, replacing
// what ringInternal set. A destination not on these lines changes nothing and gives null.
Data::Call* Data::moveCall(Call& call, const QString& destination, DWORD reason)
{
    int line = -1;
    DWORD address = 0;
    if (!findAddress(destination, &line, &address))
        return nullptr;
    Call* peer = call.peerId && callMap.contains(call.peerId) ? &callMap[call.peerId] : nullptr;
    // Without a far end the caller shown is this line's own number for an outgoing call and the
    // original caller for an incoming one.
    const Party caller = call.outgoing ? ownParty(call) : call.caller;
    const Party own = ownParty(call);
    if (peer) {
        peer->peerId = 0;
        call.peerId = 0;
    }
    // The moved call itself stays as it is; ending it is left to whoever called moveCall.
    Call* moved = ringInternal(peer, line, address, peer ? ownParty(*peer) : caller);
    // When nothing could ring, a far end on these lines hears busy.
    if (moved) {
        moved->redirecting = own;
        moved->reason = reason;
    } else if (peer) {
        setState(*peer, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION);
    }
    return moved;
}

void Data::forwardUnanswered(int line)
{
    // Called after each ring of the line. Once the ring count reaches ringsNoAnswer (0 counts as
    // 1), the first ringing incoming call in id order whose address has a no-answer forward is
    // moved there. Example: with ringsNoAnswer 3 the third ringLine moves it. The call left behind
    // goes disconnected, mode forwarded, then idle.
    LineDev& dev = lines[line];
    // A ring count of 0 would forward before the first ring was heard.
    if (dev.ringCount < qMax<DWORD>(dev.ringsNoAnswer, 1))
        return;
    DWORD callId = 0;
    QString destination;
    for (const Call& c : std::as_const(callMap)) {
        // An accepted call still rings.
        const DWORD ringing = LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED;
        if (c.device != static_cast<DWORD>(line) || !(c.state & ringing) || c.outgoing)
            continue;
        // Internal and external calls match different no-answer modes.
        destination = noAnswerForward(line, c.address, c.origin == LINECALLORIGIN_INTERNAL);
        if (!destination.isEmpty()) {
            callId = c.id;
            break;
        }
    }
    if (!callId)
        return;
    // A destination of these lines that is in use (the caller's own line among them) leaves the call ringing here.
    int target = -1;
    DWORD targetAddress = 0;
    // Only a destination on these lines is checked for use; a destination outside them still ends
    // the call here as forwarded, with moveCall ringing nothing.
    if (findAddress(destination, &target, &targetAddress) && lineInUse(target, 0))
        return;
    dev.ringCount = 0;
    // The call was found in the loop above, so indexing cannot add one.
    Call& call = callMap[callId];
    call.redirection = Party{destination, {}, LINECALLPARTYID_ADDRESS};
    callInfoChanged(call, LINECALLINFOSTATE_REDIRECTIONID);
    moveCall(call, destination, LINECALLREASON_FWDNOANSWER);
    // Fetched again after moveCall, which adds a call to callMap.
    Call& left = callMap[callId];
    // Both states are sent in turn; the call is removed only once no application holds a handle on
    // it.
    setState(left, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_FORWARDED);
    setState(left, LINECALLSTATE_IDLE, 0);
    dropIdleCall(callId);
}

// Completes a transfer: the far ends of the held call and of the consultation call become linked
// to each other, and all four links are cleared first. Each far end's party information is updated
// and announced with LINE_CALLINFO. The far ends are linked only when both are calls on these
// lines.
void Data::joinFarEnds(Call& held, Call& consult)
{
    Call* heldPeer = held.peerId && callMap.contains(held.peerId) ? &callMap[held.peerId] : nullptr;
    Call* consultPeer = consult.peerId && callMap.contains(consult.peerId) ? &callMap[consult.peerId] : nullptr;
    for (Call* c : {&held, &consult, heldPeer, consultPeer})
        if (c)
            c->peerId = 0;
    // Who each far end talks to from now on: the other far end's own number when it is one of these lines,
    // otherwise the outside party of the other call.
    const Party outsideOfHeld =
        held.outgoing ? (held.connected.number.isEmpty() ? held.called : held.connected) : held.caller;
    // The held call's outside party is its connected id, or its called id when none, for an
    // outgoing call, and its caller for an incoming one; the consultation call's is its connected
    // id or else its called id.
    const Party outsideOfConsult = consult.connected.number.isEmpty() ? consult.called : consult.connected;
    const Party transferrer = ownParty(held);
    if (consultPeer) {
        consultPeer->caller = heldPeer ? ownParty(*heldPeer) : outsideOfHeld;
        consultPeer->redirecting = transferrer;
        callInfoChanged(*consultPeer, LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_REDIRECTINGID);
    }
    if (heldPeer) {
        heldPeer->connected = consultPeer ? ownParty(*consultPeer) : outsideOfConsult;
        callInfoChanged(*heldPeer, LINECALLINFOSTATE_CONNECTEDID);
    }
    if (!heldPeer || !consultPeer)
        return;
    // Once linked, a connected consultation far end connects the held far end through followPeer;
    // otherwise the held far end, if connected, hears ringback.
    heldPeer->peerId = consultPeer->id;
    consultPeer->peerId = heldPeer->id;
    // Transferred before the consulted line answered: the far end hears it ring until it does.
    if (consultPeer->state == LINECALLSTATE_CONNECTED)
        followPeer(*consultPeer);
    else if (heldPeer->state == LINECALLSTATE_CONNECTED)
        setState(*heldPeer, LINECALLSTATE_RINGBACK, 0);
}

// Carries a call's state to its linked call: ending one end disconnects the other, and connecting
// one end connects the other if that is still alive and not connected. A link to a call that no
// longer exists is simply cleared.
void Data::followPeer(Call& call)
{
    const auto it = callMap.find(call.peerId);
    if (it == callMap.end()) {
        call.peerId = 0;
        return;
    }
    Call& peer = *it;
    const DWORD ended = LINECALLSTATE_IDLE | LINECALLSTATE_DISCONNECTED;
    if (call.state & ended) {
        // Hanging up at one end disconnects the other; the link ends with it.
        call.peerId = 0;
        // Both links are cleared before the peer's setState, so that call does not come back here
        // and the recursion stops after one step.
        peer.peerId = 0;
        if (!(peer.state & ended))
            setState(peer, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
        return;
    }
    // The peer's own setState calls back here with this call already connected, which ends the
    // exchange.
    if (call.state == LINECALLSTATE_CONNECTED && peer.state != LINECALLSTATE_CONNECTED && !(peer.state & ended)) {
        // An outgoing peer without a connected id learns the number this end was called on.
        if (peer.outgoing && peer.connected.number.isEmpty()) {
            peer.connected = call.called;
            callInfoChanged(peer, LINECALLINFOSTATE_CONNECTEDID);
        }
        setState(peer, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    }
}

// States is a mask of LINECALLINFOSTATE bits, sent to every handle of the call whose open still
// exists.
void Data::callInfoChanged(Call& call, DWORD states)
{
    for (const Handle& h : handles.values()) {
        if (h.callId != call.id)
            continue;
        if (const LineOpen* open = openOf(h.line))
            postLine(*open, h.handle, LINE_CALLINFO, states, 0, 0);
    }
}

// Gives each open of the call's device a handle: owner when it asked for owner and its media modes
// include the call's media mode, else monitor when it asked for monitor, else no handle and no
// message.
void Data::offerToOpens(Call& call)
{
    for (const LineOpen& open : opens.values()) {
        if (open.device != call.device)
            continue;
        DWORD privilege = 0;
        // An owner open whose media modes miss the call's is offered the call only as monitor, and
        // only if it also asked for that.
        if ((open.privileges & LINECALLPRIVILEGE_OWNER) && (open.mediaModes & call.mediaMode))
            privilege = LINECALLPRIVILEGE_OWNER;
        else if (open.privileges & LINECALLPRIVILEGE_MONITOR)
            privilege = LINECALLPRIVILEGE_MONITOR;
        if (!privilege)
            continue;
        const HCALL h = newHandle(call, open, privilege);
        // The privilege travels in LINE_APPNEWCALL for 2.0 and later and in the third parameter of
        // LINE_CALLSTATE for older versions.
        const auto app = apps.find(open.app);
        // Applications of TAPI 2.0 and later learn of a new call first; older ones from its first call state.
        if (app != apps.end() && app->apiVersion >= TAPI_VERSION2_0) {
            postLine(open, open.handle, LINE_APPNEWCALL, call.address, h, privilege);
            postLine(open, h, LINE_CALLSTATE, call.state, call.mode, 0);
        } else {
            postLine(open, h, LINE_CALLSTATE, call.state, call.mode, privilege);
        }
    }
}

// A call is removed only when it is idle and no handle refers to it; otherwise it stays until both
// hold.
void Data::dropIdleCall(DWORD callId)
{
    const auto it = callMap.find(callId);
    if (it == callMap.end() || it->state != LINECALLSTATE_IDLE)
        return;
    for (const Handle& h : handles)
        if (h.callId == callId)
            return;
    callMap.erase(it);
}

// Each open of the device gets the state when its lineStates mask includes it; LINEDEVSTATE_REINIT
// goes to every open regardless.
void Data::lineDevStateToOpens(DWORD device, DWORD state, DWORD p2, DWORD p3)
{
    for (const LineOpen& open : opens.values())
        if (open.device == device && ((open.lineStates & state) || state == LINEDEVSTATE_REINIT))
            postLine(open, open.handle, LINE_LINEDEVSTATE, state, p2, p3);
}

void Data::phoneStateToOpens(DWORD device, DWORD state, DWORD p2)
{
    for (const PhoneOpen& open : phoneOpens.values())
        if (open.device == device && (open.phoneStates & state))
            postPhone(open, PHONE_STATE, state, p2, 0);
}

// Features come only with owner privilege, are chosen by the call state, and are then cut down to
// what the line's configuration allows.
DWORD Data::callFeatures(const Call& call, DWORD privilege) const
{
    if (!(privilege & LINECALLPRIVILEGE_OWNER))
        return 0;
    DWORD f = 0;
    switch (call.state) {
    case LINECALLSTATE_OFFERING:
        f = LINECALLFEATURE_ACCEPT | LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP | LINECALLFEATURE_REDIRECT |
            LINECALLFEATURE_SETCALLDATA;
        break;
    case LINECALLSTATE_ACCEPTED:
        f = LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP | LINECALLFEATURE_REDIRECT | LINECALLFEATURE_SETCALLDATA;
        break;
    case LINECALLSTATE_DIALTONE:
    case LINECALLSTATE_DIALING:
        f = LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP;
        break;
    case LINECALLSTATE_RINGBACK:
    case LINECALLSTATE_PROCEEDING:
    case LINECALLSTATE_BUSY:
    case LINECALLSTATE_SPECIALINFO:
    case LINECALLSTATE_DISCONNECTED:
    case LINECALLSTATE_UNKNOWN:
        f = LINECALLFEATURE_DROP;
        break;
    case LINECALLSTATE_CONNECTED:
        f = LINECALLFEATURE_DROP | LINECALLFEATURE_HOLD | LINECALLFEATURE_BLINDTRANSFER |
            LINECALLFEATURE_SETUPTRANSFER | LINECALLFEATURE_SETUPCONF | LINECALLFEATURE_PARK |
            LINECALLFEATURE_GENERATEDIGITS | LINECALLFEATURE_GENERATETONE | LINECALLFEATURE_MONITORDIGITS |
            LINECALLFEATURE_MONITORMEDIA | LINECALLFEATURE_GATHERDIGITS | LINECALLFEATURE_SETCALLDATA |
            LINECALLFEATURE_DIAL | LINECALLFEATURE_COMPLETECALL;
        // Preparing to add to a conference is offered only on a connected call that belongs to a
        // conference.
        if (call.conference)
            f |= LINECALLFEATURE_PREPAREADDCONF;
        break;
    case LINECALLSTATE_ONHOLD:
        f = LINECALLFEATURE_UNHOLD | LINECALLFEATURE_DROP | LINECALLFEATURE_SWAPHOLD;
        break;
    case LINECALLSTATE_ONHOLDPENDTRANSFER:
        f = LINECALLFEATURE_COMPLETETRANSF | LINECALLFEATURE_DROP;
        break;
    case LINECALLSTATE_ONHOLDPENDCONF:
        f = LINECALLFEATURE_ADDTOCONF | LINECALLFEATURE_DROP;
        break;
    case LINECALLSTATE_CONFERENCED:
        f = LINECALLFEATURE_REMOVEFROMCONF | LINECALLFEATURE_DROP;
        break;
    default:
        break;
    }
    // Example: in CONNECTED with a line allowing only DROP and HOLD, the result is DROP | HOLD.
    return f & lines[static_cast<int>(call.device)].cfg.callFeatures;
}

// State is a mask: OFFERING | ACCEPTED counts every ringing call of the device.
int Data::countCalls(DWORD device, DWORD state) const
{
    int n = 0;
    for (const Call& c : callMap)
        if (c.device == device && (c.state & state))
            ++n;
    return n;
}

// On failure lastError names the call; on success it is left as it was.
Data::Call* Data::scriptCall(DWORD callId)
{
    const auto it = callMap.find(callId);
    if (it == callMap.end()) {
        lastError = QStringLiteral("No call %1").arg(callId);
        return nullptr;
    }
    return &*it;
}

bool Data::scriptLine(int line)
{
    if (lineExists(line))
        return true;
    lastError = lines.isEmpty() ? QStringLiteral("No line %1: there are no lines").arg(line)
                                : QStringLiteral("No line %1: the lines are 0 to %2").arg(line).arg(lines.size() - 1);
    return false;
}

bool Data::scriptPhone(int phone)
{
    if (phoneExists(phone))
        return true;
    lastError = QStringLiteral("No phone %1").arg(phone);
    return false;
}

// ---- scripting --------------------------------------------------------------------------------------------

void SimTapi::setReplyPolicy(TapiReplyPolicy policy, int delayMs)
{
    // Used for every function without its own policy; delayMs matters only for Delayed.
    d->defaultPolicy = {policy, delayMs};
}

void SimTapi::setReplyPolicy(const QString& function, TapiReplyPolicy policy, int delayMs)
{
    // Matched by the function name that startRequest receives.
    d->policies.insert(function, {policy, delayMs});
}

QList<LONG> SimTapi::pendingRequests() const
{
    return d->requests.keys();
}

bool SimTapi::completeRequest(LONG requestId, LONG result)
{
    return d->complete(requestId, result);
}

// Works on a snapshot of the ids, so requests started while these complete stay pending; each is
// completed without an explicit result, and the count is of ids still found.
int SimTapi::completeAllRequests()
{
    int n = 0;
    for (const LONG id : d->requests.keys())
        n += d->complete(id) ? 1 : 0;
    return n;
}

// The fault fails the call's immediate result for the next times calls on that device, or any
// device with -1.
void SimTapi::failNext(const QString& function, LONG error, int times, int device)
{
    d->faults.append({function, error, times, device, false});
}

void SimTapi::failAlways(const QString& function, LONG error, int device)
{
    // A count of -1 is never counted down, so the fault lasts until clearFaults.
    d->faults.append({function, error, -1, device, false});
}

void SimTapi::failReply(const QString& function, LONG error, int times, int device)
{
    // Reply faults are taken by startRequest and appear in the reply message rather than as the
    // function's immediate result.
    d->faults.append({function, error, times, device, true});
}

// Devices are loaded first so the flag lands on lines that exist; an out-of-range line is ignored,
// and a later rebuild of the lines resets the flag.
void SimTapi::refuseExtVersion(int line, bool refuse)
{
    d->loadDevicesIfIdle();
    if (line >= 0 && line < d->lines.size())
        d->lines[line].refuseExt = refuse;
}

void SimTapi::clearFaults()
{
    d->faults.clear();
    for (auto& line : d->lines)
        line.refuseExt = false;
}

const QList<TapiJournalEntry>& SimTapi::journal() const
{
    return d->journal;
}

QList<TapiJournalEntry> SimTapi::journalOf(const QString& function) const
{
    QList<TapiJournalEntry> list;
    for (const auto& e : d->journal)
        if (e.function == function)
            list.append(e);
    return list;
}

void SimTapi::clearJournal()
{
    // Counting the cleared entries as dropped puts the index of any open Entry out of range, so
    // its done() writes nothing.
    d->journalDropped += d->journal.size();
    d->journal.clear();
}

void SimTapi::setJournalLimit(qsizetype entries)
{
    // At least one entry is always kept; the oldest go first.
    d->journalLimit = std::max<qsizetype>(1, entries);
    while (d->journal.size() > d->journalLimit) {
        d->journal.removeFirst();
        ++d->journalDropped;
    }
}

bool SimTapi::insideTapiCall() const
{
    // True while any Entry exists, which includes nested TAPI calls made from inside another.
    return d->depth > 0;
}

int SimTapi::lineCount() const
{
    return d->lines.size();
}

QString SimTapi::lineName(int line) const
{
    return line >= 0 && line < d->lines.size() ? d->lines[line].cfg.name : QString();
}

int SimTapi::openCount(int line) const
{
    int n = 0;
    for (const auto& open : d->opens)
        n += static_cast<int>(open.device) == line ? 1 : 0;
    return n;
}

// A blocked party is flagged only as blocked; with neither number nor name it is UNKNOWN;
// otherwise the ADDRESS and NAME bits follow what is given. Example: number "100" and no name give
// ADDRESS alone.
static Data::Party party(const QString& number, const QString& name, bool blocked = false)
{
    Data::Party p{number, name, 0};
    if (blocked)
        p.flags = LINECALLPARTYID_BLOCKED;
    else if (number.isEmpty() && name.isEmpty())
        p.flags = LINECALLPARTYID_UNKNOWN;
    else
        p.flags = (number.isEmpty() ? 0 : LINECALLPARTYID_ADDRESS) | (name.isEmpty() ? 0 : LINECALLPARTYID_NAME);
    return p;
}

// Offers a call from outside on one address of a line and returns its id, or 0 with lastError set.
// A caller id held back for later is marked UNAVAIL, to be set with setCallerId; the called number
// defaults to the address's own number.
DWORD SimTapi::offerCall(int line, const SimOffer& offer)
{
    if (!d->scriptLine(line))
        return 0;
    const Data::LineDev& dev = d->lines[line];
    if (offer.address >= static_cast<DWORD>(dev.cfg.addresses.size())) {
        d->lastError = QStringLiteral("Line %1 has no address %2").arg(line).arg(offer.address);
        return 0;
    }
    d->lines[line].ringCount = 0; // the ring count is per offered call
    Data::Call& call = d->newCall(static_cast<DWORD>(line), offer.address);
    call.state = LINECALLSTATE_OFFERING;
    call.mode = LINEOFFERINGMODE_ACTIVE;
    call.origin = LINECALLORIGIN_EXTERNAL;
    call.reason = offer.reason;
    call.mediaMode = offer.mediaMode;
    call.caller = offer.callerIdLater ? Data::Party{{}, {}, LINECALLPARTYID_UNAVAIL}
                                      : party(offer.from, offer.name, offer.blocked);
    call.called =
        party(offer.to.isEmpty() ? dev.cfg.addresses.value(static_cast<int>(offer.address)) : offer.to, offer.toName);
    if (!offer.redirectingFrom.isEmpty() || !offer.redirectingName.isEmpty())
        call.redirecting = party(offer.redirectingFrom, offer.redirectingName);
    // A call from outside to a forwarded address rings the line it is forwarded to.
    DWORD forwardReason = LINECALLREASON_FWDUNCOND;
    QString forward;
    DWORD targetAddress = 0;
    // The new call is already in callMap as offering, so its id is excepted or its own line would
    // count as busy.
    const int target = d->externalOfferTarget(line, offer.address, call.id, &targetAddress, &forward, &forwardReason);
    // Forwarded to another line: the call rings there, redirected from the offered address, with
    // the forward reason and destination.
    if (target != line) {
        call.device = static_cast<DWORD>(target);
        call.address = targetAddress;
        call.reason = forwardReason;
        call.redirecting =
            Data::Party{dev.cfg.addresses.value(static_cast<int>(offer.address)), {}, LINECALLPARTYID_ADDRESS};
        call.called = party(forward, {});
    }
    d->offerToOpens(call);
    return call.id;
}

// Returns the line an external call to this address rings on: the unconditional or busy forward's
// line when that is another of these lines and not in use, otherwise the line itself. Unlike
// ringInternal, a forward to another address of the same line is not followed.
int Data::externalOfferTarget(int line, DWORD address, DWORD exceptCallId, DWORD* targetAddress, QString* destination,
                              DWORD* reason) const
{
    *targetAddress = address;
    const QString forward = forwardedTo(line, address, false, exceptCallId, reason);
    int target = -1;
    DWORD forwardAddress = 0;
    if (forward.isEmpty() || !findAddress(forward, &target, &forwardAddress) || target == line ||
        lineInUse(target, exceptCallId))
        return line;
    *targetAddress = forwardAddress;
    *destination = forward;
    return target;
}

// Predicts where an external offer would ring, with every existing call counted for busy; -1 for a
// line that does not exist.
int SimTapi::offeredLine(int line, DWORD address) const
{
    if (!d->lineExists(line))
        return -1;
    DWORD targetAddress = 0;
    QString destination;
    DWORD reason = 0;
    return d->externalOfferTarget(line, address, 0, &targetAddress, &destination, &reason);
}

// Lists the forwards as "address>destination" pairs, such as "100>200, 101>300".
QString SimTapi::forwardingText(int line) const
{
    if (!d->lineExists(line))
        return {};
    QStringList entries;
    const Data::LineDev& dev = d->lines[line];
    for (auto it = dev.forwards.cbegin(); it != dev.forwards.cend(); ++it)
        for (const auto& entry : it.value())
            entries << dev.cfg.addresses.value(static_cast<int>(it.key())) + QLatin1Char('>') + entry.second;
    return entries.join(QStringLiteral(", "));
}

// The member pointer picks which party of the call is replaced; state is the LINECALLINFOSTATE bit
// announced.
static bool setParty(Data& d, DWORD callId, Data::Party Data::Call::*member, DWORD state, const QString& number,
                     const QString& name)
{
    Data::Call* call = d.scriptCall(callId);
    if (!call)
        return false;
    call->*member = party(number, name);
    d.callInfoChanged(*call, state);
    return true;
}

bool SimTapi::setCallerId(DWORD callId, const QString& number, const QString& name)
{
    return setParty(*d, callId, &Data::Call::caller, LINECALLINFOSTATE_CALLERID, number, name);
}

bool SimTapi::setCalledId(DWORD callId, const QString& number, const QString& name)
{
    return setParty(*d, callId, &Data::Call::called, LINECALLINFOSTATE_CALLEDID, number, name);
}

bool SimTapi::setConnectedId(DWORD callId, const QString& number, const QString& name)
{
    return setParty(*d, callId, &Data::Call::connected, LINECALLINFOSTATE_CONNECTEDID, number, name);
}

bool SimTapi::setRedirectionId(DWORD callId, const QString& number, const QString& name)
{
    return setParty(*d, callId, &Data::Call::redirection, LINECALLINFOSTATE_REDIRECTIONID, number, name);
}

bool SimTapi::setChargingInfo(DWORD callId, const QByteArray& info)
{
    Data::Call* call = d->scriptCall(callId);
    if (!call)
        return false;
    // Stored with a terminating NUL; empty input leaves no charging information at all.
    call->chargingInfo = info.isEmpty() ? QByteArray() : info + '\0';
    d->callInfoChanged(*call, LINECALLINFOSTATE_CHARGINGINFO);
    return true;
}

bool SimTapi::setCallState(DWORD callId, DWORD state, DWORD mode)
{
    Data::Call* call = d->scriptCall(callId);
    if (!call)
        return false;
    d->setState(*call, state, mode);
    // A call set idle with no handles left is removed at once.
    d->dropIdleCall(callId);
    return true;
}

bool SimTapi::connectCall(DWORD callId)
{
    Data::Call* call = d->scriptCall(callId);
    if (!call)
        return false;
    // The connected id is set before the state changes, so applications receive LINE_CALLINFO
    // before LINE_CALLSTATE.
    if (call->outgoing && call->connected.number.isEmpty() && !call->dialled.isEmpty()) {
        call->connected = party(call->dialled, {});
        d->callInfoChanged(*call, LINECALLINFOSTATE_CONNECTEDID);
    }
    d->setState(*call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    return true;
}

bool SimTapi::remoteHangUp(DWORD callId, DWORD mode)
{
    return setCallState(callId, LINECALLSTATE_DISCONNECTED, mode);
}

bool SimTapi::idleCall(DWORD callId)
{
    return setCallState(callId, LINECALLSTATE_IDLE, 0);
}

// Plays digits from the far end, one byte at a time after ansi::fromUnicode. Monitoring reports
// each as DTMF when any digit mode is monitored. Gathering stores the byte when there is room,
// including a terminating digit, then ends on that digit or a full buffer, or otherwise re-arms
// the inter-digit timer. Example: size 3 and terminator "#" with "12#" stores all three and ends
// with TERMDIGIT; "1234" ends with BUFFERFULL at the third digit and ignores the fourth.
bool SimTapi::sendDigits(DWORD callId, const QString& digits)
{
    Data::Call* call = d->scriptCall(callId);
    if (!call)
        return false;
    const QByteArray bytes = ansi::fromUnicode(digits);
    for (const char c : bytes) {
        if (call->monitorDigitModes) {
            for (const auto& h : d->handles.values())
                if (h.callId == callId)
                    if (const auto* open = d->openOf(h.line))
                        d->postLine(*open, h.handle, LINE_MONITORDIGITS, static_cast<unsigned char>(c),
                                    LINEDIGITMODE_DTMF, 0);
        }
        if (call->gatherBuffer) {
            DWORD term = 0;
            // A terminating digit is still stored when the buffer has room, and termination takes
            // precedence over a buffer it has just filled.
            if (call->gatherTerm.contains(c)) {
                term = LINEGATHERTERM_TERMDIGIT;
            }
            if (call->gatherCount < call->gatherSize)
                call->gatherBuffer[call->gatherCount++] = c;
            if (!term && call->gatherCount >= call->gatherSize)
                term = LINEGATHERTERM_BUFFERFULL;
            if (term)
                d->endGather(*call, term);
            else
                d->armGatherTimer(*call, call->gatherInterTimeout, LINEGATHERTERM_INTERTIMEOUT);
        }
    }
    return true;
}

// The media mode is always set and announced as LINECALLINFOSTATE_MEDIAMODE; LINE_MONITORMEDIA
// comes first, and only when the monitored modes include the new one.
bool SimTapi::detectMedia(DWORD callId, DWORD mediaMode)
{
    Data::Call* call = d->scriptCall(callId);
    if (!call)
        return false;
    call->mediaMode = mediaMode;
    if (call->monitorMediaModes & mediaMode) {
        for (const auto& h : d->handles.values())
            if (h.callId == callId)
                if (const auto* open = d->openOf(h.line))
                    d->postLine(*open, h.handle, LINE_MONITORMEDIA, mediaMode, 0, 0);
    }
    d->callInfoChanged(*call, LINECALLINFOSTATE_MEDIAMODE);
    return true;
}

bool SimTapi::ringLine(int line, DWORD ringMode)
{
    if (!d->scriptLine(line))
        return false;
    // The count goes out with the ringing state; offerCall and ringInternal reset it for each new
    // call.
    const DWORD count = ++d->lines[line].ringCount;
    d->lineDevStateToOpens(static_cast<DWORD>(line), LINEDEVSTATE_RINGING, ringMode, count);
    d->forwardUnanswered(line);
    return true;
}

bool SimTapi::lineDevState(int line, DWORD state, DWORD param2, DWORD param3)
{
    if (!d->scriptLine(line))
        return false;
    d->lineDevStateToOpens(static_cast<DWORD>(line), state, param2, param3);
    return true;
}

// Each open of the line gets LINE_CLOSE before it is closed; the loop runs on a copy because
// closing erases opens.
bool SimTapi::closeLine(int line)
{
    if (!d->scriptLine(line))
        return false;
    for (const auto& open : d->opens.values())
        if (static_cast<int>(open.device) == line)
            d->closeOpen(open.handle, true);
    return true;
}

int SimTapi::addLine(const SimLineConfig& line)
{
    Data::LineDev dev;
    dev.cfg = line;
    d->lines.append(dev);
    // Added to the configuration too, so the line is kept when devices are built again from it;
    // each line application gets LINE_CREATE with the new device id.
    d->config.lines.append(line);
    const int id = d->lines.size() - 1;
    for (const auto& app : d->apps)
        if (!app.phone)
            d->post(Data::Message{false, app.handle, 0, LINE_CREATE, 0, static_cast<DWORD_PTR>(id), 0, 0});
    return id;
}

bool SimTapi::removeLine(int line)
{
    if (!closeLine(line))
        return false;
    // Marked rather than erased, so the indexes of later lines do not shift; its opens are already
    // closed with notice.
    d->lines[line].removed = true;
    for (const auto& app : d->apps)
        if (!app.phone)
            d->post(Data::Message{false, app.handle, 0, LINE_REMOVE, 0, static_cast<DWORD_PTR>(line), 0, 0});
    return true;
}

// Only lines configured with an agent accept this. Every open of the line gets LINE_AGENTSTATUS
// with the new state in the third parameter, and the next-state bit is set only for a non-zero
// next state.
bool SimTapi::setAgentState(int line, DWORD state, DWORD nextState)
{
    if (!d->scriptLine(line))
        return false;
    Data::LineDev& dev = d->lines[line];
    if (!dev.cfg.hasAgent) {
        d->lastError = QStringLiteral("Line %1 has no agent").arg(line);
        return false;
    }
    dev.agentState = state;
    dev.agentNextState = nextState;
    for (const auto& open : d->opens.values())
        if (static_cast<int>(open.device) == line)
            d->postLine(open, open.handle, LINE_AGENTSTATUS, 0,
                        LINEAGENTSTATUS_STATE | (nextState ? LINEAGENTSTATUS_NEXTSTATE : 0), state);
    return true;
}

// Hands the request to the first line application registered as a request recipient: the fields
// are stored for it to fetch and LINE_REQUEST is queued with its registration instance. An empty
// destination is refused before any application is looked at.
LONG SimTapi::requestMakeCall(const QString& destAddress, const QString& appName, const QString& calledParty,
                              const QString& comment)
{
    if (destAddress.isEmpty())
        return TAPIERR_INVALDESTADDRESS;
    for (const auto& app : d->apps) {
        if (app.phone || !app.recipient)
            continue;
        LINEREQMAKECALL r;
        auto copy = [](char* target, size_t size, const QString& text) {
            // Each text is cut to one byte less than its field.
            const QByteArray bytes = ansi::fromUnicode(text).left(static_cast<qsizetype>(size) - 1);
            memcpy(target, bytes.constData(), static_cast<size_t>(bytes.size()));
        };
        copy(r.szDestAddress, sizeof r.szDestAddress, destAddress);
        copy(r.szAppName, sizeof r.szAppName, appName);
        copy(r.szCalledParty, sizeof r.szCalledParty, calledParty);
        copy(r.szComment, sizeof r.szComment, comment);
        d->makeCallRequests.append(r);
        d->post(Data::Message{false, app.handle, 0, LINE_REQUEST, app.registrationInstance, LINEREQUESTMODE_MAKECALL, 0,
                              0});
        return TAPIERR_CONNECTED;
    }
    return TAPIERR_NOREQUESTRECIPIENT;
}

int SimTapi::phoneCount() const
{
    return d->phones.size();
}

// Only opens whose button state mask includes the new state and whose button modes include feature
// buttons are told, always as a feature button.
bool SimTapi::pressButton(int phone, DWORD buttonId, DWORD state)
{
    if (!d->scriptPhone(phone))
        return false;
    Data::PhoneDev& dev = d->phones[phone];
    if (buttonId >= static_cast<DWORD>(dev.buttonStates.size())) {
        d->lastError = QStringLiteral("Phone %1 has no button %2").arg(phone).arg(buttonId);
        return false;
    }
    dev.buttonStates[static_cast<int>(buttonId)] = state;
    for (const auto& open : d->phoneOpens.values())
        if (static_cast<int>(open.device) == phone && (open.buttonStates & state) &&
            (open.buttonModes & PHONEBUTTONMODE_FEATURE))
            d->postPhone(open, PHONE_BUTTON, buttonId, PHONEBUTTONMODE_FEATURE, state);
    return true;
}

// The hook switch device picks both the field stored and the PHONESTATE bit sent; the mode travels
// as the second parameter.
bool SimTapi::setHookSwitch(int phone, DWORD hookSwitchDev, DWORD mode)
{
    if (!d->scriptPhone(phone))
        return false;
    Data::PhoneDev& dev = d->phones[phone];
    DWORD state = 0;
    if (hookSwitchDev == PHONEHOOKSWITCHDEV_HANDSET) {
        dev.hookHandset = mode;
        state = PHONESTATE_HANDSETHOOKSWITCH;
    } else if (hookSwitchDev == PHONEHOOKSWITCHDEV_SPEAKER) {
        dev.hookSpeaker = mode;
        state = PHONESTATE_SPEAKERHOOKSWITCH;
    } else if (hookSwitchDev == PHONEHOOKSWITCHDEV_HEADSET) {
        dev.hookHeadset = mode;
        state = PHONESTATE_HEADSETHOOKSWITCH;
    } else {
        d->lastError = QStringLiteral("No hook switch device %1").arg(hookSwitchDev);
        return false;
    }
    d->phoneStateToOpens(static_cast<DWORD>(phone), state, mode);
    return true;
}

bool SimTapi::setPhoneDisplay(int phone, const QString& text)
{
    if (!d->scriptPhone(phone))
        return false;
    d->phones[phone].display = text;
    d->phoneStateToOpens(static_cast<DWORD>(phone), PHONESTATE_DISPLAY, 0);
    return true;
}

bool SimTapi::setPhoneLamp(int phone, DWORD lampId, DWORD mode)
{
    if (!d->scriptPhone(phone))
        return false;
    Data::PhoneDev& dev = d->phones[phone];
    if (lampId >= static_cast<DWORD>(dev.lamps.size())) {
        d->lastError = QStringLiteral("Phone %1 has no lamp %2").arg(phone).arg(lampId);
        return false;
    }
    dev.lamps[static_cast<int>(lampId)] = mode;
    // The lamp id travels as the second parameter; the mode itself is read back from the device.
    d->phoneStateToOpens(static_cast<DWORD>(phone), PHONESTATE_LAMP, lampId);
    return true;
}

bool SimTapi::ringPhone(int phone, DWORD ringMode)
{
    if (!d->scriptPhone(phone))
        return false;
    d->phones[phone].ringMode = ringMode;
    d->phoneStateToOpens(static_cast<DWORD>(phone), PHONESTATE_RINGMODE, ringMode);
    return true;
}

// A snapshot for scripting: numbers and names of the parties, with the count of handles
// applications hold on the call.
static SimCallView viewOf(const Data::Call& c, int handles)
{
    SimCallView v;
    v.callId = c.id;
    v.line = static_cast<int>(c.device);
    v.address = c.address;
    v.state = c.state;
    v.outgoing = c.outgoing;
    v.caller = c.caller.number;
    v.callerName = c.caller.name;
    v.called = c.called.number;
    v.calledName = c.called.name;
    v.connected = c.connected.number;
    v.handles = handles;
    return v;
}

// The handles of each of the calls from `first` to `last`, counted in one pass over the handles: counting them call by
// call walked every handle once for each call.
static QHash<DWORD, int> handleCounts(const Data& d, DWORD first, DWORD last)
{
    QHash<DWORD, int> counts;
    for (const auto& h : d.handles)
        if (h.callId >= first && h.callId <= last)
            ++counts[h.callId];
    return counts;
}

QList<SimCallView> SimTapi::calls() const
{
    return calls(0, std::numeric_limits<int>::max());
}

// Pages through calls in ascending id order: up to limit calls with ids above after, and more
// tells whether any follow. Example: ids 1, 2, 5, 9 with after 2 and limit 2 give 5 and 9 and more
// false. A limit of 0 or below gives an empty page.
QList<SimCallView> SimTapi::calls(DWORD after, int limit, bool* more) const
{
    QList<SimCallView> list;
    const auto begin = d->callMap.upperBound(after);
    auto end = begin;
    for (int n = 0; end != d->callMap.end() && n < limit; ++n)
        ++end;
    if (more)
        *more = end != d->callMap.end();
    if (begin == end)
        return list;
    // Handles are counted only for the id range of this page.
    const QHash<DWORD, int> counts = handleCounts(*d, begin.key(), std::prev(end).key());
    for (auto it = begin; it != end; ++it)
        list.append(viewOf(*it, counts.value(it.key())));
    return list;
}

std::optional<SimCallView> SimTapi::call(DWORD callId) const
{
    const auto it = d->callMap.find(callId);
    if (it == d->callMap.end())
        return std::nullopt;
    // The handle count is taken for this one call only; an unknown id gives no view.
    return viewOf(*it, handleCounts(*d, callId, callId).value(callId));
}

QString SimTapi::lastError() const
{
    return d->lastError;
}

QString SimTapi::controlSocketPath() const
{
    // Empty while no control server exists, which is while no application has started one.
    return d->server ? d->server->path() : QString();
}
