#pragma once

#include "contactmanager/ContactImports.h"
#include "contactmanager/import/frmImport.h"

namespace contactimport {

// The import dialogs behind the list window's Import menu.
class ImportDialogs : public contactmanager::ContactImports
{
public:
    bool AddressBookAvailable() override;
    void ShowImport(contactmanager::ImportSource source, QWidget* owner) override;
    QWidget* NewOutlookDialogForExport(QWidget* owner) override;

    // What a dialog opened over that owner uses: the program's contact connection, the owner's
    // RefreshGrid and the program's auto-import mode.
    static frmImport::Host hostFor(QWidget* owner);
};

} // namespace contactimport
