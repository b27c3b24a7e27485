/*
 * Implements the list window's import entry points. It probes whether an address book opens,
 * builds the host settings each import dialog gets, creates and shows the dialog for a chosen
 * source, and loads an Outlook dialog without showing it so that its texts can be exported.
 */
#include "contactmanager/import/ImportDialogs.h"

#include "contactmanager/basApis.h"
#include "contactmanager/basContactManager.h"
#include "contactmanager/import/frmImportOutlook.h"
#include "contactmanager/import/frmImportSkype.h"
#include "contactmanager/import/frmImportWAB.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/wab/Wab.h"

#include <QPointer>

namespace contactimport {

bool ImportDialogs::AddressBookAvailable()
{
    wab::Handle handle = 0;
    // An open result of -1 counts as available; the handle is closed either way, so the probe
    // leaves nothing open.
    const bool open = wab::kWabOpen(handle) == -1;
    wab::kWabClose(handle);
    return open;
}

frmImport::Host ImportDialogs::hostFor(QWidget* owner)
{
    frmImport::Host host;
    host.connection = basContactManager::gContactConn;
    host.autoImport = basContactManager::bAutoImport;
    // The guarded pointer turns null if the owner is deleted, and the refresh callback then does
    // nothing.
    QPointer<QWidget> list(owner);
    host.refreshGrid = [list] {
        if (!list)
            return;
        try {
            latebind::call(list, QStringLiteral("RefreshGrid"));
        } catch (const ComError&) {
            // An owner without a list has nothing to refresh.
        }
    };
    return host;
}

void ImportDialogs::ShowImport(contactmanager::ImportSource source, QWidget* owner)
{
    // The dialog is destroyed when this method returns, right after its ShowImport call.
    std::unique_ptr<frmImport> dialog;
    switch (source) {
    case contactmanager::ImportSource::Outlook:
        dialog = std::make_unique<frmImportOutlook>(owner, hostFor(owner), basApis::NewGuidString);
        break;
    case contactmanager::ImportSource::Skype:
        dialog = std::make_unique<frmImportSkype>(owner, hostFor(owner));
        break;
    case contactmanager::ImportSource::AddressBook:
        dialog = std::make_unique<frmImportWAB>(owner, hostFor(owner), basApis::NewGuidString);
        break;
    }
    dialog->ShowImport();
}

QWidget* ImportDialogs::NewOutlookDialogForExport(QWidget* owner)
{
    // The dialog is returned without being shown, and this method keeps no pointer to it.
    auto* dialog = new frmImportOutlook(owner, hostFor(owner), basApis::NewGuidString);
    // Its texts are exported whether Outlook answered or not: the controls are there either way.
    dialog->LoadWithoutShowing();
    return dialog;
}

} // namespace contactimport
