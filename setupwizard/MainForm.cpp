/*
 * Builds and runs a fixed-size setup wizard window: a painted picture on the left, nine page boxes
 * at one spot on the right, and Back/Next buttons below them. Only one page shows at a time.
 * mvntPagePath lists the page numbers the user walks through, mintPagePos indexes it, and GoNext
 * rebuilds the path once the mode is chosen on page 1. GoNext checks the page being left, ShowPage
 * shows the next one and enterPage runs its entry step; leaving the last position saves the
 * settings and starts the unload timer. Form_Load must run after construction to translate texts,
 * open the database and show the first page. Closing goes through closeEvent, unload and
 * finishUnload, which emit unloaded only once.
 */
#include "setupwizard/MainForm.h"

#include "common/ErrorReport.h"
#include "common/FormTranslator.h"
#include "common/Form_ControlPos.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/ServerPassword.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/devices/colDevices.h"
#include "monitor/devices/frmDevice.h"
#include "monitor/mainform/WebLinks.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/msgbox/MsgBox.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "pluginhost/ColReversePlugins.h"
#include "pluginhost/colConnectionPlugins.h"
#include "setupwizard/WizardSupport.h"
#include "setupwizard/WrappingRadioButton.h"
#include "tapicontrol/Telwick.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace setupwizard {

namespace {

// Delay of the unload timer: closing is deferred this long rather than done inside the handler
// that asks for it, such as Form_Load or GoNext.
constexpr int kUnloadMs = 100;
// All sizes below are in twips and pass through px() before use, so the layout follows the
// screen's pixel density.
constexpr int kWindowHeightTwips = 6060;
constexpr int kWindowWidthTwips = 9420;
// Left edge of every page box; the side picture ends one margin before it.
constexpr int kPageLeftTwips = 3030;
constexpr int kPageTopTwips = 675;
constexpr int kPageWidthTwips = 5775;
// Page 7 (reverse lookup) alone gets this wider box; every other page uses kPageWidthTwips.
constexpr int kLookupPageWidthTwips = 6180;
constexpr int kPageHeightTwips = 3495;
constexpr int kButtonHeightTwips = 375;
constexpr int kMarginTwips = 120;
// The page of the data-access components the ADO message offers.
const QString kDataAccessDownload = QStringLiteral("https://www.sqlite.org/download.html");

// Indexed by page number, not by path position. Form_Load translates each entry into
// mstrPageCaption, and ShowPage shows the entry for the current page.
const std::array<const char*, MainForm::kPageCount> kPageCaptions = {
    "Welcome",  "Choose mode",    "Local device", "Server settings", "Connect to server", "Calindo Plugins",
    "Contacts", "Reverse Lookup", "Done"};
// Also indexed by page number: each text goes into a hidden label (Label13) on its page box, so
// each box carries its own name.
const std::array<const char*, MainForm::kPageCount> kPageLabels = {
    "wzWelcome", "wzMode", "wzLocaldevice", "wzServer", "wzClient", "wzPlugin", "wzContacts", "wzLookup", "wzDone"};

// Converts a twips value to pixels. Callers convert each part separately, so px(a) + px(b) can
// differ from px(a + b) by rounding.
int px(int twips)
{
    return wizard::twipsToPixels(twips);
}

// The picture on the wizard's left side: the program's icon on a blue ground, with the waves of a ringing telephone
// spreading from it.
QPixmap sidePicture(const QSize& size)
{
    // The pixmap matches the label's size exactly, and the gradient fills all of it before
    // anything else is drawn.
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, size.height());
    ground.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    ground.setColorAt(1, QColor(0x2e, 0x75, 0xb6));
    painter.fillRect(picture.rect(), ground);

    // The icon takes three fifths of the width but never more than 128 pixels. Example: a
    // 180-pixel-wide picture gives 108, and a 300-pixel one is capped at 128.
    const int iconSize = std::min(size.width() * 3 / 5, 128);
    const QPointF centre(size.width() / 2.0, size.height() * 0.3);
    painter.setBrush(Qt::NoBrush);
    // Four rings, each wider and fainter than the last. The alpha is 90 - 18*ring, so 72, 54, 36,
    // 18. The radius is iconSize*(0.5 + 0.3*ring), so 0.8, 1.1, 1.4 and 1.7 icon sizes.
    for (int ring = 1; ring <= 4; ++ring) {
        painter.setPen(QPen(QColor(255, 255, 255, 90 - ring * 18), 3));
        const double radius = iconSize * (0.5 + 0.3 * ring);
        painter.drawEllipse(centre, radius, radius);
    }
    // The icon is drawn after the rings, so it lies on top of them, centred on the same point.
    const QRect iconRect(int(centre.x()) - iconSize / 2, int(centre.y()) - iconSize / 2, iconSize, iconSize);
    painter.drawPixmap(iconRect, programicon::icon().pixmap(iconSize, iconSize));

    QFont name(basFuncs::kFormFontName);
    // The name's size follows the picture's width, at least 12 pixels. Example: a 180-pixel width
    // gives 25 pixels.
    name.setPixelSize(std::max(12, size.width() / 7));
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(Qt::white);
    // The text box starts 1.4 icon sizes below the centre, the same distance as the third ring,
    // and is two lines high.
    painter.drawText(QRect(0, int(centre.y() + iconSize * 1.4), size.width(), name.pixelSize() * 2), Qt::AlignCenter,
                     QStringLiteral("Calindo"));
    return picture;
}

} // namespace

