#pragma once

#include "monitor/links/PluginLink.h"
#include "pluginhost/PluginHostSite.h"

#include <QPointer>
#include <memory>

class CReversePlugin;

// The plug-in host as the main window uses it: loads the three kinds of plug-ins at their steps of the
// window's load, shows them in the window's lists and handles the window's plug-in controls.
class MainFormPlugins : public PluginLink
{
public:
    MainFormPlugins();
    ~MainFormPlugins() override;

    void attach(MainForm& form) override;
    PluginHost* host() override { return m_host.get(); }

    void createConnectionEvents(MainForm& form) override;
    void LoadConnectionPlugins(MainForm& form) override;
    void LoadReverseLookupPlugins(MainForm& form) override;
    QList<lookup::ReverseHolder> reverseHolders() const override;
    int chosenReverseIndex(MainForm& form) const override;
    void LoadReversePlugins(MainForm& form) override;
    void cmbReverseCountry_Click(MainForm& form) override;
    void cbReverseLookup_Click(MainForm& form) override;
    void LoadNotificationPlugins(MainForm& form) override;
    QString connectionPluginComKey(int position) const override;
    QString connectionPluginName(int position) const override;
    QString reversePluginComKey(int position) const override;
    QString notificationPluginComKey(int position) const override;

    // Handlers of the plug-in controls.
    void lstConnectionPlugins_Click(MainForm& form);
    void lstConnectionPlugins_ItemCheck(MainForm& form, int row);
    void lstNotificationPlugins_Click(MainForm& form);
    void btnEditConnPluginSettings_Click(MainForm& form);
    void btnConnectionPluginInfo_Click(MainForm& form);
    void btnEditNotificationSettings_Click(MainForm& form);
    void btnShowNotificationPluginInfo_Click(MainForm& form);
    void cmbReversePlugin_Click(MainForm& form);
    void btnReversePluginSettings_Click(MainForm& form);

private:
    // Plug-in loading logs into the main window's log and translates with the program's language.
    class Site : public PluginHostSite
    {
    public:
        void LogStr(const QString& text) override;
        QString getTranslation(const QString& text, const QStringList& params = {}) override;
        void RaiseError(const QString& context, bool restartHint) override;
        QPointer<MainForm> form;
    };

    PluginHost& ensureHost();
    // The holder of the selected country's selected plug-in entry; null when there is none.
    CReversePlugin* chosenReverseHolder(MainForm& form) const;

    Site m_site;
    std::unique_ptr<PluginHost> m_host;
};
