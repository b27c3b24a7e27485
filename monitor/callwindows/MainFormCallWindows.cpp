/*
 * Implements the call windows' host for the main window. Most settings and popup actions pass
 * straight through to callwindows::byNameHost(). The calls connection, new call records, the
 * number lookup and the active state come from the form and the program's globals. An address-book
 * item is read at once by entry id where the store can do so; otherwise the contact link looks for
 * it later, and its callback is guarded by a weak pointer to m_alive so that a host already
 * destroyed ignores the answer. Items handed to windows are cached per entry id in m_outlookItems.
 */
#include "monitor/callwindows/MainFormCallWindows.h"

#include "common/ContactGone.h"
#include "common/ErrorReport.h"
#include "common/OutlookHelpers.h"
#include "lookup/NumberLookup.h"
#include "lookup/OutlookContactSearch.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "platform/com/ComError.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/OutlookItem.h"

MainFormCallWindows::MainFormCallWindows(MainForm& form) : m_form(form) {}

MainFormCallWindows::~MainFormCallWindows() = default;

int MainFormCallWindows::transparencyPercent() const
{
    return callwindows::byNameHost().transparencyPercent();
}

int MainFormCallWindows::contactSource() const
{
    return callwindows::byNameHost().contactSource();
}

QString MainFormCallWindows::editContactsTag() const
{
    return callwindows::byNameHost().editContactsTag();
}

int MainFormCallWindows::autoHideValue() const
{
    return callwindows::byNameHost().autoHideValue();
}

QString MainFormCallWindows::autoHideSecondsText() const
{
    return callwindows::byNameHost().autoHideSecondsText();
}

void MainFormCallWindows::RaiseNotificationAction(QString& strAction, QWidget* popup)
{
    callwindows::byNameHost().RaiseNotificationAction(strAction, popup);
}

void MainFormCallWindows::StartCall(const QString& number)
{
    callwindows::byNameHost().StartCall(number);
}

void MainFormCallWindows::LogStr(const QString& text)
{
    callwindows::byNameHost().LogStr(text);
}

QWidget* MainFormCallWindows::hostWindow() const
{
    return &m_form;
}

std::shared_ptr<db::Connection> MainFormCallWindows::contactConnection()
{
    return callwindows::byNameHost().contactConnection();
}

namespace {

// The item in a window of its own, which it goes with.
void showItem(std::unique_ptr<outlook::OutlookItem> item)
{
    // release() gives ownership to the item's own window as its Qt parent, so the item is deleted
    // with that window.
    QWidget* window = item->displayWindow();
    item.release()->setParent(window);
}

} // namespace

void MainFormCallWindows::DisplayOutlookItem(const QString& entryId)
{
    // A new contact not saved yet opens as itself, to be completed.
    if (outlook::OutlookItem::unsavedItem(entryId)) {
        callwindows::byNameHost().DisplayOutlookItem(entryId);
        return;
    }
    // Without the address book this fails here, with its own error, as it always did.
    const outlook::NameSpace mapi = basCalindo::GetOutlook()->GetNamespace(QStringLiteral("MAPI"));
    // An item the store knows where to read is read once and shown at once.
    std::unique_ptr<outlook::OutlookItem> item;
    // A COM error counts the same as an item not found here, so the search falls back to the later
    // lookup.
    try {
        item = mapi.GetItemFromID(entryId);
    } catch (const ComError&) {
        item.reset();
    }
    if (item) {
        showItem(std::move(item));
        return;
    }
    // The callback may run after the host is gone, and the expired weak pointer then drops the
    // result. When nothing is found, the contact is reported as gone from the address book.
    m_form.links().contacts->findOutlookItemLater(
        entryId, [alive = std::weak_ptr<int>(m_alive), entryId](std::unique_ptr<outlook::OutlookItem> found) {
            if (alive.expired())
                return;
            if (!found) {
                basFuncs::ReportContactGone(basFuncs::ContactStore::AddressBook);
                return;
            }
            showItem(std::move(found));
        });
}

QObject* MainFormCallWindows::NewOutlookContact()
{
    return callwindows::byNameHost().NewOutlookContact();
}

std::shared_ptr<db::Connection> MainFormCallWindows::callsConnection()
{
    return gCallsConn;
}

QObject* MainFormCallWindows::newCallRecord(QObject* parent)
{
    // The record is created with the caller's object as its Qt parent, and that parent owns it
    // from then on.
    return new CCall(parent);
}

void MainFormCallWindows::LookupNumberLater(const QString& number, std::function<void(const PartyLookup&)> done)
{
    m_form.callRoads().LookupNumberLater(number, [done](const LookupAnswer& answer) {
        // The window reaches the contact by its key and shows its picture from there: neither the item the address
        // book handed over nor the temporary picture the lookup wrote is kept.
        delete answer.contact;
        lookup::RemoveLookupPicture(answer.picture);
        // Only the fields the windows use are copied, with the answer's key passed on as guid.
        PartyLookup party;
        party.found = answer.found;
        party.number = answer.number;
        party.guid = answer.key;
        party.name = answer.name;
        party.extra = answer.extra;
        done(party);
    });
}

bool MainFormCallWindows::Active()
{
    return m_form.Active();
}

QObject* MainFormCallWindows::OutlookItemById(const QString& entryId)
{
    // An empty id asks the store nothing and leaves the cache as it is.
    if (entryId.isEmpty())
        return nullptr;
    std::unique_ptr<outlook::OutlookItem> item;
    try {
        // Every failed read, a COM error included, ends as a null item, and keep() then removes
        // the cached one.
        item = basCalindo::GetOutlook()->GetNamespace(QStringLiteral("MAPI")).GetItemFromID(entryId);
    } catch (const ComError&) {
        item.reset();
    }
    return keep(entryId, std::move(item));
}

QObject* MainFormCallWindows::keep(const QString& entryId, std::unique_ptr<outlook::OutlookItem> item)
{
    if (!item) {
        // Gone from the address book: a window still holding the old item loses it.
        m_outlookItems.remove(entryId);
        return nullptr;
    }
    // operator[] adds an empty slot for a new id, which the item then fills. For an id seen
    // before, the new item is discarded and the older one returned, so pointers that windows hold
    // stay valid.
    std::shared_ptr<outlook::OutlookItem>& kept = m_outlookItems[entryId];
    if (!kept)
        kept = std::move(item);
    return kept.get();
}

void MainFormCallWindows::OutlookItemLater(const QString& entryId, std::function<void(QObject* item)> done)
{
    // done runs at once, with null, for an empty id.
    if (entryId.isEmpty()) {
        done(nullptr);
        return;
    }
    // A cache hit or a direct read answers synchronously; only a miss goes through the contact
    // link.
    if (QObject* known = OutlookItemById(entryId)) {
        done(known);
        return;
    }
    // done is moved into the callback and runs only while the host lives. Its item goes through
    // keep() like a direct read, so a late answer for an id already cached returns the cached
    // object.
    m_form.links().contacts->findOutlookItemLater(entryId,
                                                  [this, alive = std::weak_ptr<int>(m_alive), entryId,
                                                   done = std::move(done)](std::unique_ptr<outlook::OutlookItem> item) {
                                                      if (alive.expired())
                                                          return;
                                                      done(keep(entryId, std::move(item)));
                                                  });
}

QString MainFormCallWindows::OutlookContactPhoto(const QString& entryId)
{
    return lookup::SaveOutlookContactPhoto(entryId);
}
