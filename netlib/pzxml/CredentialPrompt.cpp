/*
 * Asks the user for a user name and password, either through a function installed with
 * setCredentialAnswerer or through a modal Qt dialog built on the spot. askCredentials checks for
 * an installed answerer on every call, so installing or clearing one takes effect on the next
 * question. A refusal is returned as an empty optional.
 */
#include "netlib/pzxml/CredentialPrompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace pzxml {

namespace {

// Function-local static, built on first use and starting as an empty function, so the dialog is
// used until an answerer is installed.
CredentialAnswerer& answerer()
{
    static CredentialAnswerer installed;
    return installed;
}

// Every widget is parented to the stack dialog, so all of them are freed when the function
// returns; the text fields are read before that.
std::optional<Credentials> showDialog(const CredentialQuestion& question)
{
    QDialog dialog;
    dialog.setWindowTitle(question.proxy ? QObject::tr("Proxy authentication") : QObject::tr("Authentication"));
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(new QLabel(
        question.proxy ? QObject::tr("The proxy for %1 asks for a user name and password.").arg(question.host)
                       : QObject::tr("%1 asks for a user name and password.").arg(question.host)));
    auto* user = new QLineEdit(&dialog);
    // The object names let the two fields be found by name.
    user->setObjectName("txtUsername");
    auto* password = new QLineEdit(&dialog);
    password->setObjectName("txtPassword");
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(QObject::tr("User name:"), user);
    layout->addRow(QObject::tr("Password:"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // Cancel, closing the window or any other rejection counts as refusal; Ok returns both texts
    // as typed, including empty ones.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Credentials{user->text(), password->text()};
}

} // namespace

std::optional<Credentials> askCredentials(const CredentialQuestion& question)
{
    if (answerer())
        return answerer()(question);
    return showDialog(question);
}

void setCredentialAnswerer(CredentialAnswerer installed)
{
    answerer() = std::move(installed);
}

} // namespace pzxml
