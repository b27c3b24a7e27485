/*
 * Builds and runs the modal dialog that edits one subscriber-number entry in place. EditMSN loads
 * the entry, points m_msn at it while exec() runs, and returns m_confirmed. An event filter on the
 * three fields selects their text when they gain focus and runs validateField when the focus moves
 * to another control of the dialog. btnOk_Click repeats those checks on every visible field before
 * writing back. m_validating keeps the focus changes caused by the error box from starting the
 * checks again.
 */
#include "monitor/devices/frmMSN.h"

#include "common/LocGuru.h"
#include "common/TextHelpers.h"
#include "common/WindowPlacement.h"
#include "monitor/devices/CMSN.h"
#include "monitor/mainform/MainForm.h"
#include "platform/msgbox/MsgBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Sets only the object name; the tooltips are set separately below.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Falls back to the main window as parent; when gMainForm is also null the dialog has no parent.
frmMSN::frmMSN(QWidget* owner) : QDialog(owner ? owner : static_cast<QWidget*>(gMainForm))
{
    setObjectName(QStringLiteral("frmMSN"));
    setWindowTitle(QStringLiteral("Edit MSN"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    Label2 = named(new QLabel(QStringLiteral("MSN"), this), "Label2");
    txtMSN = named(new QLineEdit(this), "txtMSN");
    txtMSN->setToolTip(QStringLiteral("Enter the MSN, e.g. \"947713\""));
    Label1 = named(new QLabel(QStringLiteral("Name"), this), "Label1");
    txtName = named(new QLineEdit(this), "txtName");
    txtName->setToolTip(
        QStringLiteral("Set the name of the MSN. This is shown in notification \"Incoming call for...\""));
    lblClients = named(new QLabel(QStringLiteral("Clients"), this), "lblClients");
    txtClients = named(new QLineEdit(this), "txtClients");
    txtClients->setToolTip(
        QStringLiteral("Only send to these clients. Separated by ;. Enter * to send to all connected Calindo Clients"));
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(txtMSN, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(txtName, 1, 1);
    grid->addWidget(lblClients, 2, 0);
    grid->addWidget(txtClients, 2, 1);

    auto* buttons = new QHBoxLayout;
    btnHelp = named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnOk = named(new QPushButton(QStringLiteral("&OK"), this), "btnOk");
    // Enter in any field presses OK.
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOk);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // The focus goes through the fields, then OK, Cancel and Help, although Help stands first on
    // screen.
    setTabOrder(txtMSN, txtName);
    setTabOrder(txtName, txtClients);
    setTabOrder(txtClients, btnOk);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, btnHelp);

    // The dialog filters the fields' own events to see each focus change.
    for (QLineEdit* field : {txtMSN, txtName, txtClients})
        field->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, &frmMSN::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmMSN::btnCancel_Click);
    connect(btnHelp, &QPushButton::clicked, this, &frmMSN::btnHelp_Click);

    // Without the main window the texts are not translated.
    if (gMainForm)
        gMainForm->links().language->TranslateForm(this);
    basFuncs::SetFormFont(this);
}

bool frmMSN::EditMSN(CMSN& objMSN, bool showClients)
{
    txtMSN->setText(objMSN.MSN);
    txtName->setText(objMSN.Name);
    txtClients->setText(objMSN.Clients);
    txtClients->setVisible(showClients);
    lblClients->setVisible(showClients);
    // The pointer is valid only while exec() runs and is cleared right after it.
    m_msn = &objMSN;
    m_confirmed = false;
    txtMSN->setFocus(Qt::OtherFocusReason);
    exec();
    m_msn = nullptr;
    return m_confirmed;
}

bool frmMSN::validateField(QLineEdit* field)
{
    // Surrounding spaces are dropped before the check, so a name of only spaces counts as empty.
    const QString text = field->text().trimmed();
    if (field == txtName) {
        field->setText(text);
        if (!text.isEmpty())
            return true;
        // The box takes the focus from the field; while the flag is set, that FocusOut does not
        // run the check again.
        m_validating = true;
        MsgBox::show(ProgramLocGuru().getTranslation(QStringLiteral("Name of MSN may not be empty")),
                     msgbox::vbCritical, QString(), this);
        m_validating = false;
        field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // An MSN or client list of "  " becomes "*", and " 947713 " becomes "947713".
    field->setText(text.isEmpty() ? QStringLiteral("*") : text);
    return true;
}

bool frmMSN::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && event->type() == QEvent::FocusIn) {
        // Selects at once for focus arriving by keyboard.
        field->selectAll();
        // A click places the caret after the focus arrives; select once it has.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
    } else if (field && event->type() == QEvent::FocusOut && !m_validating) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a move to another control of this dialog leaves the field; switching windows does not,
        // and neither does going to Cancel, which throws the edit away.
        const bool leaving = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
        if (leaving && QApplication::focusWidget() != btnCancel)
            validateField(field);
    }
    // The filter never consumes an event, so the field still handles its focus normally.
    return QDialog::eventFilter(watched, event);
}

void frmMSN::keyPressEvent(QKeyEvent* event)
{
    // F1 is consumed and does not reach QDialog.
    if (event->key() == Qt::Key_F1) {
        btnHelp_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmMSN::btnOk_Click()
{
    // Enter presses Ok without the focus leaving a field, so the checks run here once more: an entry
    // without a name would silently vanish when the list is stored.
    for (QLineEdit* field : {txtMSN, txtName, txtClients})
        if (!field->isHidden() && !validateField(field))
            return;
    // When OK is clicked outside EditMSN, the dialog closes without writing anything.
    if (m_msn) {
        m_msn->MSN = txtMSN->text();
        m_msn->Name = txtName->text();
        m_msn->Clients = txtClients->text();
    }
    m_confirmed = true;
    accept();
}

void frmMSN::btnCancel_Click()
{
    // Nothing is written into the entry before OK, so rejecting leaves the entry as it was.
    reject();
}

void frmMSN::btnHelp_Click()
{
    basCalindo::OpenHelp(QStringLiteral("editmsn"));
}
