#pragma once

// The update check that the load runs when it is due. It comes with the internet libraries; until
// then it checks nothing.
class UpdateLink
{
public:
    virtual ~UpdateLink() = default;
    virtual void CheckForUpdate(bool force) { (void)force; }
};
