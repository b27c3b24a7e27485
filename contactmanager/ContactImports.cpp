#include "contactmanager/ContactImports.h"

namespace contactmanager {

ContactImports::~ContactImports() = default;

bool ContactImports::AddressBookAvailable()
{
    return false;
}

void ContactImports::ShowImport(ImportSource, QWidget*)
{
    // No importer is built yet: the menu items call here and nothing happens.
}

std::unique_ptr<ContactImports> CreateContactImports()
{
    return std::make_unique<ContactImports>();
}

} // namespace contactmanager
