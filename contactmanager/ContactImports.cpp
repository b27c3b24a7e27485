/*
 * Supplies the contact list's importers as an ImportDialogs object, owned by the caller.
 */
#include "contactmanager/ContactImports.h"

#include "contactmanager/import/ImportDialogs.h"

namespace contactmanager {

ContactImports::~ContactImports() = default;

std::unique_ptr<ContactImports> CreateContactImports()
{
    return std::make_unique<contactimport::ImportDialogs>();
}

} // namespace contactmanager
