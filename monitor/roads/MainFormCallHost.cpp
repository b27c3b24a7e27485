/*
 * Answers the call records' questions from the main window: its history check box, the TAPI
 * control's line names, the connection plug-ins' names and a refresh of the history window.
 */
#include "monitor/roads/MainFormCallHost.h"

#include "callwindows/frmCallHistory.h"
#include "monitor/mainform/MainForm.h"

#include <QCheckBox>

MainFormCallHost::MainFormCallHost(MainForm& form) : m_form(form) {}

bool MainFormCallHost::addToCallHistTicked()
{
    return m_form.cbAddToCallHist && m_form.cbAddToCallHist->checkState() == Qt::Checked;
}

TapiDeviceNames& MainFormCallHost::Telwick1()
{
    if (auto* names = dynamic_cast<TapiDeviceNames*>(m_form.links().telwick.get()))
        return *names;
    // Until then a member of the host's own answers: every id has an empty name and every name the
    // id -1.
    return m_noDevices;
}

QString MainFormCallHost::connectionPluginName(int position)
{
    return m_form.links().plugins->connectionPluginName(position);
}

void MainFormCallHost::refreshVisibleCallHistory()
{
    frmCallHistory* history = frmCallHistory::existing();
    if (history && history->isVisible())
        history->ShowCallHistory();
}
