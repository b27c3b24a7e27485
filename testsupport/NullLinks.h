/*
 * Provides an implementation of each of the main window's link interfaces that does nothing, and
 * nullLinks puts ten of them into a MainFormLinks, each held by a shared_ptr. Most members ignore
 * their arguments, yet the values they return are chosen so a form can start and run: the log file
 * name is kept, lookups answer at once with nothing found, a tray area is reported present,
 * language set-ups and database connections report success, and every object asked for is null. A
 * fake derives from one of these, overrides only what its test watches, and replaces that field in
 * the links.
 */
#pragma once

#include "monitor/links/MainFormLinks.h"
#include "monitor/links/MenuWindowsLink.h"

#include <memory>

// Links that do nothing, for main windows driven without the parts behind them: no TAPI control, no devices
// and nothing monitored, no plug-ins, no automation clients, no address book, no update check, no standby
// notices, no menus or tray icon, the texts in their source language, and no databases. Fakes derive from them
// and override what their test watches.

class NullTelwickLink : public TelwickLink
{
public:
    // The form is ignored, and no pointer to it is kept.
    void attach(MainForm&) override {}
    // The only state of any null link: the name set here is what LogFileName returns, empty until
    // it is set.
    void setLogFileName(const QString& file) override { m_logFileName = file; }
    QString LogFileName() const override { return m_logFileName; }
    void TapiLineInitEx(int, int) override {}
    void TapiLineClose(int) override {}
    void shutdownControl() override {}

private:
    QString m_logFileName;
};

class NullMonitorLink : public MonitorLink
{
public:
    void createDevices(MainForm&) override {}
    void FillTapiDevices(MainForm&) override {}
    void btnStartStop_Click(MainForm&) override {}
    // Both report false, so a form that asks sees monitoring stopped and no line open.
    bool Active() const override { return false; }
    bool linesOpen() const override { return false; }
    void saveDevices() override {}
    void closeDeviceLines() override {}
    void createClientList() override {}
    void cbClxServer_Click(MainForm&) override {}
    void closeServerSockets(MainForm&) override {}
    void releaseDevices() override {}
    void releaseClientList() override {}
    // No device collection or call server exists, so code of the form that reaches for them gets
    // null.
    colDevices* devices() override { return nullptr; }
    CallServer* callServer() override { return nullptr; }
};

class NullPluginLink : public PluginLink
{
public:
    void attach(MainForm&) override {}
    PluginHost* host() override { return nullptr; }
    void createConnectionEvents(MainForm&) override {}
    void LoadConnectionPlugins(MainForm&) override {}
    void LoadReverseLookupPlugins(MainForm&) override {}
    // An empty list and an index of -1 say that no reverse lookup is chosen.
    QList<lookup::ReverseHolder> reverseHolders() const override { return {}; }
    int chosenReverseIndex(MainForm&) const override { return -1; }
    void LoadReversePlugins(MainForm&) override {}
    void cmbReverseCountry_Click(MainForm&) override {}
    void cbReverseLookup_Click(MainForm&) override {}
    void LoadNotificationPlugins(MainForm&) override {}
    // Every key and name is empty, whatever index is asked for.
    QString connectionPluginComKey(int) const override { return {}; }
    QString connectionPluginName(int) const override { return {}; }
    QString reversePluginComKey(int) const override { return {}; }
    QString notificationPluginComKey(int) const override { return {}; }
};

class NullAutomationLink : public AutomationLink
{
public:
    void SetMainForm(MainForm&) override {}
    void FireLog(const QString&) override {}
    void FireExit() override {}
    Application* application() override { return nullptr; }
};