// The links are moved into the form; unset hooks get defaults below, so later code can call them
// without checking.
MainForm::MainForm(WizardLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    // LogStr and other users need a host name source; without one given, the machine's own host
    // name is used.
    if (!m_links.hostName)
        m_links.hostName = [] { return QSysInfo::machineHostName(); };
    // LogStr stamps each line with this clock; callers may pass their own, otherwise the real
    // current time is used.
    if (!m_links.now)
        m_links.now = [] { return QDateTime::currentDateTime(); };
    // All child widgets exist once the constructor returns; texts are translated and pages filled
    // only in Form_Load.
    buildWindow();
    // Registers this form as the current main form hook; the destructor removes it.
    mainform::setHook(this);
}

MainForm::~MainForm()
{
    // Clears the hook only if it still points here, so a newer form that took the hook keeps it.
    if (mainform::hook() == this)
        mainform::setHook(nullptr);
    // The line control is shut down only if InitTapi started it; finishUnload clears the flag when
    // it has already done this.
    if (m_tapiStarted)
        Telwick1->shutdownControl();
    // The connection plugins are released before the event object.
    m_connectionPlugins.reset();
    mobjConnectionEventObject.reset();
}

// Translates text through the program-wide LocGuru. The string parameters are wrapped as variants,
// in order, to fill the placeholders of the translated text.
QString MainForm::T(const QString& text, const QStringList& params) const
{
    QVariantList values;
    for (const QString& p : params)
        values << p;
    return ProgramLocGuru().getTranslation(text, values);
}

// ---------------------------------------------------------------------------------------------------
// The window

void MainForm::buildWindow()
{
    // Object names are set on every widget; the translator and the settings code can find controls
    // by them.
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Calindo - Setup wizard"));
    // A dialog with only a title, system menu and close button; together with setFixedSize the
    // user cannot resize it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    // The whole form paints white; autoFillBackground makes the palette's window colour actually
    // fill it.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    QFont font(basFuncs::kFormFontName);
    font.setPointSizeF(8.25);
    setFont(font);
    // Fixes the size in pixels from twips; Form_Load fixes the height again after the resize
    // helper is attached.
    setFixedSize(px(kWindowWidthTwips), px(kWindowHeightTwips));

    auto* side = new QLabel(this);
    side->setObjectName(QStringLiteral("imgSide"));
    // The picture fills the full height, left of the pages, leaving one margin before them.
    side->setGeometry(0, 0, px(kPageLeftTwips) - px(kMarginTwips), px(kWindowHeightTwips));
    // Drawn once, at the label's final size; the picture is not redrawn if the label changes size.
    side->setPixmap(sidePicture(side->size()));

    lblPageCaption = new QLabel(this);
    lblPageCaption->setObjectName(QStringLiteral("lblPageCaption"));
    QFont bold(basFuncs::kFormFontName);
    bold.setPointSizeF(9.75);
    bold.setBold(true);
    lblPageCaption->setFont(bold);
    // Caption and step label split the page width into halves on one row: caption on the left,
    // "Step x of y" on the right.
    lblPageCaption->setGeometry(px(kPageLeftTwips), px(180), px(kPageWidthTwips) / 2, px(360));
    lblStep = new QLabel(this);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    lblStep->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblStep->setGeometry(px(kPageLeftTwips) + px(kPageWidthTwips) / 2, px(180), px(kPageWidthTwips) / 2, px(360));

    // Every page box gets the same position and starts hidden; ShowPage shows only the current
    // one.
    for (int page = 0; page < kPageCount; ++page) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("pbWizardPage(%1)").arg(page));
        // Page 7 holds the reverse lookup controls and gets the wider box.
        const int width = page == 7 ? kLookupPageWidthTwips : kPageWidthTwips;
        box->setGeometry(px(kPageLeftTwips), px(kPageTopTwips), px(width), px(kPageHeightTwips));
        box->hide();
        pbWizardPage[page] = box;
        auto* hidden = new QLabel(QString::fromLatin1(kPageLabels[page]), box);
        hidden->setObjectName(QStringLiteral("Label13(%1)").arg(page));
        hidden->hide();
        Label13[page] = hidden;
    }
    // Both builders fill boxes created by the loop above, so they must run after it.
    buildPagesMode();
    buildPagesPlugins();

    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // The buttons stand in the bottom right corner, below the pages.
    const int buttonTop = px(kWindowHeightTwips) - px(kMarginTwips) - px(kButtonHeightTwips);
    // Next ends 285 twips before the right edge. Back starts 1350 twips further left and is 1215
    // twips wide, which leaves a 135-twip gap between them.
    btnNext->setGeometry(px(kWindowWidthTwips - 1500), buttonTop, px(1215), px(kButtonHeightTwips));
    btnBack->setGeometry(px(kWindowWidthTwips - 2850), buttonTop, px(1215), px(kButtonHeightTwips));
    connect(btnBack, &QPushButton::clicked, this, &MainForm::GoBack);
    connect(btnNext, &QPushButton::clicked, this, &MainForm::GoNext);

    // Single-shot use is not set: unload() stops the timer itself on its first tick.
    tmrUnload = new QTimer(this);
    tmrUnload->setObjectName(QStringLiteral("tmrUnload"));
    tmrUnload->setInterval(kUnloadMs);
    connect(tmrUnload, &QTimer::timeout, this, &MainForm::unload);

    // The line control is created here but only started in InitTapi, which GoNext calls for
    // single-machine and server mode.
    Telwick1 = new Telwick(this);
    Telwick1->setObjectName(QStringLiteral("Telwick1"));
}

