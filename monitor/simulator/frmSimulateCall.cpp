/*
 * A dialog for simulating a call. It collects caller and called numbers, a direction, and a
 * device: a line device, or a connection plug-in listed as 1000 plus its 1-based position. On
 * Simulate it queues a CCall under an identifier of our own, hands it to CallRoads as incoming or
 * outgoing, and starts the simulator timers. Only one dialog is kept, through the QPointer behind
 * current(). ShowForm creates and loads it; Form_Unload saves the fields under the "Simulate"
 * settings section, clears the pointer and deletes the dialog later. The answer timer's "Tag"
 * property carries the identifier of the simulated call still waiting for its answer.
 */
#include "monitor/simulator/frmSimulateCall.h"

#include "common/ErrInfo.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/colCalls.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/devices/colDevices.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/roads/CallRoads.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "platform/msgbox/MsgBox.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

QPointer<frmSimulateCall>& current()
{
    // A QPointer becomes null once the dialog is deleted, so instance() never returns a destroyed
    // dialog.
    static QPointer<frmSimulateCall> dialog;
    return dialog;
}

// The line device list's placeholder entry, never offered.
const QString kPlaceholder = QStringLiteral("foo plugin");
const QString kSection = QStringLiteral("Simulate");
// Example: the second plug-in is listed with data 1002, and pluginAt or saveSettings turns that
// back into Item(2).
constexpr qint32 kPluginBase = 1000;

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

CConnectionPlugin* pluginAt(MainForm& form, qint32 deviceId)
{
    colConnectionPlugins* plugins = form.callRoads().connectionPlugins();
    CConnectionPlugin* holder = plugins ? plugins->Item(deviceId - kPluginBase) : nullptr;
    // Reached when there is no plug-in collection or no plug-in at that position;
    // btnSimulate_Click reports the error.
    if (!holder)
        throw ErrInfo{QStringLiteral("Object variable not set"), 91, QStringLiteral("frmSimulateCall"), 0};
    return holder;
}

} // namespace

// Only builds the widgets; translation, font and the stored values are applied in Form_Load, which
// ShowForm calls once.
frmSimulateCall::frmSimulateCall(MainForm& form) : QDialog(&form), m_form(form)
{
    setObjectName(QStringLiteral("frmSimulateCall"));
    setWindowTitle(QStringLiteral("Simulate call"));
    lblCallerID = label(this, "lblCallerID", QStringLiteral("CallerID"));
    txtCallerID = new QLineEdit(this);
    txtCallerID->setObjectName(QStringLiteral("txtCallerID"));
    lblNumberType = label(this, "lblNumberType", QStringLiteral("Called Number"));
    txtCalledID = new QLineEdit(this);
    txtCalledID->setObjectName(QStringLiteral("txtCalledID"));
    cbIncoming = new QCheckBox(QStringLiteral("Incoming"), this);
    cbIncoming->setObjectName(QStringLiteral("cbIncoming"));
    lblDevice = label(this, "lblDevice", QStringLiteral("Device"));
    cmbDevice = new QComboBox(this);
    cmbDevice->setObjectName(QStringLiteral("cmbDevice"));
    btnSimulate = new QPushButton(QStringLiteral("&Simulate"), this);
    btnSimulate->setObjectName(QStringLiteral("btnSimulate"));
    btnSimulate->setDefault(true);
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    imgNote = label(this, "imgNote", QString());
    imgNote->setPixmap(style()->standardPixmap(QStyle::SP_MessageBoxInformation));
    lblNote = label(this, "lblNote",
                    QStringLiteral("Simulation does not test TAPI drivers or devices connected to your machine. See "
                                   "help for details."));
    lblNote->setWordWrap(true);
    QFont bold = lblNote->font();
    bold.setBold(true);
    lblNote->setFont(bold);

    auto* grid = new QGridLayout(this);
    grid->addWidget(imgNote, 0, 0);
    grid->addWidget(lblNote, 0, 1, 1, 2);
    grid->addWidget(lblCallerID, 1, 0);
    grid->addWidget(txtCallerID, 1, 1, 1, 2);
    grid->addWidget(lblNumberType, 2, 0);
    grid->addWidget(txtCalledID, 2, 1, 1, 2);
    grid->addWidget(cbIncoming, 3, 1, 1, 2);
    grid->addWidget(lblDevice, 4, 0);
    grid->addWidget(cmbDevice, 4, 1, 1, 2);
    grid->addWidget(btnHelp, 5, 1);
    grid->addWidget(btnSimulate, 5, 2);

    // clicked fires only on user clicks, not on setChecked, so Form_Load's restore of the box does
    // not swap the numbers.
    connect(cbIncoming, &QCheckBox::clicked, this, &frmSimulateCall::cbIncoming_Click);
    connect(btnSimulate, &QPushButton::clicked, this, &frmSimulateCall::btnSimulate_Click);
    connect(btnHelp, &QPushButton::clicked, this, &frmSimulateCall::btnHelp_Click);
}

