/*
 * Builds and runs the program's main window: menus, seven tab pages, a status row and timers, plus
 * the load, close and settings paths that drive the collaborators in m_links. The load runs in two
 * parts, loadSequence and loadAfterPause, each through runLoadPart, which turns an escaping error
 * into quitPath; with "/autostart" a single-shot timer may pause between them. The flags m_loaded,
 * m_unloading, m_unloaded, m_closing and m_startFailed gate the handlers, and settings are written
 * back through m_writeBack only once loaded. Ending goes Unload, Form_QueryUnload, Form_Unload,
 * then gCloseApplication closes other windows and calls endProgram. Log lines pass through LogStr
 * to the list, automation clients and log file.
 */
#include "monitor/mainform/MainForm.h"

#include "common/BoxQueue.h"
#include "common/ErrorReport.h"
#include "common/FileChooser.h"
#include "common/FileSystem.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/MsgBoxes.h"
#include "common/NumberRule.h"
#include "common/RegistryWrappers.h"
#include "common/ServerPassword.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "common/ValueCheckBox.h"
#include "common/WindowFrame.h"
#include "common/WindowHints.h"
#include "common/WindowPlacement.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/desktop/StandardDatabase.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/lifecycle/ProgramStart.h"
#include "monitor/mainform/LanguageSwitch.h"
#include "monitor/mainform/LogList.h"
#include "monitor/mainform/MainFormSettings.h"
#include "monitor/mainform/StatusDisplay.h"
#include "monitor/mainform/StatusLabel.h"
#include "monitor/mainform/WebLinks.h"
#include "monitor/roads/LogLine.h"
#include "monitor/roads/MainFormCallHost.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "platform/ansi/PlainText.h"
#include "platform/db/ConnectionObject.h"
#include "platform/msgbox/MsgBox.h"
#include "plugin-interfaces/CallInfo.h"
#include "tapicontrol/Telwick.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSessionManager>
#include <QSlider>
#include <QStackedLayout>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>
#include <utility>

// Set by the constructor and cleared by the destructor only while it still points at that window,
// so one window's end does not clear another's entry.
MainForm* gMainForm = nullptr;
// Reset to false at step 19 of the load and set to true only when the address-book probe succeeds
// and its entry is added to the contacts list.
bool gOutlookAvailable = false;