void MainForm::buildPagesMode()
{
    // Page 0
    {
        // Each page block lays out its controls inside its box; the box's geometry was fixed
        // before, so the layout only fills that area.
        auto* layout = new QVBoxLayout(pbWizardPage[0]);
        Label1 = new QLabel(QStringLiteral("Welcome to the Calindo Setup Wizard."));
        Label1->setObjectName(QStringLiteral("Label1"));
        Text1 = new QPlainTextEdit;
        Text1->setObjectName(QStringLiteral("Text1"));
        Text1->setFrameShape(QFrame::NoFrame);
        Text1->setReadOnly(true);
        Text1->setPlainText(QStringLiteral("This wizard will lead you through the basic setup of Calindo. After\n"
                                           "these few steps, Calindo should be ready to show incoming calls.\n"
                                           "\n"
                                           "Please hit \"Next\" to start the wizard."));
        layout->addWidget(Label1);
        layout->addWidget(Text1, 1);
    }
    // Page 1
    {
        auto* layout = new QVBoxLayout(pbWizardPage[1]);
        Label2 = new QLabel(QStringLiteral("Please choose the mode:"));
        Label2->setObjectName(QStringLiteral("Label2"));
        layout->addWidget(Label2);
        const std::array<const char*, 4> captions = {
            "Single machine: This computer is directly connected to the phone line",
            "Server: This computer is directly connected to the phone line and other computers on the network should "
            "show incoming calls as well",
            "Client: This computer gets calls from another computer on the network that is connected to the phone "
            "line",
            "Calls are forwarded from a Calindo plugin (e.g. Skype, Asterisk, ...)"};
        // The index of each button is the mode number GoNext switches on: 0 single machine, 1
        // server, 2 client, 3 plugin only.
        for (int i = 0; i < 4; ++i) {
            auto* option = new WrappingRadioButton(QString::fromLatin1(captions[i]));
            option->setObjectName(QStringLiteral("optMode(%1)").arg(i));
            // mintMode follows the checked button; only the button being switched on writes it, so
            // the one switching off cannot overwrite the choice.
            connect(option, &QRadioButton::toggled, this, [this, i](bool on) {
                if (on)
                    mintMode = i;
            });
            layout->addWidget(option);
            optMode[i] = option;
        }
        // Checking the first button fires the handler connected above, so mintMode starts at 0
        // before Form_Load runs presetMode.
        optMode[0]->setChecked(true);
        layout->addStretch(1);
    }
    // Page 2
    {
        auto* layout = new QVBoxLayout(pbWizardPage[2]);
        Label3 = new QLabel(QStringLiteral("Please choose on what devices to listen for calls:"));
        Label3->setObjectName(QStringLiteral("Label3"));
        layout->addWidget(Label3);
        auto* row = new QHBoxLayout;
        lstTapiDevices = new QListWidget;
        lstTapiDevices->setObjectName(QStringLiteral("lstTapiDevices"));
        lstTapiDevices->setToolTip(QStringLiteral("all Tapi-devices found on local system"));
        btnEditDevice = new QPushButton(QStringLiteral("..."));
        btnEditDevice->setObjectName(QStringLiteral("btnEditDevice"));
        btnEditDevice->setToolTip(QStringLiteral("click to edit selected device settings"));
        // Stays disabled until a device is chosen; InitTapi or the selection handlers must enable
        // it.
        btnEditDevice->setEnabled(false);
        row->addWidget(lstTapiDevices, 1);
        row->addWidget(btnEditDevice, 0, Qt::AlignTop);
        layout->addLayout(row, 1);
        // Ticking or unticking a device reaches onDeviceItemChanged; GoNext on page 2 reads the
        // same tick states.
        connect(lstTapiDevices, &QListWidget::itemChanged, this, &MainForm::onDeviceItemChanged);
        connect(btnEditDevice, &QPushButton::clicked, this, &MainForm::btnEditDevice_Click);
    }
    // Page 3
    {
        auto* layout = new QVBoxLayout(pbWizardPage[3]);
        Label4 = new QLabel(
            QStringLiteral("This computer sends the information on incoming calls to all connected clients. "));
        Label4->setObjectName(QStringLiteral("Label4"));
        Label4->setWordWrap(true);
        layout->addWidget(Label4);
        // The boxes one under the other, their labels in one column.
        auto* fields = new QGridLayout;
        Label5 = new QLabel(QStringLiteral("Name of this Server:"));
        Label5->setObjectName(QStringLiteral("Label5"));
        txtServername = new QLineEdit;
        txtServername->setObjectName(QStringLiteral("txtServername"));
        // Drawn without a frame and in bold, so the server name reads as a value to copy, like the
        // password below it.
        txtServername->setFrame(false);
        QFont boldFont = txtServername->font();
        boldFont.setBold(true);
        txtServername->setFont(boldFont);
        txtServername->setToolTip(
            QStringLiteral("This is this machine's name. Enter this in the clients as Server to connect to"));
        fields->addWidget(Label5, 0, 0);
        fields->addWidget(txtServername, 0, 1);
        Label6 = new QLabel(QStringLiteral("Password:"));
        Label6->setObjectName(QStringLiteral("Label6"));
        txtServerPassword = new QLineEdit;
        txtServerPassword->setObjectName(QStringLiteral("txtServerPassword"));
        txtServerPassword->setFont(boldFont);
        // Unlike the client's password box, this one shows its text: the user has to write the
        // value down or copy it.
        txtServerPassword->setToolTip(QStringLiteral("Clients can only connect with this password"));
        btnPass2Clipboard = new QPushButton(QStringLiteral("Copy"));
        btnPass2Clipboard->setObjectName(QStringLiteral("btnPass2Clipboard"));
        btnPass2Clipboard->setToolTip(QStringLiteral("Copy this password to the clipboard"));
        fields->addWidget(Label6, 1, 0);
        fields->addWidget(txtServerPassword, 1, 1);
        fields->addWidget(btnPass2Clipboard, 1, 2);
        fields->setColumnStretch(1, 1);
        layout->addLayout(fields);
        // The password box is not masked here, so the user can write down what they typed.
        Label15 = new QLabel(QStringLiteral(
            "Please write down these values. You need them to connect a Calindo client to this Calindo Server."));
        Label15->setObjectName(QStringLiteral("Label15"));
        Label15->setWordWrap(true);
        layout->addWidget(Label15);
        layout->addStretch(1);
        connect(btnPass2Clipboard, &QPushButton::clicked, this, &MainForm::btnPass2Clipboard_Click);
    }
    // Page 4
    {
        auto* layout = new QVBoxLayout(pbWizardPage[4]);
        Label16 = new QLabel(QStringLiteral(
            "Another PC is connected to a phone line and sends information of incoming calls to this machine. This "
            "one is the Client and the other machine is the Server then."));
        Label16->setObjectName(QStringLiteral("Label16"));
        Label16->setWordWrap(true);
        Label12 = new QLabel(QStringLiteral("Please enter the name of the computer where Calindo runs in "
                                            "server-mode and enter the password set on the server:"));
        Label12->setObjectName(QStringLiteral("Label12"));
        Label12->setWordWrap(true);
        layout->addWidget(Label16);
        layout->addWidget(Label12);
        // The two boxes one under the other, their labels in one column.
        auto* fields = new QGridLayout;
        Label11 = new QLabel(QStringLiteral("Servername:"));
        Label11->setObjectName(QStringLiteral("Label11"));
        txtClientServer = new QLineEdit;
        txtClientServer->setObjectName(QStringLiteral("txtClientServer"));
        txtClientServer->setToolTip(QStringLiteral("The name of the machine where Calindo runs in server-mode"));
        fields->addWidget(Label11, 0, 0);
        fields->addWidget(txtClientServer, 0, 1);
        Label10 = new QLabel(QStringLiteral("Password:"));
        Label10->setObjectName(QStringLiteral("Label10"));
        txtClientPassword = new QLineEdit;
        txtClientPassword->setObjectName(QStringLiteral("txtClientPassword"));
        // Masked: on the client the password only has to be typed, not read.
        txtClientPassword->setEchoMode(QLineEdit::Password);
        txtClientPassword->setToolTip(QStringLiteral("You entered this when installing the server. You can only "
                                                     "connect to the Server with a valid password."));
        fields->addWidget(Label10, 1, 0);
        fields->addWidget(txtClientPassword, 1, 1);
        fields->setColumnStretch(1, 1);
        layout->addLayout(fields);
        layout->addStretch(1);
    }
    // The boxes hold settings, not texts of the program: only their tooltips are translated.
    for (QLineEdit* box : {txtServername, txtServerPassword, txtClientServer, txtClientPassword})
        box->setProperty("Tag", QStringLiteral("!"));
}

