#pragma once

#include "plugin-interfaces/LaterReverseLookup.h"

#include <QString>
#include <functional>

// The reverse lookup through the reverse-lookup plug-ins: asked when the chosen contact source knows no
// contact for a number. Nothing waits for it: the caller goes on when done is called, within this call when no
// plug-in had to be asked, else later from the event loop.
class ReverseLookup
{
public:
    virtual ~ReverseLookup() = default;
    // found is true when a plug-in answered; it may rewrite the number and fill name, picture file and extra text.
    using Done = std::function<void(bool found, const LaterReverseLookup::Values& values)>;
    virtual void QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done) = 0;
};
