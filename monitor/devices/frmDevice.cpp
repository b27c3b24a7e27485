/*
 * Builds and runs the modal dialog that edits the monitoring, number rewriting and sound options
 * of one device record. EditDevice copies the record into the controls and holds it in m_device
 * while exec() runs. Afterwards it saves the record only when OK set m_accepted and m_saveOnOk is
 * on, then lets the record go. Only btnOk_Click writes the controls back into the record, so
 * Cancel or closing the window leaves it unchanged. The constructor lays out and connects the
 * widgets first and applies numeric styling, translation and the font last, once every widget
 * exists.
 */
#include "monitor/devices/frmDevice.h"

#include "callwindows/modMediaMCI.h"
#include "common/FileChooser.h"
#include "common/FileSystem.h"
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "monitor/devices/CDevice.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Sets the object name and, when a tip is passed, a tooltip decoded as UTF-8. It returns the same
// pointer, so creating, naming and storing a widget fit in one expression.
template <typename W> W* named(W* widget, const char* name, const char* tip = nullptr)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (tip)
        widget->setToolTip(QString::fromUtf8(tip));
    return widget;
}

// Only Qt::Checked counts as on; a partially checked box reads as off.
bool ticked(const QCheckBox* box)
{
    return box->checkState() == Qt::Checked;
}