void MainForm::buildPagesPlugins()
{
    // Page 5
    {
        auto* layout = new QVBoxLayout(pbWizardPage[5]);
        Label9 = new QLabel(QStringLiteral("Please choose where Calindo should also get incoming calls from:"));
        Label9->setObjectName(QStringLiteral("Label9"));
        Label9->setWordWrap(true);
        layout->addWidget(Label9);
        auto* row = new QHBoxLayout;
        lstConnectionPlugins = new QListWidget;
        lstConnectionPlugins->setObjectName(QStringLiteral("lstConnectionPlugins"));
        lstConnectionPlugins->setToolTip(QStringLiteral("available plugins for other connections"));
        auto* buttons = new QVBoxLayout;
        btnEditConnPluginSettings = new QPushButton(QStringLiteral("..."));
        btnEditConnPluginSettings->setObjectName(QStringLiteral("btnEditConnPluginSettings"));
        btnEditConnPluginSettings->setToolTip(QStringLiteral("edit the settings of the selected device"));
        // Both plugin buttons start disabled; lstConnectionPlugins_Click, run on each selection
        // change, decides when they apply.
        btnEditConnPluginSettings->setEnabled(false);
        btnConnectionPluginInfo = new QPushButton(QStringLiteral("?"));
        btnConnectionPluginInfo->setObjectName(QStringLiteral("btnConnectionPluginInfo"));
        btnConnectionPluginInfo->setToolTip(QStringLiteral("Show the information dialog of the selected plugin"));
        btnConnectionPluginInfo->setEnabled(false);
        buttons->addWidget(btnEditConnPluginSettings);
        buttons->addWidget(btnConnectionPluginInfo);
        buttons->addStretch(1);
        row->addWidget(lstConnectionPlugins, 1);
        row->addLayout(buttons);
        layout->addLayout(row, 1);
        // Shown instead of an empty list when no connection plugin is found; enterPluginsPage
        // decides which one shows.
        lblNoConnectionPlugins = new QLabel(QStringLiteral("No plugin that delivers calls is installed."));
        lblNoConnectionPlugins->setObjectName(QStringLiteral("lblNoConnectionPlugins"));
        lblNoConnectionPlugins->setWordWrap(true);
        lblNoConnectionPlugins->hide();
        layout->addWidget(lblNoConnectionPlugins);
        Label17 = new QLabel(QStringLiteral("Download plugins from our website"));
        Label17->setObjectName(QStringLiteral("Label17"));
        Label17->setToolTip(QStringLiteral("Click to open website with more plugins for Calindo"));
        layout->addWidget(Label17, 0, Qt::AlignHCenter);
        // Ticks go to onPluginItemChanged and selection changes to lstConnectionPlugins_Click;
        // GoNext's check on page 5 reads the ticks.
        connect(lstConnectionPlugins, &QListWidget::itemChanged, this, &MainForm::onPluginItemChanged);
        connect(lstConnectionPlugins, &QListWidget::itemSelectionChanged, this, &MainForm::lstConnectionPlugins_Click);
        connect(btnEditConnPluginSettings, &QPushButton::clicked, this, &MainForm::btnEditConnPluginSettings_Click);
        connect(btnConnectionPluginInfo, &QPushButton::clicked, this, &MainForm::btnConnectionPluginInfo_Click);
    }
    // Page 6
    {
        auto* layout = new QVBoxLayout(pbWizardPage[6]);
        Label7 = new QLabel(QStringLiteral("Please choose your primary source of contacts. Calindo will always try "
                                           "to find a contact matching an incoming caller ID from this source."));
        Label7->setObjectName(QStringLiteral("Label7"));
        Label7->setWordWrap(true);
        layout->addWidget(Label7);
        // Index 0 means no contact source and is preselected.
        const std::array<const char*, 3> captions = {"None", "Database: Contacts are stored in a Database",
                                                     "Address book (vCard folder)"};
        for (int i = 0; i < 3; ++i) {
            optContacts[i] = new WrappingRadioButton(QString::fromLatin1(captions[i]));
            optContacts[i]->setObjectName(QStringLiteral("optContacts(%1)").arg(i));
            layout->addWidget(optContacts[i]);
        }
        optContacts[0]->setChecked(true);
        layout->addStretch(1);
    }
    // Page 7
    {
        auto* layout = new QVBoxLayout(pbWizardPage[7]);
        Label8 = new QLabel(QStringLiteral("Please choose the second source of names for reverse lookup for "
                                           "unknown caller IDs if search in primary data source did not find a "
                                           "contact:"));
        Label8->setObjectName(QStringLiteral("Label8"));
        Label8->setWordWrap(true);
        layout->addWidget(Label8);
        cbReverseLookup = new QCheckBox(QStringLiteral("Lookup name of caller"));
        cbReverseLookup->setObjectName(QStringLiteral("cbReverseLookup"));
        cbReverseLookup->setToolTip(QStringLiteral("Get the name of an unknown caller from other datasource"));
        layout->addWidget(cbReverseLookup);
        auto* countryRow = new QHBoxLayout;
        auto* countryLabel = new QLabel(QStringLiteral("Your country"));
        countryLabel->setObjectName(QStringLiteral("lblReverseCountry"));
        cmbReverseCountry = new QComboBox;
        cmbReverseCountry->setObjectName(QStringLiteral("cmbReverseCountry"));
        cmbReverseCountry->setToolTip(QStringLiteral("The country you live in"));
        countryRow->addWidget(countryLabel);
        countryRow->addWidget(cmbReverseCountry, 1);
        layout->addLayout(countryRow);
        auto* pluginRow = new QHBoxLayout;
        auto* pluginLabel = new QLabel(QStringLiteral("Plugin to use"));
        pluginLabel->setObjectName(QStringLiteral("lblReversePlugin"));
        cmbReversePlugin = new QComboBox;
        cmbReversePlugin->setObjectName(QStringLiteral("cmbReversePlugin"));
        cmbReversePlugin->setToolTip(QStringLiteral("The plugin to use to lookup caller's name"));
        btnReversePluginSettings = new QPushButton(QStringLiteral("..."));
        btnReversePluginSettings->setObjectName(QStringLiteral("btnReversePluginSettings"));
        btnReversePluginSettings->setToolTip(QStringLiteral("Configure the reverse-lookup-plugin"));
        pluginRow->addWidget(pluginLabel);
        pluginRow->addWidget(cmbReversePlugin, 1);
        pluginRow->addWidget(btnReversePluginSettings);
        layout->addLayout(pluginRow);
        Label14 = new QLabel(QStringLiteral("Download more Reverse Lookup plugins"));
        Label14->setObjectName(QStringLiteral("Label14"));
        Label14->setToolTip(QStringLiteral("Click to open website with more plugins for Calindo"));
        layout->addWidget(Label14, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        connect(cbReverseLookup, &QCheckBox::clicked, this, &MainForm::cbReverseLookup_Click);
        // A new country can offer other lookup plugins, so the plugin list is refilled first; then
        // the checkbox handler runs again so the controls match the new list.
        connect(cmbReverseCountry, &QComboBox::activated, this, [this] {
            FillReversePlugins();
            cbReverseLookup_Click();
        });
        connect(cmbReversePlugin, &QComboBox::activated, this, &MainForm::cmbReversePlugin_Click);
        connect(btnReversePluginSettings, &QPushButton::clicked, this, &MainForm::btnReversePluginSettings_Click);
    }
    // Page 8
    {
        auto* layout = new QVBoxLayout(pbWizardPage[8]);
        Text2 = new QPlainTextEdit;
        Text2->setObjectName(QStringLiteral("Text2"));
        Text2->setFrameShape(QFrame::NoFrame);
        Text2->setReadOnly(true);
        Text2->setPlainText(QStringLiteral("Calindo is now configured to show incoming calls.\n"
                                           "\n"
                                           "You can change every single setting and even more in the options dialog \n"
                                           "of Calindo."));
        Text3 = new QPlainTextEdit;
        Text3->setObjectName(QStringLiteral("Text3"));
        Text3->setFrameShape(QFrame::NoFrame);
        Text3->setReadOnly(true);
        Text3->setPlainText(
            QStringLiteral("If you have a problem with the program or one of its features, make sure to \n"
                           "check out the frequently asked questions on our website:"));
        Label18 = new QLabel(QStringLiteral("Open Calindo FAQ page"));
        Label18->setObjectName(QStringLiteral("Label18"));
        Label18->setToolTip(QStringLiteral("Click to open frequently asked questions page for Calindo"));
        layout->addWidget(Text2, 1);
        layout->addWidget(Text3, 1);
        layout->addWidget(Label18, 0, Qt::AlignHCenter);
    }
    // The three labels only look like links; clicks reach them through eventFilter below.
    for (QLabel* link : {Label14, Label17, Label18}) {
        weblinks::showAsLink(link);
        link->installEventFilter(this);
    }
}

// Handles mouse release, not press, on the three link labels, so a press that is dragged off a
// label does not open the page.
bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == Label14 || watched == Label17 || watched == Label18)) {
        openAddonsPage();
        // The click is consumed here, so the label itself gets no release event.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::openAddonsPage()
{
    // All three links lead to the same page of add-ons.
    mShellExecute::OpenDocument(weblinks::addonsPage(), 1, {}, QString(), QStringLiteral("open"), this);
}

// ---------------------------------------------------------------------------------------------------
// Load

bool MainForm::Form_Load()
{
    // Any exception that escapes is reported once at the end, and the wizard then unloads instead
    // of showing a half-loaded window.
    try {
        // Stands in for the data-access components the wizard needs: Qt's SQLite driver.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
            MsgBoxRequest box;
            box.prompt = T(QStringLiteral("This application needs at least Microsoft ADO 2.6.\r\nDo you want to open "
                                          "the website now to download these free components?"));
            box.style = msgbox::vbYesNo | msgbox::vbCritical;
            box.owner = this;
            if (MsgBox::show(box).result == msgbox::vbYes)
                mShellExecute::OpenDocument(kDataAccessDownload, 1, {}, QString(), QStringLiteral("open"), this);
            // The window is closed through the timer, after Form_Load has returned false to its
            // caller.
            tmrUnload->start();
            return false;
        }
        // The connection object is created only after the driver check, so it exists whenever
        // Form_Load goes on.
        m_adoConnection = db::Connection::create();
        FormTranslator(ProgramLocGuru()).TranslateForm(this);
        // The texts come broken into lines for one window's width; on the page they wrap to its own.
        for (QPlainTextEdit* text : {Text1, Text2, Text3})
            text->setPlainText(wizard::joinParagraphLines(text->toPlainText()));
        basFuncs::SetFormFont(this);
        // The wizard's own log lines go where the main program's go, from here on.
        Telwick1->setLogFileName(basFuncs::LogFilePath());

        // The connect string comes from the program's stored settings; an empty default means an
        // open that will fail.
        m_connection =
            basCalindo::GetRegSetting(QStringLiteral("Data"), QStringLiteral("ConnectString"), QString()).toString();
        try {
            // A failed open is reported but does not stop loading: the wizard still runs, only its
            // database work cannot succeed.
            m_adoConnection->open(m_connection);
        } catch (const db::DbError& e) {
            basFuncs::RaiseError(T(QStringLiteral("Unable to connect to database.")),
                                 wizard::errorOf(e.description(), int(e.number()), e.source()), true);
        }

        // The resize helper is parented to the form, so Qt deletes it with the form.
        auto* resizer = new Form_ControlPos(this);
        resizer->Init(this);
        // The height is fixed again after the helper's Init, so the window keeps its designed
        // height.
        setFixedHeight(px(kWindowHeightTwips));

        // Preset before the captions and path are set: the checked button decides mintMode, which
        // GoNext reads on page 1.
        presetMode();
        for (int page = 0; page < kPageCount; ++page)
            mstrPageCaption[page] = T(QString::fromLatin1(kPageCaptions[page]));
        // Until the mode is chosen only Welcome and Mode are known; mintPageCount 7 is the step
        // total shown until GoNext rebuilds the path on page 1.
        mvntPagePath = {0, 1};
        mintPageCount = 7;
        mintPagePos = 0;
        ShowPage(0);
        return true;
    } catch (...) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
    }
    tmrUnload->start();
    return false;
}

