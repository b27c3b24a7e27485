#pragma once

#include <QString>

// One subscriber number (MSN) of the installation: the number, its display name and the call-server
// clients that are told about calls to it. Plain data.
class CMSN
{
public:
    // The number; "*" stands for every number, and for the client test also a ";"-separated list.
    QString MSN;
    // Display name; also the entry's key in the list and in the settings.
    QString Name;
    // Client addresses or computer names separated by ";", or "*" for every client.
    QString Clients;
};
