#include "callwindows/frmStartCall.h"

#include "callwindows/CallWindowsHost.h"
#include "common/FormTranslator.h"
#include "common/Form_ControlPos.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace {

const QString kSection = QStringLiteral("StartCallWin");

} // namespace

frmStartCall::frmStartCall(CallWindowsHost* host, QWidget* parent)
    : QDialog(parent), m_host(host ? host : &callwindows::host())
{
    setObjectName(QStringLiteral("frmStartCall"));
    setWindowTitle(QStringLiteral("Start call"));
    setModal(true);

    lblNumber = new QLabel(QStringLiteral("Number to call"), this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    txtNumber = new QLineEdit(this);
    txtNumber->setObjectName(QStringLiteral("txtNumber"));
    lblNumber->setBuddy(txtNumber);
    lblNote = new QLabel(QStringLiteral("The call will be started on the device chosen in the main window for "
                                        "outgoing calls. You need to pick up the phone on most devices to start "
                                        "automatic dialing."),
                         this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    btnStart = new QPushButton(QStringLiteral("&Dial"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // The buttons keep their distance to the right and bottom edges (by the resizer, below), so they
    // are placed by hand rather than by a layout.
    lblNumber->setGeometry(12, 12, 276, 18);
    txtNumber->setGeometry(12, 32, 276, 24);
    lblNote->setGeometry(12, 62, 276, 56);
    btnStart->setGeometry(112, 126, 84, 28);
    btnCancel->setGeometry(204, 126, 84, 28);
    resize(300, 166);

    connect(txtNumber, &QLineEdit::textChanged, this, [this] { txtNumber_Change(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStart_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load: translate, font, resizer, the last place (not its size).
    FormTranslator(ProgramLocGuru()).TranslateForm(this);
    basFuncs::SetFormFont(this);
    m_ControlPos = new Form_ControlPos(this);
    m_ControlPos->Init(this);
    m_ControlPos->Add(btnCancel, 1, 1, 0, 0, false);
    m_ControlPos->Add(btnStart, 1, 1, 0, 0, false);
    m_note = lblNote->text();
    // A dialog never closed before opens where the desktop puts it.
    if (!basCalindo::GetRegSetting(kSection, "Left", QVariant()).isNull())
        basFuncs::RestoreWindowPos(this, kSection, false);
}

frmStartCall::~frmStartCall() = default;

QString frmStartCall::pureTelNumber2(const QString& TelNumber)
{
    QString clean;
    if (TelNumber.startsWith(QLatin1Char('+')))
        clean += QLatin1Char('+');
    for (const QChar c : TelNumber) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#') || c == QLatin1Char('*'))
            clean += c;
    }
    return clean;
}

void frmStartCall::fillNumber(const QString& sNumber)
{
    const QString digits = basFuncs::PureTelNumber(sNumber);
    txtNumber->setText(digits.isEmpty() ? sNumber : digits);
    if (txtNumber->text().isEmpty()) {
        txtNumber->setText(basCalindo::GetRegSetting(kSection, "LastCalled", QString()).toString());
        // The last number is an offer: typing replaces it rather than adding to it.
        txtNumber->selectAll();
    }
}

void frmStartCall::StartCall(const QString& sNumber, CallWindowsHost* host)
{
    CallWindowsHost& owner = host ? *host : callwindows::host();
    QPointer<frmStartCall> dialog = new frmStartCall(&owner, owner.hostWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->fillNumber(sNumber);
    dialog->exec();
}

void frmStartCall::txtNumber_Change()
{
    lblNote->setText(m_note);
    const QString text = txtNumber->text();
    const QString clean = pureTelNumber2(text);
    if (clean == text)
        return;
    // Keep the cursor where the user typed, less the characters dropped before it.
    const int cursor = txtNumber->cursorPosition();
    const int droppedBefore = cursor - pureTelNumber2(text.left(cursor)).size();
    txtNumber->setText(clean);
    txtNumber->setCursorPosition(std::max(0, cursor - droppedBefore));
}

void frmStartCall::btnStart_Click()
{
    const QString number = txtNumber->text();
    // Stars and hashes alone are no number: the line would open a call and wait in dial tone. The dialog stays open
    // and says so where the user types; the last dialled number stays the one that was dialled.
    if (!basFuncs::HasDigitToDial(number)) {
        lblNote->setText(ProgramLocGuru().getTranslation(
            QStringLiteral("There is no number to call: type the number's digits, then Dial.")));
        txtNumber->setFocus();
        return;
    }
    basCalindo::SaveRegSetting(kSection, "LastCalled", number);
    m_host->StartCall(number);
    accept();
}

void frmStartCall::done(int result)
{
    if (!m_positionSaved) {
        m_positionSaved = true;
        basFuncs::SaveWindowPos(this, kSection);
    }
    QDialog::done(result);
}