namespace {

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

// The window's fixed size in twips (width x height).
constexpr int kWidthTwips = 9770;
constexpr int kHeightTwips = 7790;

// The page the vendor offers its database components on.
const QString kDatabaseComponentsPage =
    QStringLiteral("https://www.microsoft.com/downloads/details.aspx?displaylang=de&FamilyID=mdac");

// Draws a 16 by 16 pixel state light: a transparent square with an antialiased circle filled in
// the given colour and outlined in a darker shade of it.
QPixmap statePicture(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    // Inset by one pixel with a 14 pixel diameter, so the outline stays inside the 16 pixel square
    // on every side.
    painter.drawEllipse(1, 1, 14, 14);
    return pixmap;
}

// Sets the object name and hands the same pointer back, so a control can be created, named and
// stored in one expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Adds a menu entry with its caption and gives it an object name, the action form of named.
QAction* namedAction(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Turns a check box into the stored numbers: 1 for checked, 2 for partly checked and 0 for
// anything else, the same scale setCheckValue reads back.
int checkValue(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// The reverse of checkValue: 1 ticks the box, 2 sets it partly, and every other value, whether 0,
// -1 or 7, clears it.
void setCheckValue(QCheckBox* box, int value)
{
    box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Collects, for each plugin row, its key and whether its box is ticked, in list order.
QList<QPair<QString, bool>> pluginTicks(const QListWidget* list, const std::function<QString(int)>& comKey)
{
    QList<QPair<QString, bool>> ticks;
    // Positions given to comKey count from 1 while list rows count from 0, so position i reads row
    // i - 1; for three rows whose second key is empty the result holds two pairs, for positions 1
    // and 3.
    for (int i = 1; i <= list->count(); ++i) {
        const QString progId = comKey(i);
        // A row with no key gives no pair, so the result can be shorter than the list.
        if (!progId.isEmpty())
            ticks.append({progId, list->item(i - 1)->checkState() == Qt::Checked});
    }
    return ticks;
}

} // namespace

// Checks that every collaborator is given, fills in defaults for the clock and the program end,
// builds the controls and timers, attaches the links, and publishes the window as the current host
// before wiring up the program-wide signals. The load itself is not started here.
MainForm::MainForm(MainFormLinks links, QWidget* parent) : QMainWindow(parent), m_links(std::move(links))
{
    // Any missing link throws before a control is made, so the methods below use every link
    // without a null check.
    if (!m_links.telwick || !m_links.monitor || !m_links.plugins || !m_links.automation || !m_links.contacts ||
        !m_links.update || !m_links.standby || !m_links.pages || !m_links.language || !m_links.database)
        throw std::invalid_argument("MainForm: every link is needed");
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Calindo"));
    // The lambda reads gCallsConn each time it is called, so the object follows whatever
    // connection the global holds at that moment.
    m_dataConn = new db::ConnectionObject([] { return gCallsConn; }, this);
    // The clock stamps each log line in LogStr; a caller may give its own, otherwise the current
    // local time is used.
    if (!m_links.now)
        m_links.now = [] { return QDateTime::currentDateTime(); };
    if (!m_links.endProgram)
        // Not quit(): that asks every window to close first, and a popup that refuses (it fades out) would
        // keep the program running.
        m_links.endProgram = [] { QCoreApplication::exit(0); };

    // The menus and controls come first: the load and the handlers connected below read these
    // members, so they must exist before anything else.
    buildMenus();
    buildWindow();
    // A first start maps the window minimised; once the user has restored it, it is shown again restored, from the
    // tray or a second start, after a hide.
    windowhints::mapInItsOwnState(this);
    // The TAPI control sits on the window, so it exists before anything reaches for it.
    m_telwick1 = new Telwick(this);
    m_telwick1->setObjectName(QStringLiteral("Telwick1"));
    m_links.telwick->attach(*this);
    // The timers exist before the pages and plugins links attach and before the quit handler
    // below, which reads tmrStartupPause.
    createTimers();
    m_links.pages->attach(*this);
    m_links.plugins->attach(*this);

    // From here the window is reachable through gMainForm, the hook and the current call-record
    // host; the destructor undoes each of these only where it still points at this window.
    gMainForm = this;
    mainform::setHook(this);
    // The host and the call roads are held through unique pointers and so end with the window; the
    // host is made current at once.
    m_callRecordHost = std::make_unique<MainFormCallHost>(*this);
    CallRecordHost::setCurrent(m_callRecordHost.get());
    m_callRoads = std::make_unique<MainFormCallRoads>(*this);
    // Calls waiting for room on a full disk are said in the status for as long as they wait.
    connect(
        &CallSaveRetry::instance(), &CallSaveRetry::changed, this,
        [this] {
            // The queued signal can arrive before the load ends or after the unload; the status is
            // refreshed only in between.
            if (m_loaded && !m_unloaded)
                RefreshShowStatus();
        },
        Qt::QueuedConnection);

    // Settings are also kept when the desktop session ends, not only through the window's own commands.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { sessionEnding(); });
    // A quit of the application unloads the window too, unless it is already unloaded.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // A window still in the log-on pause is not loaded yet but has already made its devices
        // and call queue at step 10, so it is unloaded as well; one that never got that far and
        // never loaded is left alone.
        if (!m_unloaded && (m_loaded || tmrStartupPause->isActive()))
            Unload(vbAppWindows);
    });
}

// Undoes what the constructor and the load published, each step only while the global still holds
// this window's value.
MainForm::~MainForm()
{
    // The report box is put back only when the load changed it and it is still Queued, so a
    // setting made later elsewhere is kept.
    if (m_reportBoxBefore && basFuncs::GetErrorReportBox() == basFuncs::ErrorReportBox::Queued)
        basFuncs::SetErrorReportBox(*m_reportBoxBefore);
    if (&CallRecordHost::current() == m_callRecordHost.get())
        CallRecordHost::setCurrent(nullptr);
    if (mainform::hook() == this)
        mainform::setHook(nullptr);
    if (gMainForm == this)
        gMainForm = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// The window's controls

void MainForm::buildMenus()
{
    // Each menu and action is named after its member; the language entries also carry the column
    // they switch to.
    mnuFile = named(menuBar()->addMenu(QStringLiteral("&File")), "mnuFile");
    mnuExportTexts = namedAction(mnuFile, "mnuExportTexts", QStringLiteral("Export texts"));
    mnuHide = namedAction(mnuFile, "mnuHide", QStringLiteral("&Hide window"));
    mnuFile->addSeparator();
    mnuExit = namedAction(mnuFile, "mnuExit", QStringLiteral("&Exit"));

    mnuExtra = named(menuBar()->addMenu(QStringLiteral("&Calls")), "mnuExtra");
    mnuCallHist = namedAction(mnuExtra, "mnuCallHist", QStringLiteral("&Latest calls"));
    mnuStartCall = namedAction(mnuExtra, "mnuStartCall", QStringLiteral("&Start call"));
    mnuSimulate = namedAction(mnuExtra, "mnuSimulate", QStringLiteral("&Simulate call"));
    // Start call and Simulate call begin disabled, as does the tray's Start call below.
    mnuStartCall->setEnabled(false);
    mnuSimulate->setEnabled(false);

    mnuOptions = named(menuBar()->addMenu(QStringLiteral("&Options")), "mnuOptions");
    mnuLanguage = named(mnuOptions->addMenu(QStringLiteral("&Language")), "mnuLanguage");
    mnuSetLangEnglish = namedAction(mnuLanguage, "mnuSetLangEnglish", QStringLiteral("&English"));
    mnuSetLangDutch = namedAction(mnuLanguage, "mnuSetLangDutch", QStringLiteral("&Dutch"));
    mnuSetLangFrench = namedAction(mnuLanguage, "mnuSetLangFrench", QStringLiteral("&French"));
    mnuSetLangGerman = namedAction(mnuLanguage, "mnuSetLangGerman", QStringLiteral("&German"));
    mnuSetLangNorwegian = namedAction(mnuLanguage, "mnuSetLangNorwegian", QStringLiteral("&Norwegian"));
    mnuSetLangSwedish = namedAction(mnuLanguage, "mnuSetLangSwedish", QStringLiteral("&Swedish"));
    mnuSetLangSpanish = namedAction(mnuLanguage, "mnuSetLangSpanish", QStringLiteral("&Spanish"));
    // Pairs each language entry with its text column; English goes with "Native", the value the
    // load falls back on when no column is stored, so a fresh start ticks English.
    const std::pair<QAction*, const char*> columns[] = {
        {mnuSetLangEnglish, "Native"},  {mnuSetLangDutch, "Dutch"},         {mnuSetLangFrench, "French"},
        {mnuSetLangGerman, "German"},   {mnuSetLangNorwegian, "Norwegian"}, {mnuSetLangSwedish, "Swedish"},
        {mnuSetLangSpanish, "Spanish"},
    };
    for (const auto& [action, column] : columns) {
        action->setCheckable(true);
        // The column is kept in the action's data, which step 5 of the load compares with the
        // stored LanguageColumn to tick one entry.
        action->setData(QString::fromLatin1(column));
    }
    mnuBackupSettings = namedAction(mnuOptions, "mnuBackupSettings", QStringLiteral("&Backup settings"));
    mnuIgnoreOutlook = namedAction(mnuOptions, "mnuIgnoreOutlook", QStringLiteral("&Ignore the address book"));
    mnuIgnoreOutlook->setCheckable(true);
    mnuResetWarnings = namedAction(mnuOptions, "mnuResetWarnings", QStringLiteral("Reset warning messages"));
    mnuSetCallDB = namedAction(mnuOptions, "mnuSetCallDB", QStringLiteral("&Set call-Database"));
    // Hidden from the start; a click on it is passed to the database link.
    mnuSetCallDB->setVisible(false);
    connect(mnuSetCallDB, &QAction::triggered, this, [this] { m_links.database->mnuSetCallDB_Click(); });

    mnuHelp = named(menuBar()->addMenu(QStringLiteral("&Help")), "mnuHelp");
    mnuHelpIndex = namedAction(mnuHelp, "mnuHelpIndex", QStringLiteral("&Index"));
    mnuHelpIndex->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHelpIndex->setVisible(false);
    mnuFAQ = namedAction(mnuHelp, "mnuFAQ", QStringLiteral("&FAQ"));
    mnuHelp->addSeparator();
    mnuAbout = namedAction(mnuHelp, "mnuAbout", QStringLiteral("&About"));

    // Opened only as the tray's menu.
    mnuTray = named(new QMenu(QStringLiteral("Tray"), this), "mnuTray");
    mnuTrayShow = namedAction(mnuTray, "mnuTrayShow", QStringLiteral("&Options"));
    mnuCallHistTray = namedAction(mnuTray, "mnuCallHistTray", QStringLiteral("&Latest calls"));
    mnuTrayStartCall = namedAction(mnuTray, "mnuTrayStartCall", QStringLiteral("&Start call"));
    mnuTrayStartCall->setEnabled(false);
    mnuTray->addSeparator();
    mnuTrayHelp = namedAction(mnuTray, "mnuTrayHelp", QStringLiteral("&Help"));
    mnuTrayHelp->setVisible(false);
    mnuTrayAbout = namedAction(mnuTray, "mnuTrayAbout", QStringLiteral("&About"));
    mnuTray->addSeparator();
    mnuTrayExit = namedAction(mnuTray, "mnuTrayExit", QStringLiteral("&Exit"));

    // Both exit entries share one path, mnuTrayExit_Click, and the File menu's hide uses the Hide
    // button's handler.
    connect(mnuExit, &QAction::triggered, this, &MainForm::mnuExit_Click);
    connect(mnuTrayExit, &QAction::triggered, this, &MainForm::mnuTrayExit_Click);
    connect(mnuHide, &QAction::triggered, this, &MainForm::btnHide_Click);

    // The backup chooser saves .reg files and adds the suffix when the user types none.
    dlgSaveReg = named(new QFileDialog(this, QStringLiteral("Set Backup-Filename")), "dlgSaveReg");
    dlgSaveReg->setNameFilter(QStringLiteral("Registry-Backup (*.reg)"));
    dlgSaveReg->setAcceptMode(QFileDialog::AcceptSave);
    dlgSaveReg->setDefaultSuffix(QStringLiteral("reg"));
    dlgExportStrings = named(new QFileDialog(this), "dlgExportStrings");
    // Both choosers are children of the window, so they end with it.
    basFuncs::CloseCompletionsWithChooser(dlgSaveReg);
    basFuncs::CloseCompletionsWithChooser(dlgExportStrings);
}

void MainForm::buildWindow()
{
    // Lays out the tab strip over a stack of pages, with the status row under them, and wires the
    // strip and the two status buttons.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    TabStrip1 = named(new QTabBar(central), "TabStrip1");
    // Seven captions and seven tips, indexed together by the loop below; an empty tip leaves its
    // tab without one.
    const char* captions[] = {"General", "Connection", "Contacts", "Notification", "Server", "MSNs", "Log"};
    const char* tips[] = {"Set any general options on this page",
                          "Connect to any local Tapi device or other plugin",
                          "",
                          "How to show the incoming calls",
                          "Serve for other clients",
                          "",
                          ""};
    // Each tab's data is its number from 1, which ShowTabPage turns back into a page index: tab
    // data "3" shows pbTabPage[2].
    for (int i = 0; i < 7; ++i) {
        TabStrip1->addTab(QString::fromLatin1(captions[i]));
        TabStrip1->setTabToolTip(i, QString::fromLatin1(tips[i]));
        TabStrip1->setTabData(i, QString::number(i + 1)); // the tab's tag
    }
    layout->addWidget(TabStrip1);

    auto* pages = new QWidget(central);
    auto* stack = new QStackedLayout(pages);
    // StackAll lets more than one page be visible at once, so the stack decides nothing here:
    // ShowTabPage shows and hides each page itself.
    stack->setStackingMode(QStackedLayout::StackAll);
    for (QWidget* page : {buildGeneralPage(), buildConnectionPage(), buildContactsPage(), buildNotificationPage(),
                          buildServerPage(), buildMsnPage(), buildLogPage()}) {
        page->setObjectName(QStringLiteral("pbTabPage"));
        // The page's position in pbTabPage, 0 to 6, read before the push so it matches the index
        // the page then gets.
        page->setProperty("Index", static_cast<int>(pbTabPage.size()));
        page->setAutoFillBackground(true);
        pbTabPage.push_back(page);
        stack->addWidget(page);
    }
    layout->addWidget(pages, 1);

    auto* status = new QHBoxLayout;
    imgState = named(new QLabel(central), "imgState");
    lblStatus = named(new StatusLabel(QStringLiteral("not listening"), central), "lblStatus");
    imgOn = named(new QLabel(central), "imgOn");
    imgOff = named(new QLabel(central), "imgOff");
    // imgOn and imgOff stay hidden and only hold the two lights; the state light starts as the off
    // one, matching the "not listening" text.
    imgOn->setPixmap(statePicture(QColor(0, 160, 0)));
    imgOff->setPixmap(statePicture(QColor(170, 170, 170)));
    imgOn->hide();
    imgOff->hide();
    imgState->setPixmap(imgOff->pixmap());
    imgTrayIconOn = named(new QLabel(central), "imgTrayIconOn");
    imgTrayIconOff = named(new QLabel(central), "imgTrayIconOff");
    // Hidden holders of the tray pictures for the on and off states, as imgOn and imgOff hold the
    // state lights.
    imgTrayIconOn->setPixmap(programicon::trayPicture(true));
    imgTrayIconOff->setPixmap(programicon::trayPicture(false));
    imgTrayIconOn->hide();
    imgTrayIconOff->hide();
    btnStartStop = named(new QPushButton(QStringLiteral("&Start"), central), "btnStartStop");
    btnHide = named(new QPushButton(QStringLiteral("&Hide"), central), "btnHide");
    status->addWidget(imgState);
    status->addWidget(lblStatus, 1);
    status->addWidget(btnStartStop);
    status->addWidget(btnHide);
    layout->addLayout(status);
    setCentralWidget(central);

    // The new index is dropped: TabStrip1_Click reads the current one again.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int) { TabStrip1_Click(); });
    // The Start and Stop button is handled by the monitor link, which is given the whole window.
    connect(btnStartStop, &QPushButton::clicked, this, [this] { m_links.monitor->btnStartStop_Click(*this); });
    connect(btnHide, &QPushButton::clicked, this, &MainForm::btnHide_Click);
}

QWidget* MainForm::buildGeneralPage()
{
    // The General page: outgoing device and country code, accepted numbers and call history, tray
    // action and start options; their values are set in the load's second part.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* outgoing = named(new QGroupBox(QStringLiteral("Outgoing calls"), page), "fraOutgoingCalls");
    auto* outgoingLayout = new QVBoxLayout(outgoing);
    outgoingLayout->addWidget(
        named(new QLabel(QStringLiteral("Start outgoing calls on"), outgoing), "lblOutgoingDevice"));
    cmbOutgoingDevice = named(new QComboBox(outgoing), "cmbOutgoingDevice");
    outgoingLayout->addWidget(cmbOutgoingDevice);
    outgoingLayout->addWidget(named(new QLabel(QStringLiteral("Your country code"), outgoing), "lblCountryCode"));
    txtCountryCode = named(new QLineEdit(outgoing), "txtCountryCode");
    txtCountryCode->setToolTip(
        QStringLiteral("Enter the country code of your country (i.e. \"1\" for USA, \"49\" for Germany, ...)"));
    outgoingLayout->addWidget(txtCountryCode);
    layout->addWidget(outgoing);

    auto* incoming = named(new QGroupBox(QStringLiteral("Incoming calls"), page), "fraIncomingCalls");
    auto* incomingLayout = new QVBoxLayout(incoming);
    incomingLayout->addWidget(named(new QLabel(QStringLiteral("Accepted Number(s)"), incoming), "lblAcceptedNumber"));
    txtAcceptedNumber = named(new QLineEdit(incoming), "txtAcceptedNumber");
    txtAcceptedNumber->setToolTip(QStringLiteral("Only calls for these numbers are shown. Seperated by ;"));
    incomingLayout->addWidget(txtAcceptedNumber);
    cbAddToCallHist = named(new QCheckBox(QStringLiteral("Add to call history"), incoming), "cbAddToCallHist");
    cbAddToCallHist->setToolTip(QStringLiteral("Add calls to the call history on this machine"));
    incomingLayout->addWidget(cbAddToCallHist);
    layout->addWidget(incoming);

    layout->addWidget(named(new QLabel(QStringLiteral("Tray-Icon-Action"), page), "lblTrayAction"));
    cmbTrayAction = named(new QComboBox(page), "cmbTrayAction");
    // These two entries are indexes 0 and 1, the TrayIconAction value cmbTrayAction_Click stores.
    cmbTrayAction->addItems({QStringLiteral("Open settings"), QStringLiteral("Open call history")});
    cmbTrayAction->setToolTip(QStringLiteral("What action should be performed on double-click of Tray-Icon?"));
    layout->addWidget(cmbTrayAction);
    cbConnectOnStart = named(new QCheckBox(QStringLiteral("Start connected"), page), "cbConnectOnStart");
    layout->addWidget(cbConnectOnStart);
    cbHideOnstart = named(new QCheckBox(QStringLiteral("Hide on start"), page), "cbHideOnstart");
    cbHideOnstart->setToolTip(QStringLiteral("Hide this window on start"));
    layout->addWidget(cbHideOnstart);
    layout->addStretch(1);

    // This fires for the load's own setCurrentIndex too; cmbTrayAction_Click writes only once
    // m_loaded is set.
    connect(cmbTrayAction, &QComboBox::currentIndexChanged, this, [this](int) { cmbTrayAction_Click(); });
    return page;
}

QWidget* MainForm::buildConnectionPage()
{
    // The Connection page lists the local devices and the connection plugins, with settings and
    // info buttons and a link label.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(named(new QLabel(QStringLiteral("Local Tapi devices"), page), "lblTapiDevices"));
    lstTapiDevices = named(new QListWidget(page), "lstTapiDevices");
    lstTapiDevices->setToolTip(QStringLiteral("all Tapi-devices found on local system"));
    layout->addWidget(lstTapiDevices);
    btnEditDevice = named(new QPushButton(QStringLiteral("Settings"), page), "btnEditDevice");
    btnEditDevice->setToolTip(QStringLiteral("click to edit selected device settings"));
    layout->addWidget(btnEditDevice, 0, Qt::AlignRight);

    layout->addWidget(named(new QLabel(QStringLiteral("also connect to"), page), "lblConnectionPlugins"));
    lstConnectionPlugins = named(new QListWidget(page), "lstConnectionPlugins");
    lstConnectionPlugins->setToolTip(QStringLiteral("available plugins for other connections"));
    layout->addWidget(lstConnectionPlugins);
    auto* buttons = new QHBoxLayout;
    btnEditConnPluginSettings = named(new QPushButton(QStringLiteral("Settings"), page), "btnEditConnPluginSettings");
    btnEditConnPluginSettings->setToolTip(QStringLiteral("edit the settings of the selected device"));
    btnConnectionPluginInfo = named(new QPushButton(QStringLiteral("Info"), page), "btnConnectionPluginInfo");
    btnConnectionPluginInfo->setToolTip(QStringLiteral("Show the information dialog of the selected plugin"));
    buttons->addStretch(1);
    buttons->addWidget(btnEditConnPluginSettings);
    buttons->addWidget(btnConnectionPluginInfo);
    layout->addLayout(buttons);
    Label17 = named(new QLabel(QStringLiteral("Download plugins from our website"), page), "Label17");
    Label17->setToolTip(QStringLiteral("Click to open website with more plugins for Calindo"));
    weblinks::showAsLink(Label17);
    layout->addWidget(Label17);
    return page;
}

QWidget* MainForm::buildContactsPage()
{
    // The Contacts page: the primary contact source with its edit buttons, and the reverse lookup
    // of callers' names with its plugin and country.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* primary = named(new QGroupBox(QStringLiteral("Primary source"), page), "fraPrimarySource");
    auto* primaryLayout = new QHBoxLayout(primary);
    primaryLayout->addWidget(named(new QLabel(QStringLiteral("Contacts"), primary), "lblDataConnection"));
    cmbDataConnection = named(new QComboBox(primary), "cmbDataConnection");
    cmbDataConnection->setToolTip(QStringLiteral("choose the source of the contacts to look in first"));
    // The list's width follows the source (the contact link sets it); the edit button sits between the
    // list and the settings button, and the list reaches over its place when it is hidden.
    primaryLayout->addWidget(cmbDataConnection);
    btnEditContacts = named(new QPushButton(QStringLiteral("Contacts"), primary), "btnEditContacts");
    btnEditContacts->setToolTip(QStringLiteral("Open the ContactManager to edit/import contacts"));
    primaryLayout->addWidget(btnEditContacts);
    btnDataConnection = named(new QPushButton(QStringLiteral("..."), primary), "btnDataConnection");
    btnDataConnection->setToolTip(QStringLiteral("Stop listen to edit datasource"));
    primaryLayout->addWidget(btnDataConnection);
    primaryLayout->addStretch(1);
    layout->addWidget(primary);

    auto* reverse = named(new QGroupBox(QStringLiteral("Reverse lookup caller's name"), page), "fraReverseLookup");
    auto* reverseLayout = new QVBoxLayout(reverse);
    // A ValueCheckBox: the server link switches it off and on by its Value.
    cbReverseLookup = named(new ValueCheckBox(QStringLiteral("Lookup name of caller"), reverse), "cbReverseLookup");
    cbReverseLookup->setToolTip(QStringLiteral("Get the name of an unknown caller from other datasource"));
    reverseLayout->addWidget(cbReverseLookup);
    reverseLayout->addWidget(named(new QLabel(QStringLiteral("Plugin to use"), reverse), "lblReversePlugin"));
    auto* pluginRow = new QHBoxLayout;
    cmbReversePlugin = named(new QComboBox(reverse), "cmbReversePlugin");
    cmbReversePlugin->setToolTip(QStringLiteral("The plugin to use to lookup caller's name"));
    btnReversePluginSettings = named(new QPushButton(QStringLiteral("Settings"), reverse), "btnReversePluginSettings");
    btnReversePluginSettings->setToolTip(QStringLiteral("Configure the reverse-lookup-plugin"));
    pluginRow->addWidget(cmbReversePlugin, 1);
    pluginRow->addWidget(btnReversePluginSettings);
    reverseLayout->addLayout(pluginRow);
    reverseLayout->addWidget(named(new QLabel(QStringLiteral("Your country"), reverse), "lblReverseCountry"));
    cmbReverseCountry = named(new QComboBox(reverse), "cmbReverseCountry");
    cmbReverseCountry->setToolTip(QStringLiteral("The country you live in"));
    reverseLayout->addWidget(cmbReverseCountry);
    layout->addWidget(reverse);
    Label1 = named(new QLabel(QStringLiteral("Download more Reverse Lookup plugins"), page), "Label1");
    Label1->setToolTip(QStringLiteral("Click to open website with more plugins for Calindo"));
    weblinks::showAsLink(Label1);
    layout->addWidget(Label1);
    layout->addStretch(1);

    // activated fires only on a choice by the user, not when code sets the index; step 20 of the
    // load calls the handler itself after setting it.
    connect(cmbDataConnection, &QComboBox::activated, this,
            [this](int) { m_links.contacts->cmbDataConnection_Click(*this); });
    // Unlike the source list, this fires on any change of index, the load's own included.
    connect(cmbReverseCountry, &QComboBox::currentIndexChanged, this,
            [this](int) { m_links.plugins->cmbReverseCountry_Click(*this); });
    // toggled fires only when the state changes, so the load calls cbReverseLookup_Click itself
    // after setting the box.
    connect(cbReverseLookup, &QCheckBox::toggled, this,
            [this](bool) { m_links.plugins->cbReverseLookup_Click(*this); });
    return page;
}

QWidget* MainForm::buildNotificationPage()
{
    // The Notification page: the popup switch, the options it governs, and the notification
    // plugins.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    cbPopup = named(new QCheckBox(QStringLiteral("Show call"), page), "cbPopup");
    layout->addWidget(cbPopup);

    // A plain container, so cbPopup_Click can enable or disable all the popup options at once.
    pbShowNotification = named(new QWidget(page), "pbShowNotification");
    auto* options = new QVBoxLayout(pbShowNotification);
    auto* autoHideRow = new QHBoxLayout;
    cbAutoHide = named(new QCheckBox(QStringLiteral("Auto-hide"), pbShowNotification), "cbAutoHide");
    autoHideRow->addWidget(cbAutoHide);
    autoHideRow->addWidget(named(new QLabel(QStringLiteral("after"), pbShowNotification), "lblAutoHideAfter"));
    txtAutoHideSeconds = named(new QLineEdit(pbShowNotification), "txtAutoHideSeconds");
    autoHideRow->addWidget(txtAutoHideSeconds);
    autoHideRow->addWidget(named(new QLabel(QStringLiteral("seconds"), pbShowNotification), "lblAutoHideSeconds"));
    autoHideRow->addStretch(1);
    options->addLayout(autoHideRow);
    cbHideNotificationOnEndOfCall = named(new QCheckBox(QStringLiteral("Hide when call ends"), pbShowNotification),
                                          "cbHideNotificationOnEndOfCall");
    options->addWidget(cbHideNotificationOnEndOfCall);
    auto* transparencyRow = new QHBoxLayout;
    transparencyRow->addWidget(
        named(new QLabel(QStringLiteral("Transparency"), pbShowNotification), "lblTransparencyCaption"));
    slTransparency = named(new QSlider(Qt::Horizontal, pbShowNotification), "slTransparency");
    // The slider runs from 0 to 100 percent; the load passes this range to rangeValue with the
    // stored value.
    slTransparency->setRange(0, 100);
    slTransparency->setToolTip(QStringLiteral("show the notification semi-transparent (Windows 2000/XP and later!)"));
    lblTransparency = named(new QLabel(QStringLiteral("0%"), pbShowNotification), "lblTransparency");
    transparencyRow->addWidget(slTransparency, 1);
    transparencyRow->addWidget(lblTransparency);
    options->addLayout(transparencyRow);
    layout->addWidget(pbShowNotification);

    auto* plugins = named(new QGroupBox(QStringLiteral("Notification plugins"), page), "fraNotificationPlugins");
    plugins->setToolTip(QStringLiteral("Also post incoming calls to these plugins"));
    auto* pluginsLayout = new QVBoxLayout(plugins);
    lstNotificationPlugins = named(new QListWidget(plugins), "lstNotificationPlugins");
    lstNotificationPlugins->setToolTip(QStringLiteral("available plugins for incoming calls"));
    pluginsLayout->addWidget(lstNotificationPlugins);
    auto* buttons = new QHBoxLayout;
    btnEditNotificationSettings =
        named(new QPushButton(QStringLiteral("Settings"), plugins), "btnEditNotificationSettings");
    btnShowNotificationPluginInfo =
        named(new QPushButton(QStringLiteral("Info"), plugins), "btnShowNotificationPluginInfo");
    btnEditNotificationSettings->setToolTip(QStringLiteral("edit the settings of the selected notification type"));
    btnShowNotificationPluginInfo->setToolTip(QStringLiteral("Show the information dialog of the selected plugin"));
    buttons->addStretch(1);
    buttons->addWidget(btnEditNotificationSettings);
    buttons->addWidget(btnShowNotificationPluginInfo);
    pluginsLayout->addLayout(buttons);
    layout->addWidget(plugins);
    Label18 = named(new QLabel(QStringLiteral("Download plugins from our website"), page), "Label18");
    Label18->setToolTip(QStringLiteral("Click to open website with more plugins for Calindo"));
    weblinks::showAsLink(Label18);
    layout->addWidget(Label18);

    // Any change of the tick, from the user or from the load, updates the options' enabled state.
    connect(cbPopup, &QCheckBox::toggled, this, [this](bool) { cbPopup_Click(); });
    // The label follows the slider, so 35 reads "35%"; the load also sets it after setting the
    // slider, which covers a value that left the slider where it was.
    connect(slTransparency, &QSlider::valueChanged, this,
            [this](int value) { lblTransparency->setText(QString::number(value) + '%'); });
    return page;
}

QWidget* MainForm::buildServerPage()
{
    // The Server page: the enable switch, port and the password typed twice, and a grid of
    // connected clients.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* server = named(new QGroupBox(QStringLiteral("This PC is a Calindo Server"), page), "fraServer");
    auto* serverLayout = new QVBoxLayout(server);
    cbClxServer = named(new QCheckBox(QStringLiteral("Enabled"), server), "cbClxServer");
    serverLayout->addWidget(cbClxServer);
    pbServer = named(new QWidget(server), "pbServer");
    auto* fields = new QVBoxLayout(pbServer);
    fields->addWidget(named(new QLabel(QStringLiteral("Server-Port (TCP)"), pbServer), "lblPort"));
    // Starts at 5773, the same default the load uses when no port is stored.
    txtPort = named(new QLineEdit(QStringLiteral("5773"), pbServer), "txtPort");
    fields->addWidget(txtPort);
    fields->addWidget(named(new QLabel(QStringLiteral("Password"), pbServer), "lblPassword"));
    txtPassword = named(new QLineEdit(pbServer), "txtPassword");
    // Both password fields hide what is typed.
    txtPassword->setEchoMode(QLineEdit::Password);
    fields->addWidget(txtPassword);
    fields->addWidget(named(new QLabel(QStringLiteral("Retype"), pbServer), "lblPassword2"));
    txtPassword2 = named(new QLineEdit(pbServer), "txtPassword2");
    txtPassword2->setEchoMode(QLineEdit::Password);
    txtPassword2->setToolTip(QStringLiteral("please retype the password to verify"));
    fields->addWidget(txtPassword2);
    lblPasswordNeeded =
        named(new QLabel(QStringLiteral("Please enter a password: clients can only connect with it. Without one the "
                                        "server does not listen."),
                         pbServer),
              "lblPasswordNeeded");
    lblPasswordNeeded->setWordWrap(true);
    lblPasswordNeeded->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblPasswordNeeded->hide();
    fields->addWidget(lblPasswordNeeded);
    serverLayout->addWidget(pbServer);
    layout->addWidget(server);

    fraClients = named(new QGroupBox(QStringLiteral("Clients"), page), "fraClients");
    auto* clientsLayout = new QVBoxLayout(fraClients);
    // Three columns, no editing, selection by whole rows, and columns stretched to share the
    // width.
    grdClients = named(new QTableWidget(0, 3, fraClients), "grdClients");
    grdClients->setHorizontalHeaderLabels({QStringLiteral("Connected"), QStringLiteral("Host"), QStringLiteral("IP")});
    grdClients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdClients->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdClients->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    clientsLayout->addWidget(grdClients);
    layout->addWidget(fraClients, 1);

    // The two handlers on this toggle run in the order connected: the monitor link's first, then
    // the hint update.
    connect(cbClxServer, &QCheckBox::toggled, this, [this](bool) { m_links.monitor->cbClxServer_Click(*this); });
    // The hint shows only while the server is enabled and NoServerPassword judges the typed text
    // as no password; unticking the box or typing a password hides it.
    const auto showPasswordNeeded = [this] {
        lblPasswordNeeded->setHidden(!cbClxServer->isChecked() || !basFuncs::NoServerPassword(txtPassword->text()));
    };
    connect(cbClxServer, &QCheckBox::toggled, this, showPasswordNeeded);
    connect(txtPassword, &QLineEdit::textChanged, this, showPasswordNeeded);
    return page;
}

QWidget* MainForm::buildMsnPage()
{
    // The MSNs page: a three-column grid of the user's numbers, with buttons to add, edit and
    // delete.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(named(new QLabel(QStringLiteral("Your phone numbers (MSNs):"), page), "lblMSNs"));
    grdMSNs = named(new QTableWidget(0, 3, page), "grdMSNs");
    grdMSNs->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("MSN"), QStringLiteral("Clients")});
    grdMSNs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMSNs->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMSNs->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(grdMSNs, 1);
    auto* buttons = new QHBoxLayout;
    btnNewMSN = named(new QPushButton(QStringLiteral("New"), page), "btnNewMSN");
    btnNewMSN->setToolTip(QStringLiteral("Add a new MSN to the list"));
    btnEditMSN = named(new QPushButton(QStringLiteral("Edit"), page), "btnEditMSN");
    btnEditMSN->setToolTip(QStringLiteral("Edit the selected MSN"));
    // Edit and Delete start disabled.
    btnEditMSN->setEnabled(false);
    btnDelMSN = named(new QPushButton(QStringLiteral("Delete"), page), "btnDelMSN");
    btnDelMSN->setToolTip(QStringLiteral("Delete the selected MSN"));
    btnDelMSN->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(btnNewMSN);
    buttons->addWidget(btnEditMSN);
    buttons->addWidget(btnDelMSN);
    layout->addLayout(buttons);
    return page;
}

