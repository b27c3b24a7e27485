#pragma once

#include <QDialog>
#include <memory>

// The update check that the load runs when it is due: the program's is MainFormUpdate.
class UpdateLink
{
public:
    virtual ~UpdateLink() = default;
    virtual void CheckForUpdate(bool force) = 0;
    // The about box naming the version the check compares with, without a parent (the caller places it). The
    // contact manager shows it from its Help menu and exports its texts, without knowing the main program's window.
    virtual std::unique_ptr<QDialog> NewAboutBox() = 0;
};
