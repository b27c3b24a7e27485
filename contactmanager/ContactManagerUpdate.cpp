#include "contactmanager/ContactManagerUpdate.h"

#include "monitor/mainform/frmAbout.h"

namespace contactmanager {

std::unique_ptr<QDialog> ContactManagerUpdate::NewAboutBox(QWidget* owner)
{
    return std::make_unique<frmAbout>(owner);
}

} // namespace contactmanager