class NullContactSourceLink : public ContactSourceLink
{
public:
    void attach(MainForm&) override {}
    // Reports that no address book program is there.
    bool probeOutlook() override { return false; }
    void cmbDataConnection_Click(MainForm&) override {}
    void prepareLookup() override {}
    // Reports no match and leaves all five strings and the object as the caller passed them.
    bool LookupNumber(QString&, QString&, QString&, QString&, QString&, QObject*&) override { return false; }
    // The answer comes before this returns, not later: it carries only the number asked for, so a
    // caller must be ready to receive it inside this call.
    void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done) override
    {
        LookupAnswer nothing;
        nothing.number = number;
        done(nothing);
    }
    void AddJournalEntry(qint32, CCall&) override {}
    QObject* newOutlookContact() override { return nullptr; }
    // The callback runs at once with no item.
    void findOutlookItemLater(const QString&, std::function<void(std::unique_ptr<outlook::OutlookItem>)> done) override
    {
        done(nullptr);
    }
    QWidget* createWindowForExport(const QString&) override { return nullptr; }
    void unload() override {}
};

class NullStandbyLink : public StandbyLink
{
public:
    void subscribe(MainForm&) override {}
    void unsubscribe() override {}
    void monitoringChanged(bool) override {}
};

// A desktop with a notification area, where no icon is put up.
class NullPagesLink : public PagesLink
{
public:
    void attach(MainForm&) override {}
    void ShowHideTrayIcon(MainForm&, bool) override {}
    void FillMSNGrid(MainForm&) override {}
    // Reports a notification area present, so the form acts as if an icon could be shown, while
    // ShowHideTrayIcon shows none.
    bool trayHostAvailable() const override { return true; }
    void setTrayToolTip(const QString&) override {}
    void refreshTrayTip() override {}
};

// Both set-ups succeed without opening anything.
class NullLanguageLink : public LanguageLink
{
public:
    // Success lets the form go on with its texts in the source language, with nothing loaded.
    bool SetupDefaultLanguage(LocGuru&) override { return true; }
    bool SetupLanguage(const QString&, const QString&, LocGuru&) override { return true; }
    void TranslateForm(QWidget*) override {}
    // Nothing is exported, and the widget pointer is left as it was passed.
    bool ExportTexts(QWidget*&, QFileDialog*, bool) override { return false; }
    // Every table and column is reported to have texts.
    bool columnHasTexts(const QString&, const QString&) override { return true; }
};

class NullCallsDatabaseLink : public CallsDatabaseLink
{
public:
    // Reports success, while the other steps open nothing, so no database is ever touched.
    bool createConnections() override { return true; }
    void openAtStart() override {}
    void createSystemConnection() override {}
    void createCallQueue() override {}
    void emptyCallQueue() override {}
    void mnuSetCallDB_Click() override {}
    void closeConnections() override {}
};

class NullMenuWindows : public MenuWindowsLink
{
public:
    void ShowCallHistory() override {}
    void StartCall(const QString&) override {}
    void ShowSimulateCall() override {}
    // No window is made for any export.
    QWidget* createWindowForExport(const QString&) override { return nullptr; }
};

// Every link of the main window, each doing nothing.
// Checks nothing.
class NullUpdateLink : public UpdateLink
{
public:
    void CheckForUpdate(bool) override {}
    std::unique_ptr<QDialog> NewAboutBox() override { return nullptr; }
};

// Each call makes fresh objects, so a log file name set through one form's links never shows up in
// another's.
inline MainFormLinks nullLinks()
{
    MainFormLinks links;
    links.telwick = std::make_shared<NullTelwickLink>();
    links.monitor = std::make_shared<NullMonitorLink>();
    links.plugins = std::make_shared<NullPluginLink>();
    links.automation = std::make_shared<NullAutomationLink>();
    links.contacts = std::make_shared<NullContactSourceLink>();
    links.update = std::make_shared<NullUpdateLink>();
    links.standby = std::make_shared<NullStandbyLink>();
    links.pages = std::make_shared<NullPagesLink>();
    links.language = std::make_shared<NullLanguageLink>();
    links.database = std::make_shared<NullCallsDatabaseLink>();
    return links;
}
