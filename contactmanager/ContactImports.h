#pragma once

#include <memory>

class QWidget;

namespace contactmanager {

// The three sources the list window's Import menu offers.
enum class ImportSource
{
    Outlook,
    Skype,
    AddressBook,
};

// What the contact list asks of the importers: whether the address book can be opened (its menu item
// shows only then) and the modal import dialog of a source, owned by the list window. The Outlook and
// Skype items follow settings the list reads itself.
class ContactImports
{
public:
    virtual ~ContactImports();

    // Opens and closes the address book at once; true when it could be opened.
    virtual bool AddressBookAvailable() = 0;
    // Shows the source's import dialog modally with the owner as its parent and returns when it has
    // closed. The dialog reaches the list (RefreshGrid) and the contact connection through the owner.
    virtual void ShowImport(ImportSource source, QWidget* owner) = 0;
    // The Outlook import dialog with the owner as parent (may be null), loaded (its connection to Outlook
    // included) and not shown, for the text export, which deletes it.
    virtual QWidget* NewOutlookDialogForExport(QWidget* owner) = 0;
};

// The importers the program offers; the list window creates one when it loads.
std::unique_ptr<ContactImports> CreateContactImports();

} // namespace contactmanager
