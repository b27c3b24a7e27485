#pragma once

#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"

#include <memory>
#include <optional>

// Access to the address book and its contacts folder, shared by the programs.
namespace basCalindo {

// The running address book application (the program-wide one), else CreateOutlook.
std::shared_ptr<outlook::Application> GetOutlook();
// The program-wide application, made on first use and kept while its store is reachable; a new one
// when it is not. ComError (429) when the address book cannot be reached.
std::shared_ptr<outlook::Application> CreateOutlook();
// The folder Outlook\ContactsStoreID names, or the default contacts folder when that is empty. Failures
// are reported (RaiseError with the restart hint) and give none.
std::optional<outlook::Folder> GetOutlookContactsFolder();
// The same folder; failures are thrown as ComError, for callers that report in their own way.
outlook::Folder OutlookContactsFolder();

// Whether the address book's numbers are copied into the system database and calls looked up there
// (Outlook\BufferContacts, on unless it is "0"): the copy's timer, the lookups and the look for a call's card ask
// this one answer, so that they never disagree on it.
bool BufferingContacts();

// What the address book passes over (a file it cannot read, a number beyond a card's ten) goes to the
// program's log as well as to the warning log; each program sets it at its start.
void LogAddressBookNotes();

} // namespace basCalindo
