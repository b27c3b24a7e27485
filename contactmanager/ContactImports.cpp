#include "contactmanager/ContactImports.h"

#include "contactmanager/import/ImportDialogs.h"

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

QWidget* ContactImports::NewOutlookDialogForExport(QWidget*)
{
    return nullptr;
}

std::unique_ptr<ContactImports> CreateContactImports()
{
    return std::make_unique<contactimport::ImportDialogs>();
}

} // namespace contactmanager
