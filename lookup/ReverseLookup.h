#pragma once

#include "plugin-interfaces/LaterReverseLookup.h"

#include <QString>
#include <functional>

// The reverse lookup through the reverse-lookup plug-ins: asked when the chosen contact source knows no
// contact for a number.
class ReverseLookup
{
public:
    virtual ~ReverseLookup() = default;
    // True when a plug-in answered; it may rewrite the number and fill name, picture file and extra text.
    virtual bool QueryReversePlugin(QString& number, QString& name, QString& picture, QString& extra) = 0;
    // The same for a call's road, which goes on when done is called: within this call, or later from the
    // event loop while a plug-in answers later.
    using Done = std::function<void(bool found, const LaterReverseLookup::Values& values)>;
    virtual void QueryReversePluginLater(const LaterReverseLookup::Values& values, Done done) = 0;
};
