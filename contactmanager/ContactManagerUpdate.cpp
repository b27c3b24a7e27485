/*
 * Gives the contact manager's Help menu frmAbout as its about box.
 */
#include "contactmanager/ContactManagerUpdate.h"

#include "monitor/mainform/frmAbout.h"

namespace contactmanager {

std::unique_ptr<QDialog> ContactManagerUpdate::NewAboutBox()
{
    return std::make_unique<frmAbout>();
}

} // namespace contactmanager
