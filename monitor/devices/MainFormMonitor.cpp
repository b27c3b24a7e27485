#include "monitor/devices/MainFormMonitor.h"

#include "common/BoxQueue.h"
#include "common/ErrInfo.h"
#include "common/ErrorReport.h"
#include "common/LogFile.h"
#include "common/MsgBoxes.h"
#include "common/ServerPassword.h"
#include "common/Settings.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/devices/LineNameRule.h"
#include "monitor/devices/frmDevice.h"
#include "monitor/lifecycle/QuitSignals.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "platform/com/LateBind.h"
#include "platform/db/Connection.h"
#include "platform/db/DbValues.h"
#include "platform/msgbox/MsgBox.h"
#include "plugin-interfaces/Connection.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/SelfLinkGuard.h"
#include "pluginhost/colConnectionPlugins.h"
#include "tapicontrol/Telwick.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <utility>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

constexpr qint32 LINEMEDIAMODE_INTERACTIVEVOICE = 4;
constexpr qint32 LINEMEDIAMODE_DATAMODEM = 16;
constexpr qint32 kPrivilegeOwnerAndMonitor = 6;
constexpr qint32 kPrivilegeMonitor = 2;
// The tab page that holds the server settings.
constexpr int kServerPage = 5;

QString T(const QString& text, const QStringList& params = {})
{
    QVariantList values;
    for (const QString& p : params)
        values << p;
    return MainForm::T(text, values);
}

bool ticked(const QCheckBox* box)
{
    return box->checkState() == Qt::Checked;
}

