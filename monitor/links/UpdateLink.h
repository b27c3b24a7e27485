#pragma once

// The update check that the load runs when it is due. This one checks nothing; the program's is
// MainFormUpdate.
class UpdateLink
{
public:
    virtual ~UpdateLink() = default;
    virtual void CheckForUpdate(bool force) { (void)force; }
};