frmSimulateCall::~frmSimulateCall() = default;

frmSimulateCall* frmSimulateCall::instance()
{
    return current();
}

void frmSimulateCall::ShowForm(MainForm& form)
{
    frmSimulateCall* dialog = current();
    // A visible dialog is left as it is. A hidden one, left by a simulation the roads refused, is
    // shown again with its fields, without reloading.
    if (dialog && dialog->isVisible())
        return;
    if (!dialog) {
        dialog = new frmSimulateCall(form);
        current() = dialog;
        dialog->Form_Load();
    }
    dialog->show();
    dialog->raise();
}

void frmSimulateCall::Form_Load()
{
    m_form.links().language->TranslateForm(this);
    basFuncs::SetFormFont(this);
    // Anything but "0" or "1" counts as the default, ticked.
    const QString incoming = GetRegSetting(kSection, QStringLiteral("Incoming"), 1).toString().trimmed();
    cbIncoming->setChecked(incoming != QLatin1String("0"));
    txtCallerID->setText(GetRegSetting(kSection, QStringLiteral("CallerID"), QString()).toString());
    txtCalledID->setText(GetRegSetting(kSection, QStringLiteral("CalledID"), QString()).toString());
    const QString stored = GetRegSetting(kSection, QStringLiteral("Device"), QString()).toString();

    cmbDevice->clear();
    int chosen = -1;
    if (colDevices* devices = m_form.links().monitor->devices()) {
        for (const auto& device : devices->NewEnum()) {
            // The placeholder entry is never offered as a device.
            if (device->DeviceName == kPlaceholder)
                continue;
            cmbDevice->addItem(device->DeviceName, device->lDeviceID);
            if (device->DeviceName == stored)
                chosen = cmbDevice->count() - 1;
        }
    }
    if (colConnectionPlugins* plugins = m_form.callRoads().connectionPlugins()) {
        const QList<CConnectionPlugin*> holders = plugins->NewEnum();
        for (int position = 1; position <= holders.size(); ++position) {
            CConnectionPlugin* holder = holders.at(position - 1);
            // A nameless plug-in is skipped, but its position still counts, so later plug-ins keep
            // data matching Item.
            if (holder->Name().isEmpty())
                continue;
            cmbDevice->addItem(holder->Name(), kPluginBase + position);
            // Plug-ins are matched by ComKey and line devices by name, as saveSettings stores
            // them. When several entries match, the last one is chosen.
            if (holder->ComKey() == stored)
                chosen = cmbDevice->count() - 1;
        }
    }
    // With an empty list the index stays -1, which simulate and saveSettings treat as no device.
    if (chosen < 0 && cmbDevice->count() > 0)
        chosen = 0;
    cmbDevice->setCurrentIndex(chosen);
    // saveSettings runs only after loading, so a dialog unloaded before its fields were filled
    // never overwrites the stored values.
    m_loaded = true;
}

void frmSimulateCall::saveSettings()
{
    SaveRegSetting(kSection, QStringLiteral("CallerID"), txtCallerID->text());
    SaveRegSetting(kSection, QStringLiteral("CalledID"), txtCalledID->text());
    SaveRegSetting(kSection, QStringLiteral("Incoming"), cbIncoming->isChecked() ? QStringLiteral("1") : "0");
    // With nothing to choose from, no device is remembered.
    QString device;
    if (cmbDevice->currentIndex() >= 0) {
        const qint32 id = cmbDevice->currentData().toInt();
        // Line devices are remembered by their shown name, plug-ins by ComKey, as Form_Load looks
        // them up.
        if (id < kPluginBase) {
            device = cmbDevice->currentText();
        } else if (colConnectionPlugins* plugins = m_form.callRoads().connectionPlugins()) {
            if (CConnectionPlugin* holder = plugins->Item(id - kPluginBase))
                device = holder->ComKey();
        }
    }
    SaveRegSetting(kSection, QStringLiteral("Device"), device);
}

void frmSimulateCall::Form_Unload()
{
    // Runs once, so settings are saved and deleteLater is queued a single time.
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_loaded)
        saveSettings();
    if (current() == this)
        current() = nullptr;
    hide();
    // Deleted later, not at once, because the call comes from the dialog's own event handlers.
    deleteLater();
}