// The busy pointer for the whole handler, whichever way it ends.
class BusyPointer
{
public:
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// The control's members take their arguments by reference.
QString deviceName(Telwick* telwick, qint32 id)
{
    return telwick ? telwick->getDeviceName(id) : QString();
}

void lineClose(Telwick* telwick, qint32 id)
{
    if (telwick)
        telwick->TapiLineClose(id);
}

// Why a start is refused. The reconnect timer starts too, and the start never waits for a box or opens one
// inside another's loop: the box takes its turn in the program's box queue.
// A setting that keeps the server from running (no password, a port no client could know) is refused with the warning
// sign: something did not happen, and the user has to act. Password boxes that differ are a typo pointed out, with the
// information sign.
void startRefused(MainForm& form, const QString& prompt, int sign = msgbox::vbExclamation)
{
    QPointer<MainForm> owner(&form);
    BoxQueue::program().queue(prompt, prompt.section(QLatin1Char('\r'), 0, 0), [owner, prompt, sign](int) {
        MsgBox::show(prompt, sign, QCoreApplication::applicationName(), owner.data());
    });
}

// Tells the user, until they tick it away, that the settings stay locked while monitoring runs.
void queueSettingsLocked()
{
    if (basFuncs::TextToBoolean(
            GetRegSetting(QStringLiteral("Warnings"), QStringLiteral("WarnSettingsLocked"), QString())))
        return;
    const QString prompt = T(QStringLiteral("Info: The settings are locked when Calindo listens for "
                                            "calls.{\\r}You can change the settings again when you stop "
                                            "Calindo by hitting the 'Stop'-button."));
    const QString check = T(QStringLiteral("Don't show this message again"));
    BoxQueue::program().queue(prompt, prompt.section(QLatin1Char('\r'), 0, 0), [prompt, check](int) {
        bool dontShowAgain = true;
        modMsgbox::MsgBoxCustom(prompt, msgbox::vbInformation | msgbox::vbOKOnly, QString(), QString(), QString(),
                                QString(), check, dontShowAgain);
        SaveRegSetting(QStringLiteral("Warnings"), QStringLiteral("WarnSettingsLocked"),
                       dontShowAgain ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// What the call server reaches of the window

class MainFormMonitor::ServerSite : public CallServerSite
{
public:
    ServerSite(MainFormMonitor& owner, MainForm& form) : m_owner(owner), m_form(&form) {}

    void LogStr(const QString& text) override
    {
        if (m_form)
            m_form->DoLogStr(text);
    }
    QString getTranslation(const QString& text, const QStringList& params) override { return T(text, params); }
    bool serverEnabled() override { return m_form && ticked(m_form->cbClxServer); }
    QString serverPassword() override { return m_form ? m_form->txtPassword->text() : QString(); }
    bool ClientGetsNotification(const QString& sCalledId, const CConnection& oCon) override
    {
        return m_form && m_form->colMSNs && m_form->colMSNs->ClientGetsNotification(sCalledId, oCon.IP, oCon.HostName);
    }
    QList<QVariantMap> callsSince(const QDateTime& since, const std::optional<CallsPosition>& after, int limit) override
    {
        if (!gCallsConn || !gCallsConn->isOpen())
            throw ErrInfo{QStringLiteral("Operation is not allowed when the object is closed."), 3704, {}, 0};
        // In the order of time: a client takes each replayed call's time as its last, so a replay broken off
        // goes on from there at the next login. A page at a time, each from where the last one ended, which the
        // index finds: a page that started from `since` and passed over the pages before read each row of a
        // long replay again for every later page.
        QString sql = QStringLiteral("SELECT * FROM Calls WHERE CallDate>=?");
        const QVariant sinceDate = db::toDbDate(since);
        QVariantList values;
        if (after) {
            // Where the last page ended as the row holds it, the order the index keeps: a time read and written
            // again need not come back the same (one the clock skips since the time zone changed reads as none).
            const QString afterDate = after->callDate.toString();
            values << std::max(sinceDate.toString(), afterDate);
            sql += QStringLiteral(" AND (CallDate>? OR CallID>?)");
            values << afterDate << after->callId;
        } else {
            values << sinceDate;
        }
        sql += QStringLiteral(" ORDER BY CallDate, CallID LIMIT ?");
        values << limit;
        db::Recordset rs = gCallsConn->execute(sql, values);
        QList<QVariantMap> rows;
        for (; !rs.eof(); rs.moveNext()) {
            QVariantMap row;
            for (const QString& name : rs.fieldNames())
                row.insert(name, rs.value(name));
            rows << row;
        }
        return rows;
    }
    RejectOutcome rejectCall(std::optional<qint32> callId) override
    {
        return m_owner.m_hooks.rejectCall ? m_owner.m_hooks.rejectCall(callId) : RejectOutcome::NotInProgress;
    }
    colConnectionPlugins* connectionPlugins() override
    {
        PluginHost* host = m_form ? m_form->links().plugins->host() : nullptr;
        return host ? &host->connectionPlugins() : nullptr;
    }
    void StartCall(const QString& NumberToDial) override
    {
        if (m_owner.m_hooks.startCall)
            m_owner.m_hooks.startCall(NumberToDial);
        else if (m_form)
            latebind::call(m_form, QStringLiteral("StartCall"), QVariantList{NumberToDial});
    }
    qint32 DeviceCount() override { return telwick() ? telwick()->DeviceCount() : 0; }
    qint32 getAdvancedFeatures(qint32 deviceId, qint32 addressId, qint32 feature) override
    {
        return telwick() ? telwick()->getAdvancedFeatures(deviceId, addressId, feature) : 0;
    }
    QString getDeviceName(qint32 deviceId) override { return deviceName(telwick(), deviceId); }
    void refreshTrayTip() override
    {
        if (m_form)
            m_form->links().pages->refreshTrayTip();
    }

private:
    Telwick* telwick() const { return m_form ? m_form->Telwick1() : nullptr; }

    MainFormMonitor& m_owner;
    QPointer<MainForm> m_form;
};

// ---------------------------------------------------------------------------------------------------

MainFormMonitor::MainFormMonitor()
{
    editDevice = [this](const std::shared_ptr<CDevice>& device) {
        if (!m_dialog)
            m_dialog = new frmDevice(m_form);
        return m_dialog->EditDevice(device);
    };
}

MainFormMonitor::~MainFormMonitor()
{
    m_server.reset();
    delete m_dialog.data();
}

void MainFormMonitor::createDevices(MainForm& form)
{
    m_form = &form;
    m_devices.Clear();
    createClientList();
    if (m_wired)
        return;
    m_wired = true;
    QObject::connect(form.lstTapiDevices, &QListWidget::itemChanged, &form, [this, f = &form](QListWidgetItem* item) {
        lstTapiDevices_ItemCheck(*f, f->lstTapiDevices->row(item));
    });
    QObject::connect(form.lstTapiDevices, &QListWidget::itemDoubleClicked, &form,
                     [this, f = &form](QListWidgetItem*) { btnEditDevice_Click(*f); });
    QObject::connect(form.btnEditDevice, &QPushButton::clicked, &form, [this, f = &form] { btnEditDevice_Click(*f); });
    QObject::connect(form.tmrCleanClients, &QTimer::timeout, &form, [this] {
        if (m_server)
            m_server->tmrCleanClients_Timer();
    });
}

void MainFormMonitor::createClientList()
{
    if (m_server || !m_form)
        return;
    m_site = std::make_unique<ServerSite>(*this, *m_form);
    m_server = std::make_unique<CallServer>(*m_site, m_form->grdClients);
}

void MainFormMonitor::releaseDevices()
{
    m_devices.Clear();
}

void MainFormMonitor::releaseClientList()
{
    m_server.reset();
}

void MainFormMonitor::log(MainForm& form, const QString& text)
{
    form.DoLogStr(text);
}

// ---------------------------------------------------------------------------------------------------
// Devices

void MainFormMonitor::FillTapiDevices(MainForm& form)
{
    m_form = &form;
    m_devices.Clear();
    form.lstTapiDevices->clear();
    m_devices.Add(-1, CDevice::kPlaceholderName);
    Telwick* telwick = form.Telwick1();
    const qint32 count = telwick ? telwick->DeviceCount() : 0;
    const QString outgoing =
        GetRegSetting(QStringLiteral("Options"), QStringLiteral("OutgoingDevice"), QString()).toString();
    for (qint32 i = 0; i < count; ++i) {
        qint32 id = i;
        if (!(telwick->getMediaModes(id) & LINEMEDIAMODE_INTERACTIVEVOICE))
            continue;
        const QString name = telwick->getDeviceName(id);
        if (isSkippedLineName(name))
            continue;
        auto* item = new QListWidgetItem(name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, i);
        form.lstTapiDevices->addItem(item);
        const std::shared_ptr<CDevice> device = m_devices.Add(i, name);
        device->Load();
        if (device->bMonitor)
            item->setCheckState(Qt::Checked);
        form.cmbOutgoingDevice->addItem(device->DeviceName, device->lDeviceID);
        if (outgoing == device->DeviceName)
            form.cmbOutgoingDevice->setCurrentIndex(form.cmbOutgoingDevice->count() - 1);
    }
    form.btnEditDevice->setEnabled(form.lstTapiDevices->count() > 0);
}

void MainFormMonitor::lstTapiDevices_ItemCheck(MainForm& form, int Item)
{
    // Ticks set while the list is filled (no current row yet) leave the records as they are.
    if (form.lstTapiDevices->currentRow() < 0)
        return;
    const QListWidgetItem* item = form.lstTapiDevices->item(Item);
    if (!item)
        return;
    if (const auto device = m_devices.find(item->data(Qt::UserRole).toInt()))
        device->bMonitor = item->checkState() == Qt::Checked;
}

void MainFormMonitor::btnEditDevice_Click(MainForm& form)
{
    QListWidgetItem* item = form.lstTapiDevices->currentItem();
    if (!item)
        return;
    const auto device = m_devices.find(item->data(Qt::UserRole).toInt());
    if (device && editDevice(device))
        item->setCheckState(device->bMonitor ? Qt::Checked : Qt::Unchecked);
}

void MainFormMonitor::saveDevices()
{
    for (const auto& device : m_devices.NewEnum()) {
        try {
            device->Save();
        } catch (...) {
        }
    }
}

void MainFormMonitor::closeDeviceLines()
{
    Telwick* telwick = m_form ? m_form->Telwick1() : nullptr;
    for (const auto& device : m_devices.NewEnum())
        if (device->lDeviceID >= 0)
            lineClose(telwick, device->lDeviceID);
}

void MainFormMonitor::StartListen(MainForm& form)
{
    try {
        Telwick* telwick = form.Telwick1();
        if (!telwick)
            throw ErrInfo{QStringLiteral("Object variable not set"), 91, {}, 0};
        for (const auto& device : m_devices.NewEnum())
            if (device->lDeviceID != -1)
                lineClose(telwick, device->lDeviceID);
        for (const auto& device : m_devices.NewEnum()) {
            if (!device->bMonitor)
                continue;
            qint32 id = device->lDeviceID;
            if (basFuncs::logFlags().log)
                log(form, T(QStringLiteral("Start listen to TAPI Device: %s"),
                            {deviceName(telwick, id) + QStringLiteral(" (ID: ") + QString::number(id) + ')'}));
            if (basFuncs::logFlags().debug) {
                qint32 mask = kEventLogMask;
                telwick->setEventLog(id, mask);
            }
            qint32 media = device->bIsDataModem ? LINEMEDIAMODE_DATAMODEM : LINEMEDIAMODE_INTERACTIVEVOICE;
            qint32 privilege = device->bOwner ? kPrivilegeOwnerAndMonitor : kPrivilegeMonitor;
            qint32 flags = kLineOpenFlags;
            telwick->TapiLineOpen(id, media, privilege, flags);
            m_openedLines << device->lDeviceID;
        }
    } catch (const ErrInfo& err) {
        basFuncs::RaiseError(QString(), err, true);
    } catch (const std::exception&) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
    }
}

// ---------------------------------------------------------------------------------------------------
// Start and stop

void MainFormMonitor::btnStartStop_Click(MainForm& form)
{
    m_form = &form;
    const BusyPointer busy;
    if (form.tmrReconnect->isActive() && !m_active)
        m_active = true;
    form.tmrReconnect->stop();
    const bool wasActive = m_active;
    m_linesOpen = false;
    // A start begins with no link away: the links that fail to connect during it are away from then on.
    if (!wasActive)
        form.callRoads().monitoringStartedOrStopped();
    std::optional<ErrInfo> failure;
    m_startFailureContext.clear();
    try {
        if (m_active)
            stopSequence(form);
        else
            startSequence(form);
    } catch (const ErrInfo& err) {
        failure = err;
    } catch (const std::exception&) {
        failure = ErrInfoOf(std::current_exception());
    }
    if (failure) {
        m_active = false;
        rollBackStart(form);
        const QString context = std::exchange(m_startFailureContext, QString());
        basFuncs::RaiseError(context, *failure, failure->number != -1 && context.isEmpty());
    }
    m_linesOpen = m_active && !m_openedLines.isEmpty();
    m_openedLines.clear();
    m_connectedPlugins.clear();
    const QStringList linksAway = std::exchange(m_linksAwayAtStart, QStringList());
    // A stop takes every link down: none is away after it. A start that failed on a link leaves its retry armed; a
    // start that went on without a link counts that link away like one that dropped, so the reconnect timer brings
    // it in alone (a link that reported itself lost during the start is away already); a stop the user called off
    // changes nothing.
    if (!wasActive && !m_active)
        form.callRoads().monitoringStartFailed();
    else if (wasActive && !m_active)
        form.callRoads().monitoringStartedOrStopped();
    else if (!wasActive)
        for (const QString& comKey : linksAway)
            form.callRoads().linkLost(comKey);
    form.RefreshShowStatus();
}

void MainFormMonitor::stopSequence(MainForm& form)
{
    m_active = false;
    const int clients = m_server ? m_server->clients().Count() : 0;
    if (clients > 0 && !form.bClosing() &&
        !basFuncs::TextToBoolean(
            GetRegSetting(QStringLiteral("Warnings"), QStringLiteral("DontAskExitWithConnectedClients"), QString()))) {
        bool dontAskAgain = false;
        const int answer = modMsgbox::MsgBoxCustom(
            clients == 1 ? T(QStringLiteral("There is 1 client connected.{\\r}Really stop the Calindo server?"))
                         : T(QStringLiteral("There are %s clients connected.{\\r}Really stop the Calindo server?"),
                             {QString::number(clients)}),
            msgbox::vbYesNo | msgbox::vbQuestion, QString(), QString(), QString(), QString(),
            T(QStringLiteral("Don't show this message again")), dontAskAgain);
        if (answer != msgbox::vbYes) {
            m_active = true;
            return;
        }
        SaveRegSetting(QStringLiteral("Warnings"), QStringLiteral("DontAskExitWithConnectedClients"),
                       dontAskAgain ? QStringLiteral("1") : QStringLiteral("0"));
    }
    log(form, T(QStringLiteral("Stopping Calindo monitor")));
    Telwick* telwick = form.Telwick1();
    for (const auto& device : m_devices.NewEnum()) {
        if (!device->bMonitor || device->lDeviceID < 0)
            continue;
        lineClose(telwick, device->lDeviceID);
        if (basFuncs::logFlags().log)
            log(form, QStringLiteral("stop listen to TAPI Device: ") + deviceName(telwick, device->lDeviceID) +
                          QStringLiteral(" (ID: ") + QString::number(device->lDeviceID) + ')');
    }
    if (PluginHost* host = form.links().plugins->host()) {
        for (CConnectionPlugin* holder : host->connectionPlugins().NewEnum())
            if (Connection* connection = holder->objConnection())
                connection->Disconnect();
    }
    // A server that never listened (it had no password) has nothing to stop, and its log says no "Stopped".
    if (ticked(form.cbClxServer) && m_server && m_server->isListening())
        m_server->stopServer();
    commonEnd(form);
}

void MainFormMonitor::startSequence(MainForm& form)
{
    log(form, T(QStringLiteral("Starting Calindo monitor")));
    const bool server = ticked(form.cbClxServer);
    if (server && form.txtPassword->text() != form.txtPassword2->text()) {
        startRefused(form, T(QStringLiteral("Please enter the password twice to make sure you had no typo")),
                     msgbox::vbInformation);
        form.ShowTabPage(kServerPage);
        form.txtPassword2->setFocus();
        return;
    }
    std::optional<quint16> port;
    if (server) {
        // An empty box, 0 or a number past 65535 would listen on a port that no client knows.
        port = CallServer::portFromText(form.txtPort->text());
        if (!port) {
            startRefused(form, T(QStringLiteral("The server port \"%s\" is not valid. Please enter a port from 1 to "
                                                "65535."),
                                 {form.txtPort->text()}));
            form.ShowTabPage(kServerPage);
            form.txtPort->setFocus();
            return;
        }
    }
    m_active = true;
    form.SaveSettings();
    if (!anyTicked(form))
        throw ErrInfo{T(QStringLiteral("Please select at least one device to listen to")), -1, {}, 0};
    // Before the first line opens, so that the index is on its way when the first call comes.
    form.links().contacts->prepareLookup();
    StartListen(form);

    PluginHost* host = form.links().plugins->host();
    const int plugins = host ? host->connectionPlugins().Count() : 0;
    for (int i = 1; i <= plugins; ++i) {
        QListWidgetItem* row = form.lstConnectionPlugins->item(i - 1);
        CConnectionPlugin* holder = host->connectionPlugins().Item(i);
        if (!row || row->checkState() != Qt::Checked || !holder)
            continue;
        if (server && holder->ComKey().compare(selflink::kServerLinkProgId, Qt::CaseInsensitive) == 0) {
            const QString target = GetRegSetting(QStringLiteral("ConnectionPlugins\\") + holder->ComKey(),
                                                 QStringLiteral("server"), QString())
                                       .toString();
            if (selflink::pointsToThisMachine(target)) {
                basFuncs::RaiseError(
                    T(QStringLiteral("Calindo Server plugin: Not allowed to connect to local machine")), std::nullopt,
                    false);
                row->setCheckState(Qt::Unchecked);
                continue;
            }
        }
        log(form, T(QStringLiteral("Initializing addon: %s (%s)"), {holder->Name(), holder->ComKey()}));
        Connection* connection = holder->objConnection();
        if (!connection || !form.callRoads().connectLink(holder->ComKey(), !form.callRoads().retryingStart())) {
            // The server still answers: the link comes up (or is reported lost) in the background, and the start
            // goes on without waiting for it.
            if (connection && m_active && form.callRoads().connectingInBackground(holder->ComKey())) {
                m_connectedPlugins << holder->ComKey();
                continue;
            }
            log(form, T(QStringLiteral("Initializing failed")));
            // The program ends (a log-out while the link waited for its server): the start goes no further, and
            // nothing is tried again.
            if (QuitSignals::ending()) {
                m_active = false;
                rollBackStart(form);
                return;
            }
            // With lines of this machine open, a link that cannot connect (its server away) keeps none of their
            // calls from being stored and shown: monitoring runs, and the link comes in later by itself.
            if (connection && m_active && !m_openedLines.isEmpty()) {
                m_linksAwayAtStart << holder->ComKey();
                continue;
            }
            m_active = false;
            rollBackStart(form);
            form.RefreshShowStatus();
            return;
        }
        m_connectedPlugins << holder->ComKey();
    }
    if (!m_active)
        return;
    if (server && m_server && basFuncs::NoServerPassword(form.txtPassword->text())) {
        // Without a password any PC on the network would get every call and could dial through the line: the
        // lines and plug-ins are monitored, the server waits for a password.
        const QString why =
            T(QStringLiteral("The Calindo server does not listen: it has no password. Any PC on the network could "
                             "otherwise get your calls and dial through your line. Enter a password on the Server "
                             "page (twice), then stop and start again; clients log in with it."));
        log(form, why);
        startRefused(form, why);
        form.ShowTabPage(kServerPage);
        form.txtPassword->setFocus();
    } else if (server && m_server) {
        try {
            m_server->startListening(*port);
        } catch (const ErrInfo&) {
            // The socket's error names no port, and nothing that reinstalling mends: the box says which port, the
            // setting that chooses it, and what to do. The start is undone whole, so the lines opened for it are
            // closed again: the box says that no call is watched until a start succeeds.
            m_startFailureContext =
                T(QStringLiteral("Monitoring did not start: the telephone lines are not watched. The Calindo server "
                                 "cannot listen on port %s, set as \"Server-Port (TCP)\" on the "
                                 "Server page of the main window (setting Options\\Server\\Port). Another "
                                 "program may hold that port: end it, or choose another port there (and the same "
                                 "in each client's Calindo Server-Connection), then start again."),
                  {QString::number(*port)});
            throw;
        }
    }
    if (m_active) {
        if (form.cmbDataConnection->currentIndex() == 2) {
            // Every start copies the address book into the buffer anew (the first tick comes at once), so a
            // card added while the program ran is found after Stop and Start.
            form.tmrBufferOutlookContacts->setInterval(100);
            form.tmrBufferOutlookContacts->start();
        } else
            form.tmrBufferOutlookContacts->stop();
        log(form, T(QStringLiteral("Monitoring started")));
        // Said only once monitoring runs: a start that fails says so alone. Like every box, it comes up once the
        // start is through.
        queueSettingsLocked();
    }
    commonEnd(form);
}

void MainFormMonitor::rollBackStart(MainForm& form)
{
    Telwick* telwick = form.Telwick1();
    for (qint32 id : std::as_const(m_openedLines)) {
        try {
            lineClose(telwick, id);
        } catch (...) {
        }
    }
    m_openedLines.clear();
    PluginHost* host = form.links().plugins->host();
    for (const QString& key : std::as_const(m_connectedPlugins)) {
        try {
            CConnectionPlugin* holder = host ? host->connectionPlugins().Item(key) : nullptr;
            if (Connection* connection = holder ? holder->objConnection() : nullptr)
                connection->Disconnect();
        } catch (...) {
        }
    }
    m_connectedPlugins.clear();
}

void MainFormMonitor::commonEnd(MainForm& form)
{
    form.RefreshShowStatus();
    form.ShowHideTrayIcon(true);
}

bool MainFormMonitor::anyTicked(const MainForm& form) const
{
    for (const QListWidget* list : {form.lstTapiDevices, form.lstConnectionPlugins})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Server controls

void MainFormMonitor::cbClxServer_Click(MainForm& form)
{
    const bool on = ticked(form.cbClxServer);
    form.pbServer->setEnabled(on);
    form.fraClients->setEnabled(on);
    form.grdMSNs->setColumnHidden(2, !on);
}

void MainFormMonitor::closeServerSockets(MainForm& form)
{
    (void)form;
    if (m_server)
        m_server->closeServerSockets();
}
