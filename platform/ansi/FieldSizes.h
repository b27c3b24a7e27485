#pragma once

// The sizes of the text columns that outside names and numbers are stored in (data/schema/*.sql). Text from
// outside is cut to these where it comes in, so that a huge field costs no more than its column anywhere:
// in the log, in the lists and in memory.
namespace fieldsize {

// Calls.CallerID, Calls.CalledID and the contacts' telephone columns.
constexpr int kNumber = 50;
// How much of a caller's or callee's number is read where a call comes in: more than any text that libphonenumber
// reads as a number (250 characters), so a longer one is still no number to the lookup. Only what is stored is
// cut to its column (kNumber); a number cut before it is compared would be another number.
constexpr int kNumberAsItCame = 251;
// Calls.CallerName, Calls.CalledName, Contacts.FirstName and Contacts.LastName.
constexpr int kName = 100;
// Calls.CallerExtra, Calls.CalledExtra, Calls.CalledDevice and Contacts.Company.
constexpr int kLongText = 255;

} // namespace fieldsize
