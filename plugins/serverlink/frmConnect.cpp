/*
 * A modal dialog that edits the server link's settings: server, port, password, auto-reconnect and
 * the sound of incoming calls. EditConnection fills the fields from the stored settings, runs the
 * dialog and reports whether OK saved them. btnOk_Click checks the server and port before writing
 * anything, so a cancel or a failed check leaves every setting as it was. The link's own values go
 * to kSettingsSection and the sound to the host's device section. Choosing and playing a sound go
 * through two function members set in the constructor, which the buttons call only when they are
 * set.
 */
#include "plugins/serverlink/frmConnect.h"

#include "callwindows/modMediaMCI.h"
#include "common/ErrorReport.h"
#include "common/FileChooser.h"
#include "common/FileSystem.h"
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "common/WindowPlacement.h"
#include "platform/com/LateBind.h"
#include "plugins/serverlink/ServerMessageDecoder.h"
#include "plugins/serverlink/basCalindoServerConnection.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace basCalindoServerConnection;

namespace {

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Form_Load runs last, once every widget exists and is named, so the translation pass reaches them
// all.
frmConnect::frmConnect(QWidget* parent, LocGuru* loc) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("Calindo Server-Connection"));
    auto* grid = new QGridLayout(this);

    txtServer = named(new QLineEdit(this), "txtServer");
    txtServer->setToolTip(QStringLiteral("Computer's name or IP address of Calindo server"));
    txtServerPort = named(new QLineEdit(this), "txtServerPort");
    txtServerPort->setToolTip(
        QStringLiteral("TCP Port where Calindo server is running. Set this port in Calindo on the server"));
    txtPassword = named(new QLineEdit(this), "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    cbAutoReconnect = named(new QCheckBox(this), "cbAutoReconnect");
    cbAutoReconnect->setToolTip(
        QStringLiteral("If connection to server gets lost, try to reconnect from time to time"));
    auto* reconnectLabel = named(new QLabel(QStringLiteral("Auto-Reconnect"), this), "lblAutoReconnect");
    reconnectLabel->setToolTip(QStringLiteral("Try to reconnect all 30 seconds in case of disconnect"));
    txtSoundFile = named(new QLineEdit(this), "txtSoundFile");
    txtSoundFile->setToolTip(QStringLiteral("Play this soundfile when a call comes in from the server"));
    btnChooseSound = named(new QPushButton(QStringLiteral("..."), this), "btnChooseSound");
    btnChooseSound->setToolTip(QStringLiteral("select soundfile"));
    btnPlaySound = named(new QPushButton(QStringLiteral("\u25B6"), this), "btnPlaySound");
    btnPlaySound->setToolTip(QStringLiteral("select soundfile"));
    btnOk = named(new QPushButton(QStringLiteral("&OK"), this), "btnOk");
    btnOk->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnHelp = named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
    dlgChooseSound = named(new QFileDialog(this, QStringLiteral("Choose soundfile")), "dlgChooseSound");
    dlgChooseSound->setFileMode(QFileDialog::ExistingFile);
    basFuncs::CloseCompletionsWithChooser(dlgChooseSound);
    dlgChooseSound->setNameFilters(
        {QStringLiteral("Supported files (*.wav *.mp3 *.mid)"), QStringLiteral("All files (*)")});

    // The first four rows hold a label and one field. Fields span columns 1 to 3 except the sound
    // row, which shares them with its two buttons. row++ moves on only after a row's last widget.
    int row = 0;
    grid->addWidget(named(new QLabel(QStringLiteral("Server"), this), "lblServer"), row, 0);
    grid->addWidget(txtServer, row++, 1, 1, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("Port"), this), "lblPort"), row, 0);
    grid->addWidget(txtServerPort, row++, 1, 1, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("Password"), this), "lblPassword"), row, 0);
    grid->addWidget(txtPassword, row++, 1, 1, 3);
    grid->addWidget(reconnectLabel, row, 0);
    grid->addWidget(cbAutoReconnect, row++, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Play sound"), this), "lblSound"), row, 0);
    grid->addWidget(txtSoundFile, row, 1);
    grid->addWidget(btnChooseSound, row, 2);
    grid->addWidget(btnPlaySound, row++, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    grid->addLayout(buttons, row, 0, 1, 4);

    connect(btnOk, &QPushButton::clicked, this, &frmConnect::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmConnect::btnCancel_Click);
    connect(btnHelp, &QPushButton::clicked, this, &frmConnect::btnHelp_Click);
    connect(btnChooseSound, &QPushButton::clicked, this, &frmConnect::btnChooseSound_Click);
    connect(btnPlaySound, &QPushButton::clicked, this, &frmConnect::btnPlaySound_Click);

    // Cancelling, or accepting with nothing selected, gives an empty text, which leaves the sound
    // field unchanged.
    chooseSoundFile = [this]() -> QString {
        if (dlgChooseSound->exec() != QDialog::Accepted || dlgChooseSound->selectedFiles().isEmpty())
            return QString();
        return dlgChooseSound->selectedFiles().constFirst();
    };
    playSound = [](const QString& file) { modMediaMCI::PlaySoundFile(file, QStringLiteral("sound")); };

    Form_Load(loc);
}

frmConnect::~frmConnect() = default;

// The LocGuru is kept for the messages of btnOk_Click. Without one, nothing is translated, and
// those messages fill in their own markers.
void frmConnect::Form_Load(LocGuru* loc)
{
    m_loc = loc;
    basFuncs::SetNumericStyle(txtServerPort);
    if (loc)
        FormTranslator(*loc).TranslateForm(this);
}

bool frmConnect::EditConnection(QWidget* owner)
{
    using basCalindo::GetRegSetting;
    txtServer->setText(GetRegSetting(kSettingsSection, QStringLiteral("Server"), QString()).toString());
    txtServerPort->setText(GetRegSetting(kSettingsSection, QStringLiteral("Port"), kDefaultPort).toString());
    txtPassword->setText(GetRegSetting(kSettingsSection, QStringLiteral("Password"), QString(), true,
                                       basCalindo::MissingScrambled::ReadsDefault)
                             .toString());
    // Defaults to checked. Only a trimmed value of exactly "1" checks the box, so "0", "2" or
    // "yes" leave it unchecked.
    cbAutoReconnect->setChecked(
        GetRegSetting(kSettingsSection, QStringLiteral("AutoConnect"), 1).toString().trimmed() == QLatin1String("1"));
    txtSoundFile->setText(GetRegSetting(kDeviceSection, QStringLiteral("Sound"), defaultSoundFile()).toString());

    m_owner = owner;
    // Reset on each run, so a dialog shown again reports only this run's choice.
    m_saved = false;
    setWindowModality(Qt::ApplicationModal);
    // Blocks until accept or reject. Only the OK path sets m_saved.
    exec();
    return m_saved;
}

void frmConnect::btnOk_Click()
{
    // Only an empty text is refused: a server of blanks passes.
    if (txtServer->text().isEmpty()) {
        QString text = QStringLiteral("No Calindo server entered!{\\r}Please enter a server to connect to.");
        // With a LocGuru the {\r} marker is left to the translation. Without one it becomes a
        // carriage return here.
        text = m_loc ? m_loc->getTranslation(text) : text.replace(QStringLiteral("{\\r}"), QStringLiteral("\r"));
        basFuncs::RaiseError(text);
        txtServer->setFocus();
        return;
    }
    // The link connects to the port's leading number: one outside 1-65535 would try nothing at each start.
    const double port = serverlink::leadingNumber(txtServerPort->text());
    if (port < 1 || port > 65535) {
        const QString text =
            QStringLiteral("The server port \"%s\" is not valid. Please enter a port from 1 to 65535.");
        basFuncs::RaiseError(m_loc ? m_loc->getTranslation(text, {txtServerPort->text()})
                                   : QString(text).replace(QStringLiteral("%s"), txtServerPort->text()));
        txtServerPort->setFocus();
        txtServerPort->selectAll();
        return;
    }
    using basCalindo::SaveRegSetting;
    SaveRegSetting(kSettingsSection, QStringLiteral("Server"), txtServer->text());
    SaveRegSetting(kSettingsSection, QStringLiteral("Port"), txtServerPort->text());
    // Written scrambled, matching the scrambled read in EditConnection.
    SaveRegSetting(kSettingsSection, QStringLiteral("Password"), txtPassword->text(), true);
    SaveRegSetting(kSettingsSection, QStringLiteral("AutoConnect"),
                   cbAutoReconnect->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    SaveRegSetting(kDeviceSection, QStringLiteral("Sound"), txtSoundFile->text());
    // Set before accept, so EditConnection returns true once exec ends.
    m_saved = true;
    accept();
}

void frmConnect::btnCancel_Click()
{
    reject();
}

void frmConnect::btnHelp_Click()
{
    // Without an owner, Help does nothing.
    if (!m_owner)
        return;
    try {
        latebind::call(m_owner, QStringLiteral("DoOpenHelp"), QVariantList{QStringLiteral("clxserverconnection")});
    } catch (const std::exception&) {
        // An owner without help has nothing to show.
    }
}

void frmConnect::btnChooseSound_Click()
{
    // Beside the sound chosen now, else in the data folder with the program's own sounds: never wherever the program
    // happened to be started.
    dlgChooseSound->setDirectory(basFuncs::ChooserFolder(txtSoundFile->text()));
    // With no chooser set, the field stays as it is.
    const QString file = chooseSoundFile ? chooseSoundFile() : QString();
    if (!file.isEmpty())
        txtSoundFile->setText(file);
}

void frmConnect::btnPlaySound_Click()
{
    const QString file = txtSoundFile->text();
    // Nothing plays, and nothing is reported, for an empty name, a file that is not there, or a
    // missing player.
    if (!file.isEmpty() && m_FileSystem::FileExists(file) && playSound)
        playSound(file);
}
