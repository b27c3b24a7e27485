#pragma once

#include "monitor/update/MainFormUpdate.h"

namespace contactmanager {

// What the contact manager's Help menu reaches of the main program: its update check and its about box.
class ContactManagerUpdate : public MainFormUpdate
{
public:
    std::unique_ptr<QDialog> NewAboutBox() override;
};

} // namespace contactmanager