QWidget* MainForm::buildLogPage()
{
    // The Log page: the log-file switch, the log list and its Clear button.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    cbTapiLog = named(new QCheckBox(QStringLiteral("Write logfile"), page), "cbTapiLog");
    layout->addWidget(cbTapiLog);
    lstLog = named(new LogListView(page), "lstLog");
    lstLog->setToolTip(QStringLiteral("a log of messages to see what happens"));
    // Whole lines, scrolled sideways when they are longer than the list is wide.
    lstLog->setTextElideMode(Qt::ElideNone);
    // Per-pixel sideways scrolling goes with the unelided lines, whose row width is that of the
    // widest line held.
    lstLog->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lstLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(lstLog, 1);
    btnClearLog = named(new QPushButton(QStringLiteral("&Clear"), page), "btnClearLog");
    layout->addWidget(btnClearLog, 0, Qt::AlignRight);

    connect(cbTapiLog, &QCheckBox::toggled, this, [this](bool) { cbTapiLog_Click(); });
    connect(btnClearLog, &QPushButton::clicked, this, &MainForm::btnClearLog_Click);
    // The clicked index is dropped; lstLog_DblClick reads the selected row instead.
    connect(lstLog, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { lstLog_DblClick(); });
    return page;
}

void MainForm::createTimers()
{
    // Makes a timer owned by the window, named and with its interval in milliseconds, but not
    // started.
    const auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        return t;
    };
    // tmrUnload, 100 ms, is started from quitPath and stops itself when it fires.
    tmrUnload = timer("tmrUnload", 100);
    tmrReconnect = timer("tmrReconnect", 30000);
    tmrCleanClients = timer("tmrCleanClients", 10000);
    tmrAnswerSimulCall = timer("tmrAnswerSimulCall", 3000);
    tmrCloseSimulCall = timer("tmrCloseSimulCall", 10000);
    tmrCloseSimulCall->setProperty("Tag", QString());
    tmrBufferOutlookContacts = timer("tmrBufferOutlookContacts", 100);
    // Single-shot; step 11 of the load starts it with the configured pause, which replaces this
    // interval.
    tmrStartupPause = timer("tmrStartupPause", 0);
    tmrStartupPause->setSingleShot(true);
    // Of these timers only these two are connected to handlers here.
    connect(tmrUnload, &QTimer::timeout, this, &MainForm::tmrUnload_Timer);
    connect(tmrStartupPause, &QTimer::timeout, this, &MainForm::tmrStartupPause_Timer);
}