// Picks the mode button from saved settings: server mode if the server is enabled, otherwise
// client mode if the server-link connection plugin is enabled, otherwise single machine. Each
// checked button sets mintMode through its toggled handler.
void MainForm::presetMode()
{
    // Checked first so it is the fallback; a later setChecked on another button unchecks it.
    optMode[0]->setChecked(true);
    if (wizard::numberSetting(QStringLiteral("Options\\Server"), QStringLiteral("Enabled"), 0) == 1)
        optMode[1]->setChecked(true);
    else if (wizard::numberSetting(QStringLiteral("ConnectionPlugins\\") + kServerLinkProgId, QStringLiteral("Enabled"),
                                   0) == 1)
        optMode[2]->setChecked(true);
}

// ---------------------------------------------------------------------------------------------------
// Page flow

qint32 MainForm::CurrentPage() const
{
    // A position outside the path maps to page 0 (Welcome) instead of reading past the list.
    return mintPagePos >= 0 && mintPagePos < mvntPagePath.size() ? mvntPagePath.at(mintPagePos) : 0;
}

void MainForm::GoNext()
{
    // Each case checks the page being left; a failed check returns before ShowPage, so the user
    // stays on that page.
    switch (CurrentPage()) {
    case 1: {
        // The devices are looked up only for modes that use local lines. Client and plugin-only
        // modes never start the line control.
        const bool devices = [this] {
            if (mintMode != 0 && mintMode != 1)
                return false;
            InitTapi();
            return lstTapiDevices->count() > 0;
        }();
        // Builds the path for the chosen mode. Example: server mode with one found device gives
        // 0,1,2,3,5,6,7,8, so eight steps and Next moves on to page 2. Without devices page 2 is
        // left out and there are seven steps.
        switch (mintMode) {
        case 0:
            mvntPagePath = devices ? QList<int>{0, 1, 2, 5, 6, 7, 8} : QList<int>{0, 1, 5, 6, 7, 8};
            break;
        case 1:
            mvntPagePath = devices ? QList<int>{0, 1, 2, 3, 5, 6, 7, 8} : QList<int>{0, 1, 3, 5, 6, 7, 8};
            break;
        case 2:
            mvntPagePath = {0, 1, 4, 5, 6, 7, 8};
            break;
        default:
            mvntPagePath = {0, 1, 5, 6, 7, 8};
            break;
        }
        // The step total follows the new path; ShowPage's "Step x of y" uses it from here on.
        mintPageCount = static_cast<int>(mvntPagePath.size());
        break;
    }
    case 2: {
        bool anyTicked = false;
        for (int i = 0; i < lstTapiDevices->count(); ++i)
            anyTicked = anyTicked || checkedItem(lstTapiDevices->item(i));
        // With no devices listed the check is skipped, since nothing could be ticked.
        if (lstTapiDevices->count() > 0 && !anyTicked) {
            MsgBox::show(T(QStringLiteral("Choose at least one Tapi device to monitor.{\\r}Select a different mode "
                                          "if no local Tapi devices are available.")),
                         msgbox::vbCritical, QString(), this);
            return;
        }
        break;
    }
    case 5:
        // In this mode the plug-ins are the only source of calls: a set-up without one would monitor nothing.
        if (mintMode == 3 && !anyPluginTicked()) {
            MsgBox::show(T(QStringLiteral("Choose at least one plugin to get calls from.{\\r}Select a different mode "
                                          "if no plugin for your calls is installed.")),
                         msgbox::vbCritical, QString(), this);
            return;
        }
        break;
    case 3:
        // A server without a password would let in anyone on the network; it does not listen without one.
        if (basFuncs::NoServerPassword(txtServerPassword->text())) {
            MsgBox::show(T(QStringLiteral("Please enter a password for the server: clients can only connect with "
                                          "it, and without one the server does not listen.")),
                         msgbox::vbCritical, QString(), this);
            txtServerPassword->setFocus();
            return;
        }
        break;
    case 4:
        // Only emptiness is checked here; whether the server can be reached is not tested.
        if (txtClientServer->text().isEmpty()) {
            MsgBox::show(T(QStringLiteral("Please enter the name of the server")), msgbox::vbCritical, QString(), this);
            txtClientServer->setFocus();
            return;
        }
        break;
    case 6:
        // Runs when Next leaves page 6 and before page 7 is entered. Back from page 6 does not run
        // it.
        leaveContactsPage();
        break;
    default:
        break;
    }
    // At the last position of the path Next means finish: the settings are saved and the window
    // unloads.
    if (mintPagePos + 1 == mintPageCount) {
        // A refused save keeps the wizard open, so the user may try again or close it.
        if (!SaveSettings())
            return;
        // Marks the save done, so closeEvent closes without asking.
        m_saved = true;
        tmrUnload->start();
    }
    // After a successful save the position is past the path's end, and ShowPage returns without
    // changing anything while the timer closes the window.
    ShowPage(mintPagePos + 1);
}

