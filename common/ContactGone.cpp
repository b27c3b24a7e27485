#include "common/ContactGone.h"

#include "common/ErrorReport.h"
#include "common/LocGuru.h"

namespace basFuncs {

QString ContactGoneText(ContactStore store)
{
    // A card of the address book that can no longer be read is not told from one that is gone: both are not there
    // to open, and the text says so.
    const QString text =
        store == ContactStore::Database
            ? QStringLiteral("This contact was deleted: it is no longer in the contact database.{\\r}"
                             "To keep the caller as a contact, add them again as a new contact.")
            : QStringLiteral("This contact is no longer in the address book: it was deleted, or its card can no "
                             "longer be read.{\\r}To keep the caller as a contact, add them again as a new contact.");
    return ProgramLocGuru().getTranslation(text);
}

void ReportContactGone(ContactStore store)
{
    QString text;
    try {
        text = ContactGoneText(store);
    } catch (...) {
        return;
    }
    RaiseError(text);
}

} // namespace basFuncs