// ---------------------------------------------------------------------------------------------------
// Load

QString MainForm::T(const QString& text, const QVariantList& params)
{
    // Translates a text through the program's translator, filling in its parameters.
    return ProgramLocGuru().getTranslation(text, params);
}

void MainForm::log(const QString& text)
{
    // LogStr rewrites its argument with the finished line, so the text is copied first and the
    // caller's own stays as it was.
    QString line = text;
    LogStr(line);
}

void MainForm::Form_Load()
{
    // What another program writes after the load has read a value is not undone by the window's first save.
    m_writeBack->startReading();
    // The load's first part runs under runLoadPart, which catches its errors and ends the start on
    // one.
    runLoadPart(&MainForm::loadSequence);
}

void MainForm::tmrStartupPause_Timer()
{
    // Stopped again though single-shot, so a call made other than by the timeout also cancels a
    // pending start.
    tmrStartupPause->stop();
    // An end during the pause leaves the rest of the load undone.
    if (m_unloading || m_unloaded || m_closing || m_loaded || m_startFailed)
        return;
    // The second part gets the same error handling as the first.
    runLoadPart(&MainForm::loadAfterPause);
}

void MainForm::runLoadPart(void (MainForm::*part)())
{
    // The load can show boxes that run the event loop, during which the window may be deleted; the
    // guard tells whether it still exists after the part returns.
    QPointer<MainForm> self(this);
    // Marks a load part as running until it returns; the flag is left as it is when the window is
    // gone by then.
    m_loadRunning = true;
    // The start ends with status 1: said on the error output too, for whoever started the program.
    const auto failed = [&self](const ErrInfo& err) {
        // The description goes to the error output with control characters removed and line breaks
        // folded.
        basSingle::sayStartFailed(plaintext::withoutControls(err.description, plaintext::LineBreaks::Folded));
        // Then reported as an error in the usual way; the window's quit path runs only if the
        // window still exists.
        basFuncs::RaiseError(QString(), err, true);
        if (self)
            self->quitPath();
    };
    // ErrInfo and std::exception both end the start; any other exception type is not caught here
    // and leaves runLoadPart.
    try {
        (this->*part)();
    } catch (const ErrInfo& err) {
        failed(err);
    } catch (const std::exception& err) {
        ErrInfo info;
        info.description = QString::fromLocal8Bit(err.what());
        failed(info);
    }
    // A box inside the load runs the event loop: whatever came meanwhile is looked at again.
    if (!self)
        return;
    // Reached only while the window exists, so the flag is never written on a deleted object.
    m_loadRunning = false;
    // When the first part stopped for the log-on pause the timer is running, so loadEnded waits
    // for the end of the second part's run.
    if (!tmrStartupPause->isActive())
        emit loadEnded();
}