// Writes only the two plain states, so loading a record never leaves a box partially checked.
void tick(QCheckBox* box, bool on)
{
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

frmDevice::frmDevice(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDevice"));
    setWindowTitle(QStringLiteral("Edit device options"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(named(new QLabel(QStringLiteral("Device name"), this), "lblDevice"), 0, 0);
    txtDevice = named(new QLineEdit(this), "txtDevice", "this is the name of the device/driver");
    // The name is only shown: btnOk_Click never writes it back into the record.
    txtDevice->setReadOnly(true);
    txtDevice->setBackgroundRole(QPalette::Button);
    top->addWidget(txtDevice, 0, 1, 1, 3);
    cbOwner = named(new QCheckBox(QStringLiteral("Exclusive use by Calindo"), this), "cbOwner",
                    "This application is the owner of this device");
    top->addWidget(cbOwner, 1, 0, 1, 4);
    cbMonitor =
        named(new QCheckBox(QStringLiteral("Monitor"), this), "cbMonitor", "Monitor this device for incoming calls");
    top->addWidget(cbMonitor, 2, 0, 1, 4);
    cbGetCallerIDInOnCallerID =
        named(new QCheckBox(QStringLiteral("Get CallerID in \"OnCallerID\""), this), "cbGetCallerIDInOnCallerID",
              "Get the CallerID in \"OnCallerID\" instead of first signal (needed if no CallerID is shown)");
    top->addWidget(cbGetCallerIDInOnCallerID, 3, 0, 1, 4);
    cbAsDataModem = named(new QCheckBox(QStringLiteral("Handle as DataModem"), this), "cbAsDataModem",
                          "Some modems need this setting to retrieve CallerIDs");
    top->addWidget(cbAsDataModem, 4, 0, 1, 4);
    // The other rows span all four grid columns; this row splits them into the checkbox (two
    // columns), the number field and its unit label.
    cbIgnoreCall =
        named(new QCheckBox(QStringLiteral("Ignore calls if incoming number is shorter than"), this), "cbIgnoreCall");
    top->addWidget(cbIgnoreCall, 5, 0, 1, 2);
    txtCallerIDMinLen = named(new QLineEdit(this), "txtCallerIDMinLen");
    top->addWidget(txtCallerIDMinLen, 5, 2);
    lblCallerIDMeinLen = named(new QLabel(QStringLiteral("digits"), this), "lblCallerIDMeinLen");
    top->addWidget(lblCallerIDMeinLen, 5, 3);
    layout->addLayout(top);

    auto* incoming = named(new QGroupBox(QStringLiteral("Incoming calls"), this), "fraIncoming");
    auto* incomingGrid = new QGridLayout(incoming);
    incomingGrid->addWidget(
        named(new QLabel(QStringLiteral("Cut leading digit (incoming)"), incoming), "lblCutIncoming"), 0, 0);
    txtCutIncoming =
        named(new QLineEdit(incoming), "txtCutIncoming", "cut these digits from the beginning of incoming calls");
    incomingGrid->addWidget(txtCutIncoming, 0, 1);
    incomingGrid->addWidget(
        named(new QLabel(QStringLiteral("Prepend to incoming number"), incoming), "lblPrependIncoming"), 1, 0);
    txtPrependIncoming =
        named(new QLineEdit(incoming), "txtPrependIncoming", "prepend this number to incoming call's number");
    incomingGrid->addWidget(txtPrependIncoming, 1, 1);
    incomingGrid->addWidget(
        named(new QLabel(QStringLiteral("Cut leading digit (called number)"), incoming), "lblCutCalled"), 2, 0);
    txtCutCalled =
        named(new QLineEdit(incoming), "txtCutCalled", "cut these digits from the beginning of the called number");
    incomingGrid->addWidget(txtCutCalled, 2, 1);
    incomingGrid->addWidget(named(new QLabel(QStringLiteral("Prepend to called number"), incoming), "lblPrependCalled"),
                            3, 0);
    txtPrependCalled =
        named(new QLineEdit(incoming), "txtPrependCalled", "prepend this number to outgoming call's number");
    incomingGrid->addWidget(txtPrependCalled, 3, 1);
    layout->addWidget(incoming);

    auto* outgoing = named(new QGroupBox(QStringLiteral("Outgoing calls"), this), "fraOutgoing");
    auto* outgoingGrid = new QGridLayout(outgoing);
    outgoingGrid->addWidget(named(new QLabel(QStringLiteral("Cut leading digit(s)"), outgoing), "lblCutOutgoing"), 0,
                            0);
    txtCutOutgoing =
        named(new QLineEdit(outgoing), "txtCutOutgoing", "cut these digits from the beginning of the called number");
    outgoingGrid->addWidget(txtCutOutgoing, 0, 1);
    outgoingGrid->addWidget(
        named(new QLabel(QStringLiteral("Prepend to called number"), outgoing), "lblPrependOutgoing"), 1, 0);
    txtPrependOutgoing =
        named(new QLineEdit(outgoing), "txtPrependOutgoing", "prepend this number to outgoing call's number");
    outgoingGrid->addWidget(txtPrependOutgoing, 1, 1);
    layout->addWidget(outgoing);

    auto* sound = new QHBoxLayout;
    sound->addWidget(named(new QLabel(QStringLiteral("Play sound on call"), this), "lblSoundFile"));
    txtSoundFile =
        named(new QLineEdit(this), "txtSoundFile", "This soundfile will be played on an incoming call on this device");
    // Stretch factor 1 gives the path field all spare width, and the two icon buttons keep their
    // natural size.
    sound->addWidget(txtSoundFile, 1);
    btnChooseSound = named(new QPushButton(this), "btnChooseSound", "select soundfile");
    btnChooseSound->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    sound->addWidget(btnChooseSound);
    btnPlaySound = named(new QPushButton(this), "btnPlaySound");
    btnPlaySound->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    sound->addWidget(btnPlaySound);
    layout->addLayout(sound);

    auto* buttons = new QHBoxLayout;
    btnOk = named(new QPushButton(QStringLiteral("&OK"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnHelp = named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);

    // Enter in any box is OK; the sound buttons act only when clicked or focused.
    btnOk->setDefault(true);
    for (QPushButton* button : {btnChooseSound, btnPlaySound, btnCancel, btnHelp})
        button->setAutoDefault(false);

    // Created once as a child and reused, so the mode and filters set here last for the dialog's
    // life. btnChooseSound_Click only moves its folder each time.
    dlgChooseSound = named(new QFileDialog(this, QStringLiteral("Choose soundfile")), "dlgChooseSound");
    dlgChooseSound->setFileMode(QFileDialog::ExistingFile);
    basFuncs::CloseCompletionsWithChooser(dlgChooseSound);
    dlgChooseSound->setNameFilters(
        {QStringLiteral("Supported files (*.wav *.mp3 *.mid)"), QStringLiteral("All files (*)")});

    // The slot reads the box itself instead of the toggled argument, so EditDevice can call it
    // directly to sync the enabled state.
    connect(cbIgnoreCall, &QCheckBox::toggled, this, [this](bool) { cbIgnoreCall_Click(); });
    connect(btnOk, &QPushButton::clicked, this, &frmDevice::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmDevice::btnCancel_Click);
    connect(btnChooseSound, &QPushButton::clicked, this, &frmDevice::btnChooseSound_Click);
    connect(btnPlaySound, &QPushButton::clicked, this, &frmDevice::btnPlaySound_Click);
    connect(btnHelp, &QPushButton::clicked, this, &frmDevice::btnHelp_Click);

    // Form_Load
    for (QLineEdit* box : {txtCallerIDMinLen, txtPrependIncoming, txtPrependCalled, txtPrependOutgoing})
        basFuncs::SetNumericStyle(box);
    FormTranslator(ProgramLocGuru()).TranslateForm(this);
    basFuncs::SetFormFont(this);
}

bool frmDevice::EditDevice(const std::shared_ptr<CDevice>& objDevice)
{
    // Without a record the dialog is not shown and the result is false.
    if (!objDevice)
        return false;
    const CDevice& d = *objDevice;
    txtDevice->setText(d.DeviceName);
    tick(cbMonitor, d.bMonitor);
    tick(cbOwner, d.bOwner);
    tick(cbGetCallerIDInOnCallerID, d.GetCallerIDInOnCallerID);
    tick(cbAsDataModem, d.bIsDataModem);
    txtCutCalled->setText(d.CutCalled);
    txtPrependCalled->setText(d.PrependCalled);
    txtCutIncoming->setText(d.CutIncoming);
    txtPrependIncoming->setText(d.PrependIncoming);
    txtSoundFile->setText(d.SoundFile);
    tick(cbIgnoreCall, d.bCheckMinLength);
    // Shown as decimal text; btnOk_Click turns it back into a number through
    // CDevice::minLengthValue.
    txtCallerIDMinLen->setText(QString::number(d.iCallerIDMinLength));
    txtPrependOutgoing->setText(d.PrependOutgoing);
    txtCutOutgoing->setText(d.CutOutgoing);
    // setCheckState emits nothing when the state does not change, so the enabled state of the
    // length field and label is set here directly.
    cbIgnoreCall_Click();
    // Set before exec() so that btnOk_Click has a record to write into.
    m_device = objDevice;
    // Reset so that a dialog used again does not report the OK of an earlier edit.
    m_accepted = false;

    // Blocks until btnOk_Click or btnCancel_Click calls done(), or the window is closed, which
    // rejects.
    exec();

    // Saved after exec() has returned. With m_saveOnOk off the record keeps the new values
    // unsaved.
    if (m_accepted && m_saveOnOk)
        m_device->Save();
    // Released so that the dialog does not keep the record alive between edits.
    m_device.reset();
    return m_accepted;
}

void frmDevice::cbIgnoreCall_Click()
{
    const bool on = ticked(cbIgnoreCall);
    txtCallerIDMinLen->setEnabled(on);
    lblCallerIDMeinLen->setEnabled(on);
}

void frmDevice::btnOk_Click()
{
    // Without a record (OK outside EditDevice) the dialog only closes and m_accepted stays false.
    if (m_device) {
        CDevice& d = *m_device;
        d.bMonitor = ticked(cbMonitor);
        d.bOwner = ticked(cbOwner);
        d.GetCallerIDInOnCallerID = ticked(cbGetCallerIDInOnCallerID);
        d.bIsDataModem = ticked(cbAsDataModem);
        d.CutCalled = txtCutCalled->text();
        d.PrependCalled = txtPrependCalled->text();
        d.CutIncoming = txtCutIncoming->text();
        d.PrependIncoming = txtPrependIncoming->text();
        d.SoundFile = txtSoundFile->text();
        d.bCheckMinLength = ticked(cbIgnoreCall);
        // The length is stored even when the box is off, so the next edit shows it again.
        d.iCallerIDMinLength = CDevice::minLengthValue(txtCallerIDMinLen->text());
        d.PrependOutgoing = txtPrependOutgoing->text();
        d.CutOutgoing = txtCutOutgoing->text();
        m_accepted = true;
    }
    // EditDevice reports m_accepted, not the dialog's result code.
    done(QDialog::Accepted);
}

void frmDevice::btnCancel_Click()
{
    done(QDialog::Rejected);
}

void frmDevice::btnChooseSound_Click()
{
    // Opens in the folder that ChooserFolder derives from the path currently typed.
    dlgChooseSound->setDirectory(basFuncs::ChooserFolder(txtSoundFile->text()));
    // Cancelling or choosing nothing keeps the typed path; otherwise only the first selected file
    // is taken.
    if (dlgChooseSound->exec() == QDialog::Accepted && !dlgChooseSound->selectedFiles().isEmpty())
        txtSoundFile->setText(dlgChooseSound->selectedFiles().constFirst());
}

void frmDevice::btnPlaySound_Click()
{
    // A path that does not name an existing file, including an empty one, plays nothing and shows
    // no message.
    if (m_FileSystem::FileExists(txtSoundFile->text()))
        modMediaMCI::PlaySoundFile(txtSoundFile->text(), QStringLiteral("sound"));
}

void frmDevice::btnHelp_Click()
{
    basCalindo::OpenHelp(QStringLiteral("editdevice"));
}

void frmDevice::keyReleaseEvent(QKeyEvent* event)
{
    // Help opens when F1 is released, and the event still goes on to QDialog.
    if (event->key() == Qt::Key_F1)
        btnHelp_Click();
    QDialog::keyReleaseEvent(event);
}
