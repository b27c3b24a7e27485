#pragma once

#include <QString>
#include <functional>
#include <optional>

// The question for a user name and password when a server or proxy asks for them. The user may give
// them (the request is sent again) or refuse. Tests put in an answerer of their own.
namespace pzxml {

struct Credentials
{
    QString username;
    QString password;
};

struct CredentialQuestion
{
    QString host;
    bool proxy = false; // a proxy asks, not the server
};

using CredentialAnswerer = std::function<std::optional<Credentials>(const CredentialQuestion&)>;

// Asks through the installed answerer, else through a small modal dialog.
std::optional<Credentials> askCredentials(const CredentialQuestion& question);
// Replaces the dialog; an empty function puts it back.
void setCredentialAnswerer(CredentialAnswerer answerer);

} // namespace pzxml
