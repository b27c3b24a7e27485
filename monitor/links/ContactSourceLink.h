#pragma once

#include "lookup/LookupAnswer.h"

#include <QString>
#include <functional>

class CCall;
class MainForm;
class QObject;

// The contact-source side of the main window: the address-book probe at load, the contact buttons, the
// number lookup, the journal, new address-book contacts and the number buffer's timer. This default has
// no address book and finds nothing; the program's own link does the work.
class ContactSourceLink
{
public:
    virtual ~ContactSourceLink() = default;
    // The window is loading: the link may take its controls and timers.
    virtual void attach(MainForm& form) { (void)form; }
    // Obtains Outlook, its MAPI namespace, the contacts folder and its subfolders; true when all worked.
    virtual bool probeOutlook() { return false; }
    // Enables the contact-database and contact-manager buttons for the selected source.
    virtual void cmbDataConnection_Click(MainForm& form) { (void)form; }
    // Monitoring starts: the lookup readies what the first call needs, off the call's road.
    virtual void prepareLookup() {}
    // The number lookup; true when a contact was found.
    virtual bool LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                              QObject*& contact)
    {
        (void)number, (void)key, (void)name, (void)picture, (void)extra, (void)contact;
        return false;
    }
    // The same for a call's road, which goes on when done is called: within this call, or later from the
    // event loop while a reverse-lookup plug-in asks its directory. This one looks up at once.
    virtual void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done)
    {
        done(lookup::answerAtOnce(number, [this](auto&... values) { return LookupNumber(values...); }));
    }
    // The reverse lookup through the plug-ins; true when one answered.
    virtual bool QueryReversePlugin(QString& number, QString& name, QString& picture, QString& extra)
    {
        (void)number, (void)name, (void)picture, (void)extra;
        return false;
    }
    // The call's journal entry when so configured.
    virtual void AddJournalEntry(qint32 dbCallId, CCall& call) { (void)dbCallId, (void)call; }
    // A new, unsaved contact of the address book's contacts folder, without an owner; null without one.
    virtual QObject* newOutlookContact() { return nullptr; }
    // The exit: the system-database connection is closed.
    virtual void unload() {}
};
