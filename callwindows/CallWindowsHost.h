#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace db {
class Connection;
}

// What the call windows need of the main window. The main window sits above this folder, so it reaches
// the call windows only through this interface: it registers itself with callwindows::setHost(). Until
// it does, a default reads the main window's controls by name (slTransparency, cmbDataConnection,
// btnEditContacts, cbAutoHide, txtAutoHideSeconds) and calls its members by name.
class CallWindowsHost
{
public:
    virtual ~CallWindowsHost() = default;

    // slTransparency.Value: the popups' transparency percent.
    virtual int transparencyPercent() const = 0;
    // cmbDataConnection.ListIndex: 0 none, 1 the contact database, 2 Outlook.
    virtual int contactSource() const = 0;
    // btnEditContacts.Tag: "1" while a notification plug-in edits the contacts.
    virtual QString editContactsTag() const = 0;
    // cbAutoHide.Value: 1 when popups close themselves.
    virtual int autoHideValue() const = 0;
    // txtAutoHideSeconds.Text: the popups' lifetime in seconds.
    virtual QString autoHideSecondsText() const = 0;

    // Runs an action link of the popup; the main window may change or empty the text. It may let other
    // handlers run before it returns (the popup may be gone then).
    virtual void RaiseNotificationAction(QString& strAction, QWidget* popup) = 0;
    // Starts an outgoing call to the number; its result is not looked at.
    virtual void StartCall(const QString& number) = 0;
    // One line to the main window's log.
    virtual void LogStr(const QString& text) = 0;
    // The owner of the dial dialog; may be null.
    virtual QWidget* hostWindow() const = 0;

    // The program's shared contact-database connection (gContactConn); never null.
    virtual std::shared_ptr<db::Connection> contactConnection() = 0;

    // Shows the Outlook item with this entry id; a failure is thrown as ComError.
    virtual void DisplayOutlookItem(const QString& entryId) = 0;
    // A new, unsaved contact item of Outlook's contacts folder (properties lastName,
    // HomeTelephoneNumber, EntryID); a failure is thrown as ComError.
    virtual QObject* NewOutlookContact() = 0;

    // For the call history and details windows.
    // The calls database's connection (objDataConn); null while the program has none.
    virtual std::shared_ptr<db::Connection> callsConnection() = 0;
    // A new call record detached from the queue, reached by member name (LoadCall, SaveCall, CallerID,
    // CalledID, CallerGUID, CallerName, CallerExtra, CalledGUID, CalledName, CalledExtra), owned by the
    // parent; null when none can be made.
    virtual QObject* newCallRecord(QObject* parent) = 0;
    // What the main window's number lookup found for a party.
    struct PartyLookup
    {
        bool found = false;
        QString number; // as asked, or as the contact stores it
        QString guid;
        QString name;
        QString extra;
    };
    // The main window's number lookup in the chosen contact source and, when that knows nobody, through the
    // reverse-lookup plug-ins. Calls go on while a directory is asked: done gets the answer within this call
    // or later from the event loop; not at all when the main window goes first.
    virtual void LookupNumberLater(const QString& number, std::function<void(const PartyLookup&)> done) = 0;
    // The main window's Active: monitoring runs.
    virtual bool Active() = 0;
    // Outlook's item with the entry id (GetItemFromID); null when Outlook or the item cannot be reached, or the
    // address book knows no place of it without looking through its folders.
    virtual QObject* OutlookItemById(const QString& entryId) = 0;
    // The same without holding the window: an item the address book knows no place of is looked for off the window's
    // thread. done gets the item (as OutlookItemById gives it) or null when no card has it, within this call or later
    // from the event loop; not at all when the host goes first.
    virtual void OutlookItemLater(const QString& entryId, std::function<void(QObject* item)> done) = 0;
    // The picture file of the Outlook contact with the entry id (SaveOutlookContactPhoto); empty when it
    // has none.
    virtual QString OutlookContactPhoto(const QString& entryId) = 0;
};

namespace callwindows {

// The registered host, or the by-name default when none is registered.
CallWindowsHost& host();
// Registers the main window's implementation; nullptr brings the default back.
void setHost(CallWindowsHost* host);
// The program's contact-database connection (gContactConn) that the default host shares; until one is
// set it uses one of its own.
void setContactConnection(std::shared_ptr<db::Connection> connection);
// The by-name default, for a registered host that keeps its ways for the popup's members.
CallWindowsHost& byNameHost();

} // namespace callwindows
