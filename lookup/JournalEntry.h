#pragma once

#include <QtGlobal>

class LookupHost;
class QObject;

namespace lookup {

// Writes the call's journal entry when the address book was reached at start and Outlook\AddToJournal
// is 1: a new entry at the first write (subject, text, start), the same entry again later (start, the
// end of an answered call, the contact link). `record` is the call record (its members by name); when
// it is null the record of the row id is loaded and handed back, owned by the caller. The entry lives
// as long as the record. Failures are reported.
void AddJournalEntry(LookupHost& host, qint32 dbCallId, QObject*& record);

} // namespace lookup
