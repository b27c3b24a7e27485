#include "monitor/mainform/StatusDisplay.h"

#include "common/LocGuru.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/links/MonitorLink.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/roads/MainFormCallRoads.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace statusdisplay {

void RefreshShowStatus(MainForm& form)
{
    LocGuru& loc = ProgramLocGuru();
    const bool listening = form.Active();
    const QStringList away = listening ? form.callRoads().linksAway() : QStringList();
    const QStringList connecting = form.callRoads().linksConnecting();
    const bool retrying = !listening && form.tmrReconnect->isActive();
    // Something still brings calls while links are away: a line of this machine or a link that is up.
    const bool watching = away.isEmpty() || form.links().monitor->linesOpen() || form.callRoads().linksUp();
    // A link is up only once its server has answered the login: until then the status says that it connects.
    if (!connecting.isEmpty())
        form.lblStatus->setText(
            loc.getTranslation(QStringLiteral("connecting: %s"), {connecting.join(QStringLiteral(", "))}));
    // Monitoring goes on while a link is away, with this machine's lines or the links still up; the status says
    // both. With nothing else to watch it waits for no call until the link is back.
    else if (!away.isEmpty() && watching)
        form.lblStatus->setText(
            loc.getTranslation(QStringLiteral("waiting for calls; link lost: %s"), {away.join(QStringLiteral(", "))}));
    else if (!away.isEmpty())
        form.lblStatus->setText(
            loc.getTranslation(QStringLiteral("no calls are watched until the link is back; link lost: %s"),
                               {away.join(QStringLiteral(", "))}));
    // A start that failed on a link is tried again: the button says Stop, which ends the attempts.
    else if (retrying)
        form.lblStatus->setText(loc.getTranslation(QStringLiteral("not listening; trying again in %s seconds"),
                                                   {QString::number(form.tmrReconnect->interval() / 1000)}));
    else
        form.lblStatus->setText(
            loc.getTranslation(listening ? QStringLiteral("waiting for calls") : QStringLiteral("not listening")));
    // Why a link is down, and what to do, as its plug-in said it: a box that said so may have closed by itself.
    // While a link connects the status says that alone.
    if (connecting.isEmpty())
        if (const QStringList reasons = form.callRoads().linkDownReasons(); !reasons.isEmpty())
            form.lblStatus->setText(form.lblStatus->text() + QStringLiteral("; ") + reasons.join(QStringLiteral("; ")));
    // The box of a full disk, or of another program's lock, closes itself: the status goes on saying it while calls
    // wait.
    if (const CallSaveRetry& retry = CallSaveRetry::instance(); retry.diskFull() || retry.held())
        form.lblStatus->setText(form.lblStatus->text() + QStringLiteral("; ") +
                                CallSaveRetry::statusNote(retry.waitingCount(), retry.cause()));
    // A plug-in link being restored counts as running for the button: Stop ends the attempts.
    form.btnStartStop->setText(loc.getTranslation(
        listening || form.tmrReconnect->isActive() ? QStringLiteral("&Stop") : QStringLiteral("&Start")));
    for (QWidget* control : std::initializer_list<QWidget*>{
             form.lstConnectionPlugins, form.btnEditConnPluginSettings, form.btnConnectionPluginInfo,
             form.lstTapiDevices, form.txtAcceptedNumber, form.cmbDataConnection, form.btnDataConnection,
             form.txtCountryCode, form.txtPort, form.txtPassword, form.txtPassword2, form.cbClxServer})
        control->setEnabled(!listening);
    form.btnEditDevice->setEnabled(!listening && form.lstTapiDevices->count() > 0);
    if (listening && !form.tmrCleanClients->isActive())
        form.tmrCleanClients->start();
    else if (!listening)
        form.tmrCleanClients->stop();
    form.imgState->setPixmap(listening && connecting.isEmpty() && watching ? form.imgOn->pixmap()
                                                                           : form.imgOff->pixmap());
    form.mnuSimulate->setEnabled(listening);
    form.mnuStartCall->setEnabled(listening);
    form.mnuTrayStartCall->setEnabled(listening);
}

QString TrayTip(MainForm& form)
{
    // The tip says what the window's status says, whole.
    return QStringLiteral("Calindo - ") + form.lblStatus->text();
}

} // namespace statusdisplay