void MainForm::bringForward()
{
    // A window still loading is not ready for the user (its lines and controls come with the rest of the load):
    // it comes forward when the load has shown it.
    if (!m_loaded) {
        // The request is remembered; step 33 of the load brings the window forward once m_loaded
        // is set.
        m_bringForwardAtLoad = true;
        return;
    }
    // Restores the window from minimised or hidden, raises it above the others and asks for input
    // focus.
    showNormal();
    raise();
    activateWindow();
}

void MainForm::quitPath()
{
    // Set first, so tmrStartupPause_Timer no longer runs the rest of the load.
    m_startFailed = true;
    // Errors are ignored from here on; the window goes a moment after the load has returned. Once calls come in,
    // the report that says why waits its turn in the box queue, and the boxes said before it may wait there too: the
    // end waits until they have come up and been closed, so that the program never ends without a word.
    const QPointer<MainForm> self(this);
    // The end is a callback of the program's box queue, after the boxes it holds have been shown;
    // from there tmrUnload closes the program 100 ms later.
    BoxQueue::program().afterShown([self] {
        // The window may be gone or already unloaded by the time the queue calls back; then
        // nothing is started.
        if (self && !self->m_unloaded)
            self->tmrUnload->start();
    });
}

void MainForm::loadSequence()
{
    // The settings reader writes its own notes to this window's log.
    MainFormSettings settings([this](const QString& line) { log(line); });

    // 1
    basFuncs::SetNumericStyle(txtAutoHideSeconds);
    // Both number fields get the numeric style before the second part sets their values.
    basFuncs::SetNumericStyle(txtCountryCode);
    // 2: the control's event log and this window's lines share one file.
    m_links.telwick->setLogFileName(basFuncs::LogFilePath());
    // 3
    m_links.automation->SetMainForm(*this);
    // 4
    basFuncs::SetFormFont(this);
    // The font is set before the window's texts are translated.
    m_links.language->TranslateForm(this);
    // 5
    const QString column = GetRegSetting(QString(), "LanguageColumn", "Native").toString();
    for (QAction* entry : mnuLanguage->actions())
        entry->setChecked(entry->data().toString() == column);
    languageswitch::offerLanguagesWithTexts(*this);
    // Export texts is shown only with the debug flag set.
    mnuExportTexts->setVisible(basFuncs::logFlags().debug);
    // 6: the minimised state, the default of a window never placed, is given at 32, just before the window is
    // shown: under a window manager a window minimised before its placement is mapped minimised and then slides
    // back into place.
    // 7
    grdClients->setRowCount(0);
    // The headers of both grids are translated in place, from the texts set when the grids were
    // built.
    for (QTableWidget* grid : {grdClients, grdMSNs}) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            // A column without a header item is skipped.
            if (QTableWidgetItem* header = grid->horizontalHeaderItem(c))
                header->setText(T(header->text()));
        }
    }
    // 8
    for (QWidget* page : pbTabPage)
        page->hide();
    // Every page is hidden first; then page 1, General, is shown by ShowTabPage.
    ShowTabPage(1);
    // 9
    if (MainFormSettings::wholeNumber(GetRegSetting(QString(), "Look4Update", 1)) == 1)
        m_links.update->CheckForUpdate(false);
    // 10
    m_links.monitor->createDevices(*this);
    // Devices and the call queue are made before the possible pause; a quit during the pause
    // unloads the window, and Form_Unload then empties the queue and releases the devices.
    m_links.database->createCallQueue();
    // 11: compared with case, so "/AUTOSTART" does not wait. The pause at log-on is a timer: meanwhile the program
    // answers (its automation clients, a stop from outside), and the rest of the load runs when it fires.
    if ((' ' + m_links.commandLine + ' ').contains(QStringLiteral(" /autostart "))) {
        // Example: "/autostart -x" becomes " /autostart -x " and matches, while "/autostartx" does
        // not; a pause of 0 or less goes straight on.
        if (const int ms = settings.sleepOnStartupMs(); ms > 0) {
            // The first part returns here and tmrStartupPause_Timer runs loadAfterPause when the
            // pause is over.
            tmrStartupPause->start(ms);
            return;
        }
    }
    // Without the switch or a pause the second part runs at once, inside the same runLoadPart
    // call.
    loadAfterPause();
}

