#pragma once

#include "lookup/LookupAnswer.h"
#include "platform/outlook/OutlookItem.h"

#include <QString>
#include <functional>
#include <memory>

class CCall;
class MainForm;
class QObject;
class QWidget;

// The contact-source side of the main window: the address-book probe at load, the contact buttons, the
// number lookup, the journal, new address-book contacts and the number buffer's timer.
class ContactSourceLink
{
public:
    virtual ~ContactSourceLink() = default;
    // The window is loading: the link may take its controls and timers.
    virtual void attach(MainForm& form) = 0;
    // Obtains Outlook, its MAPI namespace, the contacts folder and its subfolders; true when all worked.
    virtual bool probeOutlook() = 0;
    // Enables the contact-database and contact-manager buttons for the selected source.
    virtual void cmbDataConnection_Click(MainForm& form) = 0;
    // Monitoring starts: the lookup readies what the first call needs, off the call's road.
    virtual void prepareLookup() = 0;
    // The number lookup in the chosen contact source alone; true when a contact was found.
    virtual bool LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                              QObject*& contact) = 0;
    // The same for a call's road, which goes on when done is called: within this call, or later from the
    // event loop while a reverse-lookup plug-in asks its directory.
    virtual void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done) = 0;
    // The call's journal entry when so configured.
    virtual void AddJournalEntry(qint32 dbCallId, CCall& call) = 0;
    // A new, unsaved contact of the address book's contacts folder, without an owner; null without one.
    virtual QObject* newOutlookContact() = 0;
    // The address book's item with that contact key (or an entry id a call kept earlier), looked for off the window's
    // thread, where the program's store knows no place of it: done gets it, or null when no card has it or there is
    // no address book; from the event loop, or within this call when nothing is to be looked for. Not called when
    // the link has gone first.
    virtual void findOutlookItemLater(const QString& key,
                                      std::function<void(std::unique_ptr<outlook::OutlookItem>)> done) = 0;
    // A fresh, unshown instance of the named contact-source window for the text export ("frmDataConnection",
    // "frmOutlookConnection"), without an owner; the export deletes it. Null for any other name.
    virtual QWidget* createWindowForExport(const QString& name) = 0;
    // The exit: the system-database connection is closed.
    virtual void unload() = 0;
};
