#pragma once

#include <QString>

// The box that says a contact a window was to open has been deleted since the call named it. Every window that
// opens a call's contact (the popup, the call details, the contact manager's editor) shows this one box: a deleted
// contact is something the user did, not a fault of the program, so it carries no error number and no advice to
// restart.
namespace basFuncs {

// Where the contact was kept.
enum class ContactStore
{
    Database,
    AddressBook,
};

// The box's text, translated; its lines are broken by CR as the language layer's texts are.
QString ContactGoneText(ContactStore store);

// Shows the box through the program's error report (queued in the main program); never fails towards the caller.
void ReportContactGone(ContactStore store);

} // namespace basFuncs