void MainForm::loadAfterPause()
{
    // A reader is made anew, since this part may run from the timer, after the first part's reader
    // is gone.
    MainFormSettings settings([this](const QString& line) { log(line); });

    // 12: no call requests of other programs.
    m_links.telwick->TapiLineInitEx(0, 0);
    // 13
    m_links.monitor->FillTapiDevices(*this);
    // 14
    m_links.plugins->createConnectionEvents(*this);
    // The call roads hook the plugins' events after the link has made them and before the
    // connection plugins are loaded.
    m_callRoads->connectPluginEvents();
    // 15
    m_links.plugins->LoadConnectionPlugins(*this);
    // 16
    if (cmbOutgoingDevice->currentIndex() < 0) {
        // When no device was chosen the list is enabled only if it holds entries, and then its
        // first is selected; an empty list is disabled.
        cmbOutgoingDevice->setEnabled(cmbOutgoingDevice->count() > 0);
        if (cmbOutgoingDevice->count() > 0)
            cmbOutgoingDevice->setCurrentIndex(0);
    }
    // 17: the box's handler writes the value back.
    cbTapiLog->setChecked(basFuncs::logFlags().log);
    // 18
    txtAcceptedNumber->setText(settings.textValue("Options", "AcceptedNumber", QString()));
    // Adding to the call history defaults to ticked.
    setCheckValue(cbAddToCallHist, settings.checkBoxValue("Options", "AddToCallHist", 1));
    // 19
    cmbDataConnection->clear();
    // Entry 0 is "no local data" and entry 1 "Database"; the address book, when offered, becomes
    // entry 2.
    cmbDataConnection->addItem(T("no local data"));
    cmbDataConnection->addItem(T("Database"));
    // Reset before the probe, so a probe that fails or is skipped leaves it false.
    gOutlookAvailable = false;
    m_links.contacts->attach(*this);
    // A stored DisableOutlook of 1 ticks the ignore entry; anything else leaves it unticked.
    mnuIgnoreOutlook->setChecked(MainFormSettings::wholeNumber(GetRegSetting("Options", "DisableOutlook", "")) == 1);
    // The probe runs only when neither the menu entry nor "-ignoreoutlook" on the command line
    // says to skip it; the command-line test is a plain substring match.
    if (!mnuIgnoreOutlook->isChecked() && !m_links.commandLine.contains(QStringLiteral("-ignoreoutlook"))) {
        try {
            // A probe that throws counts as one that found nothing.
            if (m_links.contacts->probeOutlook()) {
                cmbDataConnection->addItem(T("Address book (vCard folder)"));
                gOutlookAvailable = true;
            }
        } catch (...) {
            // Outlook missing or failing: it is simply not offered.
        }
    }
    // 20
    try {
        // The stored source is given the count of entries offered, 2 or 3, and the contact link is
        // told of the choice here, since activated does not fire on setCurrentIndex.
        cmbDataConnection->setCurrentIndex(settings.dataSourceIndex(cmbDataConnection->count()));
        m_links.contacts->cmbDataConnection_Click(*this);
    } catch (...) {
    }
    // 21
    setCheckValue(cbHideOnstart, settings.checkBoxValue("Options", "HideOnStart", 0));
    setCheckValue(cbConnectOnStart, settings.checkBoxValue("Options", "ConnectOnStart", 0));
    // The stored TrayIconAction is read with the list's count, 2.
    cmbTrayAction->setCurrentIndex(
        settings.listIndexValue("Options", "TrayIconAction", 0, static_cast<int>(cmbTrayAction->count())));
    // Numbers are compared under the country code: where nobody chose one, the desktop's country is the default.
    QString countryCode = settings.textValue("Options", "CountryCode", QString());
    // Example: a stored "  " is blank, so with a desktop country code of 49 the field shows "49";
    // a desktop value of 0 or less leaves it blank.
    if (countryCode.trimmed().isEmpty())
        if (const int desktop = NumberRule::desktopCountryCode(); desktop > 0)
            countryCode = QString::number(desktop);
    // Set even when blank, so the field shows what will be saved.
    txtCountryCode->setText(countryCode);
    // 22
    m_links.pages->FillMSNGrid(*this);
    // 23
    m_links.plugins->LoadReverseLookupPlugins(*this);
    // Reverse lookup defaults to off; its handler is called after the box is set, since toggled
    // fires only on a change.
    setCheckValue(cbReverseLookup, settings.checkBoxValue("Options", "ReverseLookup", 0));
    m_links.plugins->cbReverseLookup_Click(*this);
    // 24
    m_links.plugins->LoadNotificationPlugins(*this);
    // 25
    setCheckValue(cbPopup, settings.checkBoxValue("Options", "ShowPopup", 1));
    // Popup and auto-hide default to on, with 10 seconds, 20 percent transparency, and hiding at
    // the call's end on.
    setCheckValue(cbAutoHide, settings.checkBoxValue("Options", "AutoHide", 1));
    txtAutoHideSeconds->setText(settings.textValue("Options", "AutoHideSeconds", QStringLiteral("10")));
    slTransparency->setValue(
        settings.rangeValue("Options", "Transparency", 20, slTransparency->minimum(), slTransparency->maximum()));
    // Set here as well, since valueChanged does not fire when the stored value equals the slider's
    // starting 0.
    lblTransparency->setText(QString::number(slTransparency->value()) + '%');
    setCheckValue(cbHideNotificationOnEndOfCall, settings.checkBoxValue("Options", "HideNotificationOnEndOfCall", 1));
    // Called directly, since the popup box's toggled handler does not fire when the box keeps its
    // state.
    cbPopup_Click();
    // 26
    if (!m_links.database->createConnections()) {
        // Without database connections the load stops here: the user is asked about the components
        // and the start ends through quitPath, with m_loaded left false.
        adoFailure();
        return;
    }
    // 27: throws the message to report when no calls database opens. A missing standard database is made
    // anew first, so the default it falls back on is there.
    if (const QString made = standarddatabase::recreateIfMissing(); !made.isEmpty())
        log(made);
    // A throw from here leaves the load and runLoadPart ends the start.
    m_links.database->openAtStart();
    // 28
    m_links.database->createSystemConnection();
    // The client list is made after the system connection.
    m_links.monitor->createClientList();
    // 29
    txtPort->setText(settings.textValue("Options\\Server", "Port", QStringLiteral("5773")));
    txtPassword->setText(GetRegSetting("Options\\Server", "Pass", QString(), true).toString());
    // Both fields get the same text, so the retype check starts out matched.
    txtPassword2->setText(txtPassword->text());
    setCheckValue(cbClxServer, settings.checkBoxValue("Options\\Server", "Enabled", 0));
    // The monitor link is told after the port, password and switch are all set.
    m_links.monitor->cbClxServer_Click(*this);
    // 30
    ShowHideTrayIcon(true);
    // 31
    // The size is the outer one, frame included. A window never placed is only sized: the desktop places it.
    const QSize designed(qRound(kWidthTwips / basFuncs::TwipsPerPixelX()),
                         qRound(kHeightTwips / basFuncs::TwipsPerPixelY()));
    // Example: at 15 twips per pixel the designed size is qRound(9770 / 15) by qRound(7790 / 15),
    // 651 by 519 pixels. A saved place keeps its corner and takes this outer size; otherwise the
    // frame margins are taken off so the outer size still comes out the same.
    if (basFuncs::HasSavedPlace(QStringLiteral("MainForm")))
        windowframe::setOuterGeometry(this, QRect(windowframe::outerGeometry(this).topLeft(), designed));
    else
        resize(designed.shrunkBy(windowframe::margins(this)));
    // Form_Unload drops this subscription first among its teardown steps.
    m_links.standby->subscribe(*this);
    // 32: position and state without the size; the minimized state when none was saved.
    if (GetRegSetting("MainForm", "WindowState", QVariant()).isNull())
        setWindowState(Qt::WindowMinimized);
    basFuncs::RestoreWindowPos(this, QStringLiteral("MainForm"), false);
    // Shown when Visible is 1 and Hide on start is not ticked; otherwise minimised when there is
    // no tray to come back from, and left hidden when there is.
    const bool visible = MainFormSettings::wholeNumber(GetRegSetting("MainForm", "Visible", 1)) == 1;
    if (visible && checkValue(cbHideOnstart) != 1)
        show();
    else if (!m_links.pages->trayHostAvailable())
        showMinimized(); // no tray icon to come back from
    // 33
    m_loaded = true;
    // What the window shows now is what it read: from here on only what changes in it is written back.
    m_writeBack->begin([this] { writeSettings(); });
    // A later start asked for the window while this one loaded.
    if (std::exchange(m_bringForwardAtLoad, false))
        bringForward();
    // From here on calls come in: an error report never holds them, it waits its turn in the box queue.
    m_reportBoxBefore = basFuncs::GetErrorReportBox();
    // The earlier box is kept in m_reportBoxBefore for the destructor to put back.
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::Queued);
    // Start connected runs the Start button's handler, after m_loaded is set, so the window counts
    // as loaded while it runs.
    if (checkValue(cbConnectOnStart) == 1)
        m_links.monitor->btnStartStop_Click(*this);
}

void MainForm::adoFailure()
{
    // Either answer ends the start through quitPath.
    const int answer = MsgBox::show(T("This application require Microsoft ADO-components.{\\r}Do you want to open the "
                                      "SDO-Website to download these components for free?"),
                                    msgbox::vbYesNo | msgbox::vbCritical, QString(), this);
    // Only Yes opens the components page.
    if (answer == msgbox::vbYes)
        mShellExecute::OpenDocument(kDatabaseComponentsPage, 10 /* SW_SHOWDEFAULT */, {}, QString(),
                                    QStringLiteral("open"), this);
    quitPath();
}

// ---------------------------------------------------------------------------------------------------
// Close, exit and unload

void MainForm::closeEvent(QCloseEvent* event)
{
    // During Unload the close goes through without asking again.
    if (m_unloading) {
        event->accept();
        return;
    }
    // Any other close is treated as the window's close box: Form_QueryUnload returns true when the
    // program keeps running, and the event is then ignored.
    if (Form_QueryUnload(vbFormControlMenu))
        event->ignore();
    else
        event->accept();
}

void MainForm::btnHide_Click()
{
    // Hidden, the window comes back from the tray icon; with no notification area it goes to the task list.
    if (m_links.pages->trayHostAvailable())
        hide();
    else
        showMinimized();
}