void MainForm::GoBack()
{
    // At position 0 this gives -1, which ShowPage ignores; the Back button is hidden there anyway.
    ShowPage(mintPagePos - 1);
}

void MainForm::ShowPage(int position)
{
    // After the last page nothing is left to show: the finished wizard keeps its last page until it closes.
    if (position < 0 || position >= mvntPagePath.size())
        return;
    try {
        // Every page box is hidden before one is shown, so exactly one page is visible after a
        // successful call.
        for (QWidget* page : pbWizardPage)
            page->hide();
        mintPagePos = position;
        // The step label counts from 1. Example: position 2 of an eight-page path shows step 3 of
        // 8.
        lblStep->setText(
            T(QStringLiteral("Step %s of %s"), {QString::number(position + 1), QString::number(mintPageCount)}));
        const int page = CurrentPage();
        lblPageCaption->setText(mstrPageCaption[page]);
        // Page 2 with an empty device list has nothing to choose, so it is skipped. GoNext's page
        // 2 check passes when the list is empty and moves one position further.
        if (page == 2 && lstTapiDevices->count() == 0) {
            GoNext();
            return;
        }
        // The entry step runs before the box is shown, so its controls are filled when the page
        // appears.
        enterPage(page);
        // Each page is moved to page 0's place before showing, so all pages appear where the first
        // one stands.
        pbWizardPage[page]->move(pbWizardPage[0]->pos());
        pbWizardPage[page]->show();
        btnBack->setVisible(position != 0);
        btnNext->setText(page == kDonePage ? T(QStringLiteral("Exit")) : T(QStringLiteral("&Next >")));
    } catch (...) {
        basFuncs::RaiseError(QString(), ErrInfoOf(std::current_exception()), true);
    }
}

