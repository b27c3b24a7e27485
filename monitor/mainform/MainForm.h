#pragma once

#include "common/ErrorReport.h"
#include "common/MainFormHook.h"
#include "monitor/links/MainFormLinks.h"
#include "monitor/mainform/SettingsWriteBack.h"

#include <QMainWindow>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

class ColMSNs;
class LocGuru;
class LogListView;
class MainFormCallHost;
class MainFormCallRoads;
class CCall;
class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTabBar;
class QTableWidget;
class QTimer;
class Telwick;

class MainForm;
// The one main window; every window, class and plug-in reaches it through this reference.
extern MainForm* gMainForm;
// Outlook answered while the main window loaded.
extern bool gOutlookAvailable;

// The program's main window: a tabbed options dialog with a status area, a menu bar and a tray menu. It
// owns the monitor's run: its load starts everything, closing it only hides it, and its unload releases
// everything in order. Controls are children named as the program's other parts address them.
class MainForm : public QMainWindow, public MainFormHook
{
    Q_OBJECT
    Q_PROPERTY(QObject* objLocGuru READ objLocGuru)
    Q_PROPERTY(QObject* objDataConn READ objDataConn)
    Q_PROPERTY(bool Active READ Active)
    Q_PROPERTY(qint32 CurrentCallDBID READ CurrentCallDBID)
    Q_PROPERTY(QString OriginalCallerID READ OriginalCallerID)
    Q_PROPERTY(QString OriginalCalledID READ OriginalCalledID)
    Q_PROPERTY(bool bLoaded READ bLoaded)
    Q_PROPERTY(bool bClosing READ bClosing)

public:
    // The unload reasons of a close request.
    enum UnloadMode
    {
        vbFormControlMenu = 0, // the user closed the window
        vbFormCode = 1,        // unloaded by the program
        vbAppWindows = 2,      // the desktop session ends
        vbAppTaskManager = 3,
    };

    // Form_Initialize: stores the window in gMainForm. Throws std::invalid_argument when a link is missing.
    explicit MainForm(MainFormLinks links, QWidget* parent = nullptr);
    ~MainForm() override;

    const MainFormLinks& links() const { return m_links; }
    // The TAPI control, the window's child "Telwick1"; it lives as long as the window.
    Telwick* Telwick1() const { return m_telwick1; }

    // The load sequence; a failure ends the program through tmrUnload. With the pause at log-on it returns at the
    // pause, and tmrStartupPause runs the rest of it.
    void Form_Load();
    // The end of the pause at log-on: the rest of the load, unless the window is going.
    void tmrStartupPause_Timer();
    // A step of the load is running (perhaps inside a box's loop); false in the pause and once the load is over.
    bool loadRunning() const { return m_loadRunning; }
    // True cancels the unload (the window only hides).
    bool Form_QueryUnload(int unloadMode);
    // The release order at exit.
    void Form_Unload();
    // Unloads the window by code (or for the given reason) unless the close request cancels.
    void Unload(int unloadMode = vbFormCode);
    bool isUnloaded() const { return m_unloaded; }

    // Unloads the window and ends the program; errors are ignored.
    Q_INVOKABLE void gCloseApplication();
    void tmrUnload_Timer();
    void mnuExit_Click();
    void mnuTrayExit_Click();
    void btnHide_Click();
    // A later start asks for the window: shown, raised and activated; a window still loading, once loaded.
    void bringForward();
    // The desktop session ends: the settings are kept, as the window may get no other chance.
    void sessionEnding();

    // Writes the options back; false (nothing written) until the load has finished. Only values that changed in the
    // window since they were read or last written, or that nobody else wrote since, are written: a value another
    // program wrote meanwhile is never undone (SettingsWriteBack).
    bool SaveSettings();

    // The log: one time-stamped line to the list, the automation clients and, while Log is on, the file.
    // The caller's text becomes the line.
    void LogStr(QString& sLogText);
    Q_INVOKABLE void DoLogStr(const QString& text) override;
    QWidget* hostWindow() const override;
    void btnClearLog_Click();
    void lstLog_DblClick();

    void cmbTrayAction_Click();
    void cbPopup_Click();
    void cbTapiLog_Click();
    void ShowTabPage(int n);
    void TabStrip1_Click();
    void ShowHideTrayIcon(bool blnShow);

    // The status line, the Start/Stop caption and the controls that follow whether monitoring runs.
    Q_INVOKABLE void RefreshShowStatus();
    // A connection plug-in says why its link is down and what to do (empty: it has nothing to say any more); the
    // status says it while the plug-in is ticked and its link is not up.
    Q_INVOKABLE void setLinkDownReason(const QString& comKey, const QString& why);
    // Switches the user-interface language to the column; false when it cannot be opened.
    Q_INVOKABLE bool ChangeLanguage(const QString& sColumn);
    // The name of a subscriber number: its entry's, the catch-all entry's, else the default or the number.
    Q_INVOKABLE QString getNameForMSN(const QString& sCalledId);
    Q_INVOKABLE QString getNameForMSN(const QString& sCalledId, const QString& sDefault);

