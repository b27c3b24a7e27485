#pragma once

#include <QObject>
#include <QString>
#include <QtPlugin>
#include <exception>
#include <functional>

// Offered beside Plugin by a reverse-lookup plug-in that waits on the network: it answers later, so that
// the caller's event loop (calls, clients, windows) goes on while the directory is asked.
class LaterReverseLookup
{
public:
    virtual ~LaterReverseLookup() = default;

    // The four texts of Plugin::ReverseLookup, as it takes and gives them back.
    struct Values
    {
        QString number;
        QString name;
        QString image;
        QString extra;
    };
    // What ReverseLookup would have returned, with the texts as it would have left them; error holds what
    // it would have raised.
    using Done = std::function<void(const Values& values, bool found, std::exception_ptr error)>;

    // Looks the number up as ReverseLookup does. done is called once, on the application's thread from its
    // event loop, never within this call; not at all when the plug-in object goes before it has answered.
    virtual void ReverseLookupLater(const Values& asked, Done done) = 0;
};

#define CALINDO_IID_LATER_REVERSE_LOOKUP "{7B20ABDC-6480-4722-9E24-A02197A0E826}"
Q_DECLARE_INTERFACE(LaterReverseLookup, CALINDO_IID_LATER_REVERSE_LOOKUP)