// Calls the entry step of the pages that need one: 3 server, 4 client, 5 plugins, 6 contacts, 7
// lookup. Pages 0, 1, 2 and 8 have none.
void MainForm::enterPage(int page)
{
    switch (page) {
    case 3:
        enterServerPage();
        break;
    case 4:
        enterClientPage();
        break;
    case 5:
        enterPluginsPage();
        break;
    case 6:
        enterContactsPage();
        break;
    case 7:
        enterLookupPage();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Closing

void MainForm::closeEvent(QCloseEvent* event)
{
    // Asks only when the user closes: an unload already under way, or settings already saved,
    // close without a question.
    if (!m_unloading && !m_saved && !userMayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The timer is stopped so a pending tick does not run unload() on a closed window.
    tmrUnload->stop();
    finishUnload();
}

bool MainForm::userMayClose()
{
    MsgBoxRequest box;
    box.title = T(QStringLiteral("Question"));
    box.owner = this;
    // Before the last page there is nothing ready to save, so the question is only whether to drop
    // the setup.
    if (CurrentPage() != kDonePage) {
        box.prompt = T(QStringLiteral("Setup not finished. Close anyway?"));
        box.style = msgbox::vbYesNo | msgbox::vbQuestion;
        return MsgBox::show(box).result == msgbox::vbYes;
    }
    // The last page says the program is configured: closing it must not drop the choices without a word.
    box.prompt = T(QStringLiteral("Save the settings you chose before closing?"));
    box.style = msgbox::vbYesNoCancel | msgbox::vbQuestion;
    const int answer = MsgBox::show(box).result;
    // No closes without saving; Cancel keeps the window open.
    if (answer == msgbox::vbNo)
        return true;
    // A refused save has been reported; the wizard stays open to try again.
    return answer == msgbox::vbYes && SaveSettings();
}

void MainForm::unload()
{
    tmrUnload->stop();
    // Set before close(), so closeEvent lets the window go without asking the user.
    m_unloading = true;
    close();
    // Called again after close(); m_unloaded makes the second call do nothing, whichever runs
    // first does the work.
    finishUnload();
}

void MainForm::finishUnload()
{
    // Guards the single run: unloaded must not be emitted twice, and the line control must not be
    // shut down twice.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The line control's socket goes with the window: nothing drives the wizard's lines once it is gone.
    if (m_tapiStarted) {
        Telwick1->shutdownControl();
        m_tapiStarted = false;
    }
    // Emitted after the line control has been shut down.
    emit unloaded();
}

void MainForm::keyPressEvent(QKeyEvent* event)
{
    // Back is the window's cancel button and Next its default button.
    if (event->key() == Qt::Key_Escape && btnBack->isVisible() && btnBack->isEnabled()) {
        btnBack->click();
        return;
    }
    // Return and Enter press Next on every page, including the last, where Next saves and exits.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && btnNext->isEnabled()) {
        btnNext->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------
// Members reached by name

void MainForm::DoLogStr(const QString& sLogText)
{
    basFuncs::LogToFile(sLogText);
}

void MainForm::LogStr(const QString& sLogText)
{
    // Nothing is written unless logging is switched on in the program's flags.
    if (!basFuncs::logFlags().log)
        return;
    // Appends to the file set in Form_Load, stamped with the time from m_links.now, which defaults
    // to the current time.
    wizard::appendLogLine(Telwick1->LogFileName(), m_links.now(), sLogText);
}

// Returns a list of the same length and order, each value turned into an integer by
// wizard::integerOf.
QVariantList MainForm::ArrayInt(const QVariantList& values)
{
    QVariantList numbers;
    numbers.reserve(values.size());
    for (const QVariant& value : values)
        numbers << QVariant(wizard::integerOf(value));
    return numbers;
}

qint16 MainForm::Dimension(const QVariant& Variable)
{
    return wizard::dimensionsOf(Variable);
}

// Returns the program-wide LocGuru, the same one T() and the translator use, not a copy.
QObject* MainForm::objLocGuru() const
{
    return &ProgramLocGuru();
}

void MainForm::DoOpenHelp(const QString& strTopic)
{
    basCalindo::OpenHelp(strTopic);
}

// The form is its own host window; const_cast lets this const member hand out a non-const pointer.
QWidget* MainForm::hostWindow() const
{
    return const_cast<MainForm*>(this);
}

} // namespace setupwizard
