#pragma once

// The sizes of the text columns that outside names and numbers are stored in (data/schema/*.sql). Text from
// outside is cut to these where it comes in, so that a huge field costs no more than its column anywhere:
// in the log, in the lists and in memory.
namespace fieldsize {

// Calls.CallerID, Calls.CalledID and the contacts' telephone columns.
constexpr int kNumber = 50;
// Calls.CallerName, Calls.CalledName, Contacts.FirstName and Contacts.LastName.
constexpr int kName = 100;
// Calls.CallerExtra, Calls.CalledExtra, Calls.CalledDevice and Contacts.Company.
constexpr int kLongText = 255;

} // namespace fieldsize