    // The call roads' members that the popups, the plug-ins and the call server reach by name.
    Q_INVOKABLE void RaiseNotificationAction(QString& strAction);
    Q_INVOKABLE void RaiseNotificationAction(QString& strAction, QObject* popup);
    Q_INVOKABLE QObject* IncomingCallHandling(QString& CallerID, qint32& DBCallID);
    Q_INVOKABLE QObject* OutgoingCallHandling(QString& CalledID, qint32& CallID);
    Q_INVOKABLE QObject* GetCallByID(qint32 CallID);
    Q_INVOKABLE bool StartCall(const QString& NumberToDial);
    // The number lookup in the chosen contact source, reachable by name. A caller that waits for the answer
    // gets no reverse lookup: the directories are only asked on the call roads, which do not wait for them.
    Q_INVOKABLE bool LookupNumber(QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile,
                                  QString& sExtra, QObject*& oContact);
    Q_INVOKABLE void tmrCloseSimulCall_Timer();
    qint32 CurrentCallDBID() const;
    QString OriginalCallerID() const;
    QString OriginalCalledID() const;
    // The call roads on this window.
    MainFormCallRoads& callRoads() const { return *m_callRoads; }

    QObject* objLocGuru() const;
    // The calls database for the plug-ins, which reach it by member name: always the connection that
    // gCallsConn names at the moment of the call.
    QObject* objDataConn() const;
    // The help request of the plug-ins' dialogs; it ends in the help hook.
    Q_INVOKABLE void DoOpenHelp(const QString& strTopic);
    // The translation for plug-ins, which reach it by name and pass the empty text for parameters they do
    // not need.
    Q_INVOKABLE QString getTranslation(const QString& sText, const QString& sParam1, const QString& sParam2,
                                       const QString& sParam3, const QString& sParam4);
    bool Active() const;
    bool bLoaded() const { return m_loaded; }
    // The load failed and took its quit path: the program ends as a failed start.
    bool startFailed() const { return m_startFailed; }
    bool bClosing() const { return m_closing; }

    // The translation of a text, "%s" filled in order.
    static QString T(const QString& text, const QVariantList& params = {});

    // Always visible.
    QTabBar* TabStrip1 = nullptr;
    QLabel* imgState = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* imgOn = nullptr;
    QLabel* imgOff = nullptr;
    QLabel* imgTrayIconOn = nullptr;
    QLabel* imgTrayIconOff = nullptr;
    QPushButton* btnStartStop = nullptr;
    QPushButton* btnHide = nullptr;
    std::vector<QWidget*> pbTabPage;

    // General.
    QComboBox* cmbOutgoingDevice = nullptr;
    QLineEdit* txtCountryCode = nullptr;
    QLineEdit* txtAcceptedNumber = nullptr;
    QCheckBox* cbAddToCallHist = nullptr;
    QComboBox* cmbTrayAction = nullptr;
    QCheckBox* cbConnectOnStart = nullptr;
    QCheckBox* cbHideOnstart = nullptr;
    // Connection.
    QListWidget* lstTapiDevices = nullptr;
    QPushButton* btnEditDevice = nullptr;
    QListWidget* lstConnectionPlugins = nullptr;
    QPushButton* btnEditConnPluginSettings = nullptr;
    QPushButton* btnConnectionPluginInfo = nullptr;
    QLabel* Label17 = nullptr;
    // Contacts.
    QComboBox* cmbDataConnection = nullptr;
    QPushButton* btnDataConnection = nullptr;
    QPushButton* btnEditContacts = nullptr;
    QCheckBox* cbReverseLookup = nullptr;
    QComboBox* cmbReversePlugin = nullptr;
    QPushButton* btnReversePluginSettings = nullptr;
    QComboBox* cmbReverseCountry = nullptr;
    QLabel* Label1 = nullptr;
    // Notification.
    QCheckBox* cbPopup = nullptr;
    QWidget* pbShowNotification = nullptr;
    QCheckBox* cbAutoHide = nullptr;
    QLineEdit* txtAutoHideSeconds = nullptr;
    QCheckBox* cbHideNotificationOnEndOfCall = nullptr;
    QSlider* slTransparency = nullptr;
    QLabel* lblTransparency = nullptr;
    QListWidget* lstNotificationPlugins = nullptr;
    QPushButton* btnEditNotificationSettings = nullptr;
    QPushButton* btnShowNotificationPluginInfo = nullptr;
    QLabel* Label18 = nullptr;
    // Server.
    QCheckBox* cbClxServer = nullptr;
    QWidget* pbServer = nullptr;
    QLineEdit* txtPort = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtPassword2 = nullptr;
    // Shown while the server is on and has no password: it does not listen then.
    QLabel* lblPasswordNeeded = nullptr;
    QGroupBox* fraClients = nullptr;
    QTableWidget* grdClients = nullptr;
    // MSNs.
    QTableWidget* grdMSNs = nullptr;
    QPushButton* btnNewMSN = nullptr;
    QPushButton* btnEditMSN = nullptr;
    QPushButton* btnDelMSN = nullptr;
    // Log.
    QCheckBox* cbTapiLog = nullptr;
    LogListView* lstLog = nullptr;
    QPushButton* btnClearLog = nullptr;