void frmSimulateCall::closeEvent(QCloseEvent* event)
{
    event->accept();
    Form_Unload();
}

void frmSimulateCall::keyReleaseEvent(QKeyEvent* event)
{
    // F1 opens help; the key still goes on to QDialog.
    if (event->key() == Qt::Key_F1)
        btnHelp_Click();
    QDialog::keyReleaseEvent(event);
}

void frmSimulateCall::btnHelp_Click()
{
    basCalindo::OpenHelp(QStringLiteral("simulatecall"));
}

void frmSimulateCall::cbIncoming_Click()
{
    // Changing direction swaps the two numbers, so the same parties are kept with their roles
    // turned.
    const QString caller = txtCallerID->text();
    txtCallerID->setText(txtCalledID->text());
    txtCalledID->setText(caller);
}

void frmSimulateCall::btnSimulate_Click()
{
    try {
        simulate();
    } catch (...) {
        // Any failure of the simulation is reported; the dialog stays as it was at that point.
        monitormsg::RaiseError(QString(), ErrInfoOf(std::current_exception(), QStringLiteral("Calindo")), true);
    }
}

void frmSimulateCall::simulate()
{
    if (cmbDevice->currentIndex() < 0) {
        // Nothing to carry the call: say so, and queue nothing.
        MsgBox::show(MainForm::T(QStringLiteral("No device or plug-in is available to simulate a call on.")),
                     msgbox::vbOKOnly, QString(), &m_form);
        return;
    }
    MainFormCallRoads& host = m_form.callRoads();
    CallSimulatorTimers& timers = host.simulatorTimers();
    QTimer* answer = timers.tmrAnswerSimulCall();
    QTimer* close = timers.tmrCloseSimulCall();
    // 1: the running simulated call ends now.
    if (close && close->isActive())
        timers.tmrCloseSimulCall_Timer();
    // A simulated call still waiting for its answer is replaced without being answered, and one the window
    // dropped goes as well.
    if (answer) {
        // Stopped so that the earlier simulated call never gets its answer.
        answer->stop();
        const QString previous = answer->property("Tag").toString();
        // An empty Tag means no call is waiting; otherwise that record is taken out of the queue.
        if (!previous.isEmpty())
            host.calls().Remove(previous.toInt());
    }
    // 2: an identifier of its own, never one a real call holds.
    const qint32 id = host.pluginEvents().ownIdentifier();
    if (answer)
        answer->setProperty("Tag", QString::number(id));
    auto call = host.calls().Item(id);
    // 3
    const qint32 device = cmbDevice->currentData().toInt();
    call->lDeviceID = device;
    call->setCallerID(txtCallerID->text());
    call->setCalledID(txtCalledID->text());
    // 4
    const bool incoming = cbIncoming->isChecked();
    const QString named = incoming ? txtCalledID->text() : txtCallerID->text();
    // The named party is our own side: the called number when incoming, the caller when outgoing.
    // For a plug-in device, the plug-in's name is used instead. Example: an incoming call to "200"
    // on a line device gets CalledName from getNameForMSN("200").
    const QString name = device >= kPluginBase ? pluginAt(m_form, device)->Name() : m_form.getNameForMSN(named);
    if (incoming)
        call->CalledName = name;
    else
        call->CallerName = name;
    // 5, 6
    call->Outgoing = !incoming;
    // Stored with both numbers before logging and before the roads take it.
    call->SaveCall();
    // 7
    hide();
    // 8
    QString line = QStringLiteral("[") + call->CallID + QStringLiteral("] ") +
                   MainForm::T(incoming ? QStringLiteral("Simulating incoming call from: %s to %s")
                                        : QStringLiteral("Simulating outgoing call from: %s to %s"),
                               {txtCallerID->text(), txtCalledID->text()});
    // The logged identifier is the call's own negative identifier, for example "[-3] Simulating
    // incoming call from: 100 to 200".
    m_form.LogStr(line);
    // 9
    CallRoads::CallPtr handled = call;
    // The roads' result decides whether the timers run; a refused call leaves the dialog hidden
    // but loaded.
    const bool accepted = incoming ? host.roads().IncomingCall(handled) : host.roads().OutgoingCall(handled);
    // 10
    if (!accepted)
        return;
    // The timers get the identifier text. Unloading afterwards saves the fields used for this
    // call.
    timers.startSimulatedCall(call->CallID);
    Form_Unload();
}