bool MainForm::Form_QueryUnload(int unloadMode)
{
    // Any mode but the close box is an end: m_closing is set and the unload goes on.
    if (unloadMode != vbFormControlMenu) {
        m_closing = true;
        return false;
    }
    // With no notification area there would be no way back to a hidden window: it goes to the task list.
    if (!m_links.pages->trayHostAvailable()) {
        // The unload is cancelled and the window stays minimised.
        showMinimized();
        return true;
    }
    // The warning is skipped once DontWarnOnlyHideOnX reads as true.
    if (!basFuncs::TextToBoolean(GetRegSetting("Warnings", "DontWarnOnlyHideOnX", QString()))) {
        // The box's "don't show again" tick starts set; its final state is saved as "1" or "0".
        bool dontShowAgain = true;
        modMsgbox::MsgBoxCustom(T("The program will not be closed. The main window will only be hidden.{\\r}You "
                                  "can reshow the main window from the Calindo icon in the tray icon menu.{\\r}{\\r}") +
                                    T("To exit the program, choose \"File\"->\"Exit\"."),
                                msgbox::vbInformation | msgbox::vbOKOnly, QString(), QString(), QString(), QString(),
                                T("Don't show this message again"), dontShowAgain);
        SaveRegSetting("Warnings", "DontWarnOnlyHideOnX", dontShowAgain ? "1" : "0");
    }
    // The window is hidden and the close cancelled; the program keeps running.
    hide();
    return true;
}

void MainForm::Unload(int unloadMode)
{
    // A second call while unloading or after it does nothing.
    if (m_unloaded || m_unloading)
        return;
    // Set before asking, so a closeEvent raised meanwhile is accepted without asking again.
    m_unloading = true;
    // A cancelled unload clears the flag and leaves the window as it was.
    if (Form_QueryUnload(unloadMode)) {
        m_unloading = false;
        return;
    }
    // Teardown comes before the hide, and m_unloaded is set only after both.
    Form_Unload();
    hide();
    m_unloaded = true;
    m_unloading = false;
}

void MainForm::Form_Unload()
{
    // Ended in the pause at log-on: the rest of the load never runs.
    tmrStartupPause->stop();
    // The automation clients are told of the exit before anything is taken down.
    m_links.automation->FireExit();
    // Wraps one teardown step so a throw in it does not stop the steps after it.
    const auto ignoringErrors = [](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
        }
    };
    ignoringErrors([this] { m_links.standby->unsubscribe(); });
    // Monitoring is stopped through the same handler as the button, and only while it runs.
    ignoringErrors([this] {
        if (Active())
            m_links.monitor->btnStartStop_Click(*this);
    });
    ignoringErrors([this] { ShowHideTrayIcon(false); });
    // The call queue is emptied before the device lines close, the control shuts down, the server
    // sockets close and the devices are released.
    ignoringErrors([this] { m_links.database->emptyCallQueue(); });
    ignoringErrors([this] { m_links.monitor->closeDeviceLines(); });
    ignoringErrors([this] { m_links.telwick->shutdownControl(); });
    ignoringErrors([this] { m_links.monitor->closeServerSockets(*this); });
    ignoringErrors([this] { m_links.monitor->releaseDevices(); });
    // The calls that still could not be stored end with the program: said on the error output and in the log.
    ignoringErrors([] {
        CallSaveRetry::instance().tryLastAndSayLost();
        CallSaveRetry::instance().reset();
    });
    // The database connections close only after the last try to store the waiting calls.
    ignoringErrors([this] { m_links.database->closeConnections(); });
    ignoringErrors([this] { m_links.contacts->unload(); });
    // The client list goes last, after the server sockets that used it have closed.
    ignoringErrors([this] { m_links.monitor->releaseClientList(); });
}

void MainForm::gCloseApplication()
{
    // Unload with vbFormCode is not cancelled by Form_QueryUnload; any throw from it is dropped so
    // the program still ends.
    try {
        Unload(vbFormCode);
    } catch (...) {
    }
    // The program's other windows close as the user closes them, so that each keeps what it keeps then (the call
    // history its place and filter, the call details their place and no temporary pictures). The end does not wait
    // for one that refuses (a popup fading out).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The main window and windows not visible are skipped; a window may refuse its close, and
        // a throw from one is dropped.
        if (window != this && window->isVisible()) {
            try {
                window->close();
            } catch (...) {
            }
        }
    }
    // By default QCoreApplication::exit(0), set in the constructor, which does not wait for
    // windows that refused.
    m_links.endProgram();
}

void MainForm::tmrUnload_Timer()
{
    // Stopped before closing, so it fires once.
    tmrUnload->stop();
    gCloseApplication();
}

void MainForm::mnuExit_Click()
{
    // Both exit entries share one path.
    mnuTrayExit_Click();
}

void MainForm::mnuTrayExit_Click()
{
    // Calls that could not be stored yet are lost with the program: that is asked first, whatever else is asked.
    CallSaveRetry& retry = CallSaveRetry::instance();
    // Example: with 5 calls waiting of which 3 have no stored row, the question names 3 not stored
    // and 2 others. It comes before DontAskClose and the Active check, so those settings do not
    // skip it.
    if (const int waiting = retry.waitingCount(); waiting > 0) {
        bool noCheck = false;
        // Asked of what an end would lose, counted as the end counts it: a call whose row is stored is not lost.
        const int notStored = retry.notStoredCount();
        // The second button, No, is the default, and the check text is empty here; any answer but
        // Yes keeps the program running.
        if (modMsgbox::MsgBoxCustom(CallSaveRetry::exitQuestion(notStored, waiting - notStored, retry.cause()),
                                    msgbox::vbYesNo | msgbox::vbExclamation | msgbox::vbDefaultButton2, QString(),
                                    QString(), QString(), QString(), QString(), noCheck) != msgbox::vbYes)
            return;
        // Settings are saved before the close, while the window still counts as loaded.
        SaveSettings();
        gCloseApplication();
        return;
    }
    // Once the user chose not to be asked, the program saves and ends without a question.
    if (basFuncs::TextToBoolean(GetRegSetting("Warnings", "DontAskClose", QString()))) {
        SaveSettings();
        gCloseApplication();
        return;
    }
    // The question is asked only while monitoring; an idle program ends without it.
    if (Active()) {
        // The tick starts cleared; its final state is stored only when the answer is Yes.
        bool dontAskAgain = false;
        const int answer = modMsgbox::MsgBoxCustom(
            T("Do you really want to quit Calindo?{\\r}No incoming calls can then be signaled anymore."),
            msgbox::vbYesNo | msgbox::vbQuestion, QString(), QString(), QString(), QString(),
            T("Don't show this message again"), dontAskAgain);
        if (answer != msgbox::vbYes)
            return;
        SaveRegSetting("Warnings", "DontAskClose", dontAskAgain ? "1" : "0");
    }
    // Reached when nothing was asked or the answer was Yes.
    SaveSettings();
    gCloseApplication();
}

void MainForm::sessionEnding()
{
    // The desktop may end the process without another event reaching the window.
    SaveSettings();
}

// ---------------------------------------------------------------------------------------------------
// Settings

bool MainForm::SaveSettings()
{
    // Before the load has finished nothing is written, so a half-filled window does not overwrite
    // stored settings; false tells the caller so.
    if (!m_loaded)
        return false;
    // The write goes through m_writeBack, which step 33 began with the same writer.
    m_writeBack->save([this] { writeSettings(); });
    return true;
}

void MainForm::writeSettings()
{
    // Reads every setting from the controls into one snapshot and hands it to MainFormSettings,
    // with the window's place and the devices stored through the two callbacks.
    const PluginLink& plugins = *m_links.plugins;
    MainFormSettings::Snapshot v;
    v.connectOnStart = checkValue(cbConnectOnStart);
    v.hideOnStart = checkValue(cbHideOnstart);
    v.trayIconAction = cmbTrayAction->currentIndex();
    v.countryCode = txtCountryCode->text();
    v.dataSource = cmbDataConnection->currentIndex();
    v.log = checkValue(cbTapiLog);
    v.acceptedNumber = txtAcceptedNumber->text();
    v.addToCallHist = checkValue(cbAddToCallHist);
    // The outgoing device is stored only when one is selected; otherwise the field keeps its
    // default.
    if (cmbOutgoingDevice->currentIndex() >= 0) {
        v.outgoingDevice = MainFormSettings::outgoingDeviceValue(
            cmbOutgoingDevice->currentData().toInt(), cmbOutgoingDevice->currentText(),
            [&plugins](int position) { return plugins.connectionPluginComKey(position); });
    }
    // A server link storing a missed-call list holds the box off meanwhile and keeps the user's choice beside it.
    const QVariant heldValue = cbReverseLookup->property("HeldValue");
    // Example: with HeldValue 1 set while the box is held off, 1 is saved, not the box's 0.
    v.reverseLookup = heldValue.isValid() ? heldValue.toInt() : checkValue(cbReverseLookup);
    // The reverse plugin is stored from the country's data and the plugin's index, with keys from
    // the plugins link.
    v.reversePlugin = MainFormSettings::reversePluginValue(
        cmbReverseCountry->currentData().toInt(), cmbReversePlugin->currentIndex(),
        [&plugins](int position) { return plugins.reversePluginComKey(position); });
    // The reverse country is stored only when one is selected.
    if (cmbReverseCountry->currentIndex() >= 0)
        v.reverseCountry = cmbReverseCountry->currentText();
    // Whether monitoring runs is stored along with the controls.
    v.active = Active();
    v.port = txtPort->text();
    v.password = txtPassword->text();
    v.serverEnabled = checkValue(cbClxServer);
    v.showPopup = checkValue(cbPopup);
    v.autoHide = checkValue(cbAutoHide);
    v.autoHideSeconds = txtAutoHideSeconds->text();
    v.transparency = slTransparency->value();
    v.hideNotificationOnEndOfCall = checkValue(cbHideNotificationOnEndOfCall);
    // Notification and connection plugins are stored as key and tick pairs; rows without a key are
    // left out by pluginTicks.
    v.notificationPlugins = pluginTicks(
        lstNotificationPlugins, [&plugins](int position) { return plugins.notificationPluginComKey(position); });
    v.connectionPlugins = pluginTicks(lstConnectionPlugins,
                                      [&plugins](int position) { return plugins.connectionPluginComKey(position); });

    MainFormSettings().save(
        v, [this] { basFuncs::SaveWindowPos(this, QStringLiteral("MainForm")); },
        [this] { m_links.monitor->saveDevices(); });
}