    // Menus.
    QMenu* mnuFile = nullptr;
    QAction* mnuExportTexts = nullptr;
    QAction* mnuHide = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuExtra = nullptr;
    QAction* mnuCallHist = nullptr;
    QAction* mnuStartCall = nullptr;
    QAction* mnuSimulate = nullptr;
    QMenu* mnuOptions = nullptr;
    QMenu* mnuLanguage = nullptr;
    QAction* mnuSetLangEnglish = nullptr;
    QAction* mnuSetLangDutch = nullptr;
    QAction* mnuSetLangFrench = nullptr;
    QAction* mnuSetLangGerman = nullptr;
    QAction* mnuSetLangNorwegian = nullptr;
    QAction* mnuSetLangSwedish = nullptr;
    QAction* mnuSetLangSpanish = nullptr;
    QAction* mnuBackupSettings = nullptr;
    QAction* mnuIgnoreOutlook = nullptr;
    QAction* mnuResetWarnings = nullptr;
    QAction* mnuSetCallDB = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpIndex = nullptr;
    QAction* mnuFAQ = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* mnuTray = nullptr;
    QAction* mnuTrayShow = nullptr;
    QAction* mnuCallHistTray = nullptr;
    QAction* mnuTrayStartCall = nullptr;
    QAction* mnuTrayHelp = nullptr;
    QAction* mnuTrayAbout = nullptr;
    QAction* mnuTrayExit = nullptr;

    // Common dialogs.
    QFileDialog* dlgSaveReg = nullptr;
    QFileDialog* dlgExportStrings = nullptr;

    // Timers.
    QTimer* tmrUnload = nullptr;
    QTimer* tmrReconnect = nullptr;
    QTimer* tmrCleanClients = nullptr;
    QTimer* tmrAnswerSimulCall = nullptr;
    QTimer* tmrCloseSimulCall = nullptr;
    QTimer* tmrBufferOutlookContacts = nullptr;
    // The pause of a start at log-on (" /autostart"), single-shot; the rest of the load runs when it fires.
    QTimer* tmrStartupPause = nullptr;

    // The subscriber numbers, loaded anew whenever the grid is filled.
    std::shared_ptr<ColMSNs> colMSNs;

signals:
    // The load has run to its end, or failed; not sent when Form_Load returns at the pause at log-on.
    void loadEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildMenus();
    QWidget* buildGeneralPage();
    QWidget* buildConnectionPage();
    QWidget* buildContactsPage();
    QWidget* buildNotificationPage();
    QWidget* buildServerPage();
    QWidget* buildMsnPage();
    QWidget* buildLogPage();
    void createTimers();

    // Runs a part of the load, reporting its failure and taking the quit path then.
    void runLoadPart(void (MainForm::*part)());
    // Steps 1 to 11, and 12 to 33 after the pause (or at once without one).
    void loadSequence();
    void loadAfterPause();
    void adoFailure();
    void quitPath();
    void exitProgram(bool ask);
    void log(const QString& text);
    // What SaveSettings writes, as the window shows it now.
    void writeSettings();

    MainFormLinks m_links;
    Telwick* m_telwick1 = nullptr;
    QObject* m_dataConn = nullptr;
    // The call records reach this window through it while the window exists.
    std::unique_ptr<MainFormCallHost> m_callRecordHost;
    // The call roads, wired to Telwick1, the connection event object and the simulator timers.
    std::unique_ptr<MainFormCallRoads> m_callRoads;
    bool m_loaded = false;
    std::unique_ptr<SettingsWriteBack> m_writeBack = std::make_unique<SettingsWriteBack>();
    bool m_loadRunning = false;
    bool m_bringForwardAtLoad = false;
    // The error reports' box as it was before the load ended; given back when the window goes.
    std::optional<basFuncs::ErrorReportBox> m_reportBoxBefore;
    bool m_startFailed = false;
    bool m_closing = false;
    bool m_unloading = false;
    bool m_unloaded = false;
};