void MainForm::cmbTrayAction_Click()
{
    // Ignored during the load, when setting the index fires this handler; afterwards the choice is
    // written at once, without waiting for SaveSettings.
    if (m_loaded)
        SaveRegSetting("Options", "TrayIconAction", QString::number(cmbTrayAction->currentIndex()));
}

void MainForm::cbPopup_Click()
{
    // Only a full tick enables the options; a partial tick, 2, leaves them disabled.
    pbShowNotification->setEnabled(checkValue(cbPopup) == 1);
}

void MainForm::cbTapiLog_Click()
{
    // Written on each change, in the root section, and the flag LogStr reads is updated, so the
    // very next line goes to the file or not.
    const int value = checkValue(cbTapiLog);
    SaveRegSetting(QString(), "Log", QString::number(value));
    basFuncs::logFlags().log = value == 1;
}

// ---------------------------------------------------------------------------------------------------
// Pages and tray

void MainForm::ShowTabPage(int n)
{
    // Pages count from 1; 0 or anything past the last page is ignored.
    if (n < 1 || n > static_cast<int>(pbTabPage.size()))
        return;
    if (TabStrip1->currentIndex() != n - 1) {
        // Blocks currentChanged so TabStrip1_Click does not call this again.
        const QSignalBlocker quiet(TabStrip1);
        TabStrip1->setCurrentIndex(n - 1);
        TabStrip1->update();
    }
    // The visible page comes from the tab's data, not its position: data "n" gives page n - 1.
    const int selected = TabStrip1->tabData(TabStrip1->currentIndex()).toInt() - 1;
    for (int i = 0; i < static_cast<int>(pbTabPage.size()); ++i)
        pbTabPage[i]->setVisible(i == selected);
    // Raised as well, since StackAll keeps all pages stacked in one place.
    pbTabPage[n - 1]->raise();
    // The focus moves only while the tab strip is on screen; during the load the window may not be
    // shown yet.
    if (TabStrip1->isVisible()) {
        // The first control of the page takes the focus, as one TAB from the page would give it.
        QWidget* page = pbTabPage[n - 1];
        QWidget* next = page->nextInFocusChain();
        // Walks the focus chain from the page, passing over its descendants that take no TAB
        // focus, and stops on leaving the page or coming back to it.
        while (next && next != page && page->isAncestorOf(next) && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        // A page with no control that takes TAB focus leaves the focus where it is.
        if (next && page->isAncestorOf(next))
            next->setFocus(Qt::TabFocusReason);
    }
}

void MainForm::TabStrip1_Click()
{
    // A strip with no tabs reports -1, and nothing is shown.
    if (TabStrip1->currentIndex() >= 0)
        ShowTabPage(TabStrip1->currentIndex() + 1);
}

void MainForm::ShowHideTrayIcon(bool blnShow)
{
    // The pages link shows or hides the tray icon for this window.
    m_links.pages->ShowHideTrayIcon(*this, blnShow);
}

// ---------------------------------------------------------------------------------------------------
// Log view

void MainForm::LogStr(QString& sLogText)
{
    // The line is built from the clock's time and the text, and that line, not the bare text, is
    // what every target below gets.
    const QString line = mainlog::buildLine(m_links.now(), sLogText);
    // Example: a list at the limit plus one drops its oldest line before adding, so it holds
    // steady at one line over kMaxLinesBeforeAppend.
    if (lstLog->count() > mainlog::kMaxLinesBeforeAppend)
        lstLog->removeFirst();
    lstLog->addLine(line);
    // The newest line becomes current, so the list follows the log.
    lstLog->setCurrentRow(lstLog->count() - 1);
    // Automation clients get each line whether or not the file is written.
    m_links.automation->FireLog(line);
    // Written to the file whose name the control holds, the one shared with its event log since
    // step 2.
    if (basFuncs::logFlags().log)
        m_FileSystem::WriteTextFile(m_links.telwick->LogFileName(), line, false);
    // The caller's text is replaced by the built line.
    sLogText = line;
}

void MainForm::DoLogStr(const QString& text)
{
    // Errors from logging are dropped, so a log request from outside does not throw.
    try {
        log(text);
    } catch (...) {
    }
}

QWidget* MainForm::hostWindow() const
{
    // The window itself is the host; the cast removes the const the signature adds.
    return const_cast<MainForm*>(this);
}

void MainForm::btnClearLog_Click()
{
    // Clears the list only; the log file is left as it is.
    lstLog->clear();
}

void MainForm::lstLog_DblClick()
{
    QString line;
    // Nothing is shown unless the current row is selected.
    if (!lstLog->selectedLine(&line))
        return;
    MsgBox::show(line, msgbox::vbOKOnly, QString(), this);
}

// ---------------------------------------------------------------------------------------------------
// Members read by name

QObject* MainForm::objLocGuru() const
{
    // The program's translator, handed out as a plain object.
    return &ProgramLocGuru();
}

QObject* MainForm::objDataConn() const
{
    // The connection object made in the constructor, which reads gCallsConn on each use.
    return m_dataConn;
}

void MainForm::DoOpenHelp(const QString& strTopic)
{
    basCalindo::OpenHelp(strTopic);
}

QString MainForm::getTranslation(const QString& sText, const QString& sParam1, const QString& sParam2,
                                 const QString& sParam3, const QString& sParam4)
{
    // The four parameters become the list T fills in, empty ones included.
    return T(sText, {sParam1, sParam2, sParam3, sParam4});
}

void MainForm::RaiseNotificationAction(QString& strAction)
{
    m_callRoads->roads().RaiseNotificationAction(strAction);
}

void MainForm::RaiseNotificationAction(QString& strAction, QObject* popup)
{
    // A popup that is not a QWidget reaches the roads as null.
    m_callRoads->roads().RaiseNotificationAction(strAction, qobject_cast<QWidget*>(popup));
}

// A caller by name gets the record without taking it over; the window keeps it until the next such call.
QObject* MainForm::IncomingCallHandling(QString& CallerID, qint32& DBCallID)
{
    // Incoming and outgoing calls share lastHandled, so each such call replaces the record the
    // previous one kept.
    m_callRoads->lastHandled = m_callRoads->roads().IncomingCallHandling(CallerID, DBCallID);
    return m_callRoads->lastHandled.get();
}

QObject* MainForm::OutgoingCallHandling(QString& CalledID, qint32& CallID)
{
    m_callRoads->lastHandled = m_callRoads->roads().OutgoingCallHandling(CalledID, CallID);
    return m_callRoads->lastHandled.get();
}

QObject* MainForm::GetCallByID(qint32 CallID)
{
    // The roads look up the call; the window keeps no record of this one.
    return m_callRoads->roads().GetCallByID(CallID);
}

bool MainForm::StartCall(const QString& NumberToDial)
{
    return m_callRoads->roads().StartCall(NumberToDial);
}

bool MainForm::LookupNumber(QString& sPhoneNumer, QString& sGuid, QString& sName, QString& sImageFile, QString& sExtra,
                            QObject*& oContact)
{
    return m_links.contacts->LookupNumber(sPhoneNumer, sGuid, sName, sImageFile, sExtra, oContact);
}

void MainForm::tmrCloseSimulCall_Timer()
{
    m_callRoads->simulatorTimers().tmrCloseSimulCall_Timer();
}

qint32 MainForm::CurrentCallDBID() const
{
    return m_callRoads->roads().CurrentCallDBID();
}

QString MainForm::OriginalCallerID() const
{
    return m_callRoads->roads().OriginalCallerID();
}

QString MainForm::OriginalCalledID() const
{
    return m_callRoads->roads().OriginalCalledID();
}

bool MainForm::Active() const
{
    // Monitoring state belongs to the monitor link; the window keeps none of its own.
    return m_links.monitor->Active();
}

// ---------------------------------------------------------------------------------------------------
// Status, language and subscriber numbers

void MainForm::RefreshShowStatus()
{
    // Refreshes the status display, then the tray tip, then tells standby whether monitoring runs.
    statusdisplay::RefreshShowStatus(*this);
    m_links.pages->setTrayToolTip(statusdisplay::TrayTip(*this));
    m_links.standby->monitoringChanged(Active());
}

void MainForm::setLinkDownReason(const QString& comKey, const QString& why)
{
    // The status is refreshed afterwards, so the reason shows at once.
    callRoads().setLinkDownReason(comKey, why);
    RefreshShowStatus();
}

bool MainForm::ChangeLanguage(const QString& sColumn)
{
    // The switch itself is done by languageswitch, which is given the whole window.
    return languageswitch::ChangeLanguage(*this, sColumn);
}

QString MainForm::getNameForMSN(const QString& sCalledId)
{
    // Without colMSNs the called number comes back unchanged.
    return colMSNs ? colMSNs->getNameForMSN(sCalledId, std::nullopt, T("(default)")) : sCalledId;
}

QString MainForm::getNameForMSN(const QString& sCalledId, const QString& sDefault)
{
    // Without colMSNs the caller's default comes back, not the number.
    return colMSNs ? colMSNs->getNameForMSN(sCalledId, sDefault, T("(default)")) : sDefault;
}
